#include "cleanup/CleanupJson.hpp"
#include "model/FileIdentity.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/FreedesktopTrash.hpp"
#include "session/ProgramEnvironment.hpp"
#include "session/SessionBus.hpp"
#include "support/Printers.hpp"
#include "support/TempDir.hpp"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <source_location>
#include <string>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ambertrove {
namespace {

using test::TempDir;

constexpr int kAnswerMs = 20000;

// The real program started on the offscreen platform, in a home of the test's own. With the probe it
// answers "state" on its input with what the window shows.
class Program {
public:
    Program(const QProcessEnvironment& environment, const QStringList& arguments, bool probed,
            const std::string& workingFolder = {}) {
        QProcessEnvironment e = environment;
        if (!workingFolder.empty())
            m_process.setWorkingDirectory(QString::fromStdString(workingFolder));
        if (probed)
            e.insert(QStringLiteral("AmbertroveTestWindowProbe"), QStringLiteral("stdio"));
        m_process.setProcessEnvironment(e);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(AMBERTROVE_EXECUTABLE), arguments);
        if (!m_process.waitForStarted(10000))
            throw std::runtime_error("the program did not start");
    }
    ~Program() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    QProcess& process() { return m_process; }
    bool running() const { return m_process.state() == QProcess::Running; }

    // The controller's part of the probe's report. When the program ended or did not answer, the test fails
    // there and the report is empty.
    QJsonObject state(std::source_location where = std::source_location::current()) {
        const std::optional<QJsonObject> report = read();
        if (!report)
            ADD_FAILURE_AT(where.file_name(), int(where.line())) << unanswered();
        return report.value_or(QJsonObject());
    }
    // Polls the probe until `holds` is true of a report, which it returns. When `timeoutMs` pass first or the
    // program ends, the test fails there, with the last report.
    QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& holds, int timeoutMs = 30000,
                        std::source_location where = std::source_location::current()) {
        const QDeadlineTimer deadline(timeoutMs);
        QJsonObject last;
        for (;;) {
            const std::optional<QJsonObject> report = read();
            if (!report) {
                ADD_FAILURE_AT(where.file_name(), int(where.line())) << unanswered() << "\nThe last report:\n"
                                                                     << text(last);
                return last;
            }
            last = *report;
            if (holds(last))
                return last;
            if (deadline.hasExpired()) {
                ADD_FAILURE_AT(where.file_name(), int(where.line()))
                    << "The program's report did not come to hold what the test waits for within "
                    << timeoutMs << " ms. The last report:\n"
                    << text(last) << "\nThe program's error output:\n"
                    << errors().toStdString();
                return last;
            }
            QThread::msleep(25);
        }
    }
    // The controller's part of the probe's report once the window is up; nothing when the program ended
    // first (or did not answer in time).
    std::optional<QJsonObject> report() { return read(); }
    // What the program wrote on its error output so far.
    QString errors() {
        m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_errors;
    }
    // The main window's title in the last report.
    [[nodiscard]] const QString& mainTitle() const { return m_mainTitle; }

private:
    // The next report of the probe; nothing when the program ended or did not answer in time.
    std::optional<QJsonObject> read() {
        if (!running())
            return std::nullopt;
        m_process.write("state\n");
        const QDeadlineTimer deadline(kAnswerMs);
        for (;;) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                // The controller's state is what these tests read.
                if (line.startsWith("probe-state ")) {
                    const QJsonObject report = QJsonDocument::fromJson(line.mid(12)).object();
                    m_mainTitle.clear();
                    for (const QJsonValue window : report.value("windows").toArray())
                        if (window.toObject().value("main").toBool())
                            m_mainTitle = window.toObject().value("title").toString();
                    return report.value("model").toObject();
                }
            }
            if (!running() || deadline.hasExpired())
                return std::nullopt;
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
    }
    std::string unanswered() {
        const std::string why =
            running() ? "The program did not answer the probe within " + std::to_string(kAnswerMs) + " ms."
                      : "The program ended (exit code " + std::to_string(m_process.exitCode()) + ").";
        return why + "\nThe program's error output:\n" + errors().toStdString();
    }
    static std::string text(const QJsonObject& report) {
        return QJsonDocument(report).toJson(QJsonDocument::Indented).toStdString();
    }

    QProcess m_process;
    QString m_mainTitle;
    QString m_errors;
};

// Every entry under `folder` with its content, so that any write shows.
std::map<std::string, std::string> contentsOf(const std::string& folder) {
    std::map<std::string, std::string> contents;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        std::string content;
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            content.assign(std::istreambuf_iterator<char>(in), {});
        }
        contents[entry.path().string()] = content;
    }
    return contents;
}

struct SingleInstanceFixture : ::testing::Test {
    TempDir dir;
    std::string home = dir.makeDir("home");
    std::string state = dir.makeDir("home/state");
    std::string runtime = dir.makeDir("runtime");
    std::string config = dir.makeDir("home/config");
    std::string first = dir.makeFile("home/first/a.txt", "first"),
                second = dir.makeFile("home/second/b.txt", "second");

    std::unique_ptr<test::SessionBus> bus;

    SingleInstanceFixture() {
        ::chmod(runtime.c_str(), 0700);
        ::chmod(state.c_str(), 0700);
    }

    void SetUp() override {
        QString why;
        if (!test::SessionBus::available(&why))
            GTEST_SKIP() << why.toStdString();
        bus = std::make_unique<test::SessionBus>(QString::fromStdString(dir.path()), 30000);
    }

    // The Trash's records keep local time: the program reads them in the zone the test wrote them in (UTC,
    // as main() pins it).
    QProcessEnvironment environment() const {
        const auto q = [](const std::string& path) {
            return QString::fromStdString(path);
        };
        return test::programEnvironment({q(home), q(home + "/data"), q(config), q(home + "/cache"),
                                         q(home + "/local-state"), q(runtime), q(state)},
                                        QStringLiteral("offscreen"), *bus);
    }
    static std::string folderOf(const std::string& file) { return file.substr(0, file.rfind('/')); }

    // Makes `relative` and queues it in the state folder as staged `secondsAgo` ago.
    CleanupEntry queueFile(const std::string& relative, double secondsAgo) {
        const std::string path = dir.makeFile(relative, "iso");
        CleanupEntry entry;
        entry.node.path = path;
        entry.node.parent = folderOf(path);
        entry.node.identity = FileIdentity::read(path).first;
        entry.identities[path] = entry.node.identity;
        entry.stagedAt = Date{Date::now().sinceReferenceDate - secondsAgo};
        entry.reason = "Old downloads";
        writeFileAtomically(state + "/cleanup.json", CleanupJson::encodeEntries({entry}), kPrivateFileMode);
        return entry;
    }
};

bool answers(const QJsonObject& report) {
    return !report.isEmpty();
}

