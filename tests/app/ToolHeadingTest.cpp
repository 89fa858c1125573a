// The tool sections' heading row and metric tiles: upper-case labels, a value that shrinks before it is
// cut, a caption of two lines at most, tiles that share a row's width, and a heading that keeps its
// controls clear of its texts.
#include "WidgetTestSupport.hpp"

#include "screens/MetricTile.hpp"
#include "screens/ToolHeading.hpp"
#include "widgets/ClampedLabel.hpp"
#include "widgets/ShrinkingLabel.hpp"
#include "widgets/SymbolView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ambertrove::test {
namespace {

// Adds nothing to the WidgetTest setup.
class ToolHeadingTest : public WidgetTest {};

TEST_F(ToolHeadingTest, ATileShowsItsTitleInCapitalsAndShrinksItsValueBeforeCuttingIt) {
    // The arguments are the title, the value, the symbol and the caption.
    MetricTile tile(QStringLiteral("Extra copies"), QStringLiteral("12"), QStringLiteral("doc.on.doc"),
                    QStringLiteral("Files that exist more than once."));
    tile.resize(240, 120);
    // The returned picture is not used here; the call comes before the labels' sizes and texts are
    // read.
    settledPicture(tile);
    EXPECT_EQ(tile.titleLabel()->text(), QStringLiteral("EXTRA COPIES"));
    // At 240 pixels wide, "12" fits at the value's full size of 29 pixels.
    EXPECT_EQ(tile.valueLabel()->shownPixelSize(), 29);
    EXPECT_GE(tile.height(), MetricTile::kMinimumHeight);

    // A value far too long for a 160-pixel tile is used to force both the shrinking and the cut.
    tile.valueLabel()->setText(QStringLiteral("123,456,789,012,345 GB"));
    tile.resize(160, 120);
    settledPicture(tile);
    // The size drops only to three quarters of 29, that is 21.75 (within 0.5), and goes no lower.
    EXPECT_NEAR(tile.valueLabel()->shownPixelSize(), 29 * 0.75, 0.5) << "shrunk as far as it may go";
    EXPECT_TRUE(tile.valueLabel()->shownText().endsWith(QStringLiteral("…"))) << "then cut, never wrapped";
}

TEST_F(ToolHeadingTest, ACaptionIsCutAfterItsSecondLine) {
    // Twenty words are more than two lines can hold at a width of 180.
    const QString long3 =
        QStringLiteral("one two three four five six seven eight nine ten eleven twelve "
                       "thirteen fourteen fifteen sixteen seventeen eighteen nineteen twenty");
    MetricTile tile(QStringLiteral("Reclaimable"), QStringLiteral("1 GB"), QStringLiteral("checkmark.shield"),
                    long3);
    tile.resize(180, 140);
    settledPicture(tile);
    // The shown text puts its lines apart with '\n', so splitting on it counts the lines on
    // screen.
    const QStringList lines = tile.captionLabel()->shownText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("one two")));
    // The first line starts with the caption's opening words, and the second ends in an ellipsis
    // where the rest was cut.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("…")));
}

// Two tiles whose captions differ in length sit in a 700-pixel row with 14 pixels between them.
TEST_F(ToolHeadingTest, TilesSideBySideShareTheRowsWidth) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setSpacing(14);
    auto* narrow = new MetricTile(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("square.stack"),
                                  QStringLiteral("x"));
    auto* wide = new MetricTile(QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("square.stack"),
                                QStringLiteral("a longer caption than the other one"));
    layout->addWidget(narrow);
    layout->addWidget(wide);
    row.resize(700, 140);
    settledPicture(row);
    // Their widths differ by at most one pixel, so caption length does not decide how the row's
    // width is split.
    EXPECT_NEAR(narrow->width(), wide->width(), 1);
    EXPECT_GE(narrow->height(), MetricTile::kMinimumHeight);
}

TEST_F(ToolHeadingTest, TheHeadingKeepsItsControlsClearAndWrapsALongSubtitle) {
    auto* button = new QPushButton(QStringLiteral("A rather wide control of the section"));
    auto* heading =
        new ToolHeading(QStringLiteral("Duplicates"),
                        QStringLiteral("Find identical files, and keep one copy of each while the "
                                       "others go to the Trash after a review of every one of them"),
                        button);
    Backdrop backdrop(heading, 0, 520);
    settledPicture(backdrop);
    const QRect subtitle = heading->subtitleLabel()->geometry();
    // At least 12 pixels must lie between the subtitle's right edge and the button's left edge.
    EXPECT_GE(button->geometry().left() - subtitle.right(), 12);
    // A subtitle taller than one line spacing has wrapped instead of running under the button.
    EXPECT_GT(subtitle.height(), heading->subtitleLabel()->fontMetrics().lineSpacing()) << "wrapped";
    savePicture(backdrop, QStringLiteral("tool-heading"));
}

// Dark appearance is set once, and then each theme is set before a tile is built, so the tile
// takes up that theme's palette.
TEST_F(ToolHeadingTest, DarkColoursAreTheSameInEveryTheme) {
    Appearance::setDark(true);
    for (const AppTheme theme : {AppTheme::paper, AppTheme::slate}) {
        setCurrentTheme(theme);
        MetricTile tile(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("doc.on.doc"),
                        QStringLiteral("c"));
        // The title colour is the same fixed colour under both the paper and the slate theme.
        EXPECT_EQ(tile.titleLabel()->palette().color(QPalette::WindowText), QColor(0xA3A89A));
    }
}

} // namespace
} // namespace ambertrove::test
