#include "shell/ContentView.hpp"

#include "controller/AppModel.hpp"
#include "shell/Footer.hpp"
#include "shell/NoticeBanner.hpp"
#include "shell/ScanIssuesSheet.hpp"
#include "shell/SectionTab.hpp"
#include "shell/Sidebar.hpp"
#include "shell/ToastCard.hpp"
#include "shell/TopBar.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/KeyboardLanding.hpp"
#include "widgets/Rule.hpp"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace ambertrove {

static_assert(Sidebar::kWidth == ContentView::kSidebarWidth);

namespace {

bool takesTab(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy();
}

bool canTakeFocus(const QWidget* widget) {
    return widget && takesTab(widget) && widget->isVisible() && widget->isEnabled();
}

// Whether the keyboard can no longer be on `widget`: it was hidden (itself or a part holding it) or disabled.
// A control just made, which its layout shows once the events are handled, is hidden without having been
// hidden on purpose, and can be.
bool gone(const QWidget* widget) {
    if (!widget->isEnabled())
        return true;
    for (const QWidget* part = widget; part && !part->isWindow(); part = part->parentWidget()) {
        if (part->isHidden() && part->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
    }
    return false;
}

// The place of `widget` among its parent's child widgets of its own class.
int placeAmongKin(const QWidget& widget) {
    int place = 0;
    for (const QObject* child : widget.parentWidget()->children()) {
        if (child == &widget)
            break;
        if (child->isWidgetType() && child->metaObject() == widget.metaObject())
            ++place;
    }
    return place;
}

// The widgets under `parent` that Tab reaches, parents before their children, siblings in the order they
// were added (the order they stand in their layouts).
void collectTabStops(const QWidget* parent, QList<QWidget*>& stops) {
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow())
            continue;
        if (takesTab(widget))
            stops.push_back(widget);
        collectTabStops(widget, stops);
    }
}

} // namespace

ContentView::ContentView(AppModel& model, ScreenTable screens, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_screens(std::move(screens)) {
    Q_ASSERT_X(m_screens.complete(), "ContentView",
               "every section, the inspector and the review need a builder");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new TopBar(model, this);
    column->addWidget(m_topBar);
    column->addWidget(new Rule(Qt::Horizontal, this));

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    m_sidebar = new Sidebar(model, this);
    row->addWidget(m_sidebar);
    row->addWidget(new Rule(Qt::Vertical, this));
    m_detail = new QVBoxLayout;
    m_detail->setSpacing(0);
    m_notice = new NoticeBanner(model, this);
    m_detail->addWidget(m_notice);
    row->addLayout(m_detail, 1);
    m_inspector = new QWidget(this);
    auto* inspectorRow = new QHBoxLayout(m_inspector);
    inspectorRow->setContentsMargins(0, 0, 0, 0);
    inspectorRow->setSpacing(0);
    inspectorRow->addWidget(new Rule(Qt::Vertical, m_inspector));
    QWidget* pane = m_screens.inspector(m_model, m_inspector);
    pane->setFixedWidth(kInspectorWidth);
    inspectorRow->addWidget(pane);
    row->addWidget(m_inspector);
    column->addLayout(row, 1);

    column->addWidget(new Rule(Qt::Horizontal, this));
    m_footer = new Footer(model, this);
    column->addWidget(m_footer);

    m_toast = new ToastCard(model, this);

    // F6 and Shift+F6 move between the columns, as on a desktop.
    for (const bool forward : {true, false}) {
        auto* move = new QAction(this);
        move->setShortcut(forward ? QKeySequence(Qt::Key_F6) : QKeySequence(Qt::SHIFT | Qt::Key_F6));
        move->setShortcutContext(Qt::WindowShortcut);
        connect(move, &QAction::triggered, this, [this, forward] { focusNextColumn(forward); });
        addAction(move);
    }
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Where the keyboard was in each column, for F6 to go back to.
        if (QWidget* part = columnOf(now))
            m_lastInColumn[part] = now;
        if (now && now->window() == window())
            m_keyboardSeen = true;
        // The control holding the keyboard went without Qt moving the keyboard on: it was deleted, or a part
        // holding it was disabled. A control that let the keyboard go on purpose is still shown and enabled.
        if (!now && old && !m_retired && QApplication::activeWindow() == window()) {
            QMetaObject::invokeMethod(
                this,
                [this, left = QPointer<QWidget>(old)] {
                    if (!left || gone(left))
                        queueLanding();
                },
                Qt::QueuedConnection);
        }
    });

    connect(&m_model, &AppModel::displayChanged, this, [this] {
        refreshSection();
        refreshInspector();
        refreshIssues();
    });
    m_scanRunning = m_model.scanning();
    connect(&m_model, &AppModel::scanChanged, this, [this] {
        refreshInspector();
        followScanStart();
    });
    connect(&m_model, &AppModel::messagesChanged, this, &ContentView::refreshAlert);
    connect(&m_model, &AppModel::cleanupChanged, this, &ContentView::refreshReview);
    refreshSection();
    refreshInspector();
    // The alert and the sheets open once the window is on screen, so that they sit over it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshAlert();
            refreshIssues();
            refreshReview();
        },
        Qt::QueuedConnection);
}

