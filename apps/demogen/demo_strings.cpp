/*
 * Builds one list of strings and has an mpSTR_SYNC save it as a dictionary file: class names
 * first, then event-domain ids, then record type names. The folder is read before the output path
 * is used, so an unreadable folder fails without touching that file.
 */
#include "apps/demogen/demo_strings.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/ds/ds_strid.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_str_sync.h"

int WriteDemoStrings(const char* path, const char* demoFolder, std::FILE* out, std::FILE* err)
{
    dsDataRuntimeInit();
    mpRegisterEventDomainRecords();
    dsVECTOR<dsSTRING> strings;
    DIR* folder = opendir(demoFolder);
    if (!folder) {
        std::fprintf(err, "demogen: %s: cannot read the folder\n", demoFolder);
        return 1;
    }
    std::vector<std::string> classes;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        // "guard.cls" gives "guard"; a file named just ".cls" is skipped, and shorter names never
        // reach the subtraction.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cls") == 0)
            classes.push_back(name.substr(0, name.size() - 4));
    }
    closedir(folder);
    // readdir promises no order, so sorting keeps the list the same across machines.
    std::sort(classes.begin(), classes.end());
    for (const std::string& name : classes)
        strings.Push(dsSTRING(name.c_str()));
    // The ids are one struct of interned ids, in declaration order.
    const mpEVENT_DOMAIN_IDS& ids = mpEventDomainIds();
    // This walk needs msgHostInitNotification to stay the first member and every member to be a
    // dsSTRID.
    const dsSTRID* id = &ids.msgHostInitNotification;
    for (size_t i = 0; i < sizeof ids / sizeof(dsSTRID); ++i)
        strings.Push(dsSTRING(id[i].GetStr()));
    for (int i = 0; i < kEventDomainRecordCount; ++i)
        strings.Push(dsSTRING(mpEventDomainRecordType(i).GetTypeName()));
    mpMACHINE machine;
    mpSTR_SYNC sync(machine);
    sync.SetDictionary(strings, path);
    if (!sync.SaveDictionary(path)) {
        std::fprintf(err, "demogen: %s: cannot write\n", path);
        return 1;
    }
    std::fprintf(out, "demogen: %s: %d strings\n", path, int(sync.GetStaticCount()));
    return 0;
}
