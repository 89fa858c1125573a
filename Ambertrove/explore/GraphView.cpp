/*
 * Shows a folder of the model's scan (explore mode), or the scan still running (live mode), as a
 * chart drawn by a GraphCanvas, with a GraphInfoStrip beneath it. Each refresh makes a key from
 * the model's settings, the root path and the area's size; a changed key starts a background task
 * that lays out a scene and draws its picture. Explore mode caches finished scenes, and live mode
 * repeats the pass on a single-shot timer while the scan grows. Pointer signals and keys map to
 * marks, then to paths set as the model's selection or focus. updateState then derives the
 * outline, focus ring, sunburst caption, strip and accessible name from the hover, the selection
 * and the installed scene. Keyboard moves and the screen reader's elements go through a
 * GraphNavigation built lazily from the scene; when a caption exists it is element 0.
 */
#include "explore/GraphView.hpp"

#include "controller/AppModel.hpp"
#include "controller/ChartSymbol.hpp"
#include "controller/ReadablePath.hpp"
#include "explore/BusyBadge.hpp"
#include "explore/GraphCanvas.hpp"
#include "explore/GraphInfoStrip.hpp"
#include "explore/NodeActions.hpp"
#include "model/Formatting.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/EmptyPanel.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/ViewText.hpp"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace ambertrove {

namespace {

using ViewText::fromBytes;

// The newest partial scan of the browsed folder, kept alive by the progress report holding it.
ScanResultPtr liveChartOf(const AppModel& model) {
    // Null unless the progress report carries a chart for the folder being browsed.
    const auto& progress = model.scanProgress();
    if (!progress || !progress->browsing || !progress->browsing->chart)
        return nullptr;
    // The aliasing constructor shares ownership with the progress report but points at its chart,
    // so the chart stays valid while the pointer lives, even after the model replaces the report.
    return ScanResultPtr(progress, &*progress->browsing->chart);
}

// The builder the constructor uses when it is given an empty Build.
GraphScene layOut(const GraphLayoutInput& input, const QRectF& bounds, const TaskCancellation& cancellation) {
    return input.build(bounds, cancellation);
}

} // namespace

// The empty panel's symbol, named after the storage view.
QString GraphView::emptySymbol(StorageView view) {
    return QString::fromLatin1(symbolName(view));
}

GraphView::GraphView(AppModel& model, Mode mode, QWidget* parent, Build build)
    : QWidget(parent)
    , m_model(model)
    , m_mode(mode)
    , m_build(build ? std::move(build) : Build(layOut))
    , m_scene(std::make_shared<const GraphScene>()) {
    // An empty presenter installs the default, presentMenu.
    setMenuPresenter({});

    auto* layout = new QVBoxLayout(this);
    // The live chart reaches to the edges of the scan screen's content.
    const int margin = mode == Mode::explore ? kMargin : 0;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(kSpacing);
    m_canvas = new GraphCanvas(this);
    layout->addWidget(m_canvas, 1);
    // The view takes the keyboard for its chart area: it is the element a reader sees, named, with the
    // chart's items as its elements, so the focus is where the reader looks. A click or a focus given to the
    // area lands on the view; the area only draws the ring.
    setFocusPolicy(Qt::StrongFocus);
    m_canvas->setFocusProxy(this);
    m_strip = new GraphInfoStrip(this);
    // What the strip names never widens the view, which would lay the chart out again at each hover.
    m_strip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(m_strip);

    // Placed by hand rather than by a layout: the chart area's size is the chart's, never the panel's.
    m_empty = new EmptyPanel(emptySymbol(model.storageView()), kEmptyTitle, kEmptySubtitle, false, m_canvas);
    // The panel lets the pointer through, so hovering and clicking still reach the chart area
    // beneath it.
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_empty->hide();
    // The badge is a child of the chart area; placeOverlays positions it.
    m_busy = new BusyBadge(m_canvas);

    m_livePoll = new QTimer(this);
    // Single-shot, so a poll never overlaps a build: livePass rearms it only when nothing new is
    // found, and finishBuild rearms it after each install.
    m_livePoll->setSingleShot(true);
    m_livePoll->setInterval(kLivePollMilliseconds);
    connect(m_livePoll, &QTimer::timeout, this, &GraphView::livePass);

    // Key presses sent to the chart area itself are handled as the view's own.
    m_canvas->installEventFilter(this);
    connect(m_canvas, &GraphCanvas::pointerMoved, this, &GraphView::pointerMoved);
    // Leaving the chart area drops both the pointer's position and the hovered path.
    connect(m_canvas, &GraphCanvas::pointerLeft, this, [this] {
        m_hoverPoint.reset();
        setHovered(std::nullopt);
    });
    connect(m_canvas, &GraphCanvas::clicked, this, &GraphView::clicked);
    connect(m_canvas, &GraphCanvas::doubleClicked, this, &GraphView::doubleClicked);
    connect(m_canvas, &GraphCanvas::menuRequested, this, &GraphView::menuRequested);
    // The new size changes the layout key, so refresh starts a new layout.
    connect(m_canvas, &GraphCanvas::resized, this, [this] {
        placeOverlays();
        refresh();
    });
    connect(m_canvas, &GraphCanvas::renderOutdated, this, &GraphView::renderAgain);
    connect(m_strip, &GraphInfoStrip::itemsRequested, this, &GraphView::openItemsMenu);

    connect(&m_model, &AppModel::displayChanged, this, &GraphView::refresh);
    connect(&m_model, &AppModel::scanChanged, this, &GraphView::refresh);
    // Only live mode follows progress reports, since only its chart comes from them.
    if (mode == Mode::live)
        connect(&m_model, &AppModel::progressChanged, this, &GraphView::refresh);
    // While the view is hidden, startTask returns early, so the first build waits for showEvent.
    refresh();
}

