#include "cleanup/CleanupJson.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/FreedesktopTrash.hpp"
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

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // The controller's part of the probe's report, or an empty object when the program ended or did not
    // answer.
    QJsonObject state() {
        if (!running())
            return {};
        m_process.write("state\n");
        const QDeadlineTimer deadline(kAnswerMs);
        while (!deadline.hasExpired()) {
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
            if (!running() || !m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                if (!running())
                    return {};
        }
        return {};
    }
    // Polls the probe until `holds` is true of a report; the last report.
    QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& holds, int timeoutMs = 30000) {
        const QDeadlineTimer deadline(timeoutMs);
        QJsonObject last;
        do {
            last = state();
            if (holds(last))
                return last;
            QThread::msleep(25);
        } while (!deadline.hasExpired() && running());
        return last;
    }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }
    // The main window's title in the last report.
    [[nodiscard]] const QString& mainTitle() const { return m_mainTitle; }

private:
    QProcess m_process;
    QString m_mainTitle;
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

    SingleInstanceFixture() {
        ::chmod(runtime.c_str(), 0700);
        ::chmod(state.c_str(), 0700);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment e;
        const auto put = [&](const char* name, const std::string& value) {
            e.insert(QString::fromLatin1(name), QString::fromStdString(value));
        };
        put("PATH", qEnvironmentVariable("PATH").toStdString());
        put("HOME", home);
        put("XDG_DATA_HOME", home + "/data");
        put("XDG_CONFIG_HOME", config);
        put("XDG_CACHE_HOME", home + "/cache");
        put("XDG_RUNTIME_DIR", runtime);
        put("AmbertroveTestStateDirectory", state);
        put("QT_QPA_PLATFORM", "offscreen");
        put("LANG", "C.UTF-8");
        put("LC_ALL", "C.UTF-8");
        // The Trash's records keep local time: the program reads them in the zone the test wrote them in.
        if (qEnvironmentVariableIsSet("TZ"))
            put("TZ", qEnvironmentVariable("TZ").toStdString());
        return e;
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
    QElapsedTimer clock;
    clock.start();
    // A folder named from the second start's working folder is the one the first scans.
    Program b(environment(), {QStringLiteral("--scan"), QStringLiteral("second")}, false, home);
    ASSERT_TRUE(b.process().waitForFinished(10000)) << "the second start keeps running";
    const qint64 took = clock.elapsed();
    EXPECT_EQ(b.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(b.process().exitCode(), 0) << b.errors().toStdString();
    EXPECT_LT(took, 3000);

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
        "Nothing can be moved to the Trash from this window: the state folder is held by another "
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

} // namespace
} // namespace ambertrove
