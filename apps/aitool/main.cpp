// aitool: the AI as the game builds it (its classes, its navigation).
//
//   aitool brain FILE.cls CLASS [-client]
//   aitool strikes FILE.cls CLASS
//   aitool grid W H
//   aitool path -grid W H FROM TO [-block ID...]
//   aitool block W H X Y Z SX SY SZ
//   aitool vision idle|battle|sniper V...
//   aitool nav FILE
//   aitool nearest FILE X Y Z COUNT
//   aitool nspoints FILE NAVSYS X Y Z
//   aitool convert IN OUT
//   aitool path FILE FROM TO
//   aitool path FILE.nav START DEST...
//   aitool route FILE X Y Z EXPRESSION
//   aitool exclaim FILE.cls UNIT:NAME:MODE:DIST...
//   aitool behav FILE.ps
//   aitool stack FILE.ps CMD...
//   aitool cond TEXT [TAG...]
//   aitool kinds [-game]
//   aitool natives
//   aitool run FILE.ps
//   aitool move FILE.ps
//   aitool spawn FILE.ps SECONDS
//   aitool avoid grenade|bonfire REACTIONS [X]
//   aitool zeropath FILE.ps [-cut LENGTH] [-plan]
//
// natives: see aitool_natives.cpp.
// kinds: the built-in behaviour factory, one line per behaviour kind:
// "14 HO: bhvHO", or "KIND NAME: no class" for a kind without a class yet;
// -game adds the game's classes first ("34 ZERO_SHOOT: droBHV_ZERO_SHOOT").
// zeropath: aitool_zeropath.h.
// behav and stack: see aitool_behav.cpp; run: aitool_run.cpp; spawn: aitool_spawn.cpp.
// cond: compiles the condition TEXT and prints its postfix program
// ("x NOT y z OR AND"), then, when tags are given, "true" or "false" for
// the set of them. A text that does not compile prints "error: REASON" on
// stderr, exit 1.
// brain: reads the class file, registers its class CLASS (whose
// "parentDesc" names "ai_brain" or another class of the file deriving from
// it) and prints the subsystem kinds its units get, in the holder's order:
//   subsystems: aim BATTLE, approach NULL, ...
// then, for a game unit class ("kv_brain" and those derived from it), the
// alert kinds its units start with:
//   alerts: SEE HEAR DAMAGE PHYS_OBJ INTEROP SCRIPT GRAVLINK
// ("none" without alerts), then each warning of the reading (a refused
// subsystem kind, a key of the wrong type) on a line of its own, those of
// the classes it derives from first. A file that cannot be read or parsed,
// a class the file does not hold and a class that is not an AI class are
// refused.
// grid: builds a W x H lattice of waypoints one apart (waypoint i at
// (i mod W, 0, i div W)), links neighbours both ways in the nav system
// "grid" through the NavLink operation and prints the system's node and
// edge counts.
// block: marks the nodes of that lattice inside the axis-aligned box of
// centre X Y Z and sizes SX SY SZ, and the edges touching them or crossing
// it, as an obstacle does; prints "blocked N nodes, E edges" (directed
// edges).
// path: the path a query finds on that lattice from node FROM to node TO,
// the -block nodes blocked first: its point count and its cost.
// nav: reads navigation data, a binary block or the text of a
// "Navigation" section, as a level start does, and prints
//   waypoints N, systems M
// then "SYSTEM: N waypoints, E edges" for each nav system (E the directed
// edges: a two-way edge counts twice). convert: the same, then writes the
// text as a block or the block as text to OUT. A file that does not read
// or parse (a NUL byte in a text is named as one), and a block whose read
// met a fault, are refused with "aitool: FILE: PROBLEM"; an edge to a
// waypoint the data lacks is dropped and named on stderr (exit 1). nearest: reads FILE as nav does and prints the
// COUNT waypoints whose centres (half a unit above a plain waypoint's
// position) lie nearest to the point X Y Z, by the node search, nearest
// first, as "NAME DISTANCE" (at most three decimals); the virtual waypoints
// and unusable ones are not searched. path FILE: the path a query finds in the first
// nav system of the file's navigation that holds the waypoints FROM and TO
// (by name): "path FROM -> TO: N points, cost C". path FILE.nav: reads a
// link graph in text (ReadLinkGraph), refreshes its links and prints the
// path by links from waypoint START to the nearest DEST as "path START ->
// DEST: ID ID ..." or "no path" (exit 1); a malformed line is refused with
// "aitool: FILE:LINE: REASON".
// route: reads FILE as nav does and builds, for a unit standing at X Y Z in
// the first nav system with a usable waypoint within 1000 of it, the compound
// path of the destination EXPRESSION ("wp_a, wp_b", "(a b) {other_ns} c"):
// "route: N points", then one line per point "NAME SYSTEM" ("-" for a point
// without one; "*" after a goal reached). A failure prints
// "aitool: route: ERROR" (with its position for a bad expression), exit 1.
// exclaim: configures the exclamation system from the file's first section
// (as "bass.cls"), then runs the requests in one frame, each from a unit of
// its own name (units of one name are one unit) at DIST from the nearest
// player asking for the line NAME with the overlap MODE ("" keeps the
// configured one), and prints "UNIT NAME: admitted" or "UNIT NAME:
// refused". A file without "exclamations" prints that error, exit 1.
// Exit codes: 0 done, 1 refused input, 2 usage (on stderr); --help prints
// the usage.
//
// vision: runs a vision's smoothing at 10 frames a second, frame N taking
// the N-th target visibility V (0 to 100), the enemy 10 away, and prints
//   frame N: visibility X
// (X from 0, at most two decimals, no trailing zeros).
//
// strikes: reads the "strikes" of the class's AI weapon usage description
// and prints, after inheritance, one line per strike:
//   single filter "single | mini" atk 0 sparse -1 coeffAim 0.5
// (sparse: the global sparse id). A filter that does not compile is logged
// as the game logs it and the exit is 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "apps/aitool/aitool_avoid.h"
#include "apps/aitool/aitool_behav.h"
#include "apps/aitool/aitool_file.h"
#include "apps/aitool/aitool_move.h"
#include "apps/aitool/aitool_natives.h"
#include "apps/aitool/aitool_nspoints.h"
#include "apps/aitool/aitool_run.h"
#include "apps/aitool/aitool_setpar.h"
#include "apps/aitool/aitool_spawn.h"
#include "apps/aitool/aitool_tasks.h"
#include "apps/aitool/aitool_zeropath.h"
#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_cond_program.h"
#include "engine/ai/ai_exclamations.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_vision.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/aibhv/ai_bhv_families.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_tool_main.h"
#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/nav/nav_binary_stream.h"
#include "engine/nav/nav_lattice.h"
#include "engine/nav/nav_node_search.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_query.h"
#include "engine/nav/nav_stores.h"
#include "engine/nav/nav_waypoint_path.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "game/ai/dro_ai_alerts.h"
#include "game/ai/dro_ai_desc.h"
#include "game/ai/dro_ai_registration.h"
#include "game/ai/dro_bhv_zero_shoot.h"
#include "game/ai/dro_tur_brain.h"

