/*
 * Keeps pixel counts by key in two open-addressed hash tables, one current for lookups while the
 * other waits for the next swap. SwapVisibilityTables clears the waiting table, passes it to the
 * driver interface to collect queries, then makes it current. The low two bits of a key choose one
 * of four counts in an entry, and the remaining bits identify the entry. The first lookup through
 * the driver raises a flag that other threads can poll.
 */
#include "engine/video/vid_visibility.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "engine/video/vid_driver.h"

namespace {

// The two tables and the index of the current one.
std::unique_ptr<vidVISIBILITY_TABLE> gVisibility[2];
int32_t gCurrentVisibility = 0;
// The longest search since the last clearing.
int32_t gLongestProbe = 0;
// Whether anything has looked the tables up (read by the threads that
// submit items, set by the one that looks up).
std::atomic<bool> gWanted{false};

// The index of the key's entry, or of the free entry where it would go; -1
// when a whole pass met neither.
int32_t FindSlot(const vidVISIBILITY_TABLE& table, uint64_t baseKey)
{
    // The probe below indexes up to vidVISIBILITY_ENTRIES, so a table of another size is refused.
    if (table.entries.size() != size_t(vidVISIBILITY_ENTRIES))
        return -1;
    // The division drops the low four bits: keys 0x1000 and 0x100C both start from 256 before the
    // modulo, 0x1010 from 257.
    int32_t index = int32_t((baseKey / 16) % uint64_t(vidVISIBILITY_ENTRIES));
    for (int32_t probe = 1; probe <= vidVISIBILITY_ENTRIES; ++probe) {
        const uint64_t key = table.entries[size_t(index)].key;
        // A free slot ends the search because entries are never removed singly; a hole made in a
        // run of collisions would hide the entries behind it.
        if (key == baseKey || key == vidVISIBILITY_FREE_KEY) {
            gLongestProbe = std::max(gLongestProbe, probe);
            return index;
        }
        if (++index == vidVISIBILITY_ENTRIES)
            index = 0;
    }
    gLongestProbe = vidVISIBILITY_ENTRIES;
    return -1;
}

}   // namespace

// --- the table ------------------------------------------------------------------

vidVISIBILITY_TABLE::vidVISIBILITY_TABLE() : entries(size_t(vidVISIBILITY_ENTRIES))
{
    made.reserve(size_t(vidVISIBILITY_TRACKED_MADE));
    // The fill gives every key all ones, which no search key can equal, since its low two bits are
    // clear. FindSlot needs this fill to match vidVISIBILITY_FREE_KEY.
    std::memset(entries.data(), 0xFF, entries.size() * sizeof(vidVISIBILITY_ENTRY));
}

void vidVISIBILITY_TABLE::Clear()
{
    // With every new slot noted in made, only those are wiped; once the list has overflowed it is
    // incomplete and the whole table has to be filled.
    if (madeOverflow) {
        if (!entries.empty())
            std::memset(entries.data(), 0xFF, entries.size() * sizeof(vidVISIBILITY_ENTRY));
    } else {
        for (int32_t index : made)
            std::memset(&entries[size_t(index)], 0xFF, sizeof(vidVISIBILITY_ENTRY));
    }
    made.clear();
    madeOverflow = false;
}

void vidVISIBILITY_TABLE::SetPixelTotal(int32_t pixels)
{
    pixelTotal = std::max(pixels, 0);
    // The step keeps scaled counts within 32767. For 1920 x 1080, 2073600 / 32767 + 1 gives 64,
    // and a full screen is stored as 32400.
    pixelStep = pixelTotal / 32767 + 1;
}

