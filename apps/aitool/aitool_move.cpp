// aitool move FILE.ps puts a headless unit on a small level and gives it
// the movement commands a level script would give, at their times. The
// file holds
//   waypoints { NAME = [X, Y, Z] ... }   the level's waypoints
//   hideouts { WP = 1 ... }               the waypoints that hold a hideout
//   links { L = "WP WP [S]" ... }         when given, the waypoints form
//                                         the nav system "level", linked
//                                         both ways (through the smart
//                                         object S when named), and the
//                                         unit is in it
//   systems { NS = "WP WP ..." ... }      further nav systems NS over the
//                                         waypoints, linked in a row
//   crossings { C = "NS WP NS WP" ... }   transition links from the first
//                                         system's waypoint into the
//                                         second's
//   unit = "NAME"                         the unit's name (default "unit")
//   start = [X, Y, Z]                     where it stands at first
//   team = "TEAM"                         its team (its game information;
//                                         none: "NEUTRAL")
//   others { O { start = [X, Y, Z] ; team = "TEAM" } ... }
//                                         further units O standing there,
//                                         in the same nav system and with
//                                         the same hooks
//   speed = S                             metres per second it walks (4)
//   seconds = T                           how long the run lasts (10, at
//                                         most 600)
//   smart { S { at = [X, Y, Z] ; entries { E = [DX, DY, DZ] ... }
//               invites { E { slots = [E2 ...] ; team = "TEAM" } ... } } ... }
//                                         smart objects named S with their
//                                         entry points E (offsets from S);
//                                         a unit sent to E with an
//                                         invitation invites units of the
//                                         team to the slots E2; a body
//                                         stays in one it entered for
//                                         use = U seconds (2)
//   hooks { H = 1 ... }                   the units' script hooks H (as
//                                         "On_HO_Init"), each answering true
//                                         and heard as the event named
//                                         after "On_TAG_" ("Init")
//   commands { C { time = T ; call = "[O:] VERB ARG..." } ... }
//                                         the calls, to the unit or, with
//                                         "O:", to the other unit O
// and the calls are
//   MoveToPoint WP [NAME [TYPE [push]]]   MoveToPointInstant WP [NAME]
//   MoveToHO WP [NAME [TYPE [push]]]      MoveToHOInstant WP [NAME [push]]
//   MoveToNavSys NS [NAME [TYPE [push]]]  MoveToNavSysInstant NS [NAME]
//   Transport NAME                        CancelMovement
//   GetClosestPoint LIST [SEPARATOR]      GetDistToWP WP
//   GetPathRemain                         GetNavSys
//   UseSmartObject S[:E] [NAME [TYPE [push [INVITE]]]]
// ("-" stands for an empty argument). The tool runs no script: a hook the
// file does not list is absent, so without "On_HO_Init" a cover behaviour
// never takes its hideout. The run has 30 frames a second: the
// commands due, then for each unit its way-blocking detection, its stack
// and its walk (it steps straight to its move target, but never nearer
// another unit than kMoveBodyGap: held up, it stands). The goal line test
// of the way-blocking detection meets the other units' bodies. It prints,
// each line after the run's time in seconds,
//   T NAME: CALL -> ANSWER                for each command
//   T NAME: EVENT BEHAVIOUR               for each end a unit's script hears
//   T NAME: EVENT [NUMBER]                for each listed hook it hears
// and at the end "NAME stands at (X, Y, Z)" for each unit, the commanded
// one first. A file that cannot be read or
// parsed, or a call the tool does not know: "aitool: FILE: ERROR", exit 1;
// a bad command line: the usage, exit 2.
#include "apps/aitool/aitool_move.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/aitool/aitool_file.h"
#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_base.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/ds/ds_data.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/nav/nav_graph.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_system.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/props/prop_game_info.h"
#include "engine/ps/ps_loader.h"
#include "engine/smart/so_smart_obj.h"
#include "engine/smart/so_smart_prop.h"
#include "engine/ssl/ssl_system.h"