TEST_F(SingleInstanceFixture, ASecondStartHandsItsScanToTheFirstAndEnds) {
    Program a(environment(), {}, true);
    ASSERT_TRUE(answers(a.waitFor(answers))) << a.errors().toStdString();

    const std::string scanned = folderOf(second);
    // A folder named from the second start's working folder is the one the first scans. A start that the
    // holder did not answer would open a window of its own and keep running: ending is the hand-over.
    Program b(environment(), {QStringLiteral("--scan"), QStringLiteral("second")}, false, home);
    ASSERT_TRUE(b.process().waitForFinished(10000)) << "the second start keeps running";
    EXPECT_EQ(b.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(b.process().exitCode(), 0) << b.errors().toStdString();

    // The first window took the folder and scanned it.
    const QJsonObject report = a.waitFor([&](const QJsonObject& r) {
        return r.value("rootPath").toString().toStdString() == scanned && !r.value("scanning").toBool();
    });
    EXPECT_EQ(report.value("rootPath").toString().toStdString(), scanned) << a.errors().toStdString();
    EXPECT_FALSE(report.value("stateNotice").toString().contains("did not respond"));
    EXPECT_EQ(a.mainTitle(), "Ambertrove");
    EXPECT_TRUE(a.running());

    // Killed, the first lets the folder go: the next start owns it and answers the one after.
    a.process().kill();
    ASSERT_TRUE(a.process().waitForFinished(10000));
    Program c(environment(), {}, true);
    const QJsonObject started = c.waitFor(answers);
    ASSERT_TRUE(answers(started)) << c.errors().toStdString();
    EXPECT_FALSE(started.value("stateNotice").toString().contains("did not respond"));
    const std::string other = folderOf(first);
    Program d(environment(), {QStringLiteral("--scan"), QString::fromStdString(other)}, false);
    ASSERT_TRUE(d.process().waitForFinished(10000));
    EXPECT_EQ(d.process().exitCode(), 0);
    EXPECT_EQ(
        c.waitFor([&](const QJsonObject& r) { return r.value("rootPath").toString().toStdString() == other; })
            .value("rootPath")
            .toString()
            .toStdString(),
        other);
}

TEST_F(SingleInstanceFixture, AHolderThatNeverAnswersLeavesTheNewStartInMemoryOnly) {
    // The test holds the folder itself and answers nobody.
    const int lock = ::open((state + "/Ambertrove.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    // A queue that does not read: a start that owned the folder would set it aside.
    dir.makeFile("home/state/cleanup.json", "[{\"broken\"");
    const auto stateBefore = contentsOf(state);
    const auto configBefore = contentsOf(config);

    {
        Program b(environment(), {}, true);
        const QJsonObject report = b.waitFor([](const QJsonObject& r) {
            return r.value("stateNotice").toString().contains("did not respond");
        });
        EXPECT_EQ(
            report.value("stateNotice").toString().toStdString(),
            "Another Ambertrove is using the same state folder and did not respond. This window saves "
            "nothing: the cleanup queue, Trash history, backups and settings are kept in memory only until "
            "Ambertrove quits, and scans cannot be saved.")
            << b.errors().toStdString();
        // The title says so for as long as the window runs, and so does the notice.
        EXPECT_EQ(b.mainTitle(), "Ambertrove (nothing is saved)");
        EXPECT_TRUE(b.running());
        EXPECT_EQ(contentsOf(state), stateBefore);
        // Ends as a person would end it.
        b.process().closeWriteChannel();
        b.process().terminate();
        ASSERT_TRUE(b.process().waitForFinished(10000));
    }
    EXPECT_EQ(contentsOf(state), stateBefore);
    EXPECT_EQ(contentsOf(config), configBefore);
    ::close(lock);
}

TEST_F(SingleInstanceFixture, AHolderThatHangsLeavesTheNewStartInMemoryOnly) {
    Program a(environment(), {}, true);
    ASSERT_TRUE(answers(a.waitFor(answers))) << a.errors().toStdString();
    // Stopped, it still holds the folder and its socket still takes connections, but nothing answers.
    ASSERT_EQ(::kill(pid_t(a.process().processId()), SIGSTOP), 0);
    const auto stateBefore = contentsOf(state);

    // It scans what it was asked itself, and after that scan's notice its title still says that nothing
    // is saved.
    const std::string scanned = folderOf(second);
    Program b(environment(), {QStringLiteral("--scan"), QString::fromStdString(scanned)}, true);
    const QJsonObject report = b.waitFor([&](const QJsonObject& r) {
        return r.value("rootPath").toString().toStdString() == scanned && !r.value("scanning").toBool();
    });
    EXPECT_EQ(report.value("rootPath").toString().toStdString(), scanned) << b.errors().toStdString();
    EXPECT_EQ(b.mainTitle(), "Ambertrove (nothing is saved)");
    EXPECT_TRUE(b.running());
    EXPECT_EQ(contentsOf(state), stateBefore);
    ::kill(pid_t(a.process().processId()), SIGCONT);
}

// A window kept in memory only could not save the receipt of anything it moved: it moves nothing, and its
// notice stays after its scan's.
TEST_F(SingleInstanceFixture, AWindowKeptInMemoryMovesNothingAndKeepsItsNoticeAfterAScan) {
    const std::string staged = queueFile("home/Downloads/setup.iso", 0).node.path;
    Program a(environment(), {}, true);
    ASSERT_TRUE(answers(a.waitFor(answers))) << a.errors().toStdString();
    ASSERT_EQ(::kill(pid_t(a.process().processId()), SIGSTOP), 0);
    const auto stateBefore = contentsOf(state);

    // It reviews its queue as it starts, as a person pressing "Move to Trash…" would, and scans.
    QProcessEnvironment e = environment();
    e.insert(QStringLiteral("AmbertroveTestCleanupRun"), QStringLiteral("queue"));
    const std::string scanned = folderOf(second);
    Program b(e, {QStringLiteral("--scan"), QString::fromStdString(scanned)}, true);
    const QJsonObject report = b.waitFor([&](const QJsonObject& r) {
        return r.value("rootPath").toString().toStdString() == scanned && !r.value("scanning").toBool() &&
               r.value("error").toString().startsWith("Nothing can be moved");
    });
    EXPECT_EQ(
        report.value("error").toString().toStdString(),
        "Nothing can be moved to Trash from this window: the state folder is held by another "
        "Ambertrove, and this window cannot save its Trash history. Close the other Ambertrove, or quit "
        "this one.")
        << b.errors().toStdString();
    EXPECT_TRUE(report.value("notice").toString().startsWith("Scan complete"))
        << report.value("notice").toString().toStdString();
    EXPECT_TRUE(report.value("stateNotice")
                    .toString()
                    .startsWith("Another Ambertrove is using the same state folder"))
        << report.value("stateNotice").toString().toStdString();
    EXPECT_FALSE(report.value("cleaning").toBool());
    EXPECT_EQ(readWholeFile(staged), "iso");
    EXPECT_FALSE(std::filesystem::exists(home + "/data/Trash/files"));
    EXPECT_EQ(contentsOf(state), stateBefore);
    ::kill(pid_t(a.process().processId()), SIGCONT);
}

TEST_F(SingleInstanceFixture, ALockThatCannotBeTakenLeavesTheStartInMemoryOnly) {
    // Something other than a file stands at the lock's name.
    dir.makeDir("home/state/Ambertrove.lock");
    const auto stateBefore = contentsOf(state);

    Program b(environment(), {}, true);
    const QJsonObject report = b.waitFor(
        [](const QJsonObject& r) { return r.value("stateNotice").toString().contains("saves nothing"); });
    EXPECT_TRUE(
        report.value("stateNotice").toString().startsWith("Ambertrove could not lock its state folder: "))
        << report.value("stateNotice").toString().toStdString() << b.errors().toStdString();
    EXPECT_EQ(b.mainTitle(), "Ambertrove (nothing is saved)");
    EXPECT_EQ(contentsOf(state), stateBefore);
}

TEST_F(SingleInstanceFixture, AStartGivesBackTheReceiptsOfItemsMovedWithoutOne) {
    // A run killed between its move and the save of the receipt left this behind.
    const CleanupEntry entry = queueFile("home/Downloads/setup.iso", 60);
    const std::string moved = entry.node.path;
    dir.makeDir("home/data");
    const FreedesktopTrash trash({home + "/data/Trash", ::getuid(), {}, {}});
    const std::optional<std::string> trashed = trash.moveToTrash(moved);
    ASSERT_TRUE(trashed);

    Program a(environment(), {}, true);
    const QJsonObject report =
        a.waitFor([](const QJsonObject& r) { return !r.value("receipts").toArray().isEmpty(); });
    const QJsonArray receipts = report.value("receipts").toArray();
    ASSERT_EQ(receipts.size(), 1) << a.errors().toStdString();
    EXPECT_EQ(receipts[0].toObject().value("originalPath").toString().toStdString(), moved);
    EXPECT_EQ(receipts[0].toObject().value("trashPath").toString().toStdString(), *trashed);
    EXPECT_TRUE(report.value("queue").toArray().isEmpty());
    EXPECT_TRUE(report.value("notice").toString().startsWith("Recovered 1 receipt from the Trash"));
    // On disk too, once the state thread wrote both files (receipts first, then the queue; a start killed
    // before that recovers it again).
    const auto saved = [&] {
        return std::filesystem::exists(state + "/receipts.json") &&
               CleanupJson::decodeEntries(readWholeFile(state + "/cleanup.json")).empty();
    };
    const QDeadlineTimer deadline(kAnswerMs);
    while (!saved() && !deadline.hasExpired())
        QThread::msleep(25);
    ASSERT_TRUE(saved()) << "the receipts and the emptied queue were not saved";
    a.process().kill();
    ASSERT_TRUE(a.process().waitForFinished(10000));
    const std::vector<TrashReceipt> stored =
        CleanupJson::decodeReceipts(readWholeFile(state + "/receipts.json"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].trashPath, *trashed);
    EXPECT_EQ(stored[0].identity, entry.node.identity);
    EXPECT_TRUE(CleanupJson::decodeEntries(readWholeFile(state + "/cleanup.json")).empty());
    EXPECT_EQ(readWholeFile(*trashed), "iso");
}

// ---- the handover -------------------------------------------------------------------------------------

// The socket in `folder`, once the holder listens there; nothing when none shows while `holder` runs.
std::optional<std::string> waitForSocket(const std::string& folder, Program& holder) {
    const QDeadlineTimer deadline(kAnswerMs);
    do {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.is_socket())
                return entry.path().string();
        QThread::msleep(25);
    } while (!deadline.hasExpired() && holder.running());
    return std::nullopt;
}

// Sends `request` as a later start would and returns whatever comes back before the holder closes the
// connection.
std::string askHolder(const std::string& socketPath, const std::string& request) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "no socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "no connection";
    }
    // A holder that refuses a request may close the connection before all of it is written.
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += std::size_t(n);
    }
    const QDeadlineTimer deadline(kAnswerMs);
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0) {
            answer += "(no end)";
            break;
        }
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return answer;
}

