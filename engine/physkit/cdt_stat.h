// The collision statistics: one global object that knows the level it
// counts for. It keeps a reference to the level's name text (not a copy:
// a later level's name is seen without a new binding) and derives the
// path of its per-level file from it: the name's folder and base name with
// the extension "cdt".
//
// No statistics are counted, read or written yet (a stand-in).
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"

class cdtSTAT {
public:
    // The text stays the caller's and must outlive the binding (null: none).
    void BindLevelName(const char* levelName) { m_levelName = levelName; }
    const char* GetLevelName() const { return m_levelName; }
    // "FOLDER/BASE.cdt" of the bound name ("levels/demo.lvl" gives
    // "levels/demo.cdt", "demo" gives "demo.cdt"); empty without a name or
    // for an empty one.
    dsSTRING GetFilePath() const;

private:
    const char* m_levelName = nullptr;
};

cdtSTAT& cdtGetStat();
