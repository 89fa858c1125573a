#include "shell/SingleInstance.hpp"

#include "base/AmbertroveError.hpp"
#include "controller/AppModel.hpp"
#include "controller/ErrorText.hpp"
#include "controller/StateLock.hpp"
#include "storage/AppStorage.hpp"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace ambertrove {

namespace {

// A request is one line: the word, then a blank and the folder to scan (base64) when there is one.
const QByteArray kRequest = QByteArrayLiteral("ambertrove-open");
const QByteArray kAnswer = QByteArrayLiteral("ambertrove-opened\n");
// The answer of a holder that is quitting: it takes no request, and may still be writing its state into the
// folder. A later start waits until it has ended rather than take the folder under it.
const QByteArray kQuitting = QByteArrayLiteral("ambertrove-quitting\n");
// A connection that sends no whole request in this time is dropped.
constexpr int kRequestTimeoutMs = 5000;
// Between two tries to reach a holder that is still starting.
constexpr int kRetryMs = 25;
// Marks a connection whose request was answered or refused.
constexpr const char* kSettled = "settled";

const QString kKeptInMemory = QStringLiteral(" This window saves nothing: the cleanup queue, Trash "
                                             "history, backups and settings are kept in memory "
                                             "only until Ambertrove quits, and scans cannot be saved.");

// Whether `path` can be a socket's address as it is, in the file system's bytes.
bool fitsSocketAddress(const QString& path, const QByteArray& bytes) {
    return qsizetype(sizeof(sockaddr_un::sun_path)) > bytes.size() && QFile::encodeName(path) == bytes;
}

// A short name for the state folder as it is reached, whatever the path that names it, and also once it is
// gone: its resolved path, else its parent's resolved path and its own name.
QByteArray folderHash(const std::string& stateFolder) {
    char resolved[PATH_MAX];
    QByteArray folder = QByteArray::fromStdString(stateFolder);
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    if (::realpath(folder.constData(), resolved)) {
        folder = QByteArray(resolved);
    } else if (const qsizetype slash = folder.lastIndexOf('/'); slash > 0) {
        const QByteArray parent = folder.left(slash);
        if (::realpath(parent.constData(), resolved))
            folder = QByteArray(resolved) + folder.mid(slash);
    }
    return QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(24);
}

QString refusalText(const char* reason) {
    return QString::fromLatin1(reason);
}

// Whether the process at the other end of the connected local socket `descriptor` runs as this user: the
// kernel's record of it, which the peer cannot change.
bool peerIsThisUser(qintptr descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return descriptor >= 0 && ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
}

// The address of `name` in the abstract namespace of local sockets, and its length.
std::pair<sockaddr_un, socklen_t> abstractAddress(const QByteArray& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto size = std::min<std::size_t>(std::size_t(name.size()), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.constData(), size);
    return {address, socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size)};
}

// A socket bound to `name` in the abstract namespace and listening; nothing while anyone else has the
// name (`taken` then says so).
FileDescriptor listenAtName(const QByteArray& name, bool& taken) {
    taken = false;
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid())
        return {};
    const auto [address, size] = abstractAddress(name);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        taken = errno == EADDRINUSE;
        return {};
    }
    if (::listen(socket.get(), 16) != 0)
        return {};
    return socket;
}

// A socket connected to whoever listens at `name` in the abstract namespace; nothing when nobody does (or
// its queue of connections is full).
FileDescriptor connectToName(const QByteArray& name) {
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid())
        return {};
    const auto [address, size] = abstractAddress(name);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0)
        return {};
    return socket;
}

} // namespace

// Answers later starts on a thread of its own and hands each request it takes to `deliver`, on that
// thread. It listens at the socket's path and at the first free one of the state folder's names in the
// abstract namespace, which is there whether or not a runtime folder is set and whatever became of the
// state folder.
class SingleInstance::Listener final : public QThread {
public:
    Listener(QString path, std::vector<QByteArray> names, std::function<void(const Request&)> deliver)
        : m_path(std::move(path))
        , m_names(std::move(names))
        , m_deliver(std::move(deliver)) {}
    ~Listener() override {
        quit();
        wait();
    }
    Q_DISABLE_COPY_MOVE(Listener)

