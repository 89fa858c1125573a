/*
 * Turns an absolute path into the text shown for it: relative to a scan root when it lies below
 * one, otherwise with a leading "/System/Volumes/Data" removed and the home folder written as "~".
 * The holdingFolder and holdingFolderText helpers cut a path at its last slash and pass the folder
 * through readablePath. Overloads without `home` use QDir::homePath(), and the string_view
 * overloads decode UTF-8 and take the root from the scan's rootPath. Every prefix test goes
 * through startsWithCharacters, so a match must end on a grapheme boundary.
 */
#include "controller/ReadablePath.hpp"

#include "model/ScanResult.hpp"

#include <QDir>
#include <QTextBoundaryFinder>

namespace ambertrove {

namespace {

const QString kDataVolume = QStringLiteral("/System/Volumes/Data");

// Whether `text` starts with `prefix` and the prefix ends on a character boundary of `text`.
bool startsWithCharacters(const QString& text, const QString& prefix) {
    if (!text.startsWith(prefix))
        return false;
    // A prefix as long as the text is the whole text, so the boundary search is skipped.
    if (text.size() == prefix.size())
        return true;
    // Each prefix tested ends in "/", so a combining mark right after that slash joins it into one
    // grapheme: for root "/r" and path "/r/" plus U+0301 plus "x", position 3 is not a boundary
    // and the test fails.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(prefix.size());
    return finder.isAtBoundary();
}

// "In " and the folder, or nothing for an item with no folder above it.
QString spokenFolder(const QString& folder) {
    return folder.isEmpty() ? QString() : QStringLiteral("In ") + folder;
}

} // namespace

QString readablePath(const QString& path, const std::optional<QString>& root, const QString& home) {
    // The root is tested against the path before the volume folding, so it must be given in the
    // same form as the path.
    if (root) {
        const QString prefix = *root + QLatin1Char('/');
        if (startsWithCharacters(path, prefix))
            return path.mid(prefix.size());
    }
    QString folded = path;
    // "/System/Volumes/Data" alone becomes "/", and "/System/Volumes/Data/Users/a" becomes
    // "/Users/a", so the home test below also matches paths under the mount point.
    if (folded == kDataVolume)
        folded = QStringLiteral("/");
    else if (startsWithCharacters(folded, kDataVolume + QLatin1Char('/')))
        folded = folded.mid(kDataVolume.size());
    if (folded == home)
        return QStringLiteral("~");
    // Example: with home "/Users/a", "/Users/a/Documents" becomes "~/Documents"; "/Users/ab" does
    // not match, because the prefix includes the slash.
    if (startsWithCharacters(folded, home + QLatin1Char('/')))
        return QLatin1Char('~') + folded.mid(home.size());
    return folded;
}

QString readablePath(const QString& path, const std::optional<QString>& root) {
    return readablePath(path, root, QDir::homePath());
}

QString holdingFolder(const QString& path, const std::optional<QString>& root, const QString& home) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "/" and a bare name without a slash have no folder above them. "/a" has its slash at 0 and
    // yields "/"; "/a/b" yields "/a".
    if (slash < 0 || path.size() == 1)
        return {};
    return readablePath(slash == 0 ? QStringLiteral("/") : path.left(slash), root, home);
}

QString holdingFolder(const QString& path, const std::optional<QString>& root) {
    return holdingFolder(path, root, QDir::homePath());
}

QString holdingFolderText(const QString& path, const std::optional<QString>& root, const QString& home) {
    return spokenFolder(holdingFolder(path, root, home));
}

QString holdingFolderText(const QString& path, const std::optional<QString>& root) {
    return holdingFolderText(path, root, QDir::homePath());
}

QString inFolderText(const QString& folder, const std::optional<QString>& root, const QString& home) {
    return QStringLiteral("In ") + readablePath(folder, root, home);
}

QString inFolderText(const QString& folder, const std::optional<QString>& root) {
    return inFolderText(folder, root, QDir::homePath());
}

QString holdingFolder(std::string_view path, const ScanResult* scan) {
    const auto text = [](std::string_view bytes) {
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    };
    // Without a scan no root is passed, so only the volume and home folding apply.
    return holdingFolder(text(path), scan ? std::optional<QString>(text(scan->rootPath)) : std::nullopt);
}

QString holdingFolderText(std::string_view path, const ScanResult* scan) {
    return spokenFolder(holdingFolder(path, scan));
}

} // namespace ambertrove
