#include "testprobe/CleanupRunHook.hpp"

#include "controller/AppModel.hpp"

#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace ambertrove::CleanupRunHook {

void startIfAsked(AppModel& model) {
    const char* asked = std::getenv(kVariable);
    if (!asked || std::strcmp(asked, "queue") != 0)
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
    // Once the window is up and the scan it was started with has ended, as a person would.
    QTimer::singleShot(0, &model, [&model] {
        if (!model.scanning()) {
            model.requestCleanup();
            return;
        }
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&model, &AppModel::scanChanged, &model, [&model, connection] {
            if (model.scanning())
                return;
            QObject::disconnect(*connection);
            model.requestCleanup();
        });
    });
}

} // namespace ambertrove::CleanupRunHook
