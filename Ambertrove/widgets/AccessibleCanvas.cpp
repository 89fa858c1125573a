#include "widgets/AccessibleCanvas.hpp"

#include "widgets/AccessibleComboBox.hpp"

#include <QAccessibleActionInterface>
#include <QAccessibleObject>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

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
        case QAccessible::Description:
            return provider->accessibleItemDescription(m_index);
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
        } else if (selected) {
            // A button whose value reads "Selected" (the chosen bar): the state is what the bridge to the
            // platform's readers passes on where it has no place for a value's text.
            state.selected = true;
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
        const AccessibleItems* provider = items();
        if (!provider)
            return {};
        if (name == pressAction()) {
            const QKeySequence key = provider->accessibleItemPressKey(m_index);
            return key.isEmpty() ? QStringList() : QStringList{key.toString(QKeySequence::NativeText)};
        }
        if (name == showMenuAction() && provider->accessibleItemHasMenu(m_index))
            return {QKeySequence(Qt::SHIFT | Qt::Key_F10).toString(QKeySequence::NativeText)};
        return {};
    }

private:
    AccessibleCanvas* m_canvas;
    int m_index;
};

bool isReadersWidget(const QWidget* widget) {
    return widget && !widget->isWindow() && !qobject_cast<const QMenu*>(widget) &&
           widget->objectName() != QLatin1String("qt_rubberband");
}

// The canvas's child widgets a reader sees beside the items (a scroll area's bars), without the surface
// the items are painted on: its place is taken by the items.
QList<QWidget*> childWidgets(const QWidget* canvas, const QWidget* surface) {
    QList<QWidget*> list;
    for (QObject* child : canvas->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != surface && isReadersWidget(widget))
            list.push_back(widget);
    }
    return list;
}

// The widgets shown on the surface (a scroll area's buttons, picker and panels), top to bottom and then
// left to right: in the tree they stand beside the items, since the surface itself is left out of it.
QList<QWidget*> surfaceWidgets(const QWidget* canvas, const QWidget* surface) {
    QList<QWidget*> list;
    if (!surface || surface == canvas)
        return list;
    for (QObject* child : surface->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (isReadersWidget(widget) && !widget->isHidden())
            list.push_back(widget);
    }
    std::stable_sort(list.begin(), list.end(), [](const QWidget* a, const QWidget* b) {
        const QPoint p = a->pos();
        const QPoint q = b->pos();
        return p.y() != q.y() ? p.y() < q.y() : p.x() < q.x();
    });
    return list;
}

AccessibleItems::AnnouncementObserver& announcementObserver() {
    static AccessibleItems::AnnouncementObserver observer;
    return observer;
}

// Tells a reader which item the keyboard is on whenever a canvas takes the focus, however it came: once
// the widget's own focus handling has chosen the item, and after Qt has announced the widget itself, so
// that the item is what a reader hears last.
class FocusAnnouncer final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Asked only with a reader: finding a chart's item makes its tree of items.
        if ((!QAccessible::isActive() && !announcementObserver()) || !dynamic_cast<AccessibleItems*>(widget))
            return false;
        QTimer::singleShot(0, widget, [widget] {
            auto* items = dynamic_cast<AccessibleItems*>(widget);
            if (items && widget->hasFocus())
                items->announceAccessibleFocus(items->focusedAccessibleItem());
        });
        return false;
    }
};

// A widget's tooltip is what a reader hears as its description when it has none of its own. A tooltip made
// to show a text exactly is rich text (escaped, in a paragraph that keeps its line breaks): the description
// is then that text, so that a reader never reads markup. A description set on purpose is left alone.
class PlainDescriptions final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTipChange || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const QVariant derived = widget->property(kDerived);
        const QString current = widget->accessibleDescription();
        if (!current.isEmpty() && (!derived.isValid() || current != derived.toString()))
            return false;
        const QString tip = widget->toolTip();
        if (Qt::mightBeRichText(tip)) {
            const QString plain = QTextDocumentFragment::fromHtml(tip).toPlainText();
            widget->setProperty(kDerived, plain);
            widget->setAccessibleDescription(plain);
        } else if (derived.isValid()) {
            widget->setProperty(kDerived, QVariant());
            widget->setAccessibleDescription(QString());
        }
        return false;
    }

private:
    static constexpr const char* kDerived = "ambertroveToolTipDescription";
};

