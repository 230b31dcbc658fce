/*
 * Picks a roll animation from the angle between where the body faces and where it is to go, plays
 * it, and shortens its travel in front of obstacles. A roll is chosen on entry from the stored
 * move target, or later by the "move_floor__roll" event with an explicit target; both end in
 * ChooseAndPlay, which also settles m_direction. Update then writes that direction as the aim and
 * announces a multiplayer roll at most once per entry. In client mode entry chooses nothing, and
 * PostUpdate can repeat the current sequence. The animation table has to be resolved against the
 * body set before a choice is made, so Enter binds first.
 */
#include "engine/body/bsm_roll.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/actor/ia_actor.h"
#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_crash.h"
#include "engine/physactor/cdt_char.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gRollMap = nullptr;

fsmSTATE* NewRoll() { return new bfsmROLL_STATE(); }
fsmSTATE_DESC* NewRollDesc() { return new bfsmROLL_DESC(); }

constexpr uint32_t kRollFlags = 5;
// The obstacle ray: from 0.9 above the feet, 10 long, the mask of what it meets.
constexpr float kRayLift = 0.9f;
constexpr float kRayLength = 10.0f;
constexpr uint32_t kRayMask = 0xFFFF9777u;
constexpr float kRollNoLimit = 2000000.0f;

// A function-local static: the id is built on first use, not during static initialisation.
const dsSTRID& RollMoveFloorRollId()
{
    static const dsSTRID id("move_floor__roll");
    return id;
}

// The horizontal part of v about the up axis.
m3dV Flatten(const m3dV& v, const m3dV& up) { return v - up * m3dV::Dot(v, up); }

}   // namespace

// Both limits are inclusive: 50 and -50 give "front", 130 and -130 give "back". For the sides t is
// d turned a quarter about u: with u = (0, 1, 0) and d = (0, 0, 1), "left" gives t = (1, 0, 0) and
// "right" gives (-1, 0, 0). The vectors d and u should be perpendicular unit vectors, or t is not
// of unit length there.
const char* bfsmRollKey(float a, const m3dV& d, const m3dV& u, m3dV& t)
{
    t = d;
    if (std::fabs(a) <= 50.0f)
        return "front";
    if (std::fabs(a) >= 130.0f) {
        t = d * -1.0f;
        return "back";
    }
    if (a < -50.0f) {
        t = m3dV::Cross(u, d);
        return "left";
    }
    t = m3dV::Cross(d, u);
    return "right";
}

// --- the description ----------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmROLL_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gRollMap, &bfsmANIM_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmROLL_STATE;
        map.AddEventHandler(RollMoveFloorRollId(), fsmBindEvent<S, &S::OnRoll>());
        map.AddEventHandler(fsmGetClientStartEventId(), fsmBindEvent<S, &S::OnClientStart>());
        map.AddEventHandler(fsmGetClientStopEventId(), fsmBindEvent<S, &S::OnClientStop>());
    });
}

void bfsmROLL_DESC::Load(psSECTION section, const char* label)
{
    bfsmACTION_DESC::Load(section, label);
    // Without the key the table the description already holds stays; isNeedFire likewise defaults
    // to its present value.
    if (section.HasKey("animation"))
        animation.Load(section.GetSectionDef("animation"));
    isNeedFire = section.GetBoolDef("isNeedFire", isNeedFire ? 1 : 0) != 0;
}

// The casts are unchecked, so both descriptions must be bfsmROLL_DESC; registering this function
// together with NewRollDesc keeps that so.
void bfsmROLL_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    bfsmACTION_DESC::Copy(source, destination);
    const auto& from = static_cast<const bfsmROLL_DESC&>(source);
    auto& to = static_cast<bfsmROLL_DESC&>(destination);
    to.animation = from.animation;
    to.isNeedFire = from.isNeedFire;
}

// --- the state ---------------------------------------------------------------------------------

void bfsmROLL_STATE::BindAnimations(const objBODY_SET& set)
{
    bfsmACTION_STATE::BindAnimations(set);
    // m_bound makes repeated calls harmless, but it also means that a different set passed later
    // does not resolve the table again.
    if (const bfsmROLL_DESC* desc = RollDesc(); desc && !m_bound) {
        m_table.Resolve(desc->animation, set);
        m_bound = true;
    }
}