    // Where it listens once it has started.
    struct Listening {
        // Why the socket at the path could not be made; nothing once it listens there.
        std::optional<QString> pathFailure;
        // It listens at one of the names.
        bool atName = false;
    };
    Listening begin() {
        start();
        m_ready.acquire();
        return m_listening;
    }
    // From now on every request is answered that this process is quitting. Any thread.
    void quitting() { m_quitting = true; }

protected:
    void run() override {
        QLocalServer server;
        // Whatever socket is left at the name belongs to a holder that is gone: this process holds the lock.
        QLocalServer::removeServer(m_path);
        // The folder is the user's own and private, so the socket needs no access rule of its own.
        if (server.listen(m_path))
            QObject::connect(&server, &QLocalServer::newConnection, &server, [this, &server] {
                while (QLocalSocket* socket = server.nextPendingConnection())
                    handle(socket);
            });
        else
            m_listening.pathFailure = server.errorString();
        // Connections at a name are children of `server` too, so that they go before the socket they came by.
        FileDescriptor named = listenAtFirstFreeName();
        std::unique_ptr<QSocketNotifier> arrivals;
        if (named.valid()) {
            m_listening.atName = true;
            arrivals = std::make_unique<QSocketNotifier>(qintptr(named.get()), QSocketNotifier::Read);
            QObject::connect(arrivals.get(), &QSocketNotifier::activated, &server,
                             [this, &server, fd = named.get()] { acceptAtName(fd, server); });
        }
        const bool listening = !m_listening.pathFailure || m_listening.atName;
        m_ready.release();
        if (listening)
            exec();
    }

private:
    FileDescriptor listenAtFirstFreeName() const {
        for (const QByteArray& name : m_names) {
            bool taken = false;
            FileDescriptor socket = listenAtName(name, taken);
            if (socket.valid())
                return socket;
            // Another window on this folder (one that is quitting, or whose folder went) has this name, or
            // someone else sits on it: a later start tries every name.
            if (!taken)
                break;
        }
        qWarning("Later starts without this window's runtime folder may not reach it: none of its names "
                 "for local sockets is free.");
        return {};
    }

    void acceptAtName(int listening, QObject& owner) {
        for (;;) {
            const int accepted = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (accepted < 0)
                return;
            auto* socket = new QLocalSocket(&owner);
            if (!socket->setSocketDescriptor(accepted)) {
                delete socket;
                continue;
            }
            handle(socket);
        }
    }

    void handle(QLocalSocket* socket) {
        if (!peerIsThisUser(socket->socketDescriptor())) {
            qWarning("Ignored a connection from another user.");
            socket->abort();
            socket->deleteLater();
            return;
        }
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket] {
            if (!socket->property(kSettled).toBool())
                qWarning("Ignored a request from a later start: it ended before a whole request.");
            socket->deleteLater();
        });
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { read(socket); });
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] {
            if (!socket->property(kSettled).toBool())
                refuse(socket, QStringLiteral("it sent no whole request in time"));
        });
        read(socket);
    }

    static void refuse(QLocalSocket* socket, const QString& reason) {
        qWarning("Ignored a request from a later start: %s.", qPrintable(reason));
        socket->setProperty(kSettled, true);
        socket->abort();
    }

    void read(QLocalSocket* socket) {
        if (socket->property(kSettled).toBool())
            return;
        const QByteArray head = socket->peek(kMaxRequestBytes);
        const qsizetype end = head.indexOf('\n');
        if (end < 0) {
            if (head.size() >= kMaxRequestBytes)
                refuse(socket, QStringLiteral("it is longer than 64 KiB"));
            return;
        }
        QString refusal;
        const std::optional<Request> request = decodeRequest(socket->read(end + 1).chopped(1), &refusal);
        if (!request) {
            refuse(socket, refusal);
            return;
        }
        socket->setProperty(kSettled, true);
        // Once the event loop has ended a taken request would never be carried out.
        const bool quitting = m_quitting;
        socket->write(quitting ? kQuitting : kAnswer);
        socket->flush();
        socket->disconnectFromServer();
        if (!quitting)
            m_deliver(*request);
    }

    QString m_path;
    std::vector<QByteArray> m_names;
    std::function<void(const Request&)> m_deliver;
    std::atomic<bool> m_quitting = false;
    QSemaphore m_ready;
    // Written before m_ready is released, read after it is acquired.
    Listening m_listening;
};

