#pragma once

namespace ambertrove {

// For the tests of where the keyboard is once the window first comes to the front: when the environment
// variable kVariable is "1", the program shows its window without asking to bring it to the front, as a
// window manager that keeps a new window behind the one in use would leave it, until something else (the
// test, as the user would) gives it the keyboard. Nothing otherwise.
namespace StartBehind {

inline constexpr const char* kVariable = "AmbertroveTestStartBehind";

[[nodiscard]] bool asked();

} // namespace StartBehind

} // namespace ambertrove
