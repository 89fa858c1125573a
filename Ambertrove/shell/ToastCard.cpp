/*
 * The card mirrors AppModel's toast: refresh() reacts to toastChanged, fill() copies the text in
 * and sizes the widget, animate() runs a progress value between 0 and 1, and place() turns that
 * progress into a position between just below the parent's bottom and the resting spot. The widget
 * is larger than the card by kShadow on each side, and paintEvent() draws the shadow in that
 * margin. m_shown, m_leaving and m_progress carry the state between these steps: m_shown is
 * cleared only once an exit has finished. settled is emitted after every arrival or departure,
 * whether animated or immediate.
 */
#include "shell/ToastCard.hpp"

#include "controller/AppModel.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/SymbolView.hpp"
#include "widgets/ViewText.hpp"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

namespace ambertrove {

namespace {
constexpr int kPadding = 16;
constexpr double kCornerRadius = 10;
} // namespace

// parent must not be null: the event filter and place() both use it.
ToastCard::ToastCard(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_section(model.section()) {
    auto* layout = new QHBoxLayout(this);
    // kShadow keeps the content clear of the shadow margin, and kPadding keeps it inside the
    // card's edge.
    layout->setContentsMargins(kShadow + kPadding, kShadow + kPadding, kShadow + kPadding,
                               kShadow + kPadding);
    layout->setSpacing(10);
    layout->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 16, ColorRole::accent, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(ViewText::font(13, QFont::DemiBold));
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    m_detail = new QLabel(this);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setFont(ViewText::font(11));
    m_detail->setWordWrap(true);
    // The palette is copied, so only the detail label turns muted.
    QPalette mutedText = m_detail->palette();
    mutedText.setColor(QPalette::WindowText, Appearance::role(ColorRole::muted));
    m_detail->setPalette(mutedText);
    texts->addWidget(m_detail);
    layout->addLayout(texts, 1);
    m_action = new PlainButton(QString(), ViewText::font(12, QFont::DemiBold), ColorRole::accent, this);
    m_action->setUnderlined(true);
    m_action->setToolTip(QStringLiteral("Open Cleanup to review files"));
    // Neither button hides the card itself; the model's change comes back through toastChanged and
    // refresh().
    connect(m_action, &PlainButton::clicked, this, [this] { m_model.performToastAction(); });
    layout->addWidget(m_action);
    m_close = new PlainButton(QStringLiteral("xmark"), 10, ColorRole::muted, this);
    m_close->setAccessibleName(QStringLiteral("Dismiss notification"));
    m_close->setToolTip(QStringLiteral("Dismiss notification"));
    connect(m_close, &PlainButton::clicked, this, [this] { m_model.setToast(std::nullopt); });
    layout->addWidget(m_close);

    // The effect is enabled only while a fade runs, and switched off once it settles.
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setEnabled(false);
    setGraphicsEffect(m_opacity);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each step moves opacity and position together from the same progress value.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        m_opacity->setOpacity(m_progress);
        place();
    });
    // For an exit, m_shown is cleared and the card hidden before settled is emitted.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_opacity->setEnabled(false);
        if (m_leaving) {
            m_leaving = false;
            m_shown.reset();
            hide();
        }
        emit settled();
    });

    // A resize of the parent re-centres the card through eventFilter().
    parent->installEventFilter(this);
    hide();
    connect(&m_model, &AppModel::toastChanged, this, &ToastCard::refresh);
    connect(&m_model, &AppModel::displayChanged, this, [this] {
        // std::exchange stores the new section before fill() reads it. Nothing happens when the
        // section is unchanged, nothing is shown, or the card is leaving.
        const AppSection before = std::exchange(m_section, m_model.section());
        if (before == m_section || !m_shown || m_leaving)
            return;
        // fill() assigns m_shown, so it is handed a copy rather than a reference into m_shown.
        const TroveToast shown = *m_shown;
        fill(shown);
    });
    // Picks up a toast that already exists when the card is built.
    refresh();
}

bool ToastCard::isAnimating() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

QRect ToastCard::cardGeometry() const {
    return geometry().adjusted(kShadow, kShadow, -kShadow, -kShadow);
}