GraphView::~GraphView() {
    // Asks any build or render task still running to stop, through the tokens given to
    // backgroundQuery.
    m_buildStop.request_stop();
    m_renderStop.request_stop();
}

// ---- State ----

ScanResultPtr GraphView::liveChart() const {
    // Always null in explore mode.
    return m_mode == Mode::live ? liveChartOf(m_model) : nullptr;
}

ScanResultPtr GraphView::drawnScan() const {
    // In live mode a partial chart takes precedence over the model's scan.
    if (ScanResultPtr live = liveChart())
        return live;
    return m_model.scan();
}

// The live chart's root comes first. Otherwise the model's focus path is looked up in the scan,
// falling back to the scan's root when there is no focus path or it is not found. Returns nullopt
// when there is no scan or no root.
std::optional<GraphView::Root> GraphView::currentRoot() const {
    if (ScanResultPtr live = liveChart()) {
        const NodeIndex index = live->rootIndex();
        if (index != kNoNode)
            return Root{live, index, live->nodes.nodePath(index)};
    }
    const ScanResultPtr& scan = m_model.scan();
    if (!scan)
        return std::nullopt;
    // Found without its list of children: a folder may hold very many entries.
    NodeIndex index = m_model.focusPath() ? scan->nodes.find(*m_model.focusPath()) : kNoNode;
    if (index == kNoNode)
        index = scan->rootIndex();
    if (index == kNoNode)
        return std::nullopt;
    return Root{scan, index, scan->nodes.nodePath(index)};
}

QSize GraphView::chartSize() const {
    // Each side is at least 1, so a chart area that is not yet laid out never gives an empty
    // layout rectangle.
    return {std::max(1, m_canvas->width()), std::max(1, m_canvas->height())};
}

std::string GraphView::markPath(std::size_t mark) const {
    // The path comes from the scene's own scan. In live mode that may be an older partial scan
    // than drawnScan.
    return m_scene->scan->nodes.nodePath(m_scene->marks[mark].node);
}

std::int64_t GraphView::sizeOf(const DiskNode& node) const {
    return node.bytes(m_model.logical());
}

bool GraphView::isReady() const {
    // True only when a scene is installed and its key equals the key of the current settings, root
    // and size.
    return m_viewKey && m_readyKey && *m_viewKey == *m_readyKey;
}

bool GraphView::isCurrent() const {
    if (isReady())
        return true;
    // In live mode a scene from an earlier partial scan still counts while its root path matches,
    // so the pointer keeps working while a newer pass builds.
    if (m_mode != Mode::live || !liveChart())
        return false;
    const std::optional<Root> root = currentRoot();
    return root && root->path == m_renderedFocus;
}

bool GraphView::showsCurrentResult() const {
    // Also requires that the canvas's picture draws this very scene.
    return isReady() && m_canvas->render() && m_canvas->render()->draws(*m_scene);
}

std::optional<DiskNode> GraphView::highlighted() const {
    // The hovered path takes precedence over the selection. The node comes from the last mark of
    // the first path that has marks in the scene.
    for (const std::optional<std::string>* candidate : {&m_hovered, &m_model.selection()}) {
        if (!*candidate)
            continue;
        const std::vector<std::size_t>* marks = m_scene->marksOf(**candidate);
        if (marks && !marks->empty())
            return m_scene->scan->nodes.makeNode(m_scene->marks[marks->back()].node, false);
    }
    return std::nullopt;
}

