#include "app/ap_class_db.h"

#include <cstring>

#include "actor/brand.h"
#include "app/ap_application.h"
#include "os/dbg_debug.h"
#include "ps/ap_config.h"
#include "ps/ps_array.h"
#include "ps/ps_getters.h"
#include "ps/ps_loader.h"
#include "ps/ps_section.h"

namespace {

struct PATHS {
    bool read = false;
    dsSTRING level;
    dsSTRING common;
};

PATHS gPaths;

// The names of the databases being loaded, outermost first.
dsVECTOR<dsSTRING> gChain;

const PATHS& GetPaths()
{
    if (!gPaths.read) {
        gPaths.level = dsSTRING(".");
        gPaths.common = dsSTRING(".");
        if (const apCONFIG* config = apConfigGetGlobal()) {
            dsSTRING value;
            if (config->GetString("Level", "pathPS", value))
                gPaths.level = value;
            if (config->GetString("Level", "pathCommonPS", value))
                gPaths.common = value;
        }
        gPaths.read = true;
    }
    return gPaths;
}

bool SameNameNoCase(const dsSTRING& a, const char* b)
{
    const char* x = a.CStr();
    for (;; ++x, ++b) {
        int cx = static_cast<unsigned char>(*x);
        int cb = static_cast<unsigned char>(*b);
        if (cx >= 'A' && cx <= 'Z')
            cx += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (cx != cb)
            return false;
        if (cx == 0)
            return true;
    }
}

} // namespace

void apGetClassDbSearchFolders(dsSTRING (&folders)[4])
{
    const PATHS& paths = GetPaths();
    folders[0] = dsStrFormat("%s\\classes", paths.level.CStr());
    folders[1] = dsStrFormat("%s\\classes", paths.common.CStr());
    folders[2] = dsStrFormat("%s\\game\\mp", paths.common.CStr());
    folders[3] = dsStrFormat("%s\\game\\singl", paths.common.CStr());
}

void apResetClassDbPaths()
{
    gPaths = PATHS();
}

bool LoadClassDatabaseFile(apAPPLICATION* application, const char* name, bool initial)
{
    psLOADER* loader = psLOADER::Get();
    if (!loader || !name || !*name)
        return false;
    for (const dsSTRING& loading : gChain) {
        if (SameNameNoCase(loading, name)) {
            dbgPrint("~Desc,Error~Class database %s names itself among its bases; skipped\n", name);
            return false;
        }
    }
    if (gChain.Count() >= apCLASS_DB_MAX_DEPTH) {
        dbgPrint("~Desc,Error~Class database %s: chain of bases too long; possible loop\n", name);
        return false;
    }

    const dsSTRING context = dsStrFormat("~Desc,Error~Loading class description file %s", name);
    psSECTION root = loader->LoadPakRecord(name, "root", context.CStr());
    if (root.IsNull())
        return false;

    gChain.Push(dsSTRING(name));
    for (int i = 0; i < root.Count(); ++i) {
        const dsSTRID key = root.GetKeyName(i);
        if (!key.IsValid())
            continue;
        psARRAY list;
        psDataToArray(root.GetValueAt(i), list);
        if (strcmp(key.GetStr(), "bases") == 0) {
            for (int b = 0; b < list.Count(); ++b) {
                const dsSTRING base = list.GetString(b, dsSTRING());
                LoadClassDatabaseFile(application, base.CStr(), initial);
            }
            continue;
        }
        BRAND* brand = BRAND_LIST::Instance()->FindBrand(key.GetStr());
        if (!brand)
            continue;
        BRAND::RegisterClassList(brand, list, initial ? BRAND_TAG_COMMON : BRAND_TAG_LEVEL);
        if (initial)
            brand->RegisterListedClasses();
    }
    gChain.Pop();
    root.Release();
    return true;
}

void LoadClassDatabase(apAPPLICATION* application, const char* name, bool initial)
{
    dsSTRING folders[4];
    apGetClassDbSearchFolders(folders);
    bool added[4] = {};
    psINCLUDE_PREPROCESSOR& preprocessor = psGetIncludePreprocessor();
    for (int i = 0; i < 4; ++i)
        added[i] = preprocessor.AddSearchDirectory(folders[i].CStr(), true);

    if (!LoadClassDatabaseFile(application, name, initial)) {
        const char* appName = application ? application->GetAppName() : nullptr;
        if (application) {
            const dsSTRING fallback = dsStrFormat("%s.clsdb", appName ? appName : "");
            LoadClassDatabaseFile(application, fallback.CStr(), initial);
        }
    }

    // Only the folders this call added: one that was listed before stays.
    for (int i = 0; i < 4; ++i)
        if (added[i])
            preprocessor.RemoveSearchDirectory(folders[i].CStr());

    BRAND_LIST* list = BRAND_LIST::Instance();
    for (int i = 0; i < list->GetCount(); ++i)
        if (BRAND* brand = list->GetBrand(i))
            brand->ParseAll();
}
