#pragma once

#include "controller/StateFiles.hpp"

#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace ambertrove {

class AppModel;

// One Ambertrove per state folder: two processes writing the same lists would lose each other's receipts.
//
// A start takes an exclusive lock on a file in the state folder and holds it while the process lives (the
// kernel lets it go when the process ends, however it ends). When another process holds it, the start
// hands over to it through a local socket in the user's runtime folder, named after the state folder:
// that window comes to the front and scans the folder this start was asked to scan, and this start ends.
// When the holder does not answer in time, the start goes on with its state in memory only.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        // This process holds the state folder.
        owner,
        // Another process holds it and took this start's request: end now.
        handedOver,
        // The state folder cannot be held: write nothing into it (memoryOnlyNotice() says why).
        memoryOnly,
    };

    static constexpr std::string_view kLockFile = "Ambertrove.lock";
    // How long a later start waits for the holder's answer.
    static constexpr int kAnswerTimeoutMs = 2000;

    // Claims `stateFolder`, or hands `scanPath` (made absolute) over to the process that holds it, waiting
    // at most `answerTimeoutMs` for its answer.
    SingleInstance(const std::string& stateFolder, const std::optional<QString>& scanPath,
                   int answerTimeoutMs = kAnswerTimeoutMs, QObject* parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    [[nodiscard]] Role role() const { return m_role; }
    // The notice of a start that keeps its state in memory only; nothing for the other roles.
    [[nodiscard]] std::optional<QString> memoryOnlyNotice() const;
    // For a start kept in memory only: another Ambertrove holds the folder (it did not answer), rather
    // than the folder could not be locked.
    [[nodiscard]] bool heldElsewhere() const { return m_role == Role::memoryOnly && m_lockFailure.isEmpty(); }
    // For the owner: the lock file it holds, so that its saves can tell whether the folder at the state
    // folder's path is still the one it holds.
    [[nodiscard]] std::optional<StateFiles::HeldLock> heldLock() const;

    // The local socket's full path for a state folder.
    [[nodiscard]] static QString serverPath(const std::string& stateFolder);

    // For the owner: later starts bring `window` to the front and have `model` scan what they ask. For a
    // start kept in memory only, the window's title says so for as long as it runs: the notice goes with
    // the next one.
    void serve(AppModel& model, QWidget& window);

private:
    bool tryLock();
    void listen();
    void handOver(const std::optional<QString>& scanPath, int answerTimeoutMs);
    void readRequest(QLocalSocket* socket);
    void open(const std::optional<QString>& scanPath);

    Role m_role = Role::memoryOnly;
    int m_lock = -1;
    QString m_serverPath;
    // Why the state folder could not be locked, when that was the cause.
    QString m_lockFailure;
    QLocalServer* m_server = nullptr;
    AppModel* m_model = nullptr;
    QWidget* m_window = nullptr;
};

} // namespace ambertrove