void ToastCard::refresh() {
    const auto& toast = m_model.toast();
    if (toast) {
        // The same id, while not leaving, only updates the text; a new id, or the same one during
        // an exit, plays the arrival again from below.
        const bool same = m_shown && m_shown->id == toast->id && !m_leaving;
        fill(*toast);
        if (!same)
            animate(true);
    } else if (m_shown && !m_leaving) {
        animate(false);
    }
}

void ToastCard::fill(const TroveToast& toast) {
    m_shown = toast;
    m_title->setText(toast.title);
    m_detail->setText(toast.detail);
    m_detail->setVisible(!toast.detail.isEmpty());
    // The one action opens Cleanup: while Cleanup is shown it would only close the card, as its close
    // button does, so it is not offered.
    m_action->setVisible(toast.action.has_value() && m_section != AppSection::cleanup);
    // Painted as plain text: an "&" shows as itself.
    m_action->setLabel(toast.actionTitle);
    m_action->setAccessibleName(toast.actionTitle + QStringLiteral(" — open review"));
    // Height follows the word-wrapped labels at the full widget width; a non-positive answer falls
    // back to the size hint.
    const int height = heightForWidth(kWidth + 2 * kShadow);
    resize(kWidth + 2 * kShadow, height > 0 ? height : sizeHint().height());
    // Without its action the card may take fewer lines: it keeps its distance from the bottom.
    place();
}

void ToastCard::animate(bool in) {
    m_animation->stop();
    m_leaving = !in;
    if (in) {
        show();
        raise();
    }
    // Progress is set to 1 in both directions: on exit the card is hidden rather than moved, so a
    // later arrival finds it in place.
    if (Appearance::reducedMotion()) {
        m_progress = 1;
        m_opacity->setEnabled(false);
        place();
        if (!in) {
            m_leaving = false;
            m_shown.reset();
            hide();
        }
        emit settled();
        return;
    }
    m_opacity->setEnabled(true);
    // An exit starts from the current progress, so an arrival stopped at 0.6 runs back from 0.6 to
    // 0 over the full duration. An arrival always starts at 0.
    m_animation->setStartValue(in ? 0.0 : m_progress);
    m_animation->setEndValue(in ? 1.0 : 0.0);
    if (in)
        m_progress = 0;
    m_opacity->setOpacity(m_progress);
    place();
    m_animation->start();
}

void ToastCard::place() {
    const QWidget* host = parentWidget();
    const int cardHeight = height() - 2 * kShadow;
    const int restingTop = host->height() - kBottomMargin - cardHeight;
    // Out of sight the card stands just below the bottom edge.
    const int hiddenTop = host->height();
    // With a host 800 high and a card 100 high, restingTop is 652 and hiddenTop 800; at progress
    // 0.5 the top is 726.
    const int top = int(std::lround(hiddenTop + (restingTop - hiddenTop) * m_progress));
    // The widget sits kShadow above the card's top. Horizontally, a host 1000 wide and a widget
    // 482 wide give x = 259.
    move((host->width() - width()) / 2, top - kShadow);
}

bool ToastCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The event is passed on, never consumed.
    return QWidget::eventFilter(watched, event);
}

void ToastCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    // A soft shadow: black at 0.12 in all, spread over its radius in rings, 4 pixels down.
    constexpr int kRings = 12;
    painter.setPen(Qt::NoPen);
    // Rings are drawn from the widest inward, so they overlap most near the card. Alpha rounds
    // from 0 for i = 12 up to 4 for i = 1, since 255·0.12/12·1.6 = 4.08 is scaled by 1 − i/13.
    for (int i = kRings; i >= 1; --i) {
        const double spread = i;
        painter.setBrush(
            QColor(0, 0, 0, int(std::lround(255 * 0.12 / kRings * 1.6 * (1.0 - double(i) / (kRings + 1))))));
        // Each ring is moved 4 pixels down and grown by its spread, and its corner radius grows
        // with it, so the rings stay concentric with the card.
        painter.drawRoundedRect(card.translated(0, 4).adjusted(-spread, -spread, spread, spread),
                                kCornerRadius + spread, kCornerRadius + spread);
    }
    painter.setBrush(Appearance::role(ColorRole::surface));
    painter.setPen(QPen(Appearance::role(ColorRole::border), 1));
    // The half-pixel inset puts the 1-pixel border on whole pixels inside the card.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

} // namespace ambertrove
