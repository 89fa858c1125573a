#pragma once

#include "controller/StateFiles.hpp"
#include "platform/FileDescriptor.hpp"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLocalSocket;
class QWidget;

namespace ambertrove {

class AppModel;

// One Ambertrove per state folder: two processes writing the same lists would lose each other's receipts.
//
// A start takes an exclusive lock on a file in the state folder and holds it while the process lives (the
// kernel lets it go when the process ends, however it ends). When another process holds it, the start
// hands over to it through a local socket named after the state folder: that window comes to the front
// and scans the folder this start was asked to scan, and this start ends. When the holder does not answer
// in time, the start goes on with its state in memory only. A window that answers at that socket takes the
// start's request even when its lock is no longer at the folder's path (the folder was removed or emptied
// under it): a second window on the folder would start without the state the first one holds.
//
// The holder answers on a thread of its own from the moment it holds the lock, so that an answer never
// waits for the state to be read or the window to be built; what a later start asked is carried out once
// the window is up. The socket lives in the user's runtime folder when that is the user's own and private,
// else in the state folder, which is private too: nobody else can take its name or reach it. The holder
// also listens at a name in the abstract namespace made from the user's number and the state folder, which
// a later start finds whether or not it has a runtime folder and whatever became of the state folder.
// Anyone may bind a name there: a later start tries each of a few names and talks only to a peer of its
// own user, and a holder that finds a name taken takes the next, so that another user can at worst keep
// the holder from being found by name, never pose as it.
//
// From the end of its event loop until the process ends (its state saved), the holder answers that it is
// quitting: a later start then waits for it to end and starts afresh, rather than make the folder again
// and take it under the quit's save.
//
// A runtime folder may still be cleaned away and made again by another user, who can then listen at the
// name the lock file gives: a later start follows that name only while its folder is the user's own and
// private, else it tries the name it makes itself, and it writes its request only to a socket whose peer
// runs as the same user (the holder answers only such peers too). A socket of another user counts as no
// answer.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        // This process holds the state folder.
        owner,
        // Another process holds it and took this start's request: end now.
        handedOver,
        // Another process holds it, and this start's folder to scan cannot be handed over (said on standard
        // error): end with a failure.
        refused,
        // The state folder cannot be held: write nothing into it (memoryOnlyNotice() says why).
        memoryOnly,
    };

    // What a later start asks of the holder: to come to the front, and to scan a folder when it names one.
    struct Request {
        // An absolute path, in the file system's bytes.
        std::optional<std::string> scanPath;

        friend bool operator==(const Request&, const Request&) = default;
    };

    static constexpr std::string_view kLockFile = "Ambertrove.lock";
    // The socket's name when it lives in the state folder.
    static constexpr std::string_view kSocketFile = "Ambertrove.socket";
    // How long a later start waits for the holder's answer.
    static constexpr int kAnswerTimeoutMs = 2000;
    // How long a later start waits at most for a holder that is quitting to end.
    static constexpr int kQuitWaitMs = 30000;
    // How many names in the abstract namespace a state folder has.
    static constexpr int kRendezvousNames = 4;
    // The longest request, its line end included.
    static constexpr qsizetype kMaxRequestBytes = 64 * 1024;

    // Claims `stateFolder`, or hands `scanPath` over to the process that holds it (handedOverPath()),
    // waiting at most `answerTimeoutMs` for its answer, and at most `quitWaitMs` in all for a holder that is
    // quitting to end.
    SingleInstance(const std::string& stateFolder, const std::optional<QString>& scanPath,
                   int answerTimeoutMs = kAnswerTimeoutMs, int quitWaitMs = kQuitWaitMs,
                   QObject* parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    [[nodiscard]] Role role() const { return m_role; }
    // The notice of a start that keeps its state in memory only; nothing for the other roles.
    [[nodiscard]] std::optional<QString> memoryOnlyNotice() const;
    // The exit status of a start that ends here: 0 once handed over, 1 when refused; nothing for a start
    // that goes on.
    [[nodiscard]] std::optional<int> exitCode() const;
    // For a start kept in memory only: another Ambertrove holds the folder (it did not answer), rather
    // than the folder could not be locked.
    [[nodiscard]] bool heldElsewhere() const { return m_role == Role::memoryOnly && m_lockFailure.isEmpty(); }
    // For the owner: the lock file it holds, so that its saves can tell whether the folder at the state
    // folder's path is still the one it holds.
    [[nodiscard]] std::optional<StateFiles::HeldLock> heldLock() const;

    // $XDG_RUNTIME_DIR (`variable`) when it is an absolute path to a folder, not a link, that the user owns
    // and that nobody else may enter (mode 0700); nothing otherwise.
    [[nodiscard]] static std::optional<std::string> privateRuntimeFolder(const char* variable);
    // The local socket's full path for a state folder: in `runtimeFolder` under a name made from the state
    // folder's resolved path, else in the state folder as kSocketFile; reached through
    // `stateFolderDescriptor` (an open descriptor of it) when the path is too long for a socket's address.
    [[nodiscard]] static QString serverPath(const std::optional<std::string>& runtimeFolder,
                                            const std::string& stateFolder, int stateFolderDescriptor);

    // The names in the abstract namespace (without their leading NUL) at which a holder of `stateFolder`
    // may listen, in the order it tries them: made from the user's number and the folder's resolved path,
    // or its parent's resolved path and its own name once it is gone.
    [[nodiscard]] static std::vector<QByteArray> rendezvousNames(const std::string& stateFolder);

    // The line (its line end included) that asks for `request`; nothing when it would be longer than
    // kMaxRequestBytes.
    [[nodiscard]] static std::optional<QByteArray> encodeRequest(const Request& request);
    // One line that a later start sent, without its line end: the request when the line is one whole,
    // exact request (the word alone, or the word, a blank and the path in strict base64: padded, nothing
    // else in it) within kMaxRequestBytes, for a path that is absolute and holds no NUL. Anything else is
    // nothing, and `refusal`, when given, says why.
    [[nodiscard]] static std::optional<Request> decodeRequest(const QByteArray& line,
                                                              QString* refusal = nullptr);
    // The folder a later start hands over for `argument`: its absolute path with links, "." and ".."
    // resolved; one that cannot be resolved (it does not exist) as it is given, made absolute from the
    // working folder. Nothing for an empty argument or when the working folder is gone.
    [[nodiscard]] static std::optional<std::string> handedOverPath(const QString& argument);

    // For the owner: later starts bring `window` to the front and have `model` scan what they ask, from the
    // first turn of the event loop (what came before is carried out then, in order). For a start kept in
    // memory only, the window's title says so for as long as it runs: the notice goes with the next one.
    void serve(AppModel& model, QWidget& window);

private:
    class Listener;
    // What a holder answered a request, in the order of preference.
    enum class Answer { none, quitting, opened };

    // Opens (makes) the state folder and its lock file, and works out where a holder listens; false when
    // the folder cannot be used (memoryOnly).
    bool openFolder(const std::string& stateFolder);
    bool tryLock();
    void listen();
    // The holder writes where it listens into the lock file, so that a later start whose runtime folder is
    // another (a terminal without the session's variables) still reaches it.
    void advertise() const;
    // Where the holder says it listens; nothing when the lock file says nothing sound, or names a socket in
    // a folder that is not the user's own private one now.
    [[nodiscard]] std::optional<QString> advertisedServerPath() const;
    // While another process holds the lock: hands over to it, or takes the folder once it lets it go,
    // waiting `answerTimeoutMs` for either, and longer while the holder says it is quitting (until
    // `quitWait`).
    void handOver(const std::optional<QString>& scanPath, int answerTimeoutMs,
                  const QDeadlineTimer& quitWait);
    // Before the lock is tried: hands over to a window that answers at this folder's sockets as this user
    // (whether or not its lock is still at the folder's path); `opened` when it took the request.
    Answer handOverToEarlier(const std::optional<QString>& scanPath, const QDeadlineTimer& deadline);
    // Asks at each of the folder's names in the abstract namespace where this user listens.
    Answer askAtNames(const QByteArray& request, const QDeadlineTimer& deadline) const;
    // Sends `request` over the connected `socket`; what the holder answered before `deadline`.
    static Answer askedAt(QLocalSocket& socket, const QByteArray& request, const QDeadlineTimer& deadline);
    void take(const Request& request);
    void carryOutTaken();

    Role m_role = Role::memoryOnly;
    FileDescriptor m_folder;
    FileDescriptor m_lock;
    QString m_serverPath;
    // The socket's path when it lives in the state folder, whatever this start's runtime folder.
    QString m_inFolderServerPath;
    std::vector<QByteArray> m_names;
    // The holder listens at m_serverPath.
    bool m_listensAtPath = false;
    // Why the state folder could not be locked, when that was the cause.
    QString m_lockFailure;
    std::unique_ptr<Listener> m_listener;
    // Requests taken before the window was up.
    std::vector<Request> m_taken;
    QPointer<AppModel> m_model;
    QPointer<QWidget> m_window;
};

} // namespace ambertrove
