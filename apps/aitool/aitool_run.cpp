// aitool run FILE.ps runs a scene of headless AI units frame by frame. The
// file holds the scene's navigation when it has any (a "Navigation"
// section, as "aitool nav" reads it), the behaviour descriptors the units are told to run (as
// "behav.ps" holds them) and the section "scene":
//   scene {
//     frame = 0.1        seconds a frame (0.001 to 1)
//     frames = 300       frames run (1 to 100000)
//     units {
//       guard { pos = [0, 0, 0]; navSys = "patrol_ns"; speed = 2; stuckWait = 1
//               do = ["patrol", "wait"] }
//       post { pos = [4, 0, 0]; moveAt = 6; moveTo = [4, 0, 5] }
//     }
//   }
// Each unit has a behaviour stack over the file's descriptors; whenever it
// is empty, the next name of the unit's "do" list is pushed. A frame runs
// every unit in the file's order: the stack's update, late update and
// timers, then its body. A body steps at the unit's "speed" (m/s, 2 without
// one) toward the move target its behaviours send, and stops on the stand
// event. The unit standing within 1.0 of the way ahead (the next 1.5 m
// toward the target) blocks it: the body does not step, the unit's blocker
// is that unit, and after 0.5 s blocked the unit counts as stuck (state bit
// 0x200) until its way is free. A unit with "moveAt" is put at "moveTo"
// once that many seconds have run. "stuckWait" is the unit's configured
// stuck-wait time (s).
//
// A unit with an "enemy" (another unit's name) fights it: its enemy record
// follows that unit each frame (it stands in the open, so it may shoot),
// and its weapon user strikes when the enemy lives within "reach" (m, 1.6
// without one), one blow a second ("brawler: strike dummy"). A descriptor
// of the type "MELEE" is pushed with the unit's "blockTime" (s, 0 without
// one: no limit) as its block's time limit. A unit with "killFrame" is
// killed as that frame starts (counted from 0): its death handler runs
// with a killing hit named "scene", and the tool prints the stack it is
// left with ("dummy: stack DESCRIPTION").
//
// The scene's "hideouts" are straight cover edges, each the hideout of the
// waypoint of its name: h1 { from = [0, 0, 0]; to = [4, 0, 0] }. An edge
// whose end meets (within 0.05) the start of the next one in the file is
// linked to it. A unit with "cover" (a hideout's name) starts in that
// hideout where its "pos" lies nearest; told "move__move_left" or
// "move__move_right" it slides along the edge at its speed, over a linked
// end onto the next edge (one edge a frame at most), and "guard: cover
// NAME" is printed whenever it comes onto another one, and after the last
// frame where it stands ("guard: in cover NAME at D", D along the edge). A
// descriptor of the type "HO_PATH" (no type word of behav.ps makes a
// hideout path) is pushed with its "hideouts" (names; one no hideout
// stands for is none), its "endOffset" (0 without one) and the unit's
// place in cover, and reads the hideout path's own keys.
//
// A unit with a "group" (a group type, e.g. "ATTACK") is made a member of
// a new group of that type whose waypoint set is the unit's nav system; a
// descriptor of the type "HLB" (no type word of behav.ps makes one) is
// pushed as the scripted fight (kind 24). The tool runs no scripts: a
// unit's "script" section stands for its script's hook members, each a
// list of answers, one taken each time the hook fires ("On_HLB_SubBhvEnd"
// = ["HLB_KeepPos(false, 1)", "HLB_SelectWP(false, 50); HLB_MoveToPoint(WALK)",
// "finish"]). An answer is a list of calls separated by ";": HLB_KeepPos,
// HLB_SelectWP, HLB_MoveToPoint, HLB_CancelPath and HLB_ForceNewPhase with
// the script functions' arguments, and "finish", which finishes the
// behaviour whose hook runs (as a script ends it); the hook answers true.
// A hook past its last answer answers false, as a script without it.
// Every behaviour a hook pushes is printed: "fighter: push NAME" (the kind
// for an unnamed one, e.g. "fighter: push PATH").
//
// It prints each end report a unit's script hears ("guard: OnBhvEnd
// patrol", "guard: OnBhvEndSuccess patrol", ...), "guard: to NAME" each
// time the unit's current path behaviour heads for another waypoint, a
// refused push as "guard: push NAME refused", and after the last frame, for
// every two units, "nearest guard post D": the least distance between them
// (two decimals).
//
// The waits (kind 12) are the stack's SNS waits: one of its descriptor's
// "time" (or the time it was pushed with) ends once that is over and, for a
// wait pushed to end without a blocker, once no unit blocks the way; one
// pushed to end when the unit is engaged, when its combat word has 0x100.
//
// A unit's "class" section is its class's AI keys (as a class description
// holds them: "perception { grAvoidRadius = 4 }", "abilities { ... }"). A
// descriptor of the type "HO" takes the hideout of its waypoint "hideout"
// (the scene's hideout of that name); one naming a waypoint the navigation
// lacks is refused before the run. The scene's "dangers" are announced at
// their frames: g1 { kind = "grenade"; at = [2, 0, 0]; frame = 20 } (kinds
// "grenade" and "fire"), each an object standing there, listed with the AI
// system's danger list, which tells the units in range (their class's
// ranges) every frame. Every hook of a unit's script that fires is printed
// by its own name with its arguments ("guard: NoticeGrenade 2.00" for
// "On_HO_NoticeGrenade"), every script event likewise ("guard: OnEnterHO").
//
// A file that cannot be read or parsed, or without a scene, navigation
// that does not load, a unit's unknown nav system, enemy or hideout, a
// group the unit cannot join, a script call the tool does not know, a
// cover descriptor's unknown waypoint, a danger of an unknown kind, and a
// hideout without length: "aitool: FILE: PROBLEM", exit 1; a bad command line: the usage, exit 2.
#include "apps/aitool/aitool_run.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/aitool/aitool_file.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_death.h"
#include "engine/ai/ai_grp_manager.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_wpn_user_base.h"
#include "engine/aibhv/ai_bhv_hlb.h"
#include "engine/aibhv/ai_bhv_ho.h"
#include "engine/aibhv/ai_bhv_ho_path.h"
#include "engine/aibhv/ai_bhv_melee.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/ds/ds_data.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_system.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

