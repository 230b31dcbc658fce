// The game AI unit's gravity reactions: pushes and wall hits, gravity-link
// pumps, entering and leaving zero gravity, the pump's completion latch and
// the gravity-link equipment's "gvl__init".
#include <algorithm>
#include <functional>

#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_event_ids.h"
#include "engine/ai/ai_system.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/wpn/wpn_list.h"
#include "game/ai/dro_ai_unit.h"
#include "game/ai/dro_bhv_zero_shoot.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_events.h"
#include "game/gravlink/services/wpn_gravlink_globals.h"

namespace {

// The game's behaviour kinds the reactions name.
constexpr int32_t kReactDroMajorPath = 32;
constexpr int32_t kReactZeroPath = 33;
constexpr int32_t kReactZeroHo = 35;

// Each of these id getters builds its dsSTRID on the first call, not during static initialisation,
// and returns that same id afterwards.
dsSTRID ReactHitWallEventId()
{
    static const dsSTRID id("gravity__hit_wall");
    return id;
}

dsSTRID ReactGvlInitEventId()
{
    static const dsSTRID id("gvl__init");
    return id;
}

dsSTRID ReactRequestTargetEventId()
{
    static const dsSTRID id("gvl__request_tgt");
    return id;
}

dsSTRID ReactRequestPushEventId()
{
    static const dsSTRID id("gvl__request_tgt_push");
    return id;
}

dsSTRID ReactGravityChangeSmart()
{
    static const dsSTRID id("gravity_change_smart");
    return id;
}

dsSTRID ReactKeepBhvSmart()
{
    static const dsSTRID id("keep_bhv_smart");
    return id;
}

// The stack holds an open behaviour of the kind (one cancelled this frame
// and not yet disposed of does not count).
bool ReactHoldsOpen(const base_stack& stack, int32_t kind)
{
    // A behaviour that FindByKind returns settles the answer by itself, even if HasKind would say
    // yes; HasKind counts only when nothing is found.
    if (const bhvBASE* found = stack.FindByKind(kind))
        return found->IsOpen();
    return stack.HasKind(kind);
}

// A gravity-link weapon (its class mask holds the mask of "gravlink"; an
// empty mask, before the class is registered, matches nothing).
bool ReactIsGravlink(const propBASE& weapon)
{
    const dsCLASS_MASK& mask = wpnGravlinkClassMask();
    return !mask.IsEmpty() && weapon.GetClassMask().Includes(mask);
}

// Orders ids by the address GetStr returns, not by their letters. std::less gives a total order
// even for unrelated pointers, which a bare < does not. The insertions and both binary searches on
// m_sensingIgnored must share this order, or a search can miss a listed flag.
bool ReactIdLess(dsSTRID a, dsSTRID b) { return std::less<const char*>()(a.GetStr(), b.GetStr()); }

}   // namespace

void droAI_UNIT::OnLevelStarted()
{
    // Free flight lasts until the first gravity change: EnterZeroGravity and LeaveZeroGravity both
    // clear the flag before any of their early returns.
    if (GetEntityFlags() & entFLAG_GRAVITY_OBJECT)
        m_motion.flags |= droMOTION_FREE_FLIGHT;
    // The guard keeps a second level start from adding the same handlers twice. Subscribing comes
    // before the engine's part, so an event raised during that part already finds them.
    if (!m_subscribed)
        SubscribeReactions();
    aiUNIT::OnLevelStarted();
}

