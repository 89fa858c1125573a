#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace ambertrove::test {

// The accessibility bus of one test, as a desktop session has it: a private session bus
// (dbus-daemon --session) and the accessibility bus launcher on it, so that a program started with the
// bus's address in its environment (and Qt's accessibility switched on) can be read as a screen reader
// reads it. Both end with this object.
class AccessibilityBus {
public:
    // Whether dbus-daemon, the launcher and a Python with pyatspi are installed; otherwise why not.
    [[nodiscard]] static bool available(QString* why);
    // The Python that has pyatspi.
    [[nodiscard]] static QString python();

    // Starts both with `environment` (the display's variables, a runtime folder); throws
    // std::runtime_error when the session bus does not come up within `timeoutMs`.
    AccessibilityBus(const QProcessEnvironment& environment, int timeoutMs);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // The session bus's address, for DBUS_SESSION_BUS_ADDRESS.
    [[nodiscard]] const QString& address() const { return m_address; }
    // `environment` with the session bus's address and Qt's accessibility switched on.
    [[nodiscard]] QProcessEnvironment reading(QProcessEnvironment environment) const;

private:
    void stop();

    QProcess m_session;
    QProcess m_launcher;
    QString m_address;
};

} // namespace ambertrove::test
