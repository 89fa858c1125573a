#pragma once

#include "charts/ChartText.hpp"
#include "charts/GraphLayoutInput.hpp"
#include "theme/Paper.hpp"

#include "model/ScanResult.hpp"
#include "support/ModelFixture.hpp"
#include "support/Printers.hpp"

#include <QColor>
#include <QFontMetricsF>
#include <QPolygonF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ambertrove::test {

// Every UTF-16 unit is `unit` wide whatever the font size: widths are exact and need no font.
class UnitMeasurer final : public TextMeasurer {
public:
    explicit UnitMeasurer(double unit = 5)
        : m_unit(unit) {}
    [[nodiscard]] double width(const QString& text, double) const override {
        return m_unit * double(text.size());
    }

private:
    double m_unit;
};

inline constexpr std::int64_t kChartNow = 1'700'000'000; // seconds since 1970

inline ScanResultPtr shared(ScanResult scan) {
    return std::make_shared<const ScanResult>(std::move(scan));
}

// The chart view's small folder "/r": docs/ with a.txt 4000 and b.txt 2000, movie.mp4 8000, song.mp3 1000.
inline ScanResultPtr chartViewScan() {
    ModelFixture f("/r");
    f.folder("/r/docs");
    f.file("/r/docs/a.txt", 4000, 4000);
    f.file("/r/docs/b.txt", 2000, 2000);
    f.file("/r/movie.mp4", 8000, 8000);
    f.file("/r/song.mp3", 1000, 1000);
    return shared(f.finish());
}

// A home folder built by paths below it, each file as large on disk as it is, in kB of 1000 bytes.
class HomeFixture {
public:
    explicit HomeFixture(const std::string& home)
        : m_home(home + "/")
        , m_fixture(home) {}

    void folder(const std::string& path) { m_fixture.folder(m_home + path); }
    void file(const std::string& path, std::int64_t kb) {
        m_fixture.file(m_home + path, kb * 1000, kb * 1000);
    }
    [[nodiscard]] ScanResultPtr finish() { return shared(m_fixture.finish()); }

private:
    std::string m_home;
    ModelFixture m_fixture;
};