SingleInstance::SingleInstance(const std::string& stateFolder, const std::optional<QString>& scanPath,
                               int answerTimeoutMs, int quitWaitMs, QObject* parent)
    : QObject(parent) {
    const QDeadlineTimer quitWait(quitWaitMs);
    for (;;) {
        if (!openFolder(stateFolder))
            return;
        const QDeadlineTimer deadline(answerTimeoutMs);
        // A window on this folder that answers at its socket takes this start's request, whether or not its
        // lock is still at the folder's path: a folder removed or emptied under it took its lock file along,
        // and what it holds is then on no disk. A second window on the same folder would start without it.
        const Answer earlier = handOverToEarlier(scanPath, deadline);
        if (earlier == Answer::opened)
            return;
        // One that is quitting may be writing its state into the folder, or making the folder again: this
        // start takes the folder only once it has ended, and opens it afresh then.
        if (earlier == Answer::quitting && !quitWait.hasExpired()) {
            QThread::msleep(kRetryMs);
            continue;
        }
        if (tryLock()) {
            m_role = Role::owner;
            listen();
            return;
        }
        if (!m_lockFailure.isEmpty()) {
            m_role = Role::memoryOnly;
            return;
        }
        handOver(scanPath, answerTimeoutMs, quitWait);
        return;
    }
}

bool SingleInstance::openFolder(const std::string& stateFolder) {
    m_lock.reset();
    try {
        m_folder = AppStorage::openPrivateFolder(stateFolder, 1, true);
        m_lock = StateLock::open(m_folder.get(), kLockFile);
    } catch (const std::exception& failure) {
        m_lockFailure = errorDescription(failure);
        m_lock.reset();
        m_role = Role::memoryOnly;
        return false;
    }
    m_serverPath =
        serverPath(privateRuntimeFolder(std::getenv("XDG_RUNTIME_DIR")), stateFolder, m_folder.get());
    m_inFolderServerPath = serverPath(std::nullopt, stateFolder, m_folder.get());
    m_names = rendezvousNames(stateFolder);
    return true;
}

SingleInstance::~SingleInstance() {
    // The listener ends, and its socket goes, before the descriptor it may be reached through.
    m_listener.reset();
}

std::optional<std::string> SingleInstance::privateRuntimeFolder(const char* variable) {
    if (!variable || variable[0] != '/')
        return std::nullopt;
    std::string folder(variable);
    // A final slash would have the folder's link followed.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 07777) != 0700)
        return std::nullopt;
    return folder;
}

std::vector<QByteArray> SingleInstance::rendezvousNames(const std::string& stateFolder) {
    // The user's number keeps two users' names apart; it is no proof of who listens, which only the
    // kernel's record of the peer gives.
    const QByteArray stem =
        "ambertrove-" + QByteArray::number(::geteuid()) + '-' + folderHash(stateFolder) + '-';
    std::vector<QByteArray> names;
    for (int k = 0; k < kRendezvousNames; ++k)
        names.push_back(stem + QByteArray::number(k));
    return names;
}

QString SingleInstance::serverPath(const std::optional<std::string>& runtimeFolder,
                                   const std::string& stateFolder, int stateFolderDescriptor) {
    if (runtimeFolder) {
        const QByteArray bytes =
            QByteArray::fromStdString(*runtimeFolder) + "/ambertrove-" + folderHash(stateFolder);
        const QString path = QFile::decodeName(bytes);
        if (fitsSocketAddress(path, bytes))
            return path;
    }
    QByteArray bytes = QByteArray::fromStdString(stateFolder);
    if (!bytes.endsWith('/'))
        bytes += '/';
    bytes += QByteArray(kSocketFile.data(), qsizetype(kSocketFile.size()));
    const QString path = QFile::decodeName(bytes);
    if (fitsSocketAddress(path, bytes))
        return path;
    // The same socket through the open folder: a short path whatever the folder's own.
    return QStringLiteral("/proc/self/fd/%1/").arg(stateFolderDescriptor) +
           QString::fromLatin1(kSocketFile.data(), qsizetype(kSocketFile.size()));
}

std::optional<QByteArray> SingleInstance::encodeRequest(const Request& request) {
    QByteArray line = kRequest;
    if (request.scanPath)
        line += ' ' + QByteArray::fromStdString(*request.scanPath).toBase64();
    line += '\n';
    if (line.size() > kMaxRequestBytes)
        return std::nullopt;
    return line;
}

