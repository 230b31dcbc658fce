// Action flags: named switches an owner (a state-machine property) raises
// for whoever reads its mask.
//
// Flag names are registered once in one global list. Each owner keeps its
// own list of the flags it met, in the order it met them, and a 64-bit
// mask: a flag's bit is its position in the owner's list, so only an
// owner's first 64 flags have one; later ones are registered and listed
// but set no bit.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_strid.h"

class fsmACTION_FLAGS {
public:
    static constexpr int32_t MAX_BITS = 64;

    // The flag's index in the global list, registered when missing; -1
    // for the null id.
    static int32_t Register(dsSTRID name);
    // The global list's name of the index; the null id for none.
    static dsSTRID GlobalName(int32_t index);

    // The flag's position in this owner's list, appended (and registered)
    // when missing; -1 for the null id.
    int32_t IndexOf(dsSTRID name);
    // Sets the flag's bit; false when it has none (the null id, or past the
    // first 64 of the list).
    bool Set(dsSTRID name);
    // Whether the flag is listed and its bit set.
    bool IsSet(dsSTRID name) const;
    uint64_t GetMask() const { return m_mask; }
    void ClearMask() { m_mask = 0; }
    int32_t Count() const { return int32_t(m_indices.size()); }

private:
    std::vector<int32_t> m_indices;   // into the global list
    uint64_t m_mask = 0;
};
