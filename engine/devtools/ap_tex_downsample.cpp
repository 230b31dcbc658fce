/*
 * Edits the downsample table as one load, change and save, then brings the running texture manager
 * and the memory scan in line with it. Sections are reached as root, level, platform, and changes
 * to the inner ones are saved through the root. Nothing in memory is refreshed unless the save
 * succeeded.
 */
#include "engine/devtools/ap_tex_downsample.h"

#include "engine/devtools/ap_mem_scan.h"
#include "engine/fio/fnm_name.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"

namespace {

struct LEVEL_KEY {
    const char* key;
    int32_t level;
};
// Level 0 has no key, so a request for full size only removes the name.
constexpr LEVEL_KEY kLevelKeys[] = {{"size_2x1", -1}, {"size_1x2", 1}, {"size_1x4", 2}, {"size_1x8", 3}};

// The sub-section of name, created empty when missing or not a section.
psSECTION SubSection(psSECTION& parent, const char* name)
{
    psSECTION section = parent.GetSectionDef(name, PS_FIND_OWN_ONLY);
    if (section.IsNull()) {
        psSECTION fresh;
        fresh.Create();
        parent.SetValue(name, dsDataFromSection(fresh), PS_SET_REPLACE);
        // Looked up again so that the caller writes into the section the parent holds, which is
        // what gets saved.
        section = parent.GetSectionDef(name, PS_FIND_OWN_ONLY);
    }
    return section;
}

// A section name taken as one key: no empty text and no path separators.
bool IsPlainName(const dsSTRING& name)
{
    if (name.Length() == 0)
        return false;
    for (int i = 0; i < name.Length(); ++i)
        if (name[i] == '.' || name[i] == '\\' || name[i] == '/')
            return false;
    return true;
}

}   // namespace

dsSTRING apDownsampleTablePath()
{
    dsSTRING folder(".");
    if (const apCONFIG* config = apConfigGetGlobal()) {
        dsSTRING value;
        if (config->GetString("Level", "pathPS", value) && value.Length() > 0)
            folder = value;
    }
    char path[fioMAX_PATH];
    if (!fioMakeFileName(folder.CStr(), "txm_downsample", "ps", path, false))
        return dsSTRING();
    return dsSTRING(path);
}

bool apApplyDownsampleRequests(const dsVECTOR<apTEX_DOWNSAMPLE_REQUEST>& requests, const char* levelSection,
                               const char* platform, apMEM_SCAN* scan)
{
    psLOADER* loader = psLOADER::Get();
    dsSTRING levelName(levelSection ? levelSection : "");
    levelName.MakeLower();
    dsSTRING platformName(platform ? platform : "");
    dsSTRING path = apDownsampleTablePath();
    // All inputs are checked before the file is loaded, so a refused call leaves it untouched.
    // Null section names became empty strings above and are refused here too.
    if (requests.IsEmpty() || !loader || !IsPlainName(levelName) || !IsPlainName(platformName) || path.Length() == 0)
        return false;

    psSECTION root = loader->LoadFile(path.CStr(), "root", "");
    if (root.IsNull())
        root.Create();
    psSECTION level = SubSection(root, levelName.CStr());
    psSECTION target = SubSection(level, platformName.CStr());

    // With "wall" listed in size_1x2, a request for level 2 removes it there and appends it to
    // size_1x4. For a name requested twice, the later request wins.
    for (const apTEX_DOWNSAMPLE_REQUEST& request : requests)
        for (const LEVEL_KEY& k : kLevelKeys) {
            psARRAY names;
            bool present = target.ReadArray(k.key, names, PS_FIND_OWN_ONLY);
            if (present) {
                // Edits are made on a clone and reach the section only through SetValue.
                names = names.Clone();
                // Runs backwards because Erase shifts the entries behind it; repeated entries all
                // go.
                for (int i = names.Count() - 1; i >= 0; --i)
                    if (names.GetString(i, dsSTRING()) == request.name.CStr())
                        names.Erase(i);
            }
            if (request.level == k.level)
                names.Append(dsDATA(request.name));
            // A key that was absent and is not wanted is not created.
            if (present || request.level == k.level)
                target.SetValue(k.key, dsDataFromArray(names), PS_SET_REPLACE);
        }

    if (!loader->SaveFile(root, path.CStr()))
        return false;
    txmMANAGER* manager = txmGetManager();
    if (manager)
        manager->ReadSizeLists(level);
    // Must follow ReadSizeLists, so the records are refreshed against the new lists.
    if (scan && manager)
        for (const apTEX_DOWNSAMPLE_REQUEST& request : requests)
            scan->RefreshTexture(manager->FindTexture(request.name.CStr()));
    return true;
}