std::optional<DiskNode> GraphView::nodeAt(QPointF point) const {
    // Returns nothing while the scene is stale, when no mark is hit, or when the hit path no
    // longer exists in the scan drawn now.
    if (!isCurrent())
        return std::nullopt;
    const std::optional<std::size_t> hit = m_scene->markAt(point);
    const ScanResultPtr scan = drawnScan();
    if (!hit || !scan)
        return std::nullopt;
    // The mark's path is looked up again in drawnScan, because in live mode the scene's scan may
    // be older.
    const NodeIndex index = scan->nodes.find(markPath(*hit));
    if (index == kNoNode)
        return std::nullopt;
    return scan->nodes.makeNode(index, false);
}

// ---- Layout task ----

void GraphView::refresh() {
    if (m_mode == Mode::explore)
        m_cache.keepOnly(m_model.scan().get());
    const std::optional<Root> root = currentRoot();
    const ScanResultPtr live = liveChart();
    const std::optional<Uuid> liveId = live ? std::optional<Uuid>(live->id) : std::nullopt;
    const std::string path = root ? root->path : std::string();
    const QSizeF size(chartSize());
    // The view key always has false as its last argument. In live mode the task key has true
    // there, so the two keys can differ. A task starts only when the task key changes; refreshes
    // that leave it unchanged, such as hover changes, never restart a build.
    m_viewKey = GraphLayoutKey::make(m_model, liveId, path, size, false);
    GraphLayoutKey taskKey =
        m_mode == Mode::live ? GraphLayoutKey::make(m_model, liveId, path, size, true) : *m_viewKey;
    if (m_taskKey != taskKey) {
        m_taskKey = std::move(taskKey);
        startTask();
    }
    // Runs on every refresh, whether or not a task started.
    updateState();
}

void GraphView::stopTask() {
    // Stops the build and the live poll; a render task started by renderAgain keeps running.
    m_buildStop.request_stop();
    m_livePoll->stop();
}

void GraphView::startTask() {
    stopTask();
    // A hidden view builds nothing. showEvent clears m_taskKey, so the next refresh starts the
    // task again.
    if (!isVisible())
        return;
    const std::optional<Root> root = currentRoot();
    // A new root makes the stored pointer position refer to the old chart, so the hover is
    // cleared.
    if (!root || root->path != m_renderedFocus) {
        m_hoverPoint.reset();
        setHovered(std::nullopt);
    }
    if (m_mode == Mode::live) {
        livePass();
        return;
    }
    // A cache hit is installed at once, with no background work.
    if (const GraphSceneCache::Entry* hit = m_cache.find(*m_viewKey)) {
        install(hit->scene, hit->render, *m_viewKey, root ? root->path : std::string());
        return;
    }
    // Nothing to build without a root, or when the installed scene already has this key.
    if (!root || m_readyKey == m_viewKey)
        return;
    startBuild(*root, *m_viewKey);
}

void GraphView::livePass() {
    const ScanResultPtr chart = liveChart();
    if (!chart || !isVisible())
        return;
    // No build until the partial scan has a root.
    const NodeIndex index = chart->rootIndex();
    if (index == kNoNode)
        return;
    Root root{chart, index, chart->nodes.nodePath(index)};
    GraphLayoutKey sceneKey =
        GraphLayoutKey::make(m_model, chart->id, root.path, QSizeF(chartSize()), false, chart->id);
    if (m_readyKey == sceneKey)
        m_livePoll->start();
    else
        startBuild(root, std::move(sceneKey));
    // Emitted on every pass that reaches a root, whether a build started or only the poll was
    // rearmed.
    emit livePassed();
}

void GraphView::startBuild(const Root& root, GraphLayoutKey sceneKey) {
    // Every setting is copied into the input now, so the background task reads no model state.
    GraphLayoutInput input;
    input.scan = root.scan;
    input.root = root.index;
    input.storageView = m_model.storageView();
    input.depth = m_model.visualizationDepth();
    input.logical = m_model.logical();
    input.colorMode = m_model.colorMode();
    input.filter = m_model.filter().toStdString();
    input.showHidden = m_model.showHidden();
    input.minimumBytes = m_model.minimumBytes();
    input.categoryFilter = m_model.categoryFilter();
    input.modifiedBeforeDays = m_model.modifiedBeforeDays();
    input.useThemeColors(m_model.dark());
    input.now = Date::now();

    // Cancels the previous build. The fresh source's token then stops only this one.
    m_buildStop.request_stop();
    m_buildStop = std::stop_source();
    // Size and ratio are fixed when the build starts. A later ratio change reaches the view
    // through the canvas's renderOutdated.
    const QSize size = chartSize();
    const qreal ratio = devicePixelRatioF();
    m_model.backgroundQuery<Built>(
        m_buildStop.get_token(),
        [build = m_build, input = std::move(input), size, ratio](const TaskCancellation& cancellation) {
            Built built;
            auto scene = std::make_shared<const GraphScene>(
                build(input, QRectF(QPointF(0, 0), QSizeF(size)), cancellation));
            // A cancelled build returns an empty Built, and the completion skips it because its
            // scene is null.
            if (cancellation.isCancelled())
                return built;
            // Drawn here, before the GUI thread sees the scene: its shapes are then only read.
            built.render = GraphRender::make(*scene, size, ratio);
            built.scene = std::move(scene);
            return built;
        },
        [this, sceneKey = std::move(sceneKey), focus = root.path](Built built) {
            if (built.scene)
                finishBuild(built, sceneKey, focus);
        });
}

