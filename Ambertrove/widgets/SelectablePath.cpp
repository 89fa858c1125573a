#include "widgets/SelectablePath.hpp"

#include "widgets/ViewText.hpp"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QResizeEvent>
#include <QToolTip>

#include <cmath>

namespace ambertrove {

SelectablePath::SelectablePath(int maxLines, QWidget* parent)
    : QLabel(parent)
    , m_maxLines(std::max(1, maxLines)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void SelectablePath::setPath(const QString& path) {
    if (m_path == path)
        return;
    m_path = path;
    setAccessibleName(path);
    relayout();
}

bool SelectablePath::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !m_path.isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), ViewText::plainToolTip(m_path),
                           this);
        return true;
    }
    return QLabel::event(event);
}

QString SelectablePath::linesAt(int width) const {
    if (m_path.isEmpty() || width <= 0)
        return m_path;
    return ViewText::middleElidedLines(m_path, font(), width, m_maxLines);
}

int SelectablePath::heightForWidth(int width) const {
    const qsizetype lines = std::max<qsizetype>(1, linesAt(width).count(QLatin1Char('\n')) + 1);
    // The lines' full, unrounded height and a pixel more: an underscore sits below the rounded descent,
    // and a box of whole rounded lines would cut it off ("zoom_amd64.deb" read as "zoom amd64.deb").
    return int(std::ceil(double(lines) * QFontMetricsF(font()).lineSpacing())) + 1;
}

QSize SelectablePath::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_path) + 1, heightForWidth(width())};
}

QSize SelectablePath::minimumSizeHint() const {
    return {0, heightForWidth(width())};
}

void SelectablePath::relayout() {
    // Selecting after a change of folder starts afresh.
    setText(linesAt(width()));
    const int needed = heightForWidth(width());
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
    updateGeometry();
}

void SelectablePath::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        relayout();
}

} // namespace ambertrove
