#include "session/SessionBus.hpp"

#include "session/TestProcess.hpp"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <stdexcept>

namespace ambertrove::test {

namespace {

// The session bus of a desktop session (Debian's session.conf) without its service folders: nothing is
// activated. It listens on an abstract socket, as that one does, so nothing is written for it.
const char kConfiguration[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

bool SessionBus::available(QString* why) {
    if (!QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return true;
    *why = QStringLiteral("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
    return false;
}

SessionBus::SessionBus(const QString& folder, int timeoutMs) {
    const QString configuration = folder + QStringLiteral("/session-bus.conf");
    QFile file(configuration);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(kConfiguration, qint64(sizeof kConfiguration - 1)) != qint64(sizeof kConfiguration - 1))
        throw std::runtime_error("cannot write " + configuration.toStdString());
    file.close();

    // The bus reads nothing of a user's: it needs no variable but PATH.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + configuration, QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    m_address = firstLineOf(m_daemon, timeoutMs).value_or(QString());
    if (m_address.isEmpty()) {
        const QString errors = QString::fromLocal8Bit(m_daemon.readAllStandardError());
        endProcess(m_daemon);
        throw std::runtime_error("dbus-daemon did not start a session bus: " + errors.toStdString());
    }
}

SessionBus::~SessionBus() {
    endProcess(m_daemon);
}

} // namespace ambertrove::test
