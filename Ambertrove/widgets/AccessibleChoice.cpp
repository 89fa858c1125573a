/*
 * Implements how a reader gets one button of a choice row. The Chosen function passed in decides
 * both the "Selected" value and the checked state, and it is asked again on every query, so
 * neither can go stale. Pressing goes through the button's own click. announceChoice() sends a
 * state change and then a value change, so readers that follow either one read the button again.
 */
#include "widgets/AccessibleChoice.hpp"

#include <QAbstractButton>

namespace ambertrove {

AccessibleChoice::AccessibleChoice(QAbstractButton* button, Chosen chosen)
    : QAccessibleWidget(button, QAccessible::Button)
    , m_chosen(chosen) {}

QAbstractButton* AccessibleChoice::button() const {
    return static_cast<QAbstractButton*>(widget());
}

QString AccessibleChoice::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Value:
        return m_chosen(*button()) ? QStringLiteral("Selected") : QString();
    case QAccessible::Description:
        return widget()->accessibleDescription();
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State AccessibleChoice::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = m_chosen(*button());
    return state;
}

QStringList AccessibleChoice::actionNames() const {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void AccessibleChoice::doAction(const QString& name) {
    if (name != pressAction()) {
        QAccessibleWidget::doAction(name);
        return;
    }
    // A disabled button ignores the press action without clicking, although the action stays
    // listed in actionNames().
    if (button()->isEnabled())
        button()->click();
}

QStringList AccessibleChoice::keyBindingsForAction(const QString& name) const {
    if (name == pressAction())
        return {QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(name);
}

void AccessibleChoice::announceChoice(QAbstractButton* button) {
    if (!QAccessible::isActive())
        return;
    // Only the checked flag is marked as changed; a reader asks state() for its new setting.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent state(button, changed);
    QAccessible::updateAccessibility(&state);
    // The event carries an empty QVariant, so a reader asks text(Value) for the new "Selected" or
    // empty value.
    QAccessibleValueChangeEvent value(button, QVariant());
    QAccessible::updateAccessibility(&value);
}

} // namespace ambertrove
