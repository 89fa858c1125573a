/*
 * A card that shows local snapshots. It has a heading with a Refresh button, an optional platform
 * note, a status line, and a selectable monospaced list of snapshot names. The button only asks
 * the model to refresh. The model's snapshotsChanged signal calls refresh(), which re-reads the
 * status and names. The constructor calls refresh() once so the card is filled before any signal
 * arrives.
 */
#include "screens/TimeMachineCard.hpp"

#include "base/PlatformWords.hpp"
#include "controller/AppModel.hpp"
#include "widgets/Card.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/SectionCaption.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ambertrove {

TimeMachineCard::TimeMachineCard(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(13);
    auto* heading = new QHBoxLayout;
    heading->addWidget(new SectionCaption(QStringLiteral("Time Machine local snapshots"), QString(), content),
                       1);
    m_refresh = new TroveButton(QStringLiteral("Refresh"), {false, true}, content);
    // The labels do not change here; they follow when the model emits snapshotsChanged.
    connect(m_refresh, &TroveButton::clicked, this, [this] { m_model.refreshTimeMachine(); });
    heading->addWidget(m_refresh);
    layout->addLayout(heading);
    // The note about who manages the snapshots, where the platform has one.
    if (const QString noteText = QString::fromUtf8(PlatformWords::kTimeMachineNote); !noteText.isEmpty()) {
        auto* note = plainLabel(ViewText::font(11), ColorRole::muted, content, noteText);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    m_status = plainLabel(ViewText::font(11), ColorRole::ink, content);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    // Snapshot names use the system's fixed-width font at 10px and can be selected with the mouse
    // for copying.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(10);
    m_names = plainLabel(mono, ColorRole::muted, content);
    m_names->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_names);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The whole content sits inside a Card, with no outer margins.
    outer->addWidget(new Card(content, this));

    connect(&m_model, &AppModel::snapshotsChanged, this, &TimeMachineCard::refresh);
    // The initial fill, so the prompt shows before the model has ever reported.
    refresh();
}

void TimeMachineCard::refresh() {
    const QString& status = m_model.timeMachineStatus();
    // With no status yet, the card tells the user to choose Refresh.
    m_status->setText(status.isEmpty() ? QStringLiteral("Choose Refresh to list local snapshots.") : status);
    m_names->setText(m_model.timeMachine().join(QLatin1Char('\n')));
    // An empty list hides the names label, so it leaves no blank gap under the status.
    m_names->setVisible(!m_model.timeMachine().isEmpty());
}

} // namespace ambertrove
