/*
 * Lists one kind of quick-win candidate from the controller. Above the rows are a header with an
 * explanation, a button that stages every listed candidate, a note on why it is refused, and a
 * heading; when nothing is listed, an empty panel shows below the heading. refresh() rebuilds
 * m_shown, the positions of the candidates the filters let through, whenever the scan or display
 * changes, and hands them to a NodeRowSection. refreshButton() keeps the button's label, enabling
 * and refusal note current as jobs, the queue and policy answers change. Pointer, keyboard and
 * screen-reader events all go through the same rows.
 */
#include "explore/QuickWinsView.hpp"

#include "analysis/QuickWin.hpp"
#include "controller/AppModel.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/EmptyPanel.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/SymbolView.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace ambertrove {

namespace {

QFont headingFont() {
    return ViewText::font(19, QFont::DemiBold);
}

} // namespace

QuickWinsView::QuickWinsView(AppModel& model, QuickWinKind kind, QWidget* parent)
    : ExploreCanvas(model, parent)
    , m_kind(kind)
    , m_rows(*this) {
    // The accessible name is the kind's raw name.
    setAccessibleName(ViewText::fromBytes(rawValue(kind)));
    m_header = new QWidget(viewport());
    auto* column = new QVBoxLayout(m_header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRefusalSpacing);
    auto* row = new QHBoxLayout;
    m_explanation =
        plainLabel(ViewText::font(12), ColorRole::muted, m_header, ViewText::fromBytes(explanation(kind)));
    m_explanation->setWordWrap(true);
    // The explanation takes the stretch, so the button keeps its size at the right.
    row->addWidget(m_explanation, 1);
    // The label stays blank until refreshButton sets it with the count.
    m_stage = new TroveButton(QString(), {true, false}, m_header);
    connect(m_stage, &TroveButton::clicked, this, &QuickWinsView::stage);
    row->addWidget(m_stage, 0, Qt::AlignVCenter);
    column->addLayout(row);
    // Under the button, ending where it ends: why it is disabled.
    m_refusal = new QWidget(m_header);
    auto* note = new QHBoxLayout(m_refusal);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(6);
    // The stretch pushes the symbol and text to the right, so the note ends where the button ends.
    note->addStretch(1);
    note->addWidget(
        new SymbolView(QStringLiteral("lock.shield"), kRefusalSymbol, ColorRole::muted, m_refusal), 0,
        Qt::AlignTop);
    m_refusalText = plainLabel(ViewText::font(11), ColorRole::muted, m_refusal);
    m_refusalText->setWordWrap(true);
    m_refusalText->setAlignment(Qt::AlignRight | Qt::AlignTop);
    note->addWidget(m_refusalText, 0);
    column->addWidget(m_refusal);
    m_refusal->hide();
    // The panel starts with empty texts; refresh() fills them for the case at hand.
    m_empty = new EmptyPanel(QString(), QString(), QString(), false, viewport());
    m_empty->hide();

    // Scan and display changes rebuild the whole list, while the signals below only update the
    // button, the refusal and the rows' marks.
    connect(&model, &AppModel::scanChanged, this, &QuickWinsView::refresh);
    connect(&model, &AppModel::displayChanged, this, &QuickWinsView::refresh);
    // The jobs and a saved scan decide whether staging is allowed; the queue marks the rows.
    connect(&model, &AppModel::cleanupChanged, this, &QuickWinsView::refreshButton);
    connect(&model, &AppModel::messagesChanged, this, &QuickWinsView::refreshButton);
    connect(&model, &AppModel::snapshotsChanged, this, &QuickWinsView::refreshButton);
    connect(&model, &AppModel::policyAnswered, this, &QuickWinsView::refreshButton);
    // The list is built immediately, so the view is filled before its first paint.
    refresh();
}

QString QuickWinsView::explanationText() const {
    return m_explanation->text();
}

// Searches the controller's current list on every call and keeps no pointer. Returns the first win
// of this kind, or nullptr when there is none.
const QuickWin* QuickWinsView::win() const {
    const std::vector<QuickWin>& wins = model().quickWins();
    const auto found =
        std::find_if(wins.begin(), wins.end(), [this](const QuickWin& win) { return win.kind == m_kind; });
    return found == wins.end() ? nullptr : &*found;
}

