/*
 * Builds a row of checkable segment buttons from title/value choices and keeps their checked
 * states in step with one selected value. A click sets the selection to that button's value, emits
 * selectionChanged only if the value changed, and always emits activated. refresh is the one place
 * that pushes the selection into the buttons and into the arrow-key group, which uses the checked
 * state to choose the Tab stop. Layout splits the row's width evenly among the buttons. An
 * accessibility factory, installed once, reports each segment's checked state.
 */
#include "widgets/SegmentedChoices.hpp"

#include "widgets/AccessibleChoice.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ArrowKeyGroup.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/ViewText.hpp"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace ambertrove {

namespace {

constexpr int kHorizontalPadding = 9;
constexpr int kVerticalPadding = 5;
constexpr double kButtonRadius = 5;
constexpr double kRowRadius = 7;

// One choice: checked while highlighted; pressing it never unchecks it, the row decides.
class SegmentButton final : public QAbstractButton {
public:
    SegmentButton(const QString& title, QWidget* parent)
        : QAbstractButton(parent), m_title(title) {
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setText(ViewText::withoutMnemonic(title));
        setAccessibleName(title);
    }

protected:
    // Left empty so a click never toggles the check itself; clicked still fires, and the row sets
    // the state through refresh.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        if (selected) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), kButtonRadius, kButtonRadius);
            painter.fillPath(shape, Appearance::role(ColorRole::ink, 0.14));
        }
        // Selected text is semibold; buttonSize measures in that face so the bolder label still
        // fits.
        const QFont font = ViewText::font(SegmentedChoices::kFontSize, selected ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(Appearance::role(ColorRole::ink));
        const QRect inner = rect().adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
        painter.drawText(inner, Qt::AlignCenter, ViewText::elided(QFontMetrics(font), m_title, Qt::ElideRight, inner.width()));
        if (FocusRing::shown(*this))
            FocusRing::paint(painter, QRectF(rect()), kButtonRadius);
    }

private:
    QString m_title;
};

// Segment buttons get an AccessibleChoice; any other object gets nullptr, which leaves it to the
// other installed factories.
QAccessibleInterface* segmentFactory(const QString&, QObject* object) {
    if (auto* button = dynamic_cast<SegmentButton*>(object))
        return new AccessibleChoice(button, [](const QAbstractButton& each) { return each.isChecked(); });
    return nullptr;
}

} // namespace

SegmentedChoices::SegmentedChoices(const QList<Choice>& choices, const QVariant& selection, QWidget* parent)
    : QWidget(parent), m_choices(choices), m_selection(selection) {
    // A function-local static runs its initialiser only once, so the factory is installed by the
    // first row however many rows are built.
    static const bool readable = [] {
        QAccessible::installFactory(segmentFactory);
        return true;
    }();
    (void)readable;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // One Tab stop, on the chosen button; the arrows move between the choices.
    m_keys = new ArrowKeyGroup(this, [](const QAbstractButton& button) { return button.isChecked(); });
    for (int i = 0; i < m_choices.size(); ++i) {
        auto* button = new SegmentButton(m_choices[i].title, this);
        // Captures the index and reads the value at click time; the value emitted is the one the
        // selection was just set to.
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            const QVariant value = m_choices[i].value;
            setSelection(value);
            emit activated(value);
        });
        m_buttons.push_back(button);
        m_keys->add(button);
    }
    refresh();
}

void SegmentedChoices::setSelection(const QVariant& value) {
    // Compared before assigning. refresh still runs on an equal value, so the buttons and keys
    // stay in step after any call.
    const bool changed = !(m_selection == value);
    m_selection = value;
    refresh();
    if (changed)
        emit selectionChanged(value);
}

bool SegmentedChoices::isHighlighted(int index) const {
    // An invalid selection, the default, highlights nothing, not even a choice whose value is also
    // invalid.
    if (index < 0 || index >= m_choices.size() || !m_selection.isValid())
        return false;
    return m_choices[index].value == m_selection;
}

QAbstractButton* SegmentedChoices::button(int index) const {
    return index >= 0 && std::size_t(index) < m_buttons.size() ? m_buttons[std::size_t(index)] : nullptr;
}

void SegmentedChoices::refresh() {
    for (int i = 0; i < int(m_buttons.size()); ++i) {
        const bool on = isHighlighted(i);
        // The checked state is also the reader's value "Selected" (see AccessibleChoice).
        m_buttons[std::size_t(i)]->setChecked(on);
        m_buttons[std::size_t(i)]->update();
    }
    m_keys->refresh();
}

QSize SegmentedChoices::buttonSize() const {
    // Measured in the semibold face so the row keeps its width whichever button is selected.
    const QFontMetrics metrics(ViewText::font(kFontSize, QFont::DemiBold));
    int widest = 0;
    for (const Choice& choice : m_choices)
        widest = std::max(widest, metrics.horizontalAdvance(choice.title));
    // Each button's preferred size: the widest semibold title plus 9 on each side, and the text
    // height plus 5 above and below.
    return {widest + 2 * kHorizontalPadding, metrics.height() + 2 * kVerticalPadding};
}

QSize SegmentedChoices::sizeHint() const {
    const QSize button = buttonSize();
    const int n = int(m_choices.size());
    // Example: three choices with a 60-pixel button give 2*2 + 3*60 + 2*1 = 186 pixels wide.
    return {2 * kPadding + n * button.width() + std::max(0, n - 1) * kSpacing, 2 * kPadding + button.height()};
}

QSize SegmentedChoices::minimumSizeHint() const {
    const int n = int(m_choices.size());
    // The minimum keeps only each button's padding and lets every title elide; the height is never
    // reduced.
    return {2 * kPadding + n * 2 * kHorizontalPadding + std::max(0, n - 1) * kSpacing, sizeHint().height()};
}

void SegmentedChoices::placeButtons() {
    const int n = int(m_buttons.size());
    if (n == 0)
        return;
    // The width left for the buttons after the outer padding and the n-1 one-pixel gaps.
    const int inner = width() - 2 * kPadding - (n - 1) * kSpacing;
    const int h = height() - 2 * kPadding;
    int x = kPadding;
    for (int i = 0; i < n; ++i) {
        // Equal shares; the pixels left over go to the first buttons, one each.
        const int w = inner / n + (i < inner % n ? 1 : 0);
        // A row smaller than its padding would give negative sizes; these are clamped to zero.
        m_buttons[std::size_t(i)]->setGeometry(x, kPadding, std::max(0, w), std::max(0, h));
        x += w + kSpacing;
    }
}

void SegmentedChoices::resizeEvent(QResizeEvent*) {
    placeButtons();
}

void SegmentedChoices::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
    // Only the row's rounded background; each button paints its own highlight, text and focus ring
    // on top of it.
    painter.fillPath(shape, Appearance::role(ColorRole::border, 0.35));
}

} // namespace ambertrove