std::optional<SingleInstance::Request> SingleInstance::decodeRequest(const QByteArray& line,
                                                                     QString* refusal) {
    const auto refuse = [refusal](const char* reason) -> std::optional<Request> {
        if (refusal)
            *refusal = refusalText(reason);
        return std::nullopt;
    };
    if (line.size() + 1 > kMaxRequestBytes)
        return refuse("it is longer than 64 KiB");
    if (line == kRequest)
        return Request{};
    if (!line.startsWith(kRequest + ' '))
        return refuse("it is not a request");
    const QByteArray encoded = line.mid(kRequest.size() + 1);
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // Only the one encoding of a path: padded, with nothing around or inside it.
    if (!decoded || decoded.decoded.toBase64() != encoded)
        return refuse("its path is not in strict base64");
    const QByteArray& path = decoded.decoded;
    if (path.isEmpty())
        return refuse("its path is empty");
    if (path.contains('\0'))
        return refuse("its path holds a NUL byte");
    if (!path.startsWith('/'))
        return refuse("its path is not absolute");
    return Request{path.toStdString()};
}

std::optional<std::string> SingleInstance::handedOverPath(const QString& argument) {
    const QByteArray given = QFile::encodeName(argument);
    if (given.isEmpty())
        return std::nullopt;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(given.constData(), nullptr),
                                                               &std::free);
    if (resolved)
        return std::string(resolved.get());
    if (given.startsWith('/'))
        return given.toStdString();
    // Taken from this start's working folder, as a scan here would take it.
    const std::unique_ptr<char, decltype(&std::free)> working(::getcwd(nullptr, 0), &std::free);
    if (!working)
        return std::nullopt;
    std::string absolute(working.get());
    if (absolute.back() != '/')
        absolute += '/';
    return absolute + given.toStdString();
}

std::optional<QString> SingleInstance::memoryOnlyNotice() const {
    if (m_role != Role::memoryOnly)
        return std::nullopt;
    if (!m_lockFailure.isEmpty()) {
        QString reason = m_lockFailure;
        if (!reason.endsWith(u'.'))
            reason += u'.';
        return QStringLiteral("Ambertrove could not lock its state folder: ") + reason + kKeptInMemory;
    }
    return QStringLiteral("Another Ambertrove is using the same state folder and did not respond.") +
           kKeptInMemory;
}

std::optional<int> SingleInstance::exitCode() const {
    switch (m_role) {
    case Role::handedOver:
        return 0;
    case Role::refused:
        return 1;
    case Role::owner:
    case Role::memoryOnly:
        break;
    }
    return std::nullopt;
}

std::optional<StateFiles::HeldLock> SingleInstance::heldLock() const {
    struct stat status {};
    if (m_role != Role::owner || !m_lock.valid() || ::fstat(m_lock.get(), &status) != 0)
        return std::nullopt;
    StateFiles::HeldLock held{std::string(kLockFile), status.st_dev, status.st_ino};
    // A socket in the runtime folder outlives the state folder: a lock file taken in its place names it too.
    if (m_listener && m_listensAtPath && m_serverPath != m_inFolderServerPath)
        held.advertisement = (QFile::encodeName(m_serverPath) + '\n').toStdString();
    return held;
}

bool SingleInstance::tryLock() {
    try {
        return StateLock::tryTake(m_lock.get());
    } catch (const std::system_error& failure) {
        m_lockFailure = errorDescription(failure);
        return false;
    }
}

void SingleInstance::listen() {
    // Each request goes to the GUI thread as it is taken.
    m_listener = std::make_unique<Listener>(m_serverPath, m_names, [this](const Request& request) {
        QMetaObject::invokeMethod(
            this, [this, request] { take(request); }, Qt::QueuedConnection);
    });
    const Listener::Listening listening = m_listener->begin();
    m_listensAtPath = !listening.pathFailure;
    if (listening.pathFailure) {
        qWarning("Later starts cannot reach this window at %s: %s", qPrintable(m_serverPath),
                 qPrintable(*listening.pathFailure));
        // Whatever an earlier holder wrote there names a socket nobody listens on now.
        if (::ftruncate(m_lock.get(), 0) != 0)
            qWarning("Its lock file cannot be emptied (%s).", std::strerror(errno));
    } else {
        advertise();
    }
    if (!m_listensAtPath && !listening.atName) {
        m_listener.reset();
        return;
    }
    // Once the event loop has ended a taken request would never be carried out; but the quit's save is
    // still to land, and a later start that found nobody would make the folder again and take it under
    // that save. Until this process ends, a later start is told to wait.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_listener)
            m_listener->quitting();
    });
}