void droAI_UNIT::SubscribeReactions()
{
    // The gravity property, the body machine and the weapon list are each optional, and a missing
    // one is skipped. The flag is set before the lookups, so a later level start does not look for
    // them again.
    m_subscribed = true;
    if (propGRAVITY* gravity = droFindGravityProperty(this)) {
        m_gravity.Set(gravity);
        dsPTR_MULTIMAP& handlers = gravity->GetHandlerMap();
        handlers.Subscribe(gravEventKey(gravEV_GRAVITY_ZERO), &OnGravityZero, this);
        handlers.Subscribe(gravEventKey(gravEV_GRAVITY_NORMAL), &OnGravityNormal, this);
    }
    propCONTAINER* tree = GetContainer();
    if (auto* fsm = dynamic_cast<propFSM*>(tree ? propFindFsm(tree) : nullptr)) {
        m_bodyFsm.Set(fsm);
        // A push about to happen and a wall hit share one handler, so both offer the same script
        // event and both start the ragdoll throw.
        fsm->Subscribe(gravGetEventId(gravEV_PRE_PUSH), &OnGravityPushed, this);
        fsm->Subscribe(ReactHitWallEventId(), &OnGravityPushed, this);
        fsm->Subscribe(gravGetEventId(gravEV_GRAVLINK_PUMP), &OnGravityPump, this);
    }
    if (auto* list = dynamic_cast<wpnLIST_BASE*>(tree ? propFindWpnListBase(tree) : nullptr)) {
        m_weaponList.Set(list);
        list->Subscribe(ReactGvlInitEventId(), &OnGravlinkInitEvent, this);
        // A gravity link the list made before the level started has raised
        // its "gvl__init" already: the unit takes it as though it heard it.
        for (int32_t slot = 0; slot < int32_t(list->GetSlots().size()); ++slot) {
            wpnWEAPON* weapon = list->GetSlotWeapon(slot);
            // Weapons held by someone else do not count. The search ends at the first match
            // because the unit keeps a single link in m_gravlink.
            if (weapon && weapon->GetHolder() == this && ReactIsGravlink(*weapon)) {
                OnGravlinkInitEvent(this, weapon);
                break;
            }
        }
    }
}

void droAI_UNIT::UnsubscribeReactions()
{
    // The unit itself was the context of every subscription, so removing by context drops all its
    // handlers on a source at once. A source that was not found, or is no longer of the expected
    // type, is skipped.
    if (propGRAVITY* gravity = m_gravity.Get())
        gravity->GetHandlerMap().UnsubscribeContext(this);
    if (auto* fsm = dynamic_cast<propFSM*>(m_bodyFsm.Get()))
        fsm->Unsubscribe(this);
    if (auto* list = dynamic_cast<wpnLIST_BASE*>(m_weaponList.Get()))
        list->Unsubscribe(this);
    if (auto* link = dynamic_cast<propFSM*>(m_gravlink.Get()))
        link->Unsubscribe(this);
}

void droAI_UNIT::OnGravityZero(void* self, void* data)
{
    (void)data;
    static_cast<droAI_UNIT*>(self)->EnterZeroGravity();
}

void droAI_UNIT::OnGravityNormal(void* self, void* data)
{
    // The record of a flagged change (one that keeps the behaviours) is a
    // gravity event record marked as a push.
    const auto* param = static_cast<const gravEVENT_PARAM*>(data);
    // A missing record counts as an ordinary change, so the behaviours are rearranged.
    static_cast<droAI_UNIT*>(self)->LeaveZeroGravity(param && param->push);
}

void droAI_UNIT::OnGravityPump(void* self, void* data)
{
    (void)data;
    static_cast<droAI_UNIT*>(self)->OnGravlinkPump();
}

void droAI_UNIT::OnGravityPushed(void* self, void* data)
{
    (void)data;
    static_cast<droAI_UNIT*>(self)->OnGravityPush();
}

