#include "controller/AppModel.hpp"

#include "base/AmbertroveError.hpp"
#include "controller/ErrorText.hpp"
#include "controller/ThreadJobRunner.hpp"
#include "platform/PathResolution.hpp"
#include "storage/MemoryPreferenceStore.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <QLocale>
#include <QPointer>

namespace ambertrove {

namespace {

template <typename T> const T* stored(const std::optional<PreferenceValue>& value) {
    return value ? std::get_if<T>(&*value) : nullptr;
}

// The lenient reading of a Boolean setting: a Boolean as it is, a number by being other than zero, the
// texts "true", "yes" and "1" in any case; anything else, and nothing, is false.
bool booleanReading(const std::optional<PreferenceValue>& value) {
    if (const bool* b = stored<bool>(value))
        return *b;
    if (const std::int64_t* n = stored<std::int64_t>(value))
        return *n != 0;
    if (const double* d = stored<double>(value))
        return *d != 0;
    if (const std::string* s = stored<std::string>(value)) {
        const QString text = QString::fromStdString(*s).trimmed().toLower();
        return text == QLatin1String("true") || text == QLatin1String("yes") || text == QLatin1String("1");
    }
    return false;
}

// What the notice says of the repeats dropped from the state files; nothing when there were none.
std::optional<QString> repeatsNotice(std::size_t entries, std::size_t receipts) {
    const auto counted = [](std::size_t count, const QString& one, const QString& many, const QString& list) {
        return QStringLiteral("%1 repeated %2 from the %3")
            .arg(QLocale().toString(qint64(count)), count == 1 ? one : many, list);
    };
    QStringList parts;
    if (entries > 0)
        parts.push_back(counted(entries, QStringLiteral("entry"), QStringLiteral("entries"),
                                QStringLiteral("cleanup queue")));
    if (receipts > 0)
        parts.push_back(counted(receipts, QStringLiteral("receipt"), QStringLiteral("receipts"),
                                QStringLiteral("Trash history")));
    if (parts.isEmpty())
        return std::nullopt;
    return QStringLiteral("Dropped ") + parts.join(QStringLiteral(" and ")) + u'.';
}

// Whether the item `entry` was staged for still stands at its path: the same file, unchanged. Another item
// there may have taken its place after it moved, even under its freed inode number.
bool standsInPlace(const CleanupEntry& entry) {
    return TrashRecovery::standsInPlace(entry);
}

// Takes off `list` the entries that `found` names by path and identity and that `leaves` lets go; returns
// how many left.
template <class Leaves>
std::size_t dropFound(std::vector<CleanupEntry>& list, const std::vector<CleanupEntry>& found,
                      Leaves leaves) {
    if (found.empty())
        return 0;
    std::unordered_multimap<std::string_view, const FileIdentity*> named;
    named.reserve(found.size());
    for (const CleanupEntry& entry : found)
        named.emplace(entry.node.path, &entry.node.identity);
    const std::size_t before = list.size();
    std::erase_if(list, [&](const CleanupEntry& entry) {
        const auto [from, to] = named.equal_range(entry.node.path);
        return leaves(entry) &&
               std::any_of(from, to, [&](const auto& each) { return *each.second == entry.node.identity; });
    });
    return before - list.size();
}

// Settings read from the stored ones whose changes stay in memory.
class UnsavedPreferences final : public PreferenceStore {
public:
    explicit UnsavedPreferences(std::shared_ptr<PreferenceStore> stored)
        : m_stored(std::move(stored)) {}

