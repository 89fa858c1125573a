/*
 * Keeps a scanned file tree as a flat array of fixed-size records, with every name's text in one
 * shared string and the rarer values a record cannot hold in a side map of Extras keyed by record
 * index. A path is resolved one component at a time through an open-addressed hash index keyed on
 * (parent record, name); paths that are not plain absolute ones become detached records, found by
 * their whole text in a separate map. Folders get an Aggregate holding their totals and child
 * list. While building, a child list is a run of consecutive records until a child arrives out of
 * order; then it becomes a linked list, which a finish call flattens into one shared array.
 * Records are added with ensurePath, addRecord or appendScanned and filled by setNode, totals are
 * summed by rollUpTotals, and children() answers nothing until the build is finished.
 */
#include "model/NodeTable.hpp"

#include "base/PathText.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace ambertrove {

// Values for one record that its fixed fields cannot hold. The record's kHasExtras flag says
// whether any figure here is meant; a long name's length may be kept without that flag, because
// storedName reads it directly from the map.
struct NodeTable::Extras {
    std::optional<std::string> pathField;
    bool parentOverridden = false;
    std::optional<std::string> parentField;
    std::optional<std::int64_t> ownLogical;
    std::optional<std::int64_t> ownAllocated;
    std::optional<FileIdentity> identity;
    std::optional<Date> created;
    std::optional<Date> modified;
    std::optional<Date> accessed;
    std::uint32_t nameLength = 0; // of a name too long for the record

    // Whether anything but the name's length is kept.
    [[nodiscard]] bool holdsFigures() const {
        // Decides whether setNode leaves kHasExtras set. parentField is covered by
        // parentOverridden, and nameLength is left out because it is read whatever the flag says.
        return pathField || parentOverridden || ownLogical || ownAllocated || identity || created ||
               modified || accessed;
    }
    // Resets every figure but keeps the long name's length, since the name's text stays in the
    // shared string and still needs it.
    void clearFigures() {
        const std::uint32_t length = nameLength;
        *this = Extras{};
        nameLength = length;
    }
};

namespace {

// A time as one number: Unix seconds in the high 34 bits (signed, about 272 years either side of 1970)
// and nanoseconds in the low 30.
constexpr int kNanoBits = 30;
// Seconds must lie in [-2^33, 2^33) to fill the 34 high bits, which together with the 30
// nanosecond bits make exactly 64.
constexpr std::int64_t kStampSecondsLimit = std::int64_t(1) << 33;

// Fails without writing `out` when either part is out of range. For example, seconds 1 and nanos 5
// pack to 2^30 + 5 = 1073741829; seconds -1 and nanos 5 pack to -2^30 + 5, which the arithmetic
// shift in stampSeconds floors back to -1 while the mask in stampNanos returns 5.
bool packStamp(std::int64_t seconds, std::int64_t nanos, std::int64_t& out) {
    if (nanos < 0 || nanos >= (std::int64_t(1) << kNanoBits) || seconds < -kStampSecondsLimit ||
        seconds >= kStampSecondsLimit)
        return false;
    out = seconds * (std::int64_t(1) << kNanoBits) + nanos;
    return true;
}
std::int64_t stampSeconds(std::int64_t stamp) {
    return stamp >> kNanoBits;
}
std::int64_t stampNanos(std::int64_t stamp) {
    return stamp & ((std::int64_t(1) << kNanoBits) - 1);
}

// A whole-second date from 1970 to 2106 fits a record's 32 bits.
bool packSeconds(Date date, std::uint32_t& out) {
    // Turns the date's seconds since the reference date into Unix seconds; the negated comparison
    // also rejects NaN.
    const double unix = date.sinceReferenceDate + double(Date::kUnixOffset);
    if (!(unix >= 0 && unix < 4294967296.0))
        return false;
    const auto seconds = static_cast<std::uint32_t>(unix);
    // The round trip rejects fractional seconds: a date half a second past a whole second
    // truncates to that second, no longer compares equal, and is then kept in Extras rather than
    // in the record.
    if (double(std::int64_t(seconds) - Date::kUnixOffset) != date.sinceReferenceDate)
        return false;
    out = seconds;
    return true;
}
// The same 32-bit range as packSeconds, for the integer seconds a scan reports.
bool packUnixSeconds(std::int64_t unix, std::uint32_t& out) {
    if (unix < 0 || unix > std::int64_t(UINT32_MAX))
        return false;
    out = static_cast<std::uint32_t>(unix);
    return true;
}
Date dateOfSeconds(std::uint32_t seconds) {
    return Date{double(std::int64_t(seconds) - Date::kUnixOffset)};
}

} // namespace

// A plain path starts with '/', has no trailing '/' unless it is "/" itself, and has no empty
// component. "/a/b" and "/" pass; "a", "/a/" and "/a//b" fail and are stored as detached records.
bool isPlainAbsolutePath(std::string_view path) {
    if (path.empty() || path.front() != '/')
        return false;
    if (path.size() == 1)
        return true;
    if (path.back() == '/')
        return false;
    return path.find("//") == std::string_view::npos;
}

// Record 0 is the root. Its 16 slots are the least indexCapacityFor ever gives.
NodeTable::NodeTable() {
    m_records.emplace_back(); // "/": a placeholder until a scan of "/" makes it a node
    m_slots.assign(16, kNoNode);
}

// Copies every member; the Extras map is held through a pointer and is copied into a new one so
// the two tables share nothing.
NodeTable::NodeTable(const NodeTable& o)
    : m_records(o.m_records)
    , m_aggregates(o.m_aggregates)
    , m_names(o.m_names)
    , m_childList(o.m_childList)
    , m_slots(o.m_slots)
    , m_nodeCount(o.m_nodeCount)
    , m_building(o.m_building)
    , m_indexDeferred(o.m_indexDeferred)
    , m_linked(o.m_linked)
    , m_nextSibling(o.m_nextSibling)
    , m_lastChild(o.m_lastChild)
    , m_detached(o.m_detached)
    , m_extras(o.m_extras ? std::make_unique<std::unordered_map<NodeIndex, Extras>>(*o.m_extras) : nullptr) {}

