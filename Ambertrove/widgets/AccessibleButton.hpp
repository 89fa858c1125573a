#pragma once

#include <QAccessibleWidget>

class QAbstractButton;

namespace ambertrove {

// One of the window's own buttons (TroveButton, PlainButton) as a reader gets it: what Qt gives a push
// button (its role, its states, its press or toggle action and its shortcut), but its description is never
// a tooltip that only says its name again. An icon button's tooltip is its name for the eye; a reader that
// heard the name would hear it twice. Installed once by the buttons themselves.
class AccessibleButton final : public QAccessibleWidget {
public:
    explicit AccessibleButton(QAbstractButton* button);

    [[nodiscard]] QString text(QAccessible::Text t) const override;
    [[nodiscard]] QAccessible::State state() const override;
    [[nodiscard]] QStringList actionNames() const override;
    void doAction(const QString& name) override;
    [[nodiscard]] QStringList keyBindingsForAction(const QString& name) const override;

    // Makes the window's own buttons read this way; a second call does nothing.
    static void install();

private:
    [[nodiscard]] QAbstractButton* button() const;
};

} // namespace ambertrove