void GraphView::finishBuild(const Built& built, const GraphLayoutKey& sceneKey, const std::string& focus) {
    // Only explore mode caches. Live mode rearms the poll after installing, so the next pass waits
    // a full interval.
    if (m_mode == Mode::explore)
        m_cache.insert(sceneKey, built.scene, built.render);
    install(built.scene, built.render, sceneKey, focus);
    if (m_mode == Mode::live)
        m_livePoll->start();
}

void GraphView::install(std::shared_ptr<const GraphScene> scene, std::shared_ptr<const GraphRender> render,
                        const GraphLayoutKey& key, const std::string& focus) {
    // The picture fades only when reduced motion is off, a picture is already shown, and the scene
    // differs by id. Reinstalling the same cached scene therefore switches without a fade.
    const bool fade = !Appearance::reducedMotion() && m_canvas->render() && scene->id != m_scene->id;
    m_scene = std::move(scene);
    // The item tree was built from the old scene; navigation() rebuilds it on the next use.
    m_navigation.reset();
    m_readyKey = key;
    m_renderedFocus = focus;
    m_canvas->setPicture(m_scene, std::move(render), fade);
    // The same pointer position is resolved against the new scene's marks.
    resolveHover();
    updateState();
    accessibleItemsChanged();
    emit sceneInstalled();
}

void GraphView::renderAgain() {
    const std::shared_ptr<const GraphRender>& shown = m_canvas->render();
    // Draws again only when the picture shown belongs to the installed scene; a newer install
    // brings its own picture anyway.
    if (!shown || !shown->draws(*m_scene))
        return;
    m_renderStop.request_stop();
    m_renderStop = std::stop_source();
    // The background task draws from its own copy, not from m_scene, which the GUI thread keeps
    // reading.
    auto copy = std::make_shared<const GraphScene>(GraphRender::drawingCopy(*m_scene));
    // Keeps the picture's size in pixels of the layout; only the device pixel ratio changes.
    const QSize size = shown->size;
    const qreal ratio = devicePixelRatioF();
    m_model.backgroundQuery<std::shared_ptr<const GraphRender>>(
        m_renderStop.get_token(),
        [copy, size, ratio](const TaskCancellation&) { return GraphRender::make(*copy, size, ratio); },
        [this](std::shared_ptr<const GraphRender> render) {
            // The cache takes the new picture in any case. The canvas takes it only if the scene
            // it draws is still installed.
            m_cache.updateRender(render);
            if (render->draws(*m_scene))
                m_canvas->setRender(std::move(render));
        });
}

void GraphView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Clearing the task key makes refresh start the task even when the key is unchanged, since
    // hideEvent stopped it.
    m_taskKey.reset();
    refresh();
}

void GraphView::hideEvent(QHideEvent* event) {
    // Stops the work and clears the key, so showing the view again rebuilds or reinstalls.
    stopTask();
    m_taskKey.reset();
    QWidget::hideEvent(event);
}

// ---- Pointer ----

void GraphView::setHovered(std::optional<std::string> path) {
    // Unchanged paths return early, so updateState and hoveredChanged run only on a real change.
    if (path == m_hovered)
        return;
    m_hovered = std::move(path);
    updateState();
    emit hoveredChanged();
}

void GraphView::resolveHover() {
    // Empty when there is no pointer position or no mark under it.
    std::optional<std::string> path;
    if (m_hoverPoint) {
        if (const std::optional<std::size_t> hit = m_scene->markAt(*m_hoverPoint))
            path = markPath(*hit);
    }
    setHovered(std::move(path));
}

void GraphView::pointerMoved(QPointF point) {
    // With a stale scene, its marks may not match what the user sees. The position is dropped as
    // well, so an install then finds no hover until the pointer moves.
    if (!isCurrent()) {
        m_hoverPoint.reset();
        setHovered(std::nullopt);
        return;
    }
    m_hoverPoint = point;
    resolveHover();
}

