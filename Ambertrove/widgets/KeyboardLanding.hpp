#pragma once

class QWidget;

namespace ambertrove {

// A screen that says where the keyboard lands when the screen is opened from the keyboard (a menu command
// or its shortcut), when it replaces the screen the keyboard was on, or when the control holding the
// keyboard goes or is disabled (a job's end): its list, or else a control that starts nothing. Never a
// button that starts work: one Space there would start it by surprise. The window asks through this class
// and knows nothing else of the screen.
class KeyboardLanding {
public:
    virtual ~KeyboardLanding() = default;

    // Where the keyboard lands now; null when the screen holds nothing for it but buttons that start work.
    [[nodiscard]] virtual QWidget* keyboardLanding() const = 0;
    // Whether the screen's list is still being made (its rows are computed in the background, and it is
    // disabled meanwhile): the screen holds the keyboard until the list is there.
    [[nodiscard]] virtual bool keyboardLandingComing() const { return false; }

    // The first control under `root` (itself included), in the order Tab reaches them, that shows items: a
    // painted list or chart, or an item view; null when there is none that is shown and enabled.
    [[nodiscard]] static QWidget* firstList(QWidget* root);
    // Whether `widget` shows items: a painted list or chart, or an item view.
    [[nodiscard]] static bool showsItems(const QWidget* widget);
    // Whether the keyboard can be put on `widget` now: shown, enabled and taking the focus.
    [[nodiscard]] static bool canLand(const QWidget* widget);

protected:
    KeyboardLanding() = default;
    KeyboardLanding(const KeyboardLanding&) = default;
    KeyboardLanding& operator=(const KeyboardLanding&) = default;
};

} // namespace ambertrove