    [[nodiscard]] std::optional<PreferenceValue> value(std::string_view key) const override {
        if (const auto changed = m_changes.value(key))
            return changed;
        return m_stored->value(key);
    }
    void setValue(std::string_view key, const PreferenceValue& value) override {
        m_changes.setValue(key, value);
    }

private:
    std::shared_ptr<PreferenceStore> m_stored;
    MemoryPreferenceStore m_changes;
};

constexpr const char* kSnapshotsNotSaved =
    "Scans cannot be saved while another Ambertrove uses the state folder.";
constexpr const char* kSnapshotsNotRemoved =
    "Saved scans cannot be deleted while another Ambertrove uses the state folder.";

} // namespace

AppModel::AppModel(AppEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_activity(new SystemActivity(this))
    , m_store(std::move(environment.store))
    , m_stateDirectory(std::move(environment.stateDirectory))
    , m_preferences(environment.preferences ? std::move(environment.preferences)
                                            : std::make_shared<MemoryPreferenceStore>())
    , m_monitorEnabled(environment.monitorEnabled)
    , m_standard(environment.standard ? std::move(environment.standard) : m_preferences)
    , m_platform(environment.platform ? std::move(environment.platform)
                                      : std::make_shared<NoPlatformServices>())
    , m_clock(environment.clock ? std::move(environment.clock) : std::make_shared<SystemClock>())
    , m_timing(environment.timing)
    , m_services(std::move(environment.services))
    , m_stateFiles(m_stateDirectory, m_clock)
    , m_runner(environment.runner ? std::move(environment.runner) : std::make_unique<ThreadJobRunner>()) {
    // What the desktop could not do (a reveal nobody answered) shows in the notice, with its path.
    m_platform->setFailureReport([model = QPointer<AppModel>(this)](const QString& sentence) {
        if (model)
            model->setNotice(sentence);
    });
    m_stateWriter = std::make_unique<StateWriter>(*m_runner);
    if (environment.memoryOnlyNotice)
        keepStateInMemory();
    if (environment.stateLock) {
        m_stateFiles.holdLock(std::move(*environment.stateLock));
        // Saved scans live in the state folder too: none is made in, or removed from, a folder that is no
        // longer this process's, and no folder is made in its place.
        m_services.saveSnapshot = [files = &m_stateFiles, save = std::move(m_services.saveSnapshot)](
                                      SnapshotStore& store, const ScanResult& scan,
                                      const std::string& title) {
            files->checkHeld();
            return save(store, scan, title);
        };
        m_services.removeSnapshot = [files = &m_stateFiles, remove = std::move(m_services.removeSnapshot)](
                                        const SnapshotStore& store, const SnapshotRecord& record) {
            files->checkHeld();
            remove(store, record);
        };
    }
    // 1. The standard settings, read as they are stored; assigning them here writes nothing back.
    m_dark = booleanReading(m_standard->value(kDarkAppearanceKey));
    const auto theme = m_standard->value(kColorThemeKey);
    const std::string* themeText = stored<std::string>(theme);
    m_theme = fromRawValue<AppTheme>(QString::fromStdString(themeText ? *themeText : std::string("Paper")))
                  .value_or(AppTheme::paper);
    const auto recent = m_standard->value(kRecentFoldersKey);
    if (const auto* folders = stored<std::vector<std::string>>(recent))
        m_recent = *folders;

    // 2.-4. The three cleanup settings go through their setters, which write each one back.
    const auto backup = m_preferences->value(kBackupBeforeCleanupKey);
    const bool* backupValue = stored<bool>(backup);
    setBackupBeforeCleanup(backupValue ? *backupValue : true);
    setSnapshotsEnabled(booleanReading(m_preferences->value(kSnapshotsEnabledKey)));
    const auto backupParent = m_preferences->value(kLastBackupParentKey);
    const std::string* parentText = stored<std::string>(backupParent);
    setLastBackupParent(parentText ? *parentText : std::string());

    // 5. The theme's setter does not run for the stored value.
    setCurrentTheme(m_theme);

    // 6.-8. Every source is read even when one fails; the failures are shown together.
    QStringList messages = environment.loadMessages;
    try {
        readSnapshotCatalog();
    } catch (const std::exception& error) {
        messages.push_back(QString::fromUtf8(kSavedScansPrefix) + errorDescription(error));
    }
    StateFiles::Loaded loaded = m_stateFiles.load();
    m_queue = std::move(loaded.queue);
    m_besideQueue = std::move(loaded.besideQueue);
    m_receipts = std::move(loaded.receipts);
    m_backups = std::move(loaded.backups);
    messages += loaded.messages;
    if (!messages.isEmpty())
        m_error = messages.join(u'\n');
    // A window that keeps its state in memory says so for as long as it runs, beside any other notice.
    if (environment.memoryOnlyNotice) {
        m_stateNotice = environment.memoryOnlyNotice;
        m_stateHeldElsewhere = environment.stateHeldElsewhere;
    } else if (m_stateFiles.refused() && !loaded.messages.isEmpty()) {
        // A refused folder gives the one line that says why.
        m_stateNotice = loaded.messages.front();
    }
    const std::optional<QString> repeats = repeatsNotice(loaded.repeatedEntries, loaded.repeatedReceipts);
    if (repeats) {
        m_notice = *repeats;
        // Saved as now held, so that the repeats are told once (kept in memory, nothing is written).
        persistState();
    }
    if (!environment.memoryOnlyNotice)
        recoverReceiptsLater();

    // 9.
    if (m_monitorEnabled)
        startMonitor();
}

void AppModel::keepStateInMemory() {
    m_stateFiles.keepInMemory();
    const auto unsaved = std::make_shared<UnsavedPreferences>(m_preferences);
    m_standard = m_standard == m_preferences ? unsaved : std::make_shared<UnsavedPreferences>(m_standard);
    m_preferences = unsaved;
    // Saved scans live in the state folder as well: they are listed and opened, never made or removed.
    m_services.saveSnapshot = [](SnapshotStore&, const ScanResult&, const std::string&) -> SnapshotRecord {
        throw AmbertroveError(kSnapshotsNotSaved);
    };
    m_services.removeSnapshot = [](const SnapshotStore&, const SnapshotRecord&) {
        throw AmbertroveError(kSnapshotsNotRemoved);
    };
    // A cleanup run saves the scan before it only while snapshots are on; here they stay off.
    m_snapshotsEnabled = false;
}

void AppModel::recoverReceiptsLater() {
    if (m_queue.empty() && m_besideQueue.empty())
        return;
    // What the matching needs of each entry, not the identities of everything inside it.
    std::vector<CleanupEntry> listed;
    listed.reserve(m_queue.size() + m_besideQueue.size());
    for (const std::vector<CleanupEntry>* list : {&std::as_const(m_queue), &std::as_const(m_besideQueue)})
        for (const CleanupEntry& entry : *list) {
            CleanupEntry slim;
            slim.node = entry.node;
            slim.stagedAt = entry.stagedAt;
            slim.unqueued = entry.unqueued;
            listed.push_back(std::move(slim));
        }
    m_stateWriter->add([model = this, recover = m_services.recoverReceipts, listed = std::move(listed),
                        receipts = m_receipts]() mutable -> JobRunner::Apply {
        TrashRecovery::Result result;
        try {
            result = recover(listed, receipts);
        } catch (const std::exception& failure) {
            qWarning("Receipts could not be recovered from the Trash: %s", failure.what());
        }
        // An item only a move listed that is still in its place: the move was interrupted before it.
        std::vector<CleanupEntry> inPlace;
        for (const CleanupEntry& entry : listed)
            if (entry.unqueued && standsInPlace(entry))
                inPlace.push_back(entry);
        // Items neither in their places nor in the Trash (emptied since): nothing will ever receipt them.
        // The job runs once: they are its own to give away.
        std::vector<CleanupEntry> gone;
        gone.reserve(result.lost.size());
        for (const std::size_t k : result.lost)
            if (k < listed.size())
                gone.push_back(std::move(listed[k]));
        if (result.receipts.empty() && inPlace.empty() && gone.empty())
            return {};
        return [model, result = std::move(result), inPlace = std::move(inPlace), gone = std::move(gone)] {
            model->applyRecoveredReceipts(result, inPlace, gone);
        };
    });
}

void AppModel::applyRecoveredReceipts(const TrashRecovery::Result& result,
                                      const std::vector<CleanupEntry>& inPlace,
                                      const std::vector<CleanupEntry>& gone) {
    // The lists may have changed since they were read: a receipt is added once, and an entry leaves the
    // queue, or the list beside it, only while it is still there.
    std::unordered_set<std::string> held;
    for (const TrashReceipt& receipt : m_receipts)
        held.insert(receipt.trashPath);
    std::vector<TrashReceipt> receipts;
    for (const TrashReceipt& receipt : result.receipts)
        if (!held.contains(receipt.trashPath))
            receipts.push_back(receipt);
    std::vector<CleanupEntry> beside = m_besideQueue;
    const auto leftInPlace =
        qint64(dropFound(beside, inPlace, [](const CleanupEntry& entry) { return entry.unqueued; }));
    // Only those beside the queue: a queued entry is the user's to remove.
    const auto goneForGood = qint64(dropFound(beside, gone, [](const CleanupEntry&) { return true; }));
    if (receipts.empty() && leftInPlace == 0 && goneForGood == 0)
        return;
    QStringList told;
    if (!receipts.empty()) {
        const std::unordered_set<std::string> recovered(result.recoveredPaths.begin(),
                                                        result.recoveredPaths.end());
        std::vector<CleanupEntry> queue = m_queue;
        std::erase_if(queue, [&](const CleanupEntry& entry) { return recovered.contains(entry.node.path); });
        const auto count = qint64(receipts.size());
        receipts.insert(receipts.end(), m_receipts.begin(), m_receipts.end());
        StateFiles::dropReceipted(beside, receipts);
        m_besideQueue = std::move(beside);
        setReceipts(std::move(receipts));
        setQueue(std::move(queue));
        told.push_back(
            QStringLiteral("Recovered %1 %2 from the Trash for items an interrupted cleanup moved; they can "
                           "be restored from Cleanup.")
                .arg(QLocale().toString(count),
                     count == 1 ? QStringLiteral("receipt") : QStringLiteral("receipts")));
    } else {
        m_besideQueue = std::move(beside);
        ++m_listsVersion;
    }
    persistState();
    if (leftInPlace > 0)
        told.push_back(
            leftInPlace == 1
                ? QStringLiteral("An interrupted move to the Trash had not moved 1 item; it is still "
                                 "in its place.")
                : QStringLiteral("An interrupted move to the Trash had not moved %1 items; they are "
                                 "still in their places.")
                      .arg(QLocale().toString(leftInPlace)));
    if (goneForGood > 0)
        told.push_back(
            goneForGood == 1
                ? QStringLiteral("An interrupted move to the Trash had listed 1 item that is no longer in "
                                 "its place or in the Trash; it is no longer looked for.")
                : QStringLiteral("An interrupted move to the Trash had listed %1 items that are no longer "
                                 "in their places or in the Trash; they are no longer looked for.")
                      .arg(QLocale().toString(goneForGood)));
    setNotice(told.join(u' '));
}

void AppModel::dropUncoveredBeside() {
    // Only entries read from an older file lean on the queue: a move lists its own marked.
    const auto leans = [](const CleanupEntry& entry) {
        return !entry.unqueued;
    };
    if (std::none_of(m_besideQueue.begin(), m_besideQueue.end(), leans))
        return;
    // Where a queued entry covering one of them would stand: at its path or above it. The queue is walked
    // once, and a path of a length none of these has is not looked up.
    std::unordered_map<std::string, std::vector<std::size_t>> coverAt;
    std::vector<bool> lengths;
    for (std::size_t k = 0; k < m_besideQueue.size(); ++k) {
        if (!leans(m_besideQueue[k]))
            continue;
        for (std::string path = m_besideQueue[k].node.path;; path = PathResolution::parentPath(path)) {
            if (path.size() >= lengths.size())
                lengths.resize(path.size() + 1);
            lengths[path.size()] = true;
            coverAt[path].push_back(k);
            if (path == "/")
                break;
        }
    }
    std::vector<bool> covered(m_besideQueue.size(), false);
    for (const CleanupEntry& queued : m_queue) {
        const std::string& path = queued.node.path;
        if (path.size() >= lengths.size() || !lengths[path.size()])
            continue;
        if (const auto found = coverAt.find(path); found != coverAt.end())
            for (const std::size_t k : found->second)
                covered[k] = true;
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < m_besideQueue.size(); ++k)
        if (!leans(m_besideQueue[k]) || covered[k]) {
            if (kept != k)
                m_besideQueue[kept] = std::move(m_besideQueue[k]);
            ++kept;
        }
    m_besideQueue.erase(m_besideQueue.begin() + std::ptrdiff_t(kept), m_besideQueue.end());
}

AppModel::~AppModel() {
    // The runner waits for its jobs when it goes; these stop at their next poll, a few milliseconds away,
    // and what they still return is dropped with the runner. A running cleanup run is left to finish (a
    // quit asked for by the user or a signal stopped it at its next batch before, stopRunForQuit()), and
    // its result is applied and saved here, so that every item it moves gets its receipt: the runner
    // would drop a result still on its way. A snapshot save runs to its end too: its file lands whole.
    m_scanCancellation->cancel();
    m_stagingCancellation->cancel();
    m_duplicateCancellation->cancel();
    m_appCancellation->cancel();
    m_snapshotCancellation->cancel();
    // Without a run, the cleanup flag is the review's check, if one runs.
    if (!m_cleanupRun)
        m_cleanupCancellation->cancel();
    if (m_folderTypeTask)
        m_folderTypeTask->request_stop();
    m_quitting.request_stop();
    finishCleanupRunBeforeQuit();
    finishRestoresBeforeQuit();
    // A state that a failed save kept in memory gets one more save, once the saves asked for have run:
    // there may be room now, and a state folder moved or removed meanwhile is made again (or taken back).
    m_stateWriter->waitUntilIdle();
    if (m_lastSaveFailed)
        persistRetaking(
            StateFiles::State{m_queue, std::nullopt, m_receipts, m_backups, std::nullopt, m_besideQueue},
            false);
    // Every state write asked for lands, the run's and the restores' last.
    m_stateWriter->finish();
    // The settings changed during a scan that the quit stopped.
    writePendingSettings();
}

void AppModel::readSnapshotCatalog() {
    applySnapshotCatalog(m_services.snapshotCatalog(m_store));
}

void AppModel::applySnapshotCatalog(SnapshotCatalog catalog) {
    setSnapshots(std::move(catalog.records));
    setSnapshotIssues(std::move(catalog.issues));
    if (m_beforeSnapshot &&
        std::none_of(m_snapshots.begin(), m_snapshots.end(),
                     [&](const SnapshotRecord& r) { return r.id == m_beforeSnapshot->id; }))
        setBeforeSnapshot(std::nullopt);
}

// ---- Settings ----

void AppModel::setDark(bool value) {
    assign(m_dark, value, &AppModel::displayChanged);
    writeSetting(*m_standard, kDarkAppearanceKey, value);
}

void AppModel::setTheme(AppTheme value) {
    // The process-wide theme changes before the signal, so that views redrawing on it read the new colours.
    setCurrentTheme(value);
    assign(m_theme, value, &AppModel::displayChanged);
    writeSetting(*m_standard, kColorThemeKey, rawValue(value).toStdString());
}

void AppModel::setBackupBeforeCleanup(bool value) {
    assign(m_backupBeforeCleanup, value, &AppModel::cleanupChanged);
    writeSetting(*m_preferences, kBackupBeforeCleanupKey, value);
}

void AppModel::setSnapshotsEnabled(bool value) {
    // Saved scans live in the state folder, which another process keeps: the switch stays off, and the
    // controls that asked for it are told so.
    if (value && m_stateFiles.keptInMemory()) {
        if (!assign(m_snapshotsEnabled, false, &AppModel::cleanupChanged))
            emit cleanupChanged();
        return;
    }
    assign(m_snapshotsEnabled, value, &AppModel::cleanupChanged);
    writeSetting(*m_preferences, kSnapshotsEnabledKey, value);
}

void AppModel::setLastBackupParent(std::string value) {
    assign(m_lastBackupParent, value, &AppModel::cleanupChanged);
    writeSetting(*m_preferences, kLastBackupParentKey, std::move(value));
}

void AppModel::setFocusPath(std::optional<std::string> value) {
    if (assign(m_focusPath, std::move(value), &AppModel::scanChanged))
        refreshFolderTypes();
}

// ---- Published state ----

void AppModel::setSection(AppSection value) {
    assign(m_section, value, &AppModel::displayChanged);
}

void AppModel::setStorageView(StorageView value) {
    assign(m_storageView, value, &AppModel::displayChanged);
}

void AppModel::setVisualizationDepth(int value) {
    assign(m_visualizationDepth, value, &AppModel::displayChanged);
}

void AppModel::setColorMode(ColorMode value) {
    assign(m_colorMode, value, &AppModel::displayChanged);
}

void AppModel::setLogical(bool value) {
    assign(m_logical, value, &AppModel::displayChanged);
}

void AppModel::setShowInspector(bool value) {
    assign(m_showInspector, value, &AppModel::displayChanged);
}

void AppModel::setShowHidden(bool value) {
    assign(m_showHidden, value, &AppModel::displayChanged);
}

void AppModel::setShowLabels(bool value) {
    assign(m_showLabels, value, &AppModel::displayChanged);
}

void AppModel::setMinimumBytes(std::int64_t value) {
    assign(m_minimumBytes, value, &AppModel::displayChanged);
}

void AppModel::setCategoryFilter(std::optional<FileCategory> value) {
    assign(m_categoryFilter, std::move(value), &AppModel::displayChanged);
}

void AppModel::setModifiedBeforeDays(int value) {
    assign(m_modifiedBeforeDays, value, &AppModel::displayChanged);
}

void AppModel::setDuplicateMinimumMB(int value) {
    assign(m_duplicateMinimumMB, value, &AppModel::displayChanged);
}

void AppModel::setFilter(const QString& value) {
    assign(m_filter, value, &AppModel::displayChanged);
}

void AppModel::setShowIssues(bool value) {
    assign(m_showIssues, value, &AppModel::displayChanged);
}

void AppModel::setScan(ScanResultPtr value) {
    assign(m_scan, std::move(value), &AppModel::scanChanged);
}

void AppModel::setSelection(std::optional<std::string> value) {
    assign(m_selection, std::move(value), &AppModel::scanChanged);
}

void AppModel::setScanning(bool value) {
    assign(m_scanning, value, &AppModel::scanChanged);
    if (!m_scanning)
        writePendingSettings();
}

void AppModel::writeSetting(PreferenceStore& store, std::string_view key, PreferenceValue value) {
    if (!m_scanning) {
        store.setValue(key, value);
        return;
    }
    const auto same =
        std::find_if(m_pendingSettings.begin(), m_pendingSettings.end(),
                     [&](const PendingSetting& each) { return each.store == &store && each.key == key; });
    if (same != m_pendingSettings.end())
        same->value = std::move(value);
    else
        m_pendingSettings.push_back(PendingSetting{&store, std::string(key), std::move(value)});
}

void AppModel::writePendingSettings() {
    // In the order first changed; a write may not add to the list (no scan runs now).
    std::vector<PendingSetting> pending = std::exchange(m_pendingSettings, {});
    for (const PendingSetting& each : pending)
        each.store->setValue(each.key, each.value);
}

void AppModel::setScanRootName(const QString& value) {
    assign(m_scanRootName, value, &AppModel::scanChanged);
}

void AppModel::setScanRootPath(std::string value) {
    assign(m_scanRootPath, std::move(value), &AppModel::scanChanged);
}

void AppModel::setLiveFocusPath(std::optional<std::string> value) {
    assign(m_liveFocusPath, std::move(value), &AppModel::scanChanged);
}

void AppModel::setNavigation(FolderNavigationHistory value) {
    assign(m_navigation, std::move(value), &AppModel::scanChanged);
}

void AppModel::setLiveNavigation(FolderNavigationHistory value) {
    assign(m_liveNavigation, std::move(value), &AppModel::scanChanged);
}

void AppModel::setRecent(std::vector<std::string> value) {
    assign(m_recent, std::move(value), &AppModel::scanChanged);
}

void AppModel::setScanProgress(std::shared_ptr<const ScanProgress> value) {
    assign(m_scanProgress, std::move(value), &AppModel::progressChanged);
}

void AppModel::setError(std::optional<QString> value) {
    assign(m_error, std::move(value), &AppModel::messagesChanged);
}

void AppModel::setNotice(std::optional<QString> value) {
    assign(m_notice, std::move(value), &AppModel::messagesChanged);
}

void AppModel::setIsHistorical(bool value) {
    if (!value)
        m_scanBeforeCleanup = false;
    assign(m_isHistorical, value, &AppModel::messagesChanged);
}

std::optional<QString> AppModel::historicalReason() const {
    if (!m_isHistorical)
        return std::nullopt;
    return QString::fromUtf8(isScanBeforeCleanup() ? kScanBeforeCleanupReason : kSavedScanReason);
}

void AppModel::setQuickWins(std::vector<QuickWin> value) {
    assign(m_quickWins, std::move(value), &AppModel::scanChanged);
}

void AppModel::setTypeTotals(FileTypeTotals value) {
    assign(m_typeTotals, std::move(value), &AppModel::scanChanged);
}

void AppModel::setFolderTypes(std::map<std::string, FileTypeTotals> value) {
    assign(m_folderTypes, std::move(value), &AppModel::scanChanged);
}

void AppModel::setUniqueQuickWinBytes(std::int64_t value) {
    assign(m_uniqueQuickWinBytes, value, &AppModel::scanChanged);
}

void AppModel::setActiveQuickWin(std::optional<QuickWinKind> value) {
    assign(m_activeQuickWin, std::move(value), &AppModel::scanChanged);
}

void AppModel::setToast(std::optional<TroveToast> value) {
    assign(m_toast, std::move(value), &AppModel::toastChanged);
}

void AppModel::setQueue(std::vector<CleanupEntry> value) {
    if (m_queue == value)
        return;
    m_queue = std::move(value);
    dropUncoveredBeside();
    ++m_listsVersion;
    emit cleanupChanged();
}

void AppModel::setReceipts(std::vector<TrashReceipt> value) {
    if (m_receipts == value)
        return;
    m_receipts = std::move(value);
    ++m_listsVersion;
    emit cleanupChanged();
    // A notification that Restore is available for items none of which is in the Trash any more goes.
    const auto held = [this](const Uuid& id) {
        return std::any_of(m_receipts.begin(), m_receipts.end(),
                           [&](const TrashReceipt& receipt) { return receipt.id == id; });
    };
    if (m_toastReceipts && m_toast && m_toast->id == m_toastReceipts->toast &&
        std::none_of(m_toastReceipts->receipts.begin(), m_toastReceipts->receipts.end(), held))
        setToast(std::nullopt);
}

void AppModel::setCleaning(bool value) {
    assign(m_cleaning, value, &AppModel::cleanupChanged);
}

void AppModel::setStaging(bool value) {
    assign(m_staging, value, &AppModel::cleanupChanged);
}

void AppModel::setCleanupRequest(std::shared_ptr<const CleanupRequest> value) {
    const bool closed = m_cleanupRequest && !value;
    assign(m_cleanupRequest, std::move(value), &AppModel::cleanupChanged);
    // A review dropped without a run lets a scan asked meanwhile start; a run keeps it waiting.
    if (closed)
        startWaitingScan();
}

void AppModel::setCleanupProgress(std::optional<CleanupProgress> value) {
    assign(m_cleanupProgress, std::move(value), &AppModel::cleanupChanged);
}

void AppModel::setBackups(std::vector<BackupReceipt> value) {
    assign(m_backups, std::move(value), &AppModel::cleanupChanged);
}

void AppModel::setDuplicateKeepers(std::map<std::string, std::string> value) {
    assign(m_duplicateKeepers, std::move(value), &AppModel::duplicatesChanged);
}

void AppModel::setDuplicateScopePath(std::optional<std::string> value) {
    assign(m_duplicateScopePath, std::move(value), &AppModel::duplicatesChanged);
}

void AppModel::setDuplicateReport(std::shared_ptr<const DuplicateReport> value) {
    assign(m_duplicateReport, std::move(value), &AppModel::duplicatesChanged);
}

void AppModel::setFindingDuplicates(bool value) {
    assign(m_findingDuplicates, value, &AppModel::duplicatesChanged);
}

void AppModel::setDuplicateAfterScan(bool value) {
    assign(m_duplicateAfterScan, value, &AppModel::duplicatesChanged);
}

void AppModel::setDuplicateProgress(const QString& value) {
    assign(m_duplicateProgress, value, &AppModel::duplicatesChanged);
}

void AppModel::setDuplicateWork(std::optional<DuplicateProgress> value) {
    assign(m_duplicateWork, std::move(value), &AppModel::duplicatesChanged);
}

void AppModel::setAppReport(std::shared_ptr<const ApplicationReport> value) {
    assign(m_appReport, std::move(value), &AppModel::applicationsChanged);
}

void AppModel::setInspectingApps(bool value) {
    assign(m_inspectingApps, value, &AppModel::applicationsChanged);
}

void AppModel::setAppProgress(const QString& value) {
    assign(m_appProgress, value, &AppModel::applicationsChanged);
}

void AppModel::setSelectedApp(std::optional<std::string> value) {
    assign(m_selectedApp, std::move(value), &AppModel::applicationsChanged);
}

void AppModel::setSnapshots(std::vector<SnapshotRecord> value) {
    assign(m_snapshots, std::move(value), &AppModel::snapshotsChanged);
}

void AppModel::setSnapshotIssues(std::vector<SnapshotCatalogIssue> value) {
    assign(m_snapshotIssues, std::move(value), &AppModel::snapshotsChanged);
}

void AppModel::setChanges(std::vector<SnapshotChange> value) {
    assign(m_changes, std::move(value), &AppModel::snapshotsChanged);
}

void AppModel::setComparisonTitle(std::optional<QString> value) {
    assign(m_comparisonTitle, std::move(value), &AppModel::snapshotsChanged);
}

void AppModel::setComparisonRoot(std::optional<std::string> value) {
    assign(m_comparisonRoot, std::move(value), &AppModel::snapshotsChanged);
}

void AppModel::setBeforeSnapshot(std::optional<SnapshotRecord> value) {
    assign(m_beforeSnapshot, std::move(value), &AppModel::snapshotsChanged);
}

void AppModel::setSnapshotBusy(bool value) {
    assign(m_snapshotBusy, value, &AppModel::snapshotsChanged);
}

void AppModel::setSnapshotStatus(const QString& value) {
    assign(m_snapshotStatus, value, &AppModel::snapshotsChanged);
}

void AppModel::setTimeMachine(const QStringList& value) {
    assign(m_timeMachine, value, &AppModel::snapshotsChanged);
}

void AppModel::setTimeMachineStatus(const QString& value) {
    assign(m_timeMachineStatus, value, &AppModel::snapshotsChanged);
}

} // namespace ambertrove
