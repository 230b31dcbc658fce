// The preload manager's loose-list mode (".lsa" lists, every block loaded
// from its own file by its subsystem) and the reading of a level's scene
// file.
#include "engine/level/gs_level_switch.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/level/loc_localization.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_system.h"
#include "engine/video/txm_manager.h"

// Stops at the first kind whose LoadKindLoose answers false. The loop has no early return, so the
// count raised before it comes down again whichever way the loading ends.
bool gsPRELOAD_MNG::LoadAllKindsLoose()
{
    // CheckOpen applies the missing-file policy only while this count is zero. Left at zero with
    // "missFail" set, the loose files read here would be refused. It is a count and not a flag, so
    // raises may nest.
    ++m_hookBypass;
    bool loaded = true;
    for (int kind = 0; kind < gsPRELOAD_KIND_COUNT && loaded; ++kind)
        loaded = LoadKindLoose(kind);
    --m_hookBypass;
    return loaded;
}

namespace {
gsLOOSE_TEMPLATE_LOADER gLooseTemplateLoader = nullptr;
}   // namespace

void gsSetLooseTemplateLoader(gsLOOSE_TEMPLATE_LOADER loader) { gLooseTemplateLoader = loader; }

bool gsPRELOAD_MNG::LoadKindLoose(int kind)
{
    // The kind's name is the key of its array in the list, so a name added by an overriding
    // GetKindName is looked up the same way.
    const psARRAY names = m_currentList.GetArray(GetKindName(kind));
    snd::SYSTEM* sound = snd::GetSystem();
    if (kind == gsPRELOAD_KIND_SOUND_DATA) {
        // Without a sound system the loop does not run and the kind still counts as loaded. The
        // texture, template and string branches treat their missing subsystem alike.
        for (int i = 0; sound && i < names.Count(); ++i)
            sound->RegisterData(names.GetString(i, dsSTRING()).CStr(), nullptr);
        if (sound)
            apKeepAliveDuringLoad(-1.0f);
    } else if (kind == gsPRELOAD_KIND_MEMORY_WAVEBANKS) {
        for (int i = 0; sound && i < names.Count(); ++i) {
            sound->RegisterWavebank(names.GetString(i, dsSTRING()).CStr(), nullptr, IsInitialList() ? 1 : 0);
            apKeepAliveDuringLoad(-1.0f);
        }
    } else if (kind == gsPRELOAD_KIND_TEXTURES) {
        txmMANAGER* textures = txmGetManager();
        for (int i = 0; textures && i < names.Count(); ++i) {
            if (txmTEXTURE* texture = textures->GetTexture(names.GetString(i, dsSTRING()).CStr(), 0))
                textures->RequestLoad(texture);
            apKeepAliveDuringLoad(-1.0f);
        }
    } else if (kind == gsPRELOAD_KIND_TEMPLATES) {
        for (int i = 0; gLooseTemplateLoader && i < names.Count(); ++i) {
            gLooseTemplateLoader(names.GetString(i, dsSTRING()).CStr());
            apKeepAliveDuringLoad(-1.0f);
        }
    } else if (kind == gsPRELOAD_KIND_STRINGS) {
        // The configured string file of the language, once, when a listed
        // name is part of its path and the table holds no strings yet.
        locSTRING_TABLE* table = locGetLocalization();
        // The table is asked again before each name, so one that already holds strings is left
        // alone.
        for (int i = 0; table && !table->HoldsLoadedStrings() && i < names.Count(); ++i) {
            const dsSTRING name = names.GetString(i, dsSTRING());
            if (!name.IsEmpty() && table->GetStringFilePath().FindSubstring(name.CStr(), 0, true) >= 0) {
                table->LoadStringFile("");
                break;
            }
        }
    }
    // Kinds without a branch above load nothing and pass. In this class no kind ends the loop of
    // LoadAllKindsLoose; only an override can.
    return true;
}

psSECTION gsPRELOAD_MNG::ReadLooseList(const char* name)
{
    psLOADER* loader = psLOADER::Get();
    if (!loader || !name || !*name)
        return psSECTION();
    dsSTRING file(name);
    // The dot must lie behind the last separator to count as an extension. "farm.ps" gives "farm";
    // "a.b\\farm" has its dot at 1 and its slash at 3, so it stays whole.
    const int dot = file.ReverseFind(".");
    const int slash = file.ReverseFind("\\") > file.ReverseFind("/") ? file.ReverseFind("\\") : file.ReverseFind("/");
    if (dot > slash)
        file = file.Substr(0, dot);
    dsSTRING path = m_looseListFolder;
    path += "\\";
    path += file;
    path += ".lsa";
    const psSECTION list = loader->LoadFile(path.CStr(), nullptr, nullptr);
    return list.GetSectionDef("PC");
}

bool gsPRELOAD_MNG::LoadScene(const char* path, const char* sceneFolder)
{
    objSCENE* scene = objGetScene();
    // Cleared before the first return, so a message found afterwards belongs to this call and not
    // to an earlier list.
    m_loadError.Clear();
    if (!scene) {
        m_loadError = "no scene to read into";
        return false;
    }
    apKeepAliveDuringLoad(-1.0f);
    // Only loose-list mode lifts the missing-file policy for the scene's files. The second test of
    // m_useLsa must match this one, or the count would stay off balance.
    if (m_useLsa)
        ++m_hookBypass;
    const bool loaded = gsReadLevelGroup(path, sceneFolder, *scene, &m_loadError);
    if (m_useLsa)
        --m_hookBypass;
    if (loaded)
        apKeepAliveDuringLoad(-1.0f);
    return loaded;
}
