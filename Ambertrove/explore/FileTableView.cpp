/*
 * Shows the files of the focused folder (or of everything below it) in a paged, sortable table,
 * keeping it in step with the controller. Each refresh forms a Key from the controller's query,
 * the recursive flag and the sort keys, and hands a sorting job to m_query, which runs it with
 * cancellation and calls listingChanged() with its result; until the shown result matches the
 * current key the table is disabled and dimmed, with a progress indicator over its top-right
 * corner. Selection flows both ways: a table selection sets the controller's, and syncSelection()
 * mirrors the controller's back, with m_syncing stopping the echo. Header clicks build the sort
 * (Shift adds keys), and a change of size mode resets it to size, largest first.
 */
#include "explore/FileTableView.hpp"

#include "analysis/CancellationPoints.hpp"
#include "analysis/PathCache.hpp"
#include "controller/AppModel.hpp"
#include "controller/StorageView.hpp"
#include "explore/FileTableDelegate.hpp"
#include "explore/NodeActions.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/QueryProgress.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace ambertrove {

namespace {

constexpr int kMargin = 22;
constexpr int kSpacing = 15;

// The columns' widths at first and the narrowest they may be made; the name takes what is left, never
// less than its own least width (the table scrolls sideways then).
constexpr int kIdealWidths[] = {230, 95, 65, 95, 100};
// Both arrays follow the column order name, size, items, kind, modified; the name's ideal width
// only applies until fitNameColumn() runs.
constexpr int kMinimumWidths[] = {130, 70, 45, 75, 85};

} // namespace

// The query is given listingChanged() as its callback before any widget exists; m_built keeps that
// callback idle until construction ends.
FileTableView::FileTableView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_query(model, [this] { listingChanged(); })
    , m_logical(model.logical()) {
    // The query's pause runs while the widgets are built.
    requestListing();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kSpacing);

    auto* header = new QHBoxLayout;
    m_recursiveToggle = new QCheckBox(QStringLiteral("Include everything below"), this);
    m_recursiveToggle->setFont(ViewText::font(11));
    // The toggle goes through setRecursive(), which requests a new listing.
    connect(m_recursiveToggle, &QCheckBox::toggled, this, &FileTableView::setRecursive);
    header->addWidget(m_recursiveToggle);
    m_count = plainLabel(ViewText::font(11), ColorRole::muted, this);
    header->addWidget(m_count);
    header->addStretch(1);
    m_export = new TroveButton({false, true}, QStringLiteral("square.and.arrow.up"),
                               QStringLiteral("Export CSV"), this);
    connect(m_export, &TroveButton::clicked, this, &FileTableView::exportRows);
    header->addWidget(m_export);
    column->addLayout(header);

    m_tableModel = new FileTableModel(this);
    m_tableModel->setLogical(m_logical);
    m_table = new QTableView(this);
    m_table->setModel(m_tableModel);
    m_delegate = new FileTableDelegate(m_table);
    m_table->setItemDelegate(m_delegate);
    m_table->setFont(ViewText::font(11));
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setAccessibleName(rawValue(StorageView::table));
    // The view holds the keyboard while the table waits for rows: a reader hears where it is.
    setAccessibleName(rawValue(StorageView::table));
    // Tab leaves the table (the arrows move in it), as in every list of the window.
    m_table->setTabKeyNavigation(false);
    // The delegate paints the selection and the row shading; the style's row panel would paint over them.
    QPalette colours = m_table->palette();
    // All three groups are cleared so the row panel stays invisible whether or not the window is
    // active.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Highlight, Qt::transparent);
    m_table->setPalette(colours);
    // Every row is one line high: the view never measures rows.
    QHeaderView* rows = m_table->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(FileTableDelegate::kRowHeight);
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setFont(ViewText::font(11, QFont::DemiBold));
    // The header accepts the smallest floor of all (45); each column's own floor is enforced in
    // the sectionResized handler below.
    columns->setMinimumSectionSize(*std::min_element(std::begin(kMinimumWidths), std::end(kMinimumWidths)));
    columns->setSectionsClickable(true);
    columns->setSortIndicatorShown(true);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setStretchLastSection(false);
    for (int c = 0; c < FileTableModel::columnCount_; ++c) {
        columns->resizeSection(c, kIdealWidths[c]);
        // The name is sized by fitNameColumn(), as a stretched column would be, but not below its least.
        columns->setSectionResizeMode(c, c == FileTableModel::name ? QHeaderView::Fixed
                                                                   : QHeaderView::Interactive);
    }
    // A column dragged under its floor is set back to it, which signals again and then refits the
    // name; any other resize, including the name's own, refits the name, and fitNameColumn() only
    // resizes when the width differs, which ends the loop.
    connect(columns, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section != FileTableModel::name && size < kMinimumWidths[section])
            m_table->horizontalHeader()->resizeSection(section, kMinimumWidths[section]);
        else
            fitNameColumn();
    });
    m_table->viewport()->installEventFilter(this);
    // The click's own modifiers decide whether it adds a key (read from the release that clicks).
    columns->viewport()->installEventFilter(this);
    // sectionClicked comes after the release that the event filter recorded, so m_headerModifiers
    // belongs to this click.
    connect(columns, &QHeaderView::sectionClicked, this,
            [this](int section) { sortByColumn(section, m_headerModifiers & Qt::ShiftModifier); });
    // Only the first selected row is passed on; an emptied selection leaves the controller's
    // selection as it was.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_syncing)
            return;
        const QModelIndexList chosen = m_table->selectionModel()->selectedRows();
        if (!chosen.isEmpty())
            m_model.setSelection(m_tableModel->path(chosen.front().row()));
    });
    // Any row's node, folder or file, is passed to the controller's focus; rows whose node is no
    // longer in the scan are ignored.
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const std::optional<DiskNode> node = m_tableModel->node(index.row()))
            m_model.focus(*node);
    });
    connect(m_table, &QTableView::customContextMenuRequested, this, &FileTableView::showMenu);
    // The table's own events place the progress indicator on resize and move, and feed
    // keyPressed().
    m_table->installEventFilter(this);
    column->addWidget(m_table, 1);

    auto* footer = new QHBoxLayout;
    m_hint = plainLabel(ViewText::font(10), ColorRole::muted, this);
    footer->addWidget(m_hint);
    footer->addStretch(1);
    // The label's 500 matches FileTableModel::kPage.
    m_more = new TroveButton(QStringLiteral("Show 500 more"), {false, true}, this);
    connect(m_more, &TroveButton::clicked, this, [this] {
        m_tableModel->showMore();
        // Readiness is unchanged, but the hint and the button must follow the new limit; the
        // button hides once every row is shown.
        updateState();
    });
    footer->addWidget(m_more);
    column->addLayout(footer);

    m_progress = new QueryProgress(this);

    connect(&m_model, &AppModel::scanChanged, this, &FileTableView::refresh);
    connect(&m_model, &AppModel::displayChanged, this, &FileTableView::refresh);
    showSortIndicator();
    // Until here listingChanged() returns at once, because the widgets it touches may not exist
    // yet.
    m_built = true;
    refresh();
}

