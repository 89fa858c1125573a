#pragma once

#include "duplicates/DuplicateReport.hpp"
#include "widgets/RowCanvas.hpp"

#include <QStringList>

#include <cstddef>
#include <memory>
#include <string>

namespace ambertrove {

class AppModel;

// One group of identical files, painted as one widget however many copies it holds: a header with the
// count, the size of one copy and "Add extras to Cleanup", then a row per copy with a radio mark, its name
// and shortened path, a "KEEP" or "EXTRA COPY" badge and a reveal button. A click anywhere on a row but its
// reveal button makes that copy the kept one; the choice lives in the controller.
//
// From the keyboard the card is three Tab stops, as a form with a group of radio buttons is: "Add extras to
// Cleanup", the choice of the copy to keep (Tab lands on the kept copy, the arrows move between the copies
// and Space or Return keeps the one the keyboard is on), and the reveal buttons (Tab lands on the kept
// copy's). Given the focus otherwise, the card puts the keyboard on the choice.
class DuplicateGroupCard final : public RowCanvas {
    Q_OBJECT

public:
    enum TargetKind { stageTarget = 1, chooseTarget, revealTarget };

    static constexpr int kSpacing = 12;
    static constexpr int kRowPadding = 12;
    static constexpr int kTextSpacing = 5;
    static constexpr int kRadioSize = 18;
    static constexpr int kDocumentSize = 20;
    static constexpr double kCornerRadius = 10;

    // Shows group `index` of `report`, which it keeps alive.
    DuplicateGroupCard(AppModel& model, std::shared_ptr<const DuplicateReport> report, std::size_t index,
                       QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DuplicateGroupCard)

    [[nodiscard]] const DuplicateGroup& group() const { return m_report->groups[m_index]; }
    // The path of the copy kept: the controller's choice, else the first file.
    [[nodiscard]] std::string keep() const;
    // The header's texts: "2 identical files" and "·  1 MB each".
    [[nodiscard]] QString countText() const;
    [[nodiscard]] QString sizeText() const;
    // What a reader calls the group's list: "2 copies of clip.webm, 45 MB each" (the first file's name).
    [[nodiscard]] QString groupName() const;
    // The row of file `file` (rows start after the header).
    [[nodiscard]] static int rowOfFile(std::size_t file) { return int(file) + 1; }
    // The path of file `file` as shown.
    [[nodiscard]] QString shownPath(std::size_t file) const { return m_shownPaths.value(qsizetype(file)); }
    [[nodiscard]] bool canStage() const { return m_canStage; }
    // Why the header's button is disabled until a rescan, as its tooltip and description say; empty when
    // it is not, or only while a job runs.
    [[nodiscard]] const QString& stageReason() const { return m_stageReason; }

    // Reads the keeper and whether staging is allowed again; repaints when either changed.
    void refresh();
    // The card has no context menu.
    [[nodiscard]] bool accessibleItemHasMenu(int) const override { return false; }

protected:
    void paintRow(QPainter& painter, int row, const QRect& rect) const override;
    [[nodiscard]] std::vector<Target> targets(int row, const QRect& rect) const override;
    void activate(int row, int kind) override;
    // The keep choices of the copies are a group of radio buttons, each named by its copy's path, the
    // checked one (whose value is "Selected") with ", kept" after it; the header's button is "Add extras to
    // Cleanup".
    [[nodiscard]] QString accessibleTargetText(int row, const Target& target) const override;
    [[nodiscard]] QString accessibleTargetValue(int row, const Target& target) const override;
    [[nodiscard]] QString accessibleTargetDescription(int row, const Target& target) const override;
    [[nodiscard]] QAccessible::Role accessibleTargetRole(int row, const Target& target) const override;
    [[nodiscard]] int tabStopCount() const override { return 3; }
    [[nodiscard]] int tabStopOf(int row, int kind) const override;
    [[nodiscard]] std::optional<std::pair<int, int>> tabStopLanding(int stop) const override;
    [[nodiscard]] std::optional<int> restingTabStop() const override;

private:
    struct FileLayout {
        QRect radio;
        QRect document;
        QRect name;
        QRect path;
        QRect badge;
        QRect reveal;
    };
    [[nodiscard]] FileLayout fileLayout(std::size_t file, const QRect& rect) const;
    // The row of the kept copy, or -1.
    [[nodiscard]] int keptRow() const;
    [[nodiscard]] QRect stageRect(const QRect& rect) const;
    // The size of one copy: "1 MB each".
    [[nodiscard]] QString eachText() const;
    void paintHeader(QPainter& painter, const QRect& rect) const;
    void paintFile(QPainter& painter, std::size_t file, const QRect& rect) const;

    AppModel& m_model;
    std::shared_ptr<const DuplicateReport> m_report;
    std::size_t m_index;
    QStringList m_names;
    QStringList m_shownPaths;
    std::string m_keep;
    bool m_canStage = false;
    QString m_stageReason;
};

} // namespace ambertrove
