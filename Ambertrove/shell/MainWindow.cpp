#include "shell/MainWindow.hpp"

#include "controller/AppModel.hpp"
#include "shell/AppEntry.hpp"
#include "shell/ContentView.hpp"
#include "shell/MenuCommands.hpp"
#include "shell/SettingsWindow.hpp"
#include "shell/ThemePalette.hpp"
#include "widgets/AccessibleItems.hpp"
#include "widgets/FocusInView.hpp"
#include "widgets/MenuFocus.hpp"
#include "widgets/WindowPlacement.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

namespace ambertrove {

MainWindow::MainWindow(AppModel& model, ScreenTable screens, QStringList arguments, QWidget* parent)
    : QMainWindow(parent)
    , m_model(model)
    , m_screens(std::move(screens))
    , m_arguments(std::move(arguments))
    , m_builtTheme(model.theme())
    , m_builtDark(model.dark()) {
    setWindowTitle(QStringLiteral("Ambertrove"));
    // Painted lists and charts speak to screen readers; a closed context menu leaves the focus where it was;
    // the control that gets the focus is brought into view.
    installAccessibleCanvases();
    keepFocusAcrossMenus();
    keepFocusInView();
    // The first window fits the screen's available area with its title bar (a 1000-pixel screen cannot
    // hold 940 pixels plus a frame), even below the usual minimum.
    QSize size = kDefaultSize;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        size = firstSize(available, kFrameAllowance);
        QRect frame(QPoint(), size.grownBy(kFrameAllowance));
        frame.moveCenter(available.center());
        move(frame.topLeft());
    }
    setMinimumSize(kMinimumSize.boundedTo(size));
    resize(size);
    m_firstSize = size;
    ThemePalette::apply(m_model.dark());
    m_commands = new MenuCommands(
        m_model, *menuBar(), [this] { openSettings(); }, [this] { quit(); }, this);
    m_content = new ContentView(m_model, m_screens, this);
    setCentralWidget(m_content);
    // Later, once the section's new screen is shown.
    connect(
        m_commands, &MenuCommands::sectionOpened, this, [this] { m_content->focusSection(); },
        Qt::QueuedConnection);
    connect(&m_model, &AppModel::displayChanged, this, &MainWindow::displayChanged);
    connect(&m_model, &AppModel::cleanupChanged, this, [this] {
        if (!m_closeAfterRun || m_model.cleanupRunning())
            return;
        m_closeAfterRun = false;
        // Later: the run's result is still being applied.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_quitAfterRun)
                    QApplication::closeAllWindows();
                else
                    close();
            },
            Qt::QueuedConnection);
    });
}

QSize MainWindow::firstSize(QRect available, QMargins frame) {
    return WindowPlacement::fitted(kDefaultSize, available, frame);
}

MainWindow::~MainWindow() {
    delete m_settings;
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_didInitialize)
        return;
    fitFrameToScreen();
    // Set before the search, so that no later showing scans again.
    m_didInitialize = true;
    if (const auto path = AppEntry::scanArgument(m_arguments)) {
        // Used unchanged; a relative path is taken from the working folder.
        const QString absolute =
            QDir::isAbsolutePath(*path) || path->isEmpty() ? *path : QDir::current().absoluteFilePath(*path);
        m_model.startScan(QFile::encodeName(absolute).toStdString(), false);
    }
}

void MainWindow::fitFrameToScreen() {
    // Now that the window manager drew its frame, the window is made to fit with the frame it really has.
    // Only the size chosen here: a size someone set before the first showing stays.
    const QScreen* shown = screen();
    if (!shown || isMaximized() || isFullScreen() || size() != m_firstSize)
        return;
    const QRect available = shown->availableGeometry();
    const QRect outer = frameGeometry();
    if (available.contains(outer))
        return;
    const QMargins frame(geometry().left() - outer.left(), geometry().top() - outer.top(),
                         outer.right() - geometry().right(), outer.bottom() - geometry().bottom());
    const QSize size = WindowPlacement::fitted(this->size(), available, frame);
    setMinimumSize(minimumSize().boundedTo(size));
    resize(size);
    QRect placed(QPoint(), size.grownBy(frame));
    placed.moveCenter(available.center());
    move(placed.topLeft());
}