void ContentView::retire() {
    m_retired = true;
    m_model.disconnect(this);
    stopWaitingForLanding();
    for (QDialog* dialog : {static_cast<QDialog*>(m_alert.data()), static_cast<QDialog*>(m_issues.data()),
                            static_cast<QDialog*>(m_review.data())}) {
        if (!dialog)
            continue;
        dialog->disconnect(this);
        dialog->hide();
        dialog->deleteLater();
    }
    m_alert = nullptr;
    m_issues = nullptr;
    m_review = nullptr;
}

bool ContentView::inspectorShown() const {
    return !m_inspector->isHidden();
}

void ContentView::refreshSection() {
    const AppSection section = m_model.section();
    if (m_sectionBuilt && section == m_shownSection)
        return;
    m_sectionBuilt = true;
    m_shownSection = section;
    bool keyboardInSection = false;
    if (m_section) {
        // The keyboard leaves the screen before it is hidden, else Qt would hand it to the next control
        // of the window.
        if (QWidget* focused = QApplication::focusWidget(); focused && m_section->isAncestorOf(focused)) {
            keyboardInSection = true;
            focused->clearFocus();
        }
        // Later: the change may come from a control inside the screen being replaced.
        m_section->hide();
        m_section->deleteLater();
    }
    m_section = m_screens.section(section)(m_model, this);
    // A screen holds the keyboard while its list is made, or when nothing in it is harmless to land on: a
    // reader hears which one.
    if (m_section->accessibleName().isEmpty())
        m_section->setAccessibleName(rawValue(section));
    m_detail->addWidget(m_section, 1);
    // A new child is stacked over the older ones: the notification card must stay over the new screen.
    m_toast->raise();
    // Once the new screen is shown, which Qt does after the widget is added.
    if (keyboardInSection)
        queueLanding();
}

void ContentView::focusSection() {
    land(m_topBar->tab(m_model.section()));
}

void ContentView::land(QWidget* fallback) {
    const auto* landing = dynamic_cast<const KeyboardLanding*>(m_section);
    const bool coming = landing && landing->keyboardLandingComing();
    // A control the keyboard is being put back on goes first; it is waited for while the screen's result is
    // coming, and forgotten once the result is shown without it.
    if (m_landingWanted && !KeyboardLanding::canLand(m_landingWanted) && !coming)
        m_landingWanted = nullptr;
    QWidget* target = m_landingWanted ? m_landingWanted.data()
                      : landing       ? landing->keyboardLanding()
                                      : nullptr;
    // The screen holds the keyboard (it starts nothing) while its list is being made, or, when it is the
    // fallback, while it shows nothing to land on (a scan's first moments, a job's result to come): the
    // screen is asked again whenever a control of it is shown, hidden or enabled.
    if (!KeyboardLanding::canLand(target) && (coming || fallback == m_section) && m_section->isVisible() &&
        m_section->isEnabled()) {
        if (window()->focusWidget() != m_section)
            m_section->setFocus(Qt::ShortcutFocusReason);
        m_landingFallback = fallback;
        if (!std::exchange(m_waitingForLanding, true))
            qApp->installEventFilter(this);
        return;
    }
    stopWaitingForLanding();
    if (!KeyboardLanding::canLand(target))
        target = fallback;
    if (!target || !target->isVisible() || !target->isEnabled())
        return;
    // Moved for the keyboard: the control shows where it is.
    target->setFocus(Qt::ShortcutFocusReason);
}

bool ContentView::keyboardLost() const {
    const QWidget* focused = window()->focusWidget();
    return !focused || gone(focused);
}

