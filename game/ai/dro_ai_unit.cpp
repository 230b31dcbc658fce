// The game AI unit: its frame, alerts, conditions, parameters and gravity
// state.
#include "game/ai/dro_ai_unit.h"

#include <cmath>
#include <cstring>

#include "engine/actor/gs_obj_path.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_query_filter.h"
#include "engine/ai/ai_weapon_user.h"
#include "engine/ds/ds_data.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_system.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/ai/dro_ai_alerts.h"
#include "game/ai/dro_bhv_zero_shoot.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_events.h"

namespace {

// The gravity at a point: the gravity manager's, the world's pull without
// one.
m3dV GravityAt(const m3dV& point)
{
    const droGRAVITY* gravity = droGetGravity();
    return gravity ? gravity->GetGravityAt(point) : m3dV{0.0f, -9.81f, 0.0f};
}

float WorldStrength()
{
    const droGRAVITY* gravity = droGetGravity();
    return gravity ? gravity->GetWorldGravityStrength() : 9.81f;
}

}   // namespace

// Null when the unit has no description or one of another class, so callers check before they read
// game fields.
droAI_DESC* droAI_UNIT::GetGameDesc() const { return dynamic_cast<droAI_DESC*>(GetBrainDesc()); }

void droAI_UNIT::Think(float dt)
{
    aiUNIT::Think(dt);
    // Both enemy bits are worked out afresh each frame, so without an enemy they stay clear.
    // GetBool reads them between frames.
    m_unitFlags &= ~(droUNIT_ENEMY_UNDER_HIG | droUNIT_ENEMY_UNDER_LOWG);
    if (GetEnemy()) {
        const gravEVENT kind = gravClassifyGravity(GravityAt(GetState().enemy.origin), WorldStrength());
        if (kind == gravEV_GRAVITY_HIGH)
            m_unitFlags |= droUNIT_ENEMY_UNDER_HIG;
        else if (kind == gravEV_GRAVITY_ZERO)
            m_unitFlags |= droUNIT_ENEMY_UNDER_LOWG;
    }
    m_manip.Update(dt);
    // The manipulator's part of the strike choice: its wishes and its step,
    // held back while another strike of the unit runs.
    if (!IsDead()) {
        droMANIP_STRIKE_REQUEST request;
        // Another strike blocks the manipulator only while it is idle. Once it has left idle it
        // goes on being stepped, even with a strike name set.
        request.blocked = GetWeaponUser().CurrentStrikeName().IsValid() && m_manip.State() == droMANIP_IDLE;
        m_manip.StrikeChoice(request);
    }
    if (m_motion.Has(droGS_PUMP_PENDING) && !IsBodyPumped()) {
        // Cleared before the event fires, so each pump reports once. If the event is blocked at
        // this moment the report is dropped, not postponed.
        m_motion.Set(droGS_PUMP_PENDING, false);
        if (!IsBlocked("OnGravPumpCompleted()", 0))
            FireGameEvent(droEV_ON_GRAV_PUMP_COMPLETED);
    }
    UpdateView();
}

void droAI_UNIT::UpdateTimers(float dt)
{
    aiUNIT::UpdateTimers(dt);
    // Only a living unit's manipulator ticks, whereas Think calls its Update for a dead unit as
    // well.
    if (!IsDead())
        m_manip.Tick(dt);
}

// release() passes ownership of the new alerts to the caller.
aiISA* droAI_UNIT::MakeFullAlerts() { return droMakeGameAlerts(GetGameDesc(), this).release(); }

void droAI_UNIT::CreateSubsystems()
{
    aiSUBSYSTEMS& holder = GetSubsystems();
    const droAI_DESC* desc = GetGameDesc();
    // Runs before the engine's version so that the class's own alerts take the slot first. Alerts
    // already present are kept.
    if (!holder.isa && desc)
        if (std::unique_ptr<aiISA> alerts = droMakeClassAlerts(*desc, this))
            holder.isa.Reset(alerts.release());
    // The engine fills the other slots; it makes alerts only for the NULL
    // and FULL kinds, which are filled by now, so other kinds get none.
    aiUNIT::CreateSubsystems();
    CreateHideoutUser();
    // The strike capabilities: the body's strike probe, which no body
    // offers yet, so neither bit is set.
    m_unitFlags &= ~(droUNIT_CAN_STRIKE_HIG | droUNIT_CAN_STRIKE_LOWG);
}

