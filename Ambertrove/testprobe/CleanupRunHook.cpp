#include "testprobe/CleanupRunHook.hpp"

#include "controller/AppEnvironment.hpp"
#include "controller/AppModel.hpp"

#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ambertrove::CleanupRunHook {

namespace {

constexpr std::string_view kKilledPrefix = "killed:";
constexpr std::string_view kMovedPrefix = "moved:";
constexpr std::string_view kQueueMovedPrefix = "queue-moved:";

std::string_view asked() {
    const char* value = std::getenv(kVariable);
    return value ? std::string_view(value) : std::string_view();
}

// The path that follows `prefix` in what is asked.
std::optional<std::string> itemAfter(std::string_view prefix) {
    const std::string_view value = asked();
    if (!value.starts_with(prefix) || value.size() == prefix.size())
        return std::nullopt;
    return std::string(value.substr(prefix.size()));
}

// The item a killed move is asked for.
std::optional<std::string> killedItem() {
    return itemAfter(kKilledPrefix);
}

// The item of a move killed once it has moved: a single item's, or one of the queue's.
std::optional<std::string> movedItem() {
    if (std::optional<std::string> item = itemAfter(kMovedPrefix))
        return item;
    return itemAfter(kQueueMovedPrefix);
}

// Runs `act` once the window is up and the scan it was started with has ended, as a person would.
template <class Act> void afterTheScan(AppModel& model, Act act) {
    QTimer::singleShot(0, &model, [&model, act] {
        if (!model.scanning()) {
            act();
            return;
        }
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&model, &AppModel::scanChanged, &model, [&model, connection, act] {
            if (model.scanning())
                return;
            QObject::disconnect(*connection);
            act();
        });
    });
}

} // namespace

void prepare(AppEnvironment& environment) {
    if (const std::optional<std::string> moved = movedItem()) {
        environment.services.saveState = [save = std::move(environment.services.saveState),
                                          item = *moved](StateFiles& files, const StateFiles::State& state) {
            // Only the item's receipt names it as an original path.
            const std::string named = "\"originalPath\":\"" + item + '"';
            const bool receipted =
                state.receiptsJson
                    ? state.receiptsJson->find(named) != std::string::npos
                    : std::any_of(state.receipts.begin(), state.receipts.end(),
                                  [&](const TrashReceipt& r) { return r.originalPath == item; });
            if (receipted)
                std::raise(SIGKILL);
            save(files, state);
        };
        return;
    }
    const std::optional<std::string> item = killedItem();
    if (!item)
        return;
    environment.services.saveState = [save = std::move(environment.services.saveState),
                                      item = *item](StateFiles& files, const StateFiles::State& state) {
        save(files, state);
        // The item is queued by nothing else: the first save naming it is the one before its move.
        const bool named = state.queueJson
                               ? state.queueJson->find(item) != std::string::npos
                               : std::any_of(state.queue.begin(), state.queue.end(),
                                             [&](const CleanupEntry& e) { return e.node.path == item; });
        if (named)
            std::raise(SIGKILL);
    };
}

void startIfAsked(AppModel& model) {
    const bool queue = asked() == "queue" || itemAfter(kQueueMovedPrefix);
    // The single item reviewed, when the queue is not.
    std::optional<std::string> item;
    if (!queue)
        item = killedItem() ? killedItem() : itemAfter(kMovedPrefix);
    if (!queue && !item)
        return;
    model.setBackupBeforeCleanup(false);
    auto confirmed = std::make_shared<bool>(false);
    QObject::connect(&model, &AppModel::cleanupChanged, &model, [&model, confirmed] {
        const std::shared_ptr<const CleanupRequest>& request = model.cleanupRequest();
        // The review's result is in once it is published and the review no longer runs.
        if (!request || model.cleaning() || *confirmed)
            return;
        *confirmed = true;
        model.confirmTrash(*request);
    });
    if (!item) {
        afterTheScan(model, [&model] { model.requestCleanup(); });
        return;
    }
    afterTheScan(model, [&model, path = *item] {
        const ScanResultPtr& scan = model.scan();
        if (!scan)
            return;
        if (const NodeIndex found = scan->nodes.find(path); found != kNoNode)
            model.requestTrash(scan->nodes.makeNode(found));
    });
}

} // namespace ambertrove::CleanupRunHook
