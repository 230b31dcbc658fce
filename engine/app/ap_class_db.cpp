/*
 * Reads class database files and hands their class lists to the registries. LoadClassDatabase sets
 * up the search folders and calls LoadClassDatabaseFile, which calls itself for each base, and
 * finally lets the registries parse. The nested calls share three globals: the chain of databases
 * in progress, the list of those already read, and the error count that decides the final result.
 * None of them is guarded, so loads must not overlap.
 */
#include "engine/app/ap_class_db.h"

#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_desc.h"
#include "engine/app/ap_application.h"
#include "engine/fio/fnm_name.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// The flag marks the two folders as settled, so the configuration is asked once until
// apResetClassDbPaths puts a fresh value here.
struct PATHS {
    bool read = false;
    dsSTRING level;
    dsSTRING common;
};

PATHS gPaths;

// The names of the databases being loaded, outermost first.
dsVECTOR<dsSTRING> gChain;
// The databases read since the outermost load began: a base named again
// (by two databases, a diamond) is read once, so the reads grow with the
// files and never with the paths through them.
dsVECTOR<dsSTRING> gRead;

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
        // Set even when there was no configuration, so the "." defaults then hold until a reset.
        gPaths.read = true;
    }
    return gPaths;
}

}   // namespace

void apGetClassDbSearchFolders(dsSTRING (&folders)[4])
{
    const PATHS& paths = GetPaths();
    // With level "data\lvl" and common "data" the folders are data\lvl\classes, data\classes,
    // data\game\mp and data\game\singl.
    folders[0] = dsStrFormat("%s\\classes", paths.level.CStr());
    folders[1] = dsStrFormat("%s\\classes", paths.common.CStr());
    folders[2] = dsStrFormat("%s\\game\\mp", paths.common.CStr());
    folders[3] = dsStrFormat("%s\\game\\singl", paths.common.CStr());
}

void apResetClassDbPaths() { gPaths = PATHS(); }

namespace {

// Errors reported since the outermost load began.
int gErrors = 0;

enum class READ { LOADED, NOT_FOUND, FAULTY };

// Reads one database file into root: NOT_FOUND (nothing reported) when no
// search folder holds it, FAULTY (reported) when it does not parse.
READ ReadDatabase(psLOADER& loader, const char* name, psSECTION& root)
{
    dsSTRING text;
    // The preprocessor does the reading, so the search folders must be added before a load. A miss
    // is not counted as an error here: the caller knows whether it is one.
    if (!loader.GetIncludePreprocessor()->ReadFile(name, text))
        return READ::NOT_FOUND;
    const dsSTRING context = dsStrFormat("~Desc,Error~Loading class description file %s", name);
    root = loader.ParseText(text, "root", context.CStr(), name);
    if (!root.IsNull())
        return READ::LOADED;
    dscReportLoadError(name, loader);
    ++gErrors;
    return READ::FAULTY;
}

}   // namespace

bool LoadClassDatabaseFile(apAPPLICATION* application, const char* name, bool initial)
{
    psLOADER* loader = psLOADER::Get();
    if (!loader || !name || !*name)
        return false;
    // This test has to come before the one on gRead: a database in progress is in both lists, and
    // a cycle would otherwise pass silently as already read.
    for (const dsSTRING& loading : gChain) {
        if (dsStrCompareNoCase(loading.CStr(), name) == 0) {
            osErrorOutput("%s: class database %s names itself among its bases; skipped\n", gChain[0].CStr(), name);
            ++gErrors;
            return false;
        }
    }
    // With 32 databases in progress the next one is refused. The chain is not empty here, so
    // gChain[0] exists for the message.
    if (gChain.Count() >= apCLASS_DB_MAX_DEPTH) {
        osErrorOutput("%s: class database %s: chain of bases too long; possible loop\n", gChain[0].CStr(), name);
        ++gErrors;
        return false;
    }
    // An empty chain marks an outermost call. The fallback file in LoadClassDatabase is one too
    // and starts with a cleared list.
    if (gChain.IsEmpty())
        gRead.Clear();
    for (const dsSTRING& read : gRead)
        if (dsStrCompareNoCase(read.CStr(), name) == 0)
            return true;
    // Entered before the file is read, so a base that is missing or does not parse is reported
    // once, however many databases name it.
    gRead.Push(dsSTRING(name));

    psSECTION root;
    const READ read = ReadDatabase(*loader, name, root);
    // A miss of the outermost file is left to LoadClassDatabase, which still has a second name to
    // try.
    if (read == READ::NOT_FOUND && !gChain.IsEmpty()) {
        osErrorOutput("%s: the base class database %s cannot be found; skipped\n", gChain[gChain.Count() - 1].CStr(),
                      name);
        ++gErrors;
    }
    // Leaves before the push below, so there is nothing to pop.
    if (read != READ::LOADED)
        return false;

    // Every path from here must reach the Pop after the loop. An entry left behind would make
    // later loads look nested and refuse this name as a cycle.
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
                // The result is not needed: a failed base does not stop its parent, and its fault
                // reaches the final result through gErrors.
                LoadClassDatabaseFile(application, base.CStr(), initial);
            }
            continue;
        }
        BRAND* brand = BRAND_LIST::Instance()->FindBrand(key.GetStr());
        if (!brand)
            continue;
        BRAND::RegisterClassList(brand, list, initial ? BRAND_TAG_COMMON : BRAND_TAG_LEVEL, name);
        // For the initial database this happens key by key, before the next key is handled.
        if (initial)
            brand->RegisterListedClasses();
    }
    gChain.Pop();
    root.Release();
    return true;
}