void SingleInstance::advertise() const {
    // A socket in the state folder is named by its name alone: each start reaches the folder its own way.
    const QByteArray line =
        (m_serverPath == m_inFolderServerPath ? QByteArray(kSocketFile.data(), qsizetype(kSocketFile.size()))
                                              : QFile::encodeName(m_serverPath)) +
        '\n';
    if (::ftruncate(m_lock.get(), 0) != 0 ||
        ::pwrite(m_lock.get(), line.constData(), size_t(line.size()), 0) != line.size())
        qWarning("Later starts may not reach this window: its lock file cannot be written (%s).",
                 std::strerror(errno));
}

std::optional<QString> SingleInstance::advertisedServerPath() const {
    char buffer[PATH_MAX + 2];
    const ssize_t size = ::pread(m_lock.get(), buffer, sizeof buffer, 0);
    if (size <= 1 || size_t(size) == sizeof buffer || buffer[size - 1] != '\n')
        return std::nullopt;
    const QByteArray line(buffer, qsizetype(size - 1));
    if (line.contains('\0') || line.contains('\n'))
        return std::nullopt;
    if (line == QByteArray(kSocketFile.data(), qsizetype(kSocketFile.size())))
        return m_inFolderServerPath;
    if (!line.startsWith('/'))
        return std::nullopt;
    // Only in a folder that is still the user's own and private: one cleaned away and made again by someone
    // else is not where the holder listens, whatever the lock file says.
    const std::string folder = line.left(std::max<qsizetype>(1, line.lastIndexOf('/'))).toStdString();
    if (!privateRuntimeFolder(folder.c_str()))
        return std::nullopt;
    return QFile::decodeName(line);
}

void SingleInstance::serve(AppModel& model, QWidget& window) {
    m_model = &model;
    m_window = &window;
    if (m_role == Role::memoryOnly)
        window.setWindowTitle(window.windowTitle() + QStringLiteral(" (nothing is saved)"));
    // After the window's first showing, and its own "--scan": these came later.
    if (!m_taken.empty())
        QMetaObject::invokeMethod(this, &SingleInstance::carryOutTaken, Qt::QueuedConnection);
}

void SingleInstance::take(const Request& request) {
    m_taken.push_back(request);
    if (m_window)
        carryOutTaken();
}

void SingleInstance::carryOutTaken() {
    const std::vector<Request> taken = std::exchange(m_taken, {});
    // The start that asked may have found the state folder without this window's lock at its path: the
    // window looks, and tells a loss with Retry.
    if (m_model && !taken.empty())
        m_model->checkStateFolder();
    for (const Request& request : taken) {
        if (m_window) {
            m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            m_window->show();
            m_window->raise();
            m_window->activateWindow();
        }
        if (m_model && request.scanPath)
            m_model->startScan(*request.scanPath, false);
    }
}

SingleInstance::Answer SingleInstance::handOverToEarlier(const std::optional<QString>& scanPath,
                                                         const QDeadlineTimer& deadline) {
    Request asked;
    if (scanPath)
        asked.scanPath = handedOverPath(*scanPath);
    const std::optional<QByteArray> request = encodeRequest(asked);
    // A request that cannot be made is refused, or not, once the lock says whether anyone holds the folder.
    if (!request || (scanPath && !asked.scanPath))
        return Answer::none;
    Answer answer = Answer::none;
    for (const QString& path : {m_serverPath, m_inFolderServerPath}) {
        QLocalSocket socket;
        socket.connectToServer(path);
        // Nobody listens at a name with no socket, or at a socket left behind: that is told at once.
        if (!socket.waitForConnected(int(std::max<qint64>(0, deadline.remainingTime()))) ||
            !peerIsThisUser(socket.socketDescriptor()))
            continue;
        answer = std::max(answer, askedAt(socket, *request, deadline));
        if (answer == Answer::opened)
            break;
    }
    if (answer != Answer::opened)
        answer = std::max(answer, askAtNames(*request, deadline));
    if (answer == Answer::opened)
        m_role = Role::handedOver;
    return answer;
}