std::string request(const std::string& encodedPath) {
    return "ambertrove-open " + encodedPath + "\n";
}

std::string base64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

bool scanned(const QJsonObject& report, const std::string& folder) {
    return report.value("rootPath").toString().toStdString() == folder && report.value("hasScan").toBool() &&
           !report.value("scanning").toBool();
}

// A later start in `e` asked to scan `folder` ends at once, handed over, and `holder` scans the folder.
void expectHandOver(const QProcessEnvironment& e, Program& holder, const std::string& folder) {
    Program later(e, {QStringLiteral("--scan"), QString::fromStdString(folder)}, false);
    ASSERT_TRUE(later.process().waitForFinished(10000)) << "the later start was not answered";
    EXPECT_EQ(later.process().exitCode(), 0) << later.errors().toStdString();
    EXPECT_TRUE(scanned(holder.waitFor([&](const QJsonObject& r) { return scanned(r, folder); }), folder))
        << holder.errors().toStdString();
}

TEST_F(SingleInstanceFixture, AHolderStillReadingItsStateAnswersALaterStartAndScansForItOnceItsWindowIsUp) {
    // A queue of a few thousand staged files, and a holder that does not read it until the test lets it: an
    // answer must not wait for the state, however long that takes to read.
    std::vector<CleanupEntry> queue;
    for (int i = 0; i < 5000; ++i) {
        CleanupEntry entry;
        entry.node.parent = home + "/Projects";
        entry.node.path = home + "/Projects/build output " + std::to_string(i) + ".o";
        entry.node.logicalSize = 40'000 + i;
        entry.identities[entry.node.path] = entry.node.identity;
        entry.stagedAt = Date{Date::now().sinceReferenceDate - 60};
        entry.reason = "Large files";
        queue.push_back(std::move(entry));
    }
    writeFileAtomically(state + "/cleanup.json", CleanupJson::encodeEntries(queue), kPrivateFileMode);
    const std::string hold = dir / "hold";
    ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
    QProcessEnvironment held = environment();
    held.insert(QStringLiteral("AmbertroveTestHoldStart"), QString::fromStdString(hold));
    Program a(held, {}, true);
    ASSERT_TRUE(waitForSocket(runtime, a)) << a.errors().toStdString();

    const std::string scannedFolder = folderOf(second);
    Program b(environment(), {QStringLiteral("--scan"), QString::fromStdString(scannedFolder)}, false);
    const bool ended = b.process().waitForFinished(10000);
    const int bExit = b.process().exitCode();
    // Let the holder read its state and build its window.
    const int writer = ::open(hold.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ::close(writer);
    ASSERT_TRUE(ended) << "the later start was not answered and keeps running with its state in memory";
    EXPECT_EQ(bExit, 0) << b.errors().toStdString();

    const QJsonObject report = a.waitFor([&](const QJsonObject& r) { return scanned(r, scannedFolder); });
    EXPECT_TRUE(scanned(report, scannedFolder)) << a.errors().toStdString();
    EXPECT_EQ(report.value("queue").toArray().size(), 5000);
    EXPECT_FALSE(report.value("stateNotice").toString().contains("did not respond"));
}

// ---- the state folder removed under an idle window -------------------------------------------------------

// A window holding 3 receipts of items in the Trash and a queue of 2, whose state folder is removed (or
// removed and an empty one made in its place) while nothing is saved.
struct IdleLossFixture : SingleInstanceFixture {
    std::vector<TrashReceipt> receipts;
    std::vector<CleanupEntry> queued;

    // Writes the state the window starts with: receipts of three items moved to the Trash, and two queued.
    void writeState() {
        dir.makeDir("home/data");
        const FreedesktopTrash trash({home + "/data/Trash", ::getuid(), {}, {}});
        for (const char* name : {"one.iso", "two.iso", "three.iso"}) {
            const std::string path = dir.makeFile(std::string("home/Downloads/") + name, name);
            TrashReceipt receipt;
            receipt.originalPath = path;
            receipt.identity = FileIdentity::read(path).first;
            const std::optional<std::string> trashed = trash.moveToTrash(path);
            ASSERT_TRUE(trashed);
            receipt.trashPath = *trashed;
            receipts.push_back(receipt);
        }
        for (const char* name : {"a.log", "b.log"}) {
            CleanupEntry entry;
            entry.node.path = dir.makeFile(std::string("home/Logs/") + name, name);
            entry.node.parent = folderOf(entry.node.path);
            entry.node.identity = FileIdentity::read(entry.node.path).first;
            entry.identities[entry.node.path] = entry.node.identity;
            entry.stagedAt = Date{Date::now().sinceReferenceDate - 60};
            entry.reason = "Logs";
            queued.push_back(entry);
        }
        writeFileAtomically(state + "/cleanup.json", CleanupJson::encodeEntries(queued), kPrivateFileMode);
        writeFileAtomically(state + "/receipts.json", CleanupJson::encodeReceipts(receipts),
                            kPrivateFileMode);
    }
    // The window, once it shows the state written.
    static bool holdsAll(const QJsonObject& r) {
        return r.value("receipts").toArray().size() == 3 && r.value("queue").toArray().size() == 2;
    }
    // Gone from its path at once, as the end of an `rm -rf` leaves it; `emptied`: an empty folder made in
    // its place.
    void removeState(bool emptied) {
        const std::string removed = state + ".removed";
        ASSERT_EQ(::rename(state.c_str(), removed.c_str()), 0);
        std::filesystem::remove_all(removed);
        if (emptied) {
            ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
        }
    }
    // Every receipt and queued entry, as the next start reads them.
    void expectAllOnDisk() {
        ASSERT_TRUE(std::filesystem::exists(state + "/receipts.json")) << "nothing was written";
        EXPECT_EQ(CleanupJson::decodeReceipts(readWholeFile(state + "/receipts.json")), receipts);
        EXPECT_EQ(CleanupJson::decodeEntries(readWholeFile(state + "/cleanup.json")).size(), queued.size());
    }
};

struct IdleLossProcessTest : IdleLossFixture, ::testing::WithParamInterface<bool> {};

// Nothing failed, so nothing was told; the quit still finds the folder gone and writes every receipt and
// queued entry again, as the next start reads them.
TEST_P(IdleLossProcessTest, AnOrderlyQuitWritesEveryReceiptAndQueuedEntryAgain) {
    ASSERT_NO_FATAL_FAILURE(writeState());
    {
        Program a(environment(), {}, true);
        ASSERT_TRUE(holdsAll(a.waitFor(holdsAll))) << a.errors().toStdString();
        ASSERT_NO_FATAL_FAILURE(removeState(GetParam()));
        a.process().closeWriteChannel();
        a.process().terminate();
        ASSERT_TRUE(a.process().waitForFinished(10000));
        EXPECT_EQ(a.process().exitCode(), 0) << a.errors().toStdString();
    }
    expectAllOnDisk();
    Program next(environment(), {}, true);
    const QJsonObject report = next.waitFor(holdsAll);
    EXPECT_TRUE(holdsAll(report)) << next.errors().toStdString();
    EXPECT_FALSE(report.value("notice").toString().contains("Recovered"))
        << "the receipts had to be recovered";
}

// A later start finds no lock (or a free one) and would open a second window on the same folder with none of
// the first window's receipts: it hands over to the first, whose socket still answers, and ends. The first
// window, asked, sets its folder up again at once and writes everything there, before any quit.
TEST_P(IdleLossProcessTest, ALaterStartHandsOverToTheWindowWhoseFolderWent) {
    ASSERT_NO_FATAL_FAILURE(writeState());
    Program a(environment(), {}, true);
    ASSERT_TRUE(holdsAll(a.waitFor(holdsAll))) << a.errors().toStdString();
    ASSERT_TRUE(waitForSocket(runtime, a));
    ASSERT_NO_FATAL_FAILURE(removeState(GetParam()));

    Program b(environment(), {}, false);
    ASSERT_TRUE(b.process().waitForFinished(10000)) << "the later start opened a window of its own";
    EXPECT_EQ(b.process().exitCode(), 0) << b.errors().toStdString();
    const QJsonObject told = a.waitFor([](const QJsonObject& r) {
        return r.value("notice").toString().contains("cleanup state is saved in");
    });
    EXPECT_FALSE(told.value("stateUnsaved").toBool());
    expectAllOnDisk();

    a.process().closeWriteChannel();
    a.process().terminate();
    ASSERT_TRUE(a.process().waitForFinished(10000));
    EXPECT_EQ(a.process().exitCode(), 0) << a.errors().toStdString();
    expectAllOnDisk();
}

INSTANTIATE_TEST_SUITE_P(Way, IdleLossProcessTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "EmptiedInItsPlace" : "Removed");
                         });

