/*
 * Runs a headless X server through xvfb-run for the window tests and keeps it alive for the
 * object's lifetime. The constructor starts a shell under xvfb-run that prints its display name
 * and authority file and then blocks on stdin. stop closes that stdin so the shell ends and
 * xvfb-run shuts the server down. The constructor stops the process and throws if no valid line
 * arrives.
 */
#include "window/VirtualDisplay.hpp"

#include "session/TestProcess.hpp"

#include <QStandardPaths>

#include <stdexcept>

namespace ambertrove::test {

bool VirtualDisplay::available() {
    // True only when xvfb-run is found on the PATH.
    return !QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty();
}

VirtualDisplay::VirtualDisplay(int width, int height, int timeoutMs) {
    // 96 dots per inch, so that the program draws at one screen pixel per logical pixel.
    const QString server = QStringLiteral("-screen 0 %1x%2x24 -dpi 96").arg(width).arg(height);
    // Running cat keeps the command alive until stdin closes, which stop then uses as the shutdown
    // signal.
    const QString holder =
        QStringLiteral("printf '%s %s\\n' \"$DISPLAY\" \"$XAUTHORITY\"; exec cat >/dev/null");
    m_holder.setProcessChannelMode(QProcess::SeparateChannels);
    m_holder.start(QStringLiteral("xvfb-run"), {QStringLiteral("-a"), QStringLiteral("-s"), server,
                                                QStringLiteral("sh"), QStringLiteral("-c"), holder});
    const std::optional<QString> line = firstLineOf(m_holder, timeoutMs);
    if (!line) {
        const QString errors = QString::fromLocal8Bit(m_holder.readAllStandardError());
        stop();
        throw std::runtime_error("xvfb-run did not start an X server: " + errors.toStdString());
    }
    const QStringList words = line->split(u' ');
    // Rejects a display name without a leading colon, and an authority path containing spaces,
    // because either gives the wrong word count.
    if (words.size() != 2 || !words[0].startsWith(u':')) {
        stop();
        throw std::runtime_error("xvfb-run reported no display: " + line->toStdString());
    }
    m_display = words[0];
    m_authority = words[1];
}

VirtualDisplay::~VirtualDisplay() {
    stop();
}

void VirtualDisplay::stop() {
    // xvfb-run stops the server when its command ends; a signal would leave the server behind.
    m_holder.closeWriteChannel();
    // The kill is only a fallback for when the shell has not exited within ten seconds.
    if (!m_holder.waitForFinished(10000)) {
        m_holder.kill();
        m_holder.waitForFinished(2000);
    }
}

} // namespace ambertrove::test