void droAI_UNIT::OnGravlinkInitEvent(void* self, void* data)
{
    // The record is the gravity-link weapon, a property of its entity.
    auto* unit = static_cast<droAI_UNIT*>(self);
    auto* weapon = static_cast<propBASE*>(data);
    unit->OnGravlinkInit(weapon ? weapon->GetOwner() : nullptr);
    // The old link is dropped before the new one is subscribed to. If the same weapon announces
    // itself again, its requests therefore still reach the unit once, not twice.
    if (auto* old = dynamic_cast<propFSM*>(unit->m_gravlink.Get()))
        old->Unsubscribe(unit);
    // Cleared first, so a null weapon or one that is not a state machine leaves the unit with no
    // link instead of the previous one.
    unit->m_gravlink.Set(nullptr);
    if (auto* link = dynamic_cast<propFSM*>(weapon)) {
        link->Subscribe(ReactRequestTargetEventId(), &OnGravlinkRequestTarget, unit);
        link->Subscribe(ReactRequestPushEventId(), &OnGravlinkRequestPush, unit);
        unit->m_gravlink.Set(link);
    }
}

void droAI_UNIT::OnGravlinkRequestTarget(void* self, void* data)
{
    auto* unit = static_cast<droAI_UNIT*>(self);
    const droAI_MANIP& manip = unit->m_manip;
    entENTITY* target = manip.TargetAt(manip.Selected());
    // The record is the address of the sender's hit pointer. With no selected target, or a target
    // without an instance, that pointer keeps whatever the sender put there.
    if (!data || !target || !target->GetInstance())
        return;
    // The sender gets a pointer into this unit, not a copy: the unit keeps ownership and the next
    // request overwrites the contents.
    unit->m_grabHit.Set(manip.GrabPoint(), target->GetInstance(), nullptr);
    *static_cast<entHIT_INFO**>(data) = &unit->m_grabHit;
}

void droAI_UNIT::OnGravlinkRequestPush(void* self, void* data)
{
    // The throw goes from the grab point at the unit's enemy (unless that
    // is what it throws); at a local player the throw's aim chose (the look
    // point); else along the unit's facing.
    auto* unit = static_cast<droAI_UNIT*>(self);
    auto* record = static_cast<gvlPUSH_INFO*>(data);
    if (!record)
        return;
    const aiSTATE& state = unit->GetState();
    const droAI_MOTION& motion = unit->m_motion;
    const m3dV from = unit->m_manip.GrabPoint();
    // The fallback lies 20 units ahead: from position (0, 0, 0) facing (0, 0, 1) it is (0, 0, 20).
    // An aim at the player replaces it first, and an enemy is considered only without one.
    m3dV target = state.position + state.forward * 20.0f;
    const iaIACTOR* enemy = unit->GetEnemy();
    const iaIACTOR* held = unit->m_manip.TargetAt(unit->m_manip.Selected());
    if (motion.aimAtPlayer && motion.lookAtActive)
        target = motion.lookAtPoint;
    else if (enemy && enemy != held && !(state.enemyFlags & aiENEMY_LOST))
        target = state.enemy.refPoint;
    m3dV direction = target - from;
    // A target lying on the grab point gives no direction, so the throw follows the facing. The
    // record still carries the target as chosen above.
    if (!direction.Normalize()) {
        direction = state.forward;
        direction.NormalizeOrUp();
    }
    record->direction = direction;
    record->target = target;
    record->alongAim = false;
    record->aimAssisted = false;
}

// --- sensing filter ------------------------------------------------------------------------

void droAI_UNIT::SwitchSensingFilter(const droFLAG_LIST& flags, bool on)
{
    // Keeps m_sensingIgnored sorted and free of duplicates: switching on a listed flag or off an
    // unlisted one does nothing. Nothing is counted, so if two lists share a flag and both were
    // switched on, switching one off removes the flag for both.
    for (int32_t i = 0; i < flags.count; ++i) {
        const dsSTRID flag = flags.flags[i];
        // The search gives either the flag's own place or the place where inserting it keeps the
        // order, so one index serves both the insertion and the removal.
        dsSTRID* at = std::lower_bound(m_sensingIgnored.begin(), m_sensingIgnored.end(), flag, &ReactIdLess);
        const bool listed = at != m_sensingIgnored.end() && *at == flag;
        const int32_t index = static_cast<int32_t>(at - m_sensingIgnored.begin());
        if (on && !listed)
            m_sensingIgnored.InsertRange(index, &flag, 1);
        else if (!on && listed)
            m_sensingIgnored.Erase(index);
    }
}