void QuickWinsView::refresh() {
    const QuickWin* shown = win();
    const bool logical = model().logical();
    m_shown.clear();
    if (shown) {
        // The filter is built once with the controller's current time and tests name, folder flag,
        // bytes and modification date. m_shown keeps positions in shown->nodes, not copies.
        const ScanQueryFilter test(model().queryFilter(), model().now());
        for (std::size_t i = 0; i < shown->nodes.size(); ++i) {
            const DiskNode& node = shown->nodes[i];
            if (test.matches(node.name(), node.isDirectory, node.bytes(logical), node.modified))
                m_shown.push_back(i);
        }
    }
    // The bars are scaled to the largest candidate, whether the filters list it or not.
    const std::int64_t maximum = shown && !shown->nodes.empty() ? shown->nodes.front().bytes(logical) : 1;
    m_rows.setRows(int(m_shown.size()),
                   [this](int index) {
                       // A candidate folder's children list is not needed to show or act on it.
                       const QuickWin* current = win();
                       // win() is looked up again when a row is made; if the kind is gone, the row
                       // gets a default DiskNode.
                       if (!current)
                           return DiskNode();
                       const DiskNode& candidate = current->nodes[m_shown[std::size_t(index)]];
                       DiskNode row;
                       // Only the NodeData part, the path and the parent are copied; the rest of
                       // the DiskNode stays default.
                       static_cast<NodeData&>(row) = candidate;
                       row.path = candidate.path;
                       row.parent = candidate.parent;
                       return row;
                   },
                   {std::nullopt, maximum, true});

    const QString title = ViewText::fromBytes(rawValue(m_kind));
    // There are two empty cases: the scan found no candidates, or the filters hide all that it
    // found.
    if (!shown || shown->nodes.empty()) {
        m_empty->setIcon(QStringLiteral("checkmark.circle"));
        m_empty->setTitle(QStringLiteral("Nothing to review here"));
        m_empty->setSubtitle(QStringLiteral("No ") + title.toLower() +
                             QStringLiteral(" candidates were found in this scan."));
    } else if (m_shown.empty()) {
        m_empty->setIcon(QStringLiteral("line.3.horizontal.decrease.circle"));
        m_empty->setTitle(QStringLiteral("No matching items"));
        m_empty->setSubtitle(QStringLiteral("Clear filters to see the other candidates."));
    }
    // The panel shows whenever nothing is listed, in either case.
    m_empty->setVisible(m_shown.empty());
    refreshButton();
    relayout();
    accessibleItemsChanged();
}

void QuickWinsView::refreshButton() {
    // The count is of listed candidates only, the same ones stage() sends.
    m_stage->setLabel(QStringLiteral("Add ") + ViewText::groupedCount(std::int64_t(m_shown.size())) +
                      QStringLiteral(" to Cleanup"));
    const std::optional<QString> refusal = refusalOfAll();
    // Enabled only with something to stage, cleaning allowed by the controller, and no refusal
    // covering every listed candidate.
    m_stage->setEnabled(!m_shown.empty() && model().canClean() && !refusal);
    // The rows' queue buttons are refused with it.
    m_rows.setQueueRefusal(refusal);
    // Compared with the note as it is visible now, where an absent refusal reads as an empty
    // string. The text, visibility and layout change only when the text differs.
    if (refusal.value_or(QString()) != refusalText()) {
        m_refusalText->setText(refusal.value_or(QString()));
        m_refusal->setVisible(refusal.has_value());
        relayout();
    }
    viewport()->update();
}

// Returns a refusal only when the policy has answered for every listed candidate and every answer
// objects; one pending or unobjected answer gives nothing. Repeated sentences are kept once and
// joined by newlines, so three candidates refused for the same reason give one sentence.
std::optional<QString> QuickWinsView::refusalOfAll() const {
    // Beyond these, the button is left to the refusals a click brings: the answers are kept in a bounded
    // table that other views share.
    constexpr std::size_t kMostAsked = 64;
    const QuickWin* shown = win();
    // With more than 64 listed candidates, the check is skipped altogether.
    if (!shown || m_shown.empty() || m_shown.size() > kMostAsked)
        return std::nullopt;
    QStringList sentences;
    for (const std::size_t i : m_shown) {
        const std::optional<std::optional<QString>> answer = model().cleanupRejection(shown->nodes[i].path);
        if (!answer || !*answer)
            return std::nullopt;
        if (!sentences.contains(**answer))
            sentences << **answer;
    }
    return sentences.join(QLatin1Char('\n'));
}

QString QuickWinsView::refusalText() const {
    // Empty while the note is hidden, matching how refreshButton reads an absent refusal.
    return m_refusal->isVisibleTo(m_header) ? m_refusalText->text() : QString();
}

void QuickWinsView::stage() {
    // Stages every listed candidate at once with the kind's raw name as the reason; if the kind is
    // gone, nothing happens.
    const QuickWin* shown = win();
    if (!shown)
        return;
    std::vector<DiskNode> nodes;
    nodes.reserve(m_shown.size());
    for (const std::size_t i : m_shown)
        nodes.push_back(shown->nodes[i]);
    model().stage(nodes, nullptr, std::string(rawValue(m_kind)));
}

