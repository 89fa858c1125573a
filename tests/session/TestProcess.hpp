#pragma once

#include <QProcess>
#include <QString>

#include <optional>

namespace ambertrove::test {

// Ends a process the test started and waits for it: SIGTERM, then SIGKILL when it does not end.
void endProcess(QProcess& process);

// The first line a process the test started writes on its output, trimmed; nothing when none comes within
// `timeoutMs` (the process is left as it is).
[[nodiscard]] std::optional<QString> firstLineOf(QProcess& process, int timeoutMs);

} // namespace ambertrove::test
