// The handover between starts, short of the real program: the request a later start sends and the holder
// reads, the folder it hands over, and where the socket lives.
#include "shell/SingleInstance.hpp"
#include "support/CaseName.hpp"
#include "support/Printers.hpp"
#include "support/TempDir.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <grp.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ambertrove {
namespace {

using Request = SingleInstance::Request;

// Tests SingleInstance's handover pieces: the request line a later start sends and the holder
// decodes, the folder a later start hands over, which runtime folder counts, where the socket path
// lands, and which abstract names a state folder maps to. The request tests are plain table
// checks. The socket tests build folders under a TempDir, and some start a real holder and a later
// start in this one process, which needs a QCoreApplication behind qApp. Two tests need root so
// that a folder or socket can belong to user 65534.
const QByteArray kWord = QByteArrayLiteral("ambertrove-open");

// Builds a request line without its newline: the word, one blank, then the already encoded path.
// With an empty argument the line ends in a bare blank, which is refused.
QByteArray withPath(const QByteArray& encoded) {
    return kWord + ' ' + encoded;
}

// Standard base64 alphabet with '=' padding, the only form decodeRequest takes.
QByteArray encoded(const std::string& path) {
    return QByteArray::fromStdString(path).toBase64();
}

// A path of `size` bytes.
std::string pathOfSize(std::size_t size) {
    // resize pads after the leading slash, so the path stays absolute and its size counts the
    // slash: pathOfSize(3) is "/pp".
    std::string path = "/";
    path.resize(size, 'p');
    return path;
}

// One row of the decode table; name is what test::caseName turns into the instantiated test's
// name.
struct LineCase {
    const char* name;
    QByteArray line;
    // Nothing: refused.
    std::optional<Request> expected;
};

class RequestLineTable : public ::testing::TestWithParam<LineCase> {};

// A refusal text must come back exactly when no request does, so every refused row also checks
// that a reason was given, and it is printed on failure.
TEST_P(RequestLineTable, OnlyAWholeExactRequestForAnAbsolutePathIsTaken) {
    QString refusal;
    EXPECT_EQ(SingleInstance::decodeRequest(GetParam().line, &refusal), GetParam().expected);
    EXPECT_EQ(refusal.isEmpty(), GetParam().expected.has_value()) << refusal.toStdString();
}

// "/a" is "L2E="; "L2F=" decodes to it too when the bits after its last byte are let through.
INSTANTIATE_TEST_SUITE_P(
    Lines, RequestLineTable,
    ::testing::Values(
        LineCase{"word alone", kWord, Request{}},
        LineCase{"path", withPath(encoded("/home/u/projects")), Request{"/home/u/projects"}},
        LineCase{"any bytes but NUL", withPath(encoded("/home/u/caf\xe9 \n\t=")),
                 Request{"/home/u/caf\xe9 \n\t="}},
        LineCase{"longest path", withPath(encoded(pathOfSize(49'137))), Request{pathOfSize(49'137)}},
        LineCase{"path too long", withPath(encoded(pathOfSize(49'140))), std::nullopt},
        LineCase{"NUL", withPath(encoded(std::string("/\0/home/u/projects", 18))), std::nullopt},
        LineCase{"NUL at the end", withPath(encoded(std::string("/home/u\0", 8))), std::nullopt},
        LineCase{"relative", withPath(encoded("home/u/projects")), std::nullopt},
        LineCase{"dot", withPath(encoded(".")), std::nullopt},
        LineCase{"empty path", withPath(""), std::nullopt}, LineCase{"empty line", "", std::nullopt},
        LineCase{"no padding", withPath("L2E"), std::nullopt},
        LineCase{"bits after the last byte", withPath("L2F="), std::nullopt},
        LineCase{"padding inside", withPath("L2E=L2E="), std::nullopt},
        LineCase{"blank inside", withPath("L2hv bWU="), std::nullopt},
        LineCase{"blank after", withPath("L2E= "), std::nullopt},
        LineCase{"two blanks", kWord + "  L2E=", std::nullopt},
        LineCase{"carriage return", withPath("L2E=\r"), std::nullopt},
        LineCase{"URL alphabet", withPath("L__-"), std::nullopt},
        LineCase{"outside the alphabet", withPath("L2*E"), std::nullopt},
        LineCase{"other word", QByteArrayLiteral("ambertrove-opens L2E="), std::nullopt},
        LineCase{"word in capitals", QByteArrayLiteral("AMBERTROVE-OPEN"), std::nullopt},
        LineCase{"word cut by NUL", QByteArray("ambertrove-open\0 L2E=", 21), std::nullopt}),
    test::caseName<LineCase>);

// Round trip for no path, the root, a blank, a non-UTF-8 byte with a newline inside the path, and
// the longest accepted path.
TEST(HandoverRequestTest, WhatIsSentReadsBackAsItWasUpToTheLimitAndIsRefusedPastIt) {
    for (const std::optional<std::string>& path :
         {std::optional<std::string>(), std::optional<std::string>("/"),
          std::optional<std::string>("/tmp/a b/c"), std::optional<std::string>("/home/u/caf\xe9\n"),
          std::optional<std::string>(pathOfSize(49'137))}) {
        // Only the first 40 bytes are traced, since the longest path is about 49 KB.
        SCOPED_TRACE(path ? path->substr(0, 40) : "no path");
        const std::optional<QByteArray> line = SingleInstance::encodeRequest(Request{path});
        ASSERT_TRUE(line);
        // Worked numbers: 49'137 bytes encode to 16'379 groups, which is 65'516 characters, so
        // with the 15-byte word, the blank and the newline the line is 65'533 bytes. Anything from
        // 49'138 to 49'140 bytes needs 16'380 groups, or 65'520 characters.
        EXPECT_LE(line->size(), SingleInstance::kMaxRequestBytes);
        ASSERT_TRUE(line->endsWith('\n'));
        // The newline inside "/home/u/caf\xe9\n" is hidden by base64, so the terminator is the
        // line's only newline.
        EXPECT_EQ(line->count('\n'), 1);
        // chopped(1) drops the terminator, since decodeRequest takes the line without it, as in
        // the table rows.
        EXPECT_EQ(SingleInstance::decodeRequest(line->chopped(1)), Request{path});
    }
    // Never cut to fit.
    EXPECT_EQ(SingleInstance::encodeRequest(Request{pathOfSize(49'140)}), std::nullopt);
}

// handedOverPath resolves relative arguments against the process's current folder, so the test
// moves into projects first and moves back at the end.
TEST(HandoverRequestTest, TheFolderHandedOverIsAbsoluteWithItsLinksAndDotsResolved) {
    test::TempDir dir;
    const std::string target = dir.makeDir("projects/target");
    dir.makeDir("elsewhere");
    dir.makeSymlink("link", target);
    // Each "/." adds two bytes, and the loop stops at the first size of 60'000 or more. The final
    // "/../link" climbs from elsewhere to dir and follows link to target.
    std::string winding = dir / "elsewhere";
    while (winding.size() < 60'000)
        winding += "/.";
    winding += "/../link";

    // The current folder is shared by every later test in the process, so it is saved here and
    // restored below.
    const QString formerFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir / "projects")));
    const struct {
        const char* name;
        QString argument;
        std::optional<std::string> expected;
    } cases[] = {
        {"absolute", QString::fromStdString(target), target},
        {"through a link and dots", QString::fromStdString(dir / "elsewhere/./../link/"), target},
        {"60 KB of dots", QString::fromStdString(winding), target},
        {"relative", QStringLiteral("target"), target},
        {"relative with dots", QStringLiteral("./../projects/target"), target},
        {"missing, absolute", QStringLiteral("/no/such/../folder"), std::string("/no/such/../folder")},
        {"missing, relative", QStringLiteral("missing/.."), dir / "projects/missing/.."},
        {"empty", QString(), std::nullopt},
    };
    // Missing paths come back unresolved: an absolute one exactly as given, dots kept, and a
    // relative one only prefixed with the current folder. An empty argument gives nothing.
    for (const auto& c : cases)
        EXPECT_EQ(SingleInstance::handedOverPath(c.argument), c.expected) << c.name;
    QDir::setCurrent(formerFolder);
}

// Only an absolute, existing directory reached without a symlink and closed to others counts, even
// when a final slash would make the link resolve. The final slash is dropped from the result.
TEST(HandoverSocketTest, TheRuntimeFolderCountsOnlyWhenItIsTheUsersOwnAndPrivate) {
    test::TempDir dir;
    const std::string own = dir.makeDir("own");
    ::chmod(own.c_str(), 0700);
    const std::string open = dir.makeDir("open");
    ::chmod(open.c_str(), 0755);
    const std::string file = dir.makeFile("file");
    ::chmod(file.c_str(), 0700);
    const std::string link = dir.makeSymlink("link", own);
    const struct {
        const char* name;
        std::optional<std::string> variable;
        std::optional<std::string> expected;
    } cases[] = {
        {"unset", std::nullopt, std::nullopt},
        {"empty", std::string(), std::nullopt},
        {"relative", std::string("own"), std::nullopt},
        {"missing", dir / "missing", std::nullopt},
        {"private", own, own},
        {"private, final slash", own + "/", own},
        {"open to others", open, std::nullopt},
        {"a file", file, std::nullopt},
        {"a link to a private folder", link, std::nullopt},
        {"a link with a final slash", link + "/", std::nullopt},
    };
    // nullptr stands for an unset variable, which is a separate case from an empty one.
    for (const auto& c : cases)
        EXPECT_EQ(SingleInstance::privateRuntimeFolder(c.variable ? c.variable->c_str() : nullptr),
                  c.expected)
            << c.name;
}

// Running as root, the folder can be handed to uid and gid 65534, which differ from the effective
// uid 0.
TEST(HandoverSocketTest, AnotherUsersRuntimeFolderDoesNotCount) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    test::TempDir dir;
    const std::string theirs = dir.makeDir("theirs");
    ASSERT_EQ(::chmod(theirs.c_str(), 0700), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_EQ(SingleInstance::privateRuntimeFolder(theirs.c_str()), std::nullopt);
}

// The descriptor is opened on state, and its number appears in the deep-folder path below.
TEST(HandoverSocketTest, TheSocketLivesInTheRuntimeFolderElseInTheStateFolderAlwaysWithinAnAddress) {
    test::TempDir dir;
    const std::string runtime = dir.makeDir("runtime");
    const std::string state = dir.makeDir("state");
    const std::string linked = dir.makeSymlink("linked", state);
    const int folder = ::open(state.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);

    // In the runtime folder, named after the state folder however it is reached.
    const QString inRuntime = SingleInstance::serverPath(runtime, state, folder);
    EXPECT_TRUE(inRuntime.startsWith(QString::fromStdString(runtime + "/ambertrove-")))
        << inRuntime.toStdString();
    // The expected size is the runtime folder plus "/ambertrove-" (12 characters) plus 24 more.
    EXPECT_EQ(inRuntime.size(), qsizetype(runtime.size() + 12 + 24));
    // The name follows the folder itself, not its spelling, so a symlink to state gives the same
    // path and another folder gives a different one.
    EXPECT_EQ(SingleInstance::serverPath(runtime, linked, folder), inRuntime);
    EXPECT_NE(SingleInstance::serverPath(runtime, dir.makeDir("other"), folder), inRuntime);

    // Without one, in the state folder.
    const QString inState = QString::fromStdString(state + "/Ambertrove.socket");
    EXPECT_EQ(SingleInstance::serverPath(std::nullopt, state, folder), inState);
    EXPECT_EQ(SingleInstance::serverPath(std::nullopt, state + "/", folder), inState);
    // A runtime folder too deep for an address leaves the socket in the state folder.
    EXPECT_EQ(SingleInstance::serverPath("/" + std::string(100, 'r'), state, folder), inState);
    // A state folder too deep is reached through its open descriptor.
    const std::string deep = dir.makeDir(std::string(120, 'd'));
    // The passed descriptor's number is used, so the address stays short however deep the folder
    // is.
    EXPECT_EQ(SingleInstance::serverPath(std::nullopt, deep, folder),
              QStringLiteral("/proc/self/fd/%1/Ambertrove.socket").arg(folder));
    ::close(folder);
}

TEST(HandoverSocketTest, AHolderWhoseEventLoopHasEndedHasALaterStartWaitUntilItHasEnded) {
    test::TempDir dir;
    const std::string state = dir.makeDir("state");
    ::chmod(state.c_str(), 0700);
    // With no path argument and a free folder, the first start becomes the owner.
    auto holder = std::make_unique<SingleInstance>(state, std::nullopt);
    ASSERT_EQ(holder->role(), SingleInstance::Role::owner);
    {
        const SingleInstance later(state, QStringLiteral("/"), 5000);
        EXPECT_EQ(later.role(), SingleInstance::Role::handedOver) << "answered while its loop runs";
    }
    // Quitting, the holder may still take a while to end (a run to stop, the state to save): what it took
    // now would never be carried out, and the folder is not free before its state is saved.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
    {
        // A start that waits no longer than the holder takes goes on in memory only.
        const SingleInstance later(state, QStringLiteral("/"), 300, 300);
        EXPECT_EQ(later.role(), SingleInstance::Role::memoryOnly);
    }
    // One that may wait takes the folder once the holder has ended, however long after its answer's time.
    std::future<SingleInstance::Role> later = std::async(std::launch::async, [&state] {
        const SingleInstance waiting(state, QStringLiteral("/"), 300, 30000);
        return waiting.role();
    });
    // Still pending after 1500 ms means it waited well past its 300 ms for an answer.
    EXPECT_EQ(later.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout)
        << "the later start did not wait for the holder to end";
    // Destroying the holder frees the folder, and the waiting start takes it.
    holder.reset();
    EXPECT_EQ(later.get(), SingleInstance::Role::owner);
}

// The environment variable `name` unset for as long as this lives.
class WithoutVariable {
public:
    // Records whether the variable was set, and its value, before unsetting it, so the destructor
    // restores only a variable that existed.
    explicit WithoutVariable(const char* name)
        : m_name(name)
        , m_value(qgetenv(name))
        , m_set(qEnvironmentVariableIsSet(name)) {
        qunsetenv(name);
    }
    ~WithoutVariable() {
        if (m_set)
            qputenv(m_name, m_value);
    }
    WithoutVariable(const WithoutVariable&) = delete;
    WithoutVariable& operator=(const WithoutVariable&) = delete;

private:
    // Only the pointer is kept, so the name passed in must outlive this object, as a string
    // literal does.
    const char* m_name;
    QByteArray m_value;
    bool m_set;
};

// Names are checked for count, uniqueness, and a "ambertrove-<euid>-" prefix. They stay the same
// for a final slash, a link to the folder, and a path through a linked parent. Another folder
// shares none of them.
TEST(HandoverSocketTest, AStateFolderHasItsNamesWhateverPathReachesItAndOnceItIsGone) {
    test::TempDir dir;
    const std::string state = dir.makeDir("state");
    const std::vector<QByteArray> names = SingleInstance::rendezvousNames(state);
    ASSERT_EQ(names.size(), std::size_t(SingleInstance::kRendezvousNames));
    for (const QByteArray& name : names) {
        EXPECT_TRUE(name.startsWith("ambertrove-" + QByteArray::number(::geteuid()) + '-'))
            << name.constData();
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1);
    }
    EXPECT_EQ(SingleInstance::rendezvousNames(state + "/"), names);
    EXPECT_EQ(SingleInstance::rendezvousNames(dir.makeSymlink("linked", state)), names);
    EXPECT_EQ(SingleInstance::rendezvousNames(dir.makeSymlink("parent", dir.path()) + "/state"), names);
    const std::vector<QByteArray> other = SingleInstance::rendezvousNames(dir.makeDir("other"));
    EXPECT_TRUE(std::none_of(other.begin(), other.end(), [&](const QByteArray& name) {
        return std::count(names.begin(), names.end(), name) > 0;
    }));
    test::removeTree(state);
    // The names come back unchanged after the folder is removed, so a later start can still
    // compute where the holder listens.
    EXPECT_EQ(SingleInstance::rendezvousNames(state), names);
}

// Without a runtime folder the socket lives in the state folder, and goes with it: a later start still
// finds the holder by the folder's name, rather than make the folder again and take it.
TEST(HandoverSocketTest, ALaterStartFindsTheHolderWithoutARuntimeFolderAndWithTheStateFolderGone) {
    // With XDG_RUNTIME_DIR unset, the socket path goes into the state folder, which removeTree
    // then deletes.
    const WithoutVariable runtime("XDG_RUNTIME_DIR");
    test::TempDir dir;
    const std::string state = dir.makeDir("state");
    ::chmod(state.c_str(), 0700);
    const SingleInstance holder(state, std::nullopt);
    ASSERT_EQ(holder.role(), SingleInstance::Role::owner);
    test::removeTree(state);
    const SingleInstance later(state, QStringLiteral("/"), 5000);
    EXPECT_EQ(later.role(), SingleInstance::Role::handedOver);
}

// Binds `name` in the abstract namespace in a child process that then runs as `uid` and never answers.
class NameTaken {
public:
    // The child binds while still root, then drops its groups, gid and uid, and only then listens.
    // It writes 'L' once listening, and any failed step ends it with _exit(2).
    NameTaken(const QByteArray& name, uid_t uid) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        m_child = ::fork();
        if (m_child < 0)
            throw std::runtime_error("no child");
        if (m_child == 0) {
            // Zero-initialising leaves sun_path[0] as NUL, which puts the name in the abstract
            // namespace. The length counts that byte and the name, with no terminator.
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, name.constData(), std::size_t(name.size()));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 ||
                ::bind(fd, reinterpret_cast<const sockaddr*>(&address),
                       socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(name.size()))) != 0 ||
                ::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                ::setresuid(uid, uid, uid) != 0 || ::listen(fd, 16) != 0 || ::write(ready[1], "L", 1) != 1)
                ::_exit(2);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char mark = 0;
        const bool listening = ::read(ready[0], &mark, 1) == 1 && mark == 'L';
        ::close(ready[0]);
        if (!listening)
            throw std::runtime_error("the name was not taken");
    }
    // SIGKILL ends the pausing child, and waitpid reaps it, so no zombie outlives the test.
    ~NameTaken() {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
    NameTaken(const NameTaken&) = delete;
    NameTaken& operator=(const NameTaken&) = delete;

private:
    pid_t m_child = -1;
};

// Another user may bind the folder's first name before the holder starts: the holder listens at the next,
// and a later start finds it there, never taking the other user's socket for it.
TEST(HandoverSocketTest, AnotherUserOnTheFirstNameNeitherHidesTheHolderNorPosesAsIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a socket of another user needs root";
    const WithoutVariable runtime("XDG_RUNTIME_DIR");
    test::TempDir dir;
    const std::string state = dir.makeDir("state");
    ::chmod(state.c_str(), 0700);
    // The first name is taken by user 65534 before the holder starts, so the holder must listen at
    // a later one.
    const NameTaken taken(SingleInstance::rendezvousNames(state).front(), 65534);
    const SingleInstance holder(state, std::nullopt);
    ASSERT_EQ(holder.role(), SingleInstance::Role::owner);
    // Removing the state folder leaves the abstract names as the only way to reach the holder.
    test::removeTree(state);
    const SingleInstance later(state, QStringLiteral("/"), 5000);
    EXPECT_EQ(later.role(), SingleInstance::Role::handedOver);
}

} // namespace
} // namespace ambertrove
