#pragma once

#include <QWidget>

namespace ambertrove {

class AppModel;
class ClampedLabel;
class PlainButton;

// The informational message over the section content: the controller's notice, "Details" while the shown
// scan skipped entries, and a close button. It stays until it is closed or the controller replaces it.
// Above it, the state notice (the cleanup state is kept in memory only, or could not be saved) stays for
// as long as the controller has one, with "Retry" while a save failed; it cannot be closed. The banner
// hides itself while there is neither.
class NoticeBanner final : public QWidget {
    Q_OBJECT

public:
    explicit NoticeBanner(AppModel& model, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(NoticeBanner)

    [[nodiscard]] QString text() const;
    [[nodiscard]] QString stateText() const;
    [[nodiscard]] PlainButton* detailsButton() const { return m_details; }
    [[nodiscard]] PlainButton* closeButton() const { return m_close; }
    [[nodiscard]] PlainButton* retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppModel& m_model;
    QWidget* m_stateRow = nullptr;
    ClampedLabel* m_stateText = nullptr;
    PlainButton* m_retry = nullptr;
    QWidget* m_noticeRow = nullptr;
    ClampedLabel* m_text = nullptr;
    PlainButton* m_details = nullptr;
    PlainButton* m_close = nullptr;
};

} // namespace ambertrove
