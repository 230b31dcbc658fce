/*
 * Loads animation templates from files by name and keeps each one as an animation that later
 * requests share. A request first looks among the kept entries, then opens the file, reads it into
 * a new template and hands that to Adopt, which wraps and stores it. Entries stay at their
 * addresses until Clear deletes them, so borrowed pointers end there.
 */
#include "engine/anim/anm_data_loader.h"

#include <strings.h>

#include "engine/anim/anm_animation.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_system.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ap_config.h"

namespace {

// Reads one template from the file; null when it does not read.
objTEMPLATE* ReadAnimTemplate(fioFILE& file, const char* name)
{
    auto* tpl = new objTEMPLATE;
    // LoadBasic is given no file, so the file goes in through the library's current load file. The
    // previous one is put back before the result is tested, so a failed read restores it too.
    fioFILE* previous = objGetLoadFile();
    objSetLoadFile(&file, false);
    const bool loaded = tpl->LoadBasic(name) == 1;
    objSetLoadFile(previous, false);
    if (loaded)
        return tpl;
    delete tpl;
    return nullptr;
}

}   // namespace

animANIMATION* animDATA_LOADER::Find(const char* name) const
{
    for (animANIMATION* data : m_entries)
        if (name && strcasecmp(data->GetName().CStr(), name) == 0)
            return data;
    return nullptr;
}

animANIMATION* animDATA_LOADER::Load(const char* name, bool fromPackages)
{
    if (!name || !*name)
        return nullptr;
    // Looked up before any file access, so a kept name costs no read and yields the same pointer,
    // whatever fromPackages says.
    if (animANIMATION* kept = Find(name))
        return kept;
    const dsSTRING folder = GetLoadFolder();
    dsSTRING fileName(name);
    uint32_t mode = fioFLAG_READ;
    if (fromPackages) {
        // Only the file name is lowered, as the open flag promises; the entry keeps the name as
        // requested.
        fileName.MakeLower();
        mode |= fioOPEN_NAME_IS_LOWER;
    }
    fioFILE* file = fioSYSTEM::Get().Open(folder.CStr(), fileName.CStr(), animDATA_LOADER::GetFileExtension(), mode);
    if (!file) {
        osLogOutput("animation \"%s\": no file \"%s.%s\" in \"%s\"%s", name, fileName.CStr(),
                    animDATA_LOADER::GetFileExtension(), folder.CStr(), fromPackages ? " (packages)" : "");
        return nullptr;
    }
    objTEMPLATE* tpl = ReadAnimTemplate(*file, name);
    // Closed before the result is tested, so both outcomes release the file.
    fioCloseFile(file);
    if (!tpl) {
        osLogOutput("animation \"%s\": its file is not a template", name);
        return nullptr;
    }
    return Adopt(name, tpl);
}

dsSTRING animDATA_LOADER::GetLoadFolder() const
{
    dsSTRING folder = m_folder;
    // Without a configuration the folder stays empty.
    if (folder.IsEmpty())
        if (const apCONFIG* config = apConfigGetGlobal())
            config->GetString("Level", "pathDB", folder);
    return folder;
}

animANIMATION* animDATA_LOADER::Adopt(const char* name, objTEMPLATE* tpl)
{
    if (!tpl)
        return nullptr;
    if (animANIMATION* kept = Find(name)) {
        // The template is taken over even when it is not kept, so the caller must not use it after
        // this call.
        delete tpl;
        return kept;
    }
    auto* data = new animANIMATION(name, tpl);
    m_entries.Push(data);
    return data;
}

void animDATA_LOADER::Clear()
{
    for (animANIMATION* data : m_entries)
        delete data;
    m_entries.Destroy();
}

animDATA_LOADER& animGetDataLoader()
{
    // Never destroyed: the data is cleared by its users' end (and a test's).
    static auto* loader = new animDATA_LOADER();
    return *loader;
}
