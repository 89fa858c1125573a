/*
 * Exercises the platform layer through real Qt widgets and backends that record their calls. File
 * dialogs open without blocking and answer their callback once, only after the dialog is gone.
 * Reveal asks the file manager with a percent-encoded file URI, falls back to opening the parent
 * folder, and reports only when both fail. PreviewContent sorts a path into image, text or facts
 * without running it, shows no date for near-zero times, and stops at cancellation points.
 * PreviewWindow reuses one window, loads each item in the background and shows only the newest
 * request.
 */
#include "WidgetTestSupport.hpp"

#include "platform/Clipboard.hpp"
#include "platform/FileDialogs.hpp"
#include "platform/PreviewContent.hpp"
#include "platform/PreviewWindow.hpp"
#include "platform/QtPlatformServices.hpp"
#include "platform/Reveal.hpp"
#include "support/TempDir.hpp"

#include <QAccessible>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

namespace ambertrove {
namespace {

using test::TempDir;

// The fixture adds nothing and reuses WidgetTest's setup.
class PlatformServices : public test::WidgetTest {};

// A short converter for the many std::string paths passed to Qt.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// ---- File dialogs ----

TEST_F(PlatformServices, AFolderDialogAnsweredInTheTestCallsBackWithThePath) {
    // The dialog is found as a child of the window, so the test can inspect its settings and
    // accept it by hand.
    TempDir dir;
    const QString chosen = q(dir.makeDir("Projects"));
    QWidget window;
    std::optional<QString> answer;
    int calls = 0;
    FileDialogs::FolderRequest request;
    request.message = QStringLiteral("Scan a folder or mounted drive.");
    request.acceptLabel = QStringLiteral("Scan folder");
    request.directory = q(dir.path());
    // At the answer the dialog, whose destructor writes its own settings, is gone.
    bool dialogGoneAtAnswer = false;
    FileDialogs::chooseFolder(&window, request, [&](std::optional<QString> path) {
        answer = std::move(path);
        ++calls;
        // The window has no child widgets left only if the dialog has already been destroyed when
        // the callback runs.
        dialogGoneAtAnswer = window.findChildren<QWidget*>().isEmpty();
    });
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible()) << "opened with open(), not run modally";
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Scan a folder or mounted drive."));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Scan folder"));
    EXPECT_EQ(calls, 0);
    dialog->selectFile(chosen);
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog's own accept() checks the choice
    // The answer comes once the dialog is gone, its own settings written: what the answer starts (a scan
    // of the home folder) never sees them appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; })) << "no answer";
    EXPECT_TRUE(dialogGoneAtAnswer);
    EXPECT_EQ(answer, chosen);
    // Pending events are processed once more, so a second, late callback would show up as calls ==
    // 2.
    QTest::qWait(0);
    EXPECT_EQ(calls, 1) << "once";
}

TEST_F(PlatformServices, ACancelledDialogCallsBackWithNothing) {
    TempDir dir;
    QWidget window;
    // The answer starts non-empty, so an empty optional afterwards proves the callback itself
    // cleared it.
    std::optional<QString> answer = QStringLiteral("unchanged");
    int calls = 0;
    FileDialogs::chooseBackupFolder(&window, q(dir.path()), [&](std::optional<QString> path) {
        answer = std::move(path);
        ++calls;
    });
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose a backup folder"));
    // In button text "&&" shows one ampersand, since a single '&' would mark a mnemonic.
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Back up && Move to Trash"));
    EXPECT_EQ(dialog->directory().absolutePath(), q(dir.path()));
    // The message is a QLabel found by its object name, not the window title.
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("ambertroveDialogMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Files will be copied here, verified, then moved to Trash."));
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; })) << "no answer";
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(answer.has_value());
}

