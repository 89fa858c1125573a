#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace ambertrove::test {

// The accessibility bus of one test, as a desktop session has it: the accessibility bus launcher on the
// test's own session bus, so that a program started with that bus's address in its environment (and Qt's
// accessibility switched on) can be read as a screen reader reads it. It ends with this object.
class AccessibilityBus {
public:
    // Whether dbus-daemon, the launcher and a Python with pyatspi are installed; otherwise why not.
    [[nodiscard]] static bool available(QString* why);
    // The Python that has pyatspi.
    [[nodiscard]] static QString python();

    // Starts the launcher with `environment` (the program's, with the session bus and the display);
    // throws std::runtime_error when it does not start.
    explicit AccessibilityBus(const QProcessEnvironment& environment);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // `environment` with Qt's accessibility switched on.
    [[nodiscard]] static QProcessEnvironment reading(QProcessEnvironment environment);

private:
    QProcess m_launcher;
};

} // namespace ambertrove::test