apCLASS_DB_LOAD LoadClassDatabase(apAPPLICATION* application, const char* name, bool initial)
{
    // While a level's database loads, entity classes name their inline
    // effect descriptions as the level's (actor/ent_desc.h).
    struct LEVEL_DB_SCOPE {
        explicit LEVEL_DB_SCOPE(bool level) : on(level)
        {
            if (on)
                entSetLevelClassDbLoading(true);
        }
        // Runs when LoadClassDatabase returns, on either return, so the flag also covers the
        // ParseAll calls at its end.
        ~LEVEL_DB_SCOPE()
        {
            if (on)
                entSetLevelClassDbLoading(false);
        }
        bool on;
    } levelScope(!initial);
    // Reset here and not in LoadClassDatabaseFile, so the errors of the first file and of the
    // fallback add up.
    gErrors = 0;
    bool found = true;
    dsSTRING folders[4];
    apGetClassDbSearchFolders(folders);
    bool added[4] = {};
    psINCLUDE_PREPROCESSOR& preprocessor = psGetIncludePreprocessor();
    for (int i = 0; i < 4; ++i)
        added[i] = preprocessor.AddSearchDirectory(folders[i].CStr(), true);

    // The fallback is tried after a parse fault as well as after a miss. If the first file is
    // faulty and the fallback loads, found is true but the answer is still FAULTY.
    if (!LoadClassDatabaseFile(application, name, initial)) {
        const char* appName = application ? application->GetAppName() : nullptr;
        dsSTRING fallback;
        if (application) {
            fallback = dsStrFormat("%s.clsdb", appName ? appName : "");
            found = LoadClassDatabaseFile(application, fallback.CStr(), initial);
        } else {
            found = false;
        }
        // With an error counted, a message has already gone out, so this one is kept for the case
        // that neither file exists.
        if (!found && gErrors == 0) {
            // Neither file is there: start-up goes on without classes, but
            // not in silence.
            dsSTRING searched;
            for (const dsSTRING& directory : preprocessor.GetSearchDirectories()) {
                // The separator is left out before the first folder, giving "a, b".
                searched += searched.IsEmpty() ? "" : ", ";
                searched += fioMessagePath(directory.CStr());
            }
            // The fallback name is empty only without an application, and the message then names
            // one file.
            const dsSTRING nor = fallback.IsEmpty() ? dsSTRING() : dsStrFormat(" (nor %s)", fallback.CStr());
            osErrorOutput("class database %s%s cannot be found (folders searched: %s); no classes loaded\n",
                          name ? name : "", nor.CStr(), searched.CStr());
        }
    }

    // Only the folders this call added: one that was listed before stays.
    for (int i = 0; i < 4; ++i)
        if (added[i])
            preprocessor.RemoveSearchDirectory(folders[i].CStr());

    // Runs whatever the outcome above, so classes listed before a fault are still parsed. By now
    // the added folders are gone from the search list.
    BRAND_LIST* list = BRAND_LIST::Instance();
    for (int i = 0; i < list->GetCount(); ++i)
        if (BRAND* brand = list->GetBrand(i))
            brand->ParseAll();
    // Faults take precedence over found; what was loaded beside them stays loaded.
    if (gErrors > 0)
        return apCLASS_DB_LOAD::FAULTY;
    return found ? apCLASS_DB_LOAD::LOADED : apCLASS_DB_LOAD::NOT_FOUND;
}
