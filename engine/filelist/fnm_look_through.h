// Directory walks and file lists.
//
// fnmFILE_LOOK_THROUGH walks one directory, optionally its whole subtree,
// and hands the path of every file whose name passes a file-name mask to
// OnFile; a subclass decides what to do with each. fnmFILE_GET_LIST is the
// walker that collects the paths in a list. The cache manager's search
// lists, the shader directory listing and the sound system use them.
//
// A walk path is a directory followed by a mask ("data\*.ps",
// "snd/*.fsb|*.xwb~old*") or a directory alone (every file). '/' and '\'
// both separate; "\.\" and doubled separators are cleaned up first. Masks
// compare case-insensitively; reported paths keep the case of the disk and
// use '\'. Below the top directory every file is reported, whatever the
// mask. Directories whose names begin with '.' are never entered.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class fnmFILE_LOOK_THROUGH {
public:
    virtual ~fnmFILE_LOOK_THROUGH() = default;
    // Called once per accepted file with its full path.
    virtual void OnFile(const char* path) = 0;

    // Walks path (see above); with recurse, subdirectories depth first, each
    // before the next entry of its parent. False only for an empty path; a
    // directory that cannot be listed yields no files and answers true.
    // Subdirectories deeper than MAX_DEPTH levels (a link loop) are not
    // entered.
    bool LookThrough(const char* path, bool recurse);

    static constexpr int MAX_DEPTH = 64;

private:
    // Lists dir (normalised, ending with a backslash, or empty) through mask.
    bool Walk(const dsSTRING& dir, const char* mask, bool recurse, int depth);
};

class fnmFILE_GET_LIST : public fnmFILE_LOOK_THROUGH {
public:
    void OnFile(const char* path) override;

    int GetCount() const { return m_files.Count(); }
    const dsSTRING& GetItem(int index) const { return m_files[index]; }
    const dsVECTOR<dsSTRING>& GetList() const { return m_files; }

    // Walks path with recursion and, when the walk answers true, deletes
    // the files this walk listed (those of earlier walks stay). Answers the
    // last delete's result, or the walk's when it found none. A path without
    // a directory part (a bare mask) deletes nothing and answers false.
    bool DeleteFiles(const char* path);

private:
    dsVECTOR<dsSTRING> m_files;   // in the order found; walks append
};