void GraphView::clicked(QPointF point) {
    // A click on a stale scene does nothing; a click on empty space leaves the selection as it is.
    if (!isCurrent())
        return;
    if (const std::optional<std::size_t> hit = m_scene->markAt(point))
        m_model.setSelection(markPath(*hit));
}

void GraphView::doubleClicked(QPointF point) {
    // A double click makes the node under the pointer the model's focus.
    if (const std::optional<DiskNode> node = nodeAt(point))
        m_model.focus(*node);
}

void GraphView::menuRequested(QPointF point, QPoint globalPosition) {
    // The presenter receives the node and the menu's screen position; by default it is
    // presentMenu.
    if (const std::optional<DiskNode> node = nodeAt(point))
        m_presenter(*node, globalPosition);
}

void GraphView::setMenuPresenter(MenuPresenter presenter) {
    // An empty presenter means the view's own menu.
    if (!presenter)
        presenter = [this](const DiskNode& node, QPoint globalPosition) {
            presentMenu(node, globalPosition);
        };
    m_presenter = std::move(presenter);
}

void GraphView::presentMenu(const DiskNode& node, QPoint globalPosition) {
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed. The resolver captures only the model and the mode, and
    // looks paths up in the scan current when an action runs, giving nullopt for a path that is
    // gone.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    NodeActions::fill(
        *menu, m_model, node, kOpenFolder, [model = &m_model, mode = m_mode](const std::string& path) {
            const ScanResultPtr scan = mode == Mode::live ? liveChartOf(*model) : model->scan();
            const NodeIndex index = scan ? scan->nodes.find(path) : kNoNode;
            return index == kNoNode ? std::nullopt
                                    : std::optional<DiskNode>(scan->nodes.makeNode(index, false));
        });
    menu->popup(globalPosition);
}

// ---- Keyboard ----

const GraphNavigation& GraphView::navigation() const {
    // Built on first use from the installed scene, and reset by install.
    if (!m_navigation)
        m_navigation = std::make_unique<const GraphNavigation>(*m_scene);
    return *m_navigation;
}

int GraphView::currentItem() const {
    const std::optional<std::string>& selection = m_model.selection();
    // -1 when nothing is selected or the selection has no marks in this scene; otherwise the item
    // of its first mark.
    if (!selection)
        return -1;
    const std::vector<std::size_t>* marks = m_scene->marksOf(*selection);
    if (!marks || marks->empty())
        return -1;
    return navigation().itemOf(m_scene->marks[marks->front()].node);
}

DiskNode GraphView::itemNode(int item) const {
    // The node comes from the scene's scan, not from drawnScan.
    return m_scene->scan->nodes.makeNode(navigation().node(item), false);
}

void GraphView::selectItem(int item) {
    // An item out of range or a stale scene is ignored. Otherwise the selection is set, and screen
    // readers are told about the element, which is shifted past the caption.
    if (!isCurrent() || item < 0 || item >= navigation().count())
        return;
    m_model.setSelection(m_scene->scan->nodes.nodePath(navigation().node(item)));
    announceAccessibleFocus(elementOf(item));
    announceAccessibleSelection(elementOf(item));
}

void GraphView::openItem(int item) {
    if (!isCurrent() || item < 0 || item >= navigation().count())
        return;
    // As a double click: the node as the scan drawn now holds it.
    const ScanResultPtr scan = drawnScan();
    const NodeIndex index = scan ? scan->nodes.find(m_scene->scan->nodes.nodePath(navigation().node(item)))
                                 : kNoNode;
    if (index != kNoNode)
        m_model.focus(scan->nodes.makeNode(index, false));
}

void GraphView::quickLookItem(int item) {
    // Quick Look gets the node as the scene's scan holds it.
    if (isCurrent() && item >= 0 && item < navigation().count())
        m_model.quickLook(itemNode(item));
}

void GraphView::showItemMenu(int item) {
    if (!isCurrent() || item < 0 || item >= navigation().count())
        return;
    const ScanResultPtr scan = drawnScan();
    const NodeIndex index = scan ? scan->nodes.find(m_scene->scan->nodes.nodePath(navigation().node(item)))
                                 : kNoNode;
    if (index == kNoNode)
        return;
    // At the item: the middle of its marks, within the chart area.
    const QRectF bounds = navigation().bounds(item) & QRectF(m_canvas->rect());
    // When the item lies wholly outside the area, the intersection is empty and the menu opens at
    // the area's centre. With an 800×600 area that is the point (399, 299).
    const QPoint at = bounds.isEmpty() ? m_canvas->rect().center() : bounds.center().toPoint();
    m_presenter(scan->nodes.makeNode(index, false), m_canvas->mapToGlobal(at));
}

