#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace ambertrove::HelpText {

// The system privacy setting the window would link to, shown as help in the muted colour with what takes
// its place here (PlatformWords::kFolderAccessLine): the desktop has no such pane to open, so nothing in
// it looks like a control.
[[nodiscard]] QLabel* make(QWidget* parent);

} // namespace ambertrove::HelpText