FileTableView::Key FileTableView::currentKey() const {
    // Any difference in the controller's query, the recursion or the sort keys makes a different
    // key, and so a new listing.
    return Key{m_model.queryKey(QString()), m_recursive, m_sort};
}

bool FileTableView::showsCurrentResult() const {
    return m_query.isCurrent(currentKey());
}

bool FileTableView::isDimmed() const {
    return m_delegate->isDimmed();
}

void FileTableView::setSort(std::vector<TableSortKey> sort) {
    // An equal sort returns early, so nothing is requested again.
    if (sort == m_sort)
        return;
    m_sort = std::move(sort);
    showSortIndicator();
    refresh();
}

// Examples from the sort [size descending]: a plain click on Size gives [size ascending]; a plain
// click on Name gives [name ascending]; Shift-click on Kind gives [size descending, kind
// ascending]; a further Shift-click on Size flips it in place, to [size ascending, kind
// ascending]. New keys always start ascending, and the size column sorts by the size of the
// current mode.
void FileTableView::sortByColumn(int column, bool adding) {
    const TableSortKey key{FileTableModel::sortField(column, m_logical), true};
    std::vector<TableSortKey> sort = m_sort;
    const auto same = [&](const TableSortKey& k) {
        return k.field == key.field;
    };
    if (adding) {
        // A further key, or the other direction of one the order has.
        if (const auto found = std::find_if(sort.begin(), sort.end(), same); found != sort.end())
            found->ascending = !found->ascending;
        else
            sort.push_back(key);
    } else if (!sort.empty() && same(sort.front())) {
        sort = {TableSortKey{key.field, !sort.front().ascending}};
    } else {
        sort = {key};
    }
    setSort(std::move(sort));
}

void FileTableView::setRecursive(bool recursive) {
    if (m_recursive == recursive)
        return;
    m_recursive = recursive;
    // The check keeps a call made by the toggle itself from setting it again.
    if (m_recursiveToggle->isChecked() != recursive)
        m_recursiveToggle->setChecked(recursive);
    refresh();
}

