/*
 * Runs the program with its probe switched on and talks to the probe line by line: a command goes
 * to the program's input, and the first output line starting with the awaited prefix carries the
 * answer, usually a JSON report. Waits poll that report until a condition holds or a deadline
 * passes, and throw WalkFailure with what was last seen. Keys and clicks are separate xdotool runs
 * in the program's own environment, aimed at its display. The free functions at the end read a
 * report's widgets, windows, menus and rectangles.
 */
#include "window/ProbedWindow.hpp"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <signal.h>

namespace ambertrove::test {

namespace {

// How long one answer of the probe may take: a report is made in a few milliseconds, but the machine may
// be busy with other tests.
constexpr int kAnswerTimeoutMs = 20000;
// The pause between two reports while a condition is polled.
constexpr int kPollIntervalMs = 25;

} // namespace

ProbedWindow::ProbedWindow(const QString& program, const QStringList& arguments,
                           QProcessEnvironment environment)
    : m_environment(std::move(environment)) {
    // Only a copy gets the probe's variable, so m_environment stays the program's plain
    // environment for xdotool and the probe variable reaches no helper.
    QProcessEnvironment programEnvironment = m_environment;
    programEnvironment.insert(QStringLiteral("AmbertroveTestWindowProbe"), QStringLiteral("stdio"));
    m_program.setProcessEnvironment(programEnvironment);
    // Separate channels keep error output out of the replies read from standard output; errors()
    // gathers it on its own.
    m_program.setProcessChannelMode(QProcess::SeparateChannels);
    m_program.start(program, arguments);
    if (!m_program.waitForStarted(10000))
        throw WalkFailure("the program did not start: " + m_program.errorString().toStdString());
}

ProbedWindow::~ProbedWindow() {
    stop();
}

QJsonObject ProbedWindow::request(const QByteArray& command, const QByteArray& replyPrefix,
                                  QByteArray* reply) {
    // A command written to a program that already ended would never be answered, so this fails at
    // once and shows its errors.
    if (m_program.state() != QProcess::Running)
        throw WalkFailure("the program is not running (exit code " + std::to_string(m_program.exitCode()) +
                          "); its errors:\n" + errors().toStdString());
    m_program.write(command + '\n');
    m_program.waitForBytesWritten(kAnswerTimeoutMs);
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    for (;;) {
        while (m_program.canReadLine()) {
            const QByteArray line = m_program.readLine().trimmed();
            // Lines without the prefix are read and dropped, so other output on standard output
            // cannot be taken for the answer.
            if (line.startsWith(replyPrefix)) {
                const QByteArray rest = line.mid(replyPrefix.size()).trimmed();
                if (reply)
                    *reply = rest;
                // A reply that is not an object, such as grab's "ok", yields an empty object; its
                // text reaches the caller only through `reply`.
                if (!rest.startsWith('{'))
                    return {};
                QJsonParseError error{};
                const QJsonDocument document = QJsonDocument::fromJson(rest, &error);
                if (error.error != QJsonParseError::NoError)
                    throw WalkFailure("the probe's report is not JSON: " + error.errorString().toStdString());
                return document.object();
            }
        }
        // Checked only after the buffered lines are drained, so an answer written just before the
        // program ended is still returned.
        if (m_program.state() != QProcess::Running)
            throw WalkFailure("the program ended (exit code " + std::to_string(m_program.exitCode()) +
                              "); its errors:\n" + errors().toStdString());
        if (deadline.hasExpired())
            throw WalkFailure("the probe did not answer \"" + command.toStdString() + "\"");
        // The wait is kept at 1 ms or more, so it is never asked for zero or a negative time.
        m_program.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

QJsonObject ProbedWindow::state() {
    return request("state", "probe-state", nullptr);
}

QJsonObject ProbedWindow::waitFor(const QString& what, const std::function<bool(const QJsonObject&)>& holds,
                                  int timeoutMs) {
    // One report is always taken, even with a timeout of 0, so `last` always holds something to
    // show in the failure.
    const QDeadlineTimer deadline(timeoutMs);
    QJsonObject last;
    for (;;) {
        last = state();
        if (holds(last))
            return last;
        if (deadline.hasExpired())
            throw WalkFailure("timed out waiting for: " + what.toStdString() +
                              "\nlast report: " + summary(last).toStdString());
        // The pause keeps polling from flooding the probe with requests; a condition met within it
        // is seen on the next report.
        QThread::msleep(kPollIntervalMs);
    }
}

void ProbedWindow::grab(const QString& path) {
    QByteArray reply;
    request("grab " + path.toUtf8(), "probe-grab", &reply);
    if (reply != "ok")
        throw WalkFailure("no picture " + path.toStdString() + ": " + reply.toStdString());
}

QByteArray ProbedWindow::xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(m_environment);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("xdotool"), arguments);
    // A timeout, a crash and a non-zero exit all fail the same way; the message says the tool is
    // missing only when it could not be started.
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        throw WalkFailure("xdotool " + arguments.join(u' ').toStdString() + " failed: " +
                          (tool.error() == QProcess::FailedToStart ? std::string("it is not installed")
                                                                   : tool.readAll().toStdString()));
    return tool.readAll();
}

void ProbedWindow::click(QPoint at, int button) {
    // One xdotool run moves, clicks and moves away, so the three steps happen in this order
    // without another process starting between them.
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QString::number(button), QStringLiteral("mousemove"),
             QStringLiteral("0"), QStringLiteral("0")});
}

