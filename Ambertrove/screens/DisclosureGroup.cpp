/*
 * A collapsible section. A checkable header button paints a chevron and a title, and its toggled
 * signal drives the content's visibility, so checked means expanded. The group starts collapsed.
 * Expanding, querying and retitling all go through the header's checked state and title.
 */
#include "screens/DisclosureGroup.hpp"

#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/Icons.hpp"
#include "widgets/ViewText.hpp"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>

namespace ambertrove {

namespace {

// Used by both sizeHint and paintEvent, so the measured width matches where the title is drawn.
constexpr int kChevronGap = 5;

// The title row: a chevron pointing right (collapsed) or down (expanded), then the title.
class DisclosureHeader final : public QAbstractButton {
public:
    DisclosureHeader(const QString& title, const QFont& font, ColorRole role, QWidget* parent)
        : QAbstractButton(parent)
        , m_role(role) {
        setCheckable(true);
        setFont(font);
        setTitle(title);
        // Focus comes from Tab only, not from a click.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setTitle(const QString& title) {
        m_title = title;
        // The displayed text has its mnemonic removed. The raw title is kept for painting, sizing
        // and the accessible name.
        setText(ViewText::withoutMnemonic(title));
        setAccessibleName(title);
        updateGeometry();
        update();
    }
    [[nodiscard]] QString title() const { return m_title; }

    [[nodiscard]] QSize sizeHint() const override {
        // Example: pixelSize 13 gives an 11 px chevron, so the width is 11 + 5 + the title's
        // advance + 2 × kRoom.
        const QFontMetrics metrics(font());
        // Room round the chevron and the title for the focus ring.
        return {chevron() + kChevronGap + metrics.horizontalAdvance(m_title) + 2 * FocusRing::kRoom,
                metrics.height() + 2 + 2 * FocusRing::kRoom};
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor colour = Appearance::role(m_role);
        const int side = chevron();
        Icons::paint(painter, isChecked() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                     QRectF(FocusRing::kRoom, (height() - side) / 2.0, side, side), colour);
        painter.setFont(font());
        painter.setPen(colour);
        painter.drawText(rect().adjusted(FocusRing::kRoom + side + kChevronGap, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, m_title);
        if (FocusRing::shown(*this))
            FocusRing::paint(painter, QRectF(rect()), 4);
    }

private:
    // A font set in points reports pixelSize −1, which yields the 8 px minimum.
    [[nodiscard]] int chevron() const { return std::max(8, font().pixelSize() - 2); }

    QString m_title;
    ColorRole m_role;
};

} // namespace

DisclosureGroup::DisclosureGroup(const QString& title, QWidget* content, const QFont& font, ColorRole role,
                                 int spacing, QWidget* parent)
    : QWidget(parent)
    , m_header(new DisclosureHeader(title, font, role, this))
    , m_content(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(m_header, 0, Qt::AlignLeft);
    m_content->setParent(this);
    layout->addWidget(m_content);
    // Hidden at the start to match the unchecked header, before the toggled connection takes over.
    m_content->setVisible(false);
    connect(m_header, &QAbstractButton::toggled, m_content, &QWidget::setVisible);
}

bool DisclosureGroup::isExpanded() const {
    return m_header->isChecked();
}

void DisclosureGroup::setExpanded(bool expanded) {
    m_header->setChecked(expanded);
}

void DisclosureGroup::setTitle(const QString& title) {
    // The cast holds because m_header is always constructed as a DisclosureHeader.
    static_cast<DisclosureHeader*>(m_header)->setTitle(title);
}

QString DisclosureGroup::title() const {
    return static_cast<DisclosureHeader*>(m_header)->title();
}

} // namespace ambertrove
