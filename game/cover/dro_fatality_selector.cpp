/*
 * Turns the owner's pose, look direction and surroundings into one finishing-move victim and
 * stores it in a sensor slot of the user. Evaluate takes the user from the context and the world
 * from droVictimWorld; Select gates on the angle between body and look, builds a capsule ahead of
 * the look direction and walks the candidates until one passes all tests. Questions about entities
 * go through droVICTIM_WORLD, so an installed replacement changes the answers without touching the
 * selection.
 */
#include "game/cover/dro_fatality_selector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/attack/prop_fireable.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/fsm/use_sensors.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_stand_in.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_input_conditions.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "game/cover/dro_game_victim_world.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"

namespace {

constexpr float kEyeHeight = 1.3f;
constexpr uint8_t kHeldEntryBit = 0x80;

// Not owned: whoever installs a world keeps it alive until another one, or null, is set.
droVICTIM_WORLD* gWorld = nullptr;

// v without its part along the unit normal, normalised; false when
// nothing is left.
bool Flatten(const m3dV& v, const m3dV& normal, m3dV& out)
{
    out = v - normal * m3dV::Dot(v, normal);
    return out.Normalize();
}

// The point within radius of the segment from a to b.
bool InCapsule(const m3dV& point, const m3dV& a, const m3dV& b, float radius)
{
    const m3dV axis = b - a;
    const float lengthSq = axis.LengthSq();
    // Coinciding ends (a zone of height 0) leave t at 0, which makes the test a sphere around a.
    // With a = (0,0,0), b = (0,2,0) and the point (0.3,3,0), t is 6/4, clamped to 1, so the
    // distance is taken from b: 1.09 squared, outside a radius of 1.
    float t = lengthSq > 1e-12f ? m3dV::Dot(point - a, axis) / lengthSq : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return (point - (a + axis * t)).LengthSq() <= radius * radius;
}

// The shared candidate list, reused by every evaluation.
std::vector<entENTITY*>& SharedCandidates()
{
    static std::vector<entENTITY*> list;
    return list;
}

}   // namespace

void droSetVictimWorld(droVICTIM_WORLD* world) { gWorld = world; }

droVICTIM_WORLD* droVictimWorld()
{
    static droGAME_VICTIM_WORLD game;
    return gWorld ? gWorld : &game;
}

void droSMT_FATALITY_VICTIM_SELECTOR::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    // Each default is the member's present value, so an absent key leaves what was there before
    // the call.
    angleInstCamMin = section.GetFloatDef("angleInstCamMin", angleInstCamMin);
    angleInstCamMax = section.GetFloatDef("angleInstCamMax", angleInstCamMax);
    offsetForwActive = section.GetFloatDef("offsetForwActive", offsetForwActive);
    offsetUpActive = section.GetFloatDef("offsetUpActive", offsetUpActive);
    radiusActive = section.GetFloatDef("radiusActive", radiusActive);
    heightActive = section.GetFloatDef("heightActive", heightActive);
    isCheckTeamAttitude = section.GetBoolDef("isCheckTeamAttitude", isCheckTeamAttitude);
    nameFatalitySensor = section.GetStrIdDef("nameFatalitySensor", nameFatalitySensor);
    healthVictimMax = section.GetFloatDef("healthVictimMax", healthVictimMax);
    offsetUpVictim = section.GetFloatDef("offsetUpVictim", offsetUpVictim);
    distGlobalCheck = section.GetFloatDef("distGlobalCheck", distGlobalCheck);
    const dsSTRING condition = section.GetStringDef("conditionTarget", dsSTRING());
    if (!condition.IsEmpty())
        conditionTarget.CompileOrLog(condition.CStr(), context);
    if (section.HasKey("classTargetList")) {
        classTargetList.Clear();
        const psARRAY names = section.GetArray("classTargetList");
        for (int i = 0; i < names.Count(); ++i) {
            const dsSTRID name = names.GetStrId(i, dsSTRID());
            if (!name.IsEmpty())
                classTargetList.Push(name);
        }
    }
}

float droSMT_FATALITY_VICTIM_SELECTOR::FacingAngle(const m3dV& f, const m3dV& l, const m3dV& up)
{
    // Needs unit vectors perpendicular to a unit up. With up = (0,1,0), f = (0,0,1) and l =
    // (1,0,0) the cosine is 0 and the sine 1, giving 90; swapping f and l gives -90.
    const float cosine = std::clamp(m3dV::Dot(f, l), -1.0f, 1.0f);
    const float sine = m3dV::Dot(m3dV::Cross(f, l), up);
    return std::atan2(sine, cosine) * m3dRAD_TO_DEG;
}

bool droSMT_FATALITY_VICTIM_SELECTOR::Evaluate(ctrlCONTEXT& context)
{
    const auto* user = static_cast<const useUSER*>(context.Lookup(gCtrlKeyUser));
    droVICTIM_WORLD* world = droVictimWorld();
    return user && world && Select(*user, *world);
}

