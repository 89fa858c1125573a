#include "window/AccessibilityBus.hpp"

#include "session/SessionBus.hpp"
#include "session/TestProcess.hpp"

#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace ambertrove::test {

namespace {

const QString kLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

} // namespace

QString AccessibilityBus::python() {
    // pyatspi comes with the system's Python, whatever python3 comes first on the PATH.
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

bool AccessibilityBus::available(QString* why) {
    if (!SessionBus::available(why))
        return false;
    if (!QFileInfo(kLauncher).isExecutable()) {
        *why = QStringLiteral("at-spi2-core is not installed (no ") + kLauncher + u')';
        return false;
    }
    QProcess probe;
    probe.start(python(), {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        *why = QStringLiteral("python3-pyatspi is not installed");
        return false;
    }
    return true;
}

AccessibilityBus::AccessibilityBus(const QProcessEnvironment& environment) {
    // The launcher registers itself on the session bus and starts the accessibility bus at once (the
    // test's session bus starts no service on a program's request).
    m_launcher.setProcessEnvironment(reading(environment));
    m_launcher.setProcessChannelMode(QProcess::SeparateChannels);
    m_launcher.start(kLauncher, {QStringLiteral("--launch-immediately")});
    if (!m_launcher.waitForStarted(10000))
        throw std::runtime_error("the accessibility bus launcher did not start");
}

AccessibilityBus::~AccessibilityBus() {
    endProcess(m_launcher);
}

QProcessEnvironment AccessibilityBus::reading(QProcessEnvironment environment) {
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return environment;
}

} // namespace ambertrove::test
