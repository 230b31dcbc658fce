// txmNAME_INDEX: the texture manager's hash index of its textures by name,
// without regard to case, beside the name-sorted table (which keeps the walk
// order and the holes of removed textures).
//
// Keys are the textures' own names (a texture's name never changes while it
// is registered); a name is hashed folded to lower case byte by byte, so a
// lookup allocates nothing. Open addressing with linear probing; removal
// shifts the following entries back, so there are no tombstones. The table
// grows by doubling and stays at most half full.
//
// Main thread only, like the manager.
#pragma once

#include <cstdint>

class txmTEXTURE;

class txmNAME_INDEX {
public:
    txmNAME_INDEX() = default;
    ~txmNAME_INDEX();
    txmNAME_INDEX(const txmNAME_INDEX&) = delete;
    txmNAME_INDEX& operator=(const txmNAME_INDEX&) = delete;

    // The hash of a name folded to lower case (ASCII letters only, as the
    // table's order compares them).
    static uint32_t Hash(const char* name);

    // The texture of a name, null when none is indexed.
    txmTEXTURE* Find(const char* name) const;
    // Indexes a texture under its name; a name already indexed is left as
    // it is (false).
    bool Insert(txmTEXTURE* texture);
    // Removes a texture (by pointer); false when it is not indexed.
    bool Remove(const txmTEXTURE* texture);
    void Clear();
    int32_t Count() const { return m_count; }

private:
    struct SLOT {
        uint32_t hash;
        txmTEXTURE* texture;   // null: empty
    };
    // The slot holding name (hash h), or the empty slot where it would go.
    uint32_t Probe(const char* name, uint32_t h) const;
    void Grow();

    SLOT* m_slots = nullptr;
    uint32_t m_mask = 0;   // capacity - 1; capacity 0 before the first insertion
    int32_t m_count = 0;
};
