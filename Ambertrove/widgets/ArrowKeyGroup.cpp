/*
 * Keeps exactly one member of a button row reachable by Tab. setCurrent() removes TabFocus from
 * every other member's saved policy and gives the current one its saved policy back. refresh()
 * picks the first available chosen member, else the previous current one, else the first available
 * member. The event filter keeps this in step: a member taking the focus becomes current, hiding,
 * showing or enabling members reruns refresh(), and unmodified arrow, Home and End keys walk the
 * focus through the available members.
 */
#include "widgets/ArrowKeyGroup.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>

namespace ambertrove {

ArrowKeyGroup::ArrowKeyGroup(QObject* parent, Chosen chosen)
    : QObject(parent)
    , m_chosen(std::move(chosen)) {}

void ArrowKeyGroup::add(QAbstractButton* button) {
    // The policy is saved before the group changes anything, so setCurrent() can restore it,
    // TabFocus included, to whichever button becomes current.
    m_members.push_back({button, button->focusPolicy()});
    button->installEventFilter(this);
    refresh();
}

bool ArrowKeyGroup::available(const QAbstractButton* button) {
    // A QPointer member is null once its button is deleted, so a deleted member counts as
    // unavailable.
    return button && !button->isHidden() && button->isEnabled();
}

int ArrowKeyGroup::indexOf(const QObject* button) const {
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        if (m_members[i].button == button)
            return int(i);
    }
    return -1;
}

void ArrowKeyGroup::refresh() {
    QAbstractButton* next = nullptr;
    if (m_chosen) {
        for (const Member& member : m_members) {
            if (available(member.button) && m_chosen(*member.button)) {
                next = member.button;
                break;
            }
        }
    }
    // Example: with no Chosen function and buttons A, B, C where B is current, disabling B makes A
    // current, since B is unavailable and A is the first available member.
    if (!next && available(m_current))
        next = m_current;
    for (std::size_t i = 0; !next && i < m_members.size(); ++i) {
        if (available(m_members[i].button))
            next = m_members[i].button;
    }
    setCurrent(next);
}

void ArrowKeyGroup::setCurrent(QAbstractButton* button) {
    m_current = button;
    for (const Member& member : m_members) {
        if (!member.button)
            continue;
        const Qt::FocusPolicy policy =
            member.button == button ? member.policy : Qt::FocusPolicy(member.policy & ~Qt::TabFocus);
        if (member.button->focusPolicy() != policy)
            member.button->setFocusPolicy(policy);
    }
}

bool ArrowKeyGroup::moveFocus(int from, int step) {
    const int count = int(m_members.size());
    int at = from;
    for (;;) {
        at += step;
        // There is no wrapping: on the first member, Left or Up finds nothing and the focus stays
        // put.
        if (at < 0 || at >= count)
            return false;
        QAbstractButton* button = m_members[std::size_t(at)].button;
        if (!available(button))
            continue;
        setCurrent(button);
        // Moved by the keyboard: the button draws its focus ring, as after Tab.
        button->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        button->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }
}

bool ArrowKeyGroup::eventFilter(QObject* watched, QEvent* event) {
    const int index = indexOf(watched);
    if (index < 0)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        setCurrent(m_members[std::size_t(index)].button);
        break;
    case QEvent::HideToParent:
    case QEvent::ShowToParent:
    case QEvent::EnabledChange:
        // A change to a non-current member matters only when the current one can no longer take
        // the focus; re-enabling some other button leaves the current one as it is.
        if (watched == m_current || !available(m_current))
            refresh();
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // The keypad modifier is ignored so keypad arrows act like the main ones; any other
        // modifier lets the key through to the button.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            break;
        const int count = int(m_members.size());
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            moveFocus(index, -1);
            // The key is consumed even when moveFocus() finds nothing at the row's end, so it
            // never reaches the button or its parent.
            return true;
        case Qt::Key_Right:
        case Qt::Key_Down:
            moveFocus(index, 1);
            return true;
        case Qt::Key_Home:
            moveFocus(-1, 1);
            return true;
        case Qt::Key_End:
            moveFocus(count, -1);
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace ambertrove