void MainWindow::quit() {
    m_quitAfterRun = true;
    QApplication::closeAllWindows();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!m_model.cleanupRunning()) {
        if (m_stateLetGo) {
            QMainWindow::closeEvent(event);
            return;
        }
        // The window stays until the cleanup state is on disk: a folder lost or a save failed meanwhile is
        // put right first, or the user is asked.
        event->ignore();
        if (m_savingBeforeClose || m_quitQuestion)
            return;
        m_savingBeforeClose = true;
        m_model.saveBeforeQuit([window = QPointer<MainWindow>(this)](const std::optional<QString>& loss) {
            if (!window)
                return;
            window->m_savingBeforeClose = false;
            if (loss)
                window->askBeforeQuitting(*loss);
            else
                window->closeNow();
        });
        return;
    }
    event->ignore();
    if (m_closeAfterRun)
        return;
    m_closeAfterRun = true;
    m_model.stopRunBeforeClosing();
}

void MainWindow::closeNow() {
    m_stateLetGo = true;
    if (m_quitAfterRun)
        QApplication::closeAllWindows();
    else
        close();
}

void MainWindow::askBeforeQuitting(const QString& loss) {
    const QString title = QStringLiteral("Quit without saving the cleanup state?");
    // Plain text: the sentence names a folder, which may hold anything.
    auto* question = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::NoButton, this);
    question->setTextFormat(Qt::PlainText);
    question->setText(title + QStringLiteral("\n\n") + loss);
    question->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* retry = question->addButton(QStringLiteral("Retry"), QMessageBox::AcceptRole);
    QPushButton* quitAnyway =
        question->addButton(QStringLiteral("Quit Anyway"), QMessageBox::DestructiveRole);
    question->addButton(QMessageBox::Cancel);
    quitAnyway->setAutoDefault(false);
    question->setDefaultButton(retry);
    m_quitQuestion = question;
    connect(question, &QMessageBox::finished, this, [this, question, retry, quitAnyway] {
        const QAbstractButton* chosen = question->clickedButton();
        if (chosen == quitAnyway)
            closeNow();
        else if (chosen == retry)
            QMetaObject::invokeMethod(
                this, [this] { close(); }, Qt::QueuedConnection);
        else
            m_quitAfterRun = false;
    });
    question->open();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_model.checkStateFolder();
}

void MainWindow::openSettings() {
    if (!m_settings)
        m_settings = new SettingsWindow(m_model);
    if (!m_settings->isVisible())
        WindowPlacement::placeOver(*m_settings, this);
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

void MainWindow::displayChanged() {
    if (m_model.theme() == m_builtTheme && m_model.dark() == m_builtDark)
        return;
    m_builtTheme = m_model.theme();
    m_builtDark = m_model.dark();
    ThemePalette::apply(m_builtDark);
    rebuildContent();
    if (m_settings)
        m_settings->update();
}

void MainWindow::rebuildContent() {
    // The keyboard goes back to the same control in the new content (the change may come from the
    // settings window, or from a menu of the content's own), not to the window's first Tab stop.
    const ContentView::KeyboardPlace keyboard =
        m_content ? m_content->keyboardPlace() : ContentView::KeyboardPlace();
    // The old content goes later: the change may come from one of its own controls.
    if (QWidget* old = takeCentralWidget()) {
        if (auto* content = qobject_cast<ContentView*>(old))
            content->retire();
        old->hide();
        old->setParent(this);
        old->deleteLater();
    }
    m_content = new ContentView(m_model, m_screens, this);
    setCentralWidget(m_content);
    m_content->restoreKeyboard(keyboard);
    emit contentRebuilt();
}

} // namespace ambertrove
