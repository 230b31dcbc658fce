// The cinematic animation store (animCINE_STORE): the animation files that
// cinematic objects name directly, as "file|sequence", their skeleton
// dictionary store, and the streaming groups of the animation streaming
// script that packages carry.
//
// A reference's file part is found among the files loaded for the store,
// else loaded through the animation data loader (with the store's usePaks)
// and remapped to the store's dictionary of the empty name without the
// head rule; a file's position in the load order is its file index. The
// data belongs to the loader: the store only lists it. A file that does not
// load gives {-1, -1} and is tried again at the next request.
//
// Streaming groups: ReadGroups replaces them from a section whose child
// sections are the groups (named by the child's name; unnamed ones are
// skipped), each with its file names in the array "tpl"; a name given
// twice keeps the later section's files. One group at a time may be
// preloaded: PreloadGroup marks it (nothing is loaded) while no group is,
// ForgetLoaded unmarks every group and forgets the loaded files, Reset does
// that and drops the groups.
//
// One store exists for the run, made by the project registry's
// registration (gm_ext_anim_manager.h) and reached through
// animGetCineStore.
//
// Main thread only: no lock (debug builds assert it).
#pragma once

#include <cstdint>

#include "engine/anim/anm_body_key.h"
#include "engine/anim/anm_skel_dict.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class animANIMATION;
class animDATA_LOADER;
class objINSTANCE;
class psSECTION;
struct m3dANIM_RANGE;

struct animCINE_GROUP {
    dsSTRING name;
    dsVECTOR<dsSTRING> files;
    bool preloaded = false;
};

class animCINE_STORE {
public:
    // A store whose files come from loader (not owned; the process-wide
    // loader when null).
    explicit animCINE_STORE(animDATA_LOADER* loader = nullptr);
    ~animCINE_STORE() = default;
    animCINE_STORE(const animCINE_STORE&) = delete;
    animCINE_STORE& operator=(const animCINE_STORE&) = delete;

    void ReadGroups(const psSECTION& section);
    // Marks the group preloaded when it exists, is not preloaded and no
    // group is (nothing is loaded).
    void PreloadGroup(const char* name);
    void ForgetLoaded();
    void Reset();

    // {sequence index, file index} of a "file|sequence" text (the file part
    // lower-cased, gmSplitAnimReference's rule, anm_anim_ref.h); {-1, -1} without '|', with
    // an empty part, or when the file or the sequence is missing.
    objBODY_KEY FindSequence(const char* reference);
    // The sequence of a reference; null for sequence -1, a file index
    // outside the loaded files or a sequence outside its file.
    m3dANIM_RANGE* GetSequence(const objBODY_KEY& reference) const;
    // Applies the store's dictionary of the empty name to the instance with
    // the export rule.
    void ApplyDictionary(objINSTANCE* instance);

    // The file index of the file name (found or loaded); -1 when it does
    // not load.
    int32_t FindOrLoadFile(const char* name);

    int32_t GetLoadedCount() const { return m_loaded.Count(); }
    animANIMATION* GetLoaded(int32_t index) const;
    int32_t GetGroupCount() const { return m_groups.Count(); }
    const animCINE_GROUP* GetGroup(int32_t index) const;
    const animCINE_GROUP* FindGroup(const char* name) const;
    animSKEL_DICT_STORE& GetDictionaryStore() { return m_dictionaries; }

private:
    animDATA_LOADER* m_loader;
    dsVECTOR<animANIMATION*> m_loaded;   // not owned; in load order
    animSKEL_DICT_STORE m_dictionaries;
    dsVECTOR<animCINE_GROUP> m_groups;   // sorted by name (bytes)
};

// The store of the run; null before the registration and after shut-down.
animCINE_STORE* animGetCineStore();
// Only the registration and the shut-down set it.
void animSetCineStore(animCINE_STORE* store);