// The proposed file name is already selected in the given folder before the user does anything.
TEST_F(PlatformServices, ASaveDialogProposesTheNameAndAnswersWithTheFile) {
    TempDir dir;
    QWidget window;
    std::optional<QString> answer;
    int calls = 0;
    FileDialogs::chooseSaveFile(&window, QStringLiteral("Ambertrove-files.csv"), q(dir.path()),
                                [&](std::optional<QString> path) {
                                    answer = std::move(path);
                                    ++calls;
                                });
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->directory().absolutePath(), q(dir.path())) << "not the process's working folder";
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    EXPECT_TRUE(dialog->selectedFiles().first().endsWith(QStringLiteral("/Ambertrove-files.csv")));
    const QString target = q(dir / "Ambertrove-files.csv");
    dialog->selectFile(target);
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog's own accept() checks the choice
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; })) << "no answer";
    EXPECT_EQ(answer, target);
}

// ---- Clipboard ----

TEST_F(PlatformServices, CopyTextReplacesTheClipboard) {
    // The clipboard is filled first, so the check proves its old text was replaced. The text
    // carries markup and '&', which must be copied as they are.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Clipboard::copyText(QStringLiteral("/Users/u/<b>x</b> & y"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/Users/u/<b>x</b> & y"));
}

// ---- Reveal ----

struct FakeDesktop {
    // Every URI list passed to showItems, in order.
    QStringList shownUris;
    QList<QUrl> opened;
    // The answer callback that showItems held back when the backend was built with no immediate
    // answer.
    std::function<void(bool)> pending;

    // With true or false, showItems answers during the call. With nullopt, the answer waits in
    // pending until the test calls it. openUrl records the URL and always reports success.
    Reveal::Backend backend(std::optional<bool> answerAtOnce) {
        Reveal::Backend b;
        b.showItems = [this, answerAtOnce](const QStringList& uris, std::function<void(bool)> answered) {
            shownUris << uris;
            if (answerAtOnce)
                answered(*answerAtOnce);
            else
                pending = std::move(answered);
        };
        b.openUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        return b;
    }
};

TEST_F(PlatformServices, RevealAsksTheFileManagerWithTheFileUri) {
    FakeDesktop desktop;
    const Reveal reveal(desktop.backend(true));
    std::optional<Reveal::Outcome> outcome;
    reveal.reveal(QStringLiteral("/home/u/a b#c.txt"), [&](Reveal::Outcome o) { outcome = o; });
    // The space and '#' are percent-encoded (%20, %23), so the '#' is not read as a fragment.
    EXPECT_EQ(desktop.shownUris, QStringList{QStringLiteral("file:///home/u/a%20b%23c.txt")});
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_EQ(outcome, Reveal::Outcome::shownByFileManager);
}

TEST_F(PlatformServices, RevealOpensTheParentFolderWhenNoFileManagerAnswers) {
    FakeDesktop desktop;
    const Reveal reveal(desktop.backend(std::nullopt));
    std::optional<Reveal::Outcome> outcome;
    reveal.reveal(QStringLiteral("/home/u/Projects/report.pdf"), [&](Reveal::Outcome o) { outcome = o; });
    EXPECT_FALSE(outcome.has_value()) << "the answer comes later";
    ASSERT_TRUE(desktop.pending);
    // Only a negative answer triggers the fallback, which opens the file's parent folder:
    // "/home/u/Projects" for "/home/u/Projects/report.pdf".
    desktop.pending(false);
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/u/Projects"))});
    EXPECT_EQ(outcome, Reveal::Outcome::openedParentFolder);
}

TEST_F(PlatformServices, RevealWithoutAnyBusFallsBackAtOnce) {
    FakeDesktop desktop;
    Reveal::Backend backend = desktop.backend(false);
    // With no showItems at all, the fallback runs during the call. For "/" the folder opened is
    // "/" itself.
    backend.showItems = nullptr;
    const Reveal reveal(backend);
    std::optional<Reveal::Outcome> outcome;
    reveal.reveal(QStringLiteral("/"), [&](Reveal::Outcome o) { outcome = o; });
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/"))});
    EXPECT_EQ(outcome, Reveal::Outcome::openedParentFolder);
}

