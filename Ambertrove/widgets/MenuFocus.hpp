#pragma once

namespace ambertrove {

// Keeps the keyboard where it was across a context menu: when a popup menu that no menu bar opened
// closes (chosen, Escape, a click elsewhere), the widget that had the focus before it opened gets it back,
// unless the focus has since gone somewhere on purpose (another window, a widget the menu's action
// focused). Without it a closed menu could leave the focus on the menu bar, which then takes the next
// arrow keys and Return. A menu the keyboard opened (the Menu key, Shift+F10, Space on a menu button) starts
// on its first item that can be chosen, as a reader expects. Installed once on the application; further
// calls do nothing.
void keepFocusAcrossMenus();

} // namespace ambertrove
