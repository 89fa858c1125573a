#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace ambertrove {

// A text put together at compile time. It reads as a std::string_view, as a NUL-terminated C string and,
// through data(), size(), begin() and end(), as a byte container (QByteArrayView, QString::fromUtf8).
template <std::size_t Length> struct JoinedText {
    std::array<char, Length + 1> chars{};

    [[nodiscard]] constexpr const char* data() const { return chars.data(); }
    [[nodiscard]] constexpr const char* c_str() const { return chars.data(); }
    [[nodiscard]] constexpr std::size_t size() const { return Length; }
    [[nodiscard]] constexpr const char* begin() const { return chars.data(); }
    [[nodiscard]] constexpr const char* end() const { return chars.data() + Length; }
    [[nodiscard]] constexpr std::string_view view() const { return {chars.data(), Length}; }
    constexpr operator std::string_view() const { return view(); }
};

namespace detail {

template <class Piece> struct PieceLength;
template <std::size_t N> struct PieceLength<char[N]> { static constexpr std::size_t value = N - 1; };
template <std::size_t N> struct PieceLength<JoinedText<N>> { static constexpr std::size_t value = N; };

template <std::size_t N> constexpr std::string_view pieceText(const char (&piece)[N]) {
    return {piece, N - 1};
}
template <std::size_t N> constexpr std::string_view pieceText(const JoinedText<N>& piece) {
    return piece.view();
}

} // namespace detail

// The pieces (string literals, char arrays or joined texts) one after another.
template <class... Pieces> constexpr auto joinText(const Pieces&... pieces) {
    JoinedText<(detail::PieceLength<Pieces>::value + ... + 0)> out;
    std::size_t at = 0;
    ((at = std::ranges::copy(detail::pieceText(pieces), out.chars.begin() + at).out - out.chars.begin()),
     ...);
    return out;
}

// The platform's own words in the texts the user reads: the names of the computer, its file manager and
// its system, and the sentences about what this platform's file systems do. Everything the window shows
// and every sentence of the core takes them from here, so that a build for another platform changes this
// one place. These are texts only: stored files, JSON keys and CSV headers never use them.
namespace PlatformWords {

// ---- The computer ----
// The name of "/", the volume the system runs from.
inline constexpr char kComputer[] = "Computer";
// The whole-system scan and the choice that starts it.
inline constexpr char kEntireComputer[] = "Entire Computer";
inline constexpr auto kScanEntireComputer = joinText("Scan ", kEntireComputer);
// "… needs a full-computer result", "the existing full-computer scan".
inline constexpr char kFullComputer[] = "full-computer";
inline constexpr char kThisComputer[] = "this computer";

// ---- The file manager ----
// The action that shows an item in its folder.
inline constexpr char kShowInFileManager[] = "Show in File Manager";
// The program the user restores from and empties the Trash with: "Restore it using your file manager."
inline constexpr char kFileManager[] = "your file manager";
// Its command that puts a trashed item back where it was.
inline constexpr auto kFileManagerRestore = joinText(kFileManager, "'s Restore command");

// ---- The preview ----
// The program's own read-only look at an item (Space opens it), and the title of its window.
inline constexpr char kPreview[] = "Preview";

// ---- Byte counts ----
// A byte count of zero, as the desktop's own formatter writes it.
inline constexpr char kZeroBytes[] = "0 bytes";

// ---- The system ----
// "protected by the system".
inline constexpr char kTheSystem[] = "the system";
// The system at the start of a sentence.
inline constexpr char kTheSystemStart[] = "The system";
// An application that came with the system: "This system app is protected".
inline constexpr char kSystemApp[] = "system app";
// The platform named in the version line.
inline constexpr char kPlatformName[] = "Linux";

// ---- Cloud storage ----
// What a file that changed under a read may also be; Linux has no cloud placeholders, so nothing.
inline constexpr char kOrStoredInCloud[] = "";

// ---- Folder access ----
// Where the other desktop links to its setting that lets a program read every folder. Linux has no such
// setting: the link's name says what it is about, and its help what the program may read.
inline constexpr char kFolderAccess[] = "Folder Access";
inline constexpr char kFolderAccessHelp[] =
    "Ambertrove reads what your user account may read; folders it cannot read are listed in the scan's "
    "details.";
// The whole help line, where no link names it: "Folder Access: Ambertrove reads …".
inline constexpr auto kFolderAccessLine = joinText(kFolderAccess, ": ", kFolderAccessHelp);
// What a user can do about a folder the program may not read, at the end of "Choose another folder or …".
inline constexpr char kReadAccessAdvice[] = "check the folder's permissions";
// What the scan access sheet says about the folders a scan could not read.
inline constexpr char kScanAccessExplanation[] =
    "Unreadable paths and nested volumes are excluded from totals. Mounted volumes can be scanned "
    "separately.";

// ---- File systems ----
// Why the sizes shown can differ from the file manager's (settings).
inline constexpr auto kSizeDifferences =
    joinText("Size on disk uses allocated blocks and counts hard links once. Logical size counts each file "
             "entry. Shared extents (reflinks), sparse files, file-system compression (btrfs) and space "
             "reserved for the system can make these totals differ from ",
             kFileManager, ".");
// What the inspector's sizes cover.
inline constexpr char kAboutSizes[] =
    "Hard links count once. Compression savings cover files the file system compresses (btrfs). Sparse "
    "files and shared extents (reflinks) can affect reclaimed space.";
// What the free space of a volume leaves out (monitor).
inline constexpr char kFreeSpaceNote[] =
    "Free space excludes the space reserved for the system. Btrfs subvolumes may share one file system.";

// ---- Memory ----
// The monitor's two parts of the memory in use. Linux has no wired memory: its nearest figure is the
// pages that can be neither reclaimed nor swapped out ("Unevictable" in /proc/meminfo: locked and
// pinned memory). Its compressed memory is the zswap pool, the compressed swap cache held in memory
// ("Zswap"); it reads 0 where zswap is off.
inline constexpr char kWiredMemory[] = "Unevictable";
inline constexpr char kCompressedMemory[] = "Zswap";
inline constexpr char kMemoryNote[] =
    "Charts show 60 samples. Memory includes active, unevictable and zswap pages. Network covers Ethernet "
    "and Wi-Fi. Process CPU can exceed 100% across multiple cores; process memory is resident size.";

// ---- Time Machine ----
// The note under the card's heading; none here, the status says what there is.
inline constexpr char kTimeMachineNote[] = "";
// The listing's answer when the system has no snapshot utility.
inline constexpr char kNoTimeMachine[] =
    "Local Time Machine snapshots do not exist on Linux, and this system has none.";
// The status over a list of snapshots.
inline constexpr auto kTimeMachineManaged =
    joinText(kTheSystemStart, " manages these separately from your files.");

// ---- Applications ----
// The Applications filter's choice that also lists the applications that came with the system.
inline constexpr auto kShowSystemApps = joinText("Show ", kSystemApp, "s");
// The applications list when the inventory found no application bundle at all.
inline constexpr char kNoApplicationBundles[] =
    "No application bundles found. Programs on Linux are not installed as application bundles, so there "
    "is nothing to list here.";

} // namespace PlatformWords

} // namespace ambertrove
