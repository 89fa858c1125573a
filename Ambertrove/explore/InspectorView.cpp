/*
 * Shows the details of one item of the current scan (the selected node, else the focused folder,
 * else the root) and the actions on it. Five model signals lead to refresh(), which compares what
 * should be shown with what is shown and rebuilds only on a difference. build() replaces the
 * scrolling content and the action bar below it, then applies the cleanup policy and hands the
 * keyboard to the counterpart of the control that had it. An answered policy request re-runs
 * applyPolicy() without a rebuild, and an unchanged selection only refreshes the historical reason
 * line.
 */
#include "explore/InspectorView.hpp"

#include "analysis/NodeDisplay.hpp"
#include "base/PlatformWords.hpp"
#include "controller/AppModel.hpp"
#include "controller/ChartSymbol.hpp"
#include "explore/InspectorChips.hpp"
#include "explore/LargestInsideList.hpp"
#include "explore/NodeActions.hpp"
#include "model/Formatting.hpp"
#include "theme/Paper.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/Card.hpp"
#include "widgets/ClampedLabel.hpp"
#include "widgets/DateText.hpp"
#include "widgets/DisclosureButton.hpp"
#include "widgets/FileTypeIcon.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/SectionCaption.hpp"
#include "widgets/SelectablePath.hpp"
#include "widgets/ShrinkingLabel.hpp"
#include "widgets/SymbolView.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace ambertrove {

namespace {

// Margins of the scrolling column, spacing between its sections, and margins of the action bar.
constexpr int kPadding = 17;
constexpr int kItemSpacing = 18;
constexpr int kBarPadding = 14;
// The trash button shows only a symbol, so this text serves as its tooltip and accessible name,
// and begins its tooltip when a reason is added.
const QString kTrashTitle = QStringLiteral("Move to Trash…");

using ViewText::fromBytes;

// formattedBytes gives a std::string; the labels need a QString.
QString bytesText(std::int64_t bytes) {
    return QString::fromStdString(formattedBytes(bytes));
}

// A widget that takes no room of its own and lets what is under it show.
QWidget* transparentWidget(QWidget* parent) {
    // No background fill, so the panel colour painted by the view shows through.
    auto* widget = new QWidget(parent);
    widget->setAutoFillBackground(false);
    return widget;
}

// A label that wraps, for texts that may need more than one line.
QLabel* wrappingLabel(const QFont& font, ColorRole role, QWidget* parent, const QString& text) {
    QLabel* label = plainLabel(font, role, parent, text);
    label->setWordWrap(true);
    return label;
}

// A symbol beside a wrapping text, both in the muted colour: the protection and cloud notes.
QWidget* note(const QString& symbol, const QString& text, QLabel** label, QWidget* parent) {
    auto* row = transparentWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Top-aligned so the symbol stays beside the first line when the text wraps.
    layout->addWidget(new SymbolView(symbol, 12, ColorRole::muted, row), 0, Qt::AlignTop);
    QLabel* words = wrappingLabel(ViewText::font(10), ColorRole::muted, row, text);
    layout->addWidget(words, 1);
    // The out-parameter is optional: the protection note needs its label to set the text later,
    // while the cloud note passes nullptr.
    if (label)
        *label = words;
    return row;
}

// The panel's colour for a bar that sits over the scrolling content.
class ActionBar final : public QWidget {
public:
    explicit ActionBar(QWidget* parent)
        : QWidget(parent) {}

protected:
    // Paints the plain panel role over its whole rect; the view's own paintEvent passes an extra
    // 0.45 argument for its fill.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Appearance::role(ColorRole::panel));
    }
};

} // namespace

