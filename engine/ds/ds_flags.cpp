/*
 * Maps interned names to flag numbers and reads and writes flag sets through them. A name passes
 * through fsmNameIndex into one shared table, which finds or appends it, and the number it returns
 * picks the bit to set; GetNames goes back from bits to names. Numbers follow the order of first
 * registration, so that order decides which names fit below a set's 512 flags.
 */
#include "engine/ds/ds_flags.h"

#include <algorithm>
#include <atomic>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"
#include "engine/os/os_log_output.h"

namespace {

// One bit per 16-bit flag number: set once its ignored write was logged.
std::atomic<uint32_t> gBeyondLogged[65536 / 32];

uintptr_t IdValue(dsSTRID id) { return reinterpret_cast<uintptr_t>(id.GetStr()); }

uint32_t SlotHash(dsSTRID id)
{
    // Equal ids share one address, so hashing the pointer is enough; the product's high half is
    // returned because callers mask off all but the low bits.
    uint64_t v = IdValue(id);
    v ^= v >> 29;
    v *= 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(v >> 32);
}

}   // namespace

void dsFlagBeyondSet(uint32_t flag)
{
    uint32_t word = (flag >> 5) & (65536 / 32 - 1);
    uint32_t bit = 1u << (flag & 31);
    // fetch_or returns the earlier word, so when threads race on one number a single caller logs
    // it. Flag 600 uses word 18, bit 24; numbers above 0xFFFF return unlogged.
    if (flag > 0xFFFF || gBeyondLogged[word].fetch_or(bit, std::memory_order_relaxed) & bit)
        return;
    osLogOutput("flag set: flag %u ('%s') is beyond the %d flags a set holds; its writes are ignored", flag,
                fsmNameTable().GetName(static_cast<int>(flag)).GetStr(), STRID_FLAGS::CAPACITY);
}

void STRID_FLAGS::FromNameList(const dsSTRID* names, int count)
{
    ClearAll();
    for (int i = 0; i < count; ++i) {
        int index = fsmNameIndex(names[i]);
        if (index >= 0)
            Set(static_cast<uint32_t>(index));
    }
}

void STRID_FLAGS::SetName(dsSTRID name)
{
    const int index = fsmNameIndex(name);
    // Checking the range here keeps a number beyond the set from reaching Set, which would log it.
    if (index >= 0 && index < CAPACITY)
        Set(static_cast<uint32_t>(index));
}

void STRID_FLAGS::ReadNameValues(const dsDATA* values, int count)
{
    for (int i = 0; i < count; ++i) {
        dsSTRING text;
        if (!values[i].GetString(text, dsCONV_EXPLICIT))
            text = dsSTRING();
        int index = fsmNameIndex(dsSTRID(text));
        if (index >= 0)
            Set(static_cast<uint32_t>(index));
    }
}

dsVECTOR<dsSTRID> STRID_FLAGS::GetNames() const
{
    dsVECTOR<dsSTRID> names;
    names.Reserve(16);
    const fsmNAME_TABLE& table = fsmNameTable();
    for (int flag = 0; flag < CAPACITY; ++flag)
        if (Test(static_cast<uint32_t>(flag)))
            names.Push(table.GetName(flag));
    // Sorting puts the null ids next to each other, which the single pass below relies on to drop
    // repeats.
    std::sort(names.Data(), names.Data() + names.Count(), [](dsSTRID a, dsSTRID b) { return IdValue(a) < IdValue(b); });
    // Numbers are unique per name, so only numbers no name holds yet (they
    // all read as the null id) can repeat.
    int kept = 0;
    for (int i = 0; i < names.Count(); ++i)
        if (kept == 0 || names[kept - 1] != names[i])
            names[kept++] = names[i];
    names.Resize(kept);
    return names;
}

fsmNAME_TABLE::fsmNAME_TABLE()
{
    // The slots must exist before Index runs, since Find probes them; their count stays a power of
    // two for the masks.
    Rehash(64);
    Index(dsSTRID());
}

fsmNAME_TABLE::~fsmNAME_TABLE() = default;

void fsmNAME_TABLE::Rehash(int32_t slots)
{
    m_slots.Clear();
    m_slots.Resize(slots, 0u);
    uint32_t mask = static_cast<uint32_t>(slots - 1);
    for (int32_t i = 0; i < m_names.Count(); ++i) {
        uint32_t at = SlotHash(m_names[i]) & mask;
        while (m_slots[at])
            at = (at + 1) & mask;
        m_slots[at] = static_cast<uint32_t>(i + 1);
    }
}

int fsmNAME_TABLE::Find(dsSTRID name) const
{
    uint32_t mask = static_cast<uint32_t>(m_slots.Count() - 1);
    // Probing ends at a free slot, which exists because at most half are taken.
    for (uint32_t at = SlotHash(name) & mask; m_slots[at]; at = (at + 1) & mask)
        if (m_names[m_slots[at] - 1] == name)
            return static_cast<int>(m_slots[at] - 1);
    return -1;
}

int fsmNAME_TABLE::Index(dsSTRID name)
{
    int found = Find(name);
    if (found >= 0)
        return found;
    if (m_names.Count() >= MAX_NAMES) {
        if (!m_fullLogged)
            osLogOutput("state-machine names: the list holds %d names; '%s' and later new names are refused", MAX_NAMES,
                        name.GetStr());
        m_fullLogged = true;
        return -1;
    }
    int index = m_names.Push(name);
    // Keep the slots at most half taken.
    if (m_names.Count() * 2 > m_slots.Count())
        Rehash(m_slots.Count() * 2);
    else {
        uint32_t mask = static_cast<uint32_t>(m_slots.Count() - 1);
        uint32_t at = SlotHash(name) & mask;
        while (m_slots[at])
            at = (at + 1) & mask;
        m_slots[at] = static_cast<uint32_t>(index + 1);
    }
    return index;
}

fsmNAME_TABLE& fsmNameTable()
{
    static fsmNAME_TABLE table;
    return table;
}

int fsmNameIndex(dsSTRID name) { return fsmNameTable().Index(name); }