int QuickWinsView::layoutContent(int width) {
    // Returns the content height, laid out top down: header, heading, rows and empty panel, each
    // followed by kSpacing, with the last spacing traded for bottom padding.
    const int inner = std::max(0, width - 2 * kPadding);
    // The note under the button keeps to one line where the header has room for it, and wraps where not.
    if (m_refusal->isVisibleTo(m_header)) {
        const QRect text =
            QFontMetrics(m_refusalText->font()).boundingRect(QRect(), 0, m_refusalText->text());
        // The note's minimum is its one-line width, but no more than the header leaves beside the
        // symbol and gap. For example, 200 pixels of text in a 500-pixel header stay on one line,
        // while longer text wraps.
        m_refusalText->setMinimumWidth(
            std::min(text.width() + 1, std::max(0, inner - kRefusalSymbol - m_refusal->layout()->spacing())));
    }
    int y = kPadding;
    // A result of 0 or less means the header has no width-dependent height, so its size hint is
    // used instead.
    const int headerHeight =
        m_header->heightForWidth(inner) > 0 ? m_header->heightForWidth(inner) : m_header->sizeHint().height();
    place(m_header, QRect(kPadding, y, inner, headerHeight));
    y += headerHeight + kSpacing;
    const int headingHeight = QFontMetrics(headingFont()).height();
    m_heading = QRect(kPadding, y, inner, headingHeight);
    y += headingHeight + kSpacing;
    // With no rows, the section keeps its old geometry and takes no space.
    if (m_rows.count() > 0) {
        m_rows.setGeometry(kPadding, y, inner);
        y += m_rows.height() + kSpacing;
    }
    if (m_shown.empty()) {
        const int height = m_empty->heightForWidth(inner);
        place(m_empty, QRect(kPadding, y, inner, height));
        y += height + kSpacing;
    }
    return y - kSpacing + kPadding;
}

void QuickWinsView::paintContent(QPainter& painter, const QRect& exposed) {
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_heading.intersects(exposed)) {
        painter.setFont(headingFont());
        painter.setPen(Appearance::role(ColorRole::ink));
        painter.drawText(m_heading, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                         QStringLiteral("Candidates to review"));
    }
    m_rows.paint(painter, exposed);
    // With focus, the ring goes around the selected row, widened by 4 pixels each side. When no
    // row is selected, it goes around the whole visible area, mapped into content coordinates.
    if (hasFocus()) {
        const int row = m_rows.selectedRow();
        FocusRing::paint(painter, row >= 0 ? QRectF(m_rows.rowRect(row)).adjusted(-4, 0, 4, 0)
                                           : QRectF(toContent(QPoint(0, 0)), viewport()->size()),
                         row >= 0 ? 6 : -1);
    }
}

void QuickWinsView::pressed(const QPoint& point) {
    m_rows.press(point);
}

void QuickWinsView::released(const QPoint& point) {
    m_rows.release(point);
}

void QuickWinsView::menuRequested(const QPoint& point, const QPoint& global) {
    m_rows.showMenu(point, global);
}

QString QuickWinsView::toolTipAt(const QPoint& point, QRect* area) {
    return m_rows.toolTipAt(point, area);
}

// ---- Keyboard and screen reader ----

void QuickWinsView::selectRow(int row) {
    // A valid row is scrolled into view and made the selection, and both focus and selection are
    // announced to assistive tools.
    if (row < 0 || row >= m_rows.orderedCount())
        return;
    ensureVisible(m_rows.rowRect(row));
    NodeRow::activate(NodeRow::Part::row, model(), m_rows.node(row));
    viewport()->update();
    announceAccessibleFocus(row);
    announceAccessibleSelection(row);
}

void QuickWinsView::showRowMenu(int row) {
    if (row < 0 || row >= m_rows.orderedCount())
        return;
    ensureVisible(m_rows.rowRect(row));
    // A menu opened from the keyboard appears at the row's centre, mapped from content coordinates
    // to global ones.
    showNodeMenu(m_rows.node(row), viewport()->mapToGlobal(toViewport(m_rows.rowRect(row)).center()));
}

bool QuickWinsView::keyPressed(const QKeyEvent& event) {
    // Any modifier other than the keypad hands the key back to the caller unhandled.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const int row = m_rows.selectedRow();
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        selectRow(m_rows.rowAfterKey(row, event.key()));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // open() ignores -1, so Return with no selection does nothing but is still consumed.
        m_rows.open(row);
        return true;
    case Qt::Key_Space:
        // Space previews the selected node; with no selection, it is consumed and does nothing.
        if (row >= 0)
            model().quickLook(m_rows.node(row));
        return true;
    default:
        return false;
    }
}

void QuickWinsView::menuKey() {
    showRowMenu(m_rows.selectedRow());
}

QString QuickWinsView::accessibleItemValue(int item) const {
    // Compares the optional selection with the row's path; no selection never matches.
    return model().selection() == m_rows.node(item).path ? QStringLiteral("Selected") : QString();
}

bool QuickWinsView::pressAccessibleItem(int item) {
    if (item < 0 || item >= m_rows.orderedCount())
        return false;
    NodeRow::activate(NodeRow::Part::row, model(), m_rows.node(item));
    return true;
}

QKeySequence QuickWinsView::accessibleItemPressKey(int item) const {
    // Return is offered as the press key only for files, where it selects the row just as a press
    // does. On a folder, Return focuses it instead.
    return item >= 0 && item < m_rows.orderedCount() && !m_rows.node(item).isDirectory
               ? QKeySequence(Qt::Key_Return)
               : QKeySequence();
}

bool QuickWinsView::showAccessibleItemMenu(int item) {
    if (item < 0 || item >= m_rows.orderedCount())
        return false;
    showRowMenu(item);
    return true;
}

} // namespace ambertrove