// Builds the whole copy before touching this table, so a throwing copy leaves it unchanged.
NodeTable& NodeTable::operator=(const NodeTable& o) {
    if (this != &o) {
        NodeTable copy(o);
        *this = std::move(copy);
    }
    return *this;
}

NodeTable::NodeTable(NodeTable&&) noexcept = default;
NodeTable& NodeTable::operator=(NodeTable&&) noexcept = default;
NodeTable::~NodeTable() = default;

// ---- names and the path index -----------------------------------------------------------------

std::uint32_t NodeTable::storeName(std::string_view name) {
    // Name offsets are 32-bit, so the text is refused before it is appended if the store would
    // grow past what an offset can reach.
    if (m_names.size() + name.size() > UINT32_MAX)
        throw std::length_error("The scan's names exceed 4 GiB.");
    const auto offset = static_cast<std::uint32_t>(m_names.size());
    m_names.append(name.data(), name.size());
    return offset;
}

// Names shorter than kLongName keep their length in the record's 16-bit field. Longer ones get
// kLongName there as a marker, and their true length goes into Extras.
void NodeTable::setName(Record& r, NodeIndex i, std::string_view name) {
    r.nameOffset = storeName(name);
    if (name.size() < kLongName) {
        r.nameLength = static_cast<std::uint16_t>(name.size());
        return;
    }
    r.nameLength = kLongName;
    if (!m_extras)
        m_extras = std::make_unique<std::unordered_map<NodeIndex, Extras>>();
    (*m_extras)[i].nameLength = static_cast<std::uint32_t>(name.size());
}

// For a detached record the stored name is its whole path text.
std::string_view NodeTable::storedName(NodeIndex i) const {
    const Record& r = m_records[i];
    std::size_t length = r.nameLength;
    if (length == kLongName)
        length = m_extras->at(i).nameLength;
    return {m_names.data() + r.nameOffset, length};
}