namespace {

constexpr long kRunMaxFrames = 100000;
// How near another unit may stand to the way ahead, and how far ahead the
// way is looked at.
constexpr float kRunBlockRadius = 1.0f;
constexpr float kRunWayAhead = 1.5f;
// Blocked this long, a unit counts as stuck.
constexpr float kRunStuckAfter = 0.5f;
// How near an edge's end must lie to the next one's start to link them.
constexpr float kRunLinkGap = 0.05f;
// A fighter's reach without one of its own, and the time between blows.
constexpr float kRunReach = 1.6f;
constexpr float kRunStrikeEvery = 1.0f;

class RUN_NAV_HOST : public navAI_HOST {
public:
    navMANAGER* GetNavManager() const override { return manager; }
    navMANAGER* manager = nullptr;
};

// Steps toward the move target its behaviours send; the stand event stops
// it.
class RUN_BODY : public aiBODY {
public:
    using aiBODY::aiBODY;
    void SetMoveTarget(const m3dV& point, float value) override
    {
        (void)value;
        target = point;
        hasTarget = true;
        moving = true;
    }
    bool SendEventArg(dsSTRID event, void* record) override
    {
        static const dsSTRID left("move__move_left");
        static const dsSTRID right("move__move_right");
        if (event == bhvStandEvent())
            moving = false;
        else if (event == left || event == right)
            slide = event == left ? -1 : 1;
        return aiBODY::SendEventArg(event, record);
    }
    m3dV target = {0.0f, 0.0f, 0.0f};
    int32_t slide = 0;   // along the cover edge this frame: -1, 0 or 1
    bool hasTarget = false;
    bool moving = false;
};

class RUN_UNIT;

// One call of a hook's answer: the function and its arguments as written.
struct RUN_CALL {
    std::string function;
    std::vector<std::string> arguments;
};
// A hook member of a unit's script: its answers, one taken a firing.
struct RUN_HOOK {
    std::vector<std::vector<RUN_CALL>> answers;
    size_t next = 0;
};

// A hideout of the scene: a straight edge standing for its waypoint's
// hideout.
struct RUN_HIDEOUT {
    std::string name;
    std::unique_ptr<hoEDGE> edge;
};
using RUN_HIDEOUTS = std::vector<RUN_HIDEOUT>;

// The unit's place in cover is the tool's; a waypoint's hideout is the
// edge of its name.
class RUN_HO_AGENT : public aiHO_AGENT {
public:
    RUN_HO_AGENT(aiUNIT* unit, const RUN_HIDEOUTS& hideouts) : aiHO_AGENT(unit), m_hideouts(hideouts) {}
    hoEDGE_REF CurrentHideout() const override { return place; }
    void SwitchHideout(const hoEDGE_REF& ref) override
    {
        aiHO_AGENT::SwitchHideout(ref);
        if (!ref.IsEmpty())
            place = ref;
    }
    hoEDGE_HIDEOUT* ResolveNodeHideout(navNODE* node, int32_t mode, float radius, bool flag, bool adjust) override
    {
        (void)mode;
        (void)radius;
        (void)flag;
        (void)adjust;
        for (const RUN_HIDEOUT& hideout : m_hideouts)
            if (node && hideout.name == node->GetName().CStr()) {
                auto* found = new hoEDGE_HIDEOUT(hoEDGE_QUERY(), 0);
                found->position.Set(hideout.edge.get(), 0.0f);
                return found;
            }
        if (node)
            node->flags |= aiNODE_NO_HIDEOUT;
        return nullptr;
    }
    hoEDGE_REF place;

private:
    const RUN_HIDEOUTS& m_hideouts;
};

// Strikes the unit's enemy while it lives within reach, one blow a
// kRunStrikeEvery.
class RUN_FISTS : public wpnUSER_BASE {
public:
    explicit RUN_FISTS(RUN_UNIT& owner) : m_owner(owner) {}
    void Update(float dt) override { m_rest = m_rest > dt ? m_rest - dt : 0.0f; }
    bool AcceptsShoot(const aiSHOOT_REQUEST& request) const override
    {
        (void)request;
        return MayStartShot();
    }
    bool TakeShoot(const aiSHOOT_REQUEST& request) override;
    bool MayStartShot() const override { return m_rest <= 0.0f && InMeleeContact(); }
    bool IsBusy() const override { return m_rest > 0.0f; }
    bool ShotFinished() const override { return m_rest <= 0.0f; }
    bool InMeleeContact() const override;
    void Describe(dsSTRING& out) const override { out += "scene fists"; }

private:
    RUN_UNIT& m_owner;
    float m_rest = 0.0f;
};

class RUN_UNIT : public aiUNIT {
public:
    void RaiseScriptEvent(const char* event, int count, dsDATA* arguments) override
    {
        dsSTRING text;
        if (count == 1 && arguments[0].GetString(text, dsCONV_EXPLICIT))
            std::fprintf(out, "%s: %s %s\n", name.c_str(), event, text.CStr());
        else
            std::fprintf(out, "%s: %s\n", name.c_str(), event);
    }
    std::FILE* out = stdout;
    std::string name;
    RUN_BODY* body = nullptr;
    // Owned by the unit's behaviour slot, where its death handler finds it.
    bhvSTACK* stack = nullptr;
    RUN_UNIT* enemy = nullptr;
    RUN_HO_AGENT* cover = nullptr;
    const hoEDGE* shownEdge = nullptr;
    float reach = kRunReach;
    float blockTime = 0.0f;
    int32_t killFrame = -1;
    std::vector<std::string> todo;
    size_t next = 0;
    float speed = 2.0f;
    float blockedFor = 0.0f;
    float moveAt = -1.0f;
    m3dV moveTo = {0.0f, 0.0f, 0.0f};
    // The path behaviour and the waypoint last printed.
    int32_t shownPath = -1;
    int32_t shownIndex = -1;
    // The script's hook members (their names) with their answers.
    std::map<std::string, RUN_HOOK> hooks;
    // The class description its "class" section makes; null without one.
    dsREF_PTR<aiBRAIN_DESC> classDesc;
};

// A danger the scene announces at its frame: the object standing for it
// is made then.
struct RUN_DANGER {
    std::string name;
    bool grenade = true;   // else a fire
    m3dV at = {0.0f, 0.0f, 0.0f};
    int32_t frame = 0;
};

bool RUN_FISTS::InMeleeContact() const
{
    const RUN_UNIT* enemy = m_owner.enemy;
    return enemy && !enemy->IsDead() && (enemy->GetPosition() - m_owner.GetPosition()).Length() <= m_owner.reach;
}

bool RUN_FISTS::TakeShoot(const aiSHOOT_REQUEST& request)
{
    if (!AcceptsShoot(request))
        return false;
    m_rest = kRunStrikeEvery;
    std::fprintf(m_owner.out, "%s: strike %s\n", m_owner.name.c_str(), m_owner.enemy->name.c_str());
    return true;
}

// The stack answers the unit's hooks from its script section and prints
// what the hooks push.
class RUN_STACK : public bhvSTACK {
public:
    explicit RUN_STACK(RUN_UNIT* unit) : bhvSTACK(unit), m_unit(*unit) {}
    bool CallScript(dsSTRID name, dsDATA* arguments, int count, dsDATA* result, bool onlyWhenPresent) override;
    bool PushByParams(bhvPARAMS& params, bool major, const char* name) override
    {
        const bool fromHook = HookCaller() != bhvNO_ID;
        const bool taken = bhvSTACK::PushByParams(params, major, name);
        if (fromHook)
            std::fprintf(m_unit.out, "%s: push %s%s\n", m_unit.name.c_str(),
                         name && *name ? name : bhvKindName(params.kind), taken ? "" : " refused");
        return taken;
    }

private:
    RUN_UNIT& m_unit;
};

bool RunArgBool(const std::vector<std::string>& arguments, size_t at, bool fallback)
{
    return at < arguments.size() ? arguments[at] == "true" : fallback;
}

float RunArgFloat(const std::vector<std::string>& arguments, size_t at, float fallback)
{
    return at < arguments.size() ? std::strtof(arguments[at].c_str(), nullptr) : fallback;
}

const char* const kRunCalls[] = {"HLB_KeepPos",    "HLB_SelectWP",      "HLB_MoveToPoint",
                                 "HLB_CancelPath", "HLB_ForceNewPhase", "finish"};

bool RunKnownCall(const std::string& function)
{
    for (const char* known : kRunCalls)
        if (function == known)
            return true;
    return false;
}

// "F(A, B); G" into its calls; false for a call the tool does not know.
bool RunParseAnswer(const std::string& text, std::vector<RUN_CALL>& calls, std::string& bad)
{
    std::stringstream pieces(text);
    std::string piece;
    while (std::getline(pieces, piece, ';')) {
        RUN_CALL call;
        const size_t open = piece.find('(');
        std::string head = piece.substr(0, open);
        head.erase(0, head.find_first_not_of(" \t"));
        head.erase(head.find_last_not_of(" \t") + 1);
        if (head.empty())
            continue;
        call.function = head;
        if (open != std::string::npos) {
            const size_t close = piece.find(')', open);
            std::stringstream list(
                piece.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
            std::string argument;
            while (std::getline(list, argument, ',')) {
                argument.erase(0, argument.find_first_not_of(" \t\""));
                argument.erase(argument.find_last_not_of(" \t\"") + 1);
                if (!argument.empty())
                    call.arguments.push_back(argument);
            }
        }
        if (!RunKnownCall(call.function)) {
            bad = call.function;
            return false;
        }
        calls.push_back(call);
    }
    return true;
}

// "guard: NoticeGrenade 2.00": the hook by its own name (past "On_TAG_"),
// its number arguments with two decimals, its texts as they stand.
void RunPrintHook(const RUN_UNIT& unit, const char* hook, dsDATA* arguments, int count)
{
    const char* own = hook;
    if (std::strncmp(hook, "On_", 3) == 0)
        if (const char* tag = std::strchr(hook + 3, '_'))
            own = tag + 1;
    std::string line = unit.name + ": " + own;
    for (int i = 0; arguments && i < count; ++i) {
        dsSTRING text;
        float value = 0.0f;
        char number[32];
        if (arguments[i].GetFloat(value, dsCONV_EXPLICIT)) {
            std::snprintf(number, sizeof number, " %.2f", double(value));
            line += number;
        } else if (arguments[i].GetString(text, dsCONV_EXPLICIT)) {
            line += std::string(" ") + text.CStr();
        }
    }
    std::fprintf(unit.out, "%s\n", line.c_str());
}

bool RUN_STACK::CallScript(dsSTRID name, dsDATA* arguments, int count, dsDATA* result, bool onlyWhenPresent)
{
    (void)onlyWhenPresent;
    const auto found = m_unit.hooks.find(name.GetStr());
    if (found == m_unit.hooks.end())
        return false;
    RunPrintHook(m_unit, name.GetStr(), arguments, count);
    if (found->second.next >= found->second.answers.size())
        return false;
    const std::vector<RUN_CALL>& calls = found->second.answers[found->second.next++];
    for (const RUN_CALL& call : calls) {
        if (call.function == "finish") {
            if (bhvBASE* caller = FindById(HookCaller()))
                caller->Finish();
            continue;
        }
        auto* fight = dynamic_cast<bhvHLB*>(CurrentBehaviourOfKind(m_unit, bhvHLB_KIND));
        if (!fight)
            continue;
        const std::vector<std::string>& a = call.arguments;
        if (call.function == "HLB_KeepPos")
            fight->KeepPos(RunArgBool(a, 0, false), RunArgFloat(a, 1, 2.0f));
        else if (call.function == "HLB_SelectWP")
            fight->SelectWP(RunArgBool(a, 0, false), RunArgFloat(a, 1, 0.0f), RunArgFloat(a, 2, 0.0f));
        else if (call.function == "HLB_MoveToPoint")
            fight->MoveToPoint(a.empty() ? "AUTO" : a[0].c_str());
        else if (call.function == "HLB_CancelPath")
            fight->CancelPath();
        else if (call.function == "HLB_ForceNewPhase")
            fight->ForceNewPhase();
    }
    if (result)
        result->AssignBool(true);
    return true;
}

// --- the scene ---

// The unit's enemy record from where its enemy stands; a fighter stands in
// the open, where it may shoot.
void RunFollowEnemy(RUN_UNIT& unit)
{
    if (!unit.enemy)
        return;
    aiSTATE& state = unit.GetState();
    aiENEMY_GEOMETRY& enemy = state.enemy;
    enemy.origin = unit.enemy->GetPosition();
    enemy.refPoint = enemy.origin;
    enemy.centre = enemy.origin;
    enemy.offset = enemy.origin - unit.GetPosition();
    enemy.distance = enemy.offset.Length();
    state.hideoutWord |= aiHO_SIDE_OUT;
    state.hideoutWord |= aiHO_HAS_ENEMY;
}

void RunPrintStack(const RUN_UNIT& unit, std::FILE* out)
{
    std::string text = unit.stack->Describe(dsSTRID("BHV_STACK_FULL")).CStr();
    for (char& c : text)
        c = c == '\x01' ? '|' : c;
    std::fprintf(out, "%s: stack %s\n", unit.name.c_str(), text.c_str());
}

// A hideout path over the descriptor's "hideouts" from the unit's place in
// cover.
bool RunPushHideoutPath(RUN_UNIT& unit, const psSECTION& section, const char* name)
{
    bhvHO_PATH_PARAMS params;
    params.ReadFromDesc(section, &unit);
    const psARRAY list = section.GetArray("hideouts");
    navMANAGER* manager = navGetManager();
    for (int i = 0; !list.IsNull() && i < list.Count(); ++i) {
        const int32_t id = manager ? manager->FindWaypoint(list.GetString(i, dsSTRING()).CStr()) : -1;
        params.hideoutIds.Push(id);
    }
    params.endOffset = section.GetFloatDef("endOffset", 0.0f);
    if (unit.cover)
        params.coverPath = unit.cover->place;
    return unit.stack->PushByParams(params, true, name);
}

// Pushes the named descriptor; a melee takes the unit's block time, a
// hideout path its list.
bool RunPush(RUN_UNIT& unit, const psSECTION& root, const char* name)
{
    psSECTION section;
    const char* type = "";
    dsSTRING word;
    if (bhvResolveDescriptor(name, root, section)) {
        word = section.GetStringDef("type", dsSTRING());
        type = word.CStr();
    }
    if (std::strcmp(type, "HO_PATH") == 0)
        return RunPushHideoutPath(unit, section, name);
    if (std::strcmp(type, "HLB") == 0) {
        bhvHLB_PARAMS params;
        params.ReadFromDesc(section, &unit);
        return unit.stack->PushByParams(params, true, name);
    }
    if (std::strcmp(type, "MELEE") != 0)
        return unit.stack->PushBHV(name);
    bhvMELEE_PARAMS params;
    params.ReadFromDesc(section, &unit);
    params.timeLimit = unit.blockTime;
    return unit.stack->PushByParams(params, true, name);
}

// The unit's death by a hit named "scene".
void RunKill(RUN_UNIT& unit, std::FILE* out)
{
    aiDEATH_RECORD record;
    record.name = "scene";
    if (aiDEATH_HANDLER_BASE* handler = unit.GetDeathHandler())
        handler->Run(record);
    unit.stack->Settle();
    RunPrintStack(unit, out);
}

// The unit nearest to the way from `from` toward `to` (its next
// kRunWayAhead), within kRunBlockRadius of it; -1 for none.
int32_t RunBlocker(const std::vector<std::unique_ptr<RUN_UNIT>>& units, size_t self, const m3dV& from, const m3dV& to)
{
    m3dV way = to - from;
    float length = way.Length();
    if (length < 1e-6f)
        return -1;
    way = way * (1.0f / length);
    length = length < kRunWayAhead ? length : kRunWayAhead;
    int32_t found = -1;
    float best = kRunBlockRadius;
    for (size_t i = 0; i < units.size(); ++i) {
        if (i == self)
            continue;
        const m3dV rel = units[i]->GetPosition() - from;
        float along = m3dV::Dot(rel, way);
        if (along <= 0.0f)
            continue;
        along = along < length ? along : length;
        const float off = (rel - way * along).Length();
        if (off < best) {
            best = off;
            found = int32_t(i);
        }
    }
    return found;
}

// The hideout whose edge it is; null for none.
const RUN_HIDEOUT* RunHideoutOf(const RUN_HIDEOUTS& hideouts, const hoEDGE* edge)
{
    for (const RUN_HIDEOUT& hideout : hideouts)
        if (hideout.edge.get() == edge)
            return &hideout;
    return nullptr;
}

// A slide along the unit's cover edge, over a linked end onto the next.
void RunSlide(RUN_UNIT& unit, float dt)
{
    hoEDGE_REF& place = unit.cover->place;
    hoEDGE* edge = place.GetEdge();
    const bool forward = unit.body->slide > 0;
    float d = place.GetDistance() + float(unit.body->slide) * unit.speed * dt;
    unit.body->slide = 0;
    if (d < 0.0f || d > edge->length) {
        const dsVECTOR<hoEDGE*>& links = edge->neighbours[edge->EndAt(forward)];
        if (links.IsEmpty()) {
            d = d < 0.0f ? 0.0f : edge->length;
        } else {
            const float beyond = d < 0.0f ? -d : d - edge->length;
            m3dV exit;
            m3dV start;
            m3dV end;
            edge->PointAt(exit, forward ? edge->length : 0.0f);
            edge = links[0];
            edge->PointAt(start, 0.0f);
            edge->PointAt(end, edge->length);
            // One edge a frame at most: a fast slide stops at the far end.
            const float along = beyond < edge->length ? beyond : edge->length;
            d = (exit - start).LengthSq() <= (exit - end).LengthSq() ? along : edge->length - along;
        }
    }
    place.Set(edge, d);
    m3dV at;
    edge->PointAt(at, d);
    unit.SetPosition(at);
    unit.GetState().stateWord |= aiSTATE_TRIES_TO_MOVE;
}

// The body's step of the frame, with the blocker and the stuck mark.
void RunBodyStep(const std::vector<std::unique_ptr<RUN_UNIT>>& units, size_t self, float dt)
{
    RUN_UNIT& unit = *units[self];
    aiSTATE& state = unit.GetState();
    RUN_BODY& body = *unit.body;
    state.stateWord &= ~aiSTATE_TRIES_TO_MOVE;
    if (unit.cover && !unit.cover->place.IsEmpty() && body.slide != 0) {
        RunSlide(unit, dt);
        return;
    }
    body.slide = 0;
    state.velocity = {0.0f, 0.0f, 0.0f};
    const m3dV at = unit.GetPosition();
    const int32_t blocker = body.hasTarget ? RunBlocker(units, self, at, body.target) : -1;
    state.blockerId = blocker;
    if (blocker < 0) {
        unit.blockedFor = 0.0f;
        state.stateWord &= ~aiSTATE_STUCK;
    }
    if (!body.moving)
        return;
    if (blocker >= 0) {
        unit.blockedFor += dt;
        if (unit.blockedFor >= kRunStuckAfter)
            state.stateWord |= aiSTATE_STUCK;
        return;
    }
    const m3dV d = body.target - at;
    const float length = d.Length();
    const float step = unit.speed * dt;
    unit.SetPosition(length <= step ? body.target : at + d * (step / length));
    state.velocity = d * (length > 1e-6f ? unit.speed / length : 0.0f);
}

// "guard: cover NAME" when the unit comes onto another cover edge.
void RunShowCover(RUN_UNIT& unit, const RUN_HIDEOUTS& hideouts, std::FILE* out)
{
    const hoEDGE* edge = unit.cover ? unit.cover->place.GetEdge() : nullptr;
    if (edge == unit.shownEdge)
        return;
    unit.shownEdge = edge;
    if (const RUN_HIDEOUT* hideout = RunHideoutOf(hideouts, edge))
        std::fprintf(out, "%s: cover %s\n", unit.name.c_str(), hideout->name.c_str());
}

// "guard: to NAME" when the unit's current path heads for another
// waypoint.
void RunShowWaypoint(RUN_UNIT& unit, std::FILE* out)
{
    const bhvPATH* path = dynamic_cast<const bhvPATH*>(unit.stack->Top());
    if (!path || path->CurrentIndex() < 0 || path->CurrentIndex() >= path->Path().Count())
        return;
    if (path->id == unit.shownPath && path->CurrentIndex() == unit.shownIndex)
        return;
    unit.shownPath = path->id;
    unit.shownIndex = path->CurrentIndex();
    const navNODE* node = navGetNodeById(path->Path().NodeIdAt(path->CurrentIndex()));
    std::fprintf(out, "%s: to %s\n", unit.name.c_str(), node ? node->GetName().CStr() : "?");
}

// The scene's hideouts, linked where one's end meets the next one's start.
bool ReadHideouts(const psSECTION& scene, RUN_HIDEOUTS& hideouts, const char* file, std::FILE* err)
{
    const psSECTION list = scene.GetSectionDef("hideouts");
    for (int i = 0; !list.IsNull() && i < list.Count(); ++i) {
        const char* name = list.GetKeyName(i).GetStr();
        const psSECTION section = list.GetSectionDef(name, PS_FIND_OWN_ONLY);
        if (section.IsNull())
            continue;
        const m3dV from = section.GetVectorDef("from", m3dV{0.0f, 0.0f, 0.0f});
        const m3dV to = section.GetVectorDef("to", from);
        const float length = (to - from).Length();
        if (!(length > kRunLinkGap) || !std::isfinite(length)) {
            std::fprintf(err, "aitool: %s: hideout %s: its edge has no length\n", file, name);
            return false;
        }
        RUN_HIDEOUT hideout;
        hideout.name = name;
        hideout.edge = std::make_unique<hoEDGE>();
        hideout.edge->PlaceStraight(from, to - from, length);
        hideouts.push_back(std::move(hideout));
    }
    for (size_t i = 0; i + 1 < hideouts.size(); ++i) {
        hoEDGE& a = *hideouts[i].edge;
        hoEDGE& b = *hideouts[i + 1].edge;
        m3dV end;
        m3dV start;
        a.PointAt(end, a.length);
        b.PointAt(start, 0.0f);
        if ((end - start).Length() > kRunLinkGap)
            continue;
        a.neighbours[a.EndAt(true)].Push(&b);
        a.endFlags[a.EndAt(true)] |= hoEND_CONNECTED;
        b.neighbours[b.EndAt(false)].Push(&a);
        b.endFlags[b.EndAt(false)] |= hoEND_CONNECTED;
    }
    return true;
}

// The unit in the named hideout where its position lies nearest.
bool RunTakeCover(RUN_UNIT& unit, const RUN_HIDEOUTS& hideouts, const char* name)
{
    for (const RUN_HIDEOUT& hideout : hideouts) {
        if (hideout.name != name)
            continue;
        hoEDGE* edge = hideout.edge.get();
        m3dV start;
        edge->PointAt(start, 0.0f);
        float d = m3dV::Dot(unit.GetPosition() - start, edge->Direction());
        d = d < 0.0f ? 0.0f : d > edge->length ? edge->length : d;
        auto agent = std::make_unique<RUN_HO_AGENT>(&unit, hideouts);
        m3dV at;
        edge->PointAt(at, d);
        unit.SetPosition(at);
        unit.cover = agent.get();
        unit.hoAgent = std::move(agent);
        // Entered as the body enters one ("OnEnterHO").
        unit.cover->SwitchHideout(hoEDGE_REF(edge, d));
        return true;
    }
    return false;
}

// The scene's hideouts for a unit that starts in none: its cover
// behaviours find them by their waypoints' names.
void RunGiveHoAgent(RUN_UNIT& unit, const RUN_HIDEOUTS& hideouts)
{
    if (unit.cover || hideouts.empty())
        return;
    auto agent = std::make_unique<RUN_HO_AGENT>(&unit, hideouts);
    unit.cover = agent.get();
    unit.hoAgent = std::move(agent);
}

// The waypoint a cover descriptor of the unit's "do" list names and the
// navigation lacks; empty when every one is known.
std::string RunUnknownHideout(const RUN_UNIT& unit, const psSECTION& root, navMANAGER& manager)
{
    for (const std::string& name : unit.todo) {
        psSECTION section;
        if (!bhvResolveDescriptor(name.c_str(), root, section) ||
            std::strcmp(section.GetStringDef("type", dsSTRING()).CStr(), "HO") != 0)
            continue;
        const dsSTRING hideout = section.GetStringDef("hideout", dsSTRING());
        if (!hideout.IsEmpty() && manager.FindWaypoint(hideout.CStr()) < 0)
            return hideout.CStr();
    }
    return std::string();
}

// The scene's dangers; false (said why) for one of a kind the tool does not
// know.
bool ReadDangers(const psSECTION& scene, std::vector<RUN_DANGER>& dangers, const char* file, std::FILE* err)
{
    const psSECTION list = scene.GetSectionDef("dangers", PS_FIND_OWN_ONLY);
    for (int i = 0; !list.IsNull() && i < list.Count(); ++i) {
        const char* name = list.GetKeyName(i).GetStr();
        const psSECTION section = list.GetSectionDef(name, PS_FIND_OWN_ONLY);
        if (section.IsNull())
            continue;
        RUN_DANGER danger;
        danger.name = name;
        const dsSTRING kind = section.GetStringDef("kind", dsSTRING());
        if (std::strcmp(kind.CStr(), "grenade") != 0 && std::strcmp(kind.CStr(), "fire") != 0) {
            std::fprintf(err, "aitool: %s: danger %s: no kind \"%s\" (grenade, fire)\n", file, name, kind.CStr());
            return false;
        }
        danger.grenade = std::strcmp(kind.CStr(), "grenade") == 0;
        danger.at = section.GetVectorDef("at", danger.at);
        danger.frame = section.GetIntDef("frame", 0);
        dangers.push_back(danger);
    }
    return true;
}

// The danger's object, standing where the scene puts it, listed with the
// AI system's danger list; false when it cannot be made.
bool RunAnnounce(const RUN_DANGER& danger, objSCENE& scene, aiSYSTEM& system)
{
    auto* object = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
    objINSTANCE* instance = scene.CreateInstance(scene.AllocTemplate(), nullptr);
    if (!object || !instance) {
        delete object;
        return false;
    }
    instance->SetPosition(danger.at);
    object->SetInstance(instance);
    if (!iaMANAGER::Get().StartObject(object, 0))
        return false;
    if (danger.grenade)
        system.dangers.AddGrenade(nullptr, object, danger.at, danger.at);
    else
        system.dangers.AddFire(object, false);
    return true;
}

// A group class for a type: every unit may join, and the group's
// waypoints are its members' nav system.
bool RunGroupClass(aiGRP_MANAGER& groups, const char* type)
{
    const std::string name = std::string("aitool_group_") + type;
    const std::string text = name + " {\n#ssl_begin\n"
                                    "func IsAcceptMember(ai : object) : bool\n  return true\nend\n"
                                    "func RebuildWPSet() : bool\n  return GetWPSetFromNavSys()\nend\n"
                                    "func PrepareAIWPSet(ai : object, flag : bool, value : float) : bool\n"
                                    "  return HaveWPSet()\nend\n"
                                    "#ssl_end\n}\n";
    const psSECTION record = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "root", "", "aitool");
    return !record.IsNull() && groups.RegisterGroupClassFrom(record, name.c_str(), dsSTRID(type), "aitool");
}

// The unit's script section: each hook member's answers.
bool ReadScript(const psSECTION& section, RUN_UNIT& unit, const char* file, std::FILE* err)
{
    const psSECTION script = section.GetSectionDef("script", PS_FIND_OWN_ONLY);
    for (int i = 0; !script.IsNull() && i < script.Count(); ++i) {
        const char* hook = script.GetKeyName(i).GetStr();
        const psARRAY answers = script.GetArray(hook);
        RUN_HOOK& member = unit.hooks[hook];
        for (int k = 0; !answers.IsNull() && k < answers.Count(); ++k) {
            std::vector<RUN_CALL> calls;
            std::string bad;
            if (!RunParseAnswer(answers.GetString(k, dsSTRING()).CStr(), calls, bad)) {
                std::fprintf(err, "aitool: %s: unit %s: the tool does not know the call \"%s\"\n", file,
                             unit.name.c_str(), bad.c_str());
                return false;
            }
            member.answers.push_back(calls);
        }
    }
    return true;
}

bool ReadUnits(const psSECTION& scene, const psSECTION& root, navMANAGER& manager, aiSYSTEM* system,
               const RUN_HIDEOUTS& hideouts, bool dangers, std::vector<std::unique_ptr<RUN_UNIT>>& units,
               const char* file, std::FILE* out, std::FILE* err)
{
    const psSECTION list = scene.GetSectionDef("units");
    std::vector<std::string> groupTypes;
    for (int i = 0; !list.IsNull() && i < list.Count(); ++i) {
        const char* name = list.GetKeyName(i).GetStr();
        const psSECTION section = list.GetSectionDef(name, PS_FIND_OWN_ONLY);
        if (section.IsNull())
            continue;
        auto unit = std::make_unique<RUN_UNIT>();
        unit->out = out;
        unit->name = name;
        const psSECTION cls = section.GetSectionDef("class", PS_FIND_OWN_ONLY);
        if (!cls.IsNull()) {
            unit->classDesc = dsREF_PTR<aiBRAIN_DESC>(new aiBRAIN_DESC());
            unit->classDesc->DeclareFields(cls, name);
            unit->SetDesc(unit->classDesc.Get());
        }
        unit->body = new RUN_BODY(unit.get());
        unit->SetBody(unit->body);
        unit->SetPosition(section.GetVectorDef("pos", m3dV{0.0f, 0.0f, 0.0f}));
        unit->speed = section.GetFloatDef("speed", unit->speed);
        unit->moveAt = section.GetFloatDef("moveAt", -1.0f);
        unit->moveTo = section.GetVectorDef("moveTo", unit->GetPosition());
        unit->GetState().timeStuckWait = section.GetFloatDef("stuckWait", unit->GetState().timeStuckWait);
        unit->reach = section.GetFloatDef("reach", kRunReach);
        unit->blockTime = section.GetFloatDef("blockTime", 0.0f);
        unit->killFrame = section.GetIntDef("killFrame", -1);
        unit->body->SetWeaponUser(dsSHARED_PTR<wpnUSER_BASE>(new RUN_FISTS(*unit)));
        const dsSTRING cover = section.GetStringDef("cover", dsSTRING());
        if (!cover.IsEmpty() && !RunTakeCover(*unit, hideouts, cover.CStr())) {
            std::fprintf(err, "aitool: %s: unit %s: no hideout \"%s\"\n", file, name, cover.CStr());
            return false;
        }
        RunGiveHoAgent(*unit, hideouts);
        unit->SetUp();
        const dsSTRING group = section.GetStringDef("group", dsSTRING());
        // A group member keeps its nav system in its goal subsystem; a
        // unit told of dangers hears them through its perception, as a unit
        // of the AI system's registry.
        if (!group.IsEmpty() || dangers)
            unit->InitSubsystems();
        if (dangers) {
            unit->ApplyAbilities();
            if (group.IsEmpty())
                system->GetTargets().Acquire(unit.get());
        }
        const dsSTRING navSystem = section.GetStringDef("navSys", dsSTRING());
        if (!navSystem.IsEmpty()) {
            const int32_t index = manager.FindSystem(navSystem.CStr());
            if (index < 0) {
                std::fprintf(err, "aitool: %s: unit %s: no nav system \"%s\"\n", file, name, navSystem.CStr());
                return false;
            }
            unit->navAgent->SetSystem(index);
            unit->SetNavSys(navSystem.CStr());
        }
        const psARRAY todo = section.GetArray("do");
        for (int k = 0; !todo.IsNull() && k < todo.Count(); ++k)
            unit->todo.push_back(todo.GetString(k, dsSTRING()).CStr());
        if (const std::string missing = RunUnknownHideout(*unit, root, manager); !missing.empty()) {
            std::fprintf(err, "aitool: %s: unit %s: no waypoint \"%s\" for its hideout\n", file, name, missing.c_str());
            return false;
        }
        if (!ReadScript(section, *unit, file, err))
            return false;
        if (!group.IsEmpty()) {
            dsSTRING error;
            unit->SetName(dsSTRING(name));
            system->GetTargets().Acquire(unit.get());
            const bool known = std::find(groupTypes.begin(), groupTypes.end(), group.CStr()) != groupTypes.end();
            if (!known)
                groupTypes.push_back(group.CStr());
            if ((!known && !RunGroupClass(system->GetGroups(), group.CStr())) ||
                !system->GetGroups().CreateGroup(unit.get(), dsSTRID(group.CStr()), dsSTRING(""), true, error)) {
                std::fprintf(err, "aitool: %s: unit %s: joins no group \"%s\"%s%s\n", file, name, group.CStr(),
                             error.IsEmpty() ? "" : ": ", error.CStr());
                return false;
            }
        }
        unit->stack = new RUN_STACK(unit.get());
        unit->GetSubsystems().best.Reset(unit->stack);
        unit->stack->SetDescriptorSet(root);
        units.push_back(std::move(unit));
    }
    // The enemies, once every unit is there.
    for (int i = 0; !list.IsNull() && i < list.Count(); ++i) {
        const char* name = list.GetKeyName(i).GetStr();
        const psSECTION section = list.GetSectionDef(name, PS_FIND_OWN_ONLY);
        const dsSTRING enemy = section.IsNull() ? dsSTRING() : section.GetStringDef("enemy", dsSTRING());
        if (enemy.IsEmpty())
            continue;
        RUN_UNIT* self = nullptr;
        RUN_UNIT* other = nullptr;
        for (auto& unit : units) {
            self = unit->name == name ? unit.get() : self;
            other = unit->name == enemy.CStr() ? unit.get() : other;
        }
        if (!other || other == self) {
            std::fprintf(err, "aitool: %s: unit %s: no enemy unit \"%s\"\n", file, name, enemy.CStr());
            return false;
        }
        self->enemy = other;
    }
    return true;
}

bool RunSceneHasGroups(const psSECTION& scene)
{
    const psSECTION list = scene.GetSectionDef("units");
    for (int i = 0; !list.IsNull() && i < list.Count(); ++i) {
        const psSECTION section = list.GetSectionDef(list.GetKeyName(i).GetStr(), PS_FIND_OWN_ONLY);
        if (!section.IsNull() && !section.GetStringDef("group", dsSTRING()).IsEmpty())
            return true;
    }
    return false;
}

int RunScene(const char* file, std::FILE* out, std::FILE* err)
{
    dsSTRING text;
    const psSECTION root = aitoolReadPs(file, err, &text);
    if (root.IsNull())
        return 1;
    const psSECTION scene = root.GetSectionDef("scene", PS_FIND_OWN_ONLY);
    if (scene.IsNull()) {
        std::fprintf(err, "aitool: %s: no scene\n", file);
        return 1;
    }
    const float frame = scene.GetFloatDef("frame", 0.1f);
    const int frames = scene.GetIntDef("frames", 0);
    if (!(frame >= 0.001f && frame <= 1.0f) || frames < 1 || frames > kRunMaxFrames) {
        std::fprintf(err, "aitool: %s: the scene's frame must be 0.001 to 1 s and its frames 1 to %ld\n", file,
                     kRunMaxFrames);
        return 1;
    }
    // Dangers are listed with the AI system and stand in a scene of objects.
    std::vector<RUN_DANGER> dangers;
    if (!ReadDangers(scene, dangers, file, err))
        return 1;
    objSCENE objects;
    if (!dangers.empty()) {
        if (!iaRegisterActorClasses() || !entInitEntities() || !aiRegisterUnitClasses()) {
            std::fprintf(err, "aitool: %s: the actor classes do not register\n", file);
            return 1;
        }
        objSetScene(&objects);
    }
    auto managerOwner = std::make_unique<navMANAGER>();
    navMANAGER& manager = *managerOwner;
    RUN_NAV_HOST host;
    host.manager = &manager;
    navSetAiHost(&host);
    // Groups live in an AI system, which then owns the navigation; a scene
    // without them runs without one.
    std::unique_ptr<aiSYSTEM> system;
    if (RunSceneHasGroups(scene) || !dangers.empty()) {
        system = std::make_unique<aiSYSTEM>();
        system->SetNavManager(std::move(managerOwner));
        aiSetSystem(system.get());
    }
    manager.Reset();
    dsSTRING error;
    int status = 0;
    // A scene without navigation (units that only fight or keep cover) has
    // no waypoints to load.
    const bool hasNavigation = !root.GetSectionDef("Navigation").IsNull();
    if (hasNavigation && !manager.LoadSceneWaypoints(dsVECTOR<uint8_t>(), text, &error)) {
        std::fprintf(err, "aitool: %s: %s\n", file, error.CStr());
        status = 1;
    }
    bhvSetGlobalDescriptors(root);
    aiSYSTEM::SetNextBehaviourId(0);
    {
        RUN_HIDEOUTS hideouts;
        std::vector<std::unique_ptr<RUN_UNIT>> units;
        if (status == 0 &&
            (!ReadHideouts(scene, hideouts, file, err) ||
             !ReadUnits(scene, root, manager, system.get(), hideouts, !dangers.empty(), units, file, out, err)))
            status = 1;
        std::vector<float> nearest(units.size() * units.size(), 2000000.0f);
        for (int n = 0; status == 0 && n < frames; ++n) {
            const float now = float(n) * frame;
            for (const RUN_DANGER& danger : dangers)
                if (danger.frame == n && !RunAnnounce(danger, objects, *system)) {
                    std::fprintf(err, "aitool: %s: danger %s: no object for it\n", file, danger.name.c_str());
                    status = 1;
                }
            if (system && !dangers.empty())
                system->dangers.Update();
            for (size_t u = 0; u < units.size(); ++u) {
                RUN_UNIT& unit = *units[u];
                if (unit.moveAt >= 0.0f && now >= unit.moveAt) {
                    unit.SetPosition(unit.moveTo);
                    unit.moveAt = -1.0f;
                }
                if (n == unit.killFrame)
                    RunKill(unit, out);
                if (unit.stack->EntryCount() == 0 && unit.next < unit.todo.size() && !unit.IsDead()) {
                    const std::string& name = unit.todo[unit.next++];
                    if (!RunPush(unit, root, name.c_str()))
                        std::fprintf(out, "%s: push %s refused\n", unit.name.c_str(), name.c_str());
                    unit.stack->Settle();
                }
                RunFollowEnemy(unit);
                unit.stack->Update();
                unit.stack->UpdateLate();
                unit.stack->TickAll(frame);
                unit.body->GetWeaponUser().Update(frame);
                RunShowWaypoint(unit, out);
                RunBodyStep(units, u, frame);
                RunShowCover(unit, hideouts, out);
            }
            for (size_t a = 0; a < units.size(); ++a)
                for (size_t b = a + 1; b < units.size(); ++b) {
                    const float d = (units[a]->GetPosition() - units[b]->GetPosition()).Length();
                    float& least = nearest[a * units.size() + b];
                    least = d < least ? d : least;
                }
        }
        for (size_t a = 0; status == 0 && a < units.size(); ++a)
            for (size_t b = a + 1; b < units.size(); ++b)
                std::fprintf(out, "nearest %s %s %.2f\n", units[a]->name.c_str(), units[b]->name.c_str(),
                             double(nearest[a * units.size() + b]));
        for (size_t u = 0; status == 0 && u < units.size(); ++u) {
            const RUN_UNIT& unit = *units[u];
            const RUN_HIDEOUT* hideout = unit.cover ? RunHideoutOf(hideouts, unit.cover->place.GetEdge()) : nullptr;
            if (hideout)
                std::fprintf(out, "%s: in cover %s at %.2f\n", unit.name.c_str(), hideout->name.c_str(),
                             double(unit.cover->place.GetDistance()));
        }
        for (auto& unit : units) {
            unit->GetSubsystems().best.Reset(nullptr);
            unit->stack = nullptr;
        }
        if (system) {
            system->GetGroups().DestroyAllGroups();
            system->dangers.Clear();
        }
    }
    bhvSetGlobalDescriptors(psSECTION());
    if (!dangers.empty()) {
        iaMANAGER::Get().RemoveAll();
        objSetScene(nullptr);
    }
    if (system) {
        aiSetSystem(nullptr);
        system.reset();
    }
    navSetAiHost(nullptr);
    return status;
}

}   // namespace

int aitoolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage)
{
    if (argc != 3) {
        std::fputs(usage, err);
        return 2;
    }
    sslGetSystem()->Init();
    psLoaderCreate();
    const int code = RunScene(argv[2], out, err);
    psLoaderDestroy();
    return code;
}