namespace {

const char kAitoolUsage[] = "usage: aitool brain FILE.cls CLASS [-client]\n"
                            "       aitool strikes FILE.cls CLASS\n"
                            "       aitool grid W H\n"
                            "       aitool path -grid W H FROM TO [-block ID...]\n"
                            "       aitool block W H X Y Z SX SY SZ\n"
                            "       aitool vision idle|battle|sniper V...\n"
                            "       aitool nav FILE\n"
                            "       aitool nearest FILE X Y Z COUNT\n"
                            "       aitool nspoints FILE NAVSYS X Y Z\n"
                            "       aitool convert IN OUT\n"
                            "       aitool path FILE FROM TO\n"
                            "       aitool path FILE.nav START DEST...\n"
                            "       aitool route FILE X Y Z EXPRESSION\n"
                            "       aitool exclaim FILE.cls UNIT:NAME:MODE:DIST...\n"
                            "       aitool behav FILE.ps\n"
                            "       aitool stack FILE.ps set:NAME|push:NAME|cancel:NAME|fail:NAME|step:N...\n"
                            "       aitool tasks do:FUNC|dowait:FUNC|wait:SECONDS|waitflag:FLAG|setflag:FLAG|lock:N|"
                            "unlock:N|step:N...\n"
                            "       aitool cond TEXT [TAG...]\n"
                            "       aitool kinds [-game]\n"
                            "       aitool natives\n"
                            "       aitool setpar KEY VALUE...\n"
                            "       aitool run FILE.ps\n"
                            "       aitool move FILE.ps\n"
                            "       aitool spawn FILE.ps SECONDS\n"
                            "       aitool avoid grenade|bonfire REACTIONS [X]\n"
                            "       aitool zeropath FILE.ps [-cut LENGTH] [-plan]\n"
                            "  brain   the subsystem kinds and the warnings of an AI class; a turret\n"
                            "          brain's systems (on a client with -client)\n"
                            "  strikes the strikes of a weapon's AI usage description\n"
                            "  grid    a lattice of waypoints linked in a nav system: its counts\n"
                            "  path    the path a query finds on that lattice: its points and cost\n"
                            "  block   an obstacle box (centre, sizes) marked on that lattice\n"
                            "  vision  a vision's smoothing over target visibilities, frame by frame\n"
                            "  nav     the waypoints and nav systems of navigation data (block or text)\n"
                            "  nearest the waypoints of navigation data nearest to a point\n"
                            "  nspoints a nav system's waypoints gathered around a point: the AI's point record\n"
                            "  convert navigation text written as a block, or a block as text\n"
                            "  route   the compound path of a destination for a unit at a point\n"
                            "  exclaim which exclamation requests of one frame are admitted\n"
                            "  behav   the behaviour each descriptor of a file makes\n"
                            "  stack   a unit's behaviour stack run through the commands\n"
                            "  tasks   a unit's task system run through the commands\n"
                            "  cond    a condition's postfix program, and its value for the tags\n"
                            "  kinds   the behaviour classes the factory makes, by kind\n"
                            "  natives the AI's script tables: their counts, then each member's signature\n"
                            "  setpar  behaviour modifiers set on a unit, and the values it keeps\n"
                            "  run     units of a scene walking its navigation through their behaviours\n"
                            "  move    a unit on a file's waypoints given its movement commands\n"
                            "  spawn   an AI spawn domain run over its points: its spawns and deaths\n"
                            "  avoid   one avoidance of a grenade or a fire 2 m away: the reaction, its time\n"
                            "  zeropath the jumps of a weightless unit's path over wall hideouts\n";

// The most classes of one file a class may derive through.
constexpr int kMaxChain = 32;

// Registers CLASS and the classes of the file it derives from, parents
// first; false with the reason in `error`.
bool RegisterChain(BRAND_KIND* brand, const psSECTION& root, const char* name, std::string& error)
{
    std::string chain[kMaxChain];
    int count = 0;
    std::string current = name;
    while (!brand->FindDesc(current.c_str())) {
        const psSECTION section = root.GetSectionDef(current.c_str());
        if (section.IsNull()) {
            error = count == 0 ? "no class " + current : "unknown parent class " + current;
            return false;
        }
        if (count == kMaxChain) {
            error = "the classes derive from each other in a loop or too deep";
            return false;
        }
        chain[count++] = current;
        dsSTRING parent;
        if (!section.GetString("parentDesc", parent) || parent.IsEmpty()) {
            error = "class " + current + " has no parentDesc";
            return false;
        }
        current = parent.CStr();
    }
    for (int i = count - 1; i >= 0; --i) {
        const psSECTION section = root.GetSectionDef(chain[i].c_str());
        dsSTRING parent;
        section.GetString("parentDesc", parent);
        if (!brand->DeriveDesc(chain[i].c_str(), parent.CStr(), section)) {
            error = "class " + chain[i] + " cannot be registered";
            return false;
        }
    }
    return true;
}

int Strikes(const char* path, const char* name, std::FILE* out, std::FILE* err)
{
    dsSTRING text;
    if (!aitoolReadText(path, text, err))
        return 1;
    sslGetSystem()->Init();
    psLoaderCreate();
    int code = 1;
    const psSECTION root = psLOADER::Get()->ParseText(text, "root", "", path);
    const psSECTION section = root.IsNull() ? psSECTION() : root.GetSectionDef(name);
    if (root.IsNull()) {
        std::fprintf(err, "aitool: %s: %s\n", path, psLOADER::Get()->GetError().CStr());
    } else if (section.IsNull()) {
        std::fprintf(err, "aitool: %s: no class %s\n", path, name);
    } else {
        aiWPN_USABLE_DESC desc;
        desc.ReadStrikes(section, name);
        code = 0;
        for (const aiSTRIKE_DESC& strike : desc.GetStrikes()) {
            std::fprintf(out, "%s filter \"%s\" atk %d sparse %d coeffAim %g\n", strike.name.GetStr(),
                         strike.filter.GetText().CStr(), strike.attackIndex, strike.globalSparseId,
                         double(strike.coeffAim));
            if (strike.filter.HasFailed())
                code = 1;
        }
    }
    psLoaderDestroy();
    return code;
}

// A turret brain's four systems as its unit makes them on the host or, with
// `client`, on a client.
void BrainTurretSystems(const char* name, bool client, std::FILE* out)
{
    const bool ownEvents = !dsEVENT_MGR::IsCreated() && dsEVENT_MGR::Create();
    dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsHost", false), dsDATA::FromBool(!client));
    auto* brain = dynamic_cast<droTUR_BRAIN*>(iaCreateActorByClass(name));
    if (brain) {
        brain->CreateSubsystems();
        std::fprintf(out, "systems: %s\n", droDescribeUnitSystems(*brain).CStr());
        delete brain;
    }
    if (ownEvents)
        dsEVENT_MGR::Destroy();
}

int Brain(const char* path, const char* name, std::FILE* out, std::FILE* err, bool client = false)
{
    dsSTRING text;
    if (!aitoolReadText(path, text, err))
        return 1;

    sslGetSystem()->Init();
    psLoaderCreate();
    int code = 1;
    if (!iaRegisterActorClasses() || !entInitEntities() || !aiRegisterUnitClasses() || !droRegisterBrainClasses()) {
        std::fprintf(err, "aitool: the AI classes do not register\n");
    } else {
        const psSECTION root = psLOADER::Get()->ParseText(text, "root", "", path);
        std::string reason;
        BRAND_KIND* brand = iaGetActorBrand();
        if (root.IsNull()) {
            std::fprintf(err, "aitool: %s: %s\n", path, psLOADER::Get()->GetError().CStr());
        } else if (!RegisterChain(brand, root, name, reason)) {
            std::fprintf(err, "aitool: %s: %s\n", path, reason.c_str());
        } else {
            BRAND_ENTRY* entry = brand->FindDesc(name);
            brand->ParseDescTree(entry);
            auto* desc = dynamic_cast<aiBRAIN_DESC*>(entry->prototype.Get());
            if (!desc) {
                std::fprintf(err, "aitool: %s: class %s is not an AI class\n", path, name);
            } else {
                std::string line = "subsystems:";
                for (int32_t i = 0; i < aiSUB_COUNT; ++i)
                    line +=
                        std::string(i ? ", " : " ") + aiSubsystemKey(i) + " " + aiSubsystemKindName(desc->GetKind(i));
                std::fprintf(out, "%s\n", line.c_str());
                // A game unit class: the alert kinds its units start with.
                if (const auto* game = dynamic_cast<const droAI_DESC*>(desc)) {
                    const std::unique_ptr<aiISA> alerts = droMakeClassAlerts(*game, nullptr);
                    const dsSTRING kinds = alerts ? droDescribeAlertKinds(*alerts) : dsSTRING();
                    std::fprintf(out, "alerts: %s\n", kinds.IsEmpty() ? "none" : kinds.CStr());
                }
                if (dynamic_cast<const droTUR_DESC*>(desc))
                    BrainTurretSystems(name, client, out);
                for (const dsSTRING& warning : desc->GetWarnings())
                    std::fprintf(out, "%s\n", warning.CStr());
                code = 0;
            }
        }
    }
    iaReleaseActorClasses();
    BRAND_LIST::Destroy();
    psLoaderDestroy();
    return code;
}

// A whole number from 1 up; false for anything else.
bool ReadCount(const char* text, long long& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return *end == '\0' && out >= 1 && out <= 1000000000LL;
}

// A whole number from 0 up; false for anything else.
bool ReadIndex(const char* text, long long& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return *end == '\0' && out >= 0 && out <= 1000000000LL;
}

int Grid(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    long long w = 0, h = 0;
    if (argc != 4 || !ReadCount(argv[2], w) || !ReadCount(argv[3], h)) {
        std::fputs(kAitoolUsage, err);
        return 2;
    }
    navLATTICE grid;
    dsSTRING error;
    if (!grid.Build(w, h, error)) {
        std::fprintf(err, "aitool: %s\n", error.CStr());
        return 1;
    }
    std::fprintf(out, "nav system %s: %d nodes, %d edges\n", navLATTICE_SYSTEM, grid.NodeCount(), grid.EdgeCount());
    return 0;
}

int Path(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    // aitool path -grid W H FROM TO [-block ID...]
    long long w = 0, h = 0, from = -1, to = -1;
    if (argc < 7 || std::strcmp(argv[2], "-grid") != 0 || !ReadCount(argv[3], w) || !ReadCount(argv[4], h) ||
        !ReadIndex(argv[5], from) || !ReadIndex(argv[6], to)) {
        std::fputs(kAitoolUsage, err);
        return 2;
    }
    dsVECTOR<int32_t> blocked;
    for (int i = 7; i < argc; ++i) {
        long long id = -1;
        if (i == 7 && std::strcmp(argv[i], "-block") == 0)
            continue;
        if (std::strcmp(argv[7], "-block") != 0 || !ReadIndex(argv[i], id)) {
            std::fputs(kAitoolUsage, err);
            return 2;
        }
        blocked.Push(int32_t(id));
    }
    navLATTICE grid;
    dsSTRING error;
    if (!grid.Build(w, h, error)) {
        std::fprintf(err, "aitool: %s\n", error.CStr());
        return 1;
    }
    for (long long id : {from, to})
        if (id >= w * h) {
            std::fprintf(err, "aitool: no node %lld in the grid\n", id);
            return 1;
        }
    for (int32_t id : blocked)
        if (!grid.Block(id)) {
            std::fprintf(err, "aitool: no node %d in the grid\n", id);
            return 1;
        }
    navPATH path;
    float cost = 0.0f;
    if (!grid.FindPath(int32_t(from), int32_t(to), path, cost)) {
        std::fprintf(err, "aitool: no path from %lld to %lld\n", from, to);
        return 1;
    }
    std::fprintf(out, "path %lld -> %lld: %d points, cost %.3f\n", from, to, path.Count(), cost);
    return 0;
}

// A visibility: a number from 0 to 100; false for anything else.
bool ReadVisibility(const char* text, float& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (*end != '\0' || !(value >= 0.0 && value <= 100.0))
        return false;
    out = float(value);
    return true;
}

// At most two decimals without trailing zeros.
std::string Decimals(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(value));
    std::string s = text;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

int Vision(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc < 4) {
        std::fputs(kAitoolUsage, err);
        return 2;
    }
    const char* kind = argv[2];
    const bool sniper = std::strcmp(kind, "sniper") == 0;
    const bool idle = std::strcmp(kind, "idle") == 0;
    if (!sniper && !idle && std::strcmp(kind, "battle") != 0) {
        std::fputs(kAitoolUsage, err);
        return 2;
    }
    dsVECTOR<float> targets;
    for (int i = 3; i < argc; ++i) {
        float value = 0.0f;
        if (!ReadVisibility(argv[i], value)) {
            std::fprintf(err, "aitool: '%s' is no visibility from 0 to 100\n", argv[i]);
            return 1;
        }
        targets.Push(value);
    }
    aiUNIT unit;
    aiVISION_ROOT* made = aiMakeVision(&unit, idle ? aiKIND_IDLE : aiKIND_BATTLE, sniper);
    unit.GetSubsystems().vision.Reset(made);
    auto* vision = static_cast<aiVISION*>(made);
    for (int32_t i = 0; i < targets.Count(); ++i) {
        const float value = aiSmoothVisibility(*vision, targets[i], 10.0f, 0.1f);
        std::fprintf(out, "frame %d: visibility %s\n", i + 1, Decimals(value).c_str());
    }
    return 0;
}

