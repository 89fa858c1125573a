/*
 * Measures and paints list rows, one for each OrphanCandidate. Each row shows the bundleID wrapped
 * in a left column, the path elided beneath it in a smaller muted font, the allocated size to the
 * right, and an "Add to Cleanup" button at the right edge. The row's candidate and the button's
 * enabled state come from two callables given at construction, and both are asked again at every
 * measure and paint. rowHeight and paintRow both go through textWidth, so the number of lines
 * measured is the number of lines drawn.
 */
#include "screens/LeftoverRowDelegate.hpp"

#include "applications/OrphanCandidate.hpp"
#include "model/Formatting.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ViewText.hpp"

#include <QFontMetrics>
#include <QPainter>

namespace ambertrove {

namespace {

constexpr int kPadding = 8;
constexpr int kSpacing = 8;
constexpr int kLineSpacing = 3;
constexpr TroveButtonStyle kButtonStyle{false, true};

QFont identifierFont() {
    return ViewText::font(11);
}
QFont pathFont() {
    return ViewText::font(10);
}

QString addText() {
    return QStringLiteral("Add to Cleanup");
}

QString sizeText(const OrphanCandidate& candidate) {
    return QString::fromStdString(formattedBytes(candidate.node.allocatedSize));
}

} // namespace

LeftoverRowDelegate::LeftoverRowDelegate(RowListView* view, Candidate candidate, Enabled enabled)
    : RowDelegate(view)
    , m_candidate(std::move(candidate))
    , m_enabled(std::move(enabled)) {}

// The text column gets what is left after the button, the size figure and two spacings, and never
// less than 40. Example: a 400-wide row with a 110-wide button and a 50-wide size leaves 400 − 110
// − 50 − 16 = 224.
int LeftoverRowDelegate::textWidth(const OrphanCandidate& candidate, int width) const {
    const int button = kButtonStyle.sizeFor({}, addText()).width();
    const int size = QFontMetrics(identifierFont()).horizontalAdvance(sizeText(candidate));
    return std::max(40, width - button - size - 2 * kSpacing);
}

// There is one button, right-aligned in the row and centred on its middle. Its enabled state is
// read fresh on each call, so it follows the callable without a rebuild.
std::vector<RowButton> LeftoverRowDelegate::buttons(const QRect& rect, const QModelIndex&) const {
    RowButton button = RowButton::text(addToCleanup, addText(), kButtonStyle);
    button.rect.moveTopLeft(
        QPoint(rect.right() + 1 - button.rect.width(), rect.center().y() + 1 - button.rect.height() / 2));
    button.enabled = m_enabled();
    return {button};
}

// A row with no candidate measures 0 high. Otherwise the height is the wrapped identifier lines
// plus kLineSpacing plus one path line, or the button's height if that is taller, with kPadding
// above and below. Example: 2 lines of spacing 14, a gap of 3 and a path 12 high give 43; if the
// button is shorter, the row is 43 + 16 = 59.
int LeftoverRowDelegate::rowHeight(const QModelIndex& index, int width) const {
    const OrphanCandidate* candidate = m_candidate(index.row());
    if (!candidate)
        return 0;
    const int lines = ViewText::wrappedLineCount(QString::fromStdString(candidate->bundleID),
                                                 identifierFont(), textWidth(*candidate, width));
    const int texts = lines * QFontMetrics(identifierFont()).lineSpacing() + kLineSpacing +
                      QFontMetrics(pathFont()).height();
    const int button = kButtonStyle.sizeFor({}, addText()).height();
    return kPadding + std::max(texts, button) + kPadding;
}

void LeftoverRowDelegate::paintRow(QPainter& painter, const QRect& rect, const QModelIndex& index,
                                   bool) const {
    // A missing candidate paints nothing, which matches the 0 height rowHeight gives it.
    const OrphanCandidate* candidate = m_candidate(index.row());
    if (!candidate)
        return;
    const QRect inner = rect.adjusted(0, kPadding, 0, -kPadding);
    const int width = textWidth(*candidate, rect.width());
    const QStringList lines =
        ViewText::wrappedLines(QString::fromStdString(candidate->bundleID), identifierFont(), width);
    const QFontMetrics identifierMetrics(identifierFont());
    const QFontMetrics pathMetrics(pathFont());
    const int height =
        int(lines.size()) * identifierMetrics.lineSpacing() + kLineSpacing + pathMetrics.height();
    // The text block is centred in the padded rect. When it is taller than the rect, it starts at
    // the top instead of above it.
    int y = inner.top() + std::max(0, (inner.height() - height) / 2);
    painter.setPen(Appearance::role(ColorRole::ink));
    painter.setFont(identifierFont());
    for (const QString& line : lines) {
        painter.drawText(QRect(inner.left(), y, width, identifierMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, line);
        y += identifierMetrics.lineSpacing();
    }
    y += kLineSpacing;
    painter.setFont(pathFont());
    painter.setPen(Appearance::role(ColorRole::muted));
    painter.drawText(
        QRect(inner.left(), y, width, pathMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
        ViewText::elided(pathMetrics, QString::fromStdString(candidate->node.path), Qt::ElideRight, width));

    // The button width is measured as in buttons(), so the size figure ends kSpacing left of the
    // button.
    const int buttonWidth = kButtonStyle.sizeFor({}, addText()).width();
    const QString size = sizeText(*candidate);
    const int sizeWidth = identifierMetrics.horizontalAdvance(size);
    painter.setFont(identifierFont());
    painter.setPen(Appearance::role(ColorRole::ink));
    painter.drawText(
        QRect(inner.right() + 1 - buttonWidth - kSpacing - sizeWidth, inner.top(), sizeWidth, inner.height()),
        Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, size);
}

} // namespace ambertrove