bool droAI_UNIT::IsSensingIgnored(dsSTRID flag) const
{
    const dsSTRID* at = std::lower_bound(m_sensingIgnored.begin(), m_sensingIgnored.end(), flag, &ReactIdLess);
    return at != m_sensingIgnored.end() && *at == flag;
}

bool droAI_UNIT::BodyHasName(dsSTRID name) const
{
    const aiBODY* body = GetBody();
    return body && body->HasStateFlag(name);
}

bool droAI_UNIT::IsBodyPumped() const
{
    // Reads the body's state word, not droGS_PUMPED. The two can differ: once normal gravity has
    // cleared the bit the body may still be falling, and Think waits for this to turn false before
    // it reports the pump's completion.
    return (GetState().stateWord & (aiSTATE_BODY_FALLING | aiSTATE_UNCONTROLLED)) != 0;
}

// --- reactions -----------------------------------------------------------------------------

void droAI_UNIT::OnGravityPush()
{
    // A block holds back only the script event; the body is told to start its ragdoll throw either
    // way.
    if (!IsBlocked("OnGrapPrePush()", 0))
        FireGameEvent(droEV_ON_GRAP_PRE_PUSH);
    if (aiBODY* body = GetBody())
        body->SendEvent(aiRagdollStartThrowEventId(), nullptr);
}

void droAI_UNIT::OnGravlinkPump()
{
    m_motion.Set(droGS_PUMPED, true);
    const aiSTATE& state = GetState();
    const bool lost = !GetEnemy() || (state.enemyFlags & aiENEMY_LOST);
    // Without a usable enemy the alert points 5 units ahead of the unit: at (2, 0, 0) facing (1,
    // 0, 0) that is (7, 0, 0). It is raised before the death check, so a dead unit raises it too.
    RaiseGravlinkAlert(lost ? state.position + state.forward * 5.0f : state.enemy.refPoint);
    if (IsDead())
        return;
    if (const droAI_DESC* desc = GetGameDesc()) {
        SwitchSensingFilter(desc->sfilterIgnoreInZeroG, true);
        SwitchSensingFilter(desc->sfilterIgnoreWhenPumped, false);
    }
}

void droAI_UNIT::EnterZeroGravity()
{
    m_motion.flags &= ~droMOTION_FREE_FLIGHT;
    const droAI_DESC* desc = GetGameDesc();
    // A dead unit, or one whose description ignores zero gravity, loses free flight and changes
    // nothing else; droGS_ZERO_G stays as it was.
    if (IsDead() || (desc && desc->ignoreZeroGravity))
        return;
    aiBODY* body = GetBody();
    // Entering again while already in zero gravity only notifies the body. The filter and the
    // behaviour stack were handled the first time.
    if (m_motion.Has(droGS_ZERO_G)) {
        if (body)
            body->NoticeZeroGravity(false, false);
        return;
    }
    m_motion.Set(droGS_ZERO_G, true);
    if (desc)
        SwitchSensingFilter(desc->sfilterIgnoreInZeroG, false);
    base_stack* stack = GetSubsystems().best.Get();
    const bhvBASE* current = stack ? stack->Top() : nullptr;
    // Read before the turret behaviours are cancelled and before the body is notified, so it
    // describes what the unit was doing when gravity went.
    const bool inHideout = current && current->IsOpen() && current->IsKind(bhvHO_KIND);
    if (stack)
        stack->CancelByKind(bhvTURRET_KIND);
    if (body)
        body->NoticeZeroGravity(true, inHideout);
    if (!stack)
        return;
    // The default shoot behaviour is pushed only if no zero-gravity activity is under way. Because
    // ReactHoldsOpen ignores cancelled entries, behaviours that LeaveZeroGravity cancelled earlier
    // in the same frame do not stop a new push.
    if (m_motion.Has(droGS_IN_FLIGHT) || ReactHoldsOpen(*stack, kReactZeroPath) ||
        ReactHoldsOpen(*stack, kReactZeroHo) || ReactHoldsOpen(*stack, droBHV_ZERO_SHOOT_KIND))
        return;
    droZERO_SHOOT_PARAMS params;
    stack->PushByParams(params, true, droTOTAL_0G_NAME);
}