// A finite number; false for anything else.
bool ReadFloat(const char* text, float& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (*end != '\0' || !(v >= -1e9 && v <= 1e9))
        return false;
    out = float(v);
    return true;
}

int Block(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    // aitool block W H X Y Z SX SY SZ
    long long w = 0, h = 0;
    float v[6] = {};
    bool ok = argc == 10 && ReadCount(argv[2], w) && ReadCount(argv[3], h);
    for (int i = 0; ok && i < 6; ++i)
        ok = ReadFloat(argv[4 + i], v[i]) && (i < 3 || v[i] >= 0.0f);
    if (!ok) {
        std::fputs(kAitoolUsage, err);
        return 2;
    }
    navLATTICE grid;
    dsSTRING error;
    if (!grid.Build(w, h, error)) {
        std::fprintf(err, "aitool: %s\n", error.CStr());
        return 1;
    }
    m3dOBOX box;
    box.Set(m3dV{v[0] - v[3] * 0.5f, v[1] - v[4] * 0.5f, v[2] - v[5] * 0.5f}, m3dV{1, 0, 0}, m3dV{0, 1, 0},
            m3dV{0, 0, 1}, m3dV{v[3], v[4], v[5]});
    int32_t nodes = 0, edges = 0;
    grid.BlockBox(box, nodes, edges);
    std::fprintf(out, "blocked %d nodes, %d edges\n", nodes, edges);
    return 0;
}

