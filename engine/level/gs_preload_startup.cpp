// The preload manager's configuration and start-up: section "Preload", the
// archives, the missing-file hook, the texture archive, the UI texture list
// and the level-group test.
#include <cstring>

#include "engine/archive/arc_archive.h"
#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fnm_name.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/vid_driver.h"

namespace {

// The manager whose hook is installed (one per process).
const gsPRELOAD_MNG* gHookOwner = nullptr;

// Names the missing-file hook always lets through: settings, lists, sound
// banks, the shader caches, saves and profiles.
const char* const kAlwaysAllowed[] = {".ini", ".lsa", ".fsb",   "varnholde.psbin", "shaders.cache",
                                      ".td",  ".lu",  "\\save", "\\profile"};

// "<stem>_en.<extension>" of an archive name: the localized archive when
// "arcNameLoc" is missing.
dsSTRING LocalizedArchiveName(const dsSTRING& name)
{
    const int dot = name.ReverseFind(".");
    const int slash = name.ReverseFind("\\") > name.ReverseFind("/") ? name.ReverseFind("\\") : name.ReverseFind("/");
    // No dot, or one that belongs to a folder, means no extension to keep. Otherwise "out.q3darc"
    // is split at 3 and becomes "out_en.q3darc".
    if (dot < 0 || dot < slash)
        return dsSTRING::Concat(name, "_en.");
    dsSTRING out = name.Substr(0, dot);
    out += "_en.";
    out += name.Substr(dot + 1);
    return out;
}

// The file name of a path without its folder and extension.
dsSTRING StemOf(const dsSTRING& path)
{
    // Without a separator this is -1, and the substring then starts at 0, the whole name.
    const int slash = path.ReverseFind("\\") > path.ReverseFind("/") ? path.ReverseFind("\\") : path.ReverseFind("/");
    dsSTRING name = path.Substr(slash + 1);
    const int dot = name.ReverseFind(".");
    // A dot in first place is not cut at, so ".lg" stays as it is instead of becoming empty.
    // "levels\\farm.lg" gives "farm".
    return dot > 0 ? name.Substr(0, dot) : name;
}

// The level-group test the manager installs.
bool ManagerPackageExists(const char* name)
{
    // Looked up on each call, so the test follows whichever manager is set at the time and answers
    // false when there is none.
    const gsPRELOAD_MNG* manager = gsGetPreloadMng();
    return manager && manager->PackageExists(name);
}

// A raised bypass count for the manager's own opens.
struct HOOK_BYPASS {
    // Holds the manager's own counter by reference and lowers it on every way out of the scope.
    // The manager must outlive it.
    explicit HOOK_BYPASS(int32_t& count) : count(count) { ++count; }
    ~HOOK_BYPASS() { --count; }
    // A copy would lower the count a second time.
    HOOK_BYPASS(const HOOK_BYPASS&) = delete;
    HOOK_BYPASS& operator=(const HOOK_BYPASS&) = delete;
    int32_t& count;
};

}   // namespace

gsPRELOAD_MNG::~gsPRELOAD_MNG()
{
    if (arcMANAGER* archives = arcGetManager()) {
        archives->Release(m_mainArchive);
        archives->Release(m_localizedArchive);
        archives->Release(m_textureArchive);
    }
    if (m_hookInstalled) {
        fioSetOpenHook(m_previousHook);
        if (gHookOwner == this)
            gHookOwner = nullptr;
    }
    // If another manager has been set in the meantime, the test now serves that one and stays
    // installed.
    if (gsGetPreloadMng() == this)
        gsSetLevelGroupTest(nullptr);
}

bool gsPRELOAD_MNG::ReadConfigFrom(const apCONFIG* config)
{
    int value = 0;
    dsSTRING arcPath("..\\preload\\");
    dsSTRING arcName("out.q3darc");
    dsSTRING arcNameLoc;
    bool havePackageFolder = false;
    if (config) {
        // A missing key counts as 0, whatever an earlier key left in the shared value.
        const auto flag = [&](const char* key) { return config->GetInt("Preload", key, value) ? value : 0; };
        m_useLsa = flag("useLsa");
        useArc = flag("useArc") != 0;
        m_missMsg = flag("missMsg");
        m_missFail = flag("missFail");
        usePaks = flag("usePaks") != 0;
        config->GetString("Preload", "arcPath", arcPath);
        config->GetString("Preload", "arcName", arcName);
        // Only a missing key derives the name from "arcName". A key that is present but empty
        // stays empty, and no localized archive is opened.
        if (!config->GetString("Preload", "arcNameLoc", arcNameLoc))
            arcNameLoc = LocalizedArchiveName(arcName);
        config->GetString("Preload", "pathLsa", m_looseListFolder);
        havePackageFolder = config->GetString("Preload", "pathPaks", m_packageFolder);
    } else {
        arcNameLoc = LocalizedArchiveName(arcName);
    }
    // Package mode cannot work without a folder, so "usePaks" has no effect unless "pathPaks" is
    // given too.
    if (havePackageFolder)
        fioDirCacheAddRoot(m_packageFolder.CStr());
    else
        usePaks = false;

    // Installing twice would store this manager's own hook as the previous one, and CheckOpen
    // would then call itself without end.
    if ((m_missMsg || m_missFail) && !m_hookInstalled) {
        gHookOwner = this;
        m_previousHook = fioSetOpenHook(&MissingFileHook);
        m_hookInstalled = true;
    }
    m_textureArchive = nullptr;
    // Both names are kept because the adapter class is not asked for until OpenTextureArchive
    // runs.
    m_textureArchiveNames[0] = gsTextureArchiveName(config, false);
    m_textureArchiveNames[1] = gsTextureArchiveName(config, true);
    // Placed before the archive-mode returns, so the test is installed in every mode, even when
    // the main archive then fails to open.
    gsSetLevelGroupTest(&ManagerPackageExists);

    if (!useArc)
        return true;
    // In archive mode the archive folder replaces the one read from "pathPaks", also for
    // PackageExists.
    m_packageFolder = arcPath;
    arcMANAGER* archives = arcGetManager();
    if (!archives)
        return false;
    {
        // A name such as "out.q3darc" matches nothing in kAlwaysAllowed, so "missFail" would
        // refuse the manager's own archives without the raised count.
        HOOK_BYPASS bypass(m_hookBypass);
        archives->AddSearchPath(arcPath.CStr());
        m_mainArchive = archives->Open(arcName.CStr());
        if (!arcNameLoc.IsEmpty())
            m_localizedArchive = archives->Open(arcNameLoc.CStr());
    }
    // Only the main archive decides the result; a localized one that does not open just leaves its
    // pointer null.
    if (!m_mainArchive) {
        dsSTRING searched;
        for (const std::string& folder : archives->GetSearchPaths()) {
            searched += searched.IsEmpty() ? "" : ", ";
            searched += fioMessagePath(folder.c_str());
        }
        osErrorOutput("archive %s cannot be opened (folders searched: %s); archive mode (Preload.useArc) needs it\n",
                      arcName.CStr(), searched.CStr());
        return false;
    }
    return true;
}

