// bodytool: the body state machine's state types and descriptions as the
// game reads them.
//
//   bodytool types human|body|fsm_conductor|qte
//   bodytool desc FILE.ps [human|body]
//   bodytool qte FILE.ps EVENT@SECONDS...
//   bodytool body FILE.ps CLASS
//   bodytool routes OUT FSM.ps...
//
// types prints the registry's rows in registration order, "NN NAME" a line,
// with " stand-in" after a type that makes the generic state for now; for
// "human" the game's quick-time event types follow the rows (the game's
// registration of them runs first); for the conductor registry
// "fsm_conductor" and the quick-time event registry "qte" their kinds in
// the order entered.
// qte runs the description in FILE.ps (read as desc reads it) at 30 steps a
// second, handing it each EVENT at its time, and prints each event its
// states raise as "T NAME" (T in seconds, three decimals), until a second
// after the last event.
// desc reads FILE.ps as a body state-machine description (its top level, or
// the section of its first key when the top level has no "states") with the
// registry it names in "nameStateFactory", else the one given ("human" when
// none), and prints each state as "NAME TYPE", then " parent PARENT" when
// its section names one; a state whose type the registry lacks shows its
// type as "?TYPE". body reads the class CLASS (a top-level section of
// FILE.ps, as a class file holds it) and prints the body description its
// "body_fsm" property's "body" section gives over the defaults, a line a
// group: "flags" with the behaviour keys set, the nodes, the ragdoll, the
// foot tolerance, the damage factor ("-" for a name not given), "capsule
// hDown 0.5 hUp 0.2125 radiusSmall -1 radiusBig -1", the refine filters
// and the collision parameters (the class's own sections only: a parent
// class is not read).
// routes writes OUT, a level package's "SceneAnimbin" block
// (engine/app/ws_scene_animbin.h) holding the route tables of each
// description FSM.ps as the game reads it under its name (the file's name,
// which starts with "fsm_", found in the file's folder; the registry its
// "nameStateFactory" names), and prints "NAME: N states, R routes" for each.
// An unknown registry, an unreadable file, one that does not parse, one
// whose registry is unknown, a missing class and a route table that cannot
// be written print their error, exit 1 (OUT is not written then).
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/body/bsm_body.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_tool_main.h"
#include "engine/fsm/fsm_conductor.h"
#include "engine/fsm/fsm_desc.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_trans_cache.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "game/coop/dro_qte.h"
#include "game/coop/dro_qte_run.h"