void PrintNavigation(navMANAGER& manager, std::FILE* out)
{
    navMANAGER_WP_STORE waypoints(&manager);
    int32_t wpCount = 0;
    for (int32_t i = 0; i < waypoints.Count(); ++i)
        wpCount += waypoints.IsValid(i) ? 1 : 0;
    int32_t systems = 0;
    for (int32_t i = 0; i < manager.SystemCount(); ++i)
        systems += manager.GetSystemAt(i)->IsEmpty() ? 0 : 1;
    std::fprintf(out, "waypoints %d, systems %d\n", wpCount, systems);
    for (int32_t i = 0; i < manager.SystemCount(); ++i) {
        const navSYSTEM& system = *manager.GetSystemAt(i);
        if (system.IsEmpty())
            continue;
        const navGRAPH& graph = system.Graph();
        int32_t edges = 0;
        for (int32_t n = 0; n < graph.RealCount(); ++n)
            for (const navEDGE& e : graph.EntryAt(n)->edges)
                edges += graph.IsReal(e.target) ? 1 : 0;
        std::fprintf(out, "%s: %d waypoints, %d edges\n", system.name.CStr(), system.NodeCount(), edges);
    }
}

int Nav(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    const bool convert = std::strcmp(argv[1], "convert") == 0;
    if (argc != (convert ? 4 : 3)) {
        std::fputs(kAitoolUsage, err);
        return 2;
    }
    aitoolNAV_SCOPE nav;
    navMANAGER& manager = nav.manager;
    bool binary = false;
    int status = 0;
    if (!aitoolLoadNavigation(argv[2], manager, binary, err)) {
        status = 1;
    } else {
        PrintNavigation(manager, out);
        if (convert) {
            fioFILE_MEM file;
            file.OpenWrite(4096, fioFLAG_WRITE);
            if (binary) {
                psSECTION root;
                root.Create();
                manager.SaveWaypointsText(root);
                const dsSTRING text = root.ToText();
                file.Write(text.CStr(), text.Length());
            } else {
                dsVECTOR<uint8_t> block;
                manager.SaveWaypointsBlock(block);
                file.Write(block.Data(), block.Count());
            }
            if (!file.SaveFile(argv[3])) {
                std::fprintf(err, "aitool: %s: cannot be written\n", argv[3]);
                status = 1;
            }
        }
    }
    return status;
}

