/*
 * Runs AppModel's saved-scan features: saving the current scan, comparing it or two saved scans,
 * opening a saved scan in place of the live one, deleting saved scans, exporting files, and
 * listing local Time Machine snapshots. Save, compare and open first claim one shared slot through
 * beginSnapshot, which stamps a fresh m_snapshotGeneration and stop flag. Each job then runs on
 * m_runner and returns a closure that the runner applies later; that closure drops its result once
 * the stamp has moved on, and otherwise releases the slot with endSnapshot. Job work is wrapped by
 * attempt into an Outcome, so the closures sort a value, a failure text or a stop. Catalog reads
 * and deletions are queued on the state writer instead of the runner.
 */
#include "controller/AppModel.hpp"

#include "base/AmbertroveError.hpp"
#include "base/PathText.hpp"
#include "base/PlatformWords.hpp"
#include "controller/ErrorText.hpp"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

#include <exception>
#include <future>
#include <optional>
#include <system_error>
#include <variant>

namespace ambertrove {

namespace {

// Seconds become whole milliseconds by truncation (1.5 s gives 1500 ms), and fromMSecsSinceEpoch
// yields a QDateTime in local time.
QDateTime localTime(Date date) {
    return QDateTime::fromMSecsSinceEpoch(qint64(date.unixSeconds() * 1000.0));
}

// The short time of the locale ("12:00 PM").
QString shortTime(const QLocale& locale, const QDateTime& time) {
    // Only the clock part is formatted; the date is dropped.
    return locale.toString(time.time(), QLocale::ShortFormat);
}

// A month by its short name, the day and the whole year, in the locale's order ("Mar 1, 2024"), then the
// short time.
QString abbreviatedDateTime(Date date) {
    // The default-constructed QLocale is the system's current locale, so both the pattern and the
    // month names follow the user's settings.
    const QLocale locale;
    const QDateTime time = localTime(date);
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The long form without its weekday, its month name shortened.
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy]*"));
    // The pattern takes four d's and any following characters up to the next date field letter. So
    // the pattern "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy", and the next line turns it into
    // "MMM d, yyyy", which prints "Mar 1, 2024".
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // trimmed drops the spaces left behind when a locale puts the weekday last.
    return locale.toString(time.date(), format.trimmed()) + QStringLiteral(", ") + shortTime(locale, time);
}

// The numeric date with the whole year ("3/1/2024"), then the short time.
QString numericDateTime(Date date) {
    const QLocale locale;
    const QDateTime time = localTime(date);
    // The short pattern often carries a two-digit year, as in "M/d/yy", which the next lines widen
    // to "M/d/yyyy".
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // The check matters: replacing "yy" in a pattern that already holds "yyyy" would give
    // "yyyyyyyy".
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return locale.toString(time.date(), format) + QStringLiteral(", ") + shortTime(locale, time);
}

// A job that was stopped: it has nothing to show and nothing to tell.
struct Cancelled {};

// A job's value, the description of its failure, or its stop.
template <typename T> using Outcome = std::variant<T, QString, Cancelled>;

// Alternatives are picked by index, not by type, so a value and a failure text stay distinct even
// when T is QString. The stop case is caught before the general std::exception case. Exceptions
// outside both cases are not caught here.
template <typename T, typename Work> Outcome<T> attempt(Work&& work) {
    try {
        return Outcome<T>(std::in_place_index<0>, work());
    } catch (const CancellationError&) {
        return Outcome<T>(std::in_place_index<2>);
    } catch (const std::exception& failure) {
        return Outcome<T>(std::in_place_index<1>, errorDescription(failure));
    }
}

// Used after the failure check or before it; either way a stop means the closure shows nothing.
template <typename T> bool wasCancelled(const Outcome<T>& outcome) {
    return std::holds_alternative<Cancelled>(outcome);
}

// What a saved-scan job polls: its own stop flag.
TaskCancellation polling(std::shared_ptr<CancellationFlag> flag) {
    // The flag is held by shared ownership. The job keeps polling the flag it started with even
    // after a later beginSnapshot puts a new one in m_snapshotCancellation.
    return TaskCancellation([flag = std::move(flag)] { return flag->isCancelled(); });
}

} // namespace