TEST_F(PlatformServices, ARevealThatNoWayShowsIsReportedWithItsPath) {
    FakeDesktop desktop;
    Reveal::Backend backend = desktop.backend(false);
    backend.openUrl = [](const QUrl&) {
        return false;
    }; // no launcher for folders either
    QtPlatformServices services{Reveal(backend)};
    std::vector<QString> reports;
    services.setFailureReport([&](const QString& sentence) { reports.push_back(sentence); });
    // Both ways fail here, so the failure report gets one sentence quoting the path as it is,
    // ampersand included.
    services.reveal("/home/u/Tom & Jerry");
    EXPECT_EQ(reports,
              std::vector<QString>{QStringLiteral("No file manager could show “/home/u/Tom & Jerry”.")});

    backend.openUrl = [](const QUrl&) {
        return true;
    };
    QtPlatformServices working{Reveal(backend)};
    working.setFailureReport([&](const QString& sentence) { reports.push_back(sentence); });
    // Only openUrl succeeds this time, so the parent folder is opened and no second report is
    // added.
    working.reveal("/home/u/a");
    EXPECT_EQ(reports.size(), 1U) << "a folder opened in its place is no failure";
}

TEST_F(PlatformServices, TheFolderDialogOpensWhereTheControllerSays) {
    TempDir dir;
    QWidget window;
    QtPlatformServices services;
    services.setWindow(&window);
    // The third argument sets where the dialog starts browsing, here a folder made inside the
    // temporary directory.
    services.chooseFolderWithPrompt(QStringLiteral("Open folder"),
                                    QStringLiteral("Open a folder from the current scan."),
                                    dir.makeDir("in view"), [](std::optional<std::string>) {});
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), q(dir / "in view"));
    dialog->reject();
}

// The window of a folder choice is titled by what the folder is for, as its button is, never by the
// sentence that the dialog shows as its message.
TEST_F(PlatformServices, AFolderDialogIsTitledByWhatItIsForAndShowsItsMessage) {
    TempDir dir;
    QWidget window;
    QtPlatformServices services;
    services.setWindow(&window);
    struct Case {
        QString prompt;
        QString message;
    };
    for (const Case& c :
         {Case{QStringLiteral("Find duplicates"), QStringLiteral("Open a folder from the current scan.")},
          Case{QStringLiteral("Scan folder"), QStringLiteral("Scan a folder or mounted drive.")},
          Case{QStringLiteral("Open folder"), QStringLiteral("Open a folder from the current scan.")}}) {
        SCOPED_TRACE(c.prompt.toStdString());
        services.chooseFolderWithPrompt(c.prompt, c.message, dir.path(), [](std::optional<std::string>) {});
        auto* dialog = window.findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), c.prompt);
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), c.prompt);
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("ambertroveDialogMessage"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), c.message);
        dialog->reject();
        // Gone before the next one opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(window.findChild<QFileDialog*>(), nullptr);
    }
}

// ---- Preview ----

void writeFile(const std::string& path, const std::string& contents, mode_t mode = 0644) {
    // The file is written first and then chmod sets the exact mode, so the creation mask does not
    // affect it.
    std::ofstream(path, std::ios::binary) << contents;
    ::chmod(path.c_str(), mode);
}

// Every executable file here would touch marker if it were run, so ran() tells whether anything
// was executed. The fifo and the empty file check reads that must yield only facts.
struct Fixture {
    TempDir dir;
    std::string marker = dir / "ran";
    std::string image = dir / "picture.png";
    std::string script = dir / "run-me.sh";
    std::string desktopEntry = dir / "launcher.desktop";
    std::string binary = dir / "program";
    std::string longText = dir / "long.txt";
    std::string folder = dir.makeDir("Folder");
    std::string fifo = dir / "pipe";
    std::string empty = dir / "empty";

