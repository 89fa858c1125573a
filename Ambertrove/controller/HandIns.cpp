/*
 * Hand-in files carry a whole state in one file named by the prefix, a random id and the
 * extension, written atomically with private mode. Each holds three newline-ended lines: the
 * entries (queue, then those beside it), the receipts and the backups. `names` lists the folder's
 * hand-ins sorted by name, and `read` takes one back whole or throws.
 */
#include "controller/HandIns.hpp"

#include "base/AmbertroveError.hpp"
#include "base/Uuid.hpp"
#include "cleanup/CleanupJson.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/DirectoryEnumerator.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace ambertrove::HandIns {

bool isHandIn(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kExtension))
        return false;
    // The id is the part between prefix and extension; it must parse as a Uuid for the name to
    // count.
    const std::string_view id = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kExtension.size());
    return Uuid::parse(id).has_value();
}

std::string write(int folder, const StateFiles::State& state) {
    // The entries beside the queue go after it, as the queue's file keeps them: a load tells them apart.
    std::vector<CleanupEntry> entries = state.queue;
    entries.insert(entries.end(), state.besideQueue.begin(), state.besideQueue.end());
    std::string text = CleanupJson::encodeEntries(entries);
    text += '\n';
    // Receipts already encoded are written as they are; otherwise they are encoded here.
    text += state.receiptsJson ? *state.receiptsJson : CleanupJson::encodeReceipts(state.receipts);
    text += '\n';
    text += BackupReceipt::encodeList(state.backups);
    text += '\n';
    // Each write draws a new random id for its name.
    const std::string name = std::string(kPrefix) + Uuid::random().text() + std::string(kExtension);
    writeFileAtomically(folder, name, text, kPrivateFileMode);
    return name;
}

std::vector<std::string> names(int folder) {
    std::vector<std::string> found = DirectoryEnumerator::list(folder);
    std::erase_if(found, [](const std::string& name) { return !isHandIn(name); });
    // Sorted by name, so the order does not depend on how the folder is enumerated.
    std::sort(found.begin(), found.end());
    return found;
}

StateFiles::Loaded read(int folder, const std::string& name) {
    const std::string text = readStoredFile(folder, name, kLimit);
    // Three whole lines, no more: a file cut short, or one of another kind, is not taken in part.
    std::vector<std::string_view> lines;
    // Each pass takes one line up to its newline: "a\nb\nc\n" gives three lines, while "a\nb\nc"
    // throws at its last line and an empty text gives none and fails the count.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            throw AmbertroveError("It does not end with a whole line.");
        lines.push_back(std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() != 3)
        throw AmbertroveError("It holds " + std::to_string(lines.size()) + " lines, not 3.");
    // Each line is checked against its own list's limit before it is decoded.
    const auto within = [](std::string_view line, std::uint64_t limit, const char* what) {
        if (line.size() > limit)
            throw AmbertroveError(std::string("Its ") + what + " is larger than its file may be.");
        return line;
    };
    StateFiles::Loaded loaded;
    loaded.queue = CleanupJson::decodeEntries(within(lines[0], StateFiles::kQueueLimit, "queue"));
    loaded.receipts =
        CleanupJson::decodeReceipts(within(lines[1], StateFiles::kReceiptsLimit, "Trash history"));
    loaded.backups =
        BackupReceipt::decodeList(within(lines[2], StateFiles::kBackupsLimit, "list of backups"));
    StateFiles::settle(loaded);
    return loaded;
}

} // namespace ambertrove::HandIns
