#include "widgets/MenuFocus.hpp"

#include <QApplication>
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
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
            return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || !menu->isWindow())
            return false;
        if (event->type() == QEvent::Show) {
            // Asked before the menu takes the keyboard. A menu bar's own menus and submenus are its business.
            QWidget* focus = QApplication::focusWidget();
            if (focus && !qobject_cast<QMenu*>(focus) && !qobject_cast<QMenuBar*>(focus))
                m_before.insert(menu, focus);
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
    QHash<QObject*, QPointer<QWidget>> m_before;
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
