#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QAbstractButton;

namespace ambertrove {

// Makes a row of buttons one stop of the Tab chain, as a desktop's tab bars and radio groups are: Tab
// reaches the row's current button (the chosen one, else the one the keyboard last left), and the arrow
// keys, Home and End move the focus between its buttons, which Space presses as before. The buttons keep
// their own look and actions; the group only decides which one Tab reaches.
class ArrowKeyGroup final : public QObject {
public:
    // Whether a button is the chosen one of the row (the shown section, the selected view); asked by
    // refresh(). Without it the button the keyboard last left stays current.
    using Chosen = std::function<bool(const QAbstractButton&)>;

    explicit ArrowKeyGroup(QObject* parent, Chosen chosen = {});
    Q_DISABLE_COPY_MOVE(ArrowKeyGroup)

    // Adds `button` at the end of the row; its focus policy is the one the current button has.
    void add(QAbstractButton* button);
    // The chosen button may have changed, or buttons were shown, hidden, enabled or disabled: the chosen
    // one becomes the one Tab reaches.
    void refresh();
    // The button Tab reaches, or nothing when none can take the focus.
    [[nodiscard]] QAbstractButton* current() const { return m_current; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Member {
        QPointer<QAbstractButton> button;
        Qt::FocusPolicy policy = Qt::NoFocus;
    };
    [[nodiscard]] static bool available(const QAbstractButton* button);
    [[nodiscard]] int indexOf(const QObject* button) const;
    void setCurrent(QAbstractButton* button);
    // Moves the focus to the first available member after `from` in the direction of `step` (+1 or -1);
    // false when there is none. From -1 forward it finds the first, from the count backward the last.
    bool moveFocus(int from, int step);

    std::vector<Member> m_members;
    Chosen m_chosen;
    QPointer<QAbstractButton> m_current;
};

} // namespace ambertrove