int GraphView::itemAfterKey(int key) const {
    const GraphNavigation& items = navigation();
    const int from = currentItem();
    // With no current item, any key gives the first item.
    if (from < 0)
        return items.first();
    switch (key) {
    case Qt::Key_Left:
        return items.sibling(from, -1);
    case Qt::Key_Right:
        return items.sibling(from, 1);
    case Qt::Key_Down:
        // Down moves to the first child, or gives -1 for a leaf; keyPressed ignores negative
        // results.
        return items.children(from).empty() ? -1 : items.children(from).front();
    case Qt::Key_Up:
        return items.parent(from);
    case Qt::Key_Home:
        return items.firstSibling(from);
    case Qt::Key_End:
        return items.lastSibling(from);
    default:
        return -1;
    }
}

bool GraphView::keyPressed(const QKeyEvent& event) {
    // The keypad flag is dropped, so the keypad's arrows and Enter count as plain keys.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    // The Menu key or Shift+F10 opens the current item's menu; with no current item, showItemMenu
    // does nothing, yet the key is still consumed.
    const bool menu = key == Qt::Key_Menu || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    if (menu) {
        showItemMenu(currentItem());
        return true;
    }
    // Any other modifier leaves the key to other handlers.
    if (modifiers != Qt::NoModifier)
        return false;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (isCurrent()) {
            if (const int next = itemAfterKey(key); next >= 0)
                selectItem(next);
        }
        // Arrows are consumed even when nothing moves, so the parent never gets them.
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openItem(currentItem());
        return true;
    case Qt::Key_Space:
        quickLookItem(currentItem());
        return true;
    default:
        return false;
    }
}

bool GraphView::eventFilter(QObject* watched, QEvent* event) {
    // Key presses that keyPressed handles stop here; any others go on to the chart area.
    if (watched == m_canvas && event->type() == QEvent::KeyPress &&
        keyPressed(*static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void GraphView::keyPressEvent(QKeyEvent* event) {
    // Keys the chart does not handle go to QWidget's default handling.
    if (!keyPressed(*event))
        QWidget::keyPressEvent(event);
}

void GraphView::contextMenuEvent(QContextMenuEvent* event) {
    // The Menu key as the window system reports it: the menu of the keyboard's item, at the item. The
    // pointer's menu is the chart area's own.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        // Menus from the mouse are raised by the chart area's menuRequested, so this event is
        // ignored and passed on.
        event->ignore();
        return;
    }
    showItemMenu(currentItem());
}

void GraphView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The focus marks depend on whether the chart area has focus (through its proxy, this view),
    // so they are recomputed and the ring repainted.
    updateState();
    m_canvas->updateFocusRing();
}

void GraphView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    updateState();
    m_canvas->updateFocusRing();
}

// ---- Screen reader ----

int GraphView::elementOf(int item) const {
    // The caption, when present, takes element 0. For example item 3 becomes element 4 with a
    // caption and stays 3 without one; -1 stays -1.
    return item < 0 ? -1 : item + (m_captionText.isEmpty() ? 0 : 1);
}

int GraphView::itemOfElement(int element) const {
    // With a caption, element 0 gives -1, which the callers below read as the caption.
    return element - (m_captionText.isEmpty() ? 0 : 1);
}

int GraphView::accessibleItemCount() const {
    return (m_captionText.isEmpty() ? 0 : 1) + navigation().count();
}

QString GraphView::accessibleItemText(int element) const {
    const int item = itemOfElement(element);
    // The caption's element reads its combined text.
    if (item < 0)
        return m_captionText;
    const DiskNode node = itemNode(item);
    // Reads as the name, a comma, then the formatted size.
    return fromBytes(node.name()) + QStringLiteral(", ") + fromBytes(formattedBytes(sizeOf(node)));
}

QString GraphView::accessibleItemValue(int element) const {
    const int item = itemOfElement(element);
    // Only the selected item's value is "Selected".
    return item >= 0 && item == currentItem() ? QStringLiteral("Selected") : QString();
}

QString GraphView::accessibleItemDescription(int element) const {
    const int item = itemOfElement(element);
    if (item < 0)
        return {};
    return holdingFolderText(itemNode(item).path, m_scene->scan.get());
}

QAccessible::Role GraphView::accessibleItemRole(int element) const {
    return itemOfElement(element) < 0 ? QAccessible::StaticText : QAccessible::ListItem;
}

QWidget* GraphView::accessibleItemSurface() const {
    return m_canvas;
}