bool vidVISIBILITY_TABLE::Record(uint64_t key, uint32_t pixels)
{
    const uint64_t baseKey = key & ~uint64_t(3);
    const int32_t index = FindSlot(*this, baseKey);
    if (index < 0)
        return false;
    vidVISIBILITY_ENTRY& entry = entries[size_t(index)];
    // A differing key means FindSlot returned a free slot, so this entry is new and must be noted
    // for Clear.
    if (entry.key != baseKey) {
        if (made.size() < size_t(vidVISIBILITY_TRACKED_MADE))
            made.push_back(index);
        else
            madeOverflow = true;
    }
    entry.key = baseKey;
    const uint64_t step = uint64_t(std::max(pixelStep, 1));
    const uint64_t seen = std::min<uint64_t>(pixels, uint64_t(std::max(pixelTotal, 0)));
    // Rounds up, so that a single visible pixel never becomes zero: with a step of 64, 0 pixels
    // give 0, 1 gives 1 and 100 give 2. Recording the same key again replaces its count.
    entry.counts[key & 3] = uint16_t((step + seen - 1) / step);
    return true;
}

const vidVISIBILITY_ENTRY* vidVISIBILITY_TABLE::Find(uint64_t key) const
{
    const uint64_t baseKey = key & ~uint64_t(3);
    const int32_t index = FindSlot(*this, baseKey);
    // FindSlot also returns the free slot where a key would go, so the key has to be compared
    // again.
    if (index < 0 || entries[size_t(index)].key != baseKey)
        return nullptr;
    return &entries[size_t(index)];
}

int32_t vidGetLongestVisibilityProbe() { return gLongestProbe; }

// --- the two tables ---------------------------------------------------------------

vidVISIBILITY_TABLE* vidGetVisibilityTable(int32_t index)
{
    if (index < 0 || index > 1)
        return nullptr;
    return gVisibility[index].get();
}

vidVISIBILITY_TABLE* vidGetCurrentVisibilityTable() { return gVisibility[gCurrentVisibility].get(); }

void vidMakeVisibilityTables()
{
    // Replacing the tables ends the old ones, so pointers got earlier dangle, and a pixel total
    // set before does not carry over.
    for (auto& table : gVisibility)
        table = std::make_unique<vidVISIBILITY_TABLE>();
    gCurrentVisibility = 0;
    gLongestProbe = 0;
}

void vidFreeVisibilityTables()
{
    for (auto& table : gVisibility)
        table.reset();
    gCurrentVisibility = 0;
    gWanted.store(false, std::memory_order_relaxed);
}

// Relaxed order is enough for the flag alone; it publishes no other data.
bool vidVisibilityWanted() { return gWanted.load(std::memory_order_relaxed); }

void vidSetVisibilityWanted(bool wanted) { gWanted.store(wanted, std::memory_order_relaxed); }

void vidSetVisibilityPixelTotal(int32_t pixels)
{
    // Reaches only tables that exist, so it has to follow vidMakeVisibilityTables.
    for (auto& table : gVisibility) {
        if (table)
            table->SetPixelTotal(pixels);
    }
}

// --- the driver's visibility services ------------------------------------------------

void vidDRIVER::SwapVisibilityTables()
{
    const int32_t next = 1 - gCurrentVisibility;
    vidVISIBILITY_TABLE* table = gVisibility[next].get();
    if (!table)
        return;
    // Cleared before collecting, so that no entry of its earlier use survives. Without a driver
    // interface the table becomes current empty.
    table->Clear();
    gLongestProbe = 0;
    if (vidDRIVER_INTERFACE* driverInterface = GetInterface()) {
        driverInterface->CollectQueries(table);
        driverInterface->ResetQueries();
    }
    // Switched last, so lookups made during the collection still use the previous table.
    gCurrentVisibility = next;
}

void vidDRIVER::ClearVisibility()
{
    if (vidDRIVER_INTERFACE* driverInterface = GetInterface())
        driverInterface->ResetQueries();
    // Both tables lose their entries, but which one is current does not change.
    for (auto& table : gVisibility) {
        if (table)
            table->Clear();
    }
    gLongestProbe = 0;
}

const vidVISIBILITY_ENTRY* vidDRIVER::FindVisibility(uint64_t key) const
{
    // Tested first, so that repeated lookups only read the shared flag instead of writing it each
    // time.
    if (!gWanted.load(std::memory_order_relaxed))
        gWanted.store(true, std::memory_order_relaxed);
    const vidVISIBILITY_TABLE* table = vidGetCurrentVisibilityTable();
    return table ? table->Find(key) : nullptr;
}
