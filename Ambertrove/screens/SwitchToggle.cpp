/*
 * A checkable button painted as its label followed by a pill-shaped track with a round knob.
 * Toggling only schedules a repaint, and paintEvent reads isChecked and isDown each time. sizeHint
 * and paintEvent place the track the same way, right after the text plus kSpacing, so the painted
 * track stays inside the hinted width. The focus ring is drawn around the track, not the whole
 * widget.
 */
#include "screens/SwitchToggle.hpp"

#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/ViewText.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace ambertrove {

namespace {
// The gap between the end of the label and the track, shared by sizeHint and paintEvent.
constexpr int kSpacing = 8;
}

SwitchToggle::SwitchToggle(const QString& label, Size size, int fontSize, QWidget* parent)
    : QAbstractButton(parent)
    , m_size(size) {
    setCheckable(true);
    // The painted text comes from ViewText::withoutMnemonic, while the accessible name below keeps
    // the label as given.
    setText(ViewText::withoutMnemonic(label));
    setAccessibleName(label);
    setFont(ViewText::font(fontSize));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Checking changes only the painting, so toggled just schedules a repaint; qOverload picks the
    // no-argument overload of QWidget::update.
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

QSize SwitchToggle::trackSize() const {
    return m_size == Size::small ? QSize(30, 17) : QSize(24, 14);
}

// Width is the text's advance, plus kSpacing, plus the track, plus FocusRing::kRoom for the ring
// on the track's right side. Height is the larger of the text height plus 2 and the track with
// ring room above and below.
QSize SwitchToggle::sizeHint() const {
    const QFontMetrics metrics(font());
    const QSize track = trackSize();
    // Room round the track for the focus ring.
    return {metrics.horizontalAdvance(text()) + kSpacing + track.width() + FocusRing::kRoom,
            std::max(metrics.height() + 2, track.height() + 2 * FocusRing::kRoom)};
}

void SwitchToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled switch is drawn at 38% opacity as a whole: text, track and knob.
    painter.setOpacity(isEnabled() ? 1.0 : 0.38);
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    painter.setPen(Appearance::role(ColorRole::ink));
    painter.drawText(QRect(0, 0, textWidth, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text());

    const QSize size = trackSize();
    // The track starts right after the text and is centred vertically in whatever height the
    // widget was given.
    const QRectF track(textWidth + kSpacing, (height() - size.height()) / 2.0, size.width(), size.height());
    QPainterPath shape;
    // A corner radius of half the height gives the track fully round ends.
    shape.addRoundedRect(track, track.height() / 2, track.height() / 2);
    painter.fillPath(shape,
                     isChecked() ? Appearance::role(ColorRole::accent) : Appearance::role(ColorRole::border));
    // The knob is inset 2px on every side. For a 14px-high track it is 10px wide, at
    // track.left()+2 when off and at track.right()-12 when on.
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    // A pressed switch draws a slightly grey knob.
    painter.setBrush(isDown() ? QColor(235, 235, 235) : QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (FocusRing::shown(*this)) {
        const double room = FocusRing::kRoom;
        // The ring is grown by kRoom on each side, and its radius by the same amount, so it
        // follows the pill's shape.
        FocusRing::paint(painter, track.adjusted(-room, -room, room, room), track.height() / 2 + room);
    }
}

} // namespace ambertrove
