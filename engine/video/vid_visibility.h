// Occlusion queries and the visibility tables.
//
// vidOCCLUSION_QUERY is a query any renderer can make through the driver
// (vidDRIVER::CreateOcclusionQuery), issue around a draw and poll for the
// number of visible pixels; the Direct3D 9 driver's form is
// d3dOCCLUSION_QUERY (d3d9/d3d_visibility.h).
//
// The visibility system: the driver interface keeps a pool of up to 4,096
// occlusion queries a frame, each tagged with a key, an object's address
// with a sub-index 0-3 in its two low bits (vidVisibilityKey). Once a
// frame vidDRIVER::SwapVisibilityTables gathers the answered queries into
// the table that was not current and makes it current, so that lookups
// (vidDRIVER::FindVisibility) see how many pixels of an object were
// visible in the previous frame.
//
// The items' queries are asked only once something looks the tables up
// (vidVisibilityWanted): until then no answer would be read, and on a
// software rasteriser every query costs a pass over the whole target's
// tiles at its start and end. A first lookup finds no entry, as for an
// object not drawn in the last frame; the queries of the frames after it
// answer the lookups that follow.
//
// A table is an open-addressed hash of 8,320 entries: an entry holds the
// base key (sub-index bits clear) and four counts, one a sub-index, in
// steps of the screen's pixels / 32,767 (so the whole screen counts at most
// 32,767); 0xFFFF means that sub-index has no answer. A free entry has
// every byte 0xFF. The search starts at (key / 16) mod 8,320 and steps to
// the next entry until it meets the key or a free entry; it gives up after
// one pass over the table, so a full table drops the record instead of
// searching for ever.
//
// The two tables are made by StartDriver and freed by StopDriver; SetMode
// sets their pixel scale. Everything runs on the thread holding the video
// lock.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int32_t vidVISIBILITY_ENTRIES = 8320;
// Queries the driver interface pools a frame.
inline constexpr int32_t vidVISIBILITY_QUERIES = 4096;
// Entries made since the last clear that a table keeps the indices of.
inline constexpr int32_t vidVISIBILITY_TRACKED_MADE = 256;
// The count of a sub-index without an answer.
inline constexpr uint16_t vidVISIBILITY_NO_ANSWER = 0xFFFF;
// The key of a free entry (all bytes 0xFF).
inline constexpr uint64_t vidVISIBILITY_FREE_KEY = ~uint64_t(0);

struct vidVISIBILITY_ENTRY {
    uint64_t key;
    uint16_t counts[4];
};

// The key of an object's query: its address with the sub-index (0-3) in
// the two low bits.
inline uint64_t vidVisibilityKey(const void* object, uint32_t subIndex)
{
    return uint64_t(reinterpret_cast<uintptr_t>(object)) | (subIndex & 3u);
}

struct vidVISIBILITY_TABLE {
    // Written through Record and Clear only (they keep `made`).
    std::vector<vidVISIBILITY_ENTRY> entries;
    int32_t pixelStep = 1;    // pixelTotal / 32767 + 1
    int32_t pixelTotal = 0;   // render width x render height of the mode
    // The indices of the entries Record made since the last Clear, while
    // they are at most vidVISIBILITY_TRACKED_MADE (then madeOverflow): a
    // frame answers a few queries, and Clear frees just their entries
    // instead of writing the whole table.
    std::vector<int32_t> made;
    bool madeOverflow = false;

    // 8,320 free entries.
    vidVISIBILITY_TABLE();
    // Every entry free.
    void Clear();
    // The pixel scale of a mode with that many rendered pixels.
    void SetPixelTotal(int32_t pixels);
    // Stores the pixels of the key's sub-index (the key's two low bits) in
    // the entry of its base key, made when missing. False, with nothing
    // stored, when the table is full.
    bool Record(uint64_t key, uint32_t pixels);
    // The entry of the key's base key; null when it was never recorded.
    const vidVISIBILITY_ENTRY* Find(uint64_t key) const;
};

// The longest search since the tables were last cleared or swapped
// (statistics only).
int32_t vidGetLongestVisibilityProbe();

// The two tables (index 0 or 1; null while no driver has started) and the
// current one. The driver makes, frees and scales them.
vidVISIBILITY_TABLE* vidGetVisibilityTable(int32_t index);
vidVISIBILITY_TABLE* vidGetCurrentVisibilityTable();
void vidMakeVisibilityTables();
void vidFreeVisibilityTables();
void vidSetVisibilityPixelTotal(int32_t pixels);

// Whether the items' occlusion queries are asked (objSubmitItems): set by
// the first lookup (vidDRIVER::FindVisibility), cleared when the tables are
// freed; tests set it either way.
bool vidVisibilityWanted();
void vidSetVisibilityWanted(bool wanted);

// An occlusion query of the driver. Made by vidDRIVER::CreateOcclusionQuery
// and deleted by vidDRIVER::DestroyOcclusionQuery.
class vidOCCLUSION_QUERY {
public:
    vidOCCLUSION_QUERY() = default;
    vidOCCLUSION_QUERY(const vidOCCLUSION_QUERY&) = delete;
    vidOCCLUSION_QUERY& operator=(const vidOCCLUSION_QUERY&) = delete;
    virtual ~vidOCCLUSION_QUERY() = default;

    // Starts counting (the answer is no longer ready).
    virtual void Begin() = 0;
    virtual void End() = 0;
    virtual bool IsReady() = 0;
    // The visible pixels: the stored answer when ready, else the device's
    // when it has one, else the previous answer.
    virtual uint32_t GetResult() = 0;
};