int gsPRELOAD_MNG::CheckOpen(const char* path, uint32_t mode, int32_t readAhead) const
{
    // Opens under a raised count, opens not meant for reading and null paths skip the policy and
    // go to the previous hook.
    if (m_hookBypass == 0 && (mode & fioFLAG_READ) && path) {
        // Matches anywhere in the path, not just at its end, so ".lu" also covers ".lua". A match
        // answers 1 without asking the previous hook.
        for (const char* allowed : kAlwaysAllowed)
            if (std::strstr(path, allowed))
                return 1;
        if (m_missFail)
            return 0;
    }
    return m_previousHook ? m_previousHook(path, mode, readAhead) : 1;
}

int gsPRELOAD_MNG::MissingFileHook(const char* path, uint32_t mode, int32_t readAhead)
{
    // The hook is a plain function without an object, so the installing manager is reached through
    // gHookOwner. With no owner every open goes on.
    return gHookOwner ? gHookOwner->CheckOpen(path, mode, readAhead) : 1;
}

void gsPRELOAD_MNG::OpenTextureArchive()
{
    const vidDRIVER* driver = vidGetDriver();
    const int32_t gpuClass = driver ? driver->GetCaps().gpuClass : vidGPU_UNKNOWN_2_0;
    const bool ati = vidIsAtiGpuClass(gpuClass);
    const dsSTRING& name = m_textureArchiveNames[ati ? 1 : 0];
    arcMANAGER* archives = arcGetManager();
    if (name.IsEmpty() || !archives)
        return;
    HOOK_BYPASS bypass(m_hookBypass);
    // Giving back the old archive first lets this be called again, for example after the driver
    // changed. The early return above leaves the archive already open in place.
    archives->Release(m_textureArchive);
    m_textureArchive = archives->Open(name.CStr());
}

bool gsPRELOAD_MNG::LoadUiTextureList()
{
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return true;
    const psSECTION list = loader->LoadPakRecord("auto_gen_ui_tex_list.ps", nullptr, nullptr);
    if (list.IsNull() || list.IsEmpty())
        return true;
    // Cleared only once a list with content was read, so a missing or empty one keeps the names
    // from before.
    m_uiTextureNames.Clear();
    const psARRAY paths = list.GetArray("paths");
    for (int i = 0; i < paths.Count(); ++i) {
        const dsSTRING name = StemOf(paths.GetString(i, dsSTRING()));
        int32_t at = 0;
        // Stops at the first name not less than the new one, which is both its place in the order
        // and the only spot a duplicate can be. "b", "a", "b" ends as "a", "b".
        while (at < m_uiTextureNames.Count() && m_uiTextureNames[at] < name)
            ++at;
        if (at < m_uiTextureNames.Count() && m_uiTextureNames[at] == name)
            continue;
        m_uiTextureNames.Insert(at, name);
    }
    return true;
}

bool gsPRELOAD_MNG::PackageExists(const char* name) const
{
    if (!name || !*name)
        return false;
    char found[fioMAX_PATH];
    // Packages, archive entries and level groups are all looked up by bare name, so a path with
    // folder and extension works too.
    const dsSTRING stem = StemOf(dsSTRING(name));
    if (usePaks && !m_packageFolder.IsEmpty() &&
        fioDirCacheFindFile(m_packageFolder.CStr(), stem.CStr(), "q3dpak", found))
        return true;
    if (useArc && m_mainArchive && m_mainArchive->FindEntry(0, stem.CStr()) >= 0)
        return true;
    // With "missFail" set a loose ".lg" would be refused when opened, so its presence in the scene
    // folder must not count.
    if (m_missFail)
        return false;
    return !m_sceneFolder.IsEmpty() && fioDirCacheFindFile(m_sceneFolder.CStr(), stem.CStr(), "lg", found);
}