namespace {

constexpr int kMoveFramesPerSecond = 30;
constexpr float kMoveFrameTime = 1.0f / kMoveFramesPerSecond;
constexpr float kMoveMostSeconds = 600.0f;
// A body this near its move target stands.
constexpr float kMoveStandDistance = 0.05f;
// Two bodies stay this far apart, centre to centre: each is an upright
// cylinder whose radius is half that gap.
constexpr float kMoveBodyGap = 0.8f;
constexpr float kMoveBodyRadius = 0.5f * kMoveBodyGap;
constexpr float kMoveBodyHeight = 1.8f;
// A body this near a smart object's entry steps onto it as it takes it;
// one farther off walks there first.
constexpr float kMoveEntryReach = 1.0f;

class MOVE_UNIT;

struct MOVE_RUN {
    std::FILE* out = stdout;
    long frame = 0;
    std::vector<std::string> heard;   // "NAME: EVENT ..." the scripts heard, not yet printed
    std::vector<dsSTRID> teams;       // the teams the run entered in the teams table
};
MOVE_RUN gMoveRun;

// The line after the run's time.
void MovePrint(const std::string& line)
{
    std::fprintf(gMoveRun.out, "%.2f %s\n", gMoveRun.frame * kMoveFrameTime, line.c_str());
}
void MovePrintHeard()
{
    for (const std::string& line : gMoveRun.heard)
        MovePrint(line);
    gMoveRun.heard.clear();
}

// A body that walks straight to its move target and stands there.
class MOVE_BODY : public aiBODY {
public:
    using aiBODY::aiBODY;
    void SetMoveTarget(const m3dV& point, float value) override
    {
        (void)value;
        target = point;
        moving = true;
        // The blocker search and the goal line test look toward it.
        if (aiUNIT* unit = GetUnit())
            unit->GetMovement().blocking.goal = point;
    }
    // The goal line meets the other units' bodies: upright cylinders of
    // radius kMoveBodyRadius and height kMoveBodyHeight on their feet (the
    // tool's level has no geometry).
    bool GoalLineHit(const m3dV& from, const m3dV& to, m3dV& hit) const override;
    bool HasStateFlag(const aiBODY_FLAG& flag) const override
    {
        const dsSTRID name = flag.name;
        static const dsSTRID stay("loco_stay"), smart("smart_obj");
        return (name == stay && !moving) || (name == smart && useLeft > 0.0f);
    }
    bool ResetToPlacement(const m3dV& position) override
    {
        target = position;
        moving = false;
        return true;
    }
    // A smart object's entry: taken when the object lets the unit in there;
    // the body then stands at the entry in "smart_obj" for the use time. A
    // body more than kMoveEntryReach away walks there first and takes it on
    // arrival (while the object is busy it waits there).
    bool MayUseSmartEntry(const smtOBJ& smt, const smtENTRY_ID& entry) const override
    {
        const int32_t index = smt.FindEntry(entry);
        return index >= 0 && smt.MayEnter(GetUnit(), smt.Action(index).flags, false) &&
               !smt.IsOccupied(entry, GetUnit());
    }
    bool AttachToSmartEntry(smtOBJ& smt, const smtENTRY_ID& entry, bool fromBehaviour) override
    {
        (void)fromBehaviour;
        gsOBJ_PATH placement;
        m3dV at;
        if (!GetUnit() || smt.FindEntry(entry) < 0 || !smt.GetPlacement(entry, placement) || !placement.GetPosition(at))
            return false;
        if ((at - GetUnit()->GetPosition()).Length() > kMoveEntryReach) {
            SetMoveTarget(at, 0.0f);
            pendingSmt = &smt;
            pendingEntry = entry;
            return true;
        }
        if (!smt.AttachNow(GetUnit(), entry))
            return false;
        GetUnit()->SetPosition(at);
        ResetToPlacement(at);
        useLeft = useSeconds;
        return true;
    }
    void DetachFromSmartObject(smtOBJ& smt) override
    {
        smt.Detach(GetUnit());
        useLeft = 0.0f;
        pendingSmt = nullptr;
    }
    // At the entry it walked to: the entry taken once the object lets it in.
    void TakePendingEntry()
    {
        if (pendingSmt && !moving && pendingSmt->AttachNow(GetUnit(), pendingEntry)) {
            pendingSmt = nullptr;
            useLeft = useSeconds;
        }
    }
    m3dV target = {0.0f, 0.0f, 0.0f};
    bool moving = false;
    float useLeft = 0.0f;      // seconds left in the smart object
    float useSeconds = 2.0f;   // how long a use lasts
    // The entry the body walks to (its object outlives the run's units).
    smtOBJ* pendingSmt = nullptr;
    smtENTRY_ID pendingEntry;
    // The run's units, whose bodies the goal line may meet.
    const std::vector<std::unique_ptr<MOVE_UNIT>>* units = nullptr;
};

// The waypoints named in the file's "hideouts" hold a hideout: a straight
// metre of cover edge from the waypoint along +x.
struct MOVE_HIDEOUT {
    std::string name;
    std::unique_ptr<hoEDGE> edge;
};
std::vector<MOVE_HIDEOUT> gMoveHideouts;

// The stack answers the hooks the file lists with true, each call heard as
// the script's event (the hook's name after "On_TAG_", with a number
// argument); the others are absent.
class MOVE_STACK : public bhvSTACK {
public:
    using bhvSTACK::bhvSTACK;
    bool CallScript(dsSTRID name, dsDATA* arguments, int count, dsDATA* result, bool onlyWhenPresent) override
    {
        (void)onlyWhenPresent;
        if (std::find(hooks.begin(), hooks.end(), name.GetStr()) == hooks.end())
            return false;
        const char* event = name.GetStr();
        if (const char* tagEnd = std::strncmp(event, "On_", 3) == 0 ? std::strchr(event + 3, '_') : nullptr)
            event = tagEnd + 1;
        std::string line = unitName + ": " + event;
        float number = 0.0f;
        if (count == 1 && arguments[0].GetFloat(number, dsCONV_EXPLICIT)) {
            char text[32];
            std::snprintf(text, sizeof text, " %.2f", double(number));
            line += text;
        }
        gMoveRun.heard.push_back(line);
        if (result)
            result->AssignBool(true);
        return true;
    }
    std::vector<std::string> hooks;
    std::string unitName;
};

// The unit's place in cover is the tool's.
class MOVE_HO_AGENT : public aiHO_AGENT {
public:
    using aiHO_AGENT::aiHO_AGENT;
    hoEDGE_REF CurrentHideout() const override { return place; }
    void SwitchHideout(const hoEDGE_REF& ref) override
    {
        aiHO_AGENT::SwitchHideout(ref);
        if (!ref.IsEmpty())
            place = ref;
    }
    hoEDGE_HIDEOUT* ResolveNodeHideout(navNODE* node, int32_t mode, float radius, bool flag, bool adjust) override
    {
        (void)mode, (void)radius, (void)flag, (void)adjust;
        const std::string name = node ? node->GetName().CStr() : "";
        for (const MOVE_HIDEOUT& hideout : gMoveHideouts)
            if (hideout.name == name) {
                auto* found = new hoEDGE_HIDEOUT(hoEDGE_QUERY(), 0);
                found->position.Set(hideout.edge.get(), 0.0f);
                return found;
            }
        return nullptr;
    }
    hoEDGE_REF place;
};

class MOVE_UNIT : public aiUNIT {
public:
    explicit MOVE_UNIT(const char* name)
    {
        SetName(dsSTRING(name));
        body = new MOVE_BODY(this);
        SetBody(body);
        hoAgent = std::make_unique<MOVE_HO_AGENT>(this);
    }
    void RaiseScriptEvent(const char* name, int count, dsDATA* arguments) override
    {
        dsSTRING text;
        std::string line = std::string(GetName().CStr()) + ": " + name;
        if (count == 1 && arguments[0].GetString(text, dsCONV_EXPLICIT)) {
            line += ' ';
            line += text.CStr();
        }
        gMoveRun.heard.push_back(line);
    }
    // The walk of one frame (and the time left in a smart object).
    // A step that would bring the body nearer another unit than
    // kMoveBodyGap is not taken: it stands there, held up. Its velocity
    // follows what it moved.
    void Walk(float speed, const std::vector<std::unique_ptr<MOVE_UNIT>>& units)
    {
        body->useLeft = std::max(0.0f, body->useLeft - kMoveFrameTime);
        body->TakePendingEntry();
        const m3dV from = GetPosition();
        GetState().velocity = m3dV{0.0f, 0.0f, 0.0f};
        if (!body->moving)
            return;
        const m3dV way = body->target - from;
        const float distance = way.Length();
        const float step = speed * kMoveFrameTime;
        const bool arrives = distance <= std::max(step, kMoveStandDistance);
        const m3dV to = arrives ? body->target : from + way * (step / distance);
        for (const std::unique_ptr<MOVE_UNIT>& other : units) {
            const m3dV& at = other->GetPosition();
            if (other.get() != this && (to - at).Length() < kMoveBodyGap && (to - at).Length() < (from - at).Length())
                return;
        }
        SetPosition(to);
        body->moving = !arrives;
        GetState().velocity = (to - from) * (1.0f / kMoveFrameTime);
    }
    // What the body controller does each frame before the behaviours: the
    // way-blocking detection (blocked time, blocker search, goal line test).
    void BlockingStep()
    {
        aiMOVEMENT& movement = GetMovement();
        movement.blocking.actualVelocity = GetState().velocity;
        movement.blocking.UpdateBlocked(kMoveFrameTime);
        movement.Step(*this, kMoveFrameTime);
    }
    MOVE_BODY* body;
    MOVE_STACK* stack = nullptr;   // held by the unit's subsystems
};

// The nearest point where the segment enters another unit's cylinder, its
// height within the body's; a body the segment starts in is not met.
bool MOVE_BODY::GoalLineHit(const m3dV& from, const m3dV& to, m3dV& hit) const
{
    const m3dV way = to - from;
    const float across = way.x * way.x + way.z * way.z;
    float best = 2.0f;
    for (size_t i = 0; units && across > 1e-12f && i < units->size(); ++i) {
        const aiUNIT& other = *(*units)[i];
        if (&other == GetUnit())
            continue;
        const m3dV& feet = other.GetPosition();
        const float dx = from.x - feet.x, dz = from.z - feet.z;
        const float half = way.x * dx + way.z * dz;
        const float rest = dx * dx + dz * dz - kMoveBodyRadius * kMoveBodyRadius;
        const float root = half * half - across * rest;
        if (rest <= 0.0f || root < 0.0f)
            continue;
        const float t = (-half - std::sqrt(root)) / across;
        const float y = from.y + t * way.y - feet.y;
        if (t >= 0.0f && t <= 1.0f && t < best && y >= 0.0f && y <= kMoveBodyHeight)
            best = t;
    }
    if (best > 1.0f)
        return false;
    hit = from + way * best;
    return true;
}

struct MOVE_COMMAND {
    long frame = 0;
    std::string call;
};

std::vector<std::string> MoveWords(const std::string& call)
{
    std::vector<std::string> words;
    std::istringstream in(call);
    for (std::string word; in >> word;)
        words.push_back(word == "-" ? std::string() : word);
    return words;
}

std::string MoveAnswer(bool answer) { return answer ? "true" : "false"; }
std::string MoveAnswer(float answer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", answer);
    return text;
}

// The call's answer; false when the tool does not know the call.
bool MovePerform(MOVE_UNIT& unit, const std::vector<std::string>& words, std::string& answer)
{
    auto at = [&](size_t i, const char* fallback = "") { return i < words.size() ? words[i].c_str() : fallback; };
    const std::string verb = at(0);
    const bool push = words.size() > 4 && words[4] == "push";
    if (verb == "MoveToPoint")
        answer = MoveAnswer(unit.MoveToPoint(at(1), at(2), at(3, "AUTO"), push));
    else if (verb == "MoveToPointInstant")
        answer = MoveAnswer(unit.MoveToPointInstant(at(1), at(2)));
    else if (verb == "MoveToHO")
        answer = MoveAnswer(unit.MoveToHO(at(1), at(2), at(3, "AUTO"), push));
    else if (verb == "MoveToHOInstant")
        answer = MoveAnswer(unit.MoveToHOInstant(at(1), at(2), words.size() > 3 && words[3] == "push"));
    else if (verb == "MoveToNavSys")
        answer = MoveAnswer(unit.MoveToNavSys(at(1), at(2), at(3, "AUTO"), push));
    else if (verb == "MoveToNavSysInstant")
        answer = MoveAnswer(unit.MoveToNavSysInstant(at(1), at(2)));
    else if (verb == "Transport")
        unit.Transport(at(1), true);
    else if (verb == "CancelMovement")
        unit.CancelMovement();
    else if (verb == "GetClosestPoint") {
        answer = '"';
        answer += unit.GetClosestPoint(at(1), at(2, ",")).CStr();
        answer += '"';
    } else if (verb == "GetDistToWP")
        answer = MoveAnswer(unit.GetDistToWP(at(1)));
    else if (verb == "GetPathRemain")
        answer = MoveAnswer(unit.GetPathRemain());
    else if (verb == "GetNavSys")
        answer = std::string("\"") + unit.GetNavSys().CStr() + '"';
    else if (verb == "UseSmartObject")
        answer = MoveAnswer(unit.UseSmartObject(at(1), at(2), at(5), push, at(3, "AUTO")));
    else
        return false;
    return true;
}

bool MoveLoadSystems(const psSECTION& root, const char* path, navMANAGER& nav, std::FILE* err,
                     std::vector<MOVE_COMMAND>& commands);

// The waypoints into the manager, the commands in time order; false with
// the reason printed.
bool MoveReadLevel(const psSECTION& root, const char* path, navMANAGER& nav, std::vector<MOVE_COMMAND>& commands,
                   std::FILE* err)
{
    nav.Reset();
    const psSECTION waypoints = root.GetSectionDef("waypoints", PS_FIND_OWN_ONLY);
    for (int i = 0; i < waypoints.Count(); ++i) {
        const dsSTRID name = waypoints.GetKeyName(i);
        m3dV at;
        if (!waypoints.GetVector(name.GetStr(), at, PS_FIND_OWN_ONLY)) {
            std::fprintf(err, "aitool: %s: waypoint %s has no position\n", path, name.GetStr());
            return false;
        }
        navNODE node{dsSTRING(name.GetStr())};
        node.SetMatrixAtCenter(at);
        node.flags = navNODE_ACTIVE;
        nav.AddWaypoint(node);
    }
    gMoveHideouts.clear();
    const psSECTION hideouts = root.GetSectionDef("hideouts", PS_FIND_OWN_ONLY);
    for (int i = 0; i < hideouts.Count(); ++i) {
        MOVE_HIDEOUT hideout;
        hideout.name = hideouts.GetKeyName(i).GetStr();
        hideout.edge = std::make_unique<hoEDGE>();
        m3dV at{0.0f, 0.0f, 0.0f};
        waypoints.GetVector(hideout.name.c_str(), at, PS_FIND_OWN_ONLY);
        hideout.edge->PlaceStraight(at, m3dV{1.0f, 0.0f, 0.0f}, 1.0f);
        gMoveHideouts.push_back(std::move(hideout));
    }
    // With links the waypoints form the nav system "level".
    const psSECTION links = root.GetSectionDef("links", PS_FIND_OWN_ONLY);
    if (!links.IsNull()) {
        navSYSTEM* level = nav.AddSystem("level");
        for (int i = 0; i < waypoints.Count(); ++i)
            level->AddNode(uint16_t(nav.FindWaypoint(waypoints.GetKeyName(i).GetStr())));
        for (int i = 0; i < links.Count(); ++i) {
            const std::vector<std::string> ends =
                MoveWords(links.GetStringDef(links.GetKeyName(i).GetStr(), dsSTRING(), PS_FIND_OWN_ONLY).CStr());
            const bool sized = ends.size() == 2 || ends.size() == 3;
            const int32_t a = sized ? nav.FindWaypoint(ends[0].c_str()) : -1;
            const int32_t b = sized ? nav.FindWaypoint(ends[1].c_str()) : -1;
            if (a < 0 || b < 0) {
                std::fprintf(err, "aitool: %s: link %s does not join two waypoints\n", path,
                             links.GetKeyName(i).GetStr());
                return false;
            }
            navEDGE* there = nullptr;
            navEDGE* back = nullptr;
            level->AddTwoWayEdges(uint16_t(a), uint16_t(b), &there, &back);
            // A link through a smart object names it in both directions.
            for (navEDGE* edge : {there, back})
                if (ends.size() == 3 && edge) {
                    delete edge->data;
                    edge->data = new navEDGE_DATA();
                    edge->data->smtObjName = dsSTRING(ends[2].c_str());
                }
        }
    }
    return MoveLoadSystems(root, path, nav, err, commands);
}

// The file's further nav systems and the crossings between systems, then
// the commands; false with a line on err for a name that does not resolve.
bool MoveLoadSystems(const psSECTION& root, const char* path, navMANAGER& nav, std::FILE* err,
                     std::vector<MOVE_COMMAND>& commands)
{
    const psSECTION systems = root.GetSectionDef("systems", PS_FIND_OWN_ONLY);
    for (int i = 0; i < systems.Count(); ++i) {
        const char* name = systems.GetKeyName(i).GetStr();
        const std::vector<std::string> members =
            MoveWords(systems.GetStringDef(name, dsSTRING(), PS_FIND_OWN_ONLY).CStr());
        navSYSTEM* system = nav.AddSystem(name);
        int32_t previous = -1;
        for (const std::string& member : members) {
            const int32_t id = nav.FindWaypoint(member.c_str());
            if (id < 0 || !system) {
                std::fprintf(err, "aitool: %s: system %s names no waypoint %s\n", path, name, member.c_str());
                return false;
            }
            system->AddNode(uint16_t(id));
            if (previous >= 0)
                system->AddTwoWayEdges(uint16_t(previous), uint16_t(id), nullptr, nullptr);
            previous = id;
        }
    }
    const psSECTION crossings = root.GetSectionDef("crossings", PS_FIND_OWN_ONLY);
    for (int i = 0; i < crossings.Count(); ++i) {
        const char* name = crossings.GetKeyName(i).GetStr();
        const std::vector<std::string> words =
            MoveWords(crossings.GetStringDef(name, dsSTRING(), PS_FIND_OWN_ONLY).CStr());
        const int32_t from = words.size() == 4 ? nav.FindSystem(words[0].c_str()) : -1;
        const int32_t to = words.size() == 4 ? nav.FindSystem(words[2].c_str()) : -1;
        const int32_t a = words.size() == 4 ? nav.FindWaypoint(words[1].c_str()) : -1;
        const int32_t b = words.size() == 4 ? nav.FindWaypoint(words[3].c_str()) : -1;
        if (from < 0 || to < 0 || a < 0 || b < 0) {
            std::fprintf(err, "aitool: %s: crossing %s does not join two systems' waypoints\n", path, name);
            return false;
        }
        nav.GetTransitions().AddTransition(nav.GetSystemAt(from), nav.GetSystemAt(to), uint16_t(a), uint16_t(b));
    }
    const psSECTION list = root.GetSectionDef("commands", PS_FIND_OWN_ONLY);
    for (int i = 0; i < list.Count(); ++i) {
        const psSECTION command = list.GetSectionDef(list.GetKeyName(i).GetStr(), PS_FIND_OWN_ONLY);
        MOVE_COMMAND entry;
        entry.frame =
            std::lround(std::max(0.0f, command.GetFloatDef("time", 0.0f, PS_FIND_OWN_ONLY)) * kMoveFramesPerSecond);
        entry.call = command.GetStringDef("call", dsSTRING(), PS_FIND_OWN_ONLY).CStr();
        commands.push_back(entry);
    }
    std::stable_sort(commands.begin(), commands.end(),
                     [](const MOVE_COMMAND& a, const MOVE_COMMAND& b) { return a.frame < b.frame; });
    return true;
}

// The file's smart objects: each an entity of a class of its own with the
// smart-object property and its entries, standing in the tool's scene.
class MOVE_SMART_WORLD {
public:
    ~MOVE_SMART_WORLD()
    {
        if (!m_started)
            return;
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().ClearQueues();
        iaMANAGER::Get().NextFrame();
        objSetScene(nullptr);
        iaReleaseActorClasses();
        BRAND_LIST::Destroy();
    }
    // The actor, entity and property classes (smart objects and game
    // information), once; false with the reason printed.
    bool Start(const char* path, std::FILE* err)
    {
        if (m_started)
            return true;
        m_started = true;
        if (!iaRegisterActorClasses() || !entInitEntities() || !propRegisterSmt() || !propRegisterSyncable() ||
            !propRegisterGameInfo()) {
            std::fprintf(err, "aitool: %s: the smart-object classes do not register\n", path);
            return false;
        }
        return true;
    }
    // False with the reason printed.
    bool Build(const psSECTION& smart, const char* path, std::FILE* err)
    {
        if (smart.IsNull())
            return true;
        if (!Start(path, err))
            return false;
        objSetScene(&m_scene);
        m_template = m_scene.AllocTemplate();
        m3dOBJECT* root = m3dOBJECT::Create();
        root->SetName("body");
        m_template->AdoptRoot(root);
        for (int i = 0; i < smart.Count(); ++i)
            if (!Place(smart, smart.GetKeyName(i).GetStr(), path, err))
                return false;
        return true;
    }

private:
    // The entry's " ; invite { ... }" text: its slots and team as given.
    static std::string MoveInvitation(const psSECTION& invite)
    {
        if (invite.IsNull())
            return "";
        std::string text = " ; invite { slots = [";
        const psARRAY slots = invite.GetArray("slots");
        for (int i = 0; i < slots.Count(); ++i)
            text += std::string(i ? ", \"" : "\"") + slots.GetString(i, dsSTRING()).CStr() + '"';
        text += "]";
        const dsSTRING team = invite.GetStringDef("team", dsSTRING(), PS_FIND_OWN_ONLY);
        if (!team.IsEmpty())
            text += std::string(" ; team = \"") + team.CStr() + '"';
        return text + " }";
    }
    bool Place(const psSECTION& smart, const char* name, const char* path, std::FILE* err)
    {
        const psSECTION object = smart.GetSectionDef(name, PS_FIND_OWN_ONLY);
        const psSECTION entries = object.GetSectionDef("entries", PS_FIND_OWN_ONLY);
        const psSECTION invites = object.GetSectionDef("invites", PS_FIND_OWN_ONLY);
        std::string actions;
        for (int i = 0; i < entries.Count(); ++i) {
            const char* entry = entries.GetKeyName(i).GetStr();
            m3dV offset;
            if (!entries.GetVector(entry, offset, PS_FIND_OWN_ONLY)) {
                std::fprintf(err, "aitool: %s: entry %s of %s has no offset\n", path, entry, name);
                return false;
            }
            char text[192];
            std::snprintf(text, sizeof text, "%s{ name = \"%s\" ; placeChecker { pos = [%g, %g, %g] }",
                          actions.empty() ? "" : ", ", entry, double(offset.x), double(offset.y), double(offset.z));
            actions += text;
            actions += MoveInvitation(invites.GetSectionDef(entry, PS_FIND_OWN_ONLY));
            actions += " }";
        }
        const std::string body =
            "properties {\n smt {\n  type = \"prop_smt\"\n  smt { action_list { enter = [" + actions + "] } }\n }\n}\n";
        const std::string cls = std::string("aitool_smart_") + name;
        const psSECTION section = psLOADER::Get()->ParseText(dsSTRING(body.c_str()), "x", "", "mem");
        if (section.IsNull() || !iaGetActorBrand()->DeriveDesc(cls.c_str(), "entity", section)) {
            std::fprintf(err, "aitool: %s: smart object %s cannot be made\n", path, name);
            return false;
        }
        auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass(cls.c_str()));
        objINSTANCE* instance = entity ? m_scene.CreateInstance(m_template, nullptr) : nullptr;
        if (!instance) {
            delete entity;
            std::fprintf(err, "aitool: %s: smart object %s cannot be made\n", path, name);
            return false;
        }
        instance->SetName(name);
        instance->Show();
        instance->SetPosition(object.GetVectorDef("at", m3dV{0.0f, 0.0f, 0.0f}, PS_FIND_OWN_ONLY));
        entity->SetInstance(instance);
        entity->SetName(dsSTRING(name));
        if (!iaMANAGER::Get().StartObject(entity, 0)) {
            delete entity;
            std::fprintf(err, "aitool: %s: smart object %s does not start\n", path, name);
            return false;
        }
        return true;
    }