    Fixture() {
        // A 40 by 30 solid image that the image checks measure.
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(QColor(0x48, 0x7B, 0x96));
        picture.save(QString::fromStdString(image));
        writeFile(script, "#!/bin/sh\ntouch '" + marker + "'\n", 0755);
        writeFile(desktopEntry,
                  "[Desktop Entry]\nType=Application\nName=Launcher\nExec=/bin/sh -c 'touch " + marker +
                      "'\n",
                  0755);
        // The two adjacent literals stop the hex escape from swallowing the letter after it. The
        // zero padding and the script line after it make a binary that must still be shown as
        // facts.
        std::string elf("\x7f"
                        "ELF\x02\x01\x01",
                        7);
        elf += std::string(64, '\0');
        elf += "#!/bin/sh\ntouch " + marker;
        writeFile(binary, elf, 0755);
        std::string text;
        // The text grows past 100 * 1024 bytes, which the test expects load() to cut short and
        // flag as truncated.
        while (text.size() < 100 * 1024)
            text += "line of text ✓\n";
        writeFile(longText, text);
        ::mkfifo(fifo.c_str(), 0644);
        writeFile(empty, "");
    }

    [[nodiscard]] bool ran() const { return QFile::exists(QString::fromStdString(marker)); }
};

TEST_F(PlatformServices, PreviewContentIsAnImageTextOrFactsAndNeverRuns) {
    Fixture f;
    struct Case {
        std::string path;
        PreviewContent::Kind kind;
        const char* startsWith;
    };
    // An empty startsWith means the content must carry no text at all.
    const Case cases[] = {
        {f.image, PreviewContent::Kind::image, ""},
        {f.script, PreviewContent::Kind::text, "#!/bin/sh\ntouch"},
        {f.desktopEntry, PreviewContent::Kind::text, "[Desktop Entry]"},
        {f.binary, PreviewContent::Kind::facts, ""},
        {f.longText, PreviewContent::Kind::text, "line of text ✓\n"},
        {f.folder, PreviewContent::Kind::facts, ""},
        {f.fifo, PreviewContent::Kind::facts, ""},
        {f.empty, PreviewContent::Kind::facts, ""},
        {f.dir / "missing", PreviewContent::Kind::facts, ""},
    };
    for (const Case& c : cases) {
        const PreviewContent content = PreviewContent::load(q(c.path));
        EXPECT_EQ(content.kind, c.kind) << c.path;
        if (*c.startsWith == '\0')
            EXPECT_TRUE(content.text.isEmpty()) << c.path;
        else
            EXPECT_TRUE(content.text.startsWith(QString::fromUtf8(c.startsWith))) << c.path;
        // Every path, even a missing one, must yield facts that start with Name set to the file's
        // name.
        ASSERT_FALSE(content.facts.isEmpty()) << c.path;
        EXPECT_EQ(content.facts[0].first, QStringLiteral("Name"));
        EXPECT_EQ(content.facts[0].second, QFileInfo(q(c.path)).fileName());
    }
    EXPECT_FALSE(f.ran()) << "nothing was executed";

    const PreviewContent image = PreviewContent::load(q(f.image));
    EXPECT_EQ(image.image.size(), QSize(40, 30));
    const PreviewContent text = PreviewContent::load(q(f.longText));
    EXPECT_TRUE(text.textTruncated);
    EXPECT_LE(text.text.toUtf8().size(), PreviewContent::kTextBytes);
    // The size passed in, 123456, is shown as "123 KB". A base of 1024 would give 120, so the unit
    // is 1000 bytes.
    const PreviewContent folder = PreviewContent::load(q(f.folder), 123456);
    EXPECT_TRUE(folder.facts.contains(qMakePair(QStringLiteral("Kind"), QStringLiteral("Folder"))));
    EXPECT_TRUE(folder.facts.contains(qMakePair(QStringLiteral("Size"), QStringLiteral("123 KB"))));
    const PreviewContent binary = PreviewContent::load(q(f.binary));
    const std::int64_t binarySize = QFileInfo(q(f.binary)).size();
    // A file's own size is shown exactly, in bytes.
    EXPECT_TRUE(binary.facts.contains(
        qMakePair(QStringLiteral("Size"), QString::number(binarySize) + QStringLiteral(" bytes"))));
    EXPECT_FALSE(PreviewContent::load(q(f.dir / "missing")).error.isEmpty());
}

