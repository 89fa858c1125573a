/*
 * Sums the received and sent byte counts of the network interfaces listed in a sysfs-style folder,
 * counting only interfaces that have a "device" entry. The folder's names are gathered first and
 * the folder closed, then each interface's two statistics files are read through ProcText and
 * added with Saturating::sum.
 */
#include "platform/NetworkTotals.hpp"

#include "platform/PathResolution.hpp"
#include "platform/ProcText.hpp"
#include "platform/Saturating.hpp"

#include <dirent.h>
#include <memory>
#include <vector>

namespace ambertrove {

namespace {

// Takes the file's first field as a base-10 number; nothing when the read or the parse gives
// nothing.
std::optional<std::uint64_t> readNumber(const std::string& path) {
    const std::optional<std::string> text = ProcText::read(path);
    if (!text)
        return std::nullopt;
    std::string_view rest = *text;
    return ProcText::unsignedNumber(ProcText::nextField(rest), 10);
}

} // namespace

std::optional<NetworkTotals> readNetworkTotals(const std::string& interfaceFolder) {
    std::vector<std::string> names;
    {
        // Closed at the end of this block, so the folder is not held open while the statistics
        // files are read.
        const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(interfaceFolder.c_str()), ::closedir);
        if (!folder)
            return std::nullopt;
        while (const dirent* entry = ::readdir(folder.get())) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
    }
    NetworkTotals totals;
    for (const std::string& name : names) {
        const std::string base = interfaceFolder + "/" + name;
        // Only an interface of a network device carries traffic of its own: loopback, bridges, veth pairs,
        // tunnels and the like pass on what a device already counted.
        if (!PathResolution::entryExists(base + "/device"))
            continue;
        const std::optional<std::uint64_t> received = readNumber(base + "/statistics/rx_bytes");
        const std::optional<std::uint64_t> sent = readNumber(base + "/statistics/tx_bytes");
        // An interface missing either count is left out whole, so both totals always cover the
        // same interfaces.
        if (!received || !sent)
            continue;
        totals.received = Saturating::sum(totals.received, *received);
        totals.sent = Saturating::sum(totals.sent, *sent);
    }
    return totals;
}

} // namespace ambertrove
