/*
 * A search field built from a magnifying-glass symbol, a frameless line edit and a clear button
 * laid out in a row; the widget paints the outline and fill behind them itself. Typing
 * (textEdited) and the clear button both end in edited, while setText changes the field without
 * it. An event filter on the line edit repaints the widget on focus in and out, so the focus ring
 * drawn in paintEvent follows the edit's focus.
 */
#include "widgets/FilterField.hpp"

#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/SymbolView.hpp"
#include "widgets/ViewText.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace ambertrove {

FilterField::FilterField(QWidget* parent)
    : FilterField(QStringLiteral("Filter by name"),
                  QStringLiteral("Shows only the items whose names contain the text."),
                  QStringLiteral("Clear search"), parent) {
    // Overriding the delegated constructor's 8 to 0 makes the outline a capsule; the field starts
    // wide until setBarWidth says otherwise.
    m_cornerRadius = 0;
    layout()->setContentsMargins(10, 7, 10, 7);
    setFixedWidth(kWideWidth);
}

FilterField::FilterField(const QString& placeholder, const QString& description, const QString& clearText,
                         QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(8) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 12, ColorRole::muted, this));

    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setFont(ViewText::font(12));
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAccessibleName(placeholder);
    // Else the placeholder, the name, is read again as the description.
    m_edit->setAccessibleDescription(description);
    QPalette colours = m_edit->palette();
    // A transparent base lets the widget's own painted surface show through the edit.
    colours.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(colours);
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit, 1);

    m_clear = new PlainButton(QStringLiteral("xmark.circle.fill"), 12, ColorRole::muted, this);
    m_clear->setToolTip(clearText);
    m_clear->setAccessibleName(clearText);
    layout->addWidget(m_clear);

    // textEdited comes only from the user, so text put in by setText is never reported back.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        updateClear();
        emit edited(text);
    });
    connect(m_clear, &PlainButton::clicked, this, [this] {
        // Clearing does not count as an edit, so the empty text is reported by hand below.
        m_edit->clear();
        // The button goes with the text: the keyboard that pressed it stays in the field, to type again.
        if (m_clear->hasFocus())
            m_edit->setFocus(Qt::OtherFocusReason);
        updateClear();
        emit edited(QString());
    });
    updateClear();
}

QString FilterField::text() const {
    return m_edit->text();
}

void FilterField::setText(const QString& text) {
    if (m_edit->text() != text)
        m_edit->setText(text);
    updateClear();
}

void FilterField::setBarWidth(int barWidth) {
    // A bar of 1300 pixels gives 170, one of 1000 gives 145.
    setFixedWidth(barWidth >= kWideFrom ? kWideWidth : kNarrowWidth);
}

void FilterField::updateClear() {
    m_clear->setVisible(!m_edit->text().isEmpty());
}

void FilterField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset puts the one-pixel outline on pixel centres.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // For a 30-pixel field the capsule's radius is (30 - 1) / 2 = 14.5.
    const double radius = m_cornerRadius > 0 ? m_cornerRadius : bounds.height() / 2;
    painter.setBrush(Appearance::role(ColorRole::surface));
    painter.setPen(QPen(Appearance::role(ColorRole::border), 1));
    painter.drawRoundedRect(bounds, radius, radius);
    // Inside the field's outline, on its fill.
    if (FocusRing::shown(*m_edit))
        FocusRing::paint(painter, QRectF(rect()).adjusted(1, 1, -1, -1), radius - 1);
}

bool FilterField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // The filter only watches; every event goes on to the line edit.
    return QWidget::eventFilter(watched, event);
}

} // namespace ambertrove