// The modification time as a date only from the epoch's second day on: a time of 0, or one before or just
// after the epoch, is what an unset or zeroed time reads as, and shows as no date. The time of the item
// itself counts, a link's or its target's alike.
TEST_F(PlatformServices, PreviewContentShowsNoDateBeforeTheFirstRealSecond) {
    TempDir dir;
    const auto modifiedOf = [](const PreviewContent& content) {
        for (const auto& [label, value] : content.facts)
            if (label == QStringLiteral("Modified"))
                return value;
        return QStringLiteral("(none)");
    };
    const auto dated = [](std::int64_t seconds) {
        return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat);
    };
    struct Case {
        const char* name;
        std::int64_t seconds;
        QString shown;
    };
    // 86'399 is the last second of the epoch's first day and shows "—". 86'400 is the first second
    // of the second day and is the first to show a date.
    const std::vector<Case> cases{
        {"zero", 0, QStringLiteral("—")},
        {"before the epoch", -86'400 * 365, QStringLiteral("—")},
        {"the epoch's first day", 86'399, QStringLiteral("—")},
        {"the epoch's second day", 86'400, dated(86'400)},
        {"a day in 2024", 1'709'294'400, dated(1'709'294'400)},
    };
    for (const Case& c : cases) {
        for (const bool folder : {false, true}) {
            const std::string path =
                folder ? dir.makeDir(std::string(c.name) + " folder") : dir / (std::string(c.name) + ".txt");
            if (!folder)
                writeFile(path, "text");
            // The access and modification times are both set to the case's seconds. Flags 0 means
            // a link would be followed to its target.
            const struct timespec times[2] = {{c.seconds, 0}, {c.seconds, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << c.name;
            EXPECT_EQ(modifiedOf(PreviewContent::load(q(path))), c.shown)
                << c.name << (folder ? " folder" : "");
        }
    }
}

// A read nobody waits for any more (a newer request, the window's end) stops before the image's long part:
// before it is read whole, and before it is decoded.
TEST_F(PlatformServices, AStoppedPreviewReadDecodesNoImage) {
    Fixture f;
    int polls = 0;
    // This cancellation never asks to stop and only counts how often it is polled. A whole image
    // load polls it exactly twice.
    const PreviewContent whole =
        PreviewContent::load(q(f.image), std::nullopt, TaskCancellation([&] { return ++polls < 0; }));
    EXPECT_EQ(whole.kind, PreviewContent::Kind::image);
    EXPECT_EQ(polls, 2);
    // Stopping at the first or the second poll leaves a facts result with no decoded image, and
    // nothing is polled after the stop.
    for (int stopAt = 1; stopAt <= 2; ++stopAt) {
        int seen = 0;
        const PreviewContent stopped = PreviewContent::load(
            q(f.image), std::nullopt, TaskCancellation([&] { return ++seen >= stopAt; }));
        EXPECT_EQ(stopped.kind, PreviewContent::Kind::facts) << stopAt;
        EXPECT_TRUE(stopped.image.isNull()) << stopAt;
        EXPECT_EQ(seen, stopAt);
    }
}

// Waits until the spy has seen `count` signals in all (one may already have arrived).
bool waitForCount(QSignalSpy& spy, int count) {
    // One wait may bring just one signal, so it loops until the total is reached. It gives up and
    // returns false after ten seconds with no new signal.
    while (spy.size() < count)
        if (!spy.wait(10000))
            return false;
    return true;
}

TEST_F(PlatformServices, OnePreviewWindowShowsEachItemInTurn) {
    Fixture f;
    PreviewWindow window;
    QSignalSpy shown(&window, &PreviewWindow::contentShown);

    window.preview(q(f.script));
    // preview() returns before the content is read, so the window is still loading until
    // contentShown arrives.
    EXPECT_EQ(window.state(), PreviewWindow::State::loading);
    ASSERT_TRUE(waitForCount(shown, 1));
    EXPECT_EQ(window.shownPage(), PreviewContent::Kind::text);
    EXPECT_TRUE(window.shownText().startsWith(QStringLiteral("#!/bin/sh")));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("run-me.sh"));
    test::savePicture(test::settledPicture(window), QStringLiteral("preview-text"));

    window.preview(q(f.image));
    ASSERT_TRUE(waitForCount(shown, 2));
    EXPECT_EQ(window.shownPage(), PreviewContent::Kind::image);
    EXPECT_EQ(window.shownImageSize(), QSize(40, 30));
    test::savePicture(test::settledPicture(window), QStringLiteral("preview-image"));

    window.preview(q(f.binary));
    ASSERT_TRUE(waitForCount(shown, 3));
    EXPECT_EQ(window.shownPage(), PreviewContent::Kind::facts);
    test::savePicture(test::settledPicture(window), QStringLiteral("preview-facts"));

    window.preview(q(f.desktopEntry));
    ASSERT_TRUE(waitForCount(shown, 4));
    EXPECT_EQ(window.shownPage(), PreviewContent::Kind::text);
    // The desktop entry is shown as text, and its Exec line never runs.
    EXPECT_FALSE(f.ran());
}

