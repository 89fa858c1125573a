/*
 * Paints an application's own icon, read from image files in its bundle's Contents/Resources
 * folder, or a generic package picture until one is loaded. bundleImage() answers from a cache
 * used on the GUI thread. On the first request for a path it stores a null placeholder and decodes
 * on a pool thread. The Loader singleton then stores the result and emits loaded, after which
 * widgets call paint() again to pick it up. candidates() decides the order in which files are
 * tried.
 */
#include "screens/ApplicationIcon.hpp"

#include "widgets/Appearance.hpp"
#include "widgets/FileTypeIcon.hpp"
#include "widgets/Icons.hpp"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <algorithm>

namespace ambertrove::ApplicationIcon {

namespace {

// Large images are decoded at a reduced size, so the cache holds at most 256 pixels on a side.
constexpr int kLargestSide = 256;

// The bundles looked for, with what was found (a null image for none). GUI thread only.
QHash<QString, QImage>& found() {
    // Entries are never removed, so each bundle is looked up at most once while the program runs.
    static QHash<QString, QImage> images;
    return images;
}

// Runs on a pool thread: the first candidate that reads, at most kLargestSide on a side.
QImage load(const QString& bundlePath) {
    for (const QString& file : candidates(bundlePath + QStringLiteral("/Contents/Resources"))) {
        QImageReader reader(file);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Example: a 1024×512 file is decoded at 256×128. When the reader cannot report a size,
        // the file is decoded at full size.
        if (size.isValid() && std::max(size.width(), size.height()) > kLargestSide)
            reader.setScaledSize(size.scaled(kLargestSide, kLargestSide, Qt::KeepAspectRatio));
        QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    return {};
}

// Uses the platform's package icon when it has one. Otherwise it draws a tinted rounded square
// with a box glyph; for a 55-pixel side, the corners have a radius of 12.1 and the glyph is 33
// pixels.
void paintGeneric(QPainter& painter, const QRectF& square) {
    const FileTypeIcon::Found generic = FileTypeIcon::lookup(QString(), FileTypeIcon::Kind::package);
    if (!generic.icon.isNull()) {
        generic.icon.paint(&painter, square.toAlignedRect());
        return;
    }
    const double side = square.width();
    QPainterPath shape;
    shape.addRoundedRect(square, side * 0.22, side * 0.22);
    painter.fillPath(shape, Appearance::role(ColorRole::accent, 0.2));
    const double glyph = side * 0.6;
    Icons::paint(painter, QStringLiteral("shippingbox.fill"),
                 QRectF(square.center().x() - glyph / 2, square.center().y() - glyph / 2, glyph, glyph),
                 Appearance::role(ColorRole::accent));
}

} // namespace

Loader& Loader::instance() {
    // Allocated and never deleted, so queued results posted to it always have a living receiver.
    static Loader* loader = new Loader; // lives as long as the program
    return *loader;
}

// Keeps readable files whose suffix is a decodable format. Names containing "icon" come first,
// then larger files, then alphabetical order. Example: logo.png (90 KB), icon-small.png (4 KB) and
// icon.png (40 KB) give icon.png, icon-small.png, logo.png.
QStringList candidates(const QString& resourcesFolder) {
    QStringList readable;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        readable << QString::fromLatin1(format).toLower();
    QFileInfoList files;
    for (const QFileInfo& file : QDir(resourcesFolder).entryInfoList(QDir::Files | QDir::Readable)) {
        if (file.isFile() && readable.contains(file.suffix().toLower()))
            files << file;
    }
    // The final tie-break on the file name makes the order total, so it is the same on every run.
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const bool aIcon = a.completeBaseName().contains(QStringLiteral("icon"), Qt::CaseInsensitive);
        const bool bIcon = b.completeBaseName().contains(QStringLiteral("icon"), Qt::CaseInsensitive);
        if (aIcon != bIcon)
            return aIcon;
        if (a.size() != b.size())
            return a.size() > b.size();
        return a.fileName() < b.fileName();
    });
    QStringList paths;
    for (const QFileInfo& file : files)
        paths << file.filePath();
    return paths;
}

QImage bundleImage(const QString& bundlePath) {
    // An empty path returns a null image without caching it or starting a load.
    if (bundlePath.isEmpty())
        return {};
    const auto kept = found().constFind(bundlePath);
    if (kept != found().constEnd())
        return *kept;
    // Looked for once: a null entry marks it as asked until the answer comes.
    found().insert(bundlePath, QImage());
    Loader* loader = &Loader::instance();
    QThreadPool::globalInstance()->start([bundlePath, loader] {
        QImage image = load(bundlePath);
        // The result is posted to the loader, so the cache is written only in the loader's thread
        // and never from the pool thread.
        QMetaObject::invokeMethod(
            loader,
            [bundlePath, loader, image = std::move(image)] {
                // A failed load stores a null image, which keeps the bundle marked as asked, so it
                // is never retried and paint() keeps drawing the generic picture.
                found().insert(bundlePath, image);
                emit loader->loaded(bundlePath);
            },
            Qt::QueuedConnection);
    });
    // The first request always returns null; the real image is available only after loaded has
    // been emitted.
    return {};
}

void paint(QPainter& painter, const QRectF& box, const QString& bundlePath) {
    const double side = std::min(box.width(), box.height());
    // The largest square centred in the box; a 100×55 box gives a 55×55 square.
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage own = bundleImage(bundlePath);
    if (!own.isNull()) {
        // Fits the image while keeping its aspect ratio: a 256×128 image in a 55-pixel square is
        // drawn at 55×27.5, centred.
        const QSizeF fitted = QSizeF(own.size()).scaled(square.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(square.center());
        painter.drawImage(target, own);
    } else {
        paintGeneric(painter, square);
    }
    // Restores the render hints that save() preserved, so the caller's painter is left as it was.
    painter.restore();
}

} // namespace ambertrove::ApplicationIcon
