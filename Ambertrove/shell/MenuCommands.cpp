/*
 * Builds three menus on the given menu bar. Each command is a QAction registered under its title
 * in a map, and both action() and updateEnabling look commands up there. Every action runs one
 * closure over the controller; the Storage views and "Review Cleanup" also emit sectionOpened.
 * Which commands are enabled comes from a static function of four controller flags, so it can be
 * checked without a window, and it is applied again on scan, snapshot and cleanup changes. F10 is
 * a separate window-wide action that opens the first menu.
 */
#include "shell/MenuCommands.hpp"

#include "base/PlatformWords.hpp"
#include "controller/AppModel.hpp"
#include "scan/ScanPaths.hpp"
#include "storage/AppStorage.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace ambertrove {

// For example, while a scan runs with an earlier scan present: rescan, saveSnapshot and the views
// not available while scanning are off, and cancelScan and exportScan are on.
MenuCommands::Enabling MenuCommands::enabling(const State& state) {
    Enabling result;
    result.rescan = state.hasScan && !state.scanning;
    result.cancelScan = state.scanning;
    const auto& views = allCases<StorageView>();
    // The index follows allCases<StorageView>() order, which must have at most 9 entries, the size
    // of Enabling::views.
    for (std::size_t i = 0; i < views.size(); ++i)
        result.views[i] = !state.scanning || availableWhileScanning(views[i]);
    result.saveSnapshot = state.snapshotsEnabled && state.hasScan && !state.snapshotBusy && !state.scanning;
    result.exportScan = state.hasScan;
    return result;
}

MenuCommands::MenuCommands(AppModel& model, QMenuBar& menuBar, std::function<void()> openSettings,
                           std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , m_model(model) {
    // Each menu's title carries its Alt letter (the first letters differ), and F10 opens the first menu.
    m_application = menuBar.addMenu(QStringLiteral("&Ambertrove"));
    add(m_application, QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
        std::move(openSettings));
    m_application->addSeparator();
    add(m_application, QStringLiteral("Quit Ambertrove"), QKeySequence(Qt::CTRL | Qt::Key_Q),
        std::move(quit));

    // There is one main window: the File menu has no command that opens another.
    m_file = menuBar.addMenu(QStringLiteral("&File"));
    add(m_file, QStringLiteral("Open Folder…"), QKeySequence(Qt::CTRL | Qt::Key_O),
        [this] { m_model.chooseFolder(false, false); });
    // Open Folder and Scan Folder differ only in chooseFolder's second argument, false and true.
    add(m_file, QStringLiteral("Scan Folder…"), {}, [this] { m_model.chooseFolder(false, true); });
    add(m_file, QString::fromUtf8(PlatformWords::kScanEntireComputer), {},
        [this] { m_model.startScan(std::string(ScanPaths::systemRoot), false); });
    add(m_file, QStringLiteral("Home"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
        [this] { m_model.browseLocation(AppStorage::homeFolder()); });
    add(m_file, QStringLiteral("Rescan Current Scan"), QKeySequence(Qt::CTRL | Qt::Key_R),
        [this] { m_model.refresh(); });
    add(m_file, QStringLiteral("Cancel Scan"), QKeySequence(Qt::CTRL | Qt::Key_Period),
        [this] { m_model.cancelScan(); });

    m_storage = menuBar.addMenu(QStringLiteral("&Storage"));
    // Each view's title is rawValue(view), which is also its key in m_actions, and updateEnabling
    // finds it the same way.
    for (const StorageView view : allCases<StorageView>())
        add(m_storage, rawValue(view), {}, [this, view] {
            m_model.setStorageView(view);
            m_model.setSection(AppSection::explore);
            emit sectionOpened();
        });
    m_storage->addSeparator();
    add(m_storage, QStringLiteral("Save Current Scan Snapshot"), QKeySequence(Qt::CTRL | Qt::Key_S),
        [this] { m_model.saveSnapshot(); });
    add(m_storage, QStringLiteral("Export Scan…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
        [this] { m_model.exportScan(); });
    add(m_storage, QStringLiteral("Review Cleanup"), QKeySequence(Qt::CTRL | Qt::Key_K), [this] {
        m_model.setSection(AppSection::cleanup);
        emit sectionOpened();
    });

    // This shortcut is added to the menu bar's parent widget with window context, unlike the
    // application-wide commands from add, so the menu bar must have a parent widget.
    auto* openMenuBar = new QAction(&menuBar);
    openMenuBar->setShortcut(QKeySequence(Qt::Key_F10));
    openMenuBar->setShortcutContext(Qt::WindowShortcut);
    menuBar.parentWidget()->addAction(openMenuBar);
    connect(openMenuBar, &QAction::triggered, &menuBar,
            [bar = &menuBar, first = m_application] { bar->setActiveAction(first->menuAction()); });

    connect(&m_model, &AppModel::scanChanged, this, &MenuCommands::updateEnabling);
    connect(&m_model, &AppModel::snapshotsChanged, this, &MenuCommands::updateEnabling);
    connect(&m_model, &AppModel::cleanupChanged, this, &MenuCommands::updateEnabling);
    // Sets the enabling once, before any controller signal.
    updateEnabling();
}

QAction* MenuCommands::add(QMenu* menu, const QString& title, const QKeySequence& shortcut,
                           std::function<void()> run) {
    QAction* action = menu->addAction(title);
    // Commands given an empty QKeySequence have no shortcut.
    action->setShortcut(shortcut);
    // The shortcuts work wherever the focus is in the window, also while the menu bar is hidden.
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    // Titles are unique keys, so a second command with the same title would replace the first in
    // the map.
    m_actions[title] = action;
    return action;
}

QAction* MenuCommands::action(const QString& title) const {
    const auto found = m_actions.find(title);
    return found == m_actions.end() ? nullptr : found->second;
}

void MenuCommands::updateEnabling() {
    // The fields follow State's order: hasScan, scanning, snapshotBusy, snapshotsEnabled.
    const Enabling enabled = enabling(
        {m_model.scan() != nullptr, m_model.scanning(), m_model.snapshotBusy(), m_model.snapshotsEnabled()});
    // These titles must match the ones given to add exactly, because they are the map's keys.
    m_actions[QStringLiteral("Rescan Current Scan")]->setEnabled(enabled.rescan);
    m_actions[QStringLiteral("Cancel Scan")]->setEnabled(enabled.cancelScan);
    const auto& views = allCases<StorageView>();
    for (std::size_t i = 0; i < views.size(); ++i)
        m_actions[rawValue(views[i])]->setEnabled(enabled.views[i]);
    m_actions[QStringLiteral("Save Current Scan Snapshot")]->setEnabled(enabled.saveSnapshot);
    m_actions[QStringLiteral("Export Scan…")]->setEnabled(enabled.exportScan);
}

} // namespace ambertrove