bool droSMT_FATALITY_VICTIM_SELECTOR::Select(const useUSER& user, droVICTIM_WORLD& world) const
{
    const auto* owner = dynamic_cast<const entENTITY*>(user.owner);
    useSENSORS* sensors = user.context ? useUserSensors(*user.context) : nullptr;
    m3dV position, up, forward;
    // The early returns from here on leave the sensor slot as it was, so a caller must go by the
    // result. Flatten needs the unit length that up gets here.
    if (!owner || !sensors || !world.Frame(*owner, position, up, forward) || !up.Normalize())
        return false;
    const bool manipulating = world.HasFlag(user, "grappler_manipulator_in_use");

    m3dV look = world.LookDirection(user);
    // Without a look direction the body's forward stands in, which makes the facing angle 0. A
    // look straight along up has no flat part and is refused below.
    if (look.LengthSq() < 1e-12f)
        look = forward;
    m3dV l, f;
    if (!Flatten(look, up, l) || !Flatten(forward, up, f))
        return false;
    const m3dV eye = position + up * kEyeHeight;
    const m3dV zoneStart = position + l * offsetForwActive + up * offsetUpActive;
    const m3dV zoneEnd = zoneStart + up * heightActive;

    const float angle = FacingAngle(f, l, up);
    // Both limits are included and the range does not wrap at 180: a minimum of 170 with a maximum
    // of -170 refuses every angle.
    if (angle < angleInstCamMin || angle > angleInstCamMax)
        return false;
    dsSTRID ownerTeam;
    if (!world.Team(*owner, ownerTeam))
        return false;
    const bool multiplayer = world.IsMultiplayer();
    const bool client = multiplayer && !world.IsHost();
    bool limited = true;
    dsSTRING option;
    if (multiplayer && world.MpOption("InstantKillsFinisingMoves", option) && option == dsSTRING("Yes"))
        limited = false;

    std::vector<entENTITY*>& candidates = SharedCandidates();
    candidates.clear();
    world.Candidates(*owner, client, candidates);
    entENTITY* victim = nullptr;
    bool held = false;
    for (entENTITY* candidate : candidates) {
        m3dV at, candidateUp, candidateForward;
        if (!candidate || candidate == owner || !world.Frame(*candidate, at, candidateUp, candidateForward))
            continue;
        // The sign is tested apart because squaring would hide it: a negative distance refuses
        // every candidate.
        if ((at - position).LengthSq() > distGlobalCheck * distGlobalCheck || distGlobalCheck < 0.0f)
            continue;
        // The hold and the zone first: the geometry is the cheapest test and
        // refuses most candidates. Every test here is free of effects, so
        // their order within a candidate changes nothing; Held is set only
        // once a held candidate has passed them all.
        uint8_t mode = 0;
        const bool heldByOwner = world.HeldBy(*candidate, *owner, mode);
        if (heldByOwner ? (mode & kHeldEntryBit) == 0
                        : manipulating || (!held && !InCapsule(at, zoneStart, zoneEnd, radiusActive))) {
            // While the link is in use only what it holds can be the victim:
            // a bystander seen first would otherwise end the search.
            continue;
        }
        if (classTargetList.Count() > 0) {
            bool member = false;
            for (int32_t i = 0; i < classTargetList.Count() && !member; ++i)
                member = world.IsOfClass(*candidate, classTargetList[i]);
            if (!member)
                continue;
        }
        const STRID_FLAGS* flags = world.UseFlags(*candidate);
        if (!flags || !conditionTarget.Evaluate(*flags))
            continue;
        dsSTRID team;
        if (!world.Team(*candidate, team) || (isCheckTeamAttitude && world.Relation(ownerTeam, team) != 1))
            continue;
        bool dying = false;
        float health = 0.0f;
        if (!world.Fireable(*candidate, dying, health) || dying)
            continue;
        // With a limit of 30, a player at 30 passes and one at 45 is refused, while an AI unit at
        // 45 passes.
        if (limited && healthVictimMax > 0.0f && health > healthVictimMax && !world.IsAiLike(*candidate))
            continue;
        // Set before the sight test, so that a held candidate behind an obstacle still lets the
        // code after the loop write the slot, emptying it if no victim is found.
        if (heldByOwner)
            held = true;
        m3dV aimUp = candidateUp;
        aimUp.NormalizeOrUp();
        if (!world.LineClear(eye, at + aimUp * offsetUpVictim, *owner, *candidate))
            continue;
        // The first match wins, so the order in which the world lists its candidates is their
        // priority.
        victim = candidate;
        break;
    }
    if (!manipulating || held) {
        sensors->Write(nameFatalitySensor, victim);
        return victim != nullptr;
    }
    return false;
}