SingleInstance::Answer SingleInstance::askAtNames(const QByteArray& request,
                                                  const QDeadlineTimer& deadline) const {
    // Every name: one may be taken by someone else, or by a window that is quitting, and the holder by the
    // next.
    Answer answer = Answer::none;
    for (const QByteArray& name : m_names) {
        FileDescriptor connected = connectToName(name);
        if (!connected.valid() || !peerIsThisUser(connected.get()))
            continue;
        QLocalSocket socket;
        if (!socket.setSocketDescriptor(connected.get()))
            continue;
        (void)connected.release(); // the socket closes it now
        answer = std::max(answer, askedAt(socket, request, deadline));
        if (answer == Answer::opened)
            break;
    }
    return answer;
}

SingleInstance::Answer SingleInstance::askedAt(QLocalSocket& socket, const QByteArray& request,
                                               const QDeadlineTimer& deadline) {
    const auto remaining = [&] {
        return int(std::max<qint64>(0, deadline.remainingTime()));
    };
    socket.write(request);
    QByteArray reply;
    while (!reply.contains('\n') && remaining() > 0 &&
           (socket.bytesAvailable() > 0 || socket.waitForReadyRead(remaining())))
        reply += socket.readAll();
    reply += socket.readAll();
    if (reply.startsWith(kAnswer))
        return Answer::opened;
    return reply.startsWith(kQuitting) ? Answer::quitting : Answer::none;
}

void SingleInstance::handOver(const std::optional<QString>& scanPath, int answerTimeoutMs,
                              const QDeadlineTimer& quitWait) {
    Request asked;
    if (scanPath) {
        asked.scanPath = handedOverPath(*scanPath);
        if (!asked.scanPath) {
            std::fprintf(
                stderr,
                "Ambertrove is already open, and the folder to scan cannot be handed over to it: %s\n",
                scanPath->isEmpty() ? "the path is empty." : "the working folder is gone.");
            m_role = Role::refused;
            return;
        }
    }
    const std::optional<QByteArray> request = encodeRequest(asked);
    if (!request) {
        std::fprintf(
            stderr,
            "Ambertrove is already open, and the folder to scan cannot be handed over to it: its path "
            "is too long (%zu bytes).\n",
            asked.scanPath->size());
        m_role = Role::refused;
        return;
    }
    QDeadlineTimer deadline(answerTimeoutMs);
    const auto remaining = [&] {
        return int(std::max<qint64>(0, deadline.remainingTime()));
    };
    // The sockets another user listens on: nothing is ever written to them.
    std::vector<QString> foreign;
    const auto isForeign = [&foreign](const QString& path) {
        return std::find(foreign.begin(), foreign.end(), path) != foreign.end();
    };
    for (;;) {
        // Read afresh each time: a holder that has just taken the lock writes it once it listens.
        const std::optional<QString> advertised = advertisedServerPath();
        const QString path = advertised && !isForeign(*advertised) ? *advertised : m_serverPath;
        Answer answer = Answer::none;
        {
            QLocalSocket socket;
            if (!isForeign(path))
                socket.connectToServer(path);
            if (socket.waitForConnected(remaining())) {
                if (!peerIsThisUser(socket.socketDescriptor())) {
                    qWarning("Did not hand over to %s: another user listens there.", qPrintable(path));
                    foreign.push_back(path);
                } else {
                    answer = askedAt(socket, *request, deadline);
                }
            }
        }
        if (answer == Answer::none)
            answer = askAtNames(*request, deadline);
        if (answer == Answer::opened) {
            m_role = Role::handedOver;
            return;
        }
        // A holder that is quitting lets the folder go once its state is saved, however long that takes.
        if (answer == Answer::quitting && !quitWait.hasExpired())
            deadline = QDeadlineTimer(answerTimeoutMs);
        if (deadline.hasExpired())
            break;
        // The holder may have ended meanwhile, leaving the state folder free.
        if (tryLock()) {
            m_role = Role::owner;
            listen();
            return;
        }
        if (!m_lockFailure.isEmpty())
            break;
        QThread::msleep(kRetryMs);
    }
    m_lock.reset();
    m_role = Role::memoryOnly;
}

} // namespace ambertrove
