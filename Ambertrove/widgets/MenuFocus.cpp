#include "widgets/MenuFocus.hpp"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

namespace ambertrove {

namespace {

class MenuFocusKeeper final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            m_keyboard = true;
            return false;
        case QEvent::MouseButtonPress:
            m_keyboard = false;
            return false;
        case QEvent::ContextMenu:
            // Also a reader's request to open an item's menu, which comes as the keyboard's.
            m_keyboard = static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
            return false;
        case QEvent::Show:
        case QEvent::Hide:
            break;
        default:
            return false;
        }
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || !menu->isWindow())
            return false;
        if (event->type() == QEvent::Show) {
            // Asked before the menu takes the keyboard. A menu bar's own menus and submenus are its business.
            QWidget* focus = QApplication::focusWidget();
            if (focus && !qobject_cast<QMenu*>(focus) && !qobject_cast<QMenuBar*>(focus)) {
                m_before.insert(menu, focus);
                if (m_keyboard)
                    focusFirstItem(menu);
            }
            return false;
        }
        const QPointer<QWidget> before = m_before.take(menu);
        if (!before)
            return false;
        // After Qt has given the focus back its own way.
        QTimer::singleShot(0, before.data(), [before] {
            if (!before || !before->isVisible() || !before->isEnabled() || QApplication::activePopupWidget())
                return;
            QWidget* now = QApplication::focusWidget();
            if (now == before)
                return;
            // Only the focus the menu's closing misplaced comes back: none, or the menu bar.
            if (now && !qobject_cast<QMenuBar*>(now) && now->window() == before->window())
                return;
            if (before->window() == QApplication::activeWindow() || !now)
                before->setFocus(Qt::PopupFocusReason);
        });
        return false;
    }

private:
    // A menu the keyboard opened starts on its first item, so that the keyboard and a reader are in it at
    // once; once it is on screen, after the menu's own showing.
    static void focusFirstItem(QMenu* menu) {
        QTimer::singleShot(0, menu, [menu] {
            if (!menu->isVisible() || menu->activeAction())
                return;
            for (QAction* action : menu->actions()) {
                if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
                    menu->setActiveAction(action);
                    return;
                }
            }
        });
    }

    QHash<QObject*, QPointer<QWidget>> m_before;
    // Whether the last input that can open a menu came from the keyboard.
    bool m_keyboard = false;
};

} // namespace

void keepFocusAcrossMenus() {
    static MenuFocusKeeper* keeper = [] {
        auto* made = new MenuFocusKeeper(qApp);
        qApp->installEventFilter(made);
        return made;
    }();
    (void)keeper;
}

} // namespace ambertrove
