// The real program moving a few thousand staged files to the Trash while a later start hands it a folder to
// scan: the later start ends as handed over, and the folder is scanned once the run has ended, not
// dropped.
#include "support/TempDir.hpp"
#include "window/ProbedWindow.hpp"

#include "RunFolders.hpp"

#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace ambertrove {
namespace {

using test::ProbedWindow;

// Enough for many batches, so that the handover lands while the run moves.
constexpr int kItems = 5000;

QJsonObject modelOf(const QJsonObject& state) {
    return state[QStringLiteral("model")].toObject();
}

bool cleaning(const QJsonObject& state) {
    return modelOf(state)[QStringLiteral("cleaning")].toBool();
}

TEST(CleanupRunHandOverTest, AFolderHandedOverDuringARunIsScannedOnceTheRunEnds) {
    QString why;
    if (!test::SessionBus::available(&why))
        GTEST_SKIP() << why.toStdString();
    test::TempDir folder;
    const test::SessionBus bus(QString::fromStdString(folder.path()), 30000);
    const std::string home = folder.makeDir("home");
    const std::string data = folder.makeDir("home/.local/share");
    const std::string docs = folder / "home/docs";
    const std::string state = folder / "state";
    const std::string runtime = folder.makeDir("run");
    ::chmod(runtime.c_str(), 0700);
    const std::string other = folder.makeDir("home/other");
    folder.makeFile("home/other/notes.txt", "notes");
    ASSERT_NO_FATAL_FAILURE(test::stageFiles(docs, kItems, home, data, state));
    const QProcessEnvironment environment = test::programEnvironment(home, data, runtime, state, bus);
    const auto trashed = [&] {
        return test::listing(data + "/Trash/files").size();
    };

    // The holder reviews its queue as it starts and confirms it, as a person pressing "Move to Trash"
    // would.
    QProcessEnvironment running = environment;
    running.insert(QStringLiteral("AmbertroveTestCleanupRun"), QStringLiteral("queue"));
    ProbedWindow holder(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, running);
    holder.waitFor(
        QStringLiteral("the run to move its first items"),
        [&](const QJsonObject& s) { return cleaning(s) && trashed() > 0; }, 60000);

    QProcess later;
    later.setProcessEnvironment(environment);
    later.start(QStringLiteral(AMBERTROVE_EXECUTABLE),
                {QStringLiteral("--scan"), QString::fromStdString(other)});
    ASSERT_TRUE(later.waitForFinished(10000)) << "the later start was not answered";
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    const std::size_t movedWhenAsked = trashed();
    const QJsonObject asked = holder.state();
    std::cout << "Handed over after " << movedWhenAsked << " of " << kItems << " items had moved."
              << std::endl;
    ASSERT_LT(movedWhenAsked, std::size_t(kItems)) << "the run ended before the folder was handed over";
    // While the run goes on, the window says the scan waits for it.
    if (cleaning(asked)) {
        EXPECT_EQ(modelOf(asked)[QStringLiteral("notice")].toString(),
                  QStringLiteral("The scan of “other” starts when the cleanup ends."));
        EXPECT_FALSE(modelOf(asked)[QStringLiteral("scanning")].toBool());
    }

    const QJsonObject scanned = holder.waitFor(
        QStringLiteral("the handed-over folder to be scanned after the run"),
        [&](const QJsonObject& s) {
            const QJsonObject model = modelOf(s);
            return !cleaning(s) && model[QStringLiteral("rootPath")].toString().toStdString() == other &&
                   model[QStringLiteral("hasScan")].toBool() && !model[QStringLiteral("scanning")].toBool();
        },
        120000);
    // The run went to its end first: every item moved and receipted.
    EXPECT_EQ(trashed(), std::size_t(kItems));
    EXPECT_EQ(modelOf(scanned)[QStringLiteral("receipts")].toArray().size(), kItems);
    EXPECT_EQ(modelOf(scanned)[QStringLiteral("queue")].toArray().size(), 0);
    holder.stop();
    EXPECT_EQ(holder.waitForExit(30000), std::optional<int>(0));
}

} // namespace
} // namespace ambertrove