InspectorView::InspectorView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    // The scroll area takes stretch 1; each build() adds a new action bar after it, so the bar
    // sits below the scrolling content at its natural height.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width and never scrolls sideways, so long texts wrap or
    // elide instead.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Neither the scroll area nor its viewport fills, so the view's panel fill shows behind the
    // content.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    // Not a Tab stop of its own: its controls are, and it scrolls to the one the keyboard is on.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_layout->addWidget(m_scroll, 1);

    // Every one of these calls refresh(), which rebuilds only when the inspected item or its
    // settings differ.
    connect(&m_model, &AppModel::scanChanged, this, &InspectorView::refresh);
    connect(&m_model, &AppModel::displayChanged, this, &InspectorView::refresh);
    connect(&m_model, &AppModel::cleanupChanged, this, &InspectorView::refresh);
    connect(&m_model, &AppModel::messagesChanged, this, &InspectorView::refresh);
    connect(&m_model, &AppModel::snapshotsChanged, this, &InspectorView::refresh);
    // A policy answer changes only the protection note and the cleanup buttons, so the content is
    // not rebuilt.
    connect(&m_model, &AppModel::policyAnswered, this, &InspectorView::applyPolicy);
    // Fills the view once at construction, before any signal arrives.
    refresh();
}

// A missing or non-positive reference gives a dash, avoiding a division by zero. Example: part
// 250, reference 1000 gives 250 / 1000 × 100 = "25.0%"; %.1f rounds to one decimal.
QString InspectorView::share(std::int64_t part, std::optional<std::int64_t> reference) {
    if (!reference || *reference <= 0)
        return QStringLiteral("—");
    return QString::asprintf("%.1f%%", double(part) / double(*reference) * 100.0);
}

std::optional<std::string> InspectorView::inspectedPath() const {
    // Nothing is inspected before the first refresh or when build() found no node; m_path is set
    // only by build().
    if (!m_shown || m_shown->node == kNoNode)
        return std::nullopt;
    return m_path;
}

InspectorView::Shown InspectorView::wanted() const {
    // logical and canClean are filled even without a scan, so a change to either alone still
    // counts as a different Shown and forces a rebuild.
    Shown shown;
    const ScanResultPtr& scan = m_model.scan();
    shown.logical = m_model.logical();
    shown.canClean = m_model.canClean();
    if (!scan)
        return shown;
    shown.scan = scan.get();
    // The selected node, else the focused folder (the root when the focus is not in the scan). Found as
    // indices: a folder's node value would carry every child path.
    NodeIndex node = m_model.selection() ? scan->nodes.find(*m_model.selection()) : kNoNode;
    // A selection or focus path missing from the scan gives kNoNode and falls through to the next
    // choice.
    if (node == kNoNode && m_model.focusPath())
        node = scan->nodes.find(*m_model.focusPath());
    if (node == kNoNode)
        node = scan->rootIndex();
    shown.node = node;
    return shown;
}

void InspectorView::refresh() {
    const Shown shown = wanted();
    // With nothing changed the old widgets stay, and so do the scroll position and the keyboard.
    if (m_shown && *m_shown == shown) {
        // A scan that became historical while a job already disabled the actions: only the reason changes.
        applyReason();
        return;
    }
    // Set before build(), which reads m_shown for the node and the settings.
    m_shown = shown;
    build();
}

namespace {

// The parts that take the keyboard. A rebuilt inspector gives it to the counterpart of the one that had it,
// else to the first of these that can take it: the harmless ones first, so that Return or Space there
// never starts a cleanup of an item the user did not choose.
using PartOf = QWidget* (*)(const InspectorView::Parts&);
// A part's index here identifies it across rebuilds: heldPart and m_keyboardOwner store these
// indices, and the order is the fallback order in keepKeyboard().
constexpr std::array<PartOf, 8> kKeyboardParts{
    [](const InspectorView::Parts& p) -> QWidget* { return p.reveal; },
    [](const InspectorView::Parts& p) -> QWidget* { return p.quickLook; },
    [](const InspectorView::Parts& p) -> QWidget* { return p.focus; },
    [](const InspectorView::Parts& p) -> QWidget* { return p.copyPath; },
    [](const InspectorView::Parts& p) -> QWidget* { return p.largest; },
    [](const InspectorView::Parts& p) -> QWidget* { return p.aboutToggle; },
    [](const InspectorView::Parts& p) -> QWidget* { return p.addToCleanup; },
    [](const InspectorView::Parts& p) -> QWidget* { return p.trash; },
};

} // namespace

