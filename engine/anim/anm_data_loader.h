// The animation data loader (animDATA_LOADER): animation files loaded by
// name, once each, and kept for the whole run.
//
// An animation file is a template file ("NAME.tpl") of the template
// folder ("Level"."pathDB", as the level finds its templates; SetFolder
// overrides it), read with the object library's reduced template reader
// (objTEMPLATE::LoadBasic: header, object tree, animation) into a template
// of the loader's own, never one of the scene's, so that remapping may
// release its node tree. The from-packages flag (the skeleton dictionary
// store's "Preload"."usePaks") searches only the file sources, the
// packages, under the lower-case name; without it the file system's whole
// search order (disk, packages, memory records).
//
// A file that cannot be opened or read is not kept: the next request tries
// again. Each failure writes one log line (osLogOutput, silent unless the
// log is on).
//
// The loader owns its data: the projects and the cinematic store only
// borrow it, so it is cleared after them (the registry's end).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class animANIMATION;
class objTEMPLATE;

class animDATA_LOADER {
public:
    animDATA_LOADER() = default;
    ~animDATA_LOADER() { Clear(); }
    animDATA_LOADER(const animDATA_LOADER&) = delete;
    animDATA_LOADER& operator=(const animDATA_LOADER&) = delete;

    // The data of that file name (case-insensitive, as file names are):
    // the kept data, else the file loaded now; null when it does not load
    // (and for a null or empty name).
    animANIMATION* Load(const char* name, bool fromPackages);
    // The kept data of that name; null when none.
    animANIMATION* Find(const char* name) const;
    // Keeps a template made elsewhere (taken over) as the data of that name
    // (tools and tests); the kept data of that name when there is one (the
    // template is then deleted). Null for a null template.
    animANIMATION* Adopt(const char* name, objTEMPLATE* tpl);
    // Deletes every kept data.
    void Clear();
    int32_t GetCount() const { return m_entries.Count(); }

    // The folder the files are read from; empty: "Level"."pathDB" of the
    // configuration, read at each load.
    void SetFolder(const char* folder) { m_folder = folder ? folder : ""; }
    const dsSTRING& GetFolder() const { return m_folder; }
    // The folder a load reads from now: SetFolder's, else the configured one.
    dsSTRING GetLoadFolder() const;
    // The extension of the animation files ("tpl").
    static const char* GetFileExtension() { return "tpl"; }

private:
    dsVECTOR<animANIMATION*> m_entries;   // owned, in load order
    dsSTRING m_folder;
};

// The process-wide loader.
animDATA_LOADER& animGetDataLoader();
