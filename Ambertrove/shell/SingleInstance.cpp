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
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <climits>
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

} // namespace

// Answers later starts on a thread of its own and hands each request it takes to `deliver`, on that
// thread.
class SingleInstance::Listener final : public QThread {
public:
    Listener(QString path, std::function<void(const Request&)> deliver)
        : m_path(std::move(path))
        , m_deliver(std::move(deliver)) {}
    ~Listener() override {
        quit();
        wait();
    }
    Q_DISABLE_COPY_MOVE(Listener)

    // Starts listening; the reason when the socket cannot be made.
    std::optional<QString> begin() {
        start();
        m_ready.acquire();
        return m_failure;
    }

protected:
    void run() override {
        QLocalServer server;
        // Whatever socket is left at the name belongs to a holder that is gone: this process holds the lock.
        QLocalServer::removeServer(m_path);
        // The folder is the user's own and private, so the socket needs no access rule of its own.
        if (!server.listen(m_path)) {
            m_failure = server.errorString();
            m_ready.release();
            return;
        }
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this, &server] {
            while (QLocalSocket* socket = server.nextPendingConnection()) {
                if (!peerIsThisUser(socket->socketDescriptor())) {
                    qWarning("Ignored a connection from another user.");
                    socket->abort();
                    socket->deleteLater();
                    continue;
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
        });
        m_ready.release();
        exec();
    }

private:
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
        socket->write(kAnswer);
        socket->flush();
        socket->disconnectFromServer();
        m_deliver(*request);
    }

    QString m_path;
    std::function<void(const Request&)> m_deliver;
    QSemaphore m_ready;
    // Written before m_ready is released, read after it is acquired.
    std::optional<QString> m_failure;
};

SingleInstance::SingleInstance(const std::string& stateFolder, const std::optional<QString>& scanPath,
                               int answerTimeoutMs, QObject* parent)
    : QObject(parent) {
    try {
        m_folder = AppStorage::openPrivateFolder(stateFolder, 1, true);
        m_lock = StateLock::open(m_folder.get(), kLockFile);
    } catch (const std::exception& failure) {
        m_lockFailure = errorDescription(failure);
        m_lock.reset();
        m_role = Role::memoryOnly;
        return;
    }
    m_serverPath =
        serverPath(privateRuntimeFolder(std::getenv("XDG_RUNTIME_DIR")), stateFolder, m_folder.get());
    m_inFolderServerPath = serverPath(std::nullopt, stateFolder, m_folder.get());
    const QDeadlineTimer deadline(answerTimeoutMs);
    // A window on this folder that answers at its socket takes this start's request, whether or not its
    // lock is still at the folder's path: a folder removed or emptied under it took its lock file along, and
    // what it holds is then on no disk. A second window on the same folder would start without it.
    if (handOverToEarlier(scanPath, deadline))
        return;
    if (tryLock()) {
        m_role = Role::owner;
        listen();
        return;
    }
    if (!m_lockFailure.isEmpty()) {
        m_role = Role::memoryOnly;
        return;
    }
    handOver(scanPath, deadline);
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

QString SingleInstance::serverPath(const std::optional<std::string>& runtimeFolder,
                                   const std::string& stateFolder, int stateFolderDescriptor) {
    if (runtimeFolder) {
        // The folder as it is reached, whatever the path that names it.
        char resolved[PATH_MAX];
        const QByteArray folder = ::realpath(stateFolder.c_str(), resolved)
                                      ? QByteArray(resolved)
                                      : QByteArray::fromStdString(stateFolder);
        const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(24);
        const QByteArray bytes = QByteArray::fromStdString(*runtimeFolder) + "/ambertrove-" + hash;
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
    if (m_listener && m_serverPath != m_inFolderServerPath)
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
    m_listener = std::make_unique<Listener>(m_serverPath, [this](const Request& request) {
        QMetaObject::invokeMethod(
            this, [this, request] { take(request); }, Qt::QueuedConnection);
    });
    if (const std::optional<QString> failure = m_listener->begin()) {
        qWarning("Later starts cannot reach this window: %s", qPrintable(*failure));
        m_listener.reset();
        // Whatever an earlier holder wrote there names a socket nobody listens on now.
        if (::ftruncate(m_lock.get(), 0) != 0)
            qWarning("Its lock file cannot be emptied (%s).", std::strerror(errno));
        return;
    }
    advertise();
    // Once the event loop has ended a taken request would never be carried out: a later start is not told
    // it was, and takes the folder once this process lets it go.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_listener.reset(); });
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

bool SingleInstance::handOverToEarlier(const std::optional<QString>& scanPath,
                                       const QDeadlineTimer& deadline) {
    Request asked;
    if (scanPath)
        asked.scanPath = handedOverPath(*scanPath);
    const std::optional<QByteArray> request = encodeRequest(asked);
    // A request that cannot be made is refused, or not, once the lock says whether anyone holds the folder.
    if (!request || (scanPath && !asked.scanPath))
        return false;
    for (const QString& path : {m_serverPath, m_inFolderServerPath}) {
        QLocalSocket socket;
        socket.connectToServer(path);
        // Nobody listens at a name with no socket, or at a socket left behind: that is told at once.
        if (!socket.waitForConnected(int(std::max<qint64>(0, deadline.remainingTime()))) ||
            !peerIsThisUser(socket.socketDescriptor()))
            continue;
        if (askedAt(socket, *request, deadline)) {
            m_role = Role::handedOver;
            return true;
        }
    }
    return false;
}

bool SingleInstance::askedAt(QLocalSocket& socket, const QByteArray& request,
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
    return reply.startsWith(kAnswer);
}

void SingleInstance::handOver(const std::optional<QString>& scanPath, const QDeadlineTimer& deadline) {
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
        QLocalSocket socket;
        if (!isForeign(path))
            socket.connectToServer(path);
        if (socket.waitForConnected(remaining())) {
            if (!peerIsThisUser(socket.socketDescriptor())) {
                qWarning("Did not hand over to %s: another user listens there.", qPrintable(path));
                foreign.push_back(path);
            } else if (askedAt(socket, *request, deadline)) {
                m_role = Role::handedOver;
                return;
            }
        }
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