// Mixes the parent into the name's hash, so the same name under different folders usually lands in
// different slots.
std::size_t NodeTable::hashOf(NodeIndex parent, std::string_view name) const {
    const std::size_t h = std::hash<std::string_view>{}(name);
    return h ^ (std::size_t(parent) * 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

// Any number of slots, not only powers of two: the index is sized to its records.
std::size_t NodeTable::slotOf(std::size_t hash) const {
    return slotOf(hash, m_slots.size());
}

// Spreads the hash with a multiplicative constant, then maps it to [0, capacity) by keeping the
// high 64 bits of a 128-bit product. For example, a mixed value of 2^63 with 16 slots gives slot
// 8, without needing a power-of-two size or a division.
std::size_t NodeTable::slotOf(std::size_t hash, std::size_t capacity) {
    __extension__ using Wide = unsigned __int128;
    const std::uint64_t mixed = std::uint64_t(hash) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>((static_cast<Wide>(mixed) * capacity) >> 64);
}

// A detached record answers the last component of its stored path; record 0 answers "/" whatever
// text it stores.
std::string_view NodeTable::name(NodeIndex i) const {
    const std::string_view stored = storedName(i);
    if (m_records[i].flags & kDetached)
        return PathText::name(stored);
    if (i == 0)
        return "/";
    return stored;
}

// Returns the record named `name` whose tree parent is `parent`, detached records excluded. It
// needs no node flag, so ensurePath also finds its own placeholders.
NodeIndex NodeTable::findChild(NodeIndex parent, std::string_view name) const {
    if (m_indexDeferred) {
        // No index yet: a search of the parent's children, or of every record when the lists are linked
        // (correct but slow; builders that defer look nothing up).
        const auto matches = [&](NodeIndex i) {
            const Record& r = m_records[i];
            return r.parent == parent && !(r.flags & kDetached) && storedName(i) == name;
        };
        // Children added by addRecord join no child list, so a miss in the parent's list still
        // falls through to the full scan.
        if (!m_linked) {
            NodeIndex found = kNoNode;
            if (parent < m_records.size())
                forEachChild(parent, [&](NodeIndex c) {
                    if (found == kNoNode && matches(c))
                        found = c;
                });
            if (found != kNoNode)
                return found;
        }
        // The scan starts at 1 because the root never matches as a child.
        for (NodeIndex i = 1; i < m_records.size(); ++i)
            if (matches(i))
                return i;
        return kNoNode;
    }
    const std::size_t capacity = m_slots.size();
    // Linear probing that wraps at the end. It always reaches an empty slot because growIndex
    // keeps the table below three quarters full.
    for (std::size_t s = slotOf(hashOf(parent, name));; s = s + 1 == capacity ? 0 : s + 1) {
        const NodeIndex candidate = m_slots[s];
        if (candidate == kNoNode)
            return kNoNode;
        const Record& r = m_records[candidate];
        if (r.parent == parent && !(r.flags & kDetached) && storedName(candidate) == name)
            return candidate;
    }
}

// The caller must make room first (growIndex). Nothing checks for a duplicate of the same parent
// and name.
void NodeTable::insertIntoIndex(NodeIndex i) {
    const Record& r = m_records[i];
    const std::size_t capacity = m_slots.size();
    std::size_t s = slotOf(hashOf(r.parent, storedName(i)));
    while (m_slots[s] != kNoNode)
        s = s + 1 == capacity ? 0 : s + 1;
    m_slots[s] = i;
}

// Slots for `records` at three quarters full.
std::size_t NodeTable::indexCapacityFor(std::size_t records) const {
    // For 30 records this gives 30 + 10 + 1 = 41 slots, about 73% full; small tables get 16.
    return std::max<std::size_t>(16, records + records / 3 + 1);
}

// Refills the index with `capacity` slots.
void NodeTable::rebuildIndex(std::size_t capacity) {
    // The old slots go first: the two are never held at once.
    m_slots = RecordArray<NodeIndex>();
    m_slots = indexSlots(capacity);
}

// An index of `capacity` slots over the records, made without changing the table. Records are placed
// grouped by their home slot, so that the writes sweep the slots once instead of jumping about them; each
// record goes into its group with its home slot, so that placing them reads nothing out of order either
// (at millions of records, a lookup of the home slot by record misses the cache every time).
RecordArray<NodeIndex> NodeTable::indexSlots(std::size_t capacity) const {
    // A counting sort by home slot. The slots are split into at most 4096 groups so the count
    // array stays small; then the records are probed into place group by group.
    RecordArray<NodeIndex> slots;
    slots.assign(capacity, kNoNode);
    // Chooses a shift so that capacity >> shift is at most 4096. With 41 slots each group is one
    // slot; with 10000 slots the shift is 2 and a group spans four slots.
    unsigned shift = 0;
    while ((capacity >> shift) > 4096)
        ++shift;
    std::vector<std::uint32_t> home(m_records.size(), 0);
    // One extra entry because counts are kept one group ahead and turned into starts by the prefix
    // sum; another because (capacity-1) >> shift can reach capacity >> shift.
    std::vector<NodeIndex> groupStart((capacity >> shift) + 2, 0);
    NodeIndex indexed = 0;
    // The root and detached records are never indexed, so they are neither counted nor placed.
    for (NodeIndex i = 1; i < m_records.size(); ++i) {
        const Record& r = m_records[i];
        if (r.flags & kDetached)
            continue;
        home[i] = static_cast<std::uint32_t>(slotOf(hashOf(r.parent, storedName(i)), capacity));
        ++groupStart[(home[i] >> shift) + 1];
        ++indexed;
    }
    for (std::size_t g = 1; g < groupStart.size(); ++g)
        groupStart[g] += groupStart[g - 1];
    // The home slot in the high half, the record in the low.
    std::vector<std::uint64_t> order(indexed);
    // Each record is written at its group's next free position, moving that group's start forward;
    // after the loop each start has reached where the next group begins.
    for (NodeIndex i = 1; i < m_records.size(); ++i)
        if (!(m_records[i].flags & kDetached))
            order[groupStart[home[i] >> shift]++] = std::uint64_t(home[i]) << 32 | i;
    // Frees the home array before the probing pass so its memory is not held alongside the slots.
    std::vector<std::uint32_t>().swap(home);
    // Placement order within a group does not matter: probing only fills empty slots, so every
    // record stays reachable from its home slot without a gap.
    for (const std::uint64_t placed : order) {
        std::size_t s = static_cast<std::size_t>(placed >> 32);
        while (slots[s] != kNoNode)
            s = s + 1 == capacity ? 0 : s + 1;
        slots[s] = static_cast<NodeIndex>(placed);
    }
    return slots;
}

// Checks whether one more record would pass three quarters of the slots, and if so rebuilds for
// twice the records so growth is spread out. With 16 slots and 12 records, 13 × 4 = 52 > 48, so it
// rebuilds with indexCapacityFor(24) = 33 slots.
void NodeTable::growIndex() {
    if ((m_records.size() + 1) * 4 > m_slots.size() * 3)
        rebuildIndex(indexCapacityFor(2 * m_records.size()));
}

// Has effect only while building; the index is then filled once by completeIndex or installIndex
// instead of after each record.
void NodeTable::deferIndex() {
    m_indexDeferred = m_building;
}

void NodeTable::completeIndex() {
    if (!m_indexDeferred)
        return;
    m_indexDeferred = false;
    rebuildIndex(indexCapacityFor(m_records.size()));
}

// Builds the slots for the current records without changing the table, so they can be made apart
// from it and handed to installIndex.
RecordArray<NodeIndex> NodeTable::pathIndex() const {
    return indexSlots(indexCapacityFor(m_records.size()));
}

// Accepts only slots made by pathIndex for this table's current records, after building has ended
// with the index still deferred.
void NodeTable::installIndex(RecordArray<NodeIndex> slots) {
    if (!m_indexDeferred || m_building || slots.size() != indexCapacityFor(m_records.size()))
        throw std::logic_error("An index installed into a table it was not made for.");
    m_slots = std::move(slots);
    m_indexDeferred = false;
}

// Reserves one more record for the root. The names get about 12 bytes each, and the index is
// resized now only when it is not deferred.
void NodeTable::reserve(std::size_t n) {
    m_records.reserve(n + 1);
    if (m_building && m_linked) {
        m_nextSibling.reserve(n + 1);
        m_lastChild.reserve(n + 1);
    }
    m_names.reserve(n * 12);
    if (!m_indexDeferred && (n + 1) * 4 > m_slots.size() * 3)
        rebuildIndex(indexCapacityFor(n));
}

// Stops one short of kNoNode so that value stays free as the "no record" marker. While lists are
// linked, the sibling arrays grow in step with the records.
NodeIndex NodeTable::pushRecord(const Record& r) {
    if (m_records.size() >= kNoNode - 1)
        throw std::length_error("The scan has too many entries.");
    const auto index = static_cast<NodeIndex>(m_records.size());
    m_records.push_back(r);
    if (m_building && m_linked) {
        m_nextSibling.push_back(kNoNode);
        m_lastChild.push_back(kNoNode);
    }
    return index;
}

// The new record is not a node (its flags are zero) until setNode fills it, and it joins no child
// list. The index is grown before the push so the insert has room.
NodeIndex NodeTable::addRecord(NodeIndex parent, std::string_view name) {
    if (!m_indexDeferred)
        growIndex();
    Record r;
    r.parent = parent;
    const NodeIndex index = pushRecord(r);
    setName(m_records[index], index, name);
    if (!m_indexDeferred)
        insertIntoIndex(index);
    return index;
}

// Returns the record for `path`, creating placeholders for components that are missing. "/" gives
// 0; for "/a/b" the loop takes "a" (positions 1 to 2), then "b". A path that is not plain gets one
// detached record per distinct text, reused on later calls.
NodeIndex NodeTable::ensurePath(std::string_view path) {
    if (!isPlainAbsolutePath(path)) {
        if (auto it = m_detached.find(std::string(path)); it != m_detached.end())
            return it->second;
        Record r;
        r.flags = kDetached;
        const NodeIndex index = pushRecord(r);
        setName(m_records[index], index, path);
        m_detached.emplace(std::string(path), index);
        return index;
    }
    NodeIndex current = 0;
    std::size_t pos = 1;
    while (pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(pos, end - pos);
        NodeIndex next = findChild(current, component);
        if (next == kNoNode)
            next = addRecord(current, component);
        current = next;
        pos = end + 1;
    }
    return current;
}

// Resolves a path as ensurePath does but creates nothing, and answers kNoNode for a record not yet
// made a node by setNode.
NodeIndex NodeTable::find(std::string_view path) const {
    NodeIndex current = kNoNode;
    if (!isPlainAbsolutePath(path)) {
        // Skips building a std::string for the lookup when there are no detached records.
        if (m_detached.empty())
            return kNoNode;
        auto it = m_detached.find(std::string(path));
        current = it == m_detached.end() ? kNoNode : it->second;
    } else {
        current = 0;
        std::size_t pos = 1;
        while (pos < path.size() && current != kNoNode) {
            std::size_t end = path.find('/', pos);
            if (end == std::string_view::npos)
                end = path.size();
            current = findChild(current, path.substr(pos, end - pos));
            pos = end + 1;
        }
    }
    return current != kNoNode && (m_records[current].flags & kIsNode) ? current : kNoNode;
}

// ---- paths -------------------------------------------------------------------------------------

void NodeTable::appendPath(NodeIndex i, std::string& out) const {
    // Collects the chain from the record up to the root, the deepest 256 in the fixed array and
    // any records nearer the root in `deep`, then writes from the root down. For /a/b/c the chain
    // is c, b, a and the output is "/a/b/c".
    const Record& r = m_records[i];
    if (r.flags & kDetached) {
        out.append(storedName(i));
        return;
    }
    if (i == 0) {
        out.push_back('/');
        return;
    }
    NodeIndex chain[256];
    std::size_t depth = 0;
    std::vector<NodeIndex> deep; // paths deeper than the fixed chain
    for (NodeIndex c = i; c != 0; c = m_records[c].parent) {
        if (depth < 256)
            chain[depth++] = c;
        else
            deep.push_back(c);
    }
    for (auto it = deep.rbegin(); it != deep.rend(); ++it) {
        out.push_back('/');
        out.append(storedName(*it));
    }
    while (depth > 0) {
        out.push_back('/');
        out.append(storedName(chain[--depth]));
    }
}

std::string NodeTable::path(NodeIndex i) const {
    std::string out;
    appendPath(i, out);
    return out;
}

// ---- node values -------------------------------------------------------------------------------

const NodeTable::Extras* NodeTable::extras(NodeIndex i) const {
    // Reports nothing unless the record's flag says figures are kept, so an entry that holds only
    // a long name's length is not returned.
    if (!(m_records[i].flags & kHasExtras) || !m_extras)
        return nullptr;
    auto it = m_extras->find(i);
    return it == m_extras->end() ? nullptr : &it->second;
}

// Marks the record; setNode clears the flag again when no figure is left.
NodeTable::Extras& NodeTable::mutableExtras(NodeIndex i) {
    if (!m_extras)
        m_extras = std::make_unique<std::unordered_map<NodeIndex, Extras>>();
    m_records[i].flags |= kHasExtras;
    return (*m_extras)[i];
}

// Creates an aggregate on first use and seeds it with what the record already implies: its logical
// size, and a file count of 1 for a node that is not a directory.
NodeTable::Aggregate& NodeTable::aggregateOf(NodeIndex i) {
    Record& r = m_records[i];
    if (r.aggregate == kNoAggregate) {
        if (m_aggregates.size() >= kNoAggregate)
            throw std::length_error("The scan has too many entries.");
        Aggregate a;
        // What the record derived so far.
        a.size = r.logicalSize;
        a.fileCount = (r.flags & (kIsNode | kDirectory)) == kIsNode ? 1 : 0;
        r.aggregate = static_cast<std::uint32_t>(m_aggregates.size());
        m_aggregates.push_back(a);
    }
    return m_aggregates[r.aggregate];
}

// An override wins, and an override without parent text means the node has no parent.
bool NodeTable::hasParent(NodeIndex i) const {
    if (const Extras* e = extras(i); e && e->parentOverridden)
        return e->parentField.has_value();
    return m_records[i].flags & kHasParent;
}

// An overriding parent is resolved by path lookup. A tree parent counts only once it has been made
// a node.
NodeIndex NodeTable::parentNode(NodeIndex i) const {
    if (const Extras* e = extras(i); e && e->parentOverridden)
        return e->parentField ? find(*e->parentField) : kNoNode;
    const Record& r = m_records[i];
    if (!(r.flags & kHasParent) || r.parent == kNoNode)
        return kNoNode;
    return (m_records[r.parent].flags & kIsNode) ? r.parent : kNoNode;
}

// A child range is either a run of consecutive records (no array, start record, count) or a slice
// of the shared child list, depending on whether finishing built that list.
NodeTable::ChildRange NodeTable::children(NodeIndex i) const {
    const Aggregate* a = aggregate(i);
    if (m_building || !a || a->childCount == 0)
        return {};
    if (m_childList.empty())
        return {nullptr, a->childStart, a->childCount};
    return {m_childList.data() + a->childStart, 0, a->childCount};
}

// Identity kept whole in Extras wins. Otherwise it is rebuilt from the record, taking the size
// from the aggregate, which keeps the identity's size while a folder's logicalSize holds summed
// totals.
FileIdentity NodeTable::identity(NodeIndex i) const {
    if (const Extras* e = extras(i); e && e->identity)
        return *e->identity;
    const Record& r = m_records[i];
    FileIdentity id;
    id.device = r.device;
    id.inode = r.inode;
    const Aggregate* a = aggregate(i);
    id.size = a ? a->size : r.logicalSize;
    id.modifiedSeconds = stampSeconds(r.modifiedStamp);
    id.modifiedNanos = stampNanos(r.modifiedStamp);
    id.changedSeconds = stampSeconds(r.changedStamp);
    id.changedNanos = stampNanos(r.changedStamp);
    id.mode = r.mode;
    id.linkCount = r.linkCount;
    return id;
}

// A date kept aside wins; otherwise the record's whole seconds are used.
Date NodeTable::NodeRef::createdDate() const {
    if (m_record->flags & kHasExtras)
        if (const Extras* e = m_table->extras(m_index); e && e->created)
            return *e->created;
    return dateOfSeconds(m_record->createdSeconds);
}

Date NodeTable::NodeRef::accessedDate() const {
    if (m_record->flags & kHasExtras)
        if (const Extras* e = m_table->extras(m_index); e && e->accessed)
            return *e->accessed;
    return dateOfSeconds(m_record->accessedSeconds);
}

// A node's modification date is its identity's seconds unless it is kept aside.
Date NodeTable::NodeRef::modifiedDate() const {
    // Tried in order: an explicit date, the seconds of an identity kept aside, then the record's
    // stamp. Only whole seconds are used, so nanoseconds never reach the date.
    if (m_record->flags & kHasExtras)
        if (const Extras* e = m_table->extras(m_index)) {
            if (e->modified)
                return *e->modified;
            if (e->identity)
                return Date::fromUnixSeconds(e->identity->modifiedSeconds);
        }
    return Date::fromUnixSeconds(stampSeconds(m_record->modifiedStamp));
}

// Own sizes default to the record's sizes for a file and to 0 for a folder. Figures only an
// aggregate holds are 0 when there is none.
NodeData NodeTable::data(NodeIndex i) const {
    const Record& r = m_records[i];
    const Extras* e = extras(i);
    const Aggregate* a = aggregate(i);
    const NodeRef ref(*this, i);
    NodeData d;
    d.isDirectory = r.flags & kDirectory;
    d.isSymbolicLink = r.flags & kSymbolicLink;
    d.isCloudPlaceholder = r.flags & kCloudPlaceholder;
    d.logicalSize = r.logicalSize;
    d.allocatedSize = r.allocatedSize;
    d.ownLogicalSize = (e && e->ownLogical) ? *e->ownLogical : (d.isDirectory ? 0 : r.logicalSize);
    d.ownAllocatedSize = (e && e->ownAllocated) ? *e->ownAllocated : (d.isDirectory ? 0 : r.allocatedSize);
    d.compressedSavings = a ? a->compressedSavings : 0;
    d.fileCount = ref.fileCount();
    d.folderCount = a ? a->folderCount : 0;
    d.created = ref.createdDate();
    d.modified = ref.modifiedDate();
    d.accessed = ref.accessedDate();
    d.identity = identity(i);
    return d;
}

// A node may report a path other than its tree key; the key is still what find uses.
std::string NodeTable::nodePath(NodeIndex i) const {
    if (const Extras* e = extras(i); e && e->pathField)
        return *e->pathField;
    return path(i);
}

bool NodeTable::nodePathIsKey(NodeIndex i) const {
    const Extras* e = extras(i);
    return !e || !e->pathField;
}

// The parent comes from an override when there is one, from the tree parent only when kHasParent
// is set, and otherwise stays empty.
DiskNode NodeTable::makeNode(NodeIndex i, bool withChildren) const {
    DiskNode n;
    static_cast<NodeData&>(n) = data(i);
    n.path = nodePath(i);
    const Extras* e = extras(i);
    if (e && e->parentOverridden)
        n.parent = e->parentField;
    else if (m_records[i].flags & kHasParent)
        n.parent = path(m_records[i].parent);
    if (!withChildren)
        return n;
    // Room for children of one-byte names below this path; longer ones make the list grow a few times.
    n.children.reserve(childCount(i), childCount(i) * (n.path.size() + 2));
    // Each child is listed by its tree path, not by any reported path kept aside.
    forEachChild(i, [&](NodeIndex c) { n.children.push_back(path(c)); });
    return n;
}

std::optional<DiskNode> NodeTable::node(std::string_view path) const {
    const NodeIndex i = find(path);
    if (i == kNoNode)
        return std::nullopt;
    return makeNode(i);
}

// Fills record `i` from `d`. The node count rises only the first time a record becomes a node.
// Values the record can hold are written to it and the rest go into Extras.
void NodeTable::setNode(NodeIndex i, const NodeData& d, bool hasParent) {
    if (!(m_records[i].flags & kIsNode))
        ++m_nodeCount;
    {
        Record& r = m_records[i];
        // Of the old flags only kDetached survives; kHasParent is set only when the record
        // actually has a tree parent.
        std::uint16_t flags = static_cast<std::uint16_t>(r.flags & kDetached) | kIsNode;
        if (d.isDirectory)
            flags |= kDirectory;
        if (d.isSymbolicLink)
            flags |= kSymbolicLink;
        if (d.isCloudPlaceholder)
            flags |= kCloudPlaceholder;
        if (hasParent && r.parent != kNoNode)
            flags |= kHasParent;
        r.flags = flags;
        r.logicalSize = d.logicalSize;
        r.allocatedSize = d.allocatedSize;
        const FileIdentity& id = d.identity;
        r.device = id.device;
        r.inode = id.inode;
        r.mode = id.mode;
        r.linkCount = id.linkCount;
    }
    // Figures from an earlier call are dropped so that none survive re-derivation; the entry goes
    // entirely unless it still holds a long name's length.
    if (m_extras)
        if (auto it = m_extras->find(i); it != m_extras->end()) {
            it->second.clearFigures();
            if (it->second.nameLength == 0)
                m_extras->erase(it);
        }

    const FileIdentity& id = d.identity;
    std::int64_t modifiedStamp = 0, changedStamp = 0;
    // Both stamps must fit; otherwise both record stamps are zeroed and the whole identity is kept
    // in Extras, where identity() reads it first.
    const bool identityFits = packStamp(id.modifiedSeconds, id.modifiedNanos, modifiedStamp) &&
                              packStamp(id.changedSeconds, id.changedNanos, changedStamp);
    m_records[i].modifiedStamp = identityFits ? modifiedStamp : 0;
    m_records[i].changedStamp = identityFits ? changedStamp : 0;
    if (!identityFits)
        mutableExtras(i).identity = id;
    // A scanned node's modification date is its identity's seconds, so the record keeps them once.
    std::int64_t sinceReference = 0;
    // The date is left out only when it equals the identity's seconds exactly. With
    // modifiedSeconds 1000 that means 1000 - kUnixOffset; a fractional or different date, or a
    // subtraction that overflows, is kept in Extras.
    const bool modifiedDerives =
        !__builtin_sub_overflow(id.modifiedSeconds, Date::kUnixOffset, &sinceReference) &&
        double(sinceReference) == d.modified.sinceReferenceDate;
    if (!modifiedDerives)
        mutableExtras(i).modified = d.modified;
    std::uint32_t seconds = 0;
    if (packSeconds(d.created, seconds))
        m_records[i].createdSeconds = seconds;
    else
        mutableExtras(i).created = d.created;
    if (packSeconds(d.accessed, seconds))
        m_records[i].accessedSeconds = seconds;
    else
        mutableExtras(i).accessed = d.accessed;

    const std::int64_t derivedLogical = d.isDirectory ? 0 : d.logicalSize;
    const std::int64_t derivedAllocated = d.isDirectory ? 0 : d.allocatedSize;
    // Own sizes equal to what data() derives (the sizes for a file, 0 for a folder) need no
    // storage.
    if (d.ownLogicalSize != derivedLogical || d.ownAllocatedSize != derivedAllocated) {
        Extras& e = mutableExtras(i);
        e.ownLogical = d.ownLogicalSize;
        e.ownAllocated = d.ownAllocatedSize;
    }
    // Looks the entry up directly rather than through extras(), because the flag may still be set
    // from this or an earlier call.
    if (const Extras* e = m_extras ? [&]() -> const Extras* {
            auto it = m_extras->find(i);
            return it == m_extras->end() ? nullptr : &it->second;
        }()
        : nullptr;
        !e || !e->holdsFigures())
        m_records[i].flags &= static_cast<std::uint16_t>(~kHasExtras);

    // Figures a file derives need no aggregate; a folder always has one.
    const std::int64_t derivedFiles = d.isDirectory ? 0 : 1;
    // A plain file whose identity size equals its logical size, with one file, no folders and no
    // savings, gets no aggregate. Once an aggregate exists it is always refreshed.
    if (d.isDirectory || m_records[i].aggregate != kNoAggregate || id.size != d.logicalSize ||
        d.fileCount != derivedFiles || d.folderCount != 0 || d.compressedSavings != 0) {
        Aggregate& a = aggregateOf(i);
        a.size = id.size;
        a.fileCount = d.fileCount;
        a.folderCount = d.folderCount;
        a.compressedSavings = d.compressedSavings;
    }
}

// The given parent text becomes the tree parent only when it spells that parent's path exactly;
// otherwise it is stored as an override. An absent parent leaves kHasParent clear and stores no
// override.
void NodeTable::setNode(NodeIndex i, const NodeData& data, const std::optional<std::string>& parent,
                        std::string_view nodePath) {
    const NodeIndex treeParent = m_records[i].parent;
    bool parentMatches = false;
    if (parent.has_value() && treeParent != kNoNode) {
        std::string treeParentPath;
        appendPath(treeParent, treeParentPath);
        parentMatches = *parent == treeParentPath;
    }
    setNode(i, data, parentMatches);
    if (parent.has_value() && !parentMatches) {
        Extras& e = mutableExtras(i);
        e.parentOverridden = true;
        e.parentField = parent;
    }
    std::string key;
    appendPath(i, key);
    // The reported path is kept aside only when it differs from the tree key.
    if (nodePath != key)
        mutableExtras(i).pathField = std::string(nodePath);
}

// Appends a scanned entry under `parent`. Common cases fill the record directly; anything the
// record cannot derive takes the general route through addRecord and setNode.
NodeIndex NodeTable::appendScanned(NodeIndex parent, std::string_view name, const FileStatus& status,
                                   bool repeat) {
    Record r;
    r.parent = parent;
    const bool isDirectory = status.isDirectory();
    // A negative size is clamped to 0, and a folder's logical size starts at 0 so that totals can
    // be added to it.
    const std::int64_t logical = isDirectory ? 0 : std::max<std::int64_t>(status.size, 0);
    std::int64_t allocated = 0;
    // Allocated bytes are blocks of 512, saturating at INT64_MAX, and 0 when `repeat` is set.
    if (!isDirectory && !repeat && status.blocks > 0)
        allocated = status.blocks > INT64_MAX / 512 ? INT64_MAX : status.blocks * 512;
    // Odd entries are long names, dataless entries, negative sizes, compressed files whose size
    // exceeds their allocation (the savings need an aggregate), and times that do not pack. The
    // packing calls write into `r`; on the odd route `r` is not used.
    const bool odd = name.size() >= kLongName || status.isDataless ||
                     (!isDirectory && logical != status.size) ||
                     (!isDirectory && status.isCompressed && logical > allocated) ||
                     !packStamp(status.modifiedSeconds, status.modifiedNanos, r.modifiedStamp) ||
                     !packStamp(status.changedSeconds, status.changedNanos, r.changedStamp) ||
                     !packUnixSeconds(status.birthSeconds, r.createdSeconds) ||
                     !packUnixSeconds(status.accessedSeconds, r.accessedSeconds);
    if (odd) [[unlikely]] {
        // The general way, for what the record does not derive.
        const NodeIndex index = addRecord(parent, name);
        setNode(index,
                NodeData::fromStatus(FileIdentity::fromStatus(status), status,
                                     repeat ? std::optional<std::int64_t>(0) : std::nullopt),
                true);
        appendChild(parent, index);
        return index;
    }
    if (!m_indexDeferred)
        growIndex();
    r.flags = kIsNode | (parent != kNoNode ? kHasParent : 0) | (isDirectory ? kDirectory : 0) |
              (status.isSymbolicLink() ? kSymbolicLink : 0);
    r.mode = static_cast<std::uint16_t>(status.mode);
    // The link count saturates at 65535 to fit 16 bits.
    r.linkCount = static_cast<std::uint16_t>(status.linkCount > 65535u ? 65535u : status.linkCount);
    r.device = status.device;
    r.inode = status.inode;
    r.logicalSize = logical;
    r.allocatedSize = allocated;
    r.nameOffset = storeName(name);
    r.nameLength = static_cast<std::uint16_t>(name.size());
    const NodeIndex index = pushRecord(r);
    ++m_nodeCount;
    // A folder keeps its own status size in the aggregate, since its record's logicalSize will
    // hold the summed totals.
    if (isDirectory)
        aggregateOf(index).size = status.size;
    if (!m_indexDeferred)
        insertIntoIndex(index);
    appendChild(parent, index);
    return index;
}

// ---- totals and children -----------------------------------------------------------------------

void NodeTable::addToTotals(NodeIndex folder, NodeIndex child) {
    // The child adds itself to the folder count when it is a directory, on top of the folders it
    // already contains.
    const NodeRef c(*this, child);
    addToTotals(folder, c.logicalSize(), c.allocatedSize(), c.compressedSavings(), c.fileCount(),
                c.folderCount() + (c.isDirectory() ? 1 : 0));
}

// Sizes and savings saturate rather than overflow; the counts are plain sums.
void NodeTable::addToTotals(NodeIndex folder, std::int64_t logical, std::int64_t allocated,
                            std::int64_t savings, std::int64_t files, std::int64_t folders) {
    Aggregate& a = aggregateOf(folder);
    Record& f = m_records[folder];
    f.logicalSize = saturatingAdd(f.logicalSize, logical);
    f.allocatedSize = saturatingAdd(f.allocatedSize, allocated);
    a.compressedSavings = saturatingAdd(a.compressedSavings, savings);
    a.fileCount += files;
    a.folderCount += folders;
}

// Walks from the last record down to first + 1. Children are appended after their parents, so each
// record's totals are complete before they are added to its parent. Placeholders and parentless
// records add nothing.
void NodeTable::rollUpTotals(NodeIndex first) {
    for (NodeIndex i = static_cast<NodeIndex>(m_records.size()); i-- > first + 1;) {
        const Record& r = m_records[i];
        if ((r.flags & (kIsNode | kHasParent)) == (kIsNode | kHasParent))
            addToTotals(r.parent, i);
    }
}

// Converts every run-form child list into the linked form, indexing both arrays by record: each
// run member points to the next, and the parent remembers the last.
void NodeTable::linkChildren() {
    m_linked = true;
    m_nextSibling.assign(m_records.size(), kNoNode);
    m_lastChild.assign(m_records.size(), kNoNode);
    for (NodeIndex i = 0; i < m_records.size(); ++i) {
        const Aggregate* a = aggregate(i);
        if (!a || a->childCount == 0)
            continue;
        for (std::uint32_t k = 0; k + 1 < a->childCount; ++k)
            m_nextSibling[a->childStart + k] = a->childStart + k + 1;
        m_lastChild[i] = a->childStart + a->childCount - 1;
    }
}

// While lists are runs, a child extends its parent's run only when it is the very next record. A
// parent holding children 5 and 6 accepts 7; 9 instead links all lists, and from then on every
// child is appended through the links.
void NodeTable::appendChild(NodeIndex parent, NodeIndex child) {
    Aggregate& a = aggregateOf(parent);
    if (!m_linked) {
        if (a.childCount == 0) {
            a.childStart = child;
            a.childCount = 1;
            return;
        }
        if (child == a.childStart + a.childCount) {
            ++a.childCount;
            return;
        }
        linkChildren();
    }
    if (a.childCount == 0)
        a.childStart = child;
    else
        m_nextSibling[m_lastChild[parent]] = child;
    m_lastChild[parent] = child;
    m_nextSibling[child] = kNoNode;
    ++a.childCount;
}

// Ends building and frees the arrays used only while it lasted, trimming the rest to size.
void NodeTable::releaseBuildingState() {
    m_building = false;
    m_linked = false;
    std::vector<NodeIndex>().swap(m_nextSibling);
    std::vector<NodeIndex>().swap(m_lastChild);
    m_records.shrink_to_fit();
    m_aggregates.shrink_to_fit();
    m_names.shrink_to_fit();
}

// Builds any deferred index, then fixes the child lists. Calling it again does nothing.
void NodeTable::finish() {
    if (!m_building)
        return;
    completeIndex();
    finishLists();
}

// Leaves a deferred index unbuilt so it can be made with pathIndex and given to installIndex,
// which accepts it only after building has ended.
void NodeTable::finishLeavingIndex() {
    if (m_building)
        finishLists();
}

// Run-form lists stay as they are, with no shared array. Linked lists are copied into one array in
// record order, and each childStart becomes an offset into it, empty lists included.
void NodeTable::finishLists() {
    m_childList.clear();
    if (m_linked) {
        std::size_t total = 0;
        for (const Aggregate& a : m_aggregates)
            total += a.childCount;
        m_childList.reserve(total);
        for (NodeIndex i = 0; i < m_records.size(); ++i) {
            if (m_records[i].aggregate == kNoAggregate)
                continue;
            Aggregate& a = m_aggregates[m_records[i].aggregate];
            const auto start = static_cast<std::uint32_t>(m_childList.size());
            if (a.childCount)
                for (NodeIndex c = a.childStart; c != kNoNode; c = m_nextSibling[c])
                    m_childList.push_back(c);
            a.childStart = start;
        }
    }
    m_childList.shrink_to_fit();
    releaseBuildingState();
}

// Rebuilds every child list from (owner, child) pairs in listed order. A first pass counts them
// and keeps the run form if each owner's children are consecutive records: (1,2),(1,3),(2,4) stay
// runs, while (1,2),(1,4) do not. Otherwise offsets are laid out by aggregate order and a second
// pass fills each slice.
template <class Pairs> void NodeTable::listPairs(const Pairs& pairs) {
    completeIndex();
    for (Aggregate& a : m_aggregates)
        a.childCount = 0;
    // Lists that are each a run of consecutive records need no list of their own.
    bool runs = true;
    for (const auto& [owner, child] : pairs) {
        Aggregate& a = aggregateOf(owner);
        if (a.childCount == 0)
            a.childStart = child;
        else if (child != a.childStart + a.childCount)
            runs = false;
        ++a.childCount;
    }
    m_childList.clear();
    if (!runs) {
        std::uint32_t offset = 0;
        for (Aggregate& a : m_aggregates) {
            a.childStart = offset;
            offset += a.childCount;
        }
        m_childList.assign(pairs.size(), kNoNode);
        std::vector<std::uint32_t> fill(m_aggregates.size(), 0);
        for (const auto& [owner, child] : pairs) {
            const std::uint32_t a = m_records[owner].aggregate;
            m_childList[m_aggregates[a].childStart + fill[a]++] = child;
        }
    }
}

// The pairs are released as soon as the lists are built, before trimming, to lower the peak
// memory.
void NodeTable::finish(std::vector<std::pair<NodeIndex, NodeIndex>> childPairs) {
    listPairs(childPairs);
    childPairs.clear();
    childPairs.shrink_to_fit();
    m_childList.shrink_to_fit();
    releaseBuildingState();
}

void NodeTable::finish(RecordArray<ListedChild> listed) {
    listPairs(listed);
    listed = RecordArray<ListedChild>();
    m_childList.shrink_to_fit();
    releaseBuildingState();
}

// ---- comparison and accounting -----------------------------------------------------------------

std::optional<std::pair<NodeIndex, NodeIndex>> NodeTable::misplacedChild() const {
    // Finds the first (owner, child) pair whose child's effective parent is not the owner, or
    // nothing if every listed node agrees.
    for (NodeIndex i = 0; i < m_records.size(); ++i) {
        const Aggregate* a = aggregate(i);
        if (!a || a->childCount == 0 || !(m_records[i].flags & kIsNode))
            continue;
        for (const NodeIndex c : children(i)) {
            const Record& r = m_records[c];
            // The common case, read off the record: a node whose tree parent, which it names, is the owner.
            if (!(r.flags & kIsNode) ||
                ((r.flags & (kHasParent | kHasExtras)) == kHasParent && r.parent == i))
                continue;
            if (parentNode(c) != i)
                return std::pair{i, c};
        }
    }
    return std::nullopt;
}

// Matches nodes by path, so the two tables may order their records differently; every node here
// must equal the node at the same path in `other`.
bool NodeTable::sameNodes(const NodeTable& other) const {
    if (size() != other.size())
        return false;
    for (NodeIndex i = 0; i < m_records.size(); ++i) {
        if (!(m_records[i].flags & kIsNode))
            continue;
        const NodeIndex j = other.find(path(i));
        if (j == kNoNode || !(makeNode(i) == other.makeNode(j)))
            return false;
    }
    return true;
}

// An estimate from container capacities, plus a fixed allowance per map entry for the maps' own
// bookkeeping.
std::size_t NodeTable::memoryBytes() const {
    std::size_t bytes = m_records.capacity() * sizeof(Record) + m_aggregates.capacity() * sizeof(Aggregate) +
                        m_names.capacity() + m_childList.capacity() * sizeof(NodeIndex) +
                        m_slots.capacity() * sizeof(NodeIndex) +
                        (m_nextSibling.capacity() + m_lastChild.capacity()) * sizeof(NodeIndex);
    for (const auto& [path, index] : m_detached)
        bytes += path.capacity() + 48;
    if (m_extras)
        bytes += m_extras->size() * (sizeof(Extras) + 32);
    return bytes;
}

} // namespace ambertrove
