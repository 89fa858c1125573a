#include "shell/SingleInstance.hpp"

#include "base/AmbertroveError.hpp"
#include "controller/AppModel.hpp"
#include "controller/ErrorText.hpp"
#include "storage/AppStorage.hpp"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ambertrove {

namespace {

// A request is one line: the word, then a blank and the folder to scan (base64) when there is one.
const QByteArray kRequest = QByteArrayLiteral("ambertrove-open");
const QByteArray kAnswer = QByteArrayLiteral("ambertrove-opened\n");
constexpr qint64 kMaxRequestBytes = 64 * 1024;
// A connection that sends no whole request in this time is dropped.
constexpr int kRequestTimeoutMs = 5000;
// Between two tries to reach a holder that is still starting.
constexpr int kRetryMs = 25;

const QString kKeptInMemory = QStringLiteral(" This window saves nothing: the cleanup queue, Trash "
                                             "history, backups and settings are kept in memory "
                                             "only until Ambertrove quits, and scans cannot be saved.");

} // namespace

SingleInstance::SingleInstance(const std::string& stateFolder, const std::optional<QString>& scanPath,
                               int answerTimeoutMs, QObject* parent)
    : QObject(parent)
    , m_serverPath(serverPath(stateFolder)) {
    try {
        const FileDescriptor folder = AppStorage::openPrivateFolder(stateFolder, 1, true);
        m_lock = ::openat(folder.get(), std::string(kLockFile).c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (m_lock < 0)
            throwSystemError(errno, EIO);
        struct stat st {};
        if (::fstat(m_lock, &st) != 0)
            throwSystemError(errno, EIO);
        if (!S_ISREG(st.st_mode))
            throwSystemError(EINVAL, EINVAL);
    } catch (const std::exception& failure) {
        m_lockFailure = errorDescription(failure);
        if (m_lock >= 0)
            ::close(m_lock);
        m_lock = -1;
        m_role = Role::memoryOnly;
        return;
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
    handOver(scanPath, answerTimeoutMs);
}

SingleInstance::~SingleInstance() {
    if (m_lock >= 0)
        ::close(m_lock);
}

QString SingleInstance::serverPath(const std::string& stateFolder) {
    // Only the user's own runtime folder: nobody else can take the name or reach the socket there.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    // The folder as it is reached, whatever the path that names it.
    char resolved[PATH_MAX];
    const QByteArray folder = ::realpath(stateFolder.c_str(), resolved)
                                  ? QByteArray(resolved)
                                  : QByteArray::fromStdString(stateFolder);
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(24);
    return runtime + QStringLiteral("/ambertrove-") + QString::fromLatin1(hash);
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

std::optional<StateFiles::HeldLock> SingleInstance::heldLock() const {
    struct stat status {};
    if (m_role != Role::owner || m_lock < 0 || ::fstat(m_lock, &status) != 0)
        return std::nullopt;
    return StateFiles::HeldLock{std::string(kLockFile), status.st_dev, status.st_ino};
}

bool SingleInstance::tryLock() {
    for (;;) {
        if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            m_lockFailure = errorDescription(std::system_error(errno, std::generic_category()));
        return false;
    }
}

void SingleInstance::listen() {
    if (m_serverPath.isEmpty()) {
        qWarning("Later starts cannot reach this window: there is no runtime folder.");
        return;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever socket is left at the name belongs to a holder that is gone: this process holds the lock.
    QLocalServer::removeServer(m_serverPath);
    if (!m_server->listen(m_serverPath)) {
        qWarning("Later starts cannot reach this window: %s", qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
            QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
            readRequest(socket);
        }
    });
}

void SingleInstance::readRequest(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequestBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxRequestBytes).trimmed();
    const qsizetype blank = line.indexOf(' ');
    if (line.left(blank < 0 ? line.size() : blank) != kRequest) {
        socket->abort();
        return;
    }
    std::optional<QString> scanPath;
    if (blank >= 0)
        scanPath = QFile::decodeName(QByteArray::fromBase64(line.mid(blank + 1)));
    socket->write(kAnswer);
    socket->flush();
    socket->disconnectFromServer();
    open(scanPath);
}

void SingleInstance::serve(AppModel& model, QWidget& window) {
    m_model = &model;
    m_window = &window;
    if (m_role == Role::memoryOnly)
        window.setWindowTitle(window.windowTitle() + QStringLiteral(" (nothing is saved)"));
}

void SingleInstance::open(const std::optional<QString>& scanPath) {
    if (m_window) {
        m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    if (m_model && scanPath)
        m_model->startScan(QFile::encodeName(*scanPath).toStdString(), false);
}

void SingleInstance::handOver(const std::optional<QString>& scanPath, int answerTimeoutMs) {
    QByteArray request = kRequest;
    if (scanPath) {
        // Taken from this start's working folder, as a scan here would take it.
        const QString absolute = QDir::isAbsolutePath(*scanPath) || scanPath->isEmpty()
                                     ? *scanPath
                                     : QDir::current().absoluteFilePath(*scanPath);
        request += ' ' + QFile::encodeName(absolute).toBase64();
    }
    request += '\n';
    const QDeadlineTimer deadline(answerTimeoutMs);
    const auto remaining = [&] {
        return int(std::max<qint64>(0, deadline.remainingTime()));
    };
    for (;;) {
        QLocalSocket socket;
        if (!m_serverPath.isEmpty())
            socket.connectToServer(m_serverPath);
        if (!m_serverPath.isEmpty() && socket.waitForConnected(remaining())) {
            socket.write(request);
            QByteArray reply;
            while (!reply.contains('\n') && remaining() > 0 &&
                   (socket.bytesAvailable() > 0 || socket.waitForReadyRead(remaining())))
                reply += socket.readAll();
            reply += socket.readAll();
            if (reply.startsWith(kAnswer)) {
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
    ::close(m_lock);
    m_lock = -1;
    m_role = Role::memoryOnly;
}

} // namespace ambertrove
