/*
 * Stops a child QProcess and reads its first output line under a deadline; SessionBus uses both
 * for dbus-daemon.
 */
#include "session/TestProcess.hpp"

#include <QDeadlineTimer>

namespace ambertrove::test {

void endProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // The total wait is at most 5 s after SIGTERM plus 2 s after SIGKILL.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

std::optional<QString> firstLineOf(QProcess& process, int timeoutMs) {
    // One deadline covers every wait, so with 3000 ms and a partial read at 1000 ms, the next wait
    // gets 2000 ms.
    const QDeadlineTimer deadline(timeoutMs);
    while (!process.canReadLine()) {
        if (deadline.hasExpired() || !process.waitForReadyRead(int(deadline.remainingTime()))) {
            // A line may arrive just as the wait fails, so this checks once more before giving up.
            if (process.canReadLine())
                break;
            return std::nullopt;
        }
    }
    return QString::fromLocal8Bit(process.readLine()).trimmed();
}

} // namespace ambertrove::test