void bfsmROLL_STATE::Enter()
{
    bfsmACTION_STATE::Enter();
    if (const objBODY_SET* set = AnimationSet())
        BindAnimations(*set);
    m_announced = false;
    if (!m_clientMode && Data())
        ChooseAndPlay(Data()->states.moveTarget, false);
}

// A null target is ignored, leaving the current roll as it is.
void bfsmROLL_STATE::OnRoll(m3dV* target)
{
    if (target)
        ChooseAndPlay(*target, true);
}

void bfsmROLL_STATE::ChooseAndPlay(const m3dV& target, bool requested)
{
    bfsmBODY_DATA* data = Data();
    if (!data)
        return;
    bfsmSTATE_BLOCK& states = data->states;
    objINSTANCE* instance = GetBody() ? GetBody()->GetInstance() : nullptr;
    m3dV forward = data->move.forward;
    m3dV up = data->move.up;
    m3dV position = InstancePosition();
    if (instance) {
        instance->GetDir(forward);
        instance->GetUp(up);
    }
    // A requested roll takes the general path even for the local player: current tool, explicit
    // target, no twist.
    const bool local = !requested && IsLocalPlayer();
    m3dV d = target - position;
    const bool none = !d.Normalize();
    if (none)
        d = local ? states.targetVelocity : forward;
    float a = m3dV::SignedAngleAroundAxisDeg(d, none ? m3dV{0.0f, 0.0f, 1.0f} : forward, up);
    // The local player's angle comes from the wanted orientation against +Z, replacing the one
    // just computed, while d becomes the target velocity turned by the twist about up. With the
    // target at the body's own position both vectors are +Z, so the angle is 0 and the key
    // "front".
    if (local) {
        const m3dV o = none ? m3dV{0.0f, 0.0f, 1.0f} : states.wantedOrientation;
        a = m3dV::SignedAngleAroundAxisDeg(o, m3dV{0.0f, 0.0f, 1.0f}, m3dV{0.0f, 1.0f, 0.0f});
        m3dQUAT twist;
        twist.SetAxisAngleDeg(states.twistCopy, up);
        twist.Rotate(states.targetVelocity, d);
    }
    m3dV t = d;
    // A requested roll skips bfsmRollKey, so t stays equal to d.
    const char* key = requested ? "front" : bfsmRollKey(a, d, up, t);
    // For the local player the aim stays on d while the travel check below follows t: a "back"
    // roll is probed along -d but aims along d.
    m_direction = local ? d : t;
    const dsSTRID tool =
        local && states.nextTool.IsValid() && !states.nextTool.IsEmpty() ? states.nextTool : states.tool;
    dsVECTOR<animSEQ_REF> list;
    m_table.Collect(tool, dsSTRID(key), list);
    // m_direction is already set here, so Update aims along it even when no animation matches.
    if (list.IsEmpty())
        return;
    Play(list[0], kRollFlags, true);
    Report(key, list[0], position);
    m_candidates.Clear();
    if (list.Count() > 1)
        m_candidates = list;
    // Other bodies' own rolls send no travel limit. A t parallel to up has no horizontal part and
    // sends none either.
    if (local || requested) {
        m3dV h = Flatten(t, up);
        if (h.Normalize())
            LimitTravel(position, h, up);
    }
}

void bfsmROLL_STATE::Report(const char* key, const animSEQ_REF& sequence, const m3dV& position) const
{
    if (!osDebugOutputOn())
        return;
    const objBODY_SET* set = AnimationSet();
    objINSTANCE* instance = GetBody() ? GetBody()->GetInstance() : nullptr;
    char line[256];
    std::snprintf(line, sizeof line, "body: %s rolls %s with %s from (%.2f, %.2f, %.2f) along (%.2f, %.2f, %.2f)\n",
                  instance ? instance->GetName().CStr() : "?", key, set ? set->SequenceName(sequence.index) : "?",
                  position.x, position.y, position.z, m_direction.x, m_direction.y, m_direction.z);
    osDebugPrint(line);
}

