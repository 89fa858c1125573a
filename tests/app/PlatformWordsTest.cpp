// The platform's own words: no text the program shows names the Mac, its file manager, its file system or
// its Command key; the shortcuts named in texts are the keys bound, as this platform writes them.

#include "WindowTestSupport.hpp"

#include "base/PlatformWords.hpp"
#include "controller/AppSection.hpp"
#include "controller/RawValueEnum.hpp"
#include "controller/StorageView.hpp"
#include "shell/ContentView.hpp"
#include "shell/MainWindow.hpp"
#include "shell/NoticeBanner.hpp"
#include "shell/SettingsWindow.hpp"
#include "shell/Sidebar.hpp"
#include "widgets/TroveButton.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace ambertrove::test {
namespace {

// The Mac's words, its maker's name among them, its privacy setting, its viewer and its formatter's zero.
const QRegularExpression kMacWords(
    QStringLiteral("\\bMac\\b|Macintosh|Finder|macOS|iCloud|APFS|⌘|"
                   "Privacy & Security|System Settings|Full Disk Access|Put Back|purgeable|full-Mac|"
                   "\\bApple\\b|Quick Look|\\bReveal\\b|Zero KB"));

// The one sentence allowed to name macOS: where the snapshots it lists exist.
bool allowed(const QString& text) {
    return text == QString::fromUtf8(PlatformWords::kNoTimeMachine);
}

// The string literals of a C++ source (comments skipped, escapes kept as written).
QStringList literalsOf(const QString& source) {
    QStringList out;
    enum class State { code, string, character, lineComment, blockComment } state = State::code;
    QString current;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        const QChar next = i + 1 < source.size() ? source[i + 1] : QChar();
        switch (state) {
        case State::code:
            if (c == u'#' && (i == 0 || source[i - 1] == u'\n'))
                state = State::lineComment; // a preprocessor line: its names are file names, not texts
            else if (c == u'/' && next == u'/')
                state = State::lineComment;
            else if (c == u'/' && next == u'*')
                state = State::blockComment;
            else if (c == u'"')
                state = State::string;
            else if (c == u'\'' && !(i > 0 && source[i - 1].isDigit())) // not a digit separator
                state = State::character;
            break;
        case State::string:
            if (c == u'\\') {
                current += c;
                current += next;
                ++i;
            } else if (c == u'"') {
                out.push_back(current);
                current.clear();
                state = State::code;
            } else {
                current += c;
            }
            break;
        case State::character:
            if (c == u'\\')
                ++i;
            else if (c == u'\'')
                state = State::code;
            break;
        case State::lineComment:
            if (c == u'\n')
                state = State::code;
            break;
        case State::blockComment:
            if (c == u'*' && next == u'/') {
                state = State::code;
                ++i;
            }
            break;
        }
    }
    return out;
}

// One source file of the program and the string literals in it.
struct SourceLiterals {
    QString path;
    QStringList literals;
};

