/*
 * Builds the menu of actions for one scanned node as a list of Entry values, then turns that list
 * into QActions. entries() decides each entry's title, enabling and callback from the controller
 * and from the cleanup policy's answer. addEntries() copies entries into a QMenu and tags every
 * action with the entry's cleanup flag as a property. fill() joins the two and, while the policy's
 * answer is still pending, waits on AppModel::policyAnswered to replace only the tagged actions.
 * popup() makes a menu that deletes itself when closed and fills it.
 */
#include "explore/NodeActions.hpp"

#include "base/PlatformWords.hpp"
#include "controller/AppModel.hpp"
#include "widgets/ViewText.hpp"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace ambertrove::NodeActions {

namespace {

// DiskNode::name() gives UTF-8 bytes, which are decoded using their explicit byte length.
QString nameOf(const DiskNode& node) {
    const std::string name = node.name();
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// Entries are appended in list order. Text lines become disabled actions, so they show but cannot
// be chosen. Every added action carries the entry's cleanup flag as the "nodeActionCleanup"
// property, which fill() reads later to find the actions it must replace.
void addEntries(QMenu& menu, const std::vector<Entry>& list) {
    for (const Entry& entry : list) {
        switch (entry.kind) {
        case Entry::Kind::divider:
            menu.addSeparator();
            break;
        case Entry::Kind::text: {
            // Titles are often file names, so they pass through withoutMnemonic to be shown
            // literally rather than read for a shortcut letter.
            QAction* line = menu.addAction(ViewText::withoutMnemonic(entry.title));
            line->setEnabled(false);
            line->setProperty("nodeActionCleanup", entry.cleanup);
            break;
        }
        case Entry::Kind::action: {
            QAction* action = menu.addAction(ViewText::withoutMnemonic(entry.title));
            action->setEnabled(entry.enabled);
            action->setProperty("nodeActionCleanup", entry.cleanup);
            // An entry without a callback stays inert. Because the menu is the connection's
            // context, the connection ends when the menu is destroyed.
            if (entry.act)
                QObject::connect(action, &QAction::triggered, &menu, entry.act);
            break;
        }
        }
    }
}

} // namespace

// Builds the list in a fixed order: the name, focus (folders only), reveal, preview and copy path,
// a divider, the two cleanup entries, then up to two text lines. Cleanup is allowed only when the
// answer is known (outer optional set), raises no objection (inner optional empty), and the
// controller allows cleaning. So a pending answer gives false, and so does an answer holding an
// objection.
std::vector<Entry> entries(AppModel& model, const DiskNode& node,
                           const std::optional<std::optional<QString>>& rejection, const QString& focusTitle,
                           const NodeLookup& lookup) {
    // The callbacks dereference this plain pointer when chosen, so the model must still exist
    // whenever a menu entry is triggered.
    AppModel* controller = &model;
    const bool allowed = rejection && !*rejection && model.canClean();
    // An action on the node as given, or on the one the lookup finds when the entry is chosen.
    auto on = [&node, &lookup](std::function<void(const DiskNode&)> act) -> std::function<void()> {
        // Without a lookup, the callback keeps its own copy of the node, which stays usable after
        // the caller's node is gone.
        if (!lookup)
            return [node, act = std::move(act)] {
                act(node);
            };
        // With a lookup, only the path is kept, and the node is found again when the entry is
        // chosen. If the lookup finds nothing, the entry does nothing.
        return [path = node.path, lookup, act = std::move(act)] {
            if (const std::optional<DiskNode> found = lookup(path))
                act(*found);
        };
    };
    std::vector<Entry> list;
    // The name line is not flagged cleanup, so fill() keeps it when the answer arrives.
    list.push_back({Entry::Kind::text, nameOf(node), false, false, false, {}});
    if (node.isDirectory)
        list.push_back({Entry::Kind::action, focusTitle, true, false, false,
                        on([controller](const DiskNode& n) { controller->focus(n); })});
    list.push_back({Entry::Kind::action, QString::fromUtf8(PlatformWords::kShowInFileManager), true, false,
                    false, on([controller](const DiskNode& n) { controller->reveal(n); })});
    list.push_back({Entry::Kind::action, QString::fromUtf8(PlatformWords::kPreview), true, false, false,
                    on([controller](const DiskNode& n) { controller->quickLook(n); })});
    list.push_back({Entry::Kind::action, QStringLiteral("Copy Path"), true, false, false,
                    on([controller](const DiskNode& n) { controller->copyPath(n); })});
    list.push_back({Entry::Kind::divider, {}, false, false, false, {}});
    // The two cleanup entries, and the text lines after them, carry cleanup = true. That is every
    // entry after the divider, so fill() can drop and re-append them at the end.
    list.push_back({Entry::Kind::action, QStringLiteral("Add to Cleanup"), allowed, false, true,
                    on([controller](const DiskNode& n) {
                        // Stages this one node with no second argument and the shared reason
                        // string, the same call the row's queue button makes.
                        controller->stage({n}, nullptr, kStageReason.toStdString());
                    })});
    list.push_back({Entry::Kind::action, QStringLiteral("Move to Trash…"), allowed, true, true,
                    on([controller](const DiskNode& n) { controller->requestTrash(n); })});
    // Why both are disabled until a rescan; a running job disables them only for its while.
    if (const std::optional<QString> reason = model.historicalReason())
        list.push_back({Entry::Kind::text, *reason, false, false, true, {}});
    // Only a known answer that objects adds its sentence; a pending answer adds nothing.
    if (rejection && *rejection)
        list.push_back({Entry::Kind::text, **rejection, false, false, true, {}});
    return list;
}

void fill(QMenu& menu, AppModel& model, const DiskNode& node, const QString& focusTitle,
          const NodeLookup& lookup) {
    // The answer is read once. When it is already known, the menu is complete and nothing is
    // connected.
    const std::optional<std::optional<QString>> rejection = model.cleanupRejection(node.path);
    addEntries(menu, entries(model, node, rejection, focusTitle, lookup));
    if (rejection)
        return;
    // The answer arrives later: the cleanup entries are made again from it, in place.
    QPointer<QMenu> target(&menu);
    // The connection lives in a shared_ptr so that the lambda can hold its own handle and
    // disconnect itself after the first usable answer.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        &model, &AppModel::policyAnswered, &menu, [target, &model, node, focusTitle, lookup, connection] {
            const std::optional<std::optional<QString>> answer = model.cleanupRejection(node.path);
            // policyAnswered may be about another path, so an answer still unknown for this node
            // keeps waiting. The QPointer target turns null once the menu has been deleted.
            if (!answer || !target)
                return;
            // Disconnecting first keeps a later answer from appending the cleanup entries a second
            // time.
            QObject::disconnect(*connection);
            // The loop works on a copy of the action list, because removeAction changes the menu's
            // own list.
            const QList<QAction*> actions = target->actions();
            for (QAction* action : actions) {
                if (action->property("nodeActionCleanup").toBool()) {
                    target->removeAction(action);
                    // deleteLater is used because the menu may be open and still handling the
                    // action.
                    action->deleteLater();
                }
            }
            std::vector<Entry> cleanup;
            // Rebuilds the full list with the answer and keeps only the cleanup-flagged entries.
            // Since they were already last, appending them puts them back in the same place.
            for (Entry& entry : entries(model, node, answer, focusTitle, lookup)) {
                if (entry.cleanup)
                    cleanup.push_back(std::move(entry));
            }
            addEntries(*target, cleanup);
        });
}

// The menu is parented to `parent` and deletes itself once closed, so the returned pointer is
// valid only until then. No lookup is passed to fill(), so the actions act on the copied node.
QMenu* popup(QWidget* parent, AppModel& model, const DiskNode& node, const QPoint& at,
             const QString& focusTitle) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fill(*menu, model, node, focusTitle);
    menu->popup(at);
    return menu;
}

} // namespace ambertrove::NodeActions
