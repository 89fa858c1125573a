#pragma once

#include "controller/StateFiles.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ambertrove::HandIns {

// The cleanup state of a window that could not write it into its state folder because another start of the
// same user holds that folder now: left there as a file of its own, which the holder merges into its lists
// (at its load, when it comes to the front and before each save) and removes once that merge is on disk.
//
// A hand-in is three lines, each a JSON array as the state files hold it: the queue with the entries kept
// beside it, the receipts, the backups. Its name is new for every hand-in, and it is written atomically, so
// that a holder reads it whole or not at all, and never takes one for another.

inline constexpr std::string_view kPrefix = "handed-in-";
inline constexpr std::string_view kExtension = ".jsonl";
// The largest hand-in read: the three state files at their largest.
inline constexpr std::uint64_t kLimit =
    StateFiles::kQueueLimit + StateFiles::kReceiptsLimit + StateFiles::kBackupsLimit + 3;
// The first words of the line that tells a hand-in that could not be read.
inline constexpr const char* kMessagePrefix = "Handed-in cleanup state: ";

// Whether `name` is a hand-in's: the prefix, a UUID, the extension.
[[nodiscard]] bool isHandIn(std::string_view name);

// Writes `state` into the open folder `folder` as a hand-in and returns its name. Throws as
// writeFileAtomically() does.
std::string write(int folder, const StateFiles::State& state);

// The hand-ins in the open folder `folder`, by name. Throws std::system_error.
[[nodiscard]] std::vector<std::string> names(int folder);

// Reads the hand-in `name` of the open folder `folder` as a load reads the state files: opened as a stored
// file, each list judged as its file is, then settled (StateFiles::settle). Throws std::system_error,
// AmbertroveError or DecodingError for a hand-in that is missing, not whole or not sound.
[[nodiscard]] StateFiles::Loaded read(int folder, const std::string& name);

} // namespace ambertrove::HandIns