// The application as a reader walks it: its windows, as Qt gives them, and after them the popup menus that
// are open on their own (a context menu, a menu button's menu). Qt leaves every popup out of the
// application's children, so a reader walking the tree would never meet a context menu; a menu of the
// menu bar, or a submenu, has its own place under the menu that opened it and is not repeated here.
class AccessibleApplication final : public QAccessibleApplication {
public:
    [[nodiscard]] int childCount() const override {
        return QAccessibleApplication::childCount() + int(openMenus().size());
    }
    [[nodiscard]] QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QAccessibleInterface*> menus = openMenus();
        return index - windows < menus.size() ? menus[index - windows] : nullptr;
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override {
        const int at = QAccessibleApplication::indexOfChild(child);
        if (at >= 0)
            return at;
        const qsizetype menu = openMenus().indexOf(const_cast<QAccessibleInterface*>(child));
        return menu < 0 ? -1 : QAccessibleApplication::childCount() + int(menu);
    }

private:
    [[nodiscard]] QList<QAccessibleInterface*> openMenus() const {
        QList<QAccessibleInterface*> menus;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!qobject_cast<QMenu*>(top) || !top->isVisible())
                continue;
            QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(top);
            if (menu && menu->parent() == this)
                menus.push_back(menu);
        }
        // The set of top-level widgets has no order of its own.
        std::sort(menus.begin(), menus.end(), [](QAccessibleInterface* a, QAccessibleInterface* b) {
            return QAccessible::uniqueId(a) < QAccessible::uniqueId(b);
        });
        return menus;
    }
};

constexpr const char* kFigureRole = "ambertroveFigureRole";

QAccessibleInterface* canvasFactory(const QString&, QObject* object) {
    if (object && object == qApp)
        return new AccessibleApplication;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // Asked once per class from the most derived up; the first answer is the one kept.
    if (auto* items = dynamic_cast<AccessibleItems*>(widget))
        return new AccessibleCanvas(widget, items);
    if (auto* box = qobject_cast<QComboBox*>(widget))
        return new AccessibleComboBox(box);
    if (const QVariant role = widget->property(kFigureRole); role.isValid())
        return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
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
    const QHash<int, Made> made = std::exchange(m_made, {});
    m_dropAt = kKeptElements;
    for (const Made& each : made)
        QAccessible::deleteAccessibleInterface(each.id);
}

QList<QWidget*> AccessibleCanvas::widgetChildren() const {
    if (!m_items)
        return {};
    const QWidget* surface = m_items->accessibleItemSurface();
    return surfaceWidgets(widget(), surface) + childWidgets(widget(), surface);
}

int AccessibleCanvas::childCount() const {
    if (!m_items)
        return 0;
    return m_items->accessibleItemCount() + int(widgetChildren().size());
}

QAccessibleInterface* AccessibleCanvas::child(int index) const {
    if (index < 0)
        return nullptr;
    if (!m_items)
        return nullptr;
    const int count = m_items->accessibleItemCount();
    if (index >= count) {
        const QList<QWidget*> widgets = widgetChildren();
        return index - count < widgets.size() ? QAccessible::queryAccessibleInterface(widgets[index - count])
                                              : nullptr;
    }
    if (const auto found = m_made.find(index); found != m_made.end()) {
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(found->id)) {
            found->used = ++m_clock;
            return made;
        }
    }
    auto* item = new AccessibleCanvasItem(const_cast<AccessibleCanvas*>(this), index);
    m_made.insert(index, Made{QAccessible::registerAccessibleInterface(item), ++m_clock});
    if (m_made.size() > m_dropAt)
        dropElements(index);
    return item;
}

