/*
 * Runs the duplicate search and the application inspection as background jobs on the model's
 * runner, turns their progress into status text, and moves their results into the cleanup queue.
 * Each job posts progress through the runner and returns an apply closure that touches the model.
 * A fresh generation number is taken before each job starts, and every closure checks it first, so
 * results from a superseded or cancelled job are dropped. Duplicate results must also match the
 * scan generation that was current when the search began. Cancellation works in two steps: the
 * shared flag stops the worker, and a new generation makes any late closures inert.
 */
#include "controller/AppModel.hpp"

#include "base/AmbertroveError.hpp"
#include "base/PlatformWords.hpp"
#include "controller/ErrorText.hpp"
#include "model/Formatting.hpp"
#include "scan/ScanPaths.hpp"

#include <QLocale>

namespace ambertrove {

namespace {

// Builds the "name · read / size" suffix used by the hashing and verifying phases, with both byte
// counts in the app's own byte formatting.
QString bytesRead(const DuplicateProgress& progress) {
    return QString::fromStdString(progress.fileName) + QStringLiteral(" · ") +
           QString::fromStdString(formattedBytes(progress.bytesRead)) + QStringLiteral(" / ") +
           QString::fromStdString(formattedBytes(progress.fileSize));
}

} // namespace

// Matches exactly one of the two whole-computer roots; any subfolder or other path returns false.
bool AppModel::isFullSystemRoot(const std::string& path) {
    return path == ScanPaths::dataRoot || path == ScanPaths::systemRoot;
}

QString AppModel::duplicateProgressText(const DuplicateProgress& progress) {
    switch (progress.phase) {
    case DuplicateProgress::Phase::grouping:
        return QStringLiteral("Grouping files by size…");
    // Counts use the user's locale grouping. For example, 1234 of 5000 shows as "1,234 of 5,000"
    // in an English locale.
    case DuplicateProgress::Phase::sampling: {
        const QLocale locale;
        return QStringLiteral("Checking samples · ") + locale.toString(qlonglong(progress.checked)) +
               QStringLiteral(" of ") + locale.toString(qlonglong(progress.total)) +
               QStringLiteral(" candidates");
    }
    case DuplicateProgress::Phase::hashing:
        return QStringLiteral("Reading full contents · ") + bytesRead(progress);
    case DuplicateProgress::Phase::verifying:
        return QStringLiteral("Verifying identical copies · ") + bytesRead(progress);
    case DuplicateProgress::Phase::complete:
        return QStringLiteral("Comparison complete");
    }
    // Reached only when the phase holds a value outside the listed cases, and gives empty text.
    return {};
}

QString AppModel::appProgressText(const std::string& name, int inspected) {
    // Plain digits: the count changes with every application and grouping would make it jump.
    return QString::fromStdString(name) + QStringLiteral(" · ") + QString::number(inspected) +
           QStringLiteral(" apps inspected");
}

// The guards run in priority order. A search or cleanup already running ignores the call. A scan
// in progress defers an unscoped request, or refuses a scoped one, because no scan result exists
// yet. A loading snapshot or a missing scan gives a notice instead of starting.
void AppModel::findDuplicates(const std::optional<std::string>& scope) {
    if (m_findingDuplicates || m_cleaning)
        return;
    if (m_scanning) {
        if (!scope)
            setDuplicateAfterScan(true);
        else
            setNotice(QStringLiteral("Wait for the scan to finish before choosing a comparison folder."));
        return;
    }
    if (m_snapshotBusy) {
        setNotice(QStringLiteral("Wait for the snapshot to finish loading."));
        return;
    }
    if (!m_scan) {
        setNotice(QStringLiteral("Choose ") + QString::fromUtf8(PlatformWords::kScanEntireComputer) +
                  QStringLiteral(" before finding duplicates."));
        return;
    }

    // Without a scope, the search covers the whole scanned root.
    setDuplicateScopePath(scope ? *scope : m_scan->rootPath);
    auto flag = std::make_shared<CancellationFlag>();
    m_duplicateCancellation = flag;
    // The scan generation is captured before this search takes its own. A rescan then invalidates
    // the result just as a newer search would.
    const std::uint64_t scanGeneration = m_scanGeneration;
    m_duplicateGeneration = newGeneration();
    const std::uint64_t generation = m_duplicateGeneration;
    // The keepers, report and work from the previous search are cleared before the job starts, so
    // the view never mixes old and new results.
    setDuplicateKeepers({});
    setFindingDuplicates(true);
    setDuplicateProgress(QStringLiteral("Grouping files by size…"));
    setDuplicateReport(nullptr);
    setDuplicateWork(std::nullopt);
    setNotice(std::nullopt);

    // Decimal megabytes, as the size field shows them.
    const std::int64_t minimumSize = std::int64_t(m_duplicateMinimumMB) * 1'000'000;
    // Whatever the job hands back is applied only while both the scan and this search are current.
    auto current = [model = this, scanGeneration, generation] {
        return model->m_scanGeneration == scanGeneration && model->m_duplicateGeneration == generation;
    };
    auto job = [model = this, runner = m_runner.get(), find = m_services.duplicates, scan = m_scan, scope,
                flag, minimumSize, current]() -> JobRunner::Apply {
        // This callback runs on the worker. It only posts, and the model is touched only when the
        // posted closure runs.
        const DuplicateFinder::DetailProgress progress = [model, runner,
                                                          current](const DuplicateProgress& p) {
            runner->post([model, current, p] {
                // Dropped if the search is stale or has already ended, such as progress that
                // arrives after a cancel.
                if (!current() || !model->m_findingDuplicates)
                    return;
                model->setDuplicateWork(p);
                model->setDuplicateProgress(duplicateProgressText(p));
            });
        };
        try {
            auto report =
                std::make_shared<const DuplicateReport>(find(*scan, minimumSize, scope, *flag, progress));
            // Returned to the runner, which applies it later. The report is discarded if a newer
            // search or scan took over meanwhile.
            return [model, current, report = std::move(report)] {
                if (!current())
                    return;
                model->setDuplicateReport(report);
                model->setFindingDuplicates(false);
            };
        } catch (const CancellationError&) {
            return [model, current] {
                if (current())
                    model->setFindingDuplicates(false);
            };
        } catch (const std::exception& error) {
            // The error text is computed on the worker, so the closure holds only a string, not
            // the exception.
            return [model, current, text = errorDescription(error)] {
                if (!current())
                    return;
                model->setFindingDuplicates(false);
                model->setError(text);
            };
        }
    };
    m_runner->start(JobKind::utility, std::move(job));
}

// Duplicates on the computer need a whole-computer scan result. If such a scan is running, the
// search is queued for when it finishes. A folder scan, finished or running, gives a notice
// instead.
void AppModel::findDuplicatesOnComputer() {
    if (!m_scanning) {
        if (m_scan && isFullSystemRoot(m_scan->rootPath))
            findDuplicates(std::nullopt);
        else
            setNotice(QStringLiteral("Choose ") + QString::fromUtf8(PlatformWords::kScanEntireComputer) +
                      QStringLiteral(" first — then compare the scanned files here."));
        return;
    }
    if (isFullSystemRoot(m_scanRootPath))
        setDuplicateAfterScan(true);
    else
        setNotice(QStringLiteral("A folder scan is running — ") +
                  QString::fromUtf8(PlatformWords::kEntireComputer) + QStringLiteral(" needs a ") +
                  QString::fromUtf8(PlatformWords::kFullComputer) + QStringLiteral(" result."));
}

// The flag stops the worker, and the new generation makes any progress or result it still posts be
// ignored.
void AppModel::cancelDuplicates() {
    m_duplicateCancellation->cancel();
    m_duplicateGeneration = newGeneration();
    setFindingDuplicates(false);
    setNotice(QStringLiteral("Duplicate search cancelled."));
}

// Follows the same job pattern as findDuplicates but checks only its own generation, since it does
// not depend on a scan.
void AppModel::inspectApplications() {
    if (m_inspectingApps)
        return;
    auto flag = std::make_shared<CancellationFlag>();
    m_appCancellation = flag;
    m_appGeneration = newGeneration();
    const std::uint64_t generation = m_appGeneration;
    setInspectingApps(true);
    setAppProgress(QStringLiteral("Discovering applications…"));

    auto current = [model = this, generation] {
        return model->m_appGeneration == generation;
    };
    auto job = [model = this, runner = m_runner.get(), inspect = m_services.applications,
                home = m_services.home, flag, current]() -> JobRunner::Apply {
        const ApplicationInventory::ProgressCallback progress =
            [model, runner, current](const std::string& name, int inspected) {
                // The text is formatted on the worker before posting, so only the string crosses
                // threads.
                runner->post([model, current, text = appProgressText(name, inspected)] {
                    if (current() && model->m_inspectingApps)
                        model->setAppProgress(text);
                });
            };
        try {
            auto report = std::make_shared<const ApplicationReport>(inspect(home(), *flag, progress));
            return [model, current, report = std::move(report)] {
                if (!current())
                    return;
                model->setAppReport(report);
                // Cleared because the previous selection may not exist in the new report.
                model->setSelectedApp(std::nullopt);
                model->setInspectingApps(false);
            };
        } catch (const CancellationError&) {
            return [model, current] {
                if (current())
                    model->setInspectingApps(false);
            };
        } catch (const std::exception& error) {
            return [model, current, text = errorDescription(error)] {
                if (!current())
                    return;
                model->setInspectingApps(false);
                model->setError(text);
            };
        }
    };
    m_runner->start(JobKind::utility, std::move(job));
}

void AppModel::cancelApplications() {
    m_appCancellation->cancel();
    m_appGeneration = newGeneration();
    // The progress text is cleared here, unlike a duplicate cancel, which leaves its progress as
    // it was.
    setInspectingApps(false);
    setAppProgress(QString());
}

void AppModel::stageAllDuplicates() {
    if (!m_duplicateReport || !canClean() || !m_scan)
        return;
    // Every group goes into one change of the queue, saved once and announced once with the count of
    // all its new entries. A group that fails stages nothing of its own; the others are staged.
    const std::shared_ptr<const DuplicateReport> report = m_duplicateReport;
    const CleanupPolicy policy = m_services.policy();
    std::vector<CleanupEntry> staged;
    bool anyGroup = false;
    std::optional<QString> failure;
    for (const DuplicateGroup& group : report->groups) {
        if (group.files.empty())
            continue;
        // A group without a keeper the user chose keeps its first file.
        const auto chosen = m_duplicateKeepers.find(group.id);
        const std::string& keeping =
            chosen != m_duplicateKeepers.end() ? chosen->second : group.files.front().path;
        try {
            // Only groups that yield entries count, so when nothing is staged the queue is left
            // untouched and nothing is saved or announced.
            if (std::optional<std::vector<CleanupEntry>> entries = duplicateEntries(group, keeping, policy)) {
                anyGroup = true;
                staged.insert(staged.end(), std::make_move_iterator(entries->begin()),
                              std::make_move_iterator(entries->end()));
            }
        } catch (const std::exception& error) {
            // Only the first error is kept and shown; later failures are not reported.
            if (!failure)
                failure = errorDescription(error);
        }
    }
    // First, so that a failure to save is shown below it.
    if (failure)
        setError(*failure);
    if (anyGroup) {
        // The old queue is kept apart so the announcement can count only the entries that are
        // actually new.
        std::vector<CleanupEntry> previous = m_queue;
        std::vector<CleanupEntry> all = previous;
        all.insert(all.end(), staged.begin(), staged.end());
        std::vector<CleanupEntry> covered;
        // Normalizing merges the new entries into the queue. The entries it absorbs come back in
        // covered, and the state then lets them go.
        setQueue(CleanupEntry::normalized(std::move(all), covered));
        m_state->letGo(covered);
        persistState();
        reportAddedToCleanup(staged, previous);
    }
}

void AppModel::uninstall(const InstalledApplication& app) {
    if (m_cleaning || m_staging)
        return;
    // A refusal, such as one from a policy or an unsupported platform, stops the uninstall before
    // any entries are built.
    if (std::optional<QString> refusal = cleanupRefusal(kNoUninstall)) {
        setError(*refusal);
        return;
    }
    std::vector<CleanupEntry> entries;
    try {
        entries = app.cleanupEntries(m_services.policy);
    } catch (const std::exception& error) {
        setError(errorDescription(error));
        return;
    }
    // The copies that queued duplicate entries keep go with every entry, so that the run refuses to move
    // a kept copy that lies in the application's folders. An entry's own identity of a path stays.
    const std::map<std::string, FileIdentity> kept = queuedRetainedCopies();
    for (CleanupEntry& entry : entries)
        entry.retainedCopies.insert(kept.begin(), kept.end());
    prepareCleanupReview(entries, app.name);
}

} // namespace ambertrove