void ContentView::keepKeyboardInSection() {
    if (m_section && m_section->isVisible() && m_section->isEnabled())
        m_section->setFocus(Qt::OtherFocusReason);
    else if (QWidget* focused = window()->focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    queueLanding();
}

void ContentView::queueLanding() {
    // Later, once the change that took the control away is done: the screen may be showing its result.
    if (!std::exchange(m_lostLandingQueued, true))
        QMetaObject::invokeMethod(this, &ContentView::landLostKeyboard, Qt::QueuedConnection);
}

void ContentView::followScanStart() {
    const bool running = m_model.scanning();
    if (std::exchange(m_scanRunning, running) || !running)
        return;
    // Later, once the controller has opened the scan's section and its screen is shown.
    QMetaObject::invokeMethod(this, &ContentView::landInScan, Qt::QueuedConnection);
}

void ContentView::landInScan() {
    if (m_retired || !m_section || !m_model.scanning())
        return;
    // The control that started the scan stays where it is (the sidebar's whole-computer scan, a menu's
    // command, a scan given at the start), one Space from starting the scan again: the scan's screen takes
    // the keyboard, as it does when it replaces the screen the keyboard was on. A keyboard already in the
    // screen stays there.
    if (const QWidget* focused = window()->focusWidget();
        focused && (focused == m_section || m_section->isAncestorOf(focused)) && !gone(focused))
        return;
    land(m_section);
}

ContentView::KeyboardPlace ContentView::keyboardPlace() const {
    // A place this content has still to put the keyboard on (two changes in a row), or the control the
    // screen holds the keyboard for.
    if (m_placeToRestore)
        return *m_placeToRestore;
    KeyboardPlace place;
    const QWidget* focused = window()->focusWidget();
    if (m_landingWanted && focused == m_section)
        focused = m_landingWanted;
    if (!focused || !isAncestorOf(focused))
        return place;
    for (const QWidget* widget = focused; widget != this; widget = widget->parentWidget())
        place.steps.emplace_back(widget->metaObject(), placeAmongKin(*widget));
    std::reverse(place.steps.begin(), place.steps.end());
    return place;
}

QWidget* ContentView::widgetAt(const KeyboardPlace& place) const {
    QWidget* widget = const_cast<ContentView*>(this);
    for (const auto& [kind, index] : place.steps) {
        QWidget* next = nullptr;
        int seen = 0;
        for (QObject* child : widget->children()) {
            if (child->isWidgetType() && child->metaObject() == kind && seen++ == index) {
                next = static_cast<QWidget*>(child);
                break;
            }
        }
        if (!next)
            return nullptr;
        widget = next;
    }
    return widget == this ? nullptr : widget;
}

void ContentView::restoreKeyboard(KeyboardPlace place) {
    if (place.steps.empty())
        return;
    // The window had the keyboard in the content this one replaces: when it comes back to the front, Qt's
    // first Tab stop is no place for it.
    m_keyboardSeen = true;
    // Once this content is shown, which Qt does after the events are handled.
    m_placeToRestore = std::move(place);
    QMetaObject::invokeMethod(this, &ContentView::landAtPlace, Qt::QueuedConnection);
}

void ContentView::landAtPlace() {
    if (m_retired || !m_section || !m_placeToRestore)
        return;
    QWidget* target = widgetAt(*std::exchange(m_placeToRestore, std::nullopt));
    if (KeyboardLanding::canLand(target)) {
        stopWaitingForLanding();
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A list or chart of the screen still being made takes the keyboard once it is there; anything else
    // that is not there now leaves the keyboard in the section's content.
    if (target && m_section->isAncestorOf(target))
        m_landingWanted = target;
    land(m_section);
}

void ContentView::landLostKeyboard() {
    m_lostLandingQueued = false;
    if (m_retired || !m_section)
        return;
    // A keyboard that went somewhere meanwhile stays there; one the screen holds goes on.
    if (!keyboardLost() && window()->focusWidget() != m_section)
        return;
    land(m_section);
}

bool ContentView::event(QEvent* event) {
    // Sent before Qt gives the keyboard back to the control the window remembers, or to the window's first
    // Tab stop when that one went. At the first activation a window that shows a scan (one given at the
    // start, still running or already ended) has the keyboard in its screen, which holds it until the chart
    // takes it.
    if (event->type() == QEvent::WindowActivate && !m_retired && keyboardLost() &&
        (m_keyboardSeen || m_model.scanning() || m_model.scan()))
        land(m_section);
    return QWidget::event(event);
}

void ContentView::stopWaitingForLanding() {
    m_landingWanted = nullptr;
    if (std::exchange(m_waitingForLanding, false))
        qApp->removeEventFilter(this);
}

bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    if (!m_waitingForLanding || m_landingRetryQueued ||
        (event->type() != QEvent::EnabledChange && event->type() != QEvent::Show &&
         event->type() != QEvent::Hide))
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !m_section || !m_section->isAncestorOf(widget))
        return QWidget::eventFilter(watched, event);
    // Once the change is done: the list may be enabled before its rows are in.
    m_landingRetryQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_landingRetryQueued = false;
            // The keyboard went elsewhere meanwhile: it stays there.
            if (window()->focusWidget() != m_section) {
                stopWaitingForLanding();
                return;
            }
            land(m_landingFallback);
        },
        Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void ContentView::refreshInspector() {
    m_inspector->setVisible(m_model.section() == AppSection::explore && m_model.scan() &&
                            !m_model.scanning() && m_model.showInspector());
}

