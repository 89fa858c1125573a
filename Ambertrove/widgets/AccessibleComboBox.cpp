#include "widgets/AccessibleComboBox.hpp"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>

namespace ambertrove {

AccessibleComboBox::AccessibleComboBox(QComboBox* box)
    : QAccessibleWidget(box, QAccessible::ComboBox) {}

QComboBox* AccessibleComboBox::box() const {
    return qobject_cast<QComboBox*>(object());
}

QString AccessibleComboBox::text(QAccessible::Text t) const {
    const QComboBox* combo = box();
    if (!combo)
        return {};
    switch (t) {
    case QAccessible::Name:
        // The accessible name, else the buddy label's text: never the choice, which is the value.
        return QAccessibleWidget::text(t);
    case QAccessible::Value:
        return combo->isEditable() ? combo->lineEdit()->text() : combo->currentText();
    case QAccessible::Accelerator:
        // Down opens the list.
        return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State AccessibleComboBox::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    if (const QComboBox* combo = box()) {
        state.expandable = true;
        state.expanded = combo->view() && combo->view()->isVisible();
        state.editable = combo->isEditable();
    }
    return state;
}

int AccessibleComboBox::childCount() const {
    const QComboBox* combo = box();
    return !combo ? 0 : combo->isEditable() ? 2 : 1;
}

QAccessibleInterface* AccessibleComboBox::child(int index) const {
    QComboBox* combo = box();
    if (!combo)
        return nullptr;
    if (index == 0)
        return QAccessible::queryAccessibleInterface(combo->view());
    if (index == 1 && combo->isEditable())
        return QAccessible::queryAccessibleInterface(combo->lineEdit());
    return nullptr;
}

int AccessibleComboBox::indexOfChild(const QAccessibleInterface* child) const {
    const QComboBox* combo = box();
    if (!combo || !child)
        return -1;
    if (child->object() == combo->view())
        return 0;
    if (combo->isEditable() && child->object() == combo->lineEdit())
        return 1;
    return -1;
}

QAccessibleInterface* AccessibleComboBox::childAt(int x, int y) const {
    const QComboBox* combo = box();
    if (combo && combo->isEditable()) {
        QAccessibleInterface* edit = child(1);
        if (edit && edit->rect().contains(x, y))
            return edit;
    }
    return nullptr;
}

QAccessibleInterface* AccessibleComboBox::focusChild() const {
    // An editable box is its line edit's focus proxy: the edit never has the focus itself, yet it is where
    // the keyboard types.
    const QComboBox* combo = box();
    return combo && combo->isEditable() ? child(1) : nullptr;
}

QStringList AccessibleComboBox::actionNames() const {
    return {showMenuAction(), pressAction()};
}

QString AccessibleComboBox::localizedActionDescription(const QString& action) const {
    if (action == showMenuAction() || action == pressAction())
        return QComboBox::tr("Open the combo box selection popup");
    return {};
}

void AccessibleComboBox::doAction(const QString& action) {
    QComboBox* combo = box();
    if (!combo || (action != showMenuAction() && action != pressAction()))
        return;
    if (combo->view() && combo->view()->isVisible())
        combo->hidePopup();
    else
        combo->showPopup();
}

QStringList AccessibleComboBox::keyBindingsForAction(const QString&) const {
    return {};
}

} // namespace ambertrove