void bfsmROLL_STATE::LimitTravel(const m3dV& position, const m3dV& h, const m3dV& up)
{
    bfsmROOT_SCALE record;
    const cdtCHAR* part = GetBody() ? GetBody()->GetMover().collision.Get() : nullptr;
    // A direction the collision part refuses needs no ray: a fixed record goes out instead.
    if (part && !part->DirectionAllowed(h, up)) {
        record = bfsmROOT_SCALE{1.0f, 0.0f, 0.0f, kRollNoLimit};
    } else {
        objINSTANCE* own = GetBody() ? GetBody()->GetInstance() : nullptr;
        cdtFILTER filter(0, kRayMask, ~uint64_t(0), own);
        cdtRESULT hit;
        const m3dV start = position + up * kRayLift;
        if (cdtWORLD::CastRay(start, h, kRayLength, &filter, &hit)) {
            const m3dV point = *hit.GetPoint();
            // A near surface the roll can climb does not shorten it.
            m3dV line = point - position;
            m3dV climb = up;
            if (line.Normalize()) {
                // The part of up perpendicular to the line from the feet to the hit. For a hit 0.9
                // ahead and 0.9 up, climb leans back 45 degrees: a 45 degree slope facing the body
                // gives a dot product of 1 and passes the cosine of 30 degrees (0.866), a vertical
                // wall gives 0.707 and does not.
                climb = up - line * m3dV::Dot(up, line);
                climb.NormalizeOrUp();
            }
            m3dV normal{0.0f, 1.0f, 0.0f};
            hit.GetFaceGeometry(nullptr, &normal);
            const bool climbable = hit.GetDist() <= 1.0f && hit.GetInstance() &&
                                   m3dV::Dot(normal, climb) >= std::cos(30.0f * 3.14159265f / 180.0f);
            if (!climbable) {
                // Stops half a unit short of the hit, but never below 1: a wall 4 ahead allows
                // 3.5, one 1.2 ahead gives 0.7 and is raised to 1.
                const float reach = Flatten(point - start, up).Length() - 0.5f;
                record.maximum = std::clamp(reach, 1.0f, kRollNoLimit);
            }
        }
    }
    // Sent whether or not the ray hit. The record lives on this stack frame, so a handler must
    // copy whatever it keeps.
    SendEvent(bsmGetActionScaleRootedTransformEventId(), &record);
}

void bfsmROLL_STATE::Update(float dt)
{
    bfsmACTION_STATE::Update(dt);
    bfsmBODY_DATA* data = Data();
    if (!data)
        return;
    // Written before the early exits below, so the aim holds on every update, not just the
    // announcing one.
    data->states.aimDirection = m_direction;
    const bfsmROLL_DESC* desc = RollDesc();
    if (!desc || !desc->isNeedFire || m_announced)
        return;
    // Set before the checks: an update that finds no multiplayer game or no player index uses up
    // the announcement until the next Enter.
    m_announced = true;
    static const dsVAR_INDEX kIsMp("IsMP", false);
    const int32_t isMp = kIsMp.Get();
    const bfsmBODY* body = GetBody();
    const int32_t player = body ? gsGetPlayerList().IndexOfEntity(dynamic_cast<const iaIACTOR*>(body->GetOwner())) : -1;
    if (isMp < 0 || !dsEVENT_MGR::GetVar(isMp).AsBool() || player < 0)
        return;
    static const dsEVENT_INDEX kEvent("MPRollEvent");
    const int32_t event = kEvent.Get();
    if (event < 0)
        return;
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("player_id"), dsDATA(player));
    dsEVENT_MGR::FireEvent(event, &params);
}

void bfsmROLL_STATE::PostUpdate()
{
    bfsmACTION_STATE::PostUpdate();
    const objBODY_SET* set = AnimationSet();
    // Only client mode repeats a roll here, with the sequence already playing; no new direction or
    // travel limit is worked out.
    if (m_clientMode && m_reached && m_sequence.IsValid() && set && set->KeyQueryD(m_sequence) != 0)
        Play(m_sequence, kRollFlags, false);
}

void bfsmAddRollKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("roll", &NewRoll, &NewRollDesc, &bfsmROLL_DESC::Copy);
}