void FileTableView::refresh() {
    // A change of the size mode sorts by the new size, largest first, whatever the user had chosen.
    if (m_model.logical() != m_logical) {
        m_logical = m_model.logical();
        m_tableModel->setLogical(m_logical);
        // The new sort is descending, so the largest entries come first.
        m_sort = {{m_logical ? ScanSortField::logicalSize : ScanSortField::allocatedSize, false}};
        showSortIndicator();
    }
    // The selection is synced against the listing the model holds now, which may be the old one
    // until the new one arrives.
    requestListing();
    syncSelection();
    updateState();
}

void FileTableView::requestListing() {
    const ScanResultPtr& scan = m_model.scan();
    // With no scan nothing is requested, and the table keeps whatever listing it had.
    if (!scan)
        return;
    Key key = currentKey();
    // Sorts of one scan share what the first of them made.
    if (!m_sortCache || !m_sortCache->isFor(scan))
        m_sortCache = std::make_shared<ScanSortCache>(scan);
    // The job captures the scan, the key and the cache by value, so it never touches the view; the
    // cancellation is passed down into the sort.
    m_query.request(key, [scan, key, cache = m_sortCache](const TaskCancellation& cancellation) {
        auto listing = std::make_shared<FileTableModel::Listing>();
        listing->scan = scan;
        listing->rows = FileTableSort::rows(*scan, key.query.filter, key.query.focus, key.recursive, key.sort,
                                            cancellation, cache);
        listing->wholeSubtree = key.recursive;
        return Listing(std::move(listing));
    });
}

void FileTableView::listingChanged() {
    if (!m_built)
        return;
    const std::optional<Listing>& value = m_query.value();
    // Shared pointers are compared, so the same result delivered twice does not reset the table,
    // its scroll position or its selection.
    if (value && *value != m_tableModel->listing()) {
        m_tableModel->setListing(*value);
        m_table->scrollToTop();
        syncSelection();
    }
    updateState();
}

void FileTableView::updateState() {
    // Ready means the result shown was made for the current key; otherwise the count reads
    // "Updating…".
    const bool ready = showsCurrentResult();
    const std::size_t total = m_tableModel->total();
    m_count->setText(ready ? ViewText::groupedCount(std::int64_t(total)) + QStringLiteral(" rows")
                           : QStringLiteral("Updating…"));
    m_export->setEnabled(ready && total > 0);
    // The viewport is repainted only when the dimmed state actually flips.
    if (m_delegate->isDimmed() == ready) {
        m_delegate->setDimmed(!ready);
        m_table->viewport()->update();
    }
    // A disabled table gives its focus away to the next control: while it waits, the view holds the focus,
    // and the table takes it back with its new rows.
    if (!ready && m_table->hasFocus()) {
        setFocus(Qt::OtherFocusReason);
        m_focusBack = true;
    }
    m_table->setEnabled(ready);
    // The flag is cleared either way; the table gets the focus back only if the view still holds
    // it, so a focus the user moved elsewhere stays there.
    if (ready && std::exchange(m_focusBack, false) && hasFocus())
        m_table->setFocus(Qt::OtherFocusReason);
    const std::size_t limit = std::size_t(m_tableModel->visibleLimit());
    // Example: 1,200 entries at a limit of 500 read "Showing 500 of 1,200 — export includes all
    // rows."; once the limit reaches the total, the double-click hint returns.
    m_hint->setText(limit >= total
                        ? QStringLiteral("Double-click a folder to open it.")
                        : QStringLiteral("Showing ") + ViewText::groupedCount(std::int64_t(limit)) +
                              QStringLiteral(" of ") + ViewText::groupedCount(std::int64_t(total)) +
                              QStringLiteral(" — export includes all rows."));
    m_more->setVisible(ready && limit < total);
    m_progress->setVisible(!ready);
    if (!ready) {
        // The indicator is placed each time it is shown and raised above the table it overlaps.
        placeProgress();
        m_progress->raise();
    }
}

