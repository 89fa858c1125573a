/*
 * Finds the icon theme's icon for an item through its MIME type, which for a file comes from its
 * name's extension alone and for a folder, link or package is fixed. Answers, empty ones included,
 * are kept in a function-static hash keyed by theme name and type, so each type is searched once
 * per theme until clearCache empties it.
 */
#include "widgets/FileTypeIcon.hpp"

#include "widgets/Icons.hpp"

#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>

namespace ambertrove::FileTypeIcon {

namespace {

// Touched only from the GUI thread, as icons are.
QHash<QString, Found>& cache() {
    static QHash<QString, Found> answers;
    return answers;
}

Found themed(const QStringList& names) {
    // The first name the theme has wins; none gives an empty Found, null icon and empty theme
    // name.
    for (const QString& name : names) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return {QIcon::fromTheme(name), name};
    }
    return {};
}

} // namespace

QString mimeTypeName(const QString& fileName, Kind kind) {
    switch (kind) {
    case Kind::folder:
        return QStringLiteral("inode/directory");
    case Kind::symbolicLink:
        return QStringLiteral("inode/symlink");
    case Kind::package:
        return QStringLiteral("application/x-executable");
    case Kind::file:
        break;
    }
    // By the name alone: the window never reads a file's contents to pick its icon.
    static const QMimeDatabase database;
    return database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
}

Found lookup(const QString& fileName, Kind kind) {
    if (!Icons::themeIconsEnabled())
        return {};
    const QString type = mimeTypeName(fileName, kind);
    // Taking the theme name into the key means a switch of theme never returns another theme's
    // answer.
    const QString key = QIcon::themeName() + QLatin1Char('\n') + type;
    const auto kept = cache().constFind(key);
    if (kept != cache().constEnd())
        return *kept;
    Found found;
    if (kind == Kind::folder) {
        found = themed({QStringLiteral("folder"), QStringLiteral("inode-directory")});
    } else {
        static const QMimeDatabase database;
        const QMimeType mime = database.mimeTypeForName(type);
        QStringList names;
        if (mime.isValid())
            names << mime.iconName() << mime.genericIconName();
        else
            names << QString(type).replace(QLatin1Char('/'), QLatin1Char('-'));
        if (kind == Kind::package)
            names << QStringLiteral("application-x-executable");
        found = themed(names);
    }
    // Misses are kept as well, so a type the theme lacks is not searched again.
    cache().insert(key, found);
    return found;
}

void clearCache() {
    cache().clear();
}

} // namespace ambertrove::FileTypeIcon