namespace {

// Room around the sentence, as a desktop's alerts give it; a long path wraps rather than crowd. The least
// width is the sentence's own up to the widest line: the alert is made no wider than its label's least
// width while the sentence fits the screen's line, so a least width below the sentence's would cut it.
void showAlertText(QMessageBox& alert, const QString& text) {
    constexpr int kNarrowest = 380;
    constexpr int kWidest = 520;
    int width = kNarrowest;
    if (auto* label = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        label->ensurePolished();
        const QFontMetrics metrics = label->fontMetrics();
        for (const QString& line : text.split(QLatin1Char('\n')))
            width = std::max(width, metrics.horizontalAdvance(line) + 1);
    }
    alert.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: %1px; max-width: %2px; "
                                       "padding: 8px 6px 14px 6px; }")
                            .arg(std::min(width, kWidest))
                            .arg(kWidest));
    alert.setText(text);
}

} // namespace

void ContentView::refreshAlert() {
    const auto& error = m_model.error();
    if (!error) {
        if (m_alert) {
            QMessageBox* alert = m_alert;
            m_alert = nullptr;
            alert->disconnect(this);
            alert->close();
            alert->deleteLater();
        }
        return;
    }
    if (!m_alert) {
        m_alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ambertrove"), QString(),
                                  QMessageBox::Ok, this);
        m_alert->setTextFormat(Qt::PlainText);
        m_alert->setAttribute(Qt::WA_DeleteOnClose);
        m_alert->setWindowModality(Qt::WindowModal);
        // Every way of closing the alert clears the error.
        connect(m_alert, &QMessageBox::finished, this, [this] {
            m_alert = nullptr;
            m_model.setError(std::nullopt);
        });
        showAlertText(*m_alert, *error);
        m_alert->open();
    } else if (m_alert->text() != *error) {
        showAlertText(*m_alert, *error);
    }
}

void ContentView::refreshIssues() {
    if (!m_model.showIssues()) {
        if (m_issues) {
            ScanIssuesSheet* sheet = m_issues;
            m_issues = nullptr;
            sheet->disconnect(this);
            sheet->close();
            sheet->deleteLater();
        }
        return;
    }
    if (m_issues)
        return;
    m_issues = new ScanIssuesSheet(m_model, this);
    m_issues->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_issues, &QDialog::finished, this, [this] {
        m_issues = nullptr;
        m_model.setShowIssues(false);
    });
    m_issues->open();
}

void ContentView::refreshReview() {
    if (!m_model.cleanupRequest()) {
        if (m_review) {
            QDialog* sheet = m_review;
            m_review = nullptr;
            sheet->disconnect(this);
            sheet->close();
            sheet->deleteLater();
            landAfterReview();
        }
        return;
    }
    if (m_review)
        return;
    const std::vector<CleanupEntry>& entries = m_model.cleanupRequest()->entries;
    m_reviewItem = entries.size() == 1 ? std::optional<std::string>(entries.front().node.path) : std::nullopt;
    m_review = m_screens.review(m_model, this);
    m_review->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_review, &QDialog::finished, this, [this] {
        m_review = nullptr;
        m_model.setCleanupRequest(nullptr);
        landAfterReview();
    });
    m_review->open();
}

