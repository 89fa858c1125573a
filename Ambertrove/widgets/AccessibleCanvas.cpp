#include "widgets/AccessibleCanvas.hpp"

#include <QAccessibleActionInterface>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QWidget>

namespace ambertrove {

namespace {

// One painted item. It holds no pointer into the canvas's data, only its number: everything is asked of
// the provider when a reader asks, so an element never shows a stale label.
class AccessibleCanvasItem final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    AccessibleCanvasItem(AccessibleCanvas* canvas, int index)
        : m_canvas(canvas)
        , m_index(index) {}

    [[nodiscard]] AccessibleItems* items() const {
        AccessibleItems* items = m_canvas->items();
        return items && m_index < items->accessibleItemCount() ? items : nullptr;
    }
    [[nodiscard]] const AccessibleCanvas* canvas() const { return m_canvas; }
    [[nodiscard]] int index() const { return m_index; }

    [[nodiscard]] bool isValid() const override { return items() != nullptr && m_canvas->isValid(); }
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QWindow* window() const override { return m_canvas->window(); }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* parent() const override { return m_canvas; }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    [[nodiscard]] QString text(QAccessible::Text t) const override {
        const AccessibleItems* provider = items();
        if (!provider)
            return {};
        switch (t) {
        case QAccessible::Name:
            return provider->accessibleItemText(m_index);
        case QAccessible::Value:
            return provider->accessibleItemValue(m_index);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    [[nodiscard]] QRect rect() const override {
        const AccessibleItems* provider = items();
        if (!provider)
            return {};
        const QWidget* surface = provider->accessibleItemSurface();
        const QRect local = provider->accessibleItemRect(m_index);
        if (!surface || local.isNull())
            return {};
        return {surface->mapToGlobal(local.topLeft()), local.size()};
    }

    [[nodiscard]] QAccessible::Role role() const override {
        const AccessibleItems* provider = items();
        return provider ? provider->accessibleItemRole(m_index) : QAccessible::NoRole;
    }

    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state;
        const AccessibleItems* provider = items();
        if (!provider) {
            state.invalid = true;
            return state;
        }
        const QWidget* canvas = provider->accessibleCanvasWidget();
        const QWidget* surface = provider->accessibleItemSurface();
        const QAccessible::Role kind = provider->accessibleItemRole(m_index);
        state.focusable = canvas && (canvas->focusPolicy() & Qt::TabFocus);
        state.focused = canvas && canvas->hasFocus() && provider->focusedAccessibleItem() == m_index;
        state.disabled = !provider->accessibleItemEnabled(m_index);
        const bool selected = provider->accessibleItemSelected(m_index);
        if (kind == QAccessible::CheckBox || kind == QAccessible::RadioButton) {
            state.checkable = true;
            state.checked = selected;
        } else if (kind != QAccessible::Button) {
            state.selectable = true;
            state.selected = selected;
        }
        if (surface) {
            const QRect local = provider->accessibleItemRect(m_index);
            state.invisible = !surface->isVisible();
            state.offscreen = !surface->visibleRegion().intersects(local);
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    [[nodiscard]] QStringList actionNames() const override {
        const AccessibleItems* provider = items();
        if (!provider)
            return {};
        QStringList names;
        if (provider->accessibleItemPressable(m_index) && provider->accessibleItemEnabled(m_index))
            names << pressAction();
        if (provider->accessibleItemHasMenu(m_index))
            names << showMenuAction();
        return names;
    }
    void doAction(const QString& name) override {
        AccessibleItems* provider = items();
        if (!provider)
            return;
        if (name == pressAction() && provider->accessibleItemPressable(m_index) &&
            provider->accessibleItemEnabled(m_index))
            provider->pressAccessibleItem(m_index);
        else if (name == showMenuAction() && provider->accessibleItemHasMenu(m_index))
            provider->showAccessibleItemMenu(m_index);
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction())
            return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)};
        if (name == showMenuAction())
            return {QKeySequence(Qt::SHIFT | Qt::Key_F10).toString(QKeySequence::NativeText)};
        return {};
    }

private:
    AccessibleCanvas* m_canvas;
    int m_index;
};

// The canvas's child widgets a reader sees beside the items (a scroll area's bars), without the surface
// the items are painted on: its place is taken by the items.
QList<QWidget*> childWidgets(const QWidget* canvas, const QWidget* surface) {
    QList<QWidget*> list;
    for (QObject* child : canvas->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget != surface && !widget->isWindow() && !qobject_cast<QMenu*>(widget) &&
            widget->objectName() != QLatin1String("qt_rubberband"))
            list.push_back(widget);
    }
    return list;
}

