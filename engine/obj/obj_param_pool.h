// objPARAM_POOL: the scene's pool of parameter sections that the level's
// templates, instances and objects share by index (scene chunk 1154).
//
// Each entry holds a section, a list of words and a fresh flag: entries
// read from a file, or added, start fresh, and the first request for an
// entry (Get) clears it. FindOrAdd keeps one entry per distinct section
// (psSectionsEqual). An index outside the pool answers the shared empty
// entry.
//
// Chunk 1154: an int32 count, then each entry's section as its
// parameter-script text (a chunk 442, obj_export_text.h).
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"

class fioFILE;
struct fioCHUNK;

struct objPARAM_ENTRY {
    psSECTION section;
    dsVECTOR<int32_t> words;
    uint8_t fresh = 0;
};

// What FindOrAdd did: the index of the section's entry (-1 for a null
// section), and whether the entry is new.
struct objPARAM_FOUND {
    bool added = false;
    int32_t index = -1;
};

class objPARAM_POOL {
public:
    int32_t Count() const { return m_entries.Count(); }
    // Entry index, its fresh flag cleared; the shared empty entry when the
    // index is out of range.
    const objPARAM_ENTRY& Get(int32_t index);
    // Whether entry index is still fresh (false out of range).
    bool IsFresh(int32_t index) const;
    // The first entry whose section equals this one; otherwise a new fresh
    // entry holding it (empty word list). Nothing for a null section.
    objPARAM_FOUND FindOrAdd(const psSECTION& section);
    // Appends a copy of the entry (the section shared).
    void Append(const objPARAM_ENTRY& entry);
    // Releases every entry and its memory.
    void Clear();

    // Writes chunk 1154.
    void Write(fioFILE& file) const;
    // Reads the body of chunk 1154, whose header is read: the pool is
    // emptied, then one fresh entry per section read. A count or a text
    // that runs past the chunk's end stops the read with the entries read
    // so far (true); false only for a chunk too short for its count.
    bool Read(fioFILE& file, const fioCHUNK& chunk);

private:
    dsVECTOR<objPARAM_ENTRY> m_entries;
};

// Installs the scene chunk reader of chunk 1154 (objSetChunkReader), which
// reads the pool of the scene being loaded.
void objInstallParamPoolChunk();