void droAI_UNIT::LeaveZeroGravity(bool flagged)
{
    m_motion.flags &= ~droMOTION_FREE_FLIGHT;
    if (IsDead())
        return;
    const droAI_DESC* desc = GetGameDesc();
    // Copied now because OnGravPumpEnded clears the bit, while the rearranging further down still
    // needs to know.
    const bool pumped = m_motion.Has(droGS_PUMPED);
    if (desc) {
        SwitchSensingFilter(desc->sfilterIgnoreInZeroG, true);
        if (pumped)
            SwitchSensingFilter(desc->sfilterIgnoreWhenPumped, true);
    }
    if (pumped)
        OnGravPumpEnded();
    const bool lacksSmart = !BodyHasName(ReactGravityChangeSmart());
    base_stack* stack = GetSubsystems().best.Get();
    // Must run before the bits are cleared, since it reads droGS_KEEP_SMART. Clearing that bit
    // afterwards makes the request good for one return to normal gravity; the next needs it set
    // again.
    if (!flagged)
        RearrangeOnNormalGravity(pumped, lacksSmart);
    m_motion.Set(droGS_ZERO_G | droGS_KEEP_SMART, false);
    if (!flagged && stack)
        stack->NoticeGravityChanged();
    // The body gets true only for an ordinary change outside a path flight and without the
    // "gravity_change_smart" flag.
    if (aiBODY* body = GetBody())
        body->NoticeNormalGravity(!flagged && !m_motion.Has(droGS_IN_FLIGHT) && lacksSmart);
}

void droAI_UNIT::RearrangeOnNormalGravity(bool pumped, bool lacksSmart)
{
    base_stack* stack = GetSubsystems().best.Get();
    if (!stack)
        return;
    // A unit still in a path flight keeps its zero-gravity path and its ordinary paths; the shoot
    // and hideout behaviours end regardless.
    const bool suppressed = m_motion.Has(droGS_IN_FLIGHT);
    if (!suppressed)
        stack->CancelByKind(kReactZeroPath);
    stack->CancelByKind(droBHV_ZERO_SHOOT_KIND);
    stack->CancelByKind(kReactZeroHo);
    // Terminated behaviours end cancelled: their result, as scripts hear
    // it, is "terminate" (bhvBASE::Result), not a failure.
    if (!suppressed && lacksSmart && !pumped) {
        // The replan and the cancelling of ordinary paths are skipped for a pumped unit and for a
        // body flagged "gravity_change_smart".
        if (aiSYSTEM* system = aiGetSystem())
            system->ReplanUnit(*this);
        stack->CancelByKind(bhvMAJOR_PATH_KIND);
        stack->CancelByKind(kReactDroMajorPath);
        stack->CancelByKind(bhvPATH_KIND);
    }
    stack->CancelByKind(bhvHO_PATH_KIND);
    stack->CancelByKind(bhvTURRET_KIND);
    // Either the body's "keep_bhv_smart" flag or droGS_KEEP_SMART is enough to spare the
    // smart-object behaviours.
    if (!BodyHasName(ReactKeepBhvSmart()) && !m_motion.Has(droGS_KEEP_SMART))
        stack->CancelByKind(bhvSMART_KIND);
}

void droAI_UNIT::OnGravPumpEnded()
{
    // Hands the pump over from one bit to the other: the unit stops counting as pumped now, and
    // Think fires the completion event once the body is under control again.
    m_motion.Set(droGS_PUMPED, false);
    m_motion.Set(droGS_PUMP_PENDING, true);
}
