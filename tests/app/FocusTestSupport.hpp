#pragma once

#include "WidgetTestSupport.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace ambertrove::test {

// The relative luminance of an opaque colour, and the contrast ratio of two (1 to 21).
inline double relativeLuminance(QRgb colour) {
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

inline double contrastRatio(QRgb a, QRgb b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What the focus changes in a control's picture. Each pixel that differs is compared with itself without
// the focus, so the figure is the indicator's contrast against what it covers. `contrast` is the one kept
// by the strongest of those pixels over as many pixels as a one-pixel line round the changed area holds
// (`needed`): a two-pixel ring of 3:1 gives 3:1, a faint tint its own faint contrast. An indicator with
// fewer changed pixels than that (a text cursor, a short underline) is too thin to count as a ring.
struct FocusChange {
    double contrast = 1;
    QRect extent;
    int changed = 0;
    int needed = 0;

    [[nodiscard]] bool thickEnough() const { return changed >= needed && needed > 0; }
};

inline FocusChange focusChange(const QImage& without, const QImage& with) {
    const QImage a = without.convertToFormat(QImage::Format_RGB32);
    const QImage b = with.convertToFormat(QImage::Format_RGB32);
    FocusChange change;
    if (a.size() != b.size())
        return change;
    std::vector<double> ratios;
    for (int y = 0; y < a.height(); ++y) {
        const auto* before = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* after = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (before[x] == after[x])
                continue;
            const double ratio = contrastRatio(before[x], after[x]);
            // Rounding of the same colour drawn twice.
            if (ratio < 1.03)
                continue;
            ratios.push_back(ratio);
            change.extent |= QRect(x, y, 1, 1);
        }
    }
    change.changed = int(ratios.size());
    if (ratios.empty())
        return change;
    std::sort(ratios.begin(), ratios.end(), std::greater<>());
    change.needed = 2 * (change.extent.width() + change.extent.height());
    change.contrast = ratios[std::size_t(std::min(change.needed, change.changed) - 1)];
    return change;
}

// Handles what is queued: layouts, deferred deletions, queued calls.
inline void settleEvents() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The part of `stop`'s window around it, with room for a ring drawn by the control's frame.
inline QRect regionAround(const QWidget& stop, int margin = 12) {
    const QWidget* top = stop.window();
    const QRect own(stop.mapTo(top, QPoint(0, 0)), stop.size());
    return own.adjusted(-margin, -margin, margin, margin) & top->rect();
}

struct FocusLook {
    FocusChange change;
    QImage without;
    QImage with;
};

// The control's window around it without the focus and with it, the focus given as a program gives it
// (no key pressed) or, with `keyboard`, as after the Tab key. The control gets the focus once first so that
// whatever it scrolls into view or picks as its current item is in both pictures.
inline FocusLook focusLook(QWidget& stop, bool keyboard) {
    QWidget* top = stop.window();
    stop.setFocus(Qt::OtherFocusReason);
    settleEvents();
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    top->setAttribute(Qt::WA_KeyboardFocusChange, keyboard);
    settleEvents();
    const QRect region = regionAround(stop);
    FocusLook look;
    look.without = top->grab(region).toImage();
    stop.setFocus(keyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
    settleEvents();
    look.with = top->grab(region).toImage();
    look.change = focusChange(look.without, look.with);
    return look;
}

// The Tab stops of `window` in order, from `first` round to it again.
inline std::vector<QPointer<QWidget>> tabStopsFrom(QWidget* first) {
    std::vector<QPointer<QWidget>> stops;
    first->setFocus(Qt::TabFocusReason);
    settleEvents();
    for (int i = 0; i < 300; ++i) {
        QWidget* here = QApplication::focusWidget();
        if (!here || (!stops.empty() && here == stops.front()))
            break;
        if (std::find(stops.begin(), stops.end(), here) == stops.end())
            stops.emplace_back(here);
        QTest::keyClick(here, Qt::Key_Tab);
        settleEvents();
    }
    return stops;
}

// A name for the kind of control, as the report groups them.
inline std::string controlKind(const QWidget& widget) {
    std::string name = widget.metaObject()->className();
    if (name.rfind("ambertrove::", 0) == 0)
        name = name.substr(12);
    // A button class of a file's own reports the plain base: its row names it.
    if ((name == "QAbstractButton" || name == "QWidget") && widget.parentWidget()) {
        std::string parent = widget.parentWidget()->metaObject()->className();
        if (parent.rfind("ambertrove::", 0) == 0)
            parent = parent.substr(12);
        name = parent + " button";
    }
    return name;
}

} // namespace ambertrove::test
