/*
 * Connects one handler to focusChanged, the function static keeping a second call from adding
 * another. Each focus change walks from the new widget's parent to its window and has every
 * enclosing scroll area whose content holds the widget scroll it into view.
 */
#include "widgets/FocusInView.hpp"

#include "widgets/FocusRing.hpp"

#include <QApplication>
#include <QScrollArea>

namespace ambertrove {

void keepFocusInView() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        if (!now)
            return;
        // Room round the control for its focus ring, and a little of what stands beside it.
        constexpr int kMargin = 2 * FocusRing::kRoom;
        for (QWidget* ancestor = now->parentWidget(); ancestor && !ancestor->isWindow();
             ancestor = ancestor->parentWidget()) {
            auto* area = qobject_cast<QScrollArea*>(ancestor);
            if (!area || !area->widget() || !area->widget()->isAncestorOf(now))
                continue;
            // With a room of 4 the margin is 8, so a 200-pixel control needs a viewport of at
            // least 216.
            if (now->height() + 2 * kMargin > area->viewport()->height())
                continue;
            area->ensureWidgetVisible(now, kMargin, kMargin);
        }
    });
}

} // namespace ambertrove
