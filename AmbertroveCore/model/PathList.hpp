#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>

namespace ambertrove {

// A list of paths kept in two blocks: their bytes one after another, and where each one ends. A path held
// as a text of its own costs 32 bytes and an allocation besides its bytes, more than a short path itself
// (a stored list of a million two-byte children would take several times its file); here a path costs its
// bytes and four more. The blocks grow and shrink in place where the allocator can (large ones are remapped,
// not copied), so a long list read from a file is never held twice.
// It holds at most 4 GiB of path bytes and as many paths; more throws std::length_error.
class PathList {
public:
    // Yields each path as a view into the list, valid until the list changes.
    class const_iterator {
    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using reference = std::string_view;
        using pointer = void;

        const_iterator() = default;

        std::string_view operator*() const { return (*m_list)[m_index]; }
        std::string_view operator[](difference_type n) const { return (*m_list)[m_index + std::size_t(n)]; }
        const_iterator& operator++() {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        const_iterator& operator--() {
            --m_index;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator before = *this;
            --m_index;
            return before;
        }
        const_iterator& operator+=(difference_type n) {
            m_index += std::size_t(n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            m_index -= std::size_t(n);
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return difference_type(a.m_index) - difference_type(b.m_index);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.m_index == b.m_index;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.m_index <=> b.m_index;
        }

    private:
        friend class PathList;
        const_iterator(const PathList* list, std::size_t index)
            : m_list(list)
            , m_index(index) {}

        const PathList* m_list = nullptr;
        std::size_t m_index = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string_view;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;

    PathList() noexcept = default;
    PathList(std::initializer_list<std::string_view> paths);
    PathList(const PathList& other);
    PathList(PathList&& other) noexcept
        : m_bytes(other.m_bytes)
        , m_ends(other.m_ends) {
        other.m_bytes = nullptr;
        other.m_ends = nullptr;
    }
    PathList& operator=(const PathList& other);
    PathList& operator=(PathList&& other) noexcept;
    ~PathList();

    [[nodiscard]] std::size_t size() const { return m_ends ? m_ends->count : 0; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    // The bytes of all the paths together.
    [[nodiscard]] std::size_t bytes() const { return m_bytes ? m_bytes->size : 0; }

    [[nodiscard]] std::string_view operator[](std::size_t i) const {
        const std::uint32_t* ends = endsOf(m_ends);
        const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
        return {charsOf(m_bytes) + begin, ends[i] - begin};
    }
    [[nodiscard]] std::string_view front() const { return (*this)[0]; }
    [[nodiscard]] std::string_view back() const { return (*this)[size() - 1]; }
    [[nodiscard]] const_iterator begin() const { return {this, 0}; }
    [[nodiscard]] const_iterator end() const { return {this, size()}; }

    void push_back(std::string_view path);
    // Room for `paths` paths of `pathBytes` bytes in all, so that adding them allocates nothing.
    void reserve(std::size_t paths, std::size_t pathBytes = 0);
    // Empties the list; its room stays, as a vector's does.
    void clear() noexcept;
    // Gives back the room the paths do not use.
    void shrink_to_fit() noexcept;

    friend bool operator==(const PathList& a, const PathList& b);

private:
    // The head of each block, its items after it.
    struct Bytes {
        std::size_t size;
        std::size_t capacity;
    };
    struct Ends {
        std::uint32_t count;
        std::uint32_t capacity;
    };
    static const char* charsOf(const Bytes* b) { return reinterpret_cast<const char*>(b + 1); }
    static char* charsOf(Bytes* b) { return reinterpret_cast<char*>(b + 1); }
    static const std::uint32_t* endsOf(const Ends* e) {
        return reinterpret_cast<const std::uint32_t*>(e + 1);
    }
    static std::uint32_t* endsOf(Ends* e) { return reinterpret_cast<std::uint32_t*>(e + 1); }

    void growBytes(std::size_t capacity);
    void growEnds(std::size_t capacity);

    Bytes* m_bytes = nullptr;
    Ends* m_ends = nullptr;
};

} // namespace ambertrove
