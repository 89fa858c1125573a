#include "controller/QuitSignals.hpp"

#include "controller/AppModel.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ambertrove {

namespace {

// The pipe's write end, for the handler. Written once before any handler is installed.
int g_writeEnd = -1;

// Async-signal-safe: one write that never blocks (a full pipe already holds a wake-up), errno kept.
void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(AppModel& model, int readEnd)
    : QObject(&model)
    , m_model(model)
    , m_notifier(new QSocketNotifier(qintptr(readEnd), QSocketNotifier::Read, this))
    , m_readEnd(readEnd) {
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::arrived);
}

void QuitSignals::install(AppModel& model) {
    if (g_writeEnd >= 0)
        return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Quit signals: no pipe (%s); they end the program at once.", std::strerror(errno));
        return;
    }
    g_writeEnd = ends[1];
    new QuitSignals(model, ends[0]);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void QuitSignals::arrived() {
    char bytes[64];
    while (::read(m_readEnd, bytes, sizeof bytes) > 0) {
    }
    // A second signal while the run winds down changes nothing: the quit is under way.
    m_model.stopRunForQuit();
    QCoreApplication::exit(0);
}

} // namespace ambertrove
