#pragma once

#include "controller/AppTheme.hpp"
#include "shell/ScreenTable.hpp"
#include "shell/SettingsWindow.hpp"

#include <QMainWindow>
#include <QMargins>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

namespace ambertrove {

class AppModel;
class ContentView;
class MenuCommands;

// The one main window: the menu bar's commands and the content. The content is built anew whenever the
// theme or the appearance changes, so that every colour is read afresh; the controller's state stays.
// At its first showing it starts the scan that "--scan PATH" asks for, once per process.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize kDefaultSize{1440, 940};
    static constexpr QSize kMinimumSize{1100, 720};
    // Room left for the window manager's frame before the window is shown and its frame is known.
    static constexpr QMargins kFrameAllowance{0, 40, 0, 0};

    // The first window's size on a screen whose available area is `available`, with a frame of `frame`:
    // the default size, made smaller where the screen cannot hold it.
    [[nodiscard]] static QSize firstSize(QRect available, QMargins frame);

    // `screens` are what the content hosts; `arguments` are the process's, the program's path first.
    MainWindow(AppModel& model, ScreenTable screens, QStringList arguments, QWidget* parent = nullptr);
    ~MainWindow() override;
    Q_DISABLE_COPY_MOVE(MainWindow)

    [[nodiscard]] ContentView* content() const { return m_content; }
    [[nodiscard]] MenuCommands* commands() const { return m_commands; }
    // The settings window once it was opened.
    [[nodiscard]] SettingsWindow* settingsWindow() const { return m_settings; }
    void openSettings();
    // Closes every window, which ends the program ("Quit Ambertrove"); during a cleanup run, once the run
    // has stopped.
    void quit();

signals:
    // A new content replaced the old one.
    void contentRebuilt();

protected:
    void showEvent(QShowEvent* event) override;
    // During a cleanup run the window stays: the run stops at its next batch, so that what moved keeps its
    // receipts and the rest stays queued, and the window closes (or quits, as asked) once it has stopped.
    void closeEvent(QCloseEvent* event) override;
    // Coming to the front, the window has the controller look whether its state folder is still its own.
    void changeEvent(QEvent* event) override;

private:
    void fitFrameToScreen();
    // Closes as asked (or quits, after "Quit Ambertrove"), once the cleanup state is on disk or the user
    // chose to quit without it.
    void closeNow();
    // The cleanup state cannot be saved: asks whether to quit all the same, naming what would be lost
    // (`loss`), with Retry.
    void askBeforeQuitting(const QString& loss);
    void displayChanged();
    void rebuildContent();

    AppModel& m_model;
    ScreenTable m_screens;
    QStringList m_arguments;
    bool m_didInitialize = false;
    QSize m_firstSize;
    AppTheme m_builtTheme;
    bool m_builtDark;
    ContentView* m_content = nullptr;
    MenuCommands* m_commands = nullptr;
    QPointer<SettingsWindow> m_settings;
    // Asked to close during a cleanup run; `m_quitAfterRun`: by "Quit Ambertrove".
    bool m_closeAfterRun = false;
    bool m_quitAfterRun = false;
    // The cleanup state is being saved before the window closes; it is saved, or the user chose to quit
    // without it.
    bool m_savingBeforeClose = false;
    bool m_stateLetGo = false;
    QPointer<QMessageBox> m_quitQuestion;
};

} // namespace ambertrove
