/*
 * A one-line strip under the chart that names one item: its symbol, its name elided in the middle,
 * its size, its share and its kind. When no item is set, a hint takes their place, and an items
 * button sits at the right end. The constructor builds the row with the item's parts hidden.
 * setItem switches between the parts and the hint and fills in the parts, doing nothing when the
 * item is unchanged. shownTexts reports whichever texts are on show.
 */
#include "explore/GraphInfoStrip.hpp"

#include "analysis/NodeDisplay.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ElidedLabel.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/SymbolView.hpp"
#include "widgets/ViewText.hpp"

#include <QHBoxLayout>
#include <QLabel>

namespace ambertrove {

namespace {

// The text size passed to ViewText::font. The symbol is drawn at kSymbolSize inside a slot
// kSymbolFrame wide, so the symbol's column keeps the same width whatever the glyph.
constexpr int kTextSize = 10;
constexpr int kSymbolSize = 13;
constexpr int kSymbolFrame = 16;

} // namespace

// A folder gets "Application" when NodeDisplay counts it as a package, and otherwise its file
// count followed by " files". A file gets the kind name that NodeDisplay gives it.
QString GraphInfoStrip::kindText(const DiskNode& node) {
    if (node.isDirectory) {
        return NodeDisplay::isPackage(node)
                   ? QStringLiteral("Application")
                   : ViewText::groupedCount(node.fileCount) + QStringLiteral(" files");
    }
    const std::string_view kind = NodeDisplay::kindName(node);
    // The size is passed explicitly, because a string_view need not end in a null character.
    return QString::fromUtf8(kind.data(), qsizetype(kind.size()));
}

GraphInfoStrip::GraphInfoStrip(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QFont font = ViewText::font(kTextSize);

    m_symbol = new SymbolView(QString(), kSymbolSize, ColorRole::accent, this);
    m_symbol->setFixedWidth(kSymbolFrame);
    row->addWidget(m_symbol);
    m_name = new ElidedLabel(QString(), Qt::ElideMiddle, this);
    m_name->setFont(ViewText::font(kTextSize, QFont::DemiBold));
    m_name->setColor(Appearance::role(ColorRole::muted));
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(m_name, 0);
    m_bytes = plainLabel(font, ColorRole::muted, this);
    m_share = plainLabel(font, ColorRole::muted, this);
    m_kind = plainLabel(font, ColorRole::muted, this);
    m_hint = plainLabel(font, ColorRole::muted, this, kHint);
    // The four labels keep their text's width; the name is the part that gives way when the row is
    // short.
    for (QLabel* label : {m_bytes, m_share, m_kind, m_hint}) {
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(label);
    }
    // The stretch pushes the items button to the right end, whatever the labels hold.
    row->addStretch(1);
    m_items = new PlainButton(kItemsTitle, font, ColorRole::muted, this);
    connect(m_items, &PlainButton::clicked, this, &GraphInfoStrip::itemsRequested);
    row->addWidget(m_items);
    // The strip starts with no item, so only the hint and the items button show, matching the
    // empty m_item.
    for (QWidget* part : std::initializer_list<QWidget*>{m_symbol, m_name, m_bytes, m_share, m_kind})
        part->hide();
}

void GraphInfoStrip::setItem(const std::optional<Item>& item) {
    // A hover often reports the same item again; returning early skips resetting the texts and the
    // tooltip.
    if (item == m_item)
        return;
    m_item = item;
    const bool shown = item.has_value();
    for (QWidget* part : std::initializer_list<QWidget*>{m_symbol, m_name, m_bytes, m_share, m_kind})
        part->setVisible(shown);
    m_hint->setVisible(!shown);
    // With no item only visibility changes, and the old texts stay in the hidden labels.
    if (!item)
        return;
    m_symbol->setSymbol(item->symbol);
    m_name->setText(item->name);
    m_name->setToolTip(ViewText::plainToolTip(item->path));
    m_bytes->setText(item->bytes);
    m_share->setText(item->share);
    m_kind->setText(item->kind);
}

QStringList GraphInfoStrip::shownTexts() const {
    // Mirrors setItem's visibility: the hint alone when there is no item, otherwise the four item
    // texts.
    if (!m_item)
        return {kHint};
    return {m_item->name, m_item->bytes, m_item->share, m_item->kind};
}

} // namespace ambertrove
