#pragma once

#include <QProcess>
#include <QString>

namespace ambertrove::test {

// A session bus of one test's own (dbus-daemon), for the real program the test starts: with its address
// in DBUS_SESSION_BUS_ADDRESS, the program's D-Bus library never autolaunches a bus of its own (dbus-launch
// writes ~/.dbus/session-bus/ into the home the program may be scanning). The bus starts no service of the
// machine's (no file manager, portal or accessibility launcher answers unless the test starts it), so what
// is installed does not change what the program meets. The bus ends with this object.
class SessionBus {
public:
    // Whether dbus-daemon can be found on the PATH; otherwise why not, for a test's skip message.
    [[nodiscard]] static bool available(QString* why);

    // Writes the bus's configuration into `folder` (a folder of the test's) and starts the bus; throws
    // std::runtime_error when it does not come up within `timeoutMs`.
    SessionBus(const QString& folder, int timeoutMs);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // The bus's address, for DBUS_SESSION_BUS_ADDRESS.
    [[nodiscard]] const QString& address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace ambertrove::test
