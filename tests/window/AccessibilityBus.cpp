#include "window/AccessibilityBus.hpp"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace ambertrove::test {

namespace {

const QString kLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

void end(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

} // namespace

QString AccessibilityBus::python() {
    // pyatspi comes with the system's Python, whatever python3 comes first on the PATH.
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

bool AccessibilityBus::available(QString* why) {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        *why = QStringLiteral("dbus-daemon is not installed");
        return false;
    }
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

AccessibilityBus::AccessibilityBus(const QProcessEnvironment& environment, int timeoutMs) {
    m_session.setProcessEnvironment(environment);
    m_session.setProcessChannelMode(QProcess::SeparateChannels);
    m_session.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                     QStringLiteral("--print-address=1")});
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_session.canReadLine()) {
        if (deadline.hasExpired() || !m_session.waitForReadyRead(int(deadline.remainingTime()))) {
            if (m_session.canReadLine())
                break;
            const QString errors = QString::fromLocal8Bit(m_session.readAllStandardError());
            stop();
            throw std::runtime_error("dbus-daemon did not start a session bus: " + errors.toStdString());
        }
    }
    m_address = QString::fromLocal8Bit(m_session.readLine()).trimmed();
    if (m_address.isEmpty()) {
        stop();
        throw std::runtime_error("dbus-daemon reported no address");
    }
    // The launcher registers itself on the session bus and starts the accessibility bus at once (the
    // session bus would also start it on the first program's request).
    m_launcher.setProcessEnvironment(reading(environment));
    m_launcher.setProcessChannelMode(QProcess::SeparateChannels);
    m_launcher.start(kLauncher, {QStringLiteral("--launch-immediately")});
    if (!m_launcher.waitForStarted(10000)) {
        stop();
        throw std::runtime_error("the accessibility bus launcher did not start");
    }
}

AccessibilityBus::~AccessibilityBus() {
    stop();
}

QProcessEnvironment AccessibilityBus::reading(QProcessEnvironment environment) const {
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return environment;
}

void AccessibilityBus::stop() {
    end(m_launcher);
    end(m_session);
}

} // namespace ambertrove::test
