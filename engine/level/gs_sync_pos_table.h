// The synchronised-position body table: the bodies whose positions the
// synchronised-position service keeps, sorted by address without
// duplicates. The physics system empties it when it creates and destroys
// the world.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class gsSYNC_POS_TABLE {
public:
    // Adds the body (once); false for null or one already listed.
    bool Add(const void* body);
    void Clear() { m_bodies.clear(); }
    int32_t GetCount() const { return int32_t(m_bodies.size()); }

private:
    std::vector<const void*> m_bodies;
};

gsSYNC_POS_TABLE& gsGetSyncPosTable();
