/*
 * Prints the routes and event targets of a state machine read from the first section of a
 * parameter-script file. pstoolFsm parses the file, has the engine's library build the description
 * and hands it to PrintDescription, which writes all routes before the first event. States refer
 * to each other by index, so names are looked up only as a line is printed. The state types and
 * the file's folder must be in place before the description is parsed, and the library is cleared
 * on both ways out after that.
 */
#include "apps/pstool/pstool_fsm.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "apps/pstool/pstool.h"
#include "engine/ds/ds_string.h"
#include "engine/fsm/fsm_desc.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// The folder of the path ("." when it names none).
std::string FolderOf(const char* path)
{
    const std::string text(path);
    const size_t slash = text.find_last_of("/\\");
    // A separator at index 0 is kept, so "/a.ps" gives "/" and not an empty name; "d/a.ps" gives
    // "d".
    return slash == std::string::npos ? "." : text.substr(0, slash == 0 ? 1 : slash);
}

void PrintDescription(const fsmDESC& desc, std::FILE* out)
{
    pstoolPrintRoutes(desc, out);
    const int count = desc.StateCount();
    for (int i = 0; i < count; ++i) {
        const fsmSTATE_ENTRY& state = desc.GetState(i);
        // The table's order follows the ids' addresses: print by name.
        std::vector<dsSTRID> events;
        for (const fsmEVENT_ENTRY& entry : state.events)
            events.push_back(entry.event);
        std::sort(events.begin(), events.end(),
                  [](dsSTRID a, dsSTRID b) { return std::strcmp(a.GetStr(), b.GetStr()) < 0; });
        for (const dsSTRID event : events) {
            dsVECTOR<int> targets;
            desc.GetEventTargets(i, event, targets);
            // An event that leads to no state gets no line.
            if (targets.IsEmpty())
                continue;
            std::fprintf(out, "event %s %s -> ", state.name.GetStr(), event.GetStr());
            for (int t = 0; t < targets.Count(); ++t)
                std::fprintf(out, "%s%s", t ? ", " : "", desc.GetState(targets[t]).name.GetStr());
            std::fputc('\n', out);
        }
    }
}

}   // namespace

void pstoolPrintRoutes(const fsmDESC& desc, std::FILE* out)
{
    const int count = desc.StateCount();
    for (int i = 0; i < count; ++i) {
        const fsmSTATE_ENTRY& state = desc.GetState(i);
        for (const fsmROUTE& route : state.routes) {
            // Indices are compared with the state count before GetState uses them: with 3 states,
            // a target or next of 3 is skipped, as is a route from a state to itself.
            if (route.target == i || route.target >= count || route.next >= count)
                continue;
            // With the other types dropped here, whatever is not "inst" below must be "wait".
            if (route.type != fsmROUTE_INST && route.type != fsmROUTE_WAIT)
                continue;
            std::fprintf(out, "route %s -> %s: %s via %s\n", state.name.GetStr(),
                         desc.GetState(route.target).name.GetStr(), route.type == fsmROUTE_INST ? "inst" : "wait",
                         desc.GetState(route.next).name.GetStr());
        }
    }
}

int pstoolFsm(const char* path, std::FILE* out, std::FILE* err)
{
    psSECTION file;
    if (!pstoolLoadFile(path, file, err))
        return 1;
    psSECTION section;
    // The count is tested first, so value 0 is not asked of an empty file.
    if (file.Count() == 0 || !psDataToSection(file.GetValueAt(0), section)) {
        std::fprintf(err, "%s: the first key holds no description section\n", path);
        return 1;
    }
    const dsSTRID name = file.GetKeyName(0);

    fsmRegisterFsmTypes();
    const bool ownLoader = psLOADER::Get() == nullptr;
    if (ownLoader)
        psLoaderCreate();
    const std::string folder = FolderOf(path);
    psLOADER::Get()->AddSearchDirectory(folder.c_str(), false);
    const fsmDESC_REF ref = fsmLibrary().ParseDesc(section, fsmDESC_REF(), name.GetStr(), fsmGetCommonFactory());
    psLOADER::Get()->RemoveSearchDirectory(folder.c_str());
    if (ownLoader)
        psLoaderDestroy();

    // A missing factory is the sign of failure here; the name for the message is read again from
    // the section.
    if (!ref.factory) {
        const dsSTRING factory = section.GetStringDef("nameStateFactory", dsSTRING());
        std::fprintf(err, "%s: no state factory \"%s\"\n", path, factory.CStr());
        fsmLibrary().Clear();
        return 1;
    }
    PrintDescription(*ref.description, out);
    fsmLibrary().Clear();
    std::fflush(out);
    return std::ferror(out) ? 1 : 0;
}