    bool m_started = false;
    objSCENE m_scene;
    objTEMPLATE* m_template = nullptr;
};

// The unit a call is for: the commanded unit, or the one a first word
// "NAME:" names (the word taken off); null for a name of no unit.
MOVE_UNIT* MoveCalled(const std::vector<std::unique_ptr<MOVE_UNIT>>& units, std::vector<std::string>& words)
{
    if (words.empty() || words[0].size() < 2 || words[0].back() != ':')
        return units[0].get();
    const std::string name = words[0].substr(0, words[0].size() - 1);
    words.erase(words.begin());
    for (const std::unique_ptr<MOVE_UNIT>& unit : units)
        if (name == unit->GetName().CStr())
            return unit.get();
    return nullptr;
}

// The unit's team as its game information gives it, the team entered in
// the teams table; false when the property cannot be made.
bool MoveGiveTeam(MOVE_UNIT& unit, const dsSTRING& team)
{
    BRAND_KIND* brand = propGetBrand();
    BRAND_ENTRY* entry = brand ? brand->FindDesc("game_info") : nullptr;
    if (!entry)
        return false;
    brand->ParseDescTree(entry);
    auto* info = dynamic_cast<propGAME_INFO*>(propCreateObject(entry));
    if (!info)
        return false;
    info->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    info->Attach(&unit, propCREATE_CONTEXT{});
    unit.GetContainer()->AppendPlain(info);
    // The team is known before it is stored: the property keeps known teams.
    const dsSTRID id(team.CStr());
    if (!gsTEAMS::Get().IsKnownTeam(id)) {
        gMoveRun.teams.push_back(id);
        if (!gsTEAMS::Get().AddTeam(id))
            return false;
    }
    info->SetTeam(id);
    return true;
}