std::optional<std::uint64_t> AppModel::beginSnapshot(const QString& status) {
    // Refusals return nullopt without touching the status, so callers simply return. Only one
    // save, compare or open holds the slot at a time.
    if (m_snapshotBusy || m_scanning || m_cleaning)
        return std::nullopt;
    // A new stop flag is needed because startScan may already have cancelled the old one, and a
    // job polling it would stop at once. The returned generation is what each job's closure
    // compares with m_snapshotGeneration.
    m_snapshotGeneration = newGeneration();
    m_snapshotCancellation = std::make_shared<CancellationFlag>();
    setSnapshotBusy(true);
    setSnapshotStatus(status);
    return m_snapshotGeneration;
}

void AppModel::endSnapshot() {
    // The generation is left as it is, so this only frees the slot and clears the status line.
    setSnapshotBusy(false);
    setSnapshotStatus(QString());
}

void AppModel::applyComparison(std::vector<SnapshotChange> changes, QString title, std::string root) {
    // The old list is swapped out, not copied, so its memory can be freed away from the GUI thread
    // below.
    auto earlier =
        std::make_shared<std::vector<SnapshotChange>>(std::exchange(m_changes, std::move(changes)));
    m_comparisonTitle = std::move(title);
    m_comparisonRoot = std::move(root);
    // Counts each comparison applied. All three fields are set before the one snapshotsChanged
    // signal.
    ++m_comparisonsMade;
    emit snapshotsChanged();
    // Freeing a large vector can take a while, so it is done in a background query. The default
    // stop_token can never be stopped, and the result is ignored. An empty old list needs no such
    // trip.
    if (!earlier->empty())
        backgroundQuery<bool>(
            std::stop_token(),
            [earlier](const TaskCancellation&) {
                earlier->clear();
                earlier->shrink_to_fit();
                return true;
            },
            [](bool) {});
}

void AppModel::readSnapshotCatalogLater(std::function<void(const std::optional<QString>& failure)> done) {
    // Reading the catalog is queued on the state writer, not on the long-job runner.
    m_state->writer().add([model = this, read = m_services.snapshotCatalog, store = m_store,
                           done = std::move(done)]() -> JobRunner::Apply {
        Outcome<std::shared_ptr<SnapshotCatalog>> outcome = attempt<std::shared_ptr<SnapshotCatalog>>(
            [&] { return std::make_shared<SnapshotCatalog>(read(store)); });
        return [model, done, outcome = std::move(outcome)] {
            if (const QString* failure = std::get_if<QString>(&outcome)) {
                done(*failure);
                return;
            }
            // On a stop, done is never called.
            if (wasCancelled(outcome))
                return;
            model->applySnapshotCatalog(std::move(*std::get<0>(outcome)));
            done(std::nullopt);
        };
    });
}

void AppModel::refreshSnapshots() {
    // Skipped while a save, compare or open holds the slot, since a save refreshes the catalog
    // itself when it ends.
    if (m_snapshotBusy)
        return;
    readSnapshotCatalogLater([model = this](const std::optional<QString>& failure) {
        if (failure)
            model->setError(QString::fromUtf8(kSavedScansPrefix) + *failure);
    });
}

void AppModel::saveSnapshot() {
    // Nothing to save without a current scan or with saved scans turned off.
    if (!m_snapshotsEnabled || !m_scan)
        return;
    const std::optional<std::uint64_t> generation = beginSnapshot(QStringLiteral("Saving snapshot…"));
    if (!generation)
        return;
    m_runner->start(JobKind::longJob,
                    [model = this, generation = *generation, save = m_services.saveSnapshot, store = m_store,
                     scan = m_scan]() mutable -> JobRunner::Apply {
                        const std::optional<DiskNode> root = scan->root();
                        // The title falls back to "Scan" when the result has no root node.
                        const std::string title = root ? root->name() : std::string("Scan");
                        Outcome<SnapshotRecord> outcome =
                            attempt<SnapshotRecord>([&] { return save(store, *scan, title); });
                        return [model, generation, outcome = std::move(outcome)] {
                            // startScan and any later beginSnapshot change the generation, and
                            // from then on this result is never shown.
                            if (model->m_snapshotGeneration != generation)
                                return;
                            if (const QString* failure = std::get_if<QString>(&outcome)) {
                                model->endSnapshot();
                                model->setError(*failure);
                                return;
                            }
                            if (wasCancelled(outcome)) {
                                model->endSnapshot();
                                return;
                            }
                            // The slot stays taken until the catalog shows the new scan.
                            model->readSnapshotCatalogLater(
                                [model, generation](const std::optional<QString>& failure) {
                                    // The generation is checked again, since a scan may have
                                    // started during the catalog read.
                                    if (model->m_snapshotGeneration != generation)
                                        return;
                                    if (!failure)
                                        model->setNotice(QStringLiteral("Snapshot saved."));
                                    model->endSnapshot();
                                    if (failure)
                                        model->setError(*failure);
                                });
                        };
                    });
}

