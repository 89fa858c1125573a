#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace ambertrove::HelpText {

// The name of a system privacy setting the window would link to ("Full Disk Access"), shown as help in
// the muted colour with what takes its place here (PlatformWords::kNoPrivacySetting): the desktop has no
// such pane to open, so nothing in it looks like a control.
[[nodiscard]] QLabel* make(const QString& text, QWidget* parent);

} // namespace ambertrove::HelpText
