#include "shell/NoticeBanner.hpp"

#include "controller/AppModel.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ClampedLabel.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/SymbolView.hpp"
#include "widgets/ViewText.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPainter>

namespace ambertrove {

NoticeBanner::NoticeBanner(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 10, 22, 10);
    column->setSpacing(8);

    m_stateRow = new QWidget(this);
    auto* state = new QHBoxLayout(m_stateRow);
    state->setContentsMargins(0, 0, 0, 0);
    state->setSpacing(8);
    state->addWidget(new SymbolView(QStringLiteral("tray.and.arrow.down"), 13, ColorRole::accent, m_stateRow));
    m_stateText = new ClampedLabel(QString(), 3, m_stateRow);
    m_stateText->setFont(ViewText::font(11));
    m_stateText->setColor(Appearance::role(ColorRole::ink));
    state->addWidget(m_stateText, 1);
    m_retry = new PlainButton(QStringLiteral("Retry"), ViewText::font(11), ColorRole::accent, m_stateRow);
    m_retry->setToolTip(QStringLiteral("Save the cleanup state again"));
    connect(m_retry, &PlainButton::clicked, this, [this] { m_model.retrySave(); });
    state->addWidget(m_retry);
    column->addWidget(m_stateRow);

    m_noticeRow = new QWidget(this);
    auto* layout = new QHBoxLayout(m_noticeRow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    column->addWidget(m_noticeRow);
    layout->addWidget(new SymbolView(QStringLiteral("checkmark.circle"), 13, ColorRole::accent, m_noticeRow));
    m_text = new ClampedLabel(QString(), 2, m_noticeRow);
    m_text->setFont(ViewText::font(11));
    m_text->setColor(Appearance::role(ColorRole::muted));
    layout->addWidget(m_text, 1);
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
    if (state && m_stateText->text() != *state)
        m_stateText->setText(*state);
    m_retry->setVisible(m_model.stateUnsaved());
    m_stateRow->setVisible(state.has_value());
    const auto& notice = m_model.notice();
    if (notice && m_text->text() != *notice)
        m_text->setText(*notice);
    m_details->setVisible(m_model.scan() && m_model.scan()->skippedCount > 0);
    m_noticeRow->setVisible(notice.has_value());
    setVisible(state.has_value() || notice.has_value());
}

void NoticeBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Appearance::role(ColorRole::accent, 0.055));
}

} // namespace ambertrove