int Nearest(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    m3dV point;
    long long count = 0;
    if (argc != 7 || !ReadFloat(argv[3], point.x) || !ReadFloat(argv[4], point.y) || !ReadFloat(argv[5], point.z) ||
        !ReadIndex(argv[6], count) || count > navMAX_WAYPOINTS) {
        std::fputs(kAitoolUsage, err);
        return 2;
    }
    aitoolNAV_SCOPE nav;
    navMANAGER& manager = nav.manager;
    bool binary = false;
    int status = 1;
    if (aitoolLoadNavigation(argv[2], manager, binary, err)) {
        navCANDIDATE_SET set;
        set.UseWaypoints(manager);
        const navPOINT_DISTANCE distance{point};
        navCOST_VISITOR<navPOINT_DISTANCE> visitor(distance);
        dsVECTOR<navNODE_COST> found;
        navSearchNodes(manager, set, visitor, std::numeric_limits<float>::max(), int32_t(count), found);
        for (const navNODE_COST& node : found) {
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", double(m3dSqrt(node.cost)));
            std::string d = text;
            while (d.back() == '0')
                d.pop_back();
            if (d.back() == '.')
                d.pop_back();
            std::fprintf(out, "%s %s\n", manager.GetWaypointAt(node.node)->GetName().CStr(), d.c_str());
        }
        status = 0;
    }
    return status;
}

int PathInFile(const char* file, const char* fromName, const char* toName, std::FILE* out, std::FILE* err)
{
    aitoolNAV_SCOPE nav;
    navMANAGER& manager = nav.manager;
    bool binary = false;
    int status = 1;
    const int32_t from = aitoolLoadNavigation(file, manager, binary, err) ? manager.FindWaypoint(fromName) : -2;
    const int32_t to = from >= -1 ? manager.FindWaypoint(toName) : -2;
    if (from == -1 || (from >= 0 && to == -1)) {
        std::fprintf(err, "aitool: %s: no waypoint \"%s\"\n", file, from == -1 ? fromName : toName);
    } else if (from >= 0) {
        // The first nav system that holds both.
        navSYSTEM* system = nullptr;
        for (int32_t i = 0; i < manager.SystemCount() && !system; ++i) {
            navSYSTEM* s = manager.GetSystemAt(i);
            if (s->Graph().FindById(from) >= 0 && s->Graph().FindById(to) >= 0)
                system = s;
        }
        navQUERY query;
        navPATH path;
        if (system) {
            query.startNodeId = int16_t(from);
            query.targetNodeId = int16_t(system->Graph().FindById(to));
        }
        if (!system || !query.FindPath(*system, path)) {
            std::fprintf(err, "aitool: %s: no path from \"%s\" to \"%s\"\n", file, fromName, toName);
        } else {
            std::fprintf(out, "path %s -> %s: %d points, cost %.3f\n", fromName, toName, path.Count(),
                         query.GetPathCost());
            status = 0;
        }
    }
    return status;
}