// The shown pictures under `element` a reader reaches by walking the tree, as "name" each.
void shownPictures(QAccessibleInterface* element, QStringList& names) {
    // An invisible element hides its whole subtree, so the walk stops there without visiting its
    // children.
    if (!element || element->state().invisible)
        return;
    if (element->role() == QAccessible::Graphic)
        names.push_back(element->text(QAccessible::Name));
    for (int i = 0; i < element->childCount(); ++i)
        shownPictures(element->child(i), names);
}

// A reader hears the previewed image as the file it is, whichever file that is.
TEST_F(PlatformServices, ThePreviewsImageIsNamedAfterItsFile) {
    Fixture f;
    const std::string other = f.dir / "holiday photo.jpg";
    QImage(20, 10, QImage::Format_RGB32).save(q(other));
    PreviewWindow window;
    QSignalSpy shown(&window, &PreviewWindow::contentShown);
    int count = 0;
    for (const std::string& image : {f.image, other}) {
        window.preview(q(image));
        ASSERT_TRUE(waitForCount(shown, ++count));
        ASSERT_EQ(window.shownPage(), PreviewContent::Kind::image);
        QStringList names;
        shownPictures(QAccessible::queryAccessibleInterface(&window), names);
        // The names are joined with '|', so an extra or missing picture makes the comparison fail.
        EXPECT_EQ(names.join(u'|').toStdString(), QFileInfo(q(image)).fileName().toStdString());
    }
}

TEST_F(PlatformServices, ANewerPreviewSupersedesOneStillLoading) {
    Fixture f;
    PreviewWindow window;
    QSignalSpy shown(&window, &PreviewWindow::contentShown);
    window.preview(q(f.longText));
    // The image is requested while the long text still loads. The first contentShown must already
    // be the image's, so the older result is never shown.
    window.preview(q(f.image));
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_EQ(window.path(), q(f.image));
    EXPECT_EQ(window.content().path, q(f.image));
    EXPECT_EQ(window.shownPage(), PreviewContent::Kind::image);
}

} // namespace
} // namespace ambertrove