// What another program does to the state files of an idle window that is never brought to the front, with
// the lock left where it is: a cleaner removing an application's lists, or an older copy of the folder
// written over the files in place.
enum class FilesChanged { removed, olderCopyWrittenInPlace };

struct WatchedFolderTest : IdleLossFixture, ::testing::WithParamInterface<FilesChanged> {};

// The window writes its state again on its own, so that a kill that comes before any activation, save or quit
// leaves every receipt and queued entry to the next start, and nothing the older copy held brings back more
// than was there.
TEST_P(WatchedFolderTest, StateFilesChangedUnderAnIdleWindowAreWrittenAgainBeforeAnyKill) {
    ASSERT_NO_FATAL_FAILURE(writeState());
    Program a(environment(), {}, true);
    ASSERT_TRUE(holdsAll(a.waitFor(holdsAll))) << a.errors().toStdString();
    // Twice: the second time long after whatever the start itself saves.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (GetParam() == FilesChanged::removed) {
            for (const char* name : {"/cleanup.json", "/receipts.json", "/backups.json"})
                std::filesystem::remove(state + name);
        } else {
            // Written in place, as `cp -a OLD/. FOLDER/` does: the same inodes, an older content (one
            // receipt, an empty queue).
            const std::vector<TrashReceipt> olderReceipts(receipts.begin(), receipts.begin() + 1);
            for (const auto& [name, text] :
                 {std::pair<std::string, std::string>{"/receipts.json",
                                                      CleanupJson::encodeReceipts(olderReceipts)},
                  {"/cleanup.json", CleanupJson::encodeEntries({})}}) {
                std::ofstream file(state + name, std::ios::trunc);
                file << text;
            }
        }
        const auto written = [&] {
            try {
                return CleanupJson::decodeReceipts(readWholeFile(state + "/receipts.json")).size() == 3 &&
                       CleanupJson::decodeEntries(readWholeFile(state + "/cleanup.json")).size() == 2;
            } catch (const std::exception&) {
                return false;
            }
        };
        const QDeadlineTimer deadline(kAnswerMs);
        while (!written() && !deadline.hasExpired())
            QThread::msleep(25);
        EXPECT_TRUE(written()) << "the window did not write its state again while it stayed behind";
    }
    a.process().kill();
    ASSERT_TRUE(a.process().waitForFinished(10000));
    expectAllOnDisk();
}

