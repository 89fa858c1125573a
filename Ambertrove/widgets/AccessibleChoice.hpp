#pragma once

#include <QAccessibleWidget>

class QAbstractButton;

namespace ambertrove {

// A button that is one choice of a row (a segment, a section tab) as a reader gets it: named by its own name,
// pressed as a click presses it, whose value is "Selected" on the chosen one. It is checked then too: a
// platform's bridge with no room for a value's text passes the state on. Its description is its own, never
// its tooltip, which only repeats its name for a button whose title an icon may stand for.
class AccessibleChoice final : public QAccessibleWidget {
public:
    using Chosen = bool (*)(const QAbstractButton& button);

    AccessibleChoice(QAbstractButton* button, Chosen chosen);

    [[nodiscard]] QString text(QAccessible::Text t) const override;
    [[nodiscard]] QAccessible::State state() const override;
    [[nodiscard]] QStringList actionNames() const override;
    void doAction(const QString& name) override;
    [[nodiscard]] QStringList keyBindingsForAction(const QString& name) const override;

    // Tells a reader that `button` became the chosen one of its row, or stopped being it.
    static void announceChoice(QAbstractButton* button);

private:
    [[nodiscard]] QAbstractButton* button() const;

    Chosen m_chosen;
};

} // namespace ambertrove