namespace {

const char kBodytoolUsage[] = "usage: bodytool types human|body|fsm_conductor|qte\n"
                              "       bodytool desc FILE.ps [human|body]\n"
                              "       bodytool qte FILE.ps EVENT@SECONDS...\n"
                              "       bodytool body FILE.ps CLASS\n"
                              "       bodytool routes OUT FSM.ps...\n"
                              "  types   the state types of the registry, in registration order\n"
                              "  desc    each state of the description in FILE.ps with its type and parent\n"
                              "  body    the body description of the class CLASS in FILE.ps\n"
                              "  routes  the route tables of the descriptions into OUT, a level's SceneAnimbin block\n"
                              "  qte     the events a description raises when fed the events, at 30 steps a second\n";

// The registry of that name, filled; null for another name.
fsmSTATE_FACTORY* Registry(const char* name, std::FILE* err)
{
    fsmRegisterFsmTypes();
    bfsmRegisterHumanStateTypes(bfsmHumanStateRegistry());
    bfsmRegisterBodyStateTypes(bfsmBodyStateRegistry());
    bfsmEnterStateRegistries();
    qteRegisterStateTypes();
    if (std::strcmp(name, "human") == 0)
        return &bfsmHumanStateRegistry();
    if (std::strcmp(name, "body") == 0)
        return &bfsmBodyStateRegistry();
    std::fprintf(err, "bodytool: no state registry \"%s\" (human or body)\n", name);
    return nullptr;
}

int Types(const char* name, std::FILE* out, std::FILE* err)
{
    const bool qte = std::strcmp(name, "qte") == 0;
    if (std::strcmp(name, "fsm_conductor") == 0 || qte) {
        fsmRegisterFsmTypes();
        qteRegisterStateTypes();
        const std::vector<dsSTRID> kinds = qte ? qteRegistry().KindNames() : GetConductorRegistry().KindNames();
        for (size_t i = 0; i < kinds.size(); ++i)
            std::fprintf(out, "%02zu %s\n", i + 1, kinds[i].GetStr());
        std::fflush(out);
        return std::ferror(out) ? 1 : 0;
    }
    if (std::strcmp(name, "human") != 0 && std::strcmp(name, "body") != 0) {
        std::fprintf(err, "bodytool: no state registry \"%s\" (human, body, fsm_conductor or qte)\n", name);
        return 1;
    }
    const fsmSTATE_FACTORY* registry = Registry(name, err);
    if (!registry)
        return 1;
    const auto rows = bfsmStateTypeRows();
    const size_t count = registry == &bfsmHumanStateRegistry() ? rows.size() : size_t(bfsmCOMMON_STATE_TYPE_COUNT);
    for (size_t i = 0; i < count; ++i)
        std::fprintf(out, "%02zu %s\n", i + 1, rows[i].name);
    // The kinds the game's registration added after the rows.
    size_t number = count;
    if (registry == &bfsmHumanStateRegistry())
        for (dsSTRID kind : registry->KindNames()) {
            bool inRows = false;
            for (const bfsmSTATE_TYPE_ROW& row : rows)
                inRows = inRows || kind == dsSTRID(row.name);
            if (!inRows)
                std::fprintf(out, "%02zu %s\n", ++number, kind.GetStr());
        }
    std::fflush(out);
    return std::ferror(out) ? 1 : 0;
}

// The file parsed into `section`; false with the reason written.
bool LoadFile(const char* path, psSECTION& section, std::FILE* err)
{
    // Only a regular file below 2 GB is read.
    int32_t size = 0;
    int readError = 0;
    const std::unique_ptr<char, void (*)(void*)> bytes(osReadWholeFileBytes(path, &size, &readError), dsFree);
    if (!bytes) {
        std::fprintf(err, "bodytool: %s: cannot read: %s\n", path, osErrorText(readError));
        return false;
    }
    psPARSER parser;
    parser.SetMacroResolver(&psLOADER::ResolveMacro, psLOADER::Get());
    section.Create();
    if (parser.Parse(bytes.get(), bytes.get() + size, section))
        return true;
    std::fprintf(err, "bodytool: %s(%d): %s\n", path, parser.GetLine(), parser.GetError().CStr());
    return false;
}

int Desc(const char* path, const char* registryName, std::FILE* out, std::FILE* err)
{
    fsmSTATE_FACTORY* registry = Registry(registryName, err);
    if (!registry)
        return 1;
    psLoaderCreate();
    int status = 1;
    psSECTION file;
    if (LoadFile(path, file, err)) {
        psSECTION section = file;
        if (section.GetSectionDef("states").IsNull() &&
            (file.Count() == 0 || !psDataToSection(file.GetValueAt(0), section)))
            section = psSECTION();
        if (section.IsNull()) {
            std::fprintf(err, "bodytool: %s: no description (no \"states\" section)\n", path);
        } else {
            const fsmDESC_REF ref = fsmLibrary().ParseDesc(section, fsmDESC_REF(), "bodytool", registry);
            if (!ref.factory) {
                const dsSTRING name = section.GetStringDef("nameStateFactory", dsSTRING());
                std::fprintf(err, "bodytool: %s: no state registry \"%s\"\n", path, name.CStr());
            } else {
                const psSECTION states = section.GetSectionDef("states");
                const fsmDESC& desc = *ref.description;
                for (int i = 0; i < desc.StateCount(); ++i) {
                    const fsmSTATE_ENTRY& state = desc.GetState(i);
                    const psSECTION own = states.GetSectionDef(state.name.GetStr());
                    if (state.description) {
                        std::fprintf(out, "%s %s", state.name.GetStr(), state.description->kind.GetStr());
                    } else {
                        const dsSTRING type = own.GetStringDef("type", dsSTRING(state.name.GetStr()));
                        std::fprintf(out, "%s ?%s", state.name.GetStr(), type.CStr());
                    }
                    const dsSTRING parent = own.GetStringDef("parent", dsSTRING());
                    if (!parent.IsEmpty())
                        std::fprintf(out, " parent %s", parent.CStr());
                    std::fputc('\n', out);
                }
                std::fflush(out);
                status = std::ferror(out) ? 1 : 0;
            }
        }
    }
    fsmLibrary().Clear();
    psLoaderDestroy();
    return status;
}

// The "body" section of the class's "body_fsm" property; null without one.
psSECTION ClassBodySection(const psSECTION& classSection)
{
    const psSECTION properties = classSection.GetSectionDef("properties");
    for (int i = 0; i < properties.Count(); ++i) {
        psSECTION property;
        if (!psDataToSection(properties.GetValueAt(i), property) || property.IsNull())
            continue;
        if (property.GetStringDef("type", dsSTRING()) == "body_fsm")
            return property.GetSectionDef("body");
    }
    return psSECTION();
}

// A name, "-" for none.
const char* NameOrDash(const dsSTRING& name) { return name.IsEmpty() ? "-" : name.CStr(); }

void PrintBody(const bfsmBODY_PARAMS& body, std::FILE* out)
{
    std::fputs("flags", out);
    for (const bfsmBODY_PARAMS::BEHAVIOUR_KEY& flag : bfsmBODY_PARAMS::kBehaviourKeys)
        if (body.behaviour & flag.bit)
            std::fprintf(out, " %s", flag.key);
    std::fputc('\n', out);
    std::fprintf(out, "nodes orgCdt %s aimPivot %s pivotTurn %s legLeft %s legRight %s\n", NameOrDash(body.orgCdt),
                 NameOrDash(body.aimPivot), bfsmBODY_PARAMS::PIVOT_TURN_NODE, NameOrDash(body.legLeft),
                 NameOrDash(body.legRight));
    std::fprintf(out, "nameRag %s\n", NameOrDash(body.nameRag));
    std::fprintf(out, "accFoot %g\n", double(body.accFoot));
    std::fprintf(out, "coefDamagePhysDestr %g\n", double(body.coefDamagePhysDestr));
    std::fprintf(out, "capsule hDown %g hUp %g radiusSmall %g radiusBig %g\n", double(body.capsule.hDown),
                 double(body.capsule.hUp), double(body.capsule.radiusSmall), double(body.capsule.radiusBig));
    std::fprintf(out, "refine %s %s %s %s\n", body.refine[0].GetStr(), body.refine[1].GetStr(), body.refine[2].GetStr(),
                 body.refine[3].GetStr());
    const cdtCHAR_PARAMS& cdt = body.cdt;
    std::fprintf(out,
                 "cdt radCdt %g radCdtAnim %g heightCdtAnim %g radCdtSafe %g checkFloorCrash %d charPhysWeight %g "
                 "notifyStandOnPhys %d wpnPointDistMin %g neverSkipBodies %d distSkipFloor %g isPushAnyObjects %d\n",
                 double(cdt.radCdt), double(cdt.radCdtAnim), double(cdt.heightCdtAnim), double(cdt.radCdtSafe),
                 cdt.checkFloorCrash ? 1 : 0, double(cdt.charPhysWeight), cdt.notifyStandOnPhys ? 1 : 0,
                 double(cdt.wpnPointDistMin), cdt.neverSkipBodies ? 1 : 0, double(cdt.distSkipFloor),
                 cdt.isPushAnyObjects ? 1 : 0);
}

int Body(const char* path, const char* className, std::FILE* out, std::FILE* err)
{
    psLoaderCreate();
    int status = 1;
    psSECTION file;
    if (LoadFile(path, file, err)) {
        const psSECTION classSection = file.GetSectionDef(className);
        if (classSection.IsNull()) {
            std::fprintf(err, "bodytool: %s: no class %s\n", path, className);
        } else {
            bfsmBODY_PARAMS body;
            body.Read(ClassBodySection(classSection));
            PrintBody(body, out);
            std::fflush(out);
            status = std::ferror(out) ? 1 : 0;
        }
    }
    psLoaderDestroy();
    return status;
}

void AppendInt(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

int Routes(const char* outPath, const char* const* paths, int count, std::FILE* out, std::FILE* err)
{
    fsmSTATE_FACTORY* registry = Registry("human", err);
    psLoaderCreate();
    std::vector<uint8_t> block;
    AppendInt(block, uint32_t(count));
    int status = 0;
    for (int i = 0; i < count && status == 0; ++i) {
        const std::string path(paths[i]);
        const size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (strncasecmp(name.c_str(), "fsm_", 4) != 0) {
            std::fprintf(err, "bodytool: %s: a route table's name starts with \"fsm_\"\n", paths[i]);
            status = 1;
            break;
        }
        psLOADER::Get()->AddSearchDirectory(folder.c_str(), false);
        const fsmDESC_REF ref = fsmLibrary().GetDesc(name.c_str(), registry);
        psLOADER::Get()->RemoveSearchDirectory(folder.c_str());
        if (ref.IsEmpty() || !ref.factory || ref.description->StateCount() == 0) {
            const dsSTRING& error = psLOADER::Get()->GetError();
            std::fprintf(err, "bodytool: %s: no state-machine description%s%s\n", paths[i], error.IsEmpty() ? "" : ": ",
                         error.CStr());
            status = 1;
            break;
        }
        const fsmDESC& desc = *ref.description;
        AppendInt(block, uint32_t(name.size()));
        block.insert(block.end(), name.begin(), name.end());
        fsmAppendRouteBlock(&desc.GetState(0), desc.StateCount(), block);
        size_t routes = 0;
        for (int s = 0; s < desc.StateCount(); ++s)
            routes += desc.GetState(s).routes.size();
        std::fprintf(out, "%s: %d states, %zu routes\n", name.c_str(), desc.StateCount(), routes);
    }
    fsmLibrary().Clear();
    psLoaderDestroy();
    if (status != 0)
        return status;
    std::FILE* file = std::fopen(outPath, "wb");
    const bool written = file && std::fwrite(block.data(), 1, block.size(), file) == block.size();
    if (file && std::fclose(file) != 0)
        file = nullptr;
    if (!file || !written) {
        std::fprintf(err, "bodytool: %s: cannot write\n", outPath);
        std::remove(outPath);
        return 1;
    }
    std::fflush(out);
    return std::ferror(out) ? 1 : 0;
}

int Qte(const char* path, const char* const* events, int count, std::FILE* out, std::FILE* err)
{
    std::vector<qteRUN_EVENT> fed;
    float last = 0.0f;
    for (int i = 0; i < count; ++i) {
        qteRUN_EVENT event;
        if (!qteParseRunEvent(events[i], event)) {
            std::fprintf(err, "bodytool: %s: not EVENT@SECONDS (a time at or above 0)\n", events[i]);
            return 1;
        }
        last = std::max(last, event.time);
        fed.push_back(event);
    }
    psLoaderCreate();
    int status = 1;
    psSECTION file;
    if (LoadFile(path, file, err)) {
        psSECTION section = file;
        if (section.GetSectionDef("states").IsNull() && file.Count() > 0 &&
            !psDataToSection(file.GetValueAt(0), section))
            section = psSECTION();
        std::vector<qteRUN_LINE> raised;
        std::string error;
        if (section.IsNull() || !qteRunDescription(section, fed, last + 1.0f, raised, error)) {
            std::fprintf(err, "bodytool: %s: %s\n", path,
                         error.empty() ? "no description (no \"states\" section)" : error.c_str());
        } else {
            for (const qteRUN_LINE& line : raised)
                std::fprintf(out, "%.3f %s\n", double(line.time), line.name.c_str());
            std::fflush(out);
            status = std::ferror(out) ? 1 : 0;
        }
    }
    fsmLibrary().Clear();
    psLoaderDestroy();
    return status;
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kBodytoolUsage, out);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "types") == 0)
        return Types(argv[2], out, err);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "desc") == 0)
        return Desc(argv[2], argc == 4 ? argv[3] : "human", out, err);
    if (argc == 4 && std::strcmp(argv[1], "body") == 0)
        return Body(argv[2], argv[3], out, err);
    if (argc >= 4 && std::strcmp(argv[1], "routes") == 0)
        return Routes(argv[2], argv + 3, argc - 3, out, err);
    if (argc >= 3 && std::strcmp(argv[1], "qte") == 0)
        return Qte(argv[2], argv + 3, argc - 3, out, err);
    std::fputs(kBodytoolUsage, err);
    return 1;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