// Appends every source file of the program (Ambertrove and AmbertroveCore) to `out`.
void readProgramLiterals(std::vector<SourceLiterals>& out) {
    for (const char* folder : {"Ambertrove", "AmbertroveCore"}) {
        QDirIterator it(QStringLiteral(AMBERTROVE_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.hpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            out.push_back({path, literalsOf(QString::fromUtf8(file.readAll()))});
        }
    }
}

TEST(PlatformWordsSource, NoStringLiteralOfTheProgramNamesTheMac) {
    // Literals of one sentence may be split over lines; the pieces are judged one by one, which is enough
    // for words that are never broken across pieces.
    std::vector<SourceLiterals> sources;
    ASSERT_NO_FATAL_FAILURE(readProgramLiterals(sources));
    int literals = 0;
    QStringList offending;
    for (const auto& [path, pieces] : sources) {
        for (const QString& literal : pieces) {
            ++literals;
            if (literal.contains(kMacWords) && !allowed(literal))
                offending.push_back(path.section(u'/', -2) + QStringLiteral(": \"") + literal + u'"');
        }
    }
    EXPECT_GT(sources.size(), 300u);
    EXPECT_GT(literals, 2000);
    EXPECT_TRUE(offending.isEmpty()) << offending.join(u'\n').toStdString();
}

// A sentence ends once: a command named with its ellipsis ("Scan Folder…") at the end of a sentence is
// named without it, never followed by a full stop of its own.
TEST(PlatformWordsSource, NoTextOfTheProgramEndsASentenceTwice) {
    const QRegularExpression doubled(QStringLiteral("…\\.|[!?]\\."));
    std::vector<SourceLiterals> sources;
    ASSERT_NO_FATAL_FAILURE(readProgramLiterals(sources));
    int literals = 0;
    QStringList offending;
    for (const auto& [path, pieces] : sources) {
        for (const QString& literal : pieces) {
            ++literals;
            if (literal.contains(doubled))
                offending.push_back(path.section(u'/', -2) + QStringLiteral(": \"") + literal + u'"');
        }
    }
    EXPECT_GT(literals, 2000);
    EXPECT_TRUE(offending.isEmpty()) << offending.join(u'\n').toStdString();
    EXPECT_TRUE(QStringLiteral(" or Scan Folder….").contains(doubled));
    EXPECT_FALSE(QStringLiteral("Scan Folder… · 1.5 MB · Why?").contains(doubled));
}

TEST(PlatformWordsSource, TheReaderFindsLiteralsAndSkipsComments) {
    struct Case {
        const char* source;
        QStringList literals;
    };
    const Case cases[] = {
        {"a = \"Scan Full Mac\"; // \"Finder\"", {QStringLiteral("Scan Full Mac")}},
        {"/* \"macOS\" */ f(\"one\", 'x', \"two \\\" three\");",
         {QStringLiteral("one"), QStringLiteral("two \\\" three")}},
        {"int n = 1'000; g(\"APFS\");", {QStringLiteral("APFS")}},
        {"h('\"'); i(\"after\");", {QStringLiteral("after")}},
        {"#include \"duplicates/DuplicateFinder.hpp\"\nj(\"x\");", {QStringLiteral("x")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(literalsOf(QString::fromUtf8(c.source)), c.literals) << c.source;
    EXPECT_TRUE(QStringLiteral("Reveal in Finder").contains(kMacWords));
    EXPECT_TRUE(QStringLiteral("Back — ⌘[").contains(kMacWords));
    EXPECT_TRUE(QStringLiteral("Show Apple system apps").contains(kMacWords));
    for (const char* text :
         {"Quick Look", "Reveal", "Zero KB", "or grant access in System Settings.", "Full Disk Access"})
        EXPECT_TRUE(QString::fromUtf8(text).contains(kMacWords)) << text;
    EXPECT_FALSE(QStringLiteral("Revealed · revealing · Preview · 0 bytes").contains(kMacWords));
    // A bundle identifier and the words that only contain the names are not the Mac's words.
    EXPECT_FALSE(QStringLiteral("Machine · com.apple.TimeMachine · Mackerel · Applet").contains(kMacWords));
    EXPECT_TRUE(allowed(
        QStringLiteral("Local Time Machine snapshots do not exist on Linux, and this system has none.")));
}

// Every text of `root` and its children that a person can read or a screen reader says.
void collectTexts(const QWidget& root, std::set<QString>& texts) {
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>())
        widgets.push_back(child);
    for (const QWidget* widget : widgets) {
        texts.insert(widget->toolTip());
        texts.insert(widget->accessibleName());
        texts.insert(widget->accessibleDescription());
        texts.insert(widget->windowTitle());
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts.insert(label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts.insert(button->text());
        if (const auto* button = qobject_cast<const TroveButton*>(widget))
            texts.insert(button->label());
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
            texts.insert(edit->placeholderText());
        for (const QAction* action : widget->actions()) {
            texts.insert(action->text());
            texts.insert(action->toolTip());
        }
    }
    for (const QAction* action : root.findChildren<QAction*>()) {
        texts.insert(action->text());
        texts.insert(action->toolTip());
    }
}

class PlatformWordsWindow : public WindowTest {};

// "Folder…" before any scan: after the dialog the window shows, for the chosen folder, how folders are
// loaded; a cancelled dialog shows nothing.
TEST_F(PlatformWordsWindow, FolderBeforeAnyScanShowsTheNoticeForTheChosenFolder) {
    const QString notice = QStringLiteral("Choose Scan Entire Computer to load your folders.");
    makeWindow();
    NoticeBanner& banner = *content().noticeBanner();
    ASSERT_FALSE(banner.isVisible());
    platform->answer = std::nullopt;
    QTest::mouseClick(content().sidebar()->folderButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(model->notice()) << "a cancelled dialog";
    EXPECT_FALSE(banner.isVisible());

    platform->answer = folder.makeDir("chosen");
    QTest::mouseClick(content().sidebar()->folderButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->notice(), notice);
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.text(), notice);
    EXPECT_EQ(model->section(), AppSection::explore);
    EXPECT_FALSE(model->scan());
}

TEST_F(PlatformWordsWindow, NoTextOfAnyScreenNamesTheMacAndTheWholeDiskIsTheComputer) {
    std::set<QString> texts;
    // Before a scan: the welcome, the sidebar and the menus.
    makeWindow();
    collectTexts(*window, texts);
    // The notice of a folder chosen before any scan.
    platform->answer = folder.makeDir("chosen");
    QTest::mouseClick(content().sidebar()->folderButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(model->notice());
    texts.insert(*model->notice());

    finishScan(makeTree());
    for (const AppSection section : allCases<AppSection>()) {
        model->setSection(section);
        settle();
        if (runner) {
            runner->runAll();
            finishStateWork();
        }
        collectTexts(*window, texts);
    }
    model->setSection(AppSection::explore);
    for (const StorageView view : allCases<StorageView>()) {
        model->setStorageView(view);
        settle();
        collectTexts(*window, texts);
    }
    // The Time Machine listing of this system, the settings window and the scan's access details.
    model->refreshTimeMachine();
    runner->runAll();
    finishStateWork();
    texts.insert(model->timeMachineStatus());
    window->openSettings();
    settle();
    collectTexts(*window->settingsWindow(), texts);
    model->setShowIssues(true);
    settle();
    ASSERT_NE(content().issuesSheet(), nullptr);
    collectTexts(*content().issuesSheet(), texts);

    QStringList offending;
    for (const QString& text : texts) {
        if (text.contains(kMacWords) && !allowed(text))
            offending.push_back(text);
    }
    EXPECT_GT(texts.size(), 150u) << "the walk reached the screens";
    EXPECT_TRUE(offending.isEmpty()) << offending.join(QStringLiteral("\n")).toStdString();
    // Linux's words are there instead.
    for (const char* expected :
         {"Scan Entire Computer", "Entire Computer", "Show in File Manager", "0 bytes"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_TRUE(texts.contains(QString::fromUtf8(PlatformWords::kNoTimeMachine)));
    // The sidebar's access link, its help, and the help line of the settings and the access details.
    const QString help = QStringLiteral("Ambertrove reads what your user account may read; folders it cannot "
                                        "read are listed in the scan's details.");
    EXPECT_TRUE(texts.contains(QStringLiteral("Folder Access")));
    EXPECT_TRUE(texts.contains(help));
    EXPECT_TRUE(texts.contains(QStringLiteral("Folder Access: ") + help));
}

} // namespace
} // namespace ambertrove::test