void FileTableView::syncSelection() {
    // The controller's selection shows in the table when it is one of the rows shown.
    const ScanResultPtr& listed = m_tableModel->listing() ? m_tableModel->listing()->scan : nullptr;
    const std::optional<std::string>& selection = m_model.selection();
    // The selection's path is looked up in the listing's own scan; row −1 when it is not found or
    // lies beyond the pages shown.
    const int row = listed && selection ? m_tableModel->rowOf(listed->nodes.find(*selection)) : -1;
    const QModelIndexList current = m_table->selectionModel()->selectedRows();
    // When the table already shows the same row, or no row and no selection, nothing is touched,
    // so the current index stays.
    if ((row < 0 && current.isEmpty()) || (current.size() == 1 && current.front().row() == row))
        return;
    m_syncing = true;
    if (row < 0)
        m_table->selectionModel()->clearSelection();
    else
        m_table->selectionModel()->select(m_tableModel->index(row, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
}

void FileTableView::showSortIndicator() {
    if (m_sort.empty()) {
        m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    const TableSortKey& first = m_sort.front();
    m_table->horizontalHeader()->setSortIndicator(FileTableModel::columnOf(first.field),
                                                  first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void FileTableView::placeProgress() {
    const QSize size = m_progress->sizeHint();
    // right() is the table's last pixel column, hence the +1: the indicator's right edge meets the
    // table's right edge at its top.
    m_progress->setGeometry(m_table->geometry().right() + 1 - size.width(), m_table->geometry().top(),
                            size.width(), size.height());
}

int FileTableView::minimumColumnWidth(int column) {
    return kMinimumWidths[column];
}

void FileTableView::fitNameColumn() {
    QHeaderView* columns = m_table->horizontalHeader();
    int others = 0;
    for (int c = 0; c < FileTableModel::columnCount_; ++c)
        if (c != FileTableModel::name)
            others += columns->sectionSize(c);
    // Example: a 600-pixel viewport with the other columns at 95 + 65 + 95 + 100 = 355 leaves 245
    // for the name; at 400 pixels it would be 45, so the name keeps 130 and the table scrolls
    // sideways.
    const int width = std::max(kMinimumWidths[FileTableModel::name], m_table->viewport()->width() - others);
    if (columns->sectionSize(FileTableModel::name) != width)
        columns->resizeSection(FileTableModel::name, width);
}

bool FileTableView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitNameColumn();
    if (watched == m_table && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeProgress();
    // Keys that keyPressed() handles are consumed; the rest reach the table, so the arrows keep
    // moving in it.
    if (watched == m_table && event->type() == QEvent::KeyPress && keyPressed(*static_cast<QKeyEvent*>(event)))
        return true;
    // Every release on the header records its modifiers; sectionClicked reads them afterwards.
    if (watched == m_table->horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonRelease)
        m_headerModifiers = static_cast<QMouseEvent*>(event)->modifiers();
    return QWidget::eventFilter(watched, event);
}

void FileTableView::exportRows() {
    const std::optional<Listing>& value = m_query.value();
    // Only the current, non-empty result is exported.
    if (!showsCurrentResult() || !value || (*value)->rows.empty())
        return;
    // Every row in the table's order; the paths are made off the GUI thread, then the controller asks
    // where to write them. A second click replaces the first; leaving the view does not stop it.
    m_exportStop.request_stop();
    // The earlier export is stopped and a fresh stop source replaces it, so only the latest click
    // writes.
    m_exportStop = std::stop_source();
    m_model.backgroundQuery<std::vector<std::string>>(
        m_exportStop.get_token(),
        [listing = *value](const TaskCancellation& cancellation) {
            CancellationPoints points(cancellation);
            PathCache cache(listing->scan->nodes);
            return cache.paths(listing->rows, points);
        },
        [model = &m_model](std::vector<std::string> paths) { model->exportCSV(std::move(paths)); });
}

bool FileTableView::keyPressed(const QKeyEvent& event) {
    // The keypad flag is dropped, so the keypad's Enter counts as Enter.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    const QModelIndex current = m_table->currentIndex();
    const bool menu = key == Qt::Key_Menu || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    // Keys with modifiers, other than the menu's Shift+F10, and keys other than Return, Enter and
    // Space go on to the table.
    if (!menu && (modifiers != Qt::NoModifier ||
                  (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)))
        return false;
    // A handled key with no current row is still consumed.
    if (!current.isValid())
        return true;
    if (menu) {
        // At the current row, as a right click there.
        m_table->scrollTo(current);
        showMenu(m_table->visualRect(current).center());
        return true;
    }
    const std::optional<DiskNode> node = m_tableModel->node(current.row());
    if (!node)
        return true;
    // Space asks the controller for a quick look; Return or Enter opens a folder or selects a
    // file.
    if (key == Qt::Key_Space)
        m_model.quickLook(*node);
    else if (node->isDirectory)
        m_model.focus(*node); // a folder opens, as a double click opens it
    else
        m_model.setSelection(node->path);
    return true;
}

void FileTableView::showMenu(const QPoint& at) {
    const QModelIndex index = m_table->indexAt(at);
    const std::optional<DiskNode> node = index.isValid() ? m_tableModel->node(index.row()) : std::nullopt;
    // A click outside the rows, or on a row whose node is no longer in the scan, shows no menu.
    if (!node)
        return;
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed; popup() does not block.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    NodeActions::fill(*menu, m_model, *node);
    menu->popup(m_table->viewport()->mapToGlobal(at));
}

} // namespace ambertrove
