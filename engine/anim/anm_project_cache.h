// Compiled copies of animation projects: a project built from its
// class-tree text is written in its binary form (anm_project.h) to the
// user's cache folder, and later loads of the same text read it back
// instead of parsing and walking the text again.
//
// A cache file carries a checksum of its bytes and is keyed by what the
// build read: the format's version and the cache's own
// (animPROJECT_CACHE_VERSION), a hash of the schema's parameter names
// (their positions are what the records hold), a hash of the
// parameter-script loader's search folders, every class-tree file (the
// record and each file it includes) by the name it was asked by, the disk
// path the search found it at and its size and modification time, and the
// size and modification time of every animation file the build asked for
// (by its disk path in the data loader's folder; one not on disk is kept
// absent by its folder's stamp), with whether they were read from the
// packages only and the data loader's folder. Then it holds, per record in
// holding order, the file and sequence the record was bound to with the
// sequence's flag word and layer index as the build left them, and the
// project.
//
// Load trusts nothing: a missing key file, a changed size or time, another
// schema or version, other search folders, a class-tree name the search
// finds at another path now (a file of that name put into a folder
// searched earlier, or taken away from one), a truncated or damaged file,
// an animation file that no longer loads (or one that failed and loads
// now), a bound sequence that is not where it was or not of the record's
// name: any of them answers false, and the caller builds the project from
// the text (the registry then writes the cache again). A refused cache
// leaves every sequence as it found it. The animation files are loaded and
// remapped to the project's dictionary in the order the build did it, so
// the dictionary store ends as a build leaves it.
//
// The cache files lie in the cache folder (os_sysinfo.h:
// "anim_projects/XXXXXXXX/" keyed by the record's disk path), never beside
// the data; they are replaced whole (a reader never sees half a file),
// and a link at a copy's name is replaced, never followed.
//
// What the cache does not see: a class tree read from a package or a
// memory record (no disk path: no cache is made), the parse's symbols and
// macro sets, and a change to an animation file read from a package.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_loader.h"

class animDATA_LOADER;
class animPROJECT;
class animSKEL_DICT_STORE;

// Raised whenever what a cache file holds, or what it is checked against,
// changes meaning.
inline constexpr uint32_t animPROJECT_CACHE_VERSION = 4;

// A file a class tree includes: the name its "#include" line asks for and
// the disk path the loader's search found it at.
struct animCLASS_TREE_FILE {
    dsSTRING name;
    dsSTRING path;
};

class animPROJECT_CACHE {
public:
    // No cache (IsUsable false).
    animPROJECT_CACHE() = default;
    // The cache of the class tree at sourcePath (its disk path) kept at
    // cachePath. With recordName, the class tree is the record of that name
    // the loader's search found at sourcePath, and a load finds it there
    // again; without, it is the file at sourcePath.
    animPROJECT_CACHE(const char* sourcePath, const char* cachePath, const char* recordName = nullptr);
    // The cache of a class-tree record as the parameter-script loader reads
    // it: unusable when the loader's preprocessor is not the file-system
    // one, when the record is on no disk path, or without a cache folder.
    static animPROJECT_CACHE ForRecord(const char* recordName);

    bool IsUsable() const { return !m_cachePath.IsEmpty() && !m_sourcePath.IsEmpty(); }
    const dsSTRING& GetCachePath() const { return m_cachePath; }
    const dsSTRING& GetSourcePath() const { return m_sourcePath; }

    // Reads the cache into project (which the caller discards on false:
    // its content is then undefined but nothing outside it was touched
    // save the animation loads and remaps a build makes as well).
    bool Load(animPROJECT& project, animSKEL_DICT_STORE& store, animDATA_LOADER& loader) const;
    // The same from the cache file's bytes (word-aligned: false otherwise).
    bool LoadBytes(const uint8_t* bytes, int32_t size, animPROJECT& project, animSKEL_DICT_STORE& store,
                   animDATA_LOADER& loader) const;

    // Writes the cache of a project just built: included are the files the
    // class tree included (animClassTreeIncludes), animations the animation
    // file names the build asked for, in order. False when a key cannot be
    // had (a named file without the loader's file-system search among
    // them) or the file cannot be written (no cache is left then).
    bool Save(const animPROJECT& project, const dsVECTOR<animCLASS_TREE_FILE>& included,
              const dsVECTOR<dsSTRING>& animations, const animDATA_LOADER& loader, bool fromPackages) const;
    // The bytes Save writes (empty when a key cannot be had).
    dsVECTOR<uint8_t> SaveBytes(const animPROJECT& project, const dsVECTOR<animCLASS_TREE_FILE>& included,
                                const dsVECTOR<dsSTRING>& animations, const animDATA_LOADER& loader,
                                bool fromPackages) const;

private:
    dsSTRING m_sourcePath;
    dsSTRING m_cachePath;
    dsSTRING m_recordName;
};

// The files a class-tree record includes (each name once), with the disk
// path the search finds each at, from the line map of its expansion
// (psLOADER::LoadPakRecord hands it out), so that the files are not read
// again; false without a line map, when the loader's preprocessor is not
// the file-system one or an included file is on no disk path.
bool animClassTreeIncludes(const char* recordName, const psLINE_MAP& lines, dsVECTOR<animCLASS_TREE_FILE>& files);

// A hash of the schema's parameter names and enumeration values, in order.
uint64_t animSchemaHash();