void InspectorView::build() {
    ++m_buildCount;
    // A control that had the keyboard goes with the old content: its counterpart takes it, so that the
    // keyboard stays here (after a cleanup or a rename) instead of wandering to the next column.
    const QWidget* focused = window() ? window()->focusWidget() : nullptr;
    // Only a focus widget inside this view counts; focus elsewhere is left alone after the
    // rebuild.
    const bool hadKeyboard = focused && isAncestorOf(focused);
    std::optional<std::size_t> heldPart;
    if (hadKeyboard && focused == m_keyboardStandIn) {
        heldPart = m_keyboardOwner;
    } else {
        // Focus on a control outside the list, such as the path, leaves heldPart empty, and
        // keepKeyboard then picks the first part that can take it.
        const auto* part = std::find_if(kKeyboardParts.begin(), kKeyboardParts.end(),
                                        [&](PartOf partOf) { return partOf(m_parts) == focused; });
        if (part != kKeyboardParts.end())
            heldPart = std::size_t(part - kKeyboardParts.begin());
    }
    // Later: the change may come from a control inside the content being replaced.
    for (QWidget* old : {m_content, m_parts.actionBar}) {
        if (old) {
            // Hidden at once so the old content disappears now, although it is deleted later.
            old->hide();
            old->deleteLater();
        }
    }
    // Detaches the old content from the scroll area; its deletion is left to the deleteLater
    // above.
    if (m_scroll->widget())
        m_scroll->takeWidget();
    m_content = nullptr;
    // A fresh Parts drops every pointer into the replaced widgets.
    m_parts = Parts();
    m_path.clear();

    const ScanResultPtr& scan = m_model.scan();
    // With no scan or no node the view stays empty and inspectedPath() gives nullopt.
    if (!scan || m_shown->node == kNoNode)
        return;
    const DiskNode node = scan->nodes.makeNode(m_shown->node, false);
    // Kept for the cleanup policy query and for inspectedPath().
    m_path = node.path;

    m_content = transparentWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kItemSpacing);
    buildContent(column, *scan, node, m_shown->node);
    column->addStretch(1);
    // The column is filled before it is handed to the scroll area.
    m_scroll->setWidget(m_content);
    // After the content, so the bar is added below the scroll area.
    buildActionBar(node);
    // Needs the action bar, which applyPolicy checks for first.
    applyPolicy();
    // The keyboard moves only when it was in this view, so a rebuild takes it from no other
    // column.
    if (hadKeyboard)
        keepKeyboard(heldPart);
}

