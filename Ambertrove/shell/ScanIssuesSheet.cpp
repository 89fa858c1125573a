/*
 * Lists the entries the current scan skipped, in a window-modal dialog of fixed width with a
 * title, a muted explanation, a scrolling list and a Done button. ScanIssueList turns the scan's
 * issues vector into a flat list model that gives each row's path and message by role, and
 * IssueDelegate paints each row from those two roles. The sheet takes the model's scan when it is
 * built and swaps in a new one on scanChanged, which resets the list. Its height is fixed once, at
 * construction, from the layout's height for the fixed width.
 */
#include "shell/ScanIssuesSheet.hpp"

#include "base/PlatformWords.hpp"
#include "controller/AppModel.hpp"
#include "shell/HelpText.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ViewText.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace ambertrove {

namespace {

// Gap left below each row: taken off the row's rect when painting and added back in sizeHint, so
// the two stay in step.
constexpr int kRowSpacing = 14;
constexpr int kLineSpacing = 4;

// A new QFont is built on each call, so paint and sizeHint always measure the same 11-pixel
// fixed-width font.
QFont pathFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    return font;
}

QFont messageFont() {
    return ViewText::font(10);
}

using ViewText::fromBytes;

// Paints one issue: its path in a fixed-width font, its reason below in the muted colour. Rows are
// painted, never made of widgets, as a scan can skip many thousands of paths.
class IssueDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        // The path line sits at the top of this area, and the message line starts one path-line
        // height plus kLineSpacing below it.
        const QRect area = option.rect.adjusted(0, 0, 0, -kRowSpacing);
        const QFontMetrics pathMetrics(pathFont());
        const QFontMetrics messageMetrics(messageFont());
        painter->setFont(pathFont());
        painter->setPen(Appearance::role(ColorRole::ink));
        const QString path = index.data(ScanIssueList::PathRole).toString();
        // Middle elision keeps both the start of the path and its final name visible when the path
        // is wider than the row.
        painter->drawText(QRect(area.left(), area.top(), area.width(), pathMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                          ViewText::elided(pathMetrics, path, Qt::ElideMiddle, area.width()));
        painter->setFont(messageFont());
        painter->setPen(Appearance::role(ColorRole::muted));
        const QString message = index.data(ScanIssueList::MessageRole).toString();
        painter->drawText(QRect(area.left(), area.top() + pathMetrics.height() + kLineSpacing, area.width(),
                                messageMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                          ViewText::elided(messageMetrics, message, Qt::ElideRight, area.width()));
        painter->restore();
    }

    // Every row reports the same height, which matches the view's uniform item sizes. For example,
    // with line heights of 13 and 12 pixels a row is 13 + 4 + 12 + 14 = 43 pixels. The width of 0
    // leaves the width to the view.
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {0, QFontMetrics(pathFont()).height() + kLineSpacing + QFontMetrics(messageFont()).height() +
                       kRowSpacing};
    }
};

} // namespace

ScanIssueList::ScanIssueList(QObject* parent)
    : QAbstractListModel(parent) {}

// The reset brackets the swap, so views drop every row of the old scan before counting the new
// one. A null scan gives zero rows.
void ScanIssueList::setScan(ScanResultPtr scan) {
    beginResetModel();
    m_scan = std::move(scan);
    endResetModel();
}

int ScanIssueList::rowCount(const QModelIndex& parent) const {
    // A valid parent gets no rows, which keeps the model flat, and with no scan the list is empty.
    if (parent.isValid() || !m_scan)
        return 0;
    return int(m_scan->issues.size());
}

QVariant ScanIssueList::data(const QModelIndex& index, int role) const {
    // An invalid index, a missing scan or a row past the end all give an empty QVariant instead of
    // reading the issues vector.
    if (!m_scan || !index.isValid() || index.row() >= rowCount())
        return {};
    const ScanIssue& issue = m_scan->issues[std::size_t(index.row())];
    switch (role) {
    case PathRole:
    // The display role is the path, so anything that reads plain display text sees the same string
    // the delegate paints first.
    case Qt::DisplayRole:
        return fromBytes(issue.path);
    case MessageRole:
        return fromBytes(issue.message);
    case Qt::ToolTipRole:
        // The tooltip joins path and message on two lines, which shows both in full where the
        // painted row elides them.
        return ViewText::plainToolTip(fromBytes(issue.path) + QLatin1Char('\n') + fromBytes(issue.message));
    default:
        return {};
    }
}

ScanIssuesSheet::ScanIssuesSheet(AppModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model) {
    setWindowTitle(QStringLiteral("Scan access details"));
    // Window-modal: the sheet blocks input to its parent window only, not to the whole
    // application.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Appearance::role(ColorRole::background));
    setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Scan access details"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ViewText::font(17, QFont::Bold));
    layout->addWidget(title);
    // Plain text format, so the explanation string is shown as it is and never read as rich text.
    auto* explanation = new QLabel(QString::fromUtf8(PlatformWords::kScanAccessExplanation), this);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    explanation->setFont(ViewText::font(13));
    QPalette mutedText = explanation->palette();
    mutedText.setColor(QPalette::WindowText, Appearance::role(ColorRole::muted));
    explanation->setPalette(mutedText);
    layout->addWidget(explanation);

    m_issues = new ScanIssueList(this);
    m_issues->setScan(model.scan());
    m_list = new QListView(this);
    m_list->setModel(m_issues);
    m_list->setItemDelegate(new IssueDelegate(m_list));
    m_list->setFixedHeight(kListHeight);
    // With uniform sizes the view can take one row's height for all of them instead of asking for
    // every row, which matters with thousands of issues.
    m_list->setUniformItemSizes(true);
    // No selection and no focus: the list only shows the issues and can only be scrolled.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The viewport does not fill its background, so the dialog's background colour shows behind
    // the rows.
    m_list->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_list);

    auto* buttons = new QHBoxLayout;
    // The help text takes a stretch of 1, which pushes the Done button to the right edge.
    buttons->addWidget(HelpText::make(this), 1);
    buttons->addSpacing(24);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_done);
    layout->addLayout(buttons);

    // As tall as its content at its width: the wrapped explanation decides.
    setFixedHeight(layout->hasHeightForWidth() ? layout->totalHeightForWidth(kWidth) : sizeHint().height());

    // The pointer comparison skips the model reset when scanChanged arrives with the scan the list
    // already holds, which keeps its scroll position.
    connect(&m_model, &AppModel::scanChanged, this, [this] {
        if (m_issues->scan() != m_model.scan())
            m_issues->setScan(m_model.scan());
    });
}

} // namespace ambertrove