int Route(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    m3dV point;
    if (argc != 7 || !ReadFloat(argv[3], point.x) || !ReadFloat(argv[4], point.y) || !ReadFloat(argv[5], point.z)) {
        std::fputs(kAitoolUsage, err);
        return 2;
    }
    aitoolNAV_SCOPE nav;
    navMANAGER& manager = nav.manager;
    bool binary = false;
    int status = 1;
    if (aitoolLoadNavigation(argv[2], manager, binary, err)) {
        aiNAV_AGENT agent(nullptr, point);
        for (int32_t i = 0; i < manager.SystemCount(); ++i) {
            agent.SetSystem(i);
            if (agent.FindNearestNode() >= 0)
                break;
            agent.SetSystem(-1);
        }
        navPATH path;
        dsSTRING error;
        if (manager.SystemCount() > 0 && !agent.System()) {
            // Nav systems there are, but none has a usable, active waypoint
            // within reach of the unit's place.
            std::fprintf(err, "aitool: route: no active waypoint is near the unit at %g %g %g\n", double(point.x),
                         double(point.y), double(point.z));
        } else if (!agent.BuildCompoundPath(argv[6], path, false, error)) {
            std::fprintf(err, "aitool: route: %s\n", error.CStr());
        } else {
            std::fprintf(out, "route: %d points\n", path.Count());
            for (int32_t i = 0; i < path.Count(); ++i) {
                const navPATH_POINT& p = path.At(i);
                const navSYSTEM* system = p.nsId >= 0 ? manager.GetSystemAt(p.nsId) : nullptr;
                std::fprintf(out, "%s %s%s\n", p.node.GetName().CStr(), system ? system->name.CStr() : "-",
                             path.IsPassed(i) ? " *" : "");
            }
            status = 0;
        }
    }
    return status;
}

// A unit of the tool: at a given distance from the players, with a voice
// that names every line by itself.
class TOOL_VOICE : public aiVOICE_IF {
public:
    using aiVOICE_IF::aiVOICE_IF;
    bool Accepts(const char* exclamation) const override { return exclamation != nullptr; }
    dsSTRID Resolve(const char* exclamation, const char*, const char*) const override
    {
        return dsSTRID(exclamation ? exclamation : "");
    }
};
class TOOL_UNIT : public aiUNIT {
public:
    float DistToNearestPlayer() const override { return distance; }
    std::string name;
    float distance = 0.0f;
};

int Usage(std::FILE* err)
{
    std::fputs(kAitoolUsage, err);
    return 2;
}

// A link graph in text, one line per node in index order:
//   ID FLAGS: TARGET/BITS TARGET/BITS ...
// (ID the node's waypoint id, FLAGS its flag word, 0x4 skipped by waypoint
// lookups; each link to the node of index TARGET with the link word BITS).
// Blank lines and lines starting with '#' are passed over. Every waypoint id
// up to the largest named is known to the manager. False after printing
// "aitool: FILE:LINE: REASON".
bool ReadLinkGraph(const char* file, navMANAGER& manager, navGRAPH& graph, std::FILE* err)
{
    int32_t size = 0;
    int readError = 0;
    char* bytes = osReadWholeFileBytes(file, &size, &readError);
    if (!bytes) {
        std::fprintf(err, "aitool: %s: cannot read: %s\n", file, osErrorText(readError));
        return false;
    }
    const std::string text(bytes, size_t(size));
    dsFree(bytes);
    auto fail = [&](int line, const char* reason) {
        std::fprintf(err, "aitool: %s:%d: %s\n", file, line, reason);
        return false;
    };
    // A number of the line from p, within 0..limit; advances p.
    auto number = [](const char*& p, long limit, long& value) {
        char* end = nullptr;
        if (*p < '0' || *p > '9')
            return false;
        value = std::strtol(p, &end, 0);
        if (value < 0 || value > limit)
            return false;
        p = end;
        return true;
    };
    int32_t maxId = -1;
    size_t at = 0;
    for (int line = 1; at < text.size(); ++line) {
        size_t stop = text.find('\n', at);
        if (stop == std::string::npos)
            stop = text.size();
        std::string row = text.substr(at, stop - at);
        at = stop + 1;
        if (!row.empty() && row.back() == '\r')
            row.pop_back();
        if (row.find('\0') != std::string::npos)
            return fail(line, "a NUL byte");
        const char* p = row.c_str();
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == 0 || *p == '#')
            continue;
        long id = 0, flags = 0;
        if (!number(p, 0x7FFF, id))
            return fail(line, "expected a waypoint id from 0 to 32767");
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!number(p, 0xFFFF, flags) || *p++ != ':')
            return fail(line, "expected the node's flags (0 to 65535) and ':'");
        const int32_t node = graph.AddNode(uint16_t(id));
        if (node < 0)
            return fail(line, "too many nodes (at most 32766)");
        if (flags & 0x4)
            graph.SetRemoved(node, true);
        maxId = id > maxId ? int32_t(id) : maxId;
        for (;;) {
            while (*p == ' ' || *p == '\t')
                ++p;
            if (*p == 0)
                break;
            long target = 0, bits = 0;
            if (!number(p, 0x7FFF, target) || *p++ != '/' || !number(p, 0xFFFF, bits) ||
                (*p != 0 && *p != ' ' && *p != '\t'))
                return fail(line, "expected a link TARGET/BITS (target 0 to 32767, bits 0 to 65535)");
            // Links may name nodes of later lines: kept in target order here,
            // their targets checked by the refresh.
            dsVECTOR<navEDGE>& edges = graph.EntryAt(node)->edges;
            int32_t k = 0;
            while (k < edges.Count() && edges[k].target < target)
                ++k;
            if (k < edges.Count() && edges[k].target == target)
                return fail(line, "a second link to one target");
            navEDGE edge;
            edge.word = uint16_t(bits);
            edge.target = int16_t(target);
            edges.Insert(k, edge);
        }
    }
    for (int32_t id = 0; id <= maxId; ++id) {
        navNODE waypoint{dsStrFormat("wp%d", id)};
        waypoint.flags = navNODE_ACTIVE;
        manager.AddWaypoint(waypoint);
    }
    return true;
}

