// The shared animation project registry (gmEXT_ANIM_MANAGER): every
// animation project loaded by file name, once per name for the whole
// program, lent to every object that names it; the skeleton dictionary
// store of the projects; and the preloading marks, which carry no effect.
//
// Projects are kept in the order they were made; a project's position is
// its project index (a signed 16-bit number in animation references; -1:
// the object's own). A name is looked up by its interned id, so case
// matters ("Weapons|reload" and "weapons|reload" meet because reference
// prefixes are lower-cased, anm_anim_ref.h). A project is read from its
// compiled copy in the user's cache folder while that holds
// (anm_project_cache.h); else it is made from the class-tree record of its
// name (psLOADER::LoadPakRecord) by the project builder
// (anm_project_builder.h) and the copy written again; a record that does not load
// leaves an empty project under the name (with a log line) and is not
// loaded again. Parent projects load nested, at most
// gmEXT_ANIM_MAX_NESTING deep (a deeper one stays empty). Every level load
// destroys every project (ClearProjects, through a level hook): earlier
// indices then resolve to null.
//
// gmRegisterExtAnimManager (start-up row 114): makes the registry, starts
// it in the actor manager (priority 110; it does no per-frame work and
// takes the mode changes' suspend masks), makes the cinematic store
// (anm_cine_store.h), installs the registry as the animation code's
// project registry (anm_project.h) and the level hook, and binds the script
// functions "AddAnimPreloadingMark" and "RemoveAnimPreloadingMark" on the
// script system's global object (one string argument; both change nothing).
// The multiplayer interface "MP_MARK_SYNC" has the messages
// "MP_ADD_MARK" and "MP_REMOVE_MARK", each carrying MP_MARK_REC; their
// handlers only find their context. gmShutdownExtAnimManager (shut-down)
// undoes it: the actor manager destroys the registry at its next purge,
// which destroys the projects and then the animation data they used.
//
// Main thread only: no lock (debug builds assert it); only the
// registration and the shut-down set the globals.
#pragma once

#include <cstdint>

#include "engine/actor/ia_object.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/anm_skel_dict.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class fioFILE;

// How deep parent projects may load inside one another.
inline constexpr int32_t gmEXT_ANIM_MAX_NESTING = 32;
// The registry's update priority.
inline constexpr int32_t gmEXT_ANIM_PRIORITY = 110;

class gmEXT_ANIM_MANAGER final : public iaOBJECT, public animPROJECT_REGISTRY {
public:
    gmEXT_ANIM_MANAGER();
    // ClearProjects, then the animation data loader's data.
    ~gmEXT_ANIM_MANAGER() override;

    // Idle: the registry has no per-frame work.
    bool DeliverUpdate() override { return true; }

    int32_t FindOrLoadProject(const char* name, bool create) override;
    animPROJECT* GetProject(int32_t index) const override;
    animSKEL_DICT_STORE& GetDictionaryStore() override { return m_dictionaries; }
    uint32_t GetGeneration() const override { return m_generation; }
    int32_t GetProjectCount() const { return m_projects.Count(); }
    const dsSTRID& GetProjectName(int32_t index) const;
    // Destroys every project, empties the table and starts a new generation.
    void ClearProjects();
    // The package reader's call for a project name of a package; reads
    // nothing and changes nothing.
    void LoadFromPackage(const char* name, fioFILE& stream);

private:
    struct ENTRY {
        dsSTRID name;
        animPROJECT* project;   // owned
    };
    animSKEL_DICT_STORE m_dictionaries;
    dsVECTOR<ENTRY> m_projects;
    int32_t m_nesting = 0;
    uint32_t m_generation;
};

// The payload of the two mark messages: the alias class name.
struct MP_MARK_REC {
    dsSTRING str;

    // str under the packer key of "MP_MARK_REC::str".
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};
// The packer key of MP_MARK_REC's field.
dsSTRID gmMarkRecStrKey();
// The id of "MP_MARK_SYNC" (registering the interfaces first when it has
// none); -1 when it could not be registered.
int32_t gmMarkSyncInterfaceId();

// The registry; null before registration and after shut-down.
gmEXT_ANIM_MANAGER* gmGetExtAnimManager();

// Start-up row 114; true (also when registered already).
bool gmRegisterExtAnimManager();
// Shut-down: see above; nothing when not registered.
void gmShutdownExtAnimManager();
