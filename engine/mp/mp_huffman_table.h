// A Huffman code table over the values of one value statistics object.
//
// Collect takes every (value, count) entry of the statistics under their
// lock; the leaves are sorted by ascending count, equal counts in the
// value's order (HUFFMAN_ORDER<T>: unsigned or signed integers, text byte
// by byte, string ids by their text, records by mpComparePackedStructures),
// so every machine builds the same table from the same statistics. Build
// joins them with the two-queue method: the first two leaves, then each
// time the two lightest of the next leaf and the next inner node, the leaf
// first on equal weights; the root is the last inner node, whose left child
// is reached with the bit 0. A one-leaf table codes its value as the single
// bit 0 (the root has no right child).
//
// Codes have no length limit of their own (up to the number of leaves
// less one). Leaves are found through a hash map. Decode walks from the
// root, one bit a step; a code that runs past the stream's data or into a
// missing child is refused (false), and nothing is read outside the
// stream's buffer or the tree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_packed_structure.h"
#include "engine/net/net_message_id.h"

namespace mp {

// The value order of tied leaves and the hash key of each value type.
template <class T>
struct HUFFMAN_ORDER {
    using KEY = T;
    static bool Less(const T& a, const T& b) { return a < b; }
    static KEY Key(const T& v) { return v; }
};
template <>
struct HUFFMAN_ORDER<dsSTRING> {
    using KEY = std::string;
    static bool Less(const dsSTRING& a, const dsSTRING& b) { return std::strcmp(a.CStr(), b.CStr()) < 0; }
    static KEY Key(const dsSTRING& v) { return std::string(v.CStr(), size_t(v.Length())); }
};
template <>
struct HUFFMAN_ORDER<dsSTRID> {
    using KEY = const char*;
    // The text, not the interned address, which differs between machines.
    static bool Less(const dsSTRID& a, const dsSTRID& b)
    {
        return std::strcmp(a.GetStr() ? a.GetStr() : "", b.GetStr() ? b.GetStr() : "") < 0;
    }
    static KEY Key(const dsSTRID& v) { return v.GetStr(); }
};
template <>
struct HUFFMAN_ORDER<net::MESSAGE_ID> {
    using KEY = int32_t;
    static bool Less(const net::MESSAGE_ID& a, const net::MESSAGE_ID& b) { return a.id < b.id; }
    static KEY Key(const net::MESSAGE_ID& v) { return v.id; }
};
template <>
struct HUFFMAN_ORDER<mpPACKED_STRUCTURE> {
    using KEY = uint32_t;
    static bool Less(const mpPACKED_STRUCTURE& a, const mpPACKED_STRUCTURE& b)
    {
        const mpPACKED_STRUCTURE_RECORD* ra = a.GetRecord();
        const mpPACKED_STRUCTURE_RECORD* rb = b.GetRecord();
        if (!ra || !rb)
            return !ra && rb;
        return mpComparePackedStructures(*ra, *rb) < 0;
    }
    static KEY Key(const mpPACKED_STRUCTURE& v) { return v.handle; }
};

template <class T>
class HUFFMAN_TABLE {
public:
    struct NODE {
        int32_t left = -1;     // -1 for a leaf
        int32_t right = -1;    // -1 for a leaf and the root of a one-leaf table
        int32_t parent = -1;   // -1 for the root
        uint32_t weight = 0;
        T value{};
    };

    HUFFMAN_TABLE() = default;
    virtual ~HUFFMAN_TABLE() = default;

    bool IsEmpty() const { return m_root < 0; }
    int GetLeafCount() const { return m_leafCount; }
    const NODE& GetLeaf(int i) const { return m_nodes[size_t(i)]; }
    // The longest code: the depth of leaf 0 (the lightest).
    int GetMaxCodeLength() const { return m_maxLength; }

    void Clear()
    {
        m_nodes.clear();
        m_index.clear();
        m_codes.clear();
        m_codeStart.clear();
        m_root = -1;
        m_leafCount = 0;
        m_maxLength = 0;
    }

    // Collect and Build from the statistics, under their lock; an empty
    // table for none or no entry.
    void BuildFrom(dsSTATISTICS<T>& statistics)
    {
        std::vector<std::pair<T, uint32_t>> entries;
        {
            dsLOCK_GUARD guard(&statistics.GetLock());
            auto& table = statistics.GetTable();
            entries.reserve(size_t(table.Count()));
            for (auto it = table.begin(); it != table.end(); ++it)
                entries.emplace_back(it.Key(), uint32_t(it.Value()));
        }
        Build(entries);
    }