bool droAI_UNIT::OnAlert(const char* kind)
{
    // The engine gets the first say; only a kind it declines is compared with "GRAVLINK", and
    // anything else is reported as not handled.
    if (aiUNIT::OnAlert(kind))
        return true;
    if (!kind || std::strcmp(kind, "GRAVLINK") != 0)
        return false;
    dsDATA argument;
    argument.AssignString(dsSTRING("GRAVLINK"));
    RaiseScriptEvent("OnAlert", 1, &argument);
    return true;
}

void droAI_UNIT::RaiseGravlinkAlert(const m3dV& point)
{
    if (aiISA* alerts = GetSubsystems().isa.Get())
        alerts->OnFurtherKind(droALERT_GRAVLINK, point);
}

bool droAI_UNIT::IsAlly() const
{
    const propGAME_INFO_IFACE* info = propGetGameInfo(this);
    // The validity check comes first because strcmp needs a real string; a unit without game
    // information or a team is no ally.
    return info && info->GetTeam().IsValid() && std::strcmp(info->GetTeam().GetStr(), "ALLY") == 0;
}

const cdtFILTER* droAI_UNIT::GetSightFilter() const
{
    static aiGENERAL_FILTER* const filter = [] {
        static aiGENERAL_FILTER made(1028, static_cast<uint32_t>(-28041), 2, 0, nullptr);
        // Seen through also by the objects of type 1; group bit 2 no longer
        // blocks sight.
        made.typeMask |= 1;
        made.groupMask &= ~4u;
        return &made;
    }();
    // One filter object serves every unit, and each call points it at the calling unit's instance.
    // Use the result before another unit asks for its filter, or it will ignore the wrong
    // instance.
    filter->ignoredInstance = GetInstance();
    return filter;
}

bool droAI_UNIT::GetBool(const char* desc) const
{
    if (!desc)
        return false;
    if (!std::strcmp(desc, "IS_IN_ZEROG"))
        return m_motion.Has(droGS_ZERO_G);
    if (!std::strcmp(desc, "IS_ENEMY_UNDER_HIG"))
        return (m_unitFlags & droUNIT_ENEMY_UNDER_HIG) != 0;
    if (!std::strcmp(desc, "IS_ENEMY_UNDER_LOG"))
        return (m_unitFlags & droUNIT_ENEMY_UNDER_LOWG) != 0;
    if (!std::strcmp(desc, "IS_ENEMY_IN_ZEROG_ZONE")) {
        if (!GetEnemy() || !(GetState().enemyFlags & aiENEMY_KNOWN))
            return false;
        const m3dV gravity = GravityAt(GetState().enemy.origin);
        // True only for near-weightless gravity that Think did not already mark with
        // droUNIT_ENEMY_UNDER_LOWG, so this and "IS_ENEMY_UNDER_LOG" are never both true.
        return gravity.Length() < droWEIGHTLESS && !(m_unitFlags & droUNIT_ENEMY_UNDER_LOWG);
    }
    if (!std::strcmp(desc, "IS_IN_POSITION_FOR_ANY_STRIKE"))
        // A current strike and the body's strike probe, which no body
        // offers yet: never in position.
        return false;
    if (!std::strcmp(desc, "HAS_SOMETHING_ON_GRAPPLER"))
        return m_manip.State() == droMANIP_THROWING || m_manip.State() == droMANIP_HOLDING ||
               m_manip.State() == droMANIP_RELEASING;
    return aiUNIT::GetBool(desc);
}

bool droAI_UNIT::SetPar(const char* name, float value)
{
    if (!name)
        return false;
    if (!std::strcmp(name, "modeGravity")) {
        // The sign is ignored, so a slight negative value counts as weightless too. The parameter
        // is reported as handled even if the unit is dead or ignores zero gravity.
        if (std::fabs(value) < droWEIGHTLESS)
            EnterZeroGravity();
        else
            LeaveZeroGravity();
        return true;
    }
    if (!std::strcmp(name, "ManipOnlyRaise")) {
        // Numbers act as switches around 0.5: 1 turns it on, while 0 and 0.5 itself turn it off.
        // The raise-only bit and the hideout-teaching flag always change together.
        const bool on = value > 0.5f;
        m_motion.Set(droGS_MANIP_ONLY_RAISE, on);
        m_motion.flags = on ? m_motion.flags | droMOTION_TEACH_HO : m_motion.flags & ~droMOTION_TEACH_HO;
        if (!on)
            RefreshGravityReactions();
        return true;
    }
    if (!std::strcmp(name, "KeepSmartOnNormalG")) {
        m_motion.Set(droGS_KEEP_SMART, value > 0.5f);
        return true;
    }
    return aiUNIT::SetPar(name, value);
}

