/*
 * Paints a one-pixel rule in the theme's border colour: the constructor fixes the thin side at one
 * pixel and lets the other side expand with the layout.
 */
#include "widgets/Rule.hpp"

#include "widgets/Appearance.hpp"

#include <QPainter>

namespace ambertrove {

Rule::Rule(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Rule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Appearance::role(ColorRole::border));
}

} // namespace ambertrove