    // The table of the entries (distinct values).
    void Build(std::vector<std::pair<T, uint32_t>> entries)
    {
        Clear();
        if (entries.empty())
            return;
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            if (a.second != b.second)
                return a.second < b.second;
            return HUFFMAN_ORDER<T>::Less(a.first, b.first);
        });
        const int32_t n = int32_t(entries.size());
        m_leafCount = n;
        m_nodes.reserve(size_t(2 * n));
        for (const auto& [value, weight] : entries) {
            NODE leaf;
            leaf.weight = weight;
            leaf.value = value;
            m_nodes.push_back(leaf);
        }
        if (n == 1) {
            Join(0, -1);
        } else {
            Join(0, 1);
            int32_t l = 2;   // next leaf
            int32_t i = n;   // next inner node
            auto innerLeft = [&] { return i < int32_t(m_nodes.size()); };
            for (;;) {
                const bool leavesLeft = l < n;
                if (!leavesLeft && !innerLeft())
                    break;
                int32_t first;
                if (!leavesLeft || (innerLeft() && m_nodes[size_t(i)].weight < m_nodes[size_t(l)].weight))
                    first = i++;
                else
                    first = l++;
                const bool leavesNow = l < n;
                if (!leavesNow && !innerLeft())
                    break;
                int32_t second;
                if (!leavesNow)
                    second = i++;
                else if (!innerLeft())
                    second = l++;
                else if (m_nodes[size_t(i)].weight < m_nodes[size_t(l)].weight)
                    second = i++;
                else
                    second = l++;
                Join(first, second);
            }
        }
        m_root = int32_t(m_nodes.size()) - 1;
        // The codes, root first, once per table.
        m_codeStart.resize(size_t(n) + 1);
        std::vector<uint8_t> path;
        for (int32_t leaf = 0; leaf < n; ++leaf) {
            m_codeStart[size_t(leaf)] = uint32_t(m_codes.size());
            path.clear();
            for (int32_t at = leaf; m_nodes[size_t(at)].parent >= 0; at = m_nodes[size_t(at)].parent)
                path.push_back(m_nodes[size_t(m_nodes[size_t(at)].parent)].right == at ? 1 : 0);
            m_codes.insert(m_codes.end(), path.rbegin(), path.rend());
            m_index.emplace(HUFFMAN_ORDER<T>::Key(m_nodes[size_t(leaf)].value), leaf);
        }
        m_codeStart[size_t(n)] = uint32_t(m_codes.size());
        m_maxLength = int(m_codeStart[1] - m_codeStart[0]);
    }

    // The leaf of the value, or -1.
    int FindLeaf(const T& value) const
    {
        const auto it = m_index.find(HUFFMAN_ORDER<T>::Key(value));
        return it == m_index.end() ? -1 : it->second;
    }
    int GetCodeLength(int leaf) const { return int(m_codeStart[size_t(leaf) + 1] - m_codeStart[size_t(leaf)]); }
    // The code's bits, root first.
    const uint8_t* GetCode(int leaf) const { return m_codes.data() + m_codeStart[size_t(leaf)]; }

    // Writes the leaf's code.
    void WriteCode(ds::BIT_STREAM& stream, int leaf) const
    {
        const uint8_t* bits = GetCode(leaf);
        const int length = GetCodeLength(leaf);
        for (int k = 0; k < length; ++k)
            stream.Write(bits[k], 1);
    }

    // Reads a code and gives its leaf's value; false (out unchanged) for a
    // code that runs past the stream or into a missing child, or an empty
    // table. The stream is then spoiled (its overflow flag set), since
    // nothing after a bad code can be read: the message is dropped.
    bool Decode(ds::BIT_STREAM& stream, T& out) const
    {
        if (m_root < 0)
            return Spoil(stream);
        const uint64_t end = uint64_t(stream.GetCapacity()) * 8;
        int32_t at = m_root;
        while (m_nodes[size_t(at)].left >= 0) {
            if (stream.IsOverflow() || uint64_t(stream.GetBitPos()) >= end)
                return Spoil(stream);
            uint32_t bit = 0;
            if (!stream.Read(bit, 1))
                return Spoil(stream);
            const int32_t next = bit ? m_nodes[size_t(at)].right : m_nodes[size_t(at)].left;
            if (next < 0)
                return Spoil(stream);
            at = next;
        }
        out = m_nodes[size_t(at)].value;
        return true;
    }

    // Sets the stream's overflow flag (a read past its end); false.
    static bool Spoil(ds::BIT_STREAM& stream)
    {
        if (!stream.IsOverflow()) {
            stream.SetBitPos(stream.GetCapacity() * 8);
            uint32_t bit = 0;
            (void)stream.Read(bit, 1);
        }
        return false;
    }

private:
    // Appends the inner node over the two (the second may be -1).
    void Join(int32_t left, int32_t right)
    {
        NODE inner;
        inner.left = left;
        inner.right = right;
        inner.weight = m_nodes[size_t(left)].weight + (right >= 0 ? m_nodes[size_t(right)].weight : 0);
        const int32_t index = int32_t(m_nodes.size());
        m_nodes.push_back(inner);
        m_nodes[size_t(left)].parent = index;
        if (right >= 0)
            m_nodes[size_t(right)].parent = index;
    }

    std::vector<NODE> m_nodes;   // the leaves, then the inner nodes
    std::unordered_map<typename HUFFMAN_ORDER<T>::KEY, int32_t> m_index;
    std::vector<uint8_t> m_codes;
    std::vector<uint32_t> m_codeStart;
    int32_t m_root = -1;
    int32_t m_leafCount = 0;
    int m_maxLength = 0;
};

}   // namespace mp
