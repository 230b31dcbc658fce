/*
 * Converts route tables between a byte block and per-state tables, with a map keyed by machine
 * name in between. ReadBlock parses and stores a block, Apply copies a stored list onto a
 * description's states, and fsmAppendRouteBlock writes the same layout. The reader and the writer
 * must change together, along with the version number.
 */
#include "engine/fsm/fsm_trans_cache.h"

#include <cstring>

#include "engine/ds/ds_byte_stream.h"
#include "engine/fsm/fsm_desc.h"

namespace {

// The second argument is the size in bytes and the third the element size; a short read fails.
bool ReadInt(dsBYTE_STREAM& stream, int32_t& value) { return stream.ReadElements(&value, 4, 4) == 4; }

void AppendInt(std::vector<uint8_t>& out, uint32_t value)
{
    // Lowest byte first: 0x4D534621 is written as 21 46 53 4D.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

}   // namespace

bool fsmTRANS_CACHE::ReadBlock(dsSTRID name, dsBYTE_STREAM& stream)
{
    int32_t magic = 0;
    int32_t version = 0;
    int32_t count = 0;
    if (!ReadInt(stream, magic) || uint32_t(magic) != MAGIC)
        return false;
    if (!ReadInt(stream, version) || version != VERSION)
        return false;
    // Each entry takes at least its two counts: a count beyond that is false.
    if (!ReadInt(stream, count) || count <= 0 || count > stream.GetRemainingBytes() / 8)
        return false;

    // Entries are gathered locally and moved into the map only at the end, so a block that fails
    // halfway leaves an earlier list of that name in place.
    std::vector<fsmTRANS_ENTRY> entries(static_cast<size_t>(count));
    for (fsmTRANS_ENTRY& entry : entries) {
        int32_t length = 0;
        if (!ReadInt(stream, length) || length < 0 || length > stream.GetRemainingBytes())
            return false;
        // The extra zero byte ends the text even when the stored bytes hold no zero, which strlen
        // below relies on.
        std::vector<char> text(size_t(length) + 1, 0);
        if (length > 0 && stream.ReadElements(text.data(), length, 1) != length)
            return false;
        entry.stateName = dsSTRID_TABLE::Get().Intern(text.data(), std::strlen(text.data()));
        int32_t items = 0;
        // Dividing the bytes left, rather than multiplying the count, keeps items * 3 below from
        // overflowing.
        if (!ReadInt(stream, items) || items < 0 || items > stream.GetRemainingBytes() / 3)
            return false;
        if (items > 0) {
            entry.items.resize(size_t(items));
            static_assert(sizeof(fsmTRANS_ITEM) == 3, "items are read as they lie");
            if (stream.ReadElements(entry.items.data(), items * 3, 1) != items * 3)
                return false;
        }
    }
    m_lists[name] = std::move(entries);
    return true;
}

const std::vector<fsmTRANS_ENTRY>* fsmTRANS_CACHE::Find(dsSTRID name) const
{
    // The pointer survives the adding of other names, but not Clear; a new block of the same name
    // replaces the contents behind it.
    auto it = m_lists.find(name);
    return it == m_lists.end() ? nullptr : &it->second;
}

bool fsmTRANS_CACHE::Apply(dsSTRID name, fsmSTATE_ENTRY* states, int count) const
{
    const std::vector<fsmTRANS_ENTRY>* entries = Find(name);
    // Entries match states by position only: a list of another length was
    // made for another version of the description.
    if (!entries || int(entries->size()) != count)
        return false;
    for (int j = 0; j < count; ++j) {
        const fsmTRANS_ENTRY& entry = (*entries)[size_t(j)];
        states[j].name = entry.stateName;
        // Old routes are dropped first, so applying twice does not double the table.
        states[j].routes.clear();
        for (const fsmTRANS_ITEM& item : entry.items)
            states[j].routes.push_back(fsmROUTE{item.bytes[0], item.bytes[1], item.bytes[2]});
    }
    return true;
}

fsmTRANS_CACHE& fsmTransCache()
{
    static fsmTRANS_CACHE cache;
    return cache;
}

void fsmAppendRouteBlock(const fsmSTATE_ENTRY* states, int count, std::vector<uint8_t>& out)
{
    // One state named "run" with two routes takes 12 header bytes, then 4 + 3 + 4 + 6, 29 in all.
    // With a count of 0 the block is written, but ReadBlock refuses it.
    AppendInt(out, fsmTRANS_CACHE::MAGIC);
    AppendInt(out, uint32_t(fsmTRANS_CACHE::VERSION));
    AppendInt(out, uint32_t(count));
    for (int j = 0; j < count; ++j) {
        const char* name = states[j].name.IsEmpty() ? "" : states[j].name.GetStr();
        const size_t length = std::strlen(name);
        AppendInt(out, uint32_t(length));
        out.insert(out.end(), name, name + length);
        AppendInt(out, uint32_t(states[j].routes.size()));
        for (const fsmROUTE& route : states[j].routes) {
            // The byte order must match the order in which Apply fills a fsmROUTE.
            out.push_back(route.type);
            out.push_back(route.next);
            out.push_back(route.target);
        }
    }
}