QRect GraphView::accessibleItemRect(int element) const {
    const int item = itemOfElement(element);
    // The caption's bounds or the item's bounds, clipped to the chart area and rounded outward to
    // whole pixels.
    const QRectF area = item < 0 ? m_canvas->captionBounds() : navigation().bounds(item);
    return (area & QRectF(m_canvas->rect())).toAlignedRect();
}

int GraphView::accessibleItemAt(const QPoint& point) const {
    // The caption is tested first, so a point inside it gives element 0 even over a mark. A mark
    // with no item gives -1.
    if (!m_captionText.isEmpty() && m_canvas->captionBounds().contains(point))
        return 0;
    const std::optional<std::size_t> hit = m_scene->markAt(point);
    return hit ? elementOf(navigation().itemOf(m_scene->marks[*hit].node)) : -1;
}

QKeySequence GraphView::accessibleItemPressKey(int element) const {
    // Press selects, as a click does; Return does so for a file only, and opens a folder.
    const int item = itemOfElement(element);
    return item >= 0 && !itemNode(item).isDirectory ? QKeySequence(Qt::Key_Return) : QKeySequence();
}

int GraphView::focusedAccessibleItem() const {
    return elementOf(currentItem());
}

bool GraphView::pressAccessibleItem(int element) {
    // As a click: the item becomes the selection. The caption does nothing.
    const int item = itemOfElement(element);
    // The caption and stale scenes refuse the press.
    if (item < 0 || !isCurrent())
        return false;
    selectItem(item);
    return true;
}

bool GraphView::showAccessibleItemMenu(int element) {
    const int item = itemOfElement(element);
    // The caption has no menu; a stale scene offers none either.
    if (item < 0 || !isCurrent())
        return false;
    showItemMenu(item);
    return true;
}

// ---- Items menu ----

QMenu* GraphView::makeItemsMenu() {
    // A previous menu that is not showing is deleted; one still showing deletes itself when it
    // closes.
    if (m_itemsMenu && !m_itemsMenu->isVisible())
        delete m_itemsMenu;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_itemsMenu = menu;
    const GraphScene& scene = *m_scene;
    // Without a scan the menu is empty.
    if (!scene.scan)
        return menu;
    // At most kItemsMenuLimit entries; a longer list ends with the Browse all action.
    const std::size_t count = std::min<std::size_t>(scene.items.size(), kItemsMenuLimit);
    // The actions capture the model, the mode and each path, not the view's scene, so each path is
    // looked up when its action runs.
    AppModel* model = &m_model;
    const Mode mode = m_mode;
    for (std::size_t i = 0; i < count; ++i) {
        const DiskNode node = scene.scan->nodes.makeNode(scene.items[i], false);
        const QString name = fromBytes(node.name());
        QMenu* item = menu->addMenu(ViewText::withoutMnemonic(name + QStringLiteral(" — ") +
                                                              fromBytes(formattedBytes(sizeOf(node)))));
        connect(item->addAction(QStringLiteral("Inspect")), &QAction::triggered, this,
                [model, path = node.path] { model->setSelection(path); });
        // Files get only Inspect; folders also get the open action.
        if (!node.isDirectory)
            continue;
        connect(item->addAction(kOpenFolder), &QAction::triggered, this, [model, mode, path = node.path] {
            const ScanResultPtr scan = mode == Mode::live ? liveChartOf(*model) : model->scan();
            const NodeIndex index = scan ? scan->nodes.find(path) : kNoNode;
            if (index != kNoNode)
                model->focus(scan->nodes.makeNode(index, false));
        });
    }
    // Switches the model to the folders view, which lists every item.
    if (scene.items.size() > kItemsMenuLimit) {
        menu->addSeparator();
        connect(menu->addAction(QStringLiteral("Browse all ") +
                                ViewText::groupedCount(std::int64_t(scene.items.size())) +
                                QStringLiteral(" items")),
                &QAction::triggered, this, [model] { model->setStorageView(StorageView::folders); });
    }
    return menu;
}