void AppModel::compareSnapshot(const SnapshotRecord& record) {
    // The error names the saved scan's root, telling the user which folder to scan first.
    if (!m_scan) {
        setError(QStringLiteral("Scan ") + QString::fromStdString(record.rootPath) +
                 QStringLiteral(" first, then compare."));
        return;
    }
    const std::optional<std::uint64_t> generation = beginSnapshot(QStringLiteral("Comparing snapshots…"));
    if (!generation)
        return;
    m_runner->start(
        JobKind::longJob,
        [model = this, generation = *generation, load = m_services.loadSnapshot,
         compare = m_services.compareSnapshots, store = m_store, scan = m_scan, record, logical = m_logical,
         cancellation = polling(m_snapshotCancellation)]() -> JobRunner::Apply {
            // The saved scan is loaded and compared in one step, and both parts poll the same stop
            // flag.
            Outcome<std::vector<SnapshotChange>> outcome = attempt<std::vector<SnapshotChange>>(
                [&] { return compare(load(store, record, cancellation), *scan, logical, cancellation); });
            return
                [model, generation, outcome = std::move(outcome), record, root = scan->rootPath]() mutable {
                    if (model->m_snapshotGeneration != generation)
                        return;
                    if (const QString* failure = std::get_if<QString>(&outcome)) {
                        model->endSnapshot();
                        model->setError(*failure);
                        return;
                    }
                    if (wasCancelled(outcome)) {
                        model->endSnapshot();
                        return;
                    }
                    // Moved, not copied: a large tree's changes are hundreds of thousands.
                    model->applyComparison(
                        std::move(std::get<0>(outcome)),
                        abbreviatedDateTime(record.createdAt) + QStringLiteral(" → current scan"), root);
                    model->endSnapshot();
                };
        });
}

void AppModel::openSnapshot(const SnapshotRecord& record) {
    // The slot is claimed before anything is cancelled, so a refused open leaves the current scan
    // and duplicate search untouched.
    const std::optional<std::uint64_t> generation = beginSnapshot(QStringLiteral("Opening saved scan…"));
    if (!generation)
        return;
    // The saved scan replaces whatever scan or duplicate search came before it.
    m_scanCancellation->cancel();
    m_duplicateCancellation->cancel();
    // New generations drop any late duplicate or scan results from here on.
    m_duplicateGeneration = newGeneration();
    m_scanGeneration = newGeneration();
    // Kept so the closure can tell whether a new scan started while the saved one was loading.
    const std::uint64_t scanGeneration = m_scanGeneration;
    setFindingDuplicates(false);
    setDuplicateAfterScan(false);
    setDuplicateReport(nullptr);
    setDuplicateScopePath(std::nullopt);

    // The loaded scan and its presentation travel together through one shared pointer, so the
    // closure carries only a pointer.
    struct Opened {
        ScanResultPtr scan;
        ScanPresentation presentation;
    };
    m_runner->start(
        JobKind::longJob,
        [model = this, generation = *generation, scanGeneration, load = m_services.loadSnapshot,
         present = m_services.presentation, store = m_store, record,
         cancellation = polling(m_snapshotCancellation)]() -> JobRunner::Apply {
            Outcome<std::shared_ptr<const Opened>> outcome = attempt<std::shared_ptr<const Opened>>([&] {
                auto scan = std::make_shared<const ScanResult>(load(store, record, cancellation));
                ScanPresentation presentation = present(*scan, cancellation);
                // Turns a stop that came during presentation into CancellationError, so the result
                // is dropped as a stop.
                cancellation.check();
                return std::make_shared<const Opened>(Opened{std::move(scan), std::move(presentation)});
            });
            return [model, generation, scanGeneration, outcome = std::move(outcome)] {
                // A stopped open frees the slot only if the slot is still its own, because a newer
                // job may have taken it.
                if (wasCancelled(outcome)) {
                    if (model->m_snapshotGeneration == generation)
                        model->endSnapshot();
                    return;
                }
                if (const QString* failure = std::get_if<QString>(&outcome)) {
                    if (model->m_snapshotGeneration != generation)
                        return;
                    model->endSnapshot();
                    // A saved scan that became unreadable shows up among the catalog's issues; the
                    // loading failure is the one told.
                    model->readSnapshotCatalogLater([](const std::optional<QString>&) {});
                    model->setError(*failure);
                    return;
                }
                // A scan started meanwhile has changed both generations; the saved scan must not
                // replace that newer scan.
                if (model->m_scanGeneration != scanGeneration || model->m_snapshotGeneration != generation)
                    return;
                const Opened& opened = *std::get<0>(outcome);
                // historical is true and the focus is the saved scan's root.
                model->installScan(opened.scan, opened.presentation, opened.scan->rootPath, true);
                model->setSection(AppSection::explore);
                model->setActiveQuickWin(std::nullopt);
                model->endSnapshot();
                model->setNotice(QStringLiteral("Viewing a saved snapshot. Rescan before staging cleanup."));
            };
        });
}

