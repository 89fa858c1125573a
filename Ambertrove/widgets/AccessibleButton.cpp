/*
 * Gives the window's own button classes their accessible element. A factory registered once with
 * Qt maps each TroveButton or PlainButton to an AccessibleButton. That element reads its name,
 * description, shortcut, states and actions from the wrapped button on every request, so a reader
 * always gets the button's current text, tooltip and check state.
 */
#include "widgets/AccessibleButton.hpp"

#include "widgets/PlainButton.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QKeySequence>
#include <QPushButton>

namespace ambertrove {

namespace {

// Returns null for any other object, so that other factories and Qt's own interfaces answer for
// it.
QAccessibleInterface* buttonFactory(const QString&, QObject* object) {
    if (auto* button = qobject_cast<TroveButton*>(object))
        return new AccessibleButton(button);
    if (auto* button = qobject_cast<PlainButton*>(object))
        return new AccessibleButton(button);
    return nullptr;
}

} // namespace

AccessibleButton::AccessibleButton(QAbstractButton* button)
    : QAccessibleWidget(button, QAccessible::Button) {}

void AccessibleButton::install() {
    // The static's initializer runs once per process, so the factory is registered on the first
    // call only.
    static const bool installed = [] {
        QAccessible::installFactory(buttonFactory);
        return true;
    }();
    (void)installed;
}

QAbstractButton* AccessibleButton::button() const {
    return static_cast<QAbstractButton*>(widget());
}

QString AccessibleButton::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Name: {
        const QString name = widget()->accessibleName();
        // Without an explicit accessible name, the name is the button text passed through
        // ViewText::withoutMnemonicMarks.
        return name.isEmpty() ? ViewText::withoutMnemonicMarks(button()->text()) : name;
    }
    case QAccessible::Description: {
        if (const QString own = widget()->accessibleDescription(); !own.isEmpty())
            return own;
        const QString tip = widget()->toolTip();
        // Compared against the computed name, including its text fallback, so an icon button whose
        // tooltip repeats its label gets no description.
        return tip == text(QAccessible::Name) ? QString() : tip;
    }
    case QAccessible::Accelerator:
        return button()->shortcut().toString(QKeySequence::NativeText);
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State AccessibleButton::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    const QAbstractButton* b = button();
    state.checkable = b->isCheckable();
    state.checked = b->isChecked();
    state.pressed = b->isDown();
    // Only a QPushButton has default and popup flags; other buttons keep the base state for them.
    if (const auto* push = qobject_cast<const QPushButton*>(b)) {
        state.defaultButton = push->isDefault();
        state.hasPopup = push->menu() != nullptr;
    }
    return state;
}

QStringList AccessibleButton::actionNames() const {
    QStringList names;
    if (widget()->isEnabled())
        names << (button()->isCheckable() ? toggleAction() : pressAction());
    return names + QAccessibleWidget::actionNames();
}

void AccessibleButton::doAction(const QString& name) {
    // A disabled button ignores every action, even the base class's.
    if (!widget()->isEnabled())
        return;
    if (name == pressAction())
        button()->animateClick();
    else if (name == toggleAction())
        button()->toggle();
    else
        QAccessibleWidget::doAction(name);
}

QStringList AccessibleButton::keyBindingsForAction(const QString& name) const {
    // The shortcut is given only for press and toggle, and only when one is set.
    if ((name == pressAction() || name == toggleAction()) && !button()->shortcut().isEmpty())
        return {button()->shortcut().toString(QKeySequence::NativeText)};
    return QAccessibleWidget::keyBindingsForAction(name);
}

} // namespace ambertrove
