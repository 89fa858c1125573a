#pragma once

#include <QString>

#include <optional>
#include <string_view>

namespace ambertrove {

struct ScanResult;

// The display form of a searched path. Relative to `root` when the path lies below it (the part after
// root + "/"); otherwise with the data volume's mount point folded to "/" and the home folder folded to
// "~". Prefixes match only on whole user-perceived characters, so an accent or an emoji sequence that
// continues past a prefix keeps the path from matching it.
[[nodiscard]] QString readablePath(const QString& path, const std::optional<QString>& root,
                                   const QString& home);
// The same with the user's home folder as the system reports it (links not resolved).
[[nodiscard]] QString readablePath(const QString& path, const std::optional<QString>& root = std::nullopt);

// The folder that holds `path` as readablePath shows it ("~/Documents/work"); empty for a path with no folder
// above it. Rows of one name are told apart on screen by it.
[[nodiscard]] QString holdingFolder(const QString& path, const std::optional<QString>& root,
                                    const QString& home);
[[nodiscard]] QString holdingFolder(const QString& path, const std::optional<QString>& root = std::nullopt);
// The same for an item of `scan` (paths in UTF-8), below the folder scanned; a path alone without a scan.
[[nodiscard]] QString holdingFolder(std::string_view path, const ScanResult* scan);

// Where an item lies, as a reader hears it beside the item's name and size (two files of one name and size
// in two folders sound alike without it): "In " and the folder that holds `path` as readablePath shows it,
// "In Pictures" below `root`. Empty for a path with no folder above it.
[[nodiscard]] QString holdingFolderText(const QString& path, const std::optional<QString>& root,
                                        const QString& home);
[[nodiscard]] QString holdingFolderText(const QString& path,
                                        const std::optional<QString>& root = std::nullopt);
// The same for an item of `scan` (paths in UTF-8), below the folder scanned; a path alone without a scan.
[[nodiscard]] QString holdingFolderText(std::string_view path, const ScanResult* scan);
// "In " and `folder` as readablePath shows it: what a folder holds (a backup's copies) is read by it.
[[nodiscard]] QString inFolderText(const QString& folder, const std::optional<QString>& root,
                                   const QString& home);
[[nodiscard]] QString inFolderText(const QString& folder, const std::optional<QString>& root = std::nullopt);

} // namespace ambertrove