void AppModel::compareSavedSnapshots(const SnapshotRecord& record) {
    // The first call only remembers the earlier record. A later call compares that record with the
    // one given. m_beforeSnapshot is not cleared here.
    if (!m_beforeSnapshot) {
        setBeforeSnapshot(record);
        return;
    }
    const std::optional<std::uint64_t> generation = beginSnapshot(QStringLiteral("Comparing snapshots…"));
    if (!generation)
        return;
    m_runner->start(
        JobKind::longJob,
        [model = this, generation = *generation, load = m_services.loadSnapshot,
         compare = m_services.compareSnapshots, store = m_store, before = *m_beforeSnapshot, record,
         logical = m_logical, cancellation = polling(m_snapshotCancellation)]() -> JobRunner::Apply {
            Outcome<std::vector<SnapshotChange>> outcome = attempt<std::vector<SnapshotChange>>([&] {
                // The two saved scans load side by side; the earlier one's failure is told first. Both see
                // the job's cancellation, so the wait for the earlier one ends with it too.
                auto loadingEarlier =
                    std::async(std::launch::async, [&] { return load(store, before, cancellation); });
                std::optional<ScanResult> later;
                std::exception_ptr laterFailure;
                try {
                    // The later load's exception is held, not thrown, so get() below is always
                    // reached; if both loads fail, the earlier failure is the one thrown.
                    later = load(store, record, cancellation);
                } catch (...) {
                    laterFailure = std::current_exception();
                }
                const ScanResult earlier = loadingEarlier.get();
                if (laterFailure)
                    std::rethrow_exception(laterFailure);
                // The earlier scan comes first, so changes read from the before record to the
                // chosen one.
                return compare(earlier, *later, logical, cancellation);
            });
            return [model, generation, outcome = std::move(outcome), before, record]() mutable {
                if (model->m_snapshotGeneration != generation)
                    return;
                if (const QString* failure = std::get_if<QString>(&outcome)) {
                    model->endSnapshot();
                    model->setError(*failure);
                    return;
                }
                if (wasCancelled(outcome)) {
                    model->endSnapshot();
                    return;
                }
                // Moved, not copied: a large tree's changes are hundreds of thousands.
                model->applyComparison(std::move(std::get<0>(outcome)),
                                       numericDateTime(before.createdAt) + QStringLiteral(" → ") +
                                           numericDateTime(record.createdAt),
                                       before.rootPath);
                model->endSnapshot();
            };
        });
}

void AppModel::deleteSnapshot(const SnapshotRecord& record) {
    // Refused while a save, compare or open runs.
    if (m_snapshotBusy)
        return;
    // On the state thread, in its turn with the saves and catalog reads.
    m_state->writer().add([model = this, remove = m_services.removeSnapshot,
                           read = m_services.snapshotCatalog, store = m_store, record]() -> JobRunner::Apply {
        Outcome<std::shared_ptr<SnapshotCatalog>> outcome = attempt<std::shared_ptr<SnapshotCatalog>>([&] {
            // Removal and the fresh catalog read share one job; if removal throws, no catalog is
            // read and the error is shown.
            remove(store, record);
            return std::make_shared<SnapshotCatalog>(read(store));
        });
        return [model, outcome = std::move(outcome)] {
            if (const QString* failure = std::get_if<QString>(&outcome)) {
                model->setError(*failure);
                return;
            }
            if (wasCancelled(outcome))
                return;
            model->applySnapshotCatalog(std::move(*std::get<0>(outcome)));
            // Any shown comparison is cleared, whichever saved scans it used.
            model->setChanges({});
            model->setComparisonTitle(std::nullopt);
            model->setComparisonRoot(std::nullopt);
        };
    });
}

