/*
 * Keeps one owned update object behind a file-level pointer; installing, replacing and freeing it
 * go through objSetSceneUpdate, which deletes the old object. A load installs an empty object,
 * fills it from disk, and clears the pointer again if reading fails. Script sections are handed
 * out by index from a separate list.
 */
#include "engine/obj/obj_scene_update.h"

#include <strings.h>

#include "engine/fio/fio_file_disk.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_track.h"

namespace {
objSCENE_UPDATE* gSceneUpdate = nullptr;
}   // namespace

objSCENE_UPDATE::~objSCENE_UPDATE()
{
    for (objSCENE_UPDATE_ENTRY* e : m_entries) {
        delete e->anim;
        delete e;
    }
}

bool objSCENE_UPDATE::Read(const char* path)
{
    fioFILE_DISK file;
    if (!path || !file.Open(path, fioFLAG_READ, 0))
        return false;
    fioFILE* previous = objGetLoadFile();
    objSetLoadFile(&file, true);
    uint32_t tag = 0;
    bool ok = file.Read(&tag, 4, 4) == 4 && tag == kFileTag;
    if (ok)
        ok = file.Read(header, 16, 4) == 16;
    // The file object lives on this stack frame, so the previous load file goes back whether or
    // not the reads succeeded.
    objSetLoadFile(previous, false);
    file.Close();
    return ok;
}

objSCENE_UPDATE_ENTRY* objSCENE_UPDATE::Find(const char* name)
{
    if (!name)
        return nullptr;
    // AddEntry accepts duplicate names, so the earliest entry wins.
    for (objSCENE_UPDATE_ENTRY* e : m_entries)
        if (strcasecmp(e->name.CStr(), name) == 0)
            return e;
    return nullptr;
}

objSCENE_UPDATE_ENTRY& objSCENE_UPDATE::AddEntry(const char* name)
{
    objSCENE_UPDATE_ENTRY* e = new objSCENE_UPDATE_ENTRY;
    e->name = dsSTRING(name ? name : "");
    m_entries.Push(e);
    return *e;
}

objSCENE_UPDATE* objGetSceneUpdate() { return gSceneUpdate; }

void objSetSceneUpdate(objSCENE_UPDATE* data)
{
    // Passing the pointer already held must not delete it, or the global would dangle.
    if (gSceneUpdate != data)
        delete gSceneUpdate;
    gSceneUpdate = data;
}

bool objLoadSceneUpdate(const char* scenePath)
{
    dsSTRING path(scenePath ? scenePath : "");
    path += "_u";
    objSetSceneUpdate(nullptr);
    auto* update = new objSCENE_UPDATE;
    objSetSceneUpdate(update);
    if (update->Read(path.CStr()))
        return true;
    objSetSceneUpdate(nullptr);
    return false;
}

void objFreeSceneUpdate() { objSetSceneUpdate(nullptr); }

bool objSCENE_SCRIPTS::Take(int32_t index, psSECTION& out)
{
    if (index < 0 || index >= sections.Count())
        return false;
    // Marks are sized on demand, new ones 0; a marked section can be taken again.
    if (taken.Count() < sections.Count())
        taken.Resize(sections.Count(), 0);
    taken[index] = 1;
    out = sections[index];
    return true;
}
