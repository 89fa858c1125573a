/*
 * Gives a combo box an element whose name stays its label while the choice shown is its value. The
 * children are worked out anew from childObjects() on every call, so childCount(), child() and
 * indexOfChild() agree with whether the popup is open and whether the box is editable at that
 * moment. The show-menu and press actions both toggle the popup. The methods that use the box
 * check first that object() is still a QComboBox.
 */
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
        // For an editable box the value is the line edit's text.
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
        // Expanded follows the popup view's visibility, so it changes as the list opens and closes
        // without any flag kept here.
        state.expanded = combo->view() && combo->view()->isVisible();
        state.editable = combo->isEditable();
    }
    return state;
}

QList<QObject*> AccessibleComboBox::childObjects() const {
    QList<QObject*> children;
    const QComboBox* combo = box();
    if (!combo)
        return children;
    // For example, an open editable box gives [view, line edit] and a closed one [line edit] at
    // index 0; a closed box that is not editable has no children.
    if (combo->view() && combo->view()->isVisible())
        children.push_back(combo->view());
    if (combo->isEditable())
        children.push_back(combo->lineEdit());
    return children;
}

int AccessibleComboBox::childCount() const {
    return int(childObjects().size());
}

QAccessibleInterface* AccessibleComboBox::child(int index) const {
    const QList<QObject*> children = childObjects();
    return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index])
                                                 : nullptr;
}

int AccessibleComboBox::indexOfChild(const QAccessibleInterface* child) const {
    // indexOf() returns -1 for an object not in the list, such as the view of a closed popup.
    return child ? int(childObjects().indexOf(child->object())) : -1;
}

QAccessibleInterface* AccessibleComboBox::childAt(int x, int y) const {
    const QComboBox* combo = box();
    if (combo && combo->isEditable()) {
        QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(combo->lineEdit());
        if (edit && edit->rect().contains(x, y))
            return edit;
    }
    // Only the line edit is hit-tested; a point on the open list or on the box's button gives
    // nothing.
    return nullptr;
}

QAccessibleInterface* AccessibleComboBox::focusChild() const {
    // An editable box is its line edit's focus proxy: the edit never has the focus itself, yet it is where
    // the keyboard types.
    const QComboBox* combo = box();
    return combo && combo->isEditable() ? QAccessible::queryAccessibleInterface(combo->lineEdit()) : nullptr;
}

QStringList AccessibleComboBox::actionNames() const {
    // Both names run the same toggle in doAction().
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
    // The action closes an open list and opens a closed one.
    if (combo->view() && combo->view()->isVisible())
        combo->hidePopup();
    else
        combo->showPopup();
}

QStringList AccessibleComboBox::keyBindingsForAction(const QString&) const {
    // Neither action gets a key binding, although text(Accelerator) names Down.
    return {};
}

} // namespace ambertrove