// A unit of the scene: its stack answering the file's hooks, in the
// level's nav system, one of the AI system's agents, of its team when the
// file names one; false with the reason printed.
bool MoveSetUpUnit(MOVE_UNIT& unit, const psSECTION& section, const psSECTION& hooks, float useSeconds,
                   MOVE_SMART_WORLD& world, const char* path, std::FILE* err)
{
    unit.body->useSeconds = useSeconds;
    // Its walks test the line to their goal (way-blocking detection).
    unit.GetState().stateWord |= aiSTATE_GOAL_LINE_TEST;
    unit.SetPosition(section.GetVectorDef("start", m3dV{0.0f, 0.0f, 0.0f}, PS_FIND_OWN_ONLY));
    unit.stack = new MOVE_STACK(&unit);
    unit.stack->unitName = unit.GetName().CStr();
    for (int i = 0; i < hooks.Count(); ++i)
        unit.stack->hooks.push_back(hooks.GetKeyName(i).GetStr());
    unit.GetSubsystems().best.Reset(unit.stack);
    // In the level's nav system: the commands that need one pass.
    unit.GetSubsystems().goal.Reset(new aiGOAL_FULL(&unit));
    unit.navAgent->SetSystem(0);
    aiGetSystem()->EnsureAgent(&unit);
    const dsSTRING team = section.GetStringDef("team", dsSTRING(), PS_FIND_OWN_ONLY);
    if (!team.IsEmpty() && (!world.Start(path, err) || !MoveGiveTeam(unit, team))) {
        std::fprintf(err, "aitool: %s: unit %s cannot take team %s\n", path, unit.GetName().CStr(), team.CStr());
        return false;
    }
    return true;
}