void InspectorView::keepKeyboard(std::optional<std::size_t> heldPart) {
    // isHidden rather than isVisible: freshly built widgets are not yet visible, but only an
    // explicit hide() marks them hidden.
    const auto takes = [](const QWidget* widget) { return widget && widget->isEnabled() && !widget->isHidden(); };
    m_keyboardStandIn = nullptr;
    if (heldPart) {
        if (QWidget* same = kKeyboardParts[*heldPart](m_parts); takes(same)) {
            same->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // The part waits (a cleanup runs): another holds the keyboard for it until it can take it back.
    for (const PartOf partOf : kKeyboardParts) {
        if (QWidget* other = partOf(m_parts); takes(other)) {
            other->setFocus(Qt::OtherFocusReason);
            m_keyboardStandIn = other;
            m_keyboardOwner = heldPart;
            return;
        }
    }
}

void InspectorView::buildContent(QVBoxLayout* column, const ScanResult& scan, const DiskNode& node,
                                 NodeIndex index) {
    const bool logical = m_shown->logical;
    // The logical setting picks which of the node's sizes is shown and compared.
    const std::int64_t size = node.bytes(logical);

    // Header: the symbol, the title and the kind chips.
    auto* header = new QHBoxLayout;
    header->setSpacing(11);
    // The desktop's icon for the item's type, found by its name (nothing is read from the disk); the
    // symbol of its kind when the icon theme has none.
    auto* iconBox = transparentWidget(m_content);
    iconBox->setFixedSize(48, 48);
    // A symbolic link wins over a package, a package over a folder, and anything else is a file.
    const FileTypeIcon::Kind kind = node.isSymbolicLink            ? FileTypeIcon::Kind::symbolicLink
                                    : NodeDisplay::isPackage(node) ? FileTypeIcon::Kind::package
                                    : node.isDirectory             ? FileTypeIcon::Kind::folder
                                                                   : FileTypeIcon::Kind::file;
    const FileTypeIcon::Found icon = FileTypeIcon::lookup(fromBytes(node.name()), kind);
    m_parts.iconThemeName = icon.themeName;
    if (!icon.icon.isNull()) {
        auto* picture = new QLabel(iconBox);
        // Drawn at the screen's device pixel ratio so it stays sharp; a 40 px picture at (4, 4)
        // centres it in the 48 px box.
        picture->setPixmap(icon.icon.pixmap(QSize(40, 40), devicePixelRatioF()));
        picture->setFixedSize(40, 40);
        picture->move(4, 4);
        m_parts.icon = picture;
    } else {
        auto* symbol = new SymbolView(chartSymbol(node), 40, ColorRole::accent, iconBox);
        symbol->move(4, 4);
        m_parts.icon = symbol;
    }
    header->addWidget(iconBox, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    m_parts.title = new ClampedLabel(m_model.displayName(node), 2, m_content);
    m_parts.title->setFont(ViewText::font(15, QFont::DemiBold));
    m_parts.title->setElideMode(Qt::ElideRight);
    titles->addWidget(m_parts.title);
    // The kind name always, then "Package" and "Cloud" when they apply.
    QStringList chips{fromBytes(NodeDisplay::kindName(node))};
    if (NodeDisplay::isPackage(node))
        chips << QStringLiteral("Package");
    if (node.isCloudPlaceholder)
        chips << QStringLiteral("Cloud");
    m_parts.chips = new InspectorChips(chips, m_content);
    titles->addWidget(m_parts.chips, 0, Qt::AlignLeft);
    header->addLayout(titles, 1);
    column->addLayout(header);

    // The path, selectable.
    m_parts.path = new SelectablePath(4, m_content);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(10);
    m_parts.path->setFont(mono);
    QPalette colours = m_parts.path->palette();
    colours.setColor(QPalette::WindowText, Appearance::role(ColorRole::muted));
    m_parts.path->setPalette(colours);
    m_parts.path->setPath(fromBytes(node.path));
    column->addWidget(m_parts.path);

    // The size and its share of the whole scan, on one baseline.
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(7);
    const QFont sizeFont = ViewText::font(31, QFont::DemiBold);
    m_parts.size = new ShrinkingLabel(bytesText(size), 0.7, m_content);
    m_parts.size->setFont(sizeFont);
    m_parts.size->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sizeRow->addWidget(m_parts.size, 0, Qt::AlignBottom);
    // The share is taken against the root's size; an empty scan has no root and shows a dash.
    const NodeIndex root = scan.rootIndex();
    const std::optional<std::int64_t> scanBytes =
        root == kNoNode ? std::nullopt : std::optional<std::int64_t>(scan.nodes[root].bytes(logical));
    m_parts.share = plainLabel(ViewText::font(10), ColorRole::muted, m_content,
                               share(size, scanBytes) + QStringLiteral(" of scan"));
    // The bottom margin is the difference of the two fonts' descents, so both baselines meet.
    // Example: a descent of 8 for the large size and 3 for the small text gives 5 px, lifting the
    // small text by that much.
    m_parts.share->setContentsMargins(
        0, 0, 0, QFontMetrics(sizeFont).descent() - m_parts.share->fontMetrics().descent());
    sizeRow->addWidget(m_parts.share, 0, Qt::AlignBottom);
    sizeRow->addStretch(1);
    column->addLayout(sizeRow);

    // Details.
    auto* details = transparentWidget(m_content);
    auto* detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(10);
    detailColumn->addWidget(new SectionCaption(QStringLiteral("Details"), QString(), details));
    // The root has no parent, so its "Of parent" row shows a dash.
    const NodeIndex parent = scan.nodes.parentNode(index);
    const std::optional<std::int64_t> parentBytes =
        parent == kNoNode ? std::nullopt : std::optional<std::int64_t>(scan.nodes[parent].bytes(logical));
    // Taken once so that all relative dates in the card agree.
    const Date now = Date::now();
    struct Detail {
        QString label;
        QString value;
        ColorRole colour;
    };
    std::vector<Detail> rows{
        {QStringLiteral("Size on disk"), bytesText(node.allocatedSize), ColorRole::ink},
        {QStringLiteral("Logical size"), bytesText(node.logicalSize), ColorRole::ink},
        {QStringLiteral("Compressed by"), bytesText(node.compressedSavings), ColorRole::accent},
        {QStringLiteral("Files"), ViewText::groupedCount(node.fileCount), ColorRole::ink},
        {QStringLiteral("Folders"), ViewText::groupedCount(node.folderCount), ColorRole::ink},
        {QStringLiteral("Of parent"), share(size, parentBytes), ColorRole::ink},
        {QStringLiteral("Modified"), DateText::relative(node.modified, now), ColorRole::ink},
        {QStringLiteral("Created"), DateText::relative(node.created, now), ColorRole::ink},
    };
    // Only files get a last-accessed row.
    if (!node.isDirectory)
        rows.push_back(
            {QStringLiteral("Last accessed"), DateText::abbreviated(node.accessed), ColorRole::ink});
    for (const Detail& detail : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        QLabel* label = plainLabel(ViewText::font(10), ColorRole::muted, details, detail.label);
        QLabel* value =
            wrappingLabel(ViewText::font(10, QFont::Medium), detail.colour, details, detail.value);
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        line->addWidget(label, 0, Qt::AlignTop);
        line->addStretch(1);
        line->addWidget(value, 0, Qt::AlignTop);
        detailColumn->addLayout(line);
        // Label and value are kept in pairs for later access.
        m_parts.details.append(qMakePair(label, value));
    }
    column->addWidget(new Card(details, m_content));

    // Only folders get the largest-inside card.
    if (node.isDirectory)
        buildLargest(column, scan, node, index);

    // Hidden until applyPolicy() finds an objection and sets its text.
    m_parts.protection = note(QStringLiteral("lock.shield"), QString(), &m_parts.protectionText, m_content);
    m_parts.protection->hide();
    column->addWidget(m_parts.protection);

    // "About these sizes": closed at first, and as the user left it for the next node.
    auto* about = transparentWidget(m_content);
    auto* aboutColumn = new QVBoxLayout(about);
    aboutColumn->setContentsMargins(0, 0, 0, 0);
    aboutColumn->setSpacing(6);
    m_parts.aboutToggle = new DisclosureButton(QStringLiteral("About these sizes"), ViewText::font(10),
                                               ColorRole::muted, about);
    // m_aboutOpen belongs to the view, so the disclosure keeps its state across rebuilds.
    m_parts.aboutToggle->setChecked(m_aboutOpen);
    aboutColumn->addWidget(m_parts.aboutToggle, 0, Qt::AlignLeft);
    m_parts.aboutText = wrappingLabel(ViewText::font(10), ColorRole::muted, about,
                                      QString::fromUtf8(PlatformWords::kAboutSizes));
    m_parts.aboutText->setVisible(m_aboutOpen);
    aboutColumn->addWidget(m_parts.aboutText);
    connect(m_parts.aboutToggle, &DisclosureButton::toggled, this, [this](bool open) {
        m_aboutOpen = open;
        if (m_parts.aboutText)
            m_parts.aboutText->setVisible(open);
    });
    column->addWidget(about);

    // Shown only for cloud placeholders, with fixed text.
    if (node.isCloudPlaceholder) {
        m_parts.cloudNote =
            note(QStringLiteral("icloud"), QStringLiteral("Cloud placeholder · contents stay in the cloud"),
                 nullptr, m_content);
        column->addWidget(m_parts.cloudNote);
    }
}

void InspectorView::buildLargest(QVBoxLayout* column, const ScanResult& scan, const DiskNode& node,
                                 NodeIndex index) {
    const bool logical = m_shown->logical;
    auto* box = transparentWidget(m_content);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Every child path the folder records, whatever the filters say.
    const std::size_t recorded = scan.nodes.childCount(index);
    m_parts.largestCaption = new SectionCaption(QStringLiteral("Largest inside"),
                                                QString::number(recorded) + QStringLiteral(" items"), box);
    layout->addWidget(m_parts.largestCaption);
    // Only the first few are shown: a wide folder's children are not all sorted for them.
    std::vector<NodeIndex> children = scan.childIndices(index, logical, {}, std::size_t(kLargestCount));
    // The limit passed in may still give a longer result, so it is cut to kLargestCount.
    if (children.size() > std::size_t(kLargestCount))
        children.resize(kLargestCount);
    std::vector<LargestInsideList::Row> rows;
    rows.reserve(children.size());
    const Date now = Date::now();
    for (NodeIndex child : children) {
        std::string path = scan.nodes.nodePath(child);
        // Each row is tinted from its path and modification date in the folder colour mode.
        const QColor colour = Appearance::color(
            Paper::color(path, scan.nodes[child].modifiedDate(), ColorMode::folder, "", now));
        rows.push_back(
            {std::move(path), fromBytes(scan.nodes.name(child)), scan.nodes[child].bytes(logical), colour});
    }
    // Children recorded but none returned leave only the caption; the empty line appears only when
    // nothing is recorded at all.
    if (!rows.empty()) {
        m_parts.largest = new LargestInsideList(box);
        m_parts.largest->setAccessibleName(QStringLiteral("Largest inside"));
        // The rows go in along with the folder's own size in the same mode.
        m_parts.largest->setRows(std::move(rows), node.bytes(logical));
        connect(m_parts.largest, &LargestInsideList::chosen, this,
                [this](const std::string& path) { m_model.setSelection(path); });
        layout->addWidget(m_parts.largest);
    }
    if (recorded == 0) {
        m_parts.emptyInside = plainLabel(ViewText::font(10), ColorRole::muted, box,
                                         QStringLiteral("No readable items inside."));
        layout->addWidget(m_parts.emptyInside);
    }
    column->addWidget(new Card(box, m_content));
}

void InspectorView::buildActionBar(const DiskNode& node) {
    auto* bar = new ActionBar(this);
    m_parts.actionBar = bar;
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(kBarPadding, kBarPadding, kBarPadding, kBarPadding);
    rows->setSpacing(7);
    // Each action captures the model pointer and a copy of the node, so a button acts on the node
    // it was built for.
    AppModel* model = &m_model;
    // Expanding buttons share their row's width.
    const auto compact = [&](const QString& title, const QString& icon, std::function<void()> act) {
        auto* button = new TroveButton({false, true}, icon, title, bar);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &TroveButton::clicked, this, std::move(act));
        return button;
    };
    const auto row = [&](std::initializer_list<QWidget*> buttons) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        for (QWidget* button : buttons)
            line->addWidget(button,
                            button->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding ? 1 : 0);
        rows->addLayout(line);
    };
    m_parts.reveal =
        compact(QString::fromUtf8(PlatformWords::kShowInFileManager),
                QStringLiteral("arrow.up.forward.square"), [model, node] { model->reveal(node); });
    m_parts.quickLook = compact(QString::fromUtf8(PlatformWords::kPreview), QStringLiteral("eye"),
                                [model, node] { model->quickLook(node); });
    // One above the other: "Show in File Manager" leaves no room beside it in the pane.
    row({m_parts.reveal});
    row({m_parts.quickLook});
    m_parts.focus =
        compact(QStringLiteral("Focus"), QStringLiteral("scope"), [model, node] { model->focus(node); });
    // Focus applies only to folders; for a file it stays disabled.
    m_parts.focus->setEnabled(node.isDirectory);
    m_parts.copyPath = compact(QStringLiteral("Copy Path"), QStringLiteral("doc.on.clipboard"),
                               [model, node] { model->copyPath(node); });
    row({m_parts.focus, m_parts.copyPath});
    m_parts.addToCleanup = new TroveButton({true, false}, QStringLiteral("tray.and.arrow.down"),
                                           QStringLiteral("Add to Cleanup"), bar);
    m_parts.addToCleanup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_parts.addToCleanup, &TroveButton::clicked, this,
            [model, node] { model->stage({node}, nullptr, NodeActions::kStageReason.toStdString()); });
    m_parts.trash = new TroveButton({false, false}, QStringLiteral("trash"), QString(), bar);
    m_parts.trash->setToolTip(kTrashTitle);
    m_parts.trash->setAccessibleName(kTrashTitle);
    connect(m_parts.trash, &TroveButton::clicked, this, [model, node] { model->requestTrash(node); });
    row({m_parts.addToCleanup, m_parts.trash});
    m_parts.cleanupReason = wrappingLabel(ViewText::font(10), ColorRole::muted, bar, QString());
    // Hidden until applyReason() finds a historical reason.
    m_parts.cleanupReason->hide();
    rows->addWidget(m_parts.cleanupReason);
    // Added below the scroll area; build() deletes the previous bar.
    m_layout->addWidget(bar);
}