INSTANTIATE_TEST_SUITE_P(Way, WatchedFolderTest,
                         ::testing::Values(FilesChanged::removed, FilesChanged::olderCopyWrittenInPlace),
                         [](const ::testing::TestParamInfo<FilesChanged>& row) {
                             return std::string(row.param == FilesChanged::removed
                                                    ? "FilesRemovedLockLeft"
                                                    : "OlderCopyWrittenInPlace");
                         });

TEST_F(SingleInstanceFixture, TheHolderTakesOnlyAWholeRequestForAnAbsolutePath) {
    Program a(environment(), {}, true);
    ASSERT_TRUE(answers(a.waitFor(answers))) << a.errors().toStdString();
    const std::optional<std::string> socket = waitForSocket(runtime, a);
    ASSERT_TRUE(socket);

    const std::string target = folderOf(first);
    // A path whose encoding ends in padding, for the encodings that leave it out or spoil it.
    std::string padded = target;
    while (padded.size() % 3 == 0)
        padded += "/.";
    std::string unpadded = base64(padded);
    while (unpadded.ends_with('='))
        unpadded.pop_back();
    std::string spaced = base64(padded);
    spaced.insert(4, " ");
    std::string foreign = base64(padded);
    foreign.insert(4, "*");
    std::string longPath = target;
    while (longPath.size() < 60'000)
        longPath += "/.";
    const struct {
        const char* name;
        std::string request;
    } refused[] = {
        {"NUL", request(base64(target + std::string(1, '\0') + "/etc"))},
        {"relative", request(base64("second"))},
        {"empty", request("")},
        {"no padding", request(unpadded)},
        {"blank inside", request(spaced)},
        {"outside the alphabet", request(foreign)},
        {"over 64 KiB", request(base64(longPath))},
    };
    for (const auto& c : refused)
        EXPECT_EQ(askHolder(*socket, c.request), "") << c.name;

    // Nothing of that reached the window; each left a line in the log.
    const QJsonObject untouched = a.state();
    EXPECT_EQ(untouched.value("rootPath").toString(), "");
    EXPECT_FALSE(untouched.value("scanning").toBool());
    EXPECT_FALSE(untouched.value("hasScan").toBool());
    const QString log = a.errors();
    EXPECT_EQ(log.count(QStringLiteral("Ignored a request from a later start")), int(std::size(refused)))
        << log.toStdString();

    // The holder still answers a sound request.
    EXPECT_EQ(askHolder(*socket, request(base64(target))), "ambertrove-opened\n");
    EXPECT_TRUE(scanned(a.waitFor([&](const QJsonObject& r) { return scanned(r, target); }), target));
}

TEST_F(SingleInstanceFixture, ALaterStartSendsItsFolderResolvedAndRefusesOneTooLongToSend) {
    Program a(environment(), {}, true);
    ASSERT_TRUE(answers(a.waitFor(answers))) << a.errors().toStdString();

    // 60 KB that name the first folder through a link; cut anywhere, they would name the second.
    const std::string target = folderOf(first);
    dir.makeSymlink("home/to-first", target);
    std::string winding = folderOf(second);
    while (winding.size() < 60'000)
        winding += "/.";
    winding += "/../to-first";
    {
        Program b(environment(), {QStringLiteral("--scan"), QString::fromStdString(winding)}, false);
        ASSERT_TRUE(b.process().waitForFinished(10000));
        EXPECT_EQ(b.process().exitCode(), 0) << b.errors().toStdString();
    }
    EXPECT_TRUE(scanned(a.waitFor([&](const QJsonObject& r) { return scanned(r, target); }), target))
        << a.errors().toStdString();

    // A folder that does not exist cannot be resolved: sent as it is given, it is too long to send.
    std::string missing = home + "/missing";
    while (missing.size() < 60'000)
        missing += "/a";
    Program c(environment(), {QStringLiteral("--scan"), QString::fromStdString(missing)}, false);
    ASSERT_TRUE(c.process().waitForFinished(10000));
    EXPECT_NE(c.process().exitCode(), 0);
    EXPECT_TRUE(c.errors().contains("too long")) << c.errors().toStdString();
    const QJsonObject after = a.state();
    EXPECT_TRUE(scanned(after, target));
    EXPECT_TRUE(a.running());
}

TEST_F(SingleInstanceFixture, WithAnotherUsersRuntimeFolderInTheWayTheSocketLivesInTheStateFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    // Without XDG_RUNTIME_DIR, the usual fallback is "runtime-" and the user's name in the temporary folder;
    // another user made it first. The temporary folder is the test's own.
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const std::string temporary = dir.makeDir("tmp");
    const std::string taken = dir.makeDir("tmp/runtime-" + std::string(user->pw_name));
    ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(taken.c_str(), 0700), 0);
    QProcessEnvironment e = environment();
    e.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    e.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temporary));

    Program a(e, {}, true);
    ASSERT_TRUE(answers(a.waitFor(answers))) << a.errors().toStdString();
    const std::optional<std::string> socket = waitForSocket(state, a);
    ASSERT_TRUE(socket) << a.errors().toStdString();
    struct stat status {};
    ASSERT_EQ(::lstat(state.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    expectHandOver(e, a, folderOf(second));
    // The other user's folder is as it was.
    ASSERT_EQ(::lstat(taken.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_TRUE(std::filesystem::is_empty(taken));
}

TEST_F(SingleInstanceFixture, AStateFolderTooDeepForASocketPathStillTakesHandovers) {
    // No runtime folder, and a state folder whose path is longer than a socket's address may be.
    const std::string deep = dir.makeDir("home/" + std::string(120, 'd') + "/state");
    ::chmod(deep.c_str(), 0700);
    QProcessEnvironment e = environment();
    e.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    e.insert(QStringLiteral("TMPDIR"), QString::fromStdString(dir.makeDir("tmp")));
    e.insert(QStringLiteral("AmbertroveTestStateDirectory"), QString::fromStdString(deep));

    Program a(e, {}, true);
    ASSERT_TRUE(answers(a.waitFor(answers))) << a.errors().toStdString();
    ASSERT_TRUE(waitForSocket(deep, a)) << a.errors().toStdString();
    expectHandOver(e, a, folderOf(second));
}

TEST_F(SingleInstanceFixture, AHolderAndALaterStartThatSeeDifferentRuntimeFoldersStillFindEachOther) {
    // A terminal without a session's variables beside a window started from the desktop, both ways round.
    QProcessEnvironment withoutRuntime = environment();
    withoutRuntime.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    withoutRuntime.insert(QStringLiteral("TMPDIR"), QString::fromStdString(dir.makeDir("tmp")));
    for (const bool holderHasRuntime : {true, false}) {
        SCOPED_TRACE(holderHasRuntime ? "holder with a runtime folder" : "holder without one");
        const QProcessEnvironment holderEnvironment = holderHasRuntime ? environment() : withoutRuntime;
        const QProcessEnvironment laterEnvironment = holderHasRuntime ? withoutRuntime : environment();
        Program a(holderEnvironment, {}, true);
        ASSERT_TRUE(answers(a.waitFor(answers))) << a.errors().toStdString();
        expectHandOver(laterEnvironment, a, holderHasRuntime ? folderOf(second) : folderOf(first));
        a.process().kill();
        ASSERT_TRUE(a.process().waitForFinished(10000));
    }
}

// ---- a socket that is not the holder's ----------------------------------------------------------------

// Listens at `path` as a holder would and answers every request as one, in a child process that listens as
// `uid` (bound first, then switched to it, so that any folder will do); what later starts sent reaches the
// test through a pipe.
class ImpostorSocket {
public:
    ImpostorSocket(const std::string& path, uid_t uid) {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ::unlink(path.c_str());
        const bool switchUser = uid != ::geteuid();
        m_child = ::fork();
        if (m_child < 0)
            throw std::runtime_error("no child");
        if (m_child == 0) {
            ::close(report[0]);
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (server < 0 ||
                ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                ::_exit(2);
            if (switchUser && (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                               ::setresuid(uid, uid, uid) != 0))
                ::_exit(3);
            if (::listen(server, 16) != 0)
                ::_exit(4);
            if (::write(report[1], "L", 1) != 1)
                ::_exit(5);
            for (;;) {
                const int client = ::accept(server, nullptr, nullptr);
                if (client < 0)
                    continue;
                char buffer[4096];
                std::size_t got = 0;
                for (ssize_t n = 1; n > 0 && got < sizeof buffer && (got == 0 || buffer[got - 1] != '\n');) {
                    n = ::recv(client, buffer + got, sizeof buffer - got, 0);
                    if (n > 0)
                        got += std::size_t(n);
                }
                if (got > 0 && ::write(report[1], buffer, got) < 0)
                    ::_exit(6);
                ::send(client, "ambertrove-opened\n", 18, MSG_NOSIGNAL);
                ::close(client);
            }
        }
        ::close(report[1]);
        m_report = report[0];
        pollfd ready{m_report, POLLIN, 0};
        char mark = 0;
        if (::poll(&ready, 1, kAnswerMs) != 1 || ::read(m_report, &mark, 1) != 1 || mark != 'L')
            throw std::runtime_error("the impostor does not listen");
        ::fcntl(m_report, F_SETFL, O_NONBLOCK);
    }
    ~ImpostorSocket() {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
        ::close(m_report);
    }
    ImpostorSocket(const ImpostorSocket&) = delete;
    ImpostorSocket& operator=(const ImpostorSocket&) = delete;

    // What later starts sent so far.
    std::string received() {
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_report, buffer, sizeof buffer)) > 0;)
            m_received.append(buffer, std::size_t(n));
        return m_received;
    }

private:
    pid_t m_child = -1;
    int m_report = -1;
    std::string m_received;
};

// A user nobody logs in as.
constexpr uid_t kOtherUser = 65534;

// Where the lock file may say the holder listens, and who listens there.
struct AdvertisedCase {
    const char* name;
    bool needsRoot;
    // Makes the socket's folder in `dir`; its path.
    std::function<std::string(TempDir& dir)> folder;
    uid_t listener;
};

std::vector<AdvertisedCase> allImpostorCases() {
    const auto made = [](const char* name, mode_t mode, uid_t owner) {
        return [name, mode, owner](TempDir& dir) {
            const std::string folder = dir.makeDir(name);
            if (owner != ::geteuid() && ::chown(folder.c_str(), owner, owner) != 0)
                throw std::runtime_error("chown");
            ::chmod(folder.c_str(), mode);
            return folder;
        };
    };
    return {
        // The folder is the user's own and private: only the peer's user gives it away.
        {"another user's socket in the user's private folder", true, made("elsewhere", 0700, ::geteuid()),
         kOtherUser},
        // The runtime folder was cleaned away and another user made it again.
        {"a folder of another user", true, made("theirs", 0700, kOtherUser), kOtherUser},
        {"a folder everyone may write", false, made("open", 0777, ::geteuid()), ::geteuid()},
        {"a link to the user's private folder", false,
         [](TempDir& dir) {
             ::chmod(dir.makeDir("private").c_str(), 0700);
             return dir.makeSymlink("link", dir / "private");
         },
         ::geteuid()},
    };
}

// The rows of allImpostorCases() that need another user (root makes its folder or socket), or those that
// do not.
std::vector<AdvertisedCase> impostorCases(bool anotherUser) {
    std::vector<AdvertisedCase> rows = allImpostorCases();
    std::erase_if(rows, [&](const AdvertisedCase& c) { return c.needsRoot != anotherUser; });
    return rows;
}

// The lock file says the holder listens at `socket`.
void advertise(const std::string& state, const std::string& socket) {
    const int lock = ::open((state + "/Ambertrove.lock").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    const std::string line = socket + "\n";
    ASSERT_EQ(::write(lock, line.data(), line.size()), ssize_t(line.size()));
    ::close(lock);
}

// A later start skips each socket of `rows` that the lock file names: it finds the holder where it would
// look for it itself, and the holder scans the folder.
void expectSocketsSkipped(SingleInstanceFixture& f, const std::vector<AdvertisedCase>& rows) {
    Program a(f.environment(), {}, true);
    ASSERT_TRUE(answers(a.waitFor(answers))) << a.errors().toStdString();
    int row = 0;
    for (const AdvertisedCase& c : rows) {
        SCOPED_TRACE(c.name);
        const std::string socket = c.folder(f.dir) + "/ambertrove-socket";
        ImpostorSocket impostor(socket, c.listener);
        ASSERT_NO_FATAL_FAILURE(advertise(f.state, socket));
        expectHandOver(f.environment(), a, f.dir.makeDir("home/asked-" + std::to_string(++row)));
        EXPECT_EQ(impostor.received(), "");
    }
}

TEST_F(SingleInstanceFixture, ALaterStartSkipsASocketTheLockFileNamesInAFolderThatIsNotTheUsersPrivateOne) {
    expectSocketsSkipped(*this, impostorCases(false));
}

TEST_F(SingleInstanceFixture, ALaterStartSkipsASocketTheLockFileNamesWhereAnotherUserListensOrOwnsTheFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a socket of another user needs root";
    expectSocketsSkipped(*this, impostorCases(true));
}

// With no holder that answers where the start looks itself (the holder stopped: the start finds it by the
// state folder's name wherever its socket is), a socket it must not trust is no answer either: the start
// neither ends as if handed over nor waits on, but opens a window of its own that saves nothing.
void expectStartAloneBeside(SingleInstanceFixture& f, const std::vector<AdvertisedCase>& rows) {
    Program a(f.environment(), {}, true);
    ASSERT_TRUE(answers(a.waitFor(answers))) << a.errors().toStdString();
    ASSERT_EQ(::kill(pid_t(a.process().processId()), SIGSTOP), 0);
    QProcessEnvironment withoutRuntime = f.environment();
    withoutRuntime.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    withoutRuntime.insert(QStringLiteral("TMPDIR"), QString::fromStdString(f.dir.makeDir("tmp")));
    int row = 0;
    for (const AdvertisedCase& c : rows) {
        SCOPED_TRACE(c.name);
        const std::string socket = c.folder(f.dir) + "/ambertrove-socket";
        ImpostorSocket impostor(socket, c.listener);
        ASSERT_NO_FATAL_FAILURE(advertise(f.state, socket));
        const std::string asked = f.dir.makeDir("home/alone-" + std::to_string(++row));
        Program b(withoutRuntime, {QStringLiteral("--scan"), QString::fromStdString(asked)}, true);
        const QJsonObject report = b.waitFor([&](const QJsonObject& r) {
            return scanned(r, asked) && r.value("stateNotice").toString().contains("did not respond");
        });
        EXPECT_TRUE(scanned(report, asked)) << b.errors().toStdString();
        EXPECT_TRUE(report.value("stateNotice")
                        .toString()
                        .startsWith("Another Ambertrove is using the same "
                                    "state folder and did not respond."))
            << report.value("stateNotice").toString().toStdString();
        EXPECT_TRUE(b.running());
        EXPECT_EQ(impostor.received(), "");
        b.process().kill();
        ASSERT_TRUE(b.process().waitForFinished(10000));
    }
}

TEST_F(SingleInstanceFixture, ALaterStartWhoseOnlySocketIsInAFolderThatIsNotTheUsersPrivateOneGoesOnAlone) {
    expectStartAloneBeside(*this, impostorCases(false));
}

TEST_F(SingleInstanceFixture, ALaterStartWhoseOnlySocketIsAnotherUsersGoesOnAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a socket of another user needs root";
    expectStartAloneBeside(*this, impostorCases(true));
}

// Sends `request` to the holder at `socketPath` from a child process that runs as `uid`, and returns what
// came back before the holder closed the connection; a child that could not ask says why instead.
std::string askHolderAs(uid_t uid, const std::string& socketPath, const std::string& request) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return "(no pipe)";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const pid_t child = ::fork();
    if (child < 0)
        return "(no child)";
    if (child == 0) {
        // Only calls that are safe after a fork. The kernel records the peer's effective user, which is
        // `uid`; the file-system user stays root, so that the child still reaches the socket in the test's
        // private folders.
        ::close(report[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, 0) != 0 || ::setresuid(uid, uid, 0) != 0 ||
            ::geteuid() != uid)
            ::_exit(3);
        ::setfsuid(0);
        ::setfsgid(0);
        if (::setfsuid(uid_t(-1)) != 0)
            ::_exit(4);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(5);
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += std::size_t(n);
        }
        for (;;) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, kAnswerMs) <= 0) {
                (void)!::write(report[1], "(no end)", 8);
                break;
            }
            char buffer[256];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0 || ::write(report[1], buffer, std::size_t(n)) != n)
                break;
        }
        ::_exit(0);
    }
    ::close(report[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, std::size_t(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        switch (WIFEXITED(status) ? WEXITSTATUS(status) : -1) {
        case 3:
            return "(the child could not become user " + std::to_string(uid) + ")";
        case 4:
            return "(the child could not keep reaching the test's folders)";
        case 5:
            return "(the child could not connect to the holder)";
        default:
            return "(the child failed)";
        }
    }
    return answer;
}

// The holder itself takes requests from its own user only: another user's process that reaches its socket
// (here one that may still pass the private folders on its way) is cut off unanswered.
TEST_F(SingleInstanceFixture, TheHolderCutsOffAConnectionFromAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a connection from another user needs root";
    Program a(environment(), {}, true);
    ASSERT_TRUE(answers(a.waitFor(answers))) << a.errors().toStdString();
    const std::optional<std::string> socket = waitForSocket(runtime, a);
    ASSERT_TRUE(socket) << a.errors().toStdString();
    const std::string target = folderOf(first);

    EXPECT_EQ(askHolderAs(kOtherUser, *socket, request(base64(target))), "");
    // It still answers its own user.
    EXPECT_EQ(askHolder(*socket, request(base64(folderOf(second)))), "ambertrove-opened\n");
    const QJsonObject report = a.waitFor([&](const QJsonObject& r) { return scanned(r, folderOf(second)); });
    EXPECT_TRUE(scanned(report, folderOf(second))) << a.errors().toStdString();
    EXPECT_TRUE(a.errors().contains("Ignored a connection from another user.")) << a.errors().toStdString();
    EXPECT_EQ(a.errors().count(QStringLiteral("Ignored")), 1) << a.errors().toStdString();
}

// ---- the settings file ---------------------------------------------------------------------------------

TEST_F(SingleInstanceFixture, ASettingsFileFarLargerThanTheProgramWritesIsSetAsideAndTheDefaultsUsed) {
    // 2 MiB of empty groups after settings that, read, would show.
    std::string text = "[General]\ncolorTheme=Slate\ndarkAppearance=true\n";
    for (int group = 0; text.size() < 2 * 1024 * 1024; ++group)
        text += "[g" + std::to_string(group) + "]\n";
    const std::string settings = dir.makeFile("home/config/Ambertrove/Ambertrove.ini", text);
    const auto defaults = [](const QJsonObject& r) {
        return r.value("theme").toString() == "Paper" && !r.value("dark").toBool();
    };

    // A start that keeps its state in memory reads none of it and moves nothing.
    {
        const int lock = ::open((state + "/Ambertrove.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        const auto configBefore = contentsOf(config);
        Program b(environment(), {}, true);
        const QJsonObject report = b.waitFor([](const QJsonObject& r) {
            return r.value("stateNotice").toString().contains("did not respond");
        });
        EXPECT_TRUE(defaults(report)) << b.errors().toStdString();
        EXPECT_TRUE(report.value("error").toString().startsWith("Settings: It is larger than 1 MiB"))
            << report.value("error").toString().toStdString();
        b.process().kill();
        ASSERT_TRUE(b.process().waitForFinished(10000));
        EXPECT_EQ(contentsOf(config), configBefore);
        ::close(lock);
    }

    // The start that holds the state folder sets it aside and says where it went.
    Program a(environment(), {}, true);
    const QJsonObject report = a.waitFor(answers);
    EXPECT_TRUE(defaults(report)) << a.errors().toStdString();
    const QString error = report.value("error").toString();
    EXPECT_TRUE(error.startsWith("Settings: It is larger than 1 MiB")) << error.toStdString();
    EXPECT_TRUE(error.contains("The file was kept as “" + QString::fromStdString(settings) + ".unreadable-"))
        << error.toStdString();
    std::vector<std::string> aside;
    for (const auto& [path, content] : contentsOf(folderOf(settings)))
        if (path.starts_with(settings + ".unreadable-")) {
            aside.push_back(path);
            EXPECT_EQ(content, text);
        }
    EXPECT_EQ(aside.size(), 1u);
    EXPECT_LT(std::filesystem::exists(settings) ? std::filesystem::file_size(settings) : 0, 4096u);
}

// ---- a later start and the first window's quit
// --------------------------------------------------------------

// A window holding 3 receipts and 2 queued entries whose state folder is removed, and a later start that
// comes while the window ends by a signal (a logout). The next start must hold every receipt and entry.
struct QuitRoadFixture : IdleLossFixture {
    // The environment without a runtime folder: the socket then lives in the state folder, and goes with it.
    QProcessEnvironment withoutRuntime() {
        QProcessEnvironment e = environment();
        e.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        e.insert(QStringLiteral("TMPDIR"), QString::fromStdString(dir / "tmp"));
        std::filesystem::create_directories(dir / "tmp");
        return e;
    }
    // Sends `signal` to `window` and waits for it to end in order, its state saved.
    static void endBy(Program& window, int signal) {
        ASSERT_EQ(::kill(pid_t(window.process().processId()), signal), 0);
        ASSERT_TRUE(window.process().waitForFinished(20000)) << "the window did not end";
        EXPECT_EQ(window.process().exitCode(), 0) << window.errors().toStdString();
        EXPECT_FALSE(window.errors().contains(QStringLiteral("without saving")))
            << window.errors().toStdString();
    }
    // The hand-ins in the state folder.
    std::vector<std::string> handIns() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(state, error))
            if (entry.path().filename().string().starts_with("handed-in-"))
                names.push_back(entry.path().filename().string());
        return names;
    }
    // The next start holds every receipt and queued entry, read from the state folder.
    void expectNextStartHoldsAll(const QProcessEnvironment& e) {
        Program next(e, {}, true);
        const QJsonObject report = next.waitFor(holdsAll);
        EXPECT_TRUE(holdsAll(report)) << next.errors().toStdString();
        EXPECT_FALSE(report.value("notice").toString().contains("Recovered"))
            << "the receipts had to be recovered";
    }
};

struct QuitRaceProcessTest : QuitRoadFixture, ::testing::WithParamInterface<bool> {
    // How long a start takes here from being started to making the state folder again, which it does as
    // it looks for an earlier window: the moment a signal to that window races it. The middle of three.
    qint64 reachMs(const QProcessEnvironment& e) {
        std::vector<qint64> times;
        for (int i = 0; i < 3; ++i) {
            std::filesystem::remove_all(state);
            QElapsedTimer clock;
            clock.start();
            Program start(e, {}, false);
            while (!std::filesystem::exists(state) && start.running() && clock.elapsed() < kAnswerMs)
                QThread::usleep(500);
            times.push_back(clock.elapsed());
        }
        std::sort(times.begin(), times.end());
        return times[1];
    }
};

// The SIGTERM comes from 150 ms before to 75 ms after the moment the later start looks for the window (0 to
// 300 ms after it was started, on most machines). Whether the later start hands over to the window, waits
// for its quit or holds the folder after it, the next start holds everything: the window answers until its
// quit's save has landed, and is found without a runtime folder too.
TEST_P(QuitRaceProcessTest, ALaterStartRacingASignalToTheFirstWindowLosesNothing) {
    const QProcessEnvironment e = GetParam() ? environment() : withoutRuntime();
    const qint64 reach = reachMs(e);
    ASSERT_NO_FATAL_FAILURE(writeState());
    for (const qint64 offsetMs : {-150, -100, -75, -50, -25, 0, 25, 50, 75}) {
        SCOPED_TRACE("SIGTERM " + std::to_string(offsetMs) + " ms from the later start's look, " +
                     std::to_string(reach) + " ms after its start");
        Program a(e, {}, true);
        ASSERT_TRUE(holdsAll(a.waitFor(holdsAll))) << a.errors().toStdString();
        ASSERT_NO_FATAL_FAILURE(removeState(false));
        QElapsedTimer since;
        since.start();
        Program b(e, {}, true);
        const qint64 wait = reach + offsetMs - since.elapsed();
        if (wait > 0)
            QThread::msleep(std::uint32_t(wait));
        ASSERT_NO_FATAL_FAILURE(endBy(a, SIGTERM));
        // It handed over and ended, or its window is up on the folder.
        if (b.report()) {
            ASSERT_NO_FATAL_FAILURE(endBy(b, SIGTERM));
        } else {
            ASSERT_TRUE(!b.running() || b.process().waitForFinished(10000));
            EXPECT_EQ(b.process().exitCode(), 0) << b.errors().toStdString();
        }
    }
    expectNextStartHoldsAll(e);
}

INSTANTIATE_TEST_SUITE_P(Runtime, QuitRaceProcessTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "WithARuntimeFolder" : "WithoutARuntimeFolder");
                         });

