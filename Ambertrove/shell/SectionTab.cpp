/*
 * Draws a section's tab as a capsule holding the section's symbol and, when shown, its title, and
 * makes screen readers report which tab is selected. The accessibility factory is installed once,
 * the first time any tab is built; it wraps each SectionTab in an AccessibleChoice whose chosen
 * state reads isSelected. Hover comes from the enter and leave events, and pressing from the
 * button's down state. setSelected and setShowsTitle return early when nothing changes; the title
 * flag also updates geometry, as sizeHint depends on it.
 */
#include "shell/SectionTab.hpp"

#include "widgets/AccessibleChoice.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/Icons.hpp"
#include "widgets/ViewText.hpp"

#include <QPainter>

namespace ambertrove {

namespace {

QFont tabFont() {
    return ViewText::font(SectionTab::kFontSize, QFont::DemiBold);
}

// The symbol is a square two pixels less than the font's line height: a 16-pixel line gives a
// 14-pixel symbol.
int symbolSide() {
    return QFontMetrics(tabFont()).height() - 2;
}

// A reader hears the tab's name once (its tooltip, the same title, is not its description) and "Selected" on
// the shown section's.
QAccessibleInterface* tabFactory(const QString&, QObject* object) {
    // Other objects get nullptr, which leaves them to any other installed factory or to the
    // default interface.
    if (auto* tab = dynamic_cast<SectionTab*>(object))
        return new AccessibleChoice(tab, [](const QAbstractButton& each) {
            // The callback gets a plain QAbstractButton; the static_cast relies on it being used
            // only with the tab wrapped just above.
            return static_cast<const SectionTab&>(each).isSelected();
        });
    return nullptr;
}

} // namespace

QString SectionTab::symbolOf(AppSection section) {
    switch (section) {
    case AppSection::explore:
        return QStringLiteral("square.grid.2x2");
    case AppSection::duplicates:
        return QStringLiteral("doc.on.doc");
    case AppSection::applications:
        return QStringLiteral("app.badge");
    case AppSection::monitor:
        return QStringLiteral("waveform.path.ecg");
    case AppSection::snapshots:
        return QStringLiteral("clock.arrow.circlepath");
    case AppSection::cleanup:
        return QStringLiteral("trash");
    }
    // Reached only by a value outside the enum's cases, which then gets no symbol.
    return {};
}

SectionTab::SectionTab(AppSection section, QWidget* parent)
    : QAbstractButton(parent)
    , m_section(section) {
    // A function-local static runs its initializer once per process, so the factory is installed
    // once however many tabs are made.
    static const bool readable = [] {
        QAccessible::installFactory(tabFactory);
        return true;
    }();
    (void)readable;
    const QString title = rawValue(section);
    setText(title);
    setToolTip(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SectionTab::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    // The state is the tab's accessibility value.
    AccessibleChoice::announceChoice(this);
    update();
}

void SectionTab::setShowsTitle(bool shows) {
    if (m_showsTitle == shows)
        return;
    m_showsTitle = shows;
    updateGeometry();
    update();
}

// Width is the symbol, plus the spacing and the title's advance when the title shows, plus both
// paddings. For example, a 16-pixel line and a 50-pixel title give 14 + 7 + 50 + 24 = 95 by 16 +
// 16 = 32.
QSize SectionTab::sizeHint() const {
    const QFontMetrics metrics(tabFont());
    int width = symbolSide();
    if (m_showsTitle)
        width += kSpacing + metrics.horizontalAdvance(text());
    return {width + 2 * kHorizontalPadding, metrics.height() + 2 * kVerticalPadding};
}

bool SectionTab::showsFocusRing() const {
    return FocusRing::shown(*this);
}

void SectionTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QColor fill = Qt::transparent;
    QColor content = Appearance::role(ColorRole::muted);
    if (m_selected) {
        fill = Appearance::role(ColorRole::ink);
        content = Appearance::role(ColorRole::background);
    } else if (m_hovered || isDown()) {
        // A faint ink fill on hover, stronger while the button is held down; the selected state
        // takes precedence over both.
        fill = Appearance::role(ColorRole::ink, isDown() ? 0.1 : 0.05);
    }
    // A radius of half the height makes the ends fully round, whatever the width.
    const double radius = bounds.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, radius, radius);
    if (showsFocusRing())
        FocusRing::paint(painter, bounds, radius);

    const int side = symbolSide();
    double x = kHorizontalPadding;
    Icons::paint(painter, symbolOf(m_section), QRectF(x, (height() - side) / 2.0, side, side), content);
    // Without the title, the symbol sits at the left padding; since sizeHint then leaves the same
    // padding on the right, the symbol is centred.
    if (!m_showsTitle)
        return;
    x += side + kSpacing;
    painter.setFont(tabFont());
    painter.setPen(content);
    painter.drawText(QRectF(x, 0, width() - x, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void SectionTab::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    // The base class still gets the event, so the button's own hover handling keeps working.
    QAbstractButton::enterEvent(event);
}

void SectionTab::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace ambertrove