void AppModel::exportCSV(std::vector<std::string> paths) {
    if (!m_scan)
        return;
    // Both exports capture the current scan pointer, so the file matches the scan shown when the
    // export was asked for.
    exportTo(QStringLiteral("Ambertrove-files.csv"), QStringLiteral("CSV exported."),
             [write = m_services.exportCSV, scan = m_scan, paths = std::move(paths)](
                 const std::string& destination, const TaskCancellation& cancellation) {
                 write(paths, *scan, destination, cancellation);
             });
}

void AppModel::exportScan() {
    if (!m_scan)
        return;
    exportTo(QStringLiteral("Ambertrove-scan.json"), QStringLiteral("Scan exported."),
             [write = m_services.exportScan, scan = m_scan](const std::string& destination,
                                                            const TaskCancellation& cancellation) {
                 write(*scan, destination, cancellation);
             });
}

void AppModel::exportTo(const QString& proposedName, const QString& doneNotice,
                        std::function<void(const std::string&, const TaskCancellation&)> write) {
    // The panel answers later; the controller may be gone by then.
    m_platform->chooseSaveFile(
        proposedName, dialogHome(),
        [model = QPointer<AppModel>(this), doneNotice,
         write = std::move(write)](std::optional<std::string> destination) mutable {
            // A dismissed panel or an empty path does nothing.
            if (!model || !destination || destination->empty())
                return;
            model->m_runner->start(
                JobKind::longJob,
                [model = model.data(), doneNotice, write = std::move(write),
                 destination = std::move(*destination),
                 quitting = model->m_quitting.get_token()]() -> JobRunner::Apply {
                    Outcome<bool> outcome = attempt<bool>([&] {
                        write(destination, TaskCancellation(quitting));
                        return true;
                    });
                    return [model, doneNotice, destination, outcome = std::move(outcome)] {
                        // Only the controller's going stops an export, leaving no file: nothing to tell.
                        if (wasCancelled(outcome))
                            return;
                        if (const QString* failure = std::get_if<QString>(&outcome))
                            model->setError(failureAbout(QStringLiteral("write"), destination, *failure));
                        else
                            model->setNotice(doneNotice);
                    };
                });
        });
}

void AppModel::refreshTimeMachine() {
    // The status is set before the job starts, so the card shows progress at once.
    setTimeMachineStatus(QStringLiteral("Reading local snapshots…"));
    m_runner->start(JobKind::longJob,
                    [model = this, list = m_services.timeMachineSnapshots,
                     quitting = m_quitting.get_token()]() -> JobRunner::Apply {
                        Outcome<std::vector<std::string>> outcome = attempt<std::vector<std::string>>([&] {
                            try {
                                // The listing always covers the root volume.
                                return list("/", TaskCancellation(quitting));
                            } catch (const std::system_error& error) {
                                // The snapshot utility is not there to run: this system keeps no such
                                // snapshots, which is what the card says rather than the launcher's error.
                                if (error.code() == std::errc::no_such_file_or_directory ||
                                    error.code() == std::errc::not_a_directory ||
                                    error.code() == std::errc::permission_denied)
                                    throw AmbertroveError(std::string(PlatformWords::kNoTimeMachine));
                                throw;
                            }
                        });
                        // Only the controller's going stops the listing.
                        if (wasCancelled(outcome))
                            return {};
                        return [model, outcome = std::move(outcome)] {
                            if (const QString* failure = std::get_if<QString>(&outcome)) {
                                // The previous list stays; the command's own words say why (or, without the
                                // utility, the sentence that this system has no such snapshots).
                                model->setTimeMachineStatus(*failure);
                                return;
                            }
                            QStringList names;
                            // Names are read as UTF-8 by fromStdString.
                            for (const std::string& name : std::get<0>(outcome))
                                names.push_back(QString::fromStdString(name));
                            model->setTimeMachine(names);
                            // An empty list gets its own sentence; otherwise the status tells that
                            // the system manages these snapshots.
                            model->setTimeMachineStatus(
                                names.isEmpty() ? QStringLiteral("No local Time Machine snapshots found.")
                                                : QString::fromUtf8(PlatformWords::kTimeMachineManaged));
                        };
                    });
}

} // namespace ambertrove