QAccessibleInterface* canvasFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // Asked once per class from the most derived up; the first answer is the one kept.
    if (auto* items = dynamic_cast<AccessibleItems*>(widget))
        return new AccessibleCanvas(widget, items);
    return nullptr;
}

} // namespace

AccessibleCanvas::AccessibleCanvas(QWidget* widget, AccessibleItems* items)
    : QAccessibleWidget(widget, items->accessibleCanvasRole())
    , m_items(items) {
    items->m_interface = this;
}

AccessibleCanvas::~AccessibleCanvas() {
    if (m_items)
        m_items->m_interface = nullptr;
    forgetItems();
}

void AccessibleCanvas::forgetItems() {
    const QHash<int, QAccessible::Id> made = std::exchange(m_made, {});
    for (const QAccessible::Id id : made)
        QAccessible::deleteAccessibleInterface(id);
}

int AccessibleCanvas::childCount() const {
    if (!m_items)
        return 0;
    return m_items->accessibleItemCount() +
           int(childWidgets(widget(), m_items->accessibleItemSurface()).size());
}

QAccessibleInterface* AccessibleCanvas::child(int index) const {
    if (index < 0)
        return nullptr;
    if (!m_items)
        return nullptr;
    const int count = m_items->accessibleItemCount();
    if (index >= count) {
        const QList<QWidget*> widgets = childWidgets(widget(), m_items->accessibleItemSurface());
        return index - count < widgets.size() ? QAccessible::queryAccessibleInterface(widgets[index - count])
                                              : nullptr;
    }
    if (const auto found = m_made.constFind(index); found != m_made.constEnd()) {
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(*found))
            return made;
    }
    auto* item = new AccessibleCanvasItem(const_cast<AccessibleCanvas*>(this), index);
    m_made.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

int AccessibleCanvas::indexOfChild(const QAccessibleInterface* child) const {
    if (!child)
        return -1;
    if (const auto* item = dynamic_cast<const AccessibleCanvasItem*>(child))
        return item->canvas() == this && item->isValid() ? item->index() : -1;
    if (!m_items || !child->object() || !child->object()->isWidgetType())
        return -1;
    const QList<QWidget*> widgets = childWidgets(widget(), m_items->accessibleItemSurface());
    const qsizetype at = widgets.indexOf(static_cast<QWidget*>(child->object()));
    return at < 0 ? -1 : int(at) + m_items->accessibleItemCount();
}

QAccessibleInterface* AccessibleCanvas::childAt(int x, int y) const {
    if (m_items) {
        if (const QWidget* surface = m_items->accessibleItemSurface()) {
            const int item = m_items->accessibleItemAt(surface->mapFromGlobal(QPoint(x, y)));
            if (item >= 0)
                return child(item);
        }
    }
    if (!m_items)
        return nullptr;
    // Never through child(i) over every item: that would make them all.
    for (QWidget* each : childWidgets(widget(), m_items->accessibleItemSurface())) {
        QAccessibleInterface* other = QAccessible::queryAccessibleInterface(each);
        if (other && other->isValid() && !other->state().invisible && other->rect().contains(x, y))
            return other;
    }
    return nullptr;
}

