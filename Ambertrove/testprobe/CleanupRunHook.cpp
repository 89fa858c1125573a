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

std::string_view asked() {
    const char* value = std::getenv(kVariable);
    return value ? std::string_view(value) : std::string_view();
}

// The item a killed move is asked for.
std::optional<std::string> killedItem() {
    const std::string_view value = asked();
    if (!value.starts_with(kKilledPrefix) || value.size() == kKilledPrefix.size())
        return std::nullopt;
    return std::string(value.substr(kKilledPrefix.size()));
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
    const std::optional<std::string> item = killedItem();
    if (asked() != "queue" && !item)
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