void InspectorView::applyPolicy() {
    if (!m_parts.actionBar)
        return;
    // Asked whatever the gate says: the note shows the objection also while cleanup is not allowed.
    const std::optional<std::optional<QString>> rejection = m_model.cleanupRejection(m_path);
    const bool objects = rejection && *rejection;
    if (objects)
        m_parts.protectionText->setText(**rejection);
    m_parts.protection->setVisible(objects);
    const bool allowed = m_shown->canClean && rejection && !*rejection;
    m_parts.addToCleanup->setEnabled(allowed);
    m_parts.trash->setEnabled(allowed);
    applyReason();
}

void InspectorView::applyReason() {
    if (!m_parts.actionBar)
        return;
    // A scan that no longer says what is on disk: the line under the buttons says why they wait for a
    // rescan, and so do their tooltips and descriptions.
    const std::optional<QString> reason = m_model.historicalReason();
    // Nothing changes when the line's visibility already matches the reason and its text is the
    // same, as on the repeated refreshes of an unchanged selection.
    if (reason.has_value() == !m_parts.cleanupReason->isHidden() &&
        reason.value_or(QString()) == m_parts.cleanupReason->text())
        return;
    const QString why = reason.value_or(QString());
    m_parts.cleanupReason->setText(why);
    m_parts.cleanupReason->setVisible(reason.has_value());
    m_parts.addToCleanup->setToolTip(why);
    m_parts.addToCleanup->setAccessibleDescription(why);
    // With a reason the trash tooltip is its title, a newline and the reason; without one it is
    // the title alone.
    m_parts.trash->setToolTip(reason ? kTrashTitle + QLatin1Char('\n') + why : kTrashTitle);
    m_parts.trash->setAccessibleDescription(why);
}

void InspectorView::paintEvent(QPaintEvent*) {
    // The view's background, seen through the content and viewport, which do not fill.
    QPainter painter(this);
    painter.fillRect(rect(), Appearance::role(ColorRole::panel, 0.45));
}

} // namespace ambertrove
