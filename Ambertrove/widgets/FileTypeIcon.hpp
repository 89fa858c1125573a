#pragma once

#include <QIcon>
#include <QString>

namespace ambertrove::FileTypeIcon {

enum class Kind { file, folder, symbolicLink, package };

// The desktop's icon for an item: for a file its type as its name says (never read from the disk), the
// type's icon in the icon theme, else the type's generic icon; the theme's folder icon for a folder, the
// link icon for a link and the application icon for a package. `themeName` is the icon-theme name that was
// found, empty (and `icon` null) when the theme has none or theme icons are off: the caller paints its own
// symbol then.
struct Found {
    QIcon icon;
    QString themeName;
};

// Cheap after the first item of each type: answers are kept per type and icon theme.
[[nodiscard]] Found lookup(const QString& fileName, Kind kind);

// The MIME type the lookup takes for `fileName` of `kind` ("inode/directory" for a folder).
[[nodiscard]] QString mimeTypeName(const QString& fileName, Kind kind);

// Forgets the kept answers (after the icon theme changed under a running program).
void clearCache();

} // namespace ambertrove::FileTypeIcon