void ContentView::landAfterReview() {
    const std::optional<std::string> item = std::exchange(m_reviewItem, std::nullopt);
    // A run that started goes on to its own screen, and a scan to its own, which place the keyboard.
    if (m_retired || !m_section || m_model.cleaning() || m_model.scanning())
        return;
    // The item the review was for (chosen by a right click, which selects nothing) becomes the chart's or
    // list's keyboard item, as it is the explorer's selection.
    const ScanResultPtr& scan = m_model.scan();
    if (item && m_model.section() == AppSection::explore && scan && scan->nodes.find(*item) != kNoNode &&
        m_model.selection() != item)
        m_model.setSelection(*item);
    if (const QWidget* focused = window()->focusWidget(); focused && m_section->isAncestorOf(focused) &&
                                                          KeyboardLanding::showsItems(focused) &&
                                                          KeyboardLanding::canLand(focused))
        return;
    land(m_section);
}

QList<QWidget*> ContentView::tabParts() const {
    return {m_topBar, m_notice, m_section, m_inspector, m_sidebar, m_footer, m_toast};
}

QList<QWidget*> ContentView::columns() const {
    // The section's column also holds the notice above it: a control there is found under its section.
    QList<QWidget*> list{m_sidebar, m_section};
    if (inspectorShown())
        list.push_back(m_inspector);
    return list;
}

QWidget* ContentView::columnOf(const QWidget* widget) const {
    if (!widget)
        return nullptr;
    for (QWidget* column : columns()) {
        // The notice stands above the section, in its column.
        if (column &&
            (column->isAncestorOf(widget) || (column == m_section && m_notice->isAncestorOf(widget))))
            return column;
    }
    return nullptr;
}

QList<QWidget*> ContentView::tabStops() const {
    QList<QWidget*> stops;
    const QList<QWidget*> parts = tabParts();
    for (QWidget* part : parts) {
        if (!part)
            continue;
        if (takesTab(part))
            stops.push_back(part);
        collectTabStops(part, stops);
    }
    // Whatever else the content holds (a screen being replaced) comes last.
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow() || parts.contains(widget))
            continue;
        if (takesTab(widget))
            stops.push_back(widget);
        collectTabStops(widget, stops);
    }
    return stops;
}

void ContentView::orderTabChain() {
    const QList<QWidget*> wanted = tabStops();
    if (wanted.size() < 2)
        return;
    const QSet<QWidget*> members(wanted.begin(), wanted.end());
    QList<QWidget*> chain;
    QWidget* start = window();
    int steps = 0;
    for (QWidget* widget = start->nextInFocusChain();
         widget && widget != start && chain.size() < wanted.size() && ++steps < 100000;
         widget = widget->nextInFocusChain()) {
        if (members.contains(widget))
            chain.push_back(widget);
    }
    if (chain == wanted)
        return;
    for (qsizetype i = 1; i < wanted.size(); ++i)
        QWidget::setTabOrder(wanted[i - 1], wanted[i]);
}

bool ContentView::focusNextPrevChild(bool next) {
    if (!m_retired) {
        if (const QWidget* focused = window()->focusWidget();
            focused && isAncestorOf(focused) && gone(focused)) {
            keepKeyboardInSection();
            return true;
        }
    }
    orderTabChain();
    return QWidget::focusNextPrevChild(next);
}

bool ContentView::focusNextColumn(bool forward) {
    const QList<QWidget*> list = columns();
    const int count = int(list.size());
    const int here = int(list.indexOf(columnOf(QApplication::focusWidget())));
    orderTabChain();
    const QList<QWidget*> stops = tabStops();
    for (int step = 1; step <= count; ++step) {
        // From outside the columns (the top bar, the footer) the first or last column is next.
        const int at = here < 0 ? (forward ? step - 1 : count - step)
                                : ((here + (forward ? step : -step)) % count + count) % count;
        if (at == here)
            break;
        QWidget* column = list[at];
        if (!column)
            continue;
        QWidget* target = m_lastInColumn.value(column);
        if (!canTakeFocus(target) || columnOf(target) != column) {
            target = nullptr;
            for (QWidget* stop : stops) {
                if (columnOf(stop) == column && canTakeFocus(stop)) {
                    target = stop;
                    break;
                }
            }
        }
        if (!target)
            continue;
        // Moved by the keyboard: the control draws its focus ring, as after Tab.
        window()->setAttribute(Qt::WA_KeyboardFocusChange);
        target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

void ContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Appearance::role(ColorRole::background));
}

} // namespace ambertrove