int MoveRun(const psSECTION& root, const char* path, std::FILE* err)
{
    aiSYSTEM system;
    aiSetSystem(&system);
    std::vector<MOVE_COMMAND> commands;
    int code = MoveReadLevel(root, path, *system.GetNavManager(), commands, err) ? 0 : 1;
    MOVE_SMART_WORLD world;
    if (code == 0 && !world.Build(root.GetSectionDef("smart", PS_FIND_OWN_ONLY), path, err))
        code = 1;
    const float speed = root.GetFloatDef("speed", 4.0f, PS_FIND_OWN_ONLY);
    const float seconds = std::min(root.GetFloatDef("seconds", 10.0f, PS_FIND_OWN_ONLY), kMoveMostSeconds);
    const float useSeconds = root.GetFloatDef("use", 2.0f, PS_FIND_OWN_ONLY);
    const psSECTION hooks = root.GetSectionDef("hooks", PS_FIND_OWN_ONLY);
    {
        // The commanded unit first, then the others in the file's order.
        std::vector<std::unique_ptr<MOVE_UNIT>> units;
        units.push_back(
            std::make_unique<MOVE_UNIT>(root.GetStringDef("unit", dsSTRING("unit"), PS_FIND_OWN_ONLY).CStr()));
        units.back()->body->units = &units;
        if (code == 0 && !MoveSetUpUnit(*units[0], root, hooks, useSeconds, world, path, err))
            code = 1;
        const psSECTION others = root.GetSectionDef("others", PS_FIND_OWN_ONLY);
        for (int i = 0; code == 0 && i < others.Count(); ++i) {
            const char* name = others.GetKeyName(i).GetStr();
            units.push_back(std::make_unique<MOVE_UNIT>(name));
            units.back()->body->units = &units;
            if (!MoveSetUpUnit(*units.back(), others.GetSectionDef(name, PS_FIND_OWN_ONLY), hooks, useSeconds, world,
                               path, err))
                code = 1;
        }
        size_t next = 0;
        const long last = std::lround(std::max(0.0f, seconds) * kMoveFramesPerSecond);
        for (gMoveRun.frame = 0; code == 0 && gMoveRun.frame <= last; ++gMoveRun.frame) {
            for (; code == 0 && next < commands.size() && commands[next].frame <= gMoveRun.frame; ++next) {
                std::string answer;
                std::vector<std::string> words = MoveWords(commands[next].call);
                MOVE_UNIT* unit = MoveCalled(units, words);
                if (!unit || !MovePerform(*unit, words, answer)) {
                    std::fprintf(err, "aitool: %s: unknown call \"%s\"\n", path, commands[next].call.c_str());
                    code = 1;
                    break;
                }
                std::string call;
                for (const std::string& word : words)
                    call += (call.empty() ? "" : " ") + (word.empty() ? std::string("-") : word);
                MovePrint(std::string(unit->GetName().CStr()) + ": " + call + (answer.empty() ? "" : " -> " + answer));
                MovePrintHeard();
            }
            for (const std::unique_ptr<MOVE_UNIT>& each : units) {
                each->BlockingStep();
                each->stack->FrameStep(kMoveFrameTime);
                each->Walk(speed, units);
            }
            MovePrintHeard();
        }
        for (size_t i = 0; code == 0 && i < units.size(); ++i) {
            const m3dV& at = units[i]->GetPosition();
            std::fprintf(gMoveRun.out, "%s stands at (%.2f, %.2f, %.2f)\n", units[i]->GetName().CStr(), at.x, at.y,
                         at.z);
        }
        system.GetTargets().Clear();
        for (const std::unique_ptr<MOVE_UNIT>& each : units)
            each->GetSubsystems().Clear();
    }
    for (dsSTRID team : gMoveRun.teams)
        gsTEAMS::Get().RemoveTeam(team);
    gMoveHideouts.clear();
    aiSetSystem(nullptr);
    return code;
}

}   // namespace

int aitoolMove(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage)
{
    if (argc != 3) {
        std::fputs(usage, err);
        return 2;
    }
    gMoveRun = MOVE_RUN();
    gMoveRun.out = out;
    sslGetSystem()->Init();
    psLoaderCreate();
    int code = 1;
    {
        const psSECTION root = aitoolReadPs(argv[2], err);
        if (!root.IsNull())
            code = MoveRun(root, argv[2], err);
    }
    psLoaderDestroy();
    return code;
}