// aitool path FILE.nav START DEST...
int WaypointPath(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    long ids[64];
    const int count = argc - 3;
    if (count < 2 || count > 64)
        return Usage(err);
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        ids[i] = std::strtol(argv[3 + i], &end, 10);
        if (end == argv[3 + i] || *end != 0 || ids[i] < -1 || ids[i] > 0xFFFF)
            return Usage(err);
    }
    aitoolNAV_SCOPE nav;
    navMANAGER& manager = nav.manager;
    navGRAPH graph;
    int status = 1;
    if (ReadLinkGraph(argv[2], manager, graph, err)) {
        navRefreshLinks(graph);
        dsVECTOR<uint16_t> destinations;
        for (int i = 1; i < count; ++i)
            if (ids[i] >= 0)
                destinations.Push(uint16_t(ids[i]));
        navPATH path;
        if (navFindWaypointPath(graph, int32_t(ids[0]), destinations, path)) {
            const int32_t last = path.At(path.Count() - 1).edgeTo;
            std::fprintf(out, "path %ld -> %d:", ids[0], graph.IdAt(last));
            for (int32_t i = 0; i < path.Count(); ++i)
                std::fprintf(out, " %d", graph.IdAt(path.At(i).edgeTo));
            std::fputc('\n', out);
            status = 0;
        } else {
            std::fputs("no path\n", out);
        }
    }
    return status;
}

int Exclaim(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc < 4)
        return Usage(err);
    struct REQUEST {
        std::string unit, name, mode;
        float distance = 0.0f;
    };
    std::vector<REQUEST> requests;
    for (int i = 3; i < argc; ++i) {
        const std::string text = argv[i];
        const size_t a = text.find(':');
        const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
        const size_t c = b == std::string::npos ? b : text.find(':', b + 1);
        char* end = nullptr;
        const double distance = c == std::string::npos ? 0.0 : std::strtod(text.c_str() + c + 1, &end);
        if (c == std::string::npos || a == 0 || end == text.c_str() + c + 1 || *end != 0 || !(distance >= 0.0) ||
            distance > 1.0e9)
            return Usage(err);
        requests.push_back({text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1, c - b - 1),
                            static_cast<float>(distance)});
    }
    dsSTRING text;
    if (!aitoolReadText(argv[2], text, err))
        return 1;
    sslGetSystem()->Init();
    psLoaderCreate();
    int code = 1;
    const psSECTION root = psLOADER::Get()->ParseText(text, "root", "", argv[2]);
    aiEXCLAMATIONS exclamations;
    dsSTRING error;
    if (root.IsNull()) {
        std::fprintf(err, "aitool: %s: %s\n", argv[2], psLOADER::Get()->GetError().CStr());
    } else {
        exclamations.LoadRecord(root, error);
        if (!error.IsEmpty())
            std::fprintf(err, "aitool: %s: %s\n", argv[2], error.CStr());
        else
            code = 0;
    }
    if (code == 0) {
        std::vector<std::unique_ptr<TOOL_UNIT>> units;
        for (const REQUEST& request : requests) {
            TOOL_UNIT* unit = nullptr;
            for (const auto& held : units)
                if (held->name == request.unit)
                    unit = held.get();
            if (!unit) {
                units.push_back(std::make_unique<TOOL_UNIT>());
                unit = units.back().get();
                unit->name = request.unit;
                unit->GetSubsystems().snd.Reset(new TOOL_VOICE(unit));
            }
            unit->distance = request.distance;
            const bool admitted = exclamations.PlayExclamation(unit, request.name.c_str(), -1.0f, request.mode.c_str());
            std::fprintf(out, "%s %s: %s\n", request.unit.c_str(), request.name.c_str(),
                         admitted ? "admitted" : "refused");
        }
    }
    psLoaderDestroy();
    return code;
}