void AccessibleCanvas::dropElements(int keep) const {
    const QWidget* surface = m_items->accessibleItemSurface();
    const QRegion visible = surface && surface->isVisible() ? surface->visibleRegion() : QRegion();
    const int focused = m_items->focusedAccessibleItem();
    const auto drop = [this](QHash<int, Made>::iterator at) {
        const QAccessible::Id id = at->id;
        const auto next = m_made.erase(at);
        QAccessible::deleteAccessibleInterface(id);
        return next;
    };
    // First the ones out of view (and any whose item is gone).
    const int count = m_items->accessibleItemCount();
    for (auto at = m_made.begin(); at != m_made.end();) {
        const int item = at.key();
        if (item != keep && item != focused &&
            (item >= count || !visible.intersects(m_items->accessibleItemRect(item))))
            at = drop(at);
        else
            ++at;
    }
    // Then, when even the ones in view are too many (a chart of very many small marks), the least recently
    // asked for.
    if (m_made.size() > kMostElements) {
        std::vector<std::pair<quint64, int>> byUse;
        byUse.reserve(std::size_t(m_made.size()));
        for (auto at = m_made.cbegin(); at != m_made.cend(); ++at) {
            if (at.key() != keep && at.key() != focused)
                byUse.emplace_back(at->used, at.key());
        }
        std::sort(byUse.begin(), byUse.end());
        const std::size_t excess = std::size_t(m_made.size() - kKeptElements);
        for (std::size_t i = 0; i < std::min(excess, byUse.size()); ++i)
            drop(m_made.find(byUse[i].second));
    }
    // The next look comes once as many again have been made, so a long walk costs a constant per element.
    m_dropAt = std::clamp<int>(int(2 * m_made.size()), kKeptElements, kMostElements);
}

int AccessibleCanvas::indexOfChild(const QAccessibleInterface* child) const {
    if (!child)
        return -1;
    if (const auto* item = dynamic_cast<const AccessibleCanvasItem*>(child))
        return item->canvas() == this && item->isValid() ? item->index() : -1;
    if (!m_items || !child->object() || !child->object()->isWidgetType())
        return -1;
    const qsizetype at = widgetChildren().indexOf(static_cast<QWidget*>(child->object()));
    return at < 0 ? -1 : int(at) + m_items->accessibleItemCount();
}

QAccessibleInterface* AccessibleCanvas::childAt(int x, int y) const {
    if (!m_items)
        return nullptr;
    const auto widgetAt = [x, y](const QList<QWidget*>& widgets) -> QAccessibleInterface* {
        for (QWidget* each : widgets) {
            QAccessibleInterface* other = QAccessible::queryAccessibleInterface(each);
            if (other && other->isValid() && !other->state().invisible && other->rect().contains(x, y))
                return other;
        }
        return nullptr;
    };
    const QWidget* surface = m_items->accessibleItemSurface();
    // The widgets on the surface lie over the painted items.
    if (QAccessibleInterface* over = widgetAt(surfaceWidgets(widget(), surface)))
        return over;
    if (surface) {
        const int item = m_items->accessibleItemAt(surface->mapFromGlobal(QPoint(x, y)));
        if (item >= 0)
            return child(item);
    }
    // Never through child(i) over every item: that would make them all.
    return widgetAt(childWidgets(widget(), surface));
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

QString AccessibleItems::accessibleItemDescription(int) const {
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

QKeySequence AccessibleItems::accessibleItemPressKey(int) const {
    return QKeySequence(Qt::Key_Return);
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

void AccessibleItems::observeAnnouncements(AnnouncementObserver observer) {
    announcementObserver() = std::move(observer);
}

bool AccessibleItems::announcing() {
    return QAccessible::isActive() || announcementObserver();
}

void AccessibleItems::announce(QAccessible::Event kind, int item) {
    QWidget* canvas = accessibleCanvasWidget();
    if (!announcing() || !canvas || item < 0 || item >= accessibleItemCount())
        return;
    if (const AnnouncementObserver& observer = announcementObserver())
        observer(canvas, kind, item);
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(canvas, kind);
    event.setChild(item);
    QAccessible::updateAccessibility(&event);
}

void AccessibleItems::announceAccessibleFocus(int item) {
    announce(QAccessible::Focus, item);
}

void AccessibleItems::announceAccessibleSelection(int item) {
    announce(QAccessible::Selection, item);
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
    // The application's element may have been made before the factory was there.
    if (qApp) {
        QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
        if (application && !dynamic_cast<AccessibleApplication*>(application))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(application));
    }
    (void)installed;
    // One watch of each kind per application object (tests may make more than one, one after the other).
    static QPointer<FocusAnnouncer> announcer;
    if (!announcer && qApp) {
        announcer = new FocusAnnouncer(qApp);
        qApp->installEventFilter(announcer);
    }
    static QPointer<PlainDescriptions> descriptions;
    if (!descriptions && qApp) {
        descriptions = new PlainDescriptions(qApp);
        qApp->installEventFilter(descriptions);
    }
}

void setAccessibleFigureRole(QWidget* widget, QAccessible::Role role) {
    installAccessibleCanvases();
    widget->setProperty(kFigureRole, int(role));
}

} // namespace ambertrove
