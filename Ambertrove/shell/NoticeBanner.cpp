/*
 * Shows up to two stacked rows: a row about the saved cleanup state, with Retry, and a general
 * notice row, with Details and a dismiss button. refresh reads the controller's state notice,
 * unsaved flag, notice and scan whenever messages or the scan change. It shows each row only while
 * its text exists and hides the whole banner when neither text exists. The buttons only call the
 * controller, and the rows change when it signals again.
 */
#include "shell/NoticeBanner.hpp"

#include "controller/AppModel.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ClampedLabel.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/SymbolView.hpp"
#include "widgets/ViewText.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ambertrove {

NoticeBanner::NoticeBanner(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 10, 22, 10);
    column->setSpacing(8);

    // A row: its symbol, its sentence in `role`'s colour (at most `lines` lines), then its buttons.
    const auto row = [&](const char* symbol, ColorRole role, int lines, QWidget*& holder,
                         ClampedLabel*& text) {
        holder = new QWidget(this);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new SymbolView(QString::fromLatin1(symbol), 13, ColorRole::accent, holder));
        text = new ClampedLabel(QString(), lines, holder);
        text->setFont(ViewText::font(11));
        text->setColor(Appearance::role(role));
        layout->addWidget(text, 1);
        column->addWidget(holder);
        return layout;
    };
    // The state sentence may wrap to three lines; the notice below may wrap to two.
    QHBoxLayout* state = row("tray.and.arrow.down", ColorRole::ink, 3, m_stateRow, m_stateText);
    m_retry = new PlainButton(QStringLiteral("Retry"), ViewText::font(11), ColorRole::accent, m_stateRow);
    m_retry->setToolTip(QStringLiteral("Save the cleanup state again"));
    connect(m_retry, &PlainButton::clicked, this, [this] { m_model.retrySave(); });
    state->addWidget(m_retry);

    QHBoxLayout* layout = row("checkmark.circle", ColorRole::muted, 2, m_noticeRow, m_text);
    m_details = new PlainButton(QStringLiteral("Details"), ViewText::font(11), ColorRole::muted, m_noticeRow);
    connect(m_details, &PlainButton::clicked, this, [this] { m_model.setShowIssues(true); });
    layout->addWidget(m_details);
    m_close = new PlainButton(QStringLiteral("xmark"), 9, ColorRole::muted, m_noticeRow);
    m_close->setAccessibleName(QStringLiteral("Dismiss notice"));
    m_close->setToolTip(QStringLiteral("Dismiss notice"));
    connect(m_close, &PlainButton::clicked, this, [this] { m_model.setNotice(std::nullopt); });
    layout->addWidget(m_close);

    connect(&m_model, &AppModel::messagesChanged, this, &NoticeBanner::refresh);
    connect(&m_model, &AppModel::scanChanged, this, &NoticeBanner::refresh);
    // Fills the rows before the first controller signal, hiding the banner if there is nothing to
    // show.
    refresh();
}

QString NoticeBanner::text() const {
    return m_text->text();
}

QString NoticeBanner::stateText() const {
    return m_stateText->text();
}

void NoticeBanner::refresh() {
    const auto& state = m_model.stateNotice();
    // When the state notice clears, the label keeps its last text, which stays hidden along with
    // its row.
    if (state && m_stateText->text() != *state)
        m_stateText->setText(*state);
    // Retry depends on stateUnsaved rather than on the notice, so a state sentence can appear
    // without it.
    m_retry->setVisible(m_model.stateUnsaved());
    m_stateRow->setVisible(state.has_value());
    const auto& notice = m_model.notice();
    if (notice && m_text->text() != *notice)
        m_text->setText(*notice);
    // Details appears only when the current scan skipped at least one entry.
    m_details->setVisible(m_model.scan() && m_model.scan()->skippedCount > 0);
    m_noticeRow->setVisible(notice.has_value());
    // Hiding the whole banner when both rows are empty frees its room in the parent layout.
    setVisible(state.has_value() || notice.has_value());
}

void NoticeBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Appearance::role(ColorRole::accent, 0.055));
}

} // namespace ambertrove
