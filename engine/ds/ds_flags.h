// Flag sets indexed by flag numbers, and the name list that numbers them.
//
// STRID_FLAGS holds 512 flags in sixteen 32-bit words; flag n is bit n mod 32
// of word n / 32. Flag numbers are 16-bit and handed out per interned flag
// name by the state-machine name list (fsmNameIndex below), so a number may
// lie beyond the set: such a flag tests false, and setting or clearing it
// changes nothing (the first write of each such number is logged once).
//
// The name list lives here, below the state machines that own it, so that
// flag sets reach it without a link cycle: entry i is the name whose flag
// number is i; it never shrinks and holds no duplicates. Entry 0 is the
// empty name (the no-name value). It holds at most 65,535 names (numbers
// 0 to 65,534); a new name past that is refused and logged once.
//
// dsFLAGS64 is a 64-bit flag set held as two 32-bit masks.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class dsDATA;

// Logs the first write of a flag number beyond a flag set (once per number).
void dsFlagBeyondSet(uint32_t flag);

struct STRID_FLAGS {
    static constexpr int WORDS = 16;
    static constexpr int CAPACITY = WORDS * 32;

    uint32_t words[WORDS] = {};

    static constexpr int Capacity() { return CAPACITY; }

    bool Test(uint32_t flag) const { return flag < CAPACITY && (words[flag >> 5] >> (flag & 31) & 1u) != 0; }
    void Set(uint32_t flag)
    {
        if (flag < CAPACITY)
            words[flag >> 5] |= 1u << (flag & 31);
        else
            dsFlagBeyondSet(flag);
    }
    void Clear(uint32_t flag)
    {
        if (flag < CAPACITY)
            words[flag >> 5] &= ~(1u << (flag & 31));
        else
            dsFlagBeyondSet(flag);
    }
    void ClearAll() { std::memset(words, 0, sizeof words); }

    // Clears the set, then sets the one flag.
    void FromName(uint32_t flag)
    {
        ClearAll();
        Set(flag);
    }
    void Assign(const STRID_FLAGS& other) { std::memcpy(words, other.words, sizeof words); }

    // Clears the set, then sets the flag of every name, registering names
    // that are new in the name list.
    void FromNameList(const dsVECTOR<dsSTRID>& names) { FromNameList(names.Data(), names.Count()); }
    void FromNameList(const dsSTRID* names, int count);
    // Sets the flag of one name (registered when new) when its number has a
    // place in the set; a name beyond it is left out.
    void SetName(dsSTRID name);

    // Sets the flag of every element of a parameter-script array (a psARRAY)
    // read as text: a number gives its digits, an element that does not read
    // as text the empty name. Names are registered; flags already set stay.
    template <class ARRAY>
    requires requires(const ARRAY& array) { array.GetElements(); }
    void ReadNames(const ARRAY& array)
    {
        const auto* elements = array.GetElements();   // dsVECTOR<dsDATA>
        if (elements)
            ReadNameValues(elements->Data(), elements->Count());
    }
    void ReadNameValues(const dsDATA* values, int count);

    // The names of the set flags, sorted by id value (the interned text's
    // address), without duplicates.
    dsVECTOR<dsSTRID> GetNames() const;

    bool IsEmpty() const
    {
        for (uint32_t w : words)
            if (w)
                return false;
        return true;
    }

    // True when the two sets share a flag.
    bool Intersects(const STRID_FLAGS& other) const
    {
        for (int i = 0; i < WORDS; ++i)
            if (words[i] & other.words[i])
                return true;
        return false;
    }

    // True when every flag of other is in this set.
    bool Contains(const STRID_FLAGS& other) const
    {
        for (int i = 0; i < WORDS; ++i)
            if ((words[i] & other.words[i]) != other.words[i])
                return false;
        return true;
    }

    // Clears the set, then sets flags a and b.
    void MakeTwo(uint32_t a, uint32_t b)
    {
        ClearAll();
        Set(a);
        Set(b);
    }

    STRID_FLAGS& operator|=(const STRID_FLAGS& other)
    {
        for (int i = 0; i < WORDS; ++i)
            words[i] |= other.words[i];
        return *this;
    }

    bool operator==(const STRID_FLAGS& other) const { return std::memcmp(words, other.words, sizeof words) == 0; }
};

struct dsFLAGS64 {
    uint32_t low = 0;
    uint32_t high = 0;

    // True when the set shares a bit with (lowMask, highMask).
    bool TestAny(uint32_t lowMask, uint32_t highMask) const { return ((low & lowMask) | (high & highMask)) != 0; }
};

// The state-machine name list (see the head of this file). A separate list
// may be made for tools and tests; the engine's own is fsmNameTable().
class fsmNAME_TABLE {
public:
    // At most this many names: numbers 0 to MAX_NAMES - 1 fit 16 bits with
    // 0xFFFF left over as "no number".
    static constexpr int MAX_NAMES = 65535;

    // Holds the empty name at 0.
    fsmNAME_TABLE();
    ~fsmNAME_TABLE();
    fsmNAME_TABLE(const fsmNAME_TABLE&) = delete;
    fsmNAME_TABLE& operator=(const fsmNAME_TABLE&) = delete;

    // The number of the name, appending it when new; -1 when it is new and
    // the list is full (logged once per list).
    int Index(dsSTRID name);
    // The number of the name, or -1 when it is not in the list.
    int Find(dsSTRID name) const;
    // The name of a number; the null id for a number not in the list.
    dsSTRID GetName(int index) const { return index >= 0 && index < m_names.Count() ? m_names[index] : dsSTRID(); }

    int Count() const { return m_names.Count(); }
    const dsVECTOR<dsSTRID>& GetNames() const { return m_names; }

private:
    void Rehash(int32_t slots);

    dsVECTOR<dsSTRID> m_names;
    // Open addressing over the names' addresses: slot holds number + 1, 0 free.
    dsVECTOR<uint32_t> m_slots;
    bool m_fullLogged = false;
};

// The engine's name list, created on first use.
fsmNAME_TABLE& fsmNameTable();
// The number of a name in the engine's list, registering it when new; -1
// when the list is full.
int fsmNameIndex(dsSTRID name);
