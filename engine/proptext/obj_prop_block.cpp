/*
 * Turns property text into a list of named blocks that can be edited and writes it back in two
 * forms. Parse reads line by line and builds the list through FindOrAdd and SetParam, which is
 * where equal names merge and later values replace earlier ones. ToText sorts a copy and writes
 * text that Parse can read again, while objPropTextToCompact parses into a temporary list and
 * prints it in text order. Indices returned by IndexOf and FindOrAdd hold only until the list is
 * sorted.
 */
#include "engine/proptext/obj_prop_block.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Largest block count sorted by pairwise exchange, which costs n(n-1)/2 comparisons: 4950 at 100
// blocks.
constexpr int EXCHANGE_SORT_LIMIT = 100;

// A line of the text as a string, cut at a NUL byte inside it.
dsSTRING LineString(const char* start, int length)
{
    const void* nul = std::memchr(start, 0, static_cast<size_t>(length));
    if (nul)
        length = static_cast<int>(static_cast<const char*>(nul) - start);
    return length > 0 ? dsSTRING(start, length) : dsSTRING();
}

void ExchangeSort(dsVECTOR<objPROP_BLOCK>& blocks)
{
    // After pass p, slot p holds the smallest name of those from p on. Blocks with equal names,
    // which AppendBlock can create, may change their relative order.
    const int n = blocks.Count();
    for (int p = 0; p + 1 < n; ++p)
        for (int q = p + 1; q < n; ++q)
            if (blocks[q].name.Compare(blocks[p].name) < 0)
                std::swap(blocks[p], blocks[q]);
}

}   // namespace

void objPROP_BLOCK_LIST::Parse(const dsSTRING& text)
{
    const char* base = text.CStr();
    const int total = text.Length();
    // The state is the slot the next line fills. For the lines "lod", "dist", "50" it runs 0, 1,
    // 2: "lod" creates the block, "dist" is only stored, and "50" sets dist=50 and returns the
    // state to 1 for another key.
    dsSTRING slots[3];   // name, key, value
    int state = 0;
    int position = 0;
    while (position < total) {
        const void* feed = std::memchr(base + position, '\n', static_cast<size_t>(total - position));
        if (!feed)
            break;   // text after the last line feed is not a line
        const int end = static_cast<int>(static_cast<const char*>(feed) - base);
        const int length = end - position;
        if (length == 0) {
            state = 0;
            // The old key and value must go, or the next block's name line would call SetParam
            // with them and give the new block a parameter of the previous one. A key still
            // waiting for its value is dropped here too.
            slots[0].Release();
            slots[1].Release();
            slots[2].Release();
        } else {
            slots[state] = LineString(base + position, length);
            // After a name this only creates the block; after a value it sets
            // the parameter.
            if (state != 1)
                SetParam(FindOrAdd(slots[0]), slots[1], slots[2]);
            state = (state == 1) ? 2 : 1;
        }
        position = end + 1;
    }
}

int objPROP_BLOCK_LIST::IndexOf(const dsSTRING& name) const
{
    for (int i = 0; i < m_blocks.Count(); ++i)
        if (m_blocks[i].name == name)
            return i;
    return -1;
}

int objPROP_BLOCK_LIST::FindOrAdd(const dsSTRING& name)
{
    const int found = IndexOf(name);
    if (found >= 0)
        return found;
    objPROP_BLOCK& block = m_blocks.PushDefault();
    block.name = name;
    return m_blocks.Count() - 1;
}

void objPROP_BLOCK_LIST::SetParam(int block, const dsSTRING& key, const dsSTRING& value)
{
    // An empty key or value could not be written back, because its empty line would end the block
    // when the text is parsed again.
    if (key.IsEmpty() || value.IsEmpty() || block < 0 || block >= m_blocks.Count())
        return;
    dsVECTOR<objPROP_PARAM>& params = m_blocks[block].params;
    for (objPROP_PARAM& param : params) {
        if (param.key == key) {
            param.value = value;
            return;
        }
    }
    params.Push(objPROP_PARAM{key, value});
}

void objPROP_BLOCK_LIST::AppendBlock(const objPROP_BLOCK_LIST& other, int index)
{
    if (index < 0 || index >= other.m_blocks.Count())
        return;
    // Since the name is not checked, the list can now hold it twice; IndexOf and FindOrAdd then
    // find the earlier block.
    m_blocks.Push(other.m_blocks[index]);
}

void objPROP_BLOCK_LIST::SortByName()
{
    if (m_blocks.Count() <= EXCHANGE_SORT_LIMIT) {
        ExchangeSort(m_blocks);
        return;
    }
    auto less = [](const objPROP_BLOCK& a, const objPROP_BLOCK& b) { return a.name.Compare(b.name) < 0; };
    std::make_heap(m_blocks.begin(), m_blocks.end(), less);
    std::sort_heap(m_blocks.begin(), m_blocks.end(), less);
    if (!std::is_sorted(m_blocks.begin(), m_blocks.end(), less))
        ExchangeSort(m_blocks);
}

dsSTRING objPROP_BLOCK_LIST::ToText() const
{
    // Sorting works on a copy, so this list keeps its order and indices.
    objPROP_BLOCK_LIST sorted(*this);
    sorted.SortByName();
    dsSTRING out;
    for (const objPROP_BLOCK& block : sorted.m_blocks) {
        out += block.name;
        out += '\n';
        for (const objPROP_PARAM& param : block.params) {
            out += param.key;
            out += '\n';
            out += param.value;
            out += '\n';
        }
        // The empty line makes the parser take the following line as a block name rather than
        // another key.
        out += '\n';
    }
    return out;
}

dsSTRING objPropTextToCompact(const dsSTRING& text)
{
    // Going through the list means repeated blocks are printed merged, unlike
    // objPROP_TEXT::FormatOneLine, which prints each block where it stands.
    objPROP_BLOCK_LIST list;
    list.Parse(text);
    dsSTRING out(128);
    for (int i = 0; i < list.Count(); ++i) {
        if (i > 0)
            out += ',';
        out += list[i].name;
        for (const objPROP_PARAM& param : list[i].params) {
            out += '|';
            out += param.key;
            out += '=';
            out += param.value;
        }
    }
    return out;
}