void droAI_UNIT::UpdateView()
{
    const aiSTATE& state = GetState();
    // The facing serves as both the look and the forward axis, so on the ground the view simply
    // follows the unit's forward.
    m_motion.UpdateView(state.position, state.up, state.forward, state.forward, state.bodyMatrix);
}

float droAI_UNIT::GetTowerManStrength() const
{
    if (m_motion.Has(droGS_ZERO_G))
        return 0.0f;
    const aiBRAIN_DESC* desc = GetBrainDesc();
    return desc ? desc->modifiers.towerManStrength : 0.0f;
}

namespace {

// The waypoint sets the gravity switches: those of a nav system.
bool DroUnitSetIsActive(const navNODE_SET* set) { return set && set->GetOwner() && !set->IsEmpty(); }

}   // namespace

void droAI_UNIT::EnableWaypointsForGravity(navNODE_SET* set)
{
    if (!DroUnitSetIsActive(set))
        return;
    // Everything is switched off first, then the nodes whose zero-gravity flag matches the unit's
    // state come back on. In zero gravity a flagged node ends enabled and an unflagged one
    // disabled; in normal gravity it is the reverse.
    set->SetAllEnabled(false);
    const bool zeroGravity = m_motion.Has(droGS_ZERO_G);
    for (int32_t i = 0; i < set->Count(); ++i) {
        const navNODE* node = set->NodeAt(i);
        if (node && ((node->flags & navNODE_ZERO_GRAVITY) != 0) == zeroGravity)
            set->SetEnabledAt(i, true);
    }
}

void droAI_UNIT::DisableAllWaypoints(navNODE_SET* set)
{
    if (DroUnitSetIsActive(set))
        set->SetAllEnabled(false);
}

bool droAI_UNIT::UseDeathSmartObject()
{
    // Has is true if either bit is set, so being pumped or being in zero gravity is each enough to
    // refuse.
    if (m_motion.Has(droGS_ZERO_G | droGS_PUMPED))
        return false;
    return aiUNIT::UseDeathSmartObject();
}

void droAI_UNIT::FireGameEvent(int32_t event, int count, dsDATA* arguments)
{
    const char* signature = droAiFunctionSignature(event);
    // Behaviours are offered the event first, and one that takes it keeps it from the script.
    if (!signature || OfferEventToBehaviours(signature))
        return;
    const sslOBJ_REF& script = GetSslObj();
    const droAI_DESC* desc = GetGameDesc();
    const int32_t index = desc ? desc->GetGameIndex(event) : -1;
    if (script.IsNull())
        return;
    // The description's index is used where there is one; -1, from a missing description for
    // instance, falls back to a lookup by name.
    if (index >= 0)
        script.HandleEvent(index, count, arguments);
    else
        script.HandleEventByName(dsSTRID(droAiFunctionName(event)), count, arguments);
}

bool droAI_UNIT::CallScriptBool(droAI_FUNCTION function)
{
    const sslOBJ_REF& script = GetSslObj();
    const droAI_DESC* desc = GetGameDesc();
    const int32_t index = desc ? desc->GetGameIndex(function) : -1;
    // A script that has the function decides alone: if the call fails or its answer is not
    // convertible to a bool, the result is false and the built-in choice below is not consulted.
    if (!script.IsNull() && index >= 0) {
        dsDATA answer;
        bool value = false;
        if (script.CallFuncByIdx(index, nullptr, 0, &answer).IsOk() && answer.GetBool(value, dsCONV_EXPLICIT))
            return value;
        return false;
    }
    switch (function) {
    case droFN_IS_WANT_STRIKE_HIG: return IsWantStrikeHiG();
    case droFN_MAY_STRIKE_HIG: return MayStrikeHiG();
    case droFN_IS_WANT_STRIKE_LOWG: return IsWantStrikeLowG();
    case droFN_MAY_STRIKE_LOWG: return MayStrikeLowG();
    default: return false;
    }
}

void droAI_UNIT::ForbidShootIn0SNS(float time)
{
    // Written as a negated test so that NaN is rejected along with negative times; 0 is accepted.
    if (!(time >= 0.0f))
        return;
    // Stored before the running behaviour is told, and kept for a zero-gravity shoot that starts
    // later.
    m_motion.noShootTime0G = time;
    // A running zero-gravity shoot takes it over at once.
    if (base_stack* stack = GetSubsystems().best.Get())
        if (auto* shoot = dynamic_cast<droBHV_ZERO_SHOOT*>(stack->FindByKind(droBHV_ZERO_SHOOT_KIND)))
            if (shoot->IsOpen())
                shoot->TakeNoShootTime();
}