void GraphView::openItemsMenu() {
    QMenu* menu = makeItemsMenu();
    PlainButton* button = m_strip->itemsButton();
    // The menu opens under the button, aligned with its left edge.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// ---- Overlays, outline, caption and strip ----

void GraphView::placeOverlays() {
    // The badge sits in the inset area's top right corner. The empty panel spans the area's width
    // and is centred vertically at the height it needs for that width; a 400-high area and a
    // 120-high panel put its top 140 below the area's top.
    const QRect area =
        m_canvas->rect().adjusted(kOverlayInset, kOverlayInset, -kOverlayInset, -kOverlayInset);
    m_busy->move(area.right() + 1 - m_busy->width(), area.top());
    const int height = m_empty->heightForWidth(area.width());
    m_empty->setGeometry(area.left(), area.top() + (area.height() - height) / 2, area.width(), height);
}

void GraphView::updateState() {
    const bool ready = isReady();
    const bool current = isCurrent();
    const StorageView view = m_model.storageView();
    // The busy badge shows whenever the scene is stale.
    m_busy->setVisible(!current);
    if (const QString symbol = emptySymbol(view); symbol != m_empty->icon())
        m_empty->setIcon(symbol);
    // Only a ready scene with no marks counts as empty, so the panel never flashes during a build.
    m_empty->setVisible(ready && m_scene->marks.empty());
    m_canvas->setShowLabels(m_model.showLabels());

    const std::optional<Root> root = currentRoot();
    const std::optional<DiskNode> rootNode =
        root ? std::optional<DiskNode>(root->scan->nodes.makeNode(root->index, false)) : std::nullopt;
    const QString label = rawValue(view) + QStringLiteral(" — ") +
                          (rootNode ? fromBytes(rootNode->name()) : QStringLiteral("folder"));
    // The accessible name is set only when it changes.
    if (label != accessibleName())
        setAccessibleName(label);

    // The outline: the hovered and the selected item, each once.
    std::vector<std::size_t> outlined;
    using Path = const std::optional<std::string>*;
    for (Path path : std::initializer_list<Path>{&m_hovered, &m_model.selection()}) {
        // The hovered path is taken first. The selection is skipped when it equals the hovered
        // path, so no mark is listed twice.
        if (!*path || (path != &m_hovered && m_hovered == **path))
            continue;
        if (const std::vector<std::size_t>* marks = m_scene->marksOf(**path))
            outlined.insert(outlined.end(), marks->begin(), marks->end());
    }
    m_canvas->setHighlighted(std::move(outlined));
    // The focus ring follows the selection; the item tree is made only once the keyboard is used.
    const std::vector<std::size_t>* focused =
        m_model.selection() && m_canvas->hasFocus() ? m_scene->marksOf(*m_model.selection()) : nullptr;
    m_canvas->setFocusMarks(focused ? *focused : std::vector<std::size_t>());

    const std::optional<DiskNode> item = highlighted();
    std::optional<GraphCanvas::Caption> caption;
    // The caption needs the sunburst view, a centre disc, a root, and a scene built for that root.
    if (view == StorageView::sunburst && m_scene->center && rootNode && m_renderedFocus == root->path) {
        const DiskNode& node = item ? *item : *rootNode;
        const QRectF& centre = *m_scene->center;
        // The frame is the disc less 18 across (at least 20) and less 14 down (at least 0),
        // centred on the disc. A 120×120 disc gives a 102×106 frame.
        const QSizeF frame(std::max(centre.width() - 18, 20.0), std::max(centre.height() - 14, 0.0));
        caption = GraphCanvas::Caption{
            QRectF(centre.center().x() - frame.width() / 2, centre.center().y() - frame.height() / 2,
                   frame.width(), frame.height()),
            m_model.displayName(node), fromBytes(formattedBytes(sizeOf(node))),
            node.path == rootNode->path ? QString()
                                        : fromBytes(formattedShare(sizeOf(node), sizeOf(*rootNode)))};
    }
    // The caption's element: one that combines its lines.
    QString captionText;
    // The caption element's text names the highlighted item, or the root when nothing is
    // highlighted.
    if (caption)
        captionText = QStringLiteral("Highlighted item: ") + fromBytes((item ? *item : *rootNode).name()) +
                      QStringLiteral(", ") + caption->bytes;
    m_canvas->setCaption(std::move(caption));
    if (captionText != m_captionText) {
        const bool shownBefore = !m_captionText.isEmpty();
        m_captionText = std::move(captionText);
        // When the caption appears or goes, the element count changes, so screen readers get a
        // full update; otherwise only element 0 changed.
        if (shownBefore != !m_captionText.isEmpty())
            accessibleItemsChanged();
        else
            accessibleItemChanged(0);
    }

    // Without a hovered or selected item, the strip shows its hint.
    if (!item) {
        m_strip->setItem(std::nullopt);
        return;
    }
    // The share is taken of the root's size, or of 0 when there is no root.
    m_strip->setItem(
        GraphInfoStrip::Item{chartSymbol(*item), fromBytes(item->name()), fromBytes(item->path),
                             fromBytes(formattedBytes(sizeOf(*item))),
                             fromBytes(formattedShare(sizeOf(*item), rootNode ? sizeOf(*rootNode) : 0)) +
                                 QStringLiteral(" of folder"),
                             GraphInfoStrip::kindText(*item)});
}

} // namespace ambertrove
