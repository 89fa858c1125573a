/*
 * Keeps a list of paths in two heap blocks made with malloc-family calls, each starting with a
 * small header: the path bytes back to back, and for each path the offset where it ends. Path i is
 * the bytes from the previous path's end to its own. push_back grows both blocks through grown()
 * and realloc, reserve pre-sizes them, and shrink_to_fit trims them. Copy assignment copies into a
 * temporary and moves it in, and equality compares the end offsets and then the bytes.
 */
#include "model/PathList.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace ambertrove {

namespace {

// The largest offset a uint32_t end can hold; every capacity is clamped to it.
constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void throwTooLong() {
    throw std::length_error("a list of paths over 4 GiB");
}

// Room for at least `needed`, and at least twice `capacity` (so that filling a list one path at a time
// costs a few moves in all), never past what an end can say.
std::size_t grown(std::size_t capacity, std::size_t needed, std::size_t smallest) {
    if (needed > kMost)
        throwTooLong();
    // Example: capacity 64 with 70 bytes needed gives max(70, 128, 64) = 128.
    return std::min(kMost, std::max({needed, capacity * 2, smallest}));
}

} // namespace

PathList::PathList(std::initializer_list<std::string_view> paths) {
    std::size_t pathBytes = 0;
    for (const std::string_view path : paths)
        pathBytes += path.size();
    reserve(paths.size(), pathBytes);
    for (const std::string_view path : paths)
        push_back(path);
}

PathList::PathList(const PathList& other) {
    if (other.empty())
        return;
    // The copy gets exactly the room the other list uses, with no spare.
    growBytes(other.bytes());
    growEnds(other.size());
    m_bytes->size = other.m_bytes->size;
    std::memcpy(charsOf(m_bytes), charsOf(other.m_bytes), other.m_bytes->size);
    m_ends->count = other.m_ends->count;
    std::memcpy(endsOf(m_ends), endsOf(other.m_ends), other.m_ends->count * sizeof(std::uint32_t));
}

PathList& PathList::operator=(const PathList& other) {
    // The temporary's move swaps blocks with this list, so this list's old blocks are freed when
    // the temporary is destroyed.
    if (this != &other)
        *this = PathList(other);
    return *this;
}

PathList& PathList::operator=(PathList&& other) noexcept {
    // Swapping rather than freeing hands this list's old blocks to `other`, whose destructor frees
    // them.
    std::swap(m_bytes, other.m_bytes);
    std::swap(m_ends, other.m_ends);
    return *this;
}

PathList::~PathList() {
    std::free(m_bytes);
    std::free(m_ends);
}

void PathList::growBytes(std::size_t capacity) {
    // Plain blocks of bytes, so that realloc() may extend them or remap their pages instead of copying.
    auto* grownBlock = static_cast<Bytes*>(std::realloc(m_bytes, sizeof(Bytes) + capacity));
    if (!grownBlock)
        throw std::bad_alloc();
    // realloc of null gives a block with no header yet, so its size starts at zero; a regrown
    // block keeps its header and bytes.
    if (!m_bytes)
        grownBlock->size = 0;
    grownBlock->capacity = capacity;
    m_bytes = grownBlock;
}

void PathList::growEnds(std::size_t capacity) {
    auto* grownBlock =
        static_cast<Ends*>(std::realloc(m_ends, sizeof(Ends) + capacity * sizeof(std::uint32_t)));
    if (!grownBlock)
        throw std::bad_alloc();
    if (!m_ends)
        grownBlock->count = 0;
    grownBlock->capacity = static_cast<std::uint32_t>(capacity);
    m_ends = grownBlock;
}

void PathList::push_back(std::string_view path) {
    const std::size_t size = bytes();
    const std::size_t count = this->size();
    // Example: pushing "ab" onto an empty list makes 64 bytes of room and 4 ends, then stores end
    // 2.
    if (!m_bytes || size + path.size() > m_bytes->capacity)
        growBytes(grown(m_bytes ? m_bytes->capacity : 0, size + path.size(), 64));
    if (!m_ends || count + 1 > m_ends->capacity)
        growEnds(grown(m_ends ? m_ends->capacity : 0, count + 1, 4));
    // memcpy is skipped for an empty path, whose data may be null. Its end still equals the
    // previous one, so it reads back as an empty view.
    if (!path.empty())
        std::memcpy(charsOf(m_bytes) + size, path.data(), path.size());
    m_bytes->size = size + path.size();
    endsOf(m_ends)[count] = static_cast<std::uint32_t>(m_bytes->size);
    m_ends->count = static_cast<std::uint32_t>(count + 1);
}

void PathList::reserve(std::size_t paths, std::size_t pathBytes) {
    // Checked before anything is allocated, so a failing reserve leaves the list as it was.
    if (paths > kMost || pathBytes > kMost)
        throwTooLong();
    // reserve only grows; a smaller or zero request leaves a block untouched.
    if (pathBytes > 0 && (!m_bytes || pathBytes > m_bytes->capacity))
        growBytes(pathBytes);
    if (paths > 0 && (!m_ends || paths > m_ends->capacity))
        growEnds(paths);
}

void PathList::clear() noexcept {
    if (m_bytes)
        m_bytes->size = 0;
    if (m_ends)
        m_ends->count = 0;
}

void PathList::shrink_to_fit() noexcept {
    // An empty list gives back both blocks and returns to the null state that size() and bytes()
    // read as zero.
    if (empty()) {
        std::free(m_bytes);
        std::free(m_ends);
        m_bytes = nullptr;
        m_ends = nullptr;
        return;
    }
    // A smaller block is never refused in practice; when it is, the list keeps its room.
    if (m_bytes->capacity > m_bytes->size)
        if (auto* fitted = static_cast<Bytes*>(std::realloc(m_bytes, sizeof(Bytes) + m_bytes->size))) {
            fitted->capacity = fitted->size;
            m_bytes = fitted;
        }
    if (m_ends->capacity > m_ends->count)
        if (auto* fitted = static_cast<Ends*>(
                std::realloc(m_ends, sizeof(Ends) + m_ends->count * sizeof(std::uint32_t)))) {
            fitted->capacity = fitted->count;
            m_ends = fitted;
        }
}

bool operator==(const PathList& a, const PathList& b) {
    if (a.size() != b.size() || a.bytes() != b.bytes())
        return false;
    // Empty lists may hold null blocks, so they are not compared byte by byte.
    if (a.empty())
        return true;
    // Both arrays must match. "a","bc" and "ab","c" share the bytes "abc" but have ends 1,3 and
    // 2,3.
    return std::memcmp(PathList::endsOf(a.m_ends), PathList::endsOf(b.m_ends),
                       a.size() * sizeof(std::uint32_t)) == 0 &&
           std::memcmp(PathList::charsOf(a.m_bytes), PathList::charsOf(b.m_bytes), a.bytes()) == 0;
}

} // namespace ambertrove
