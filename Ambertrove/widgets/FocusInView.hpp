#pragma once

namespace ambertrove {

// Brings the control that gets the keyboard into view inside the scroll areas that hold it, whatever gave
// it the focus: Tab from another column, a screen handing it the focus, F6. Qt scrolls only when Tab moves
// between the controls of one scroll area. A control taller than the area is left where it is: a list or a
// card brings its own keyboard item into view. Installed once on the application; further calls do
// nothing.
void keepFocusInView();

} // namespace ambertrove