// "aitool kinds": every named behaviour kind with its built-in class;
// with -game, after the game's behaviour classes joined the table.
int Kinds(std::FILE* out, bool game)
{
    if (game && !droRegisterGameBehaviours())
        return 1;
    for (int32_t kind = 0; kind <= bhvTEACH_HO; ++kind) {
        const char* name = bhvKindName(kind);
        if (std::strcmp(name, "UNKNOWN") == 0)
            continue;
        const char* className = bhvBuiltInClassName(kind);
        std::fprintf(out, "%d %s: %s\n", kind, name, className ? className : "no class");
    }
    return 0;
}

int Cond(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    aiCONDITION condition;
    dsSTRING error;
    if (!condition.Parse(argv[2], &error)) {
        std::fprintf(err, "error: %s\n", error.CStr());
        return 1;
    }
    std::fprintf(out, "%s\n", condition.ToText().CStr());
    if (argc > 3) {
        aiSTRIKE_TAGS tags;
        for (int i = 3; i < argc; ++i)
            tags.Add(dsSTRID(argv[i]));
        std::fputs(condition.Evaluate(tags) ? "true\n" : "false\n", out);
    }
    return 0;
}

bool EndsWith(const char* text, const char* tail)
{
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kAitoolUsage, out);
        return 0;
    }
    // The behaviour families join the factory table as the game's shared
    // registration has them join it.
    if (!bhvRegisterFamilies()) {
        std::fputs("aitool: the behaviour families did not register\n", err);
        return 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "brain") == 0)
        return Brain(argv[2], argv[3], out, err);
    if (argc == 5 && std::strcmp(argv[1], "brain") == 0 && std::strcmp(argv[4], "-client") == 0)
        return Brain(argv[2], argv[3], out, err, true);
    if (argc == 4 && std::strcmp(argv[1], "strikes") == 0)
        return Strikes(argv[2], argv[3], out, err);
    if (argc >= 2 && std::strcmp(argv[1], "grid") == 0)
        return Grid(argc, argv, out, err);
    if (argc >= 5 && std::strcmp(argv[1], "path") == 0 && EndsWith(argv[2], ".nav"))
        return WaypointPath(argc, argv, out, err);
    if (argc == 5 && std::strcmp(argv[1], "path") == 0 && std::strcmp(argv[2], "-grid") != 0)
        return PathInFile(argv[2], argv[3], argv[4], out, err);
    if (argc >= 2 && std::strcmp(argv[1], "path") == 0)
        return Path(argc, argv, out, err);
    if (argc >= 2 && std::strcmp(argv[1], "block") == 0)
        return Block(argc, argv, out, err);
    if (argc >= 2 && std::strcmp(argv[1], "vision") == 0)
        return Vision(argc, argv, out, err);
    if (argc >= 2 && (std::strcmp(argv[1], "nav") == 0 || std::strcmp(argv[1], "convert") == 0))
        return Nav(argc, argv, out, err);
    if (argc >= 2 && std::strcmp(argv[1], "nspoints") == 0)
        return aitoolNsPoints(argc, argv, out, err, kAitoolUsage);
    if (argc >= 2 && std::strcmp(argv[1], "nearest") == 0)
        return Nearest(argc, argv, out, err);
    if (argc >= 2 && std::strcmp(argv[1], "route") == 0)
        return Route(argc, argv, out, err);
    if (argc >= 2 && std::strcmp(argv[1], "exclaim") == 0)
        return Exclaim(argc, argv, out, err);
    if (argc >= 2 && std::strcmp(argv[1], "behav") == 0)
        return aitoolBehav(argc, argv, out, err, kAitoolUsage);
    if (argc >= 2 && std::strcmp(argv[1], "stack") == 0)
        return aitoolStack(argc, argv, out, err, kAitoolUsage);
    if (argc >= 2 && std::strcmp(argv[1], "tasks") == 0)
        return aitoolTasks(argc, argv, out, err, kAitoolUsage);
    if (argc >= 3 && std::strcmp(argv[1], "cond") == 0)
        return Cond(argc, argv, out, err);
    if (argc == 2 && std::strcmp(argv[1], "kinds") == 0)
        return Kinds(out, false);
    if (argc == 3 && std::strcmp(argv[1], "kinds") == 0 && std::strcmp(argv[2], "-game") == 0)
        return Kinds(out, true);
    if (argc == 2 && std::strcmp(argv[1], "natives") == 0)
        return aitoolNatives(out, err);
    if (argc >= 2 && std::strcmp(argv[1], "setpar") == 0)
        return aitoolSetPar(argc, argv, out, err, kAitoolUsage);
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0)
        return aitoolRun(argc, argv, out, err, kAitoolUsage);
    if (argc >= 2 && std::strcmp(argv[1], "move") == 0)
        return aitoolMove(argc, argv, out, err, kAitoolUsage);
    if (argc >= 2 && std::strcmp(argv[1], "spawn") == 0)
        return aitoolSpawn(argc, argv, out, err, kAitoolUsage);
    if (argc >= 2 && std::strcmp(argv[1], "avoid") == 0)
        return aitoolAvoid(argc, argv, out, err, kAitoolUsage);
    if (argc >= 2 && std::strcmp(argv[1], "zeropath") == 0)
        return aitoolZeroPath(argc, argv, out, err, kAitoolUsage);
    std::fputs(kAitoolUsage, err);
    return 2;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
