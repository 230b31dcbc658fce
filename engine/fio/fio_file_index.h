// The file index: every file below some directories, found by name.
//
// Built for one directory or more, then asked for a file name within a
// directory. Paths in the index are lower case with '\' separators, doubled
// separators collapsed, directories with one trailing '\'; names compare
// without regard to case. The index is a plain object of its owner (no
// lock).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class fioFILE_INDEX {
public:
    fioFILE_INDEX() = default;
    ~fioFILE_INDEX() { Clear(); }
    fioFILE_INDEX(const fioFILE_INDEX&) = delete;
    fioFILE_INDEX& operator=(const fioFILE_INDEX&) = delete;

    // Indexes every file below path (subdirectories at most
    // fioDIR_CACHE_MAX_DEPTH levels deep; "." and ".." skipped). A path
    // inside a directory already indexed changes nothing; directories
    // already indexed inside path are replaced by the new one. False when
    // path is not a directory.
    bool Build(const char* path);
    // The full path of a file called name that lies in directory or below
    // it (an empty directory: anywhere); the empty string when none. Among
    // several, the first in path order.
    dsSTRING Find(const char* name, const char* directory) const;
    void Clear();
    int32_t GetFileCount() const { return m_pairs.Count(); }

    // The index's form of a directory path (see above).
    static dsSTRING NormalizeDirectory(const char* path);

    // A scanned directory {name, subdirectories, file names} (defined in
    // the source file).
    struct DIR_ENTRY;
    struct PAIR {
        dsSTRING name;   // lower case
        dsSTRING path;   // lower case, full
    };

private:
    struct ROOT {
        dsSTRING path;
        DIR_ENTRY* tree;
    };

    void RebuildPairs();

    dsVECTOR<ROOT> m_roots;
    dsVECTOR<PAIR> m_pairs;
};
