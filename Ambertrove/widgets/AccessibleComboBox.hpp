#pragma once

#include <QAccessibleWidget>

class QComboBox;

namespace ambertrove {

// A combo box as a reader gets it: named by its label (its accessible name, or the text of the label whose
// buddy it is), its value the choice shown. Qt's own element names a combo box on this platform by its
// choice, so a reader hears "1 MB+" where the box is "Minimum size"; everything else is as Qt does it: the
// popup list (and the line edit of an editable box) as children, expanded while the list is open, and
// pressing it opens or closes the list. The list is a child only while it is open: Qt reports the items of a
// closed list as showing, so that a reader would find "Paper", "Linen"… where nothing shows them. Made by the
// factory installAccessibleCanvases() installs.
class AccessibleComboBox final : public QAccessibleWidget {
public:
    explicit AccessibleComboBox(QComboBox* box);

    [[nodiscard]] QString text(QAccessible::Text t) const override;
    [[nodiscard]] QAccessible::State state() const override;
    [[nodiscard]] int childCount() const override;
    [[nodiscard]] QAccessibleInterface* child(int index) const override;
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override;
    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override;
    [[nodiscard]] QAccessibleInterface* focusChild() const override;

    [[nodiscard]] QStringList actionNames() const override;
    [[nodiscard]] QString localizedActionDescription(const QString& action) const override;
    void doAction(const QString& action) override;
    [[nodiscard]] QStringList keyBindingsForAction(const QString& action) const override;

private:
    [[nodiscard]] QComboBox* box() const;
    // The children in order: the list while it is open, then the line edit of an editable box.
    [[nodiscard]] QList<QObject*> childObjects() const;
};

} // namespace ambertrove
