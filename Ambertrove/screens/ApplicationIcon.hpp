#pragma once

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace ambertrove::ApplicationIcon {

// An application's picture: the bundle's own icon when its Contents/Resources holds a picture that Qt can
// read (loaded off the GUI thread, kept once loaded), else the icon theme's generic application icon, else
// the package symbol on an accent-tinted rounded square. While the bundle's icon loads the generic one
// shows; Icons::loaded then says when to paint again.
void paint(QPainter& painter, const QRectF& box, const QString& bundlePath);

// The bundle's own picture if it was loaded; a null image while it loads or when the bundle has none.
// The first call for a bundle starts its loading.
[[nodiscard]] QImage bundleImage(const QString& bundlePath);

// The pictures of `resourcesFolder` worth trying, best first: readable formats only, names that say
// "icon" before others, larger files before smaller. Reads the folder: never on the GUI thread.
[[nodiscard]] QStringList candidates(const QString& resourcesFolder);

// Tells when a bundle's picture has been looked for (found or not).
class Loader final : public QObject {
    Q_OBJECT

public:
    static Loader& instance();

signals:
    void loaded(const QString& bundlePath);

private:
    Loader() = default;
};

} // namespace ambertrove::ApplicationIcon
