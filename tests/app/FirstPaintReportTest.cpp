// The first paint's report for benchmarks: one line with the monotonic time, written once after the first
// frame, and nothing at all unless asked for.
#include "testprobe/FirstPaintReport.hpp"
#include "platform/AtomicFile.hpp"
#include "support/ScopedVariable.hpp"
#include "support/TempDir.hpp"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace ambertrove::test {
namespace {

// Reads the steady clock as a nanosecond count since its epoch, so the test can bound the reported
// time by readings taken before and after the window is shown.
long long steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TEST(FirstPaintReportTest, WritesTheTimeOfTheFirstFrameOnce) {
    TempDir folder;
    const std::string path = folder / "first-paint";
    // While `variable` lives, the variable named by kVariable holds the report's path;
    // installFromEnvironment below reads it to decide whether to add a report to the window.
    const ScopedVariable variable(FirstPaintReport::kVariable, path);
    QWidget window;
    window.resize(240, 160);
    FirstPaintReport::installFromEnvironment(window);
    auto* report = window.findChild<FirstPaintReport*>();
    ASSERT_NE(report, nullptr);
    // The report's destruction is what the test waits on as the sign that it has written its line.
    QSignalSpy gone(report, &QObject::destroyed);

    const long long before = steadyNanoseconds();
    window.show();
    // Waits up to 10,000 ms for the report to go; the time it writes falls between `before` and
    // `after`.
    ASSERT_TRUE(gone.wait(10'000));
    const long long after = steadyNanoseconds();

    const std::string text = readWholeFile(path);
    const std::string prefix = "first_paint_ns=";
    ASSERT_TRUE(text.starts_with(prefix)) << text;
    ASSERT_TRUE(text.ends_with("\n")) << text;
    // The only newline is the last character, so the file holds exactly one line.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    // std::stoll reads the digits after "first_paint_ns=" and stops at the trailing newline.
    const long long painted = std::stoll(text.substr(prefix.size()));
    EXPECT_GE(painted, before);
    EXPECT_LE(painted, after);

    // Later frames write nothing.
    std::filesystem::remove(path);
    // Both a queued update and an immediate repaint, with processEvents to run the queued one, so
    // no later frame can bring the file back.
    window.update();
    window.repaint();
    QCoreApplication::processEvents();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// An empty value counts as not asked for: no report object is added to the window.
TEST(FirstPaintReportTest, AnEmptyVariableInstallsNothing) {
    const ScopedVariable variable(FirstPaintReport::kVariable, "");
    QWidget window;
    FirstPaintReport::installFromEnvironment(window);
    EXPECT_EQ(window.findChild<FirstPaintReport*>(), nullptr);
}

} // namespace
} // namespace ambertrove::test