void ProbedWindow::key(const QString& combination) {
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), combination});
}

void ProbedWindow::type(const QString& text) {
    // A 4 ms pause between keystrokes, so each key is delivered before the next.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("4"), text});
}

void ProbedWindow::focus() {
    // The program's one shown window; its other windows (the clipboard's, a hidden helper) are never mapped.
    const QByteArray found =
        xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--pid"), QString::number(m_program.processId())});
    // Only the first window id printed by the search is used.
    const QString window = QString::fromLatin1(found).section(u'\n', 0, 0).trimmed();
    if (window.isEmpty())
        throw WalkFailure("the program shows no window to bring to the front");
    // With --sync xdotool returns only once the window has the focus, so the next key reaches it.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

QString ProbedWindow::errors() {
    // Reading the error channel empties it, so what was read is kept and each call returns
    // everything written so far.
    m_errors += QString::fromLocal8Bit(m_program.readAllStandardError());
    return m_errors;
}

std::optional<int> ProbedWindow::waitForExit(int timeoutMs) {
    if (m_program.state() != QProcess::NotRunning && !m_program.waitForFinished(timeoutMs))
        return std::nullopt;
    // A program that crashed has no meaningful exit code and reports -1.
    return m_program.exitStatus() == QProcess::NormalExit ? m_program.exitCode() : -1;
}

void ProbedWindow::stop() {
    if (m_program.state() == QProcess::NotRunning)
        return;
    m_program.closeWriteChannel();
    m_program.terminate();
    if (!m_program.waitForFinished(5000)) {
        m_program.kill();
        // Kill is the last resort; its result is not checked.
        m_program.waitForFinished(2000);
    }
}

void ProbedWindow::send(int signal) {
    if (m_program.state() != QProcess::NotRunning)
        ::kill(pid_t(m_program.processId()), signal);
}

// ---- reading a report ------------------------------------------------------------------------------------

std::optional<QJsonObject> findWidget(const QJsonObject& state,
                                      const std::function<bool(const QJsonObject&)>& matches) {
    // A report without a "widgets" array gives an empty list and so nothing found.
    for (const QJsonValue& value : state["widgets"].toArray())
        if (matches(value.toObject()))
            return value.toObject();
    return std::nullopt;
}

std::optional<QJsonObject> findWidget(const QJsonObject& state, const QString& className,
                                      const QString& text) {
    return findWidget(state, [&](const QJsonObject& widget) {
        // A widget matches by its shown text or by its accessible name, so a button with only an
        // icon can be found by its accessible name.
        return widget["class"].toString() == className &&
               (widget["text"].toString() == text || widget["accessible"].toString() == text);
    });
}

QString windowClass(const QJsonObject& state, const QJsonObject& widget) {
    const QJsonArray windows = state["windows"].toArray();
    const int index = widget["window"].toInt(-1);
    // A missing or out-of-range "window" index yields an empty class rather than an error.
    return index >= 0 && index < windows.size() ? windows[index].toObject()["class"].toString() : QString();
}

std::optional<QJsonObject> findMenuItem(const QJsonObject& state, const QString& text) {
    for (const QJsonValue& menu : state["menus"].toArray())
        for (const QJsonValue& item : menu.toObject()["items"].toArray())
            if (item.toObject()["text"].toString() == text)
                return item.toObject();
    return std::nullopt;
}

QRect rectOf(const QJsonObject& object) {
    const QJsonArray rect = object["rect"].toArray();
    // The rectangle is read as [x, y, width, height]; a missing one gives an empty rectangle at
    // 0,0.
    return {rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt()};
}

QPoint centreOf(const QJsonObject& object) {
    // For [10, 20, 100, 50] the right edge is 109 and the bottom 69, so the centre is (59, 44).
    return rectOf(object).center();
}

QString summary(const QJsonObject& state) {
    // The widget list is left out so that a failure message stays short.
    QJsonObject brief{{QStringLiteral("model"), state["model"]},
                      {QStringLiteral("content"), state["content"]},
                      {QStringLiteral("windows"), state["windows"]},
                      {QStringLiteral("menus"), state["menus"]},
                      {QStringLiteral("focus"), state["focus"]}};
    return QString::fromUtf8(QJsonDocument(brief).toJson(QJsonDocument::Indented));
}

} // namespace ambertrove::test
