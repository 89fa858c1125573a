#pragma once

#include <QObject>

class QSocketNotifier;

namespace ambertrove {

class AppModel;

// SIGTERM (a logout), SIGINT (Ctrl+C) and SIGHUP (a closed terminal) end the program in order instead of
// killing it: a running cleanup run stops before its next batch, the event loop ends with status 0, and the
// controller then records and saves what moved while the rest stays queued. The handler only writes a
// byte into a pipe (all it may do in a signal handler); the GUI thread reads it through a socket notifier.
class QuitSignals final : public QObject {
    Q_OBJECT

public:
    // Installs the handlers for the life of the process; the notifier is a child of `model`.
    static void install(AppModel& model);

private:
    QuitSignals(AppModel& model, int readEnd);
    void arrived();

    AppModel& m_model;
    QSocketNotifier* m_notifier;
    int m_readEnd;
};

} // namespace ambertrove
