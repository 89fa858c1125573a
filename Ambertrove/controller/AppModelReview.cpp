#include "controller/AppModel.hpp"

#include "base/AmbertroveError.hpp"
#include "controller/ErrorText.hpp"
#include "controller/JobHandoff.hpp"
#include "controller/QueueRemoval.hpp"

#include <QLocale>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <future>
#include <span>
#include <utility>

namespace ambertrove {

struct AppModel::CleanupRunHandoff : JobHandoff<CleanupRunResult> {
    std::optional<std::string> uninstallName;
    // The lists after the run, made on its thread.
    CleanupStateKeeper::RunEnd end;
    // The failure of the save before the run, which then did nothing.
    std::optional<SaveRefusal> refusedBySave;
};

// Its result: the failure's description, or nothing when the item is back.
struct AppModel::RestoreHandoff : JobHandoff<std::optional<QString>> {
    TrashReceipt receipt;
    // How the save before the restore went: nothing leaves the Trash before it has landed.
    std::future<std::optional<SaveRefusal>> firstSaved;
    // The failure of that save, which then kept the item in the Trash.
    std::optional<SaveRefusal> refusedBySave;
};

namespace {

// The last component of a path, as the user knows the item.
QString itemName(const std::string& path) {
    std::string_view text = path;
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    const std::size_t slash = text.rfind('/');
    if (slash != std::string_view::npos && text.size() > 1)
        text.remove_prefix(slash + 1);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

MovedPaths::MovedPaths(const std::vector<TrashReceipt>& receipts) {
    add(receipts);
}

void MovedPaths::add(std::span<const TrashReceipt> receipts) {
    m_paths.reserve(m_paths.size() + receipts.size());
    for (const TrashReceipt& receipt : receipts)
        m_paths.insert(receipt.originalPath);
}

bool MovedPaths::covers(std::string_view path) const {
    for (;;) {
        if (m_paths.contains(path))
            return true;
        if (path == "/" || path.empty())
            return false;
        const std::size_t slash = path.rfind('/');
        if (slash == std::string_view::npos)
            return false;
        path = path.substr(0, slash == 0 ? 1 : slash);
    }
}

std::vector<CleanupEntry> MovedPaths::leftOf(const std::vector<CleanupEntry>& queue) const {
    if (m_paths.empty())
        return queue;
    std::vector<CleanupEntry> rest;
    rest.reserve(queue.size());
    for (const CleanupEntry& entry : queue)
        if (!covers(entry.node.path))
            rest.push_back(entry);
    return rest;
}

std::vector<CleanupEntry> queueWithout(const std::vector<CleanupEntry>& queue,
                                       const std::vector<TrashReceipt>& moved) {
    return MovedPaths(moved).leftOf(queue);
}

std::optional<QString> AppModel::cleanupWait() const {
    if (m_cleaning)
        return QStringLiteral("Wait for the cleanup to finish.");
    if (m_staging)
        return QStringLiteral("Wait until the items are added to Cleanup.");
    if (m_scanning)
        return QStringLiteral("Wait for the scan to finish.");
    if (m_snapshotBusy)
        return QStringLiteral("Wait for the snapshot to finish.");
    return std::nullopt;
}

bool AppModel::cleanupBlocked() const {
    return cleanupWait().has_value();
}

std::map<std::string, FileIdentity> AppModel::queuedRetainedCopies() const {
    std::map<std::string, FileIdentity> copies;
    for (const CleanupEntry& entry : m_queue)
        copies.insert(entry.retainedCopies.begin(), entry.retainedCopies.end());
    return copies;
}

void AppModel::requestCleanup() {
    if (!m_queue.empty())
        prepareCleanupReview(m_queue, std::nullopt);
}

void AppModel::requestTrash(const DiskNode& node) {
    if (!canClean() || !m_scan)
        return;
    CleanupEntry entry;
    try {
        entry = CleanupEntry(node, *m_scan, "Move to Trash", m_services.policy());
    } catch (const std::exception& error) {
        setError(errorDescription(error));
        return;
    }
    const std::map<std::string, FileIdentity> kept = queuedRetainedCopies();
    entry.retainedCopies.insert(kept.begin(), kept.end());
    prepareCleanupReview({std::move(entry)}, std::nullopt);
}

void AppModel::prepareCleanupReview(const std::vector<CleanupEntry>& entries,
                                    const std::optional<std::string>& uninstallName) {
    if (cleanupBlocked() || m_cleanupRequest)
        return;
    // Every item moved gets a receipt that lands on disk: not from a window whose saves cannot land.
    if (std::optional<QString> refusal = cleanupRefusal(uninstallName ? kNoUninstall : kNoTrash)) {
        setError(*refusal);
        return;
    }
    setCleaning(true);
    setCleanupProgress(CleanupProgress{CleanupPhase::checking, "Preparing review…"});
    auto flag = std::make_shared<CancellationFlag>();
    m_cleanupCancellation = flag;

    auto job = [model = this, policyOf = m_services.policy, entries, uninstallName,
                flag]() -> JobRunner::Apply {
        std::shared_ptr<CleanupRequest> request;
        std::optional<QString> failure;
        try {
            request = std::make_shared<CleanupRequest>();
            request->entries = CleanupEntry::normalized(entries);
            request->uninstallName = uninstallName;
            const CleanupPolicy policy = policyOf();
            for (const CleanupEntry& entry : request->entries) {
                flag->check();
                if (std::optional<std::string> sentence = policy.rejection(entry.node.path))
                    request->blocked.emplace(entry.node.path, std::move(*sentence));
            }
        } catch (const CancellationError&) {
            request.reset();
        } catch (const std::exception& error) {
            request.reset();
            failure = errorDescription(error);
        }
        return [model, flag, request = std::shared_ptr<const CleanupRequest>(std::move(request)), failure] {
            // A review cancelled while its answer travelled is dropped too.
            if (request && !flag->isCancelled())
                model->setCleanupRequest(request);
            else if (failure)
                model->setError(*failure);
            model->setCleaning(false);
            model->setCleanupProgress(std::nullopt);
            model->startWaitingScan();
        };
    };
    m_runner->start(JobKind::longJob, std::move(job));
}

void AppModel::confirmTrash(const CleanupRequest& request) {
    // The request on screen is the one run: the confirmation only names it.
    const std::shared_ptr<const CleanupRequest> shown = m_cleanupRequest;
    if (!shown || shown->id != request.id || !request.blocked.empty() || !shown->blocked.empty() ||
        cleanupBlocked())
        return;
    if (!m_backupBeforeCleanup) {
        executeCleanup(*shown, std::nullopt);
        return;
    }
    // The panel answers later; the model may be gone by then, and the review may have changed.
    m_platform->chooseBackupFolder(
        m_lastBackupParent.empty() ? dialogHome() : m_lastBackupParent,
        [model = QPointer<AppModel>(this), shown](std::optional<std::string> path) {
            if (!model || !path || path->empty())
                return;
            model->setLastBackupParent(*path);
            model->executeCleanup(*shown, *path);
        });
}

void AppModel::executeCleanup(const CleanupRequest& request, const std::optional<std::string>& backupParent) {
    if (!m_cleanupRequest || m_cleanupRequest->id != request.id || !request.blocked.empty() ||
        cleanupBlocked())
        return;
    if (m_backupBeforeCleanup && !backupParent)
        return;
    // The review may have been shown before the state folder went.
    if (std::optional<QString> refusal = cleanupRefusal(request.uninstallName ? kNoUninstall : kNoTrash)) {
        setError(*refusal);
        return;
    }

    // The run reads the entries of the request on screen, which it keeps: copying a long review's entries
    // would hold the GUI thread, and the request is let go of on the run's thread.
    const std::shared_ptr<const CleanupRequest> reviewed = m_cleanupRequest;
    auto run = std::make_shared<CleanupRunHandoff>();
    run->uninstallName = request.uninstallName;
    // Cleaning before the review closes: a scan that waited for the review waits for the run, and the
    // notice goes on saying so.
    setCleaning(true);
    setCleanupRequest(nullptr);
    setToast(std::nullopt);
    setNotice(waitingScanNotice());
    setCleanupProgress(CleanupProgress{CleanupPhase::checking, "Checking files…"});
    setSection(AppSection::cleanup);
    auto flag = std::make_shared<CancellationFlag>();
    m_cleanupCancellation = flag;
    m_cleanupRun = run;
    const ScanResultPtr snapshot = m_snapshotsEnabled ? m_scan : nullptr;
    CleanupStateKeeper::RunStart saves = m_state->beginRun(reviewed, m_runStop.get_token());

    auto job = [model = this, runner = m_runner.get(), cleanupRun = m_services.cleanupRun, reviewed,
                backupParent, snapshot, store = m_store, flag, run, ledger = std::move(saves.ledger),
                batches = std::move(saves.batches)]() mutable -> JobRunner::Apply {
        if (!run->begin())
            return {};
        // Nothing is checked, backed up or moved before a queue that names every item is on disk.
        if (std::optional<SaveRefusal> refused = CleanupStateKeeper::awaitFirstSave(*ledger)) {
            run->refusedBySave = std::move(refused);
            run->finish(CleanupRunResult());
            return [model, run] {
                model->applyCleanupRun(run, false);
            };
        }
        const CleanupWorkflow::Progress progress = [model, runner, flag](const CleanupProgress& report) {
            runner->post([model, flag, report] {
                // Only while this run is the one running: a late report never brings progress back, nor
                // replaces the word that the run is stopping.
                if (model->m_cleaning && model->m_cleanupCancellation == flag &&
                    !model->m_runStop.stop_requested())
                    model->setCleanupProgress(report);
            });
        };
        CleanupRunResult result;
        try {
            result = cleanupRun(reviewed->entries, backupParent, snapshot, store, *flag, progress, batches);
        } catch (const std::exception& error) {
            // The workflow reports its failures in its result; an escaped one still ends the run.
            result.preparationError = errorDescription(error).toStdString();
        }
        // The lists the result leaves, made here rather than on the GUI thread.
        run->end = CleanupStateKeeper::endOnRunThread(*ledger, result);
        run->finish(std::move(result));
        return [model, run] {
            model->applyCleanupRun(run, false);
        };
    };
    m_runner->start(JobKind::longJob, std::move(job));
}

void AppModel::applyCleanupRun(const std::shared_ptr<CleanupRunHandoff>& run, bool quitting) {
    if (run->applied)
        return;
    run->applied = true;
    if (m_cleanupRun == run)
        m_cleanupRun.reset();
    if (run->refusedBySave) {
        refuseCleanupRun(*run->refusedBySave, quitting);
        return;
    }
    const CleanupRunResult& result = *run->result;

    // The cleanup state changes at once and is announced once: a long run's lists are large, and each
    // announcement lays the Cleanup screen out again.
    // A finished backup is recorded whatever happened after it.
    if (result.backup)
        m_backups.insert(m_backups.begin(), *result.backup);
    // The lists the run made on its thread hold while the state they were made from is still the
    // controller's.
    CleanupStateKeeper::RunEnd& end = run->end;
    const bool prepared = m_state->runEndHolds(end);
    // The lists let go of here (the queue and receipts before the run) are freed on a worker: a long run's
    // take the GUI thread tens of milliseconds.
    struct Released {
        std::vector<CleanupEntry> queue;
        std::vector<TrashReceipt> receipts;
    };
    auto released = std::make_shared<Released>();
    std::size_t movedPaths = end.movedPaths;
    if (prepared) {
        released->receipts = std::exchange(m_receipts, std::move(*end.receiptsAfter));
        released->queue = std::exchange(m_queue, std::move(*end.queueAfter));
        m_state->listsChanged();
    } else {
        if (!result.outcome.receipts.empty())
            m_receipts.insert(m_receipts.begin(), result.outcome.receipts.begin(),
                              result.outcome.receipts.end());
        const MovedPaths moved(result.outcome.receipts);
        movedPaths = moved.size();
        if (!moved.empty()) {
            std::vector<CleanupEntry> rest = moved.leftOf(m_queue);
            released->queue = std::exchange(m_queue, std::move(rest));
        }
        m_state->listsChanged();
    }
    // The run's saves end with the save of the lists it leaves.
    m_state->endRun(prepared && m_backups == end.stateAfter->backups ? std::move(end.stateAfter)
                                                                     : std::nullopt);
    // The scan no longer says what is on disk. Told before the run's end is, so that what depends on both
    // (the inspector's actions) changes once.
    if (!quitting && movedPaths > 0) {
        // A saved scan stays what it is; a scan made before stays out of date until a rescan.
        if (m_scan && !m_isHistorical)
            m_scanBeforeCleanup = true;
        setIsHistorical(m_scan != nullptr);
    }
    m_cleaning = false;
    m_cleanupProgress.reset();
    emit cleanupChanged();
    QThreadPool::globalInstance()->start([released = std::move(released)]() mutable { released.reset(); });
    if (quitting)
        return;

    if (result.snapshot)
        refreshSnapshots();
    if (movedPaths > 0) {
        setDuplicateReport(nullptr);
        const qlonglong count = qlonglong(movedPaths);
        const QString title = run->uninstallName ? QString::fromStdString(*run->uninstallName) +
                                                       QStringLiteral(" moved to Trash")
                                                 : QStringLiteral("Moved to Trash");
        const QString detail = QLocale().toString(count) + QStringLiteral(" item") +
                               (count == 1 ? QString() : QStringLiteral("s")) +
                               QStringLiteral(" — Restore is available in Cleanup.");
        const TroveToast toast{Uuid::random(), title, detail, TroveToastAction::cleanup,
                               QStringLiteral("View Cleanup")};
        std::vector<Uuid> moved;
        moved.reserve(result.outcome.receipts.size());
        for (const TrashReceipt& receipt : result.outcome.receipts)
            moved.push_back(receipt.id);
        m_toastReceipts = ToastReceipts{toast.id, std::move(moved)};
        setToast(toast);
        if (run->uninstallName) {
            setAppReport(nullptr);
            setSelectedApp(std::nullopt);
            // An inventory that began before the move could still list the application: start afresh.
            if (m_inspectingApps)
                cancelApplications();
            inspectApplications();
        }
    }
    if (result.cancelled)
        showToast(QStringLiteral("Cleanup cancelled"), QStringLiteral("Nothing was moved to Trash."),
                  std::nullopt, QStringLiteral("Cleanup now"));
    if (result.preparationError) {
        setError(QString::fromStdString(*result.preparationError) +
                 QStringLiteral("\nNothing was moved to Trash."));
    } else if (!result.outcome.errors.empty()) {
        QStringList lines;
        for (const auto& [path, message] : result.outcome.errors)
            lines.push_back(itemName(path) + QStringLiteral(": ") + QString::fromStdString(message));
        setError(lines.join(u'\n'));
    }
    if (end.stoppedBySave) {
        // A folder found gone before a save could say so is told now, and further moves wait for it.
        if (end.stoppedBySave->folderLost)
            m_state->keepUnsaved(*end.stoppedBySave);
        const qlonglong count = qlonglong(movedPaths);
        if (count == 0)
            appendError(QStringLiteral("Nothing was moved to Trash, because the Trash history could not be "
                                       "saved: %1 %2 The items stay in Cleanup.")
                            .arg(end.stoppedBySave->failure,
                                 CleanupStateKeeper::retryAdvice(*end.stoppedBySave,
                                                                 QStringLiteral("the cleanup state"))));
        else
            appendError(
                QStringLiteral("The cleanup stopped after moving %1 %2, because the Trash history could "
                               "not be saved: %3 The receipts are kept in memory. %4 The items not moved "
                               "stay in Cleanup.")
                    .arg(QLocale().toString(count),
                         count == 1 ? QStringLiteral("item") : QStringLiteral("items"),
                         end.stoppedBySave->failure,
                         CleanupStateKeeper::retryAdvice(*end.stoppedBySave, QStringLiteral("them"))));
    }
    startWaitingScan();
}

void AppModel::refuseCleanupRun(const SaveRefusal& refusal, bool quitting) {
    // Nothing changed: the lists are as they were, and the save that failed was of them.
    m_state->dropRun(false);
    m_cleaning = false;
    m_cleanupProgress.reset();
    emit cleanupChanged();
    if (quitting)
        return;
    m_state->keepUnsaved(refusal);
    setError(QStringLiteral("Nothing was moved to Trash, because the cleanup queue could not be saved "
                            "first: %1 An item is moved only once a saved queue names it, so that an "
                            "interrupted cleanup can always be put right. %2")
                 .arg(refusal.failure,
                      CleanupStateKeeper::retryAdvice(refusal, QStringLiteral("the cleanup state"))));
    startWaitingScan();
}

void AppModel::stopRunForQuit() {
    m_runStop.request_stop();
    // Before the move the run polls its flag; once moving it never does, and the stop above ends it.
    if (m_cleanupRun)
        m_cleanupCancellation->cancel();
}

void AppModel::stopRunBeforeClosing() {
    if (!m_cleanupRun)
        return;
    stopRunForQuit();
    setSection(AppSection::cleanup);
    const CleanupPhase phase = m_cleanupProgress ? m_cleanupProgress->phase : CleanupPhase::movingToTrash;
    setCleanupProgress(CleanupProgress{phase, "Stopping after the items being moved now…"});
}

void AppModel::finishCleanupRunBeforeQuit() {
    const std::shared_ptr<CleanupRunHandoff> run = m_cleanupRun;
    if (!run)
        return;
    if (run->waitAtQuit()) {
        applyCleanupRun(run, true);
        return;
    }
    // It never began, but the save before it may have listed its unqueued items: the lists as they are
    // are saved after it.
    m_cleanupRun.reset();
    m_state->dropRun(true);
}

void AppModel::restore(const TrashReceipt& receipt) {
    if (m_cleaning || m_staging || m_restoringReceipts.contains(receipt.id))
        return;
    // A window that saves nothing restores nothing; a folder moved or removed is met by the save below,
    // whose refusal Retry can carry out.
    if (std::optional<QString> refusal = cleanupRefusal(kNoRestore, false)) {
        setError(*refusal);
        return;
    }
    std::erase_if(m_restoresAfterRetry, [&](const TrashReceipt& each) { return each.id == receipt.id; });
    m_restoringReceipts.insert(receipt.id);
    emit cleanupChanged();
    auto restore = std::make_shared<RestoreHandoff>();
    restore->receipt = receipt;
    m_restores.push_back(restore);

    // The state as it is, the receipt still in it, lands before the item leaves the Trash: a stop at any
    // point after leaves the receipt on disk until the save after the restore drops it (at worst naming an
    // item no longer in the Trash, which a restore refuses), and a folder that cannot be written now keeps
    // the item where its receipt says it is.
    restore->firstSaved = m_state->saveFirst();

    auto job = [model = this, restoreItem = m_services.restore, restore]() -> JobRunner::Apply {
        if (!restore->begin())
            return {};
        std::optional<QString> failure;
        if (std::optional<SaveRefusal> refused = restore->firstSaved.get()) {
            restore->refusedBySave = std::move(refused);
        } else {
            try {
                restoreItem(restore->receipt);
            } catch (const std::exception& error) {
                failure = errorDescription(error);
            }
        }
        restore->finish(std::move(failure));
        return [model, restore] {
            model->applyRestore(restore, false);
        };
    };
    m_runner->start(JobKind::longJob, std::move(job));
}

void AppModel::applyRestore(const std::shared_ptr<RestoreHandoff>& restore, bool quitting) {
    if (restore->applied)
        return;
    restore->applied = true;
    std::erase(m_restores, restore);
    const TrashReceipt& receipt = restore->receipt;
    m_restoringReceipts.erase(receipt.id);
    emit cleanupChanged();
    if (const std::optional<SaveRefusal>& refused = restore->refusedBySave) {
        if (quitting)
            return;
        m_restoresAfterRetry.push_back(receipt);
        m_state->keepUnsaved(*refused);
        setError(
            QStringLiteral("“%1” was not restored, because the cleanup state could not be saved first: %2 "
                           "An item leaves the Trash only once the state that names it is saved, so that "
                           "its receipt is never lost. %3 Then “%1” is restored.")
                .arg(itemName(receipt.originalPath), refused->failure,
                     CleanupStateKeeper::retryAdvice(*refused, QStringLiteral("the cleanup state"))));
        return;
    }
    if (const std::optional<QString>& failure = *restore->result) {
        setError(*failure);
        return;
    }
    std::vector<TrashReceipt> rest = m_receipts;
    std::erase_if(rest, [&](const TrashReceipt& r) { return r.id == receipt.id; });
    m_state->letGo(receipt);
    setReceipts(std::move(rest));
    persistState();
    if (!quitting)
        setNotice(QStringLiteral("Restored ") + itemName(receipt.originalPath) +
                  QStringLiteral(". Rescan to update storage."));
}

void AppModel::restoreAfterRetry() {
    // Only those whose receipt is still held: one restored or refused meanwhile is not tried again here.
    for (const TrashReceipt& receipt : std::exchange(m_restoresAfterRetry, {}))
        if (std::any_of(m_receipts.begin(), m_receipts.end(),
                        [&](const TrashReceipt& each) { return each.id == receipt.id; }))
            restore(receipt);
}

void AppModel::finishRestoresBeforeQuit() {
    // A copy: applying one takes it off the list.
    for (const std::shared_ptr<RestoreHandoff>& restore : std::vector(m_restores))
        if (restore->waitAtQuit())
            applyRestore(restore, true);
}

} // namespace ambertrove