// A home of 457.8 MB with twelve entries, eight of them of at least 2 % and some five levels deep: Videos
// 129.6 MB, Downloads 89.8 MB, .cache 78.6 MB (mozilla, pip 30 MB, thumbnails), .local 61.3 MB (share
// alone), Music 36 MB, Pictures 35.7 MB, Documents 15.1 MB, projects 11.3 MB, .config and three small
// dotfiles. Sizes in kB of 1000 bytes.
inline ScanResultPtr crowdedHome() {
    HomeFixture home("/home/ncuser9");
    home.folder("Videos");
    home.file("Videos/holiday-2024.mp4", 81'600);
    home.folder("Videos/Screencasts");
    home.file("Videos/Screencasts/demo-1.webm", 30'000);
    home.file("Videos/Screencasts/demo-2.webm", 18'000);
    home.folder("Downloads");
    home.file("Downloads/debian-12.iso", 60'000);
    home.file("Downloads/firmware.zip", 17'800);
    home.file("Downloads/installer.deb", 9'000);
    home.file("Downloads/statement.pdf", 3'000);
    home.folder(".cache");
    home.folder(".cache/mozilla");
    home.folder(".cache/mozilla/firefox");
    home.folder(".cache/mozilla/firefox/x1y2.default-release");
    home.folder(".cache/mozilla/firefox/x1y2.default-release/cache2");
    home.folder(".cache/mozilla/firefox/x1y2.default-release/cache2/entries");
    for (int k = 0; k < 6; ++k)
        home.file(".cache/mozilla/firefox/x1y2.default-release/cache2/entries/E" + std::to_string(k), 7'000);
    home.file(".cache/mozilla/firefox/x1y2.default-release/cache2/index", 2'600);
    home.folder(".cache/pip");
    home.folder(".cache/pip/http-v2");
    home.folder(".cache/pip/http-v2/a");
    home.folder(".cache/pip/http-v2/a/b");
    home.file(".cache/pip/http-v2/a/b/numpy.body", 18'000);
    home.file(".cache/pip/http-v2/a/b/pandas.body", 12'000);
    home.folder(".cache/thumbnails");
    home.file(".cache/thumbnails/large.db", 4'000);
    home.folder(".local");
    home.folder(".local/share");
    home.folder(".local/share/Trash");
    home.folder(".local/share/Trash/files");
    home.file(".local/share/Trash/files/old-recording.mkv", 40'000);
    home.folder(".local/share/fonts");
    home.file(".local/share/fonts/NotoSansCJK.ttc", 20'300);
    home.file(".local/share/recently-used.xbel", 1'000);
    home.folder("Music");
    home.folder("Music/Artist");
    home.folder("Music/Artist/Album");
    for (int k = 0; k < 6; ++k)
        home.file("Music/Artist/Album/track-0" + std::to_string(k + 1) + ".ogg", 6'000);
    home.folder("Pictures");
    for (const char* year : {"2023", "2024"}) {
        home.folder(std::string("Pictures/") + year);
        for (int k = 0; k < 5; ++k)
            home.file(std::string("Pictures/") + year + "/IMG_" + std::to_string(k) + ".jpg",
                      year[3] == '3' ? 3'900 : 2'800);
    }
    home.folder("Pictures/Screenshots");
    home.file("Pictures/Screenshots/shot.png", 2'200);
    home.folder("Documents");
    home.folder("Documents/work");
    home.file("Documents/work/report.odt", 9'100);
    home.folder("Documents/taxes");
    home.file("Documents/taxes/2025.pdf", 6'000);
    home.folder("projects");
    home.folder("projects/webapp");
    home.folder("projects/webapp/node_modules");
    home.file("projects/webapp/node_modules/bundle.js", 9'000);
    home.folder("projects/webapp/src");
    home.file("projects/webapp/src/app.ts", 300);
    home.folder("projects/scripts");
    home.file("projects/scripts/backup.sh", 2'000);
    home.folder(".config");
    home.file(".config/monitors.xml", 380);
    home.file(".bashrc", 4);
    home.file(".profile", 1);
    home.file(".bash_history", 15);
    return home.finish();
}

// An input for the scan's root with colours that tell the roles apart.
inline GraphLayoutInput chartInput(const ScanResultPtr& scan, StorageView view, int depth = 7) {
    GraphLayoutInput input;
    input.scan = scan;
    input.root = scan->rootIndex();
    input.storageView = view;
    input.depth = depth;
    input.ink = QColor(0x23, 0x25, 0x1F);
    input.surface = QColor(0xFF, 0xFE, 0xFA);
    input.background = QColor(0xFA, 0xF7, 0xEE);
    input.border = QColor(0xE4, 0xDF, 0xD2, 204);
    for (const AdaptiveColor& c : Paper::colors())
        input.palette.push_back(c.resolved(false));
    input.now = Date::fromUnixSeconds(kChartNow);
    return input;
}

inline GraphScene buildScene(const GraphLayoutInput& input, double width, double height) {
    const UnitMeasurer measurer;
    return input.build(QRectF(0, 0, width, height), {}, &measurer);
}

inline std::string pathOf(const GraphScene& scene, NodeIndex node) {
    return scene.scan->nodes.nodePath(node);
}

// The paths of the marks, in drawing order.
inline std::vector<std::string> markPaths(const GraphScene& scene) {
    std::vector<std::string> out;
    for (const GraphMark& mark : scene.marks)
        out.push_back(pathOf(scene, mark.node));
    return out;
}

inline std::vector<std::string> itemPaths(const GraphScene& scene) {
    std::vector<std::string> out;
    for (NodeIndex node : scene.items)
        out.push_back(pathOf(scene, node));
    return out;
}

// The marks of the node at `path`, or none.
inline std::vector<std::size_t> marksOf(const GraphScene& scene, const std::string& path) {
    const std::vector<std::size_t>* found = scene.marksOf(path);
    return found ? *found : std::vector<std::size_t>{};
}

inline const GraphMark& onlyMarkOf(const GraphScene& scene, const std::string& path) {
    static const GraphMark kNone;
    const std::vector<std::size_t> found = marksOf(scene, path);
    return found.size() == 1 ? scene.marks[found.front()] : kNone;
}

// The chart area of the window at 1440 x 900 and at its first size, with the inspector shown as it is at
// first: what a user sees of a chart (the window tests hold the window to these).
inline constexpr QSize kSmallWindow{1440, 900};
inline constexpr QSizeF kSmallWindowChart{908, 546};
inline constexpr QSizeF kFirstWindowChart{908, 586};

// The children of the chart's root of at least 2 % of its size that its mind map draws, and of them those
// not named whole with their size.
struct FirstRing {
    std::vector<std::string> drawn;
    std::vector<std::string> unnamed;
};

inline FirstRing firstRingOf(const GraphScene& scene) {
    FirstRing ring;
    if (scene.marks.empty())
        return ring;
    const NodeTable& nodes = scene.scan->nodes;
    // The root's disc is the mind map's last mark.
    const std::int64_t whole = nodes[scene.marks.back().node].bytes(false);
    for (NodeIndex child : scene.items) {
        const std::string path = pathOf(scene, child);
        if (50 * nodes[child].bytes(false) < whole || marksOf(scene, path).empty())
            continue;
        ring.drawn.push_back(path);
        const QString name = QString::fromUtf8(nodes.name(child));
        const bool named = std::any_of(scene.labels.begin(), scene.labels.end(), [&](const GraphLabel& l) {
            return scene.marks[l.mark].node == child && l.title == name && l.bytes.has_value() &&
                   !l.bytes->isEmpty();
        });
        if (!named)
            ring.unnamed.push_back(path);
    }
    return ring;
}

// Where a label's texts land when drawn: the title and the size line laid out in their rectangles by the
// drawing fonts, with the label's alignment, turned about its anchor.
inline std::vector<QPolygonF> drawnTexts(const GraphLabel& label) {
    const int flags = label.alignment | Qt::AlignTop | Qt::TextSingleLine;
    QTransform turn;
    turn.translate(label.anchor.x(), label.anchor.y());
    turn.rotateRadians(label.rotation);
    turn.translate(-label.anchor.x(), -label.anchor.y());
    std::vector<QPolygonF> out;
    const auto add = [&](const QFont& font, const QRectF& rect, const QString& text) {
        if (!text.isEmpty())
            out.push_back(turn.map(QPolygonF(QFontMetricsF(font).boundingRect(rect, flags, text))));
    };
    add(ChartText::font(label.fontSize, QFont::DemiBold), label.titleRect, label.title);
    if (label.bytes)
        add(ChartText::font(ChartText::kSizeLinePixels, QFont::Normal), label.bytesRect, *label.bytes);
    return out;
}

} // namespace ambertrove::test
