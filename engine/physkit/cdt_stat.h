// The collision statistics: one global object that knows the level it
// counts for. It keeps a reference to the level's name text (not a copy:
// a later level's name is seen without a new binding) and derives the
// path of its per-level file from it: the name's folder and base name with
// the extension "cdt".
//
// What it counts is the level's static collision: how often its trees
// were built, how often they came whole from the static collision cache,
// and how many static objects the last build took. The counts live in a
// file of the level in the user's cache folder, beside the static
// collision cache (GetCachePath), never beside the data: Load reads it
// when it exists, Save writes it when told to (the physics system at the
// world's destruction).
//
// The file is text, one "key = value" line each of "builds", "cacheBuilds"
// and "objects" (decimal, 0 .. 2^31-1). A line that is not one of these
// is dropped with a line on the error output (osErrorOutput); a file over
// 4 KiB is not read.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ds/ds_string.h"

// The largest statistics file read.
inline constexpr int32_t cdtSTAT_MAX_FILE = 4096;

struct cdtSTAT_COUNTS {
    int32_t builds = 0;        // static collision builds of the level
    int32_t cacheBuilds = 0;   // of those, the ones whose trees all came from the cache
    int32_t objects = 0;       // static objects the last build took

    bool operator==(const cdtSTAT_COUNTS&) const = default;
};

class cdtSTAT {
public:
    // The text stays the caller's and must outlive the binding (null: none).
    // The counts are not changed: Load reads the level's.
    void BindLevelName(const char* levelName) { m_levelName = levelName; }
    const char* GetLevelName() const { return m_levelName; }
    // "FOLDER/BASE.cdt" of the bound name ("levels/demo.lvl" gives
    // "levels/demo.cdt", "demo" gives "demo.cdt"); empty without a name or
    // for an empty one.
    dsSTRING GetFilePath() const;
    // The file in the user's cache folder: "collision_stats/BASE-KEY.cdt",
    // BASE the file path's base name (letters, digits, '_' and '-', at most
    // 64), KEY the CRC-32 of the whole file path in hex, so that a name's
    // folders ("..", a root) never lead out of the cache folder; "" without
    // a file path or a cache folder.
    std::string GetCachePath() const;

    // The counts become those of the level's file, or zeros when there is
    // none (false) or it is unreadable; dropped lines say so on stderr.
    bool Load();
    // Writes the counts to the level's file (folders made, the old file
    // kept whole on failure); false without a path or when the write fails.
    bool Save() const;
    // One build of the static collision: its objects, and whether every
    // tree came from the cache.
    void CountBuild(int32_t objects, bool fromCache);

    const cdtSTAT_COUNTS& GetCounts() const { return m_counts; }
    void SetCounts(const cdtSTAT_COUNTS& counts) { m_counts = counts; }

private:
    const char* m_levelName = nullptr;
    cdtSTAT_COUNTS m_counts;
};

// Reads the text of a statistics file into `out` (zeros first); false when
// any line was dropped or the text is over cdtSTAT_MAX_FILE. `origin` names
// it in the error lines.
bool cdtParseStat(const char* text, size_t size, cdtSTAT_COUNTS& out, const char* origin);
// The text Save writes.
std::string cdtFormatStat(const cdtSTAT_COUNTS& counts);

cdtSTAT& cdtGetStat();
