/*
 * Builds a tile for one figure. An upper-case title sits on the left with an accent symbol on the
 * right, a large value goes under them, and a caption follows, clamped to two lines and elided at
 * the right. The three rows are kSpacing apart. The texts are given to the constructor, and the
 * labels are kept in members.
 */
#include "screens/MetricTile.hpp"

#include "widgets/Appearance.hpp"
#include "widgets/ClampedLabel.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/ShrinkingLabel.hpp"
#include "widgets/SymbolView.hpp"
#include "widgets/ViewText.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ambertrove {

namespace {
constexpr int kSpacing = 12;
constexpr double kValueMinimumScale = 0.75;
} // namespace

MetricTile::MetricTile(const QString& title, const QString& value, const QString& symbol,
                       const QString& caption, QWidget* parent)
    : QWidget(parent) {
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);

    auto* top = new QHBoxLayout;
    m_title = plainLabel(ViewText::font(10, QFont::DemiBold, 0.7), ColorRole::muted, this, title.toUpper());
    top->addWidget(m_title, 0, Qt::AlignVCenter);
    top->addStretch(1);
    m_symbol = new SymbolView(symbol, 14, ColorRole::accent, this);
    top->addWidget(m_symbol, 0, Qt::AlignVCenter);
    column->addLayout(top);

    // The value label is built with a minimum scale of 0.75.
    m_value = new ShrinkingLabel(value, kValueMinimumScale, this);
    // The application's font draws its digits at one width, so figures that change keep their place.
    m_value->setFont(ViewText::font(29, QFont::DemiBold));
    column->addWidget(m_value);

    // The caption stops at two lines and ends a longer text with an ellipsis on the right.
    m_caption = new ClampedLabel(caption, 2, this);
    m_caption->setElideMode(Qt::ElideRight);
    m_caption->setFont(ViewText::font(11));
    m_caption->setColor(Appearance::role(ColorRole::muted));
    column->addWidget(m_caption);
    // The stretch keeps the content at the top when the tile is taller than what it holds.
    column->addStretch(1);
}

} // namespace ambertrove