QAccessibleInterface* AccessibleCanvas::focusChild() const {
    if (m_items && widget()->hasFocus()) {
        const int item = m_items->focusedAccessibleItem();
        if (item >= 0 && item < m_items->accessibleItemCount())
            return child(item);
    }
    return QAccessibleWidget::focusChild();
}

// --- AccessibleItems ---

AccessibleItems::AccessibleItems() {
    installAccessibleCanvases();
}

AccessibleItems::~AccessibleItems() {
    if (m_interface) {
        m_interface->forgetItems();
        m_interface->m_items = nullptr;
    }
}

QWidget* AccessibleItems::accessibleCanvasWidget() const {
    return dynamic_cast<QWidget*>(const_cast<AccessibleItems*>(this));
}

QAccessible::Role AccessibleItems::accessibleCanvasRole() const {
    return QAccessible::List;
}

QString AccessibleItems::accessibleItemValue(int) const {
    return {};
}

QWidget* AccessibleItems::accessibleItemSurface() const {
    return accessibleCanvasWidget();
}

int AccessibleItems::accessibleItemAt(const QPoint& point) const {
    const int count = accessibleItemCount();
    for (int item = 0; item < count; ++item) {
        if (accessibleItemRect(item).contains(point))
            return item;
    }
    return -1;
}

bool AccessibleItems::accessibleItemEnabled(int) const {
    return true;
}

bool AccessibleItems::accessibleItemPressable(int) const {
    return true;
}

bool AccessibleItems::accessibleItemHasMenu(int) const {
    return true;
}

bool AccessibleItems::accessibleItemSelected(int item) const {
    return accessibleItemValue(item) == QStringLiteral("Selected");
}

int AccessibleItems::focusedAccessibleItem() const {
    return -1;
}

bool AccessibleItems::showAccessibleItemMenu(int item) {
    QWidget* surface = accessibleItemSurface();
    if (!surface || item < 0 || item >= accessibleItemCount())
        return false;
    const QPoint centre = accessibleItemRect(item).center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, centre, surface->mapToGlobal(centre));
    QCoreApplication::sendEvent(surface, &event);
    return event.isAccepted();
}

void AccessibleItems::announceAccessibleFocus(int item) {
    QWidget* canvas = accessibleCanvasWidget();
    if (!QAccessible::isActive() || !canvas || item < 0 || item >= accessibleItemCount())
        return;
    QAccessibleEvent event(canvas, QAccessible::Focus);
    event.setChild(item);
    QAccessible::updateAccessibility(&event);
}

void AccessibleItems::announceAccessibleSelection(int item) {
    QWidget* canvas = accessibleCanvasWidget();
    if (!QAccessible::isActive() || !canvas || item < 0 || item >= accessibleItemCount())
        return;
    QAccessibleEvent event(canvas, QAccessible::Selection);
    event.setChild(item);
    QAccessible::updateAccessibility(&event);
}

void AccessibleItems::accessibleItemsChanged() {
    if (m_interface)
        m_interface->forgetItems();
    QWidget* canvas = accessibleCanvasWidget();
    if (QAccessible::isActive() && canvas) {
        QAccessibleEvent event(canvas, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

void AccessibleItems::accessibleItemChanged(int item) {
    QWidget* canvas = accessibleCanvasWidget();
    if (!QAccessible::isActive() || !canvas || item < 0 || item >= accessibleItemCount())
        return;
    QAccessibleEvent name(canvas, QAccessible::NameChanged);
    name.setChild(item);
    QAccessible::updateAccessibility(&name);
    QAccessible::State changed;
    changed.selected = true;
    changed.checked = true;
    QAccessibleStateChangeEvent state(canvas, changed);
    state.setChild(item);
    QAccessible::updateAccessibility(&state);
}

void installAccessibleCanvases() {
    static const bool installed = [] {
        QAccessible::installFactory(canvasFactory);
        return true;
    }();
    (void)installed;
}

} // namespace ambertrove