struct QuitSignalProcessTest : QuitRoadFixture, ::testing::WithParamInterface<int> {};

std::string signalName(const ::testing::TestParamInfo<int>& row) {
    return row.param == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// Without a runtime folder the window's socket went with the folder: a later start still finds the window
// (by the folder's name) and hands over rather than open a window of its own with nothing; the window's
// quit then writes everything again.
TEST_P(QuitSignalProcessTest, ALaterStartWithoutARuntimeFolderAfterARemovalHandsOverAndTheQuitLosesNothing) {
    ASSERT_NO_FATAL_FAILURE(writeState());
    const QProcessEnvironment e = withoutRuntime();
    Program a(e, {}, true);
    ASSERT_TRUE(holdsAll(a.waitFor(holdsAll))) << a.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(removeState(false));

    Program b(e, {}, false);
    ASSERT_TRUE(b.process().waitForFinished(10000)) << "the later start opened a window of its own";
    EXPECT_EQ(b.process().exitCode(), 0) << b.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(endBy(a, GetParam()));
    expectAllOnDisk();
    expectNextStartHoldsAll(e);
}

// A later start that could not reach the window (it hung) holds the folder made again: the window's quit
// leaves its state there rather than lose it, and that start takes it in once asked something (as when it
// comes to the front), saves it and lets the hand-in go.
TEST_P(QuitSignalProcessTest, TheQuitOfAWindowWhoseFolderAnotherStartTookLeavesItsStateToThatStart) {
    ASSERT_NO_FATAL_FAILURE(writeState());
    Program a(environment(), {}, true);
    ASSERT_TRUE(holdsAll(a.waitFor(holdsAll))) << a.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(removeState(false));
    ASSERT_EQ(::kill(pid_t(a.process().processId()), SIGSTOP), 0);
    Program b(environment(), {}, true);
    const QJsonObject started = b.waitFor(answers);
    ASSERT_TRUE(answers(started)) << b.errors().toStdString();
    EXPECT_TRUE(started.value("receipts").toArray().isEmpty());
    EXPECT_FALSE(started.value("stateNotice").toString().contains("did not respond"));
    ASSERT_EQ(::kill(pid_t(a.process().processId()), SIGCONT), 0);

    ASSERT_NO_FATAL_FAILURE(endBy(a, GetParam()));
    EXPECT_EQ(handIns().size(), 1U);

    Program c(environment(), {}, false);
    ASSERT_TRUE(c.process().waitForFinished(10000)) << "the later start was not answered";
    EXPECT_EQ(c.process().exitCode(), 0) << c.errors().toStdString();
    const QJsonObject merged = b.waitFor(holdsAll);
    EXPECT_TRUE(holdsAll(merged)) << b.errors().toStdString();
    EXPECT_EQ(
        merged.value("notice").toString(),
        "Added 3 receipts and 2 queued items that another Ambertrove left in the state folder as it quit.");
    const QDeadlineTimer deadline(kAnswerMs);
    while (!handIns().empty() && !deadline.hasExpired())
        QThread::msleep(25);
    EXPECT_TRUE(handIns().empty()) << "the hand-in stayed once its state was saved";
    expectAllOnDisk();
    ASSERT_NO_FATAL_FAILURE(endBy(b, GetParam()));
    expectNextStartHoldsAll(environment());
}

INSTANTIATE_TEST_SUITE_P(Signal, QuitSignalProcessTest, ::testing::Values(SIGTERM, SIGHUP), signalName);

} // namespace
} // namespace ambertrove
