#pragma once

#include "widgets/RowCanvas.hpp"

#include <QString>

#include <functional>
#include <vector>

namespace ambertrove {

// A painted history list of the Cleanup screen ("File backups", "Recently trashed"): per row an optional
// symbol, a title over a muted line, an optional figure and one compact button at the trailing edge. It
// shows rows and reports a click on a row's button; the screen decides what it does. The rows all have one
// height, and their texts are asked for when a row is painted, pointed at or read: a long history costs
// nothing for the rows out of view.
//
// The keyboard rests on a row's item (its texts), which starts nothing, and reaches the row's button with
// the arrows: a list the keyboard lands on after a cleanup, or after a restore took a row away, never has it
// on "Restore".
class CleanupHistoryList final : public RowCanvas {
    Q_OBJECT

public:
    enum TargetKind { buttonTarget = 1, itemTarget };

    struct Row {
        // A symbol in the accent colour before the texts; none when empty.
        QString symbol;
        QString title;
        // The muted line under the title: where the row's item lies (a folder), then " · " and the
        // subtitle. Rows of one title are told apart by the place, so where the line is too short the
        // place gives up its middle and the subtitle stays whole.
        QString place;
        QString subtitle;
        // Shown before the button when not empty.
        QString figure;
        // Over the texts; plain text.
        QString toolTip;
        bool buttonEnabled = true;
        // The place as a reader hears it ("In ~/Documents/work"): it describes the row's item in place of
        // the folder shown, and the row's button. Plain text.
        QString spokenPlace;
    };

    static constexpr int kSpacing = 12;
    static constexpr int kRowSpacing = 18;
    static constexpr int kTextSpacing = 4;
    static constexpr int kSymbolSize = 16;

    // Every row's button reads `buttonLabel`; rows are padded by `verticalPadding` above and below.
    CleanupHistoryList(const QString& buttonLabel, int verticalPadding, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CleanupHistoryList)

    // A row's texts and its button's state.
    using RowFunction = std::function<Row(int row)>;
    // Whether a row's button is enabled, without its texts.
    using EnabledFunction = std::function<bool(int row)>;

    // Shows these rows.
    void setRows(std::vector<Row> rows);
    // Shows `count` rows made by `rowAt` when they are needed; `enabledAt` tells the state of a row's
    // button as rowAt() would. Both are asked again after rowsChanged().
    void setRows(int count, RowFunction rowAt, EnabledFunction enabledAt);
    // What the functions answer has changed (not the number of rows): the rows are painted again.
    void rowsChanged();
    // The row at `row` (0 <= row < rowCount()) as it is shown.
    [[nodiscard]] Row row(int row) const;
    [[nodiscard]] QString buttonLabel() const { return m_buttonLabel; }
    // The muted line of `entry` as painted in `width` pixels.
    [[nodiscard]] static QString mutedLine(const Row& entry, int width);

    struct Layout {
        QRect symbol;
        QRect title;
        QRect subtitle;
        QRect figure;
        QRect button;
        // What the keyboard's ring goes round on the row's item: the symbol, texts and figure.
        QRect item;
    };
    [[nodiscard]] Layout layoutOf(int row, const QRect& rect) const;
    // The list has no context menu.
    [[nodiscard]] bool accessibleItemHasMenu(int) const override { return false; }

signals:
    // The button of `row` was clicked while it was enabled.
    void buttonClicked(int row);

protected:
    void paintRow(QPainter& painter, int row, const QRect& rect) const override;
    [[nodiscard]] std::vector<Target> targets(int row, const QRect& rect) const override;
    void activate(int row, int kind) override;
    [[nodiscard]] QString rowToolTip(int row, const QRect& rect, const QPoint& point) const override;
    // The row's item reads its title, and its spoken place, subtitle and figure as its description, as a
    // list's item; the button reads its label and the row's title ("Restore — report.pdf") and the row's
    // spoken place. Each text is read once.
    [[nodiscard]] QString accessibleTargetText(int row, const Target& target) const override;
    [[nodiscard]] QString accessibleTargetDescription(int row, const Target& target) const override;
    [[nodiscard]] std::optional<int> rowItemKind() const override { return itemTarget; }

private:
    [[nodiscard]] Layout layoutOf(const Row& entry, const QRect& rect) const;

    QString m_buttonLabel;
    int m_padding;
    // The rows given whole, which the functions read when setRows() was given them.
    std::vector<Row> m_rows;
    RowFunction m_rowAt;
    EnabledFunction m_enabledAt;
};

} // namespace ambertrove
