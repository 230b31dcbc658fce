// The game AI unit's side of its manipulator: what the manipulator asks of
// the unit (its body's strikes, its look, its script events, the collision
// world) and the unit's manipulation natives.
#include <cmath>
#include <cstdlib>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_strike.h"
#include "engine/ai/ai_weapon_user.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_flags.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_timer.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/smart/use_usable_prop.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/ai/dro_ai_unit.h"

namespace {

// The first "ai_wpn_usable" property of the actor's tree; null without.
propBASE* ManipFindWeaponUsage(iaIACTOR* actor)
{
    // A null actor is allowed, so the grappler's weak reference can be passed on unchecked after
    // the grappler is gone.
    propCONTAINER* container = actor ? actor->GetContainer() : nullptr;
    return container ? propFindByMask(container, aiWPN_USABLE_DESC::s_classMask) : nullptr;
}

// The pointer goes into the weapon user's own slot array, so use it within the call and don't
// store it. A strike the unit has no slot for gives null, which the callers below answer with
// false.
const aiWEAPON_SLOT* ManipSlotOf(const aiWEAPON_USER& user, dsSTRID strike)
{
    const int32_t slot = user.FindSlot(strike);
    return slot >= 0 ? &user.GetSlots()[slot] : nullptr;
}

}   // namespace

// The manipulator's only view of the unit. It holds a plain reference and is owned by that unit,
// so it needs no lifetime check. Being a nested friend, it can hand out the unit's private motion
// and flags.
class droAI_UNIT::MANIP_HOST final : public droMANIP_HOST {
public:
    explicit MANIP_HOST(droAI_UNIT& unit) : m_unit(unit) {}

    // This and the flags word below are returned by reference: what the manipulator writes there
    // is at once what the unit's own conditions and view read.
    droAI_MOTION& ManipMotion() override { return m_unit.m_motion; }
    uint32_t& ManipUnitFlags() override { return m_unit.m_unitFlags; }
    bool ManipOutOfAction() const override { return m_unit.IsDead(); }
    m3dV ManipPosition() const override { return m_unit.GetState().position; }
    m3dV ManipUp() const override { return m_unit.GetState().up; }
    m3dV ManipLookPosition() const override { return m_unit.GetState().eye; }
    float ManipScanHeight() const override
    {
        const droAI_DESC* desc = m_unit.GetGameDesc();
        return desc ? desc->heightManipScan : 0.0f;
    }
    objINSTANCE* ManipOwnInstance() const override { return m_unit.GetInstance(); }
    int32_t ManipCollect(const m3dV& low, const m3dV& high, cdtFILTER* filter, objINSTANCE** out,
                         int32_t capacity) override
    {
        m3dBOX box;
        box.min = low;
        box.max = high;
        return cdtWORLD::CollectInBox(box, filter, out, capacity);
    }
    bool ManipStrikeAvailable(dsSTRID strike) override { return m_unit.GetWeaponUser().HasUsableStrikeNamed(strike); }
    bool ManipStrikeUsable(dsSTRID strike) override
    {
        // Stricter than a name lookup: the strike must have a slot and that slot's weapon must be
        // ready at this moment, so the answer can change from frame to frame.
        const aiWEAPON_SLOT* slot = ManipSlotOf(m_unit.GetWeaponUser(), strike);
        return slot && m_unit.GetWeaponUser().IsWeaponReady(*slot);
    }
    bool ManipCanAimAt(dsSTRID strike, const m3dV& point) override
    {
        const aiWEAPON_SLOT* slot = ManipSlotOf(m_unit.GetWeaponUser(), strike);
        return slot && m_unit.GetWeaponUser().AimTest(*slot, point);
    }
    bool ManipStartStrike(dsSTRID strike) override
    {
        // The running flag is raised only after the start was accepted. Set earlier, a refused
        // strike would leave the motion claiming one is under way.
        if (!aiDebugStrike(m_unit, strike))
            return false;
        m_unit.m_motion.flags |= droMF_STRIKE_RUNNING;
        return true;
    }
    bool ManipCurrentStrike(float& duration) override
    {
        const aiWEAPON_USER& user = m_unit.GetWeaponUser();
        const aiWEAPON_SLOT* slot = ManipSlotOf(user, user.CurrentStrikeName());
        // On false the caller's duration is left unwritten, so it may be read only after true. A
        // strike that gives no shooting time counts as 0.1.
        if (!slot || !slot->strike)
            return false;
        duration = slot->strike->timeShooting.HasValue() ? slot->strike->timeShooting.Value() : 0.1f;
        return true;
    }
    bool ManipStrikeRunning() const override { return m_unit.GetWeaponUser().CurrentStrikeName().IsValid(); }
    void ManipLookAt(const m3dV& point, const char* label) override
    {
        droAI_MOTION& motion = m_unit.m_motion;
        motion.lookAtPoint = point;
        motion.lookAtActive = true;
        // A null label keeps the text of the earlier look; only ManipResetLook empties it.
        if (label)
            motion.stateLabel = dsSTRING(label);
        m_unit.SetLookTarget(point, 0);
    }
    void ManipResetLook() override
    {
        // ManipLookActive reads this flag, so it answers false from here on, while lookAtPoint
        // keeps its last value.
        m_unit.m_motion.lookAtActive = false;
        m_unit.m_motion.stateLabel = dsSTRING();
    }
    bool ManipLookActive() const override { return m_unit.m_motion.lookAtActive; }
    float ManipSpeedSq() const override { return m_unit.GetState().velocity.LengthSq(); }
    float ManipRandom() override { return static_cast<float>(std::rand()) / (static_cast<float>(RAND_MAX) + 1.0f); }
    int32_t ManipStrikeWish(bool high) override
    {
        // Wanting outranks allowing: 2 for wanted, 1 for merely allowed, 0 for neither, and the
        // second script call is skipped once the first says yes. With no script override the
        // natives answer false and true, so the wish is 1.
        if (m_unit.CallScriptBool(high ? droFN_IS_WANT_STRIKE_HIG : droFN_IS_WANT_STRIKE_LOWG))
            return 2;
        return m_unit.CallScriptBool(high ? droFN_MAY_STRIKE_HIG : droFN_MAY_STRIKE_LOWG) ? 1 : 0;
    }
    bool ManipIsLocalPlayer(const entENTITY& entity) const override
    {
        const gsPLAYER_LIST& players = gsGetPlayerList();
        // An entity that is no player gives a negative index and so false; a player who is not
        // local gives false as well.
        const int32_t index = players.FindPlayer(&entity);
        const gsPLAYER* player = index >= 0 ? players.GetPlayer(index) : nullptr;
        return player && player->local;
    }
    void ManipGrapped(entENTITY* target) override
    {
        dsDATA argument;
        // Without a target or a script object the argument stays empty, but the event still goes
        // out with a count of 1, so the handler can rely on having one argument.
        if (target && !target->GetSslObj().IsNull())
            dsDataFromObjectRef(argument, target->GetSslObj());
        m_unit.FireGameEvent(droEV_ON_GRAPPED, 1, &argument);
    }
    void ManipStrikeEnd(const char* strike) override { aiStrikeEnded(m_unit, dsSTRID(strike)); }
    // Yields the point where the line from the hand to the target's centre meets the target's box.
    // grabPoint is written only on success, so a false leaves the caller's earlier point standing.
    bool ManipPrepareThrow(entENTITY& target, bool singleStrike, m3dV& grabPoint) override
    {
        objINSTANCE* instance = target.GetInstance();
        if (!instance)
            return false;
        const m3dBOX box = instance->GetBox();
        const m3dV centre = (box.min + box.max) * 0.5f;
        // The hand: the grappler's position, else the unit's eye.
        m3dV hand = m_unit.GetState().eye;
        if (iaIACTOR* grappler = m_unit.GetManipTarget())
            if (auto* entity = dynamic_cast<entENTITY*>(grappler); entity && entity->GetInstance()) {
                const m3dBOX own = entity->GetInstance()->GetBox();
                hand = (own.min + own.max) * 0.5f;
            }
        m3dV direction = centre - hand;
        // Distance to the centre plus half the diagonal reaches past the farthest corner, so the
        // ray can't stop short of the box. With the hand at the origin and a box from (4,-1,-1) to
        // (6,1,1), that is 5 + 1.73 = 6.73. It must be taken before the direction is normalized,
        // which loses the length.
        const float reach = direction.Length() + (box.max - box.min).Length() * 0.5f;
        // A single strike skips the line-of-sight test. For others the target's own instance goes
        // to the filter, because the segment ends inside the target and would otherwise be blocked
        // by it.
        if (!singleStrike) {
            cdtFILTER sight(0, 0xFFFF9777u, 4, instance);
            if (!cdtWORLD::IsSegmentClearEx(hand, centre, &sight, nullptr))
                return false;
        }
        direction.NormalizeOrUp();
        // The cast against the target alone: the hit on its bounds along
        // the line from the hand.
        m3dV hit;
        float distance = 0.0f;
        if (!box.IntersectRay(hand, direction, reach, &hit, &distance, nullptr))
            return false;
        grabPoint = hit;
        return true;
    }
    bool ManipUsageReports(dsSTRID state) const override
    {
        auto* usage = dynamic_cast<propUSABLE*>(m_unit.m_weaponUsage.Get());
        const int number = fsmNameIndex(state);
        // A name without a number must stop here: cast to unsigned, a negative one would become a
        // huge flag index. A set flag counts whether it is persistent or only effective.
        if (!usage || number < 0)
            return false;
        const ctrlCONTEXT* context = usage->GetContext();
        return context && (context->GetPersistentFlags().Test(static_cast<uint32_t>(number)) ||
                           context->GetEffectiveFlags().Test(static_cast<uint32_t>(number)));
    }
    void ManipThrowEnded() override
    {
        // Searched afresh in the grappler's tree, not taken from m_weaponUsage; with the grappler
        // gone nothing is posted.
        if (auto* usage = dynamic_cast<propUSABLE*>(ManipFindWeaponUsage(m_unit.GetManipTarget())))
            usage->PostEvent(fsmGetTimerSetEventId());
    }

private:
    droAI_UNIT& m_unit;
};

// Members are built in declaration order, so the host exists when the manipulator takes its
// reference, and they are destroyed in reverse, so the manipulator never outlives it. The unit is
// still under construction here, which is why the host's constructor only stores the reference.
droAI_UNIT::droAI_UNIT() : m_manipHost(std::make_unique<MANIP_HOST>(*this)), m_manip(*m_manipHost) {}

// Defined here because the unique_ptr needs the complete MANIP_HOST to delete it. The body runs
// before the members go, so the weak references to the subscribed properties can still be read.
droAI_UNIT::~droAI_UNIT() { UnsubscribeReactions(); }

void droAI_UNIT::OnGravlinkInit(iaIACTOR* equipment)
{
    m_unitFlags |= droUNIT_HAS_GRAVLINK;
    // Without a class description the manipulator keeps the values it had, though the flag above
    // is already set.
    if (const droAI_DESC* desc = GetGameDesc())
        m_manip.Configure(desc->strikeStart.CStr(), desc->isSingleStrike, desc->timeBeforeGrasping);
    m_grappler.Set(equipment);
    m_weaponUsage.Set(ManipFindWeaponUsage(equipment));
}

void droAI_UNIT::AddForManip(const char* instance)
{
    if (!instance || !*instance)
        return;
    gsOBJ_PATH path;
    // A path that doesn't resolve, or an instance without an owning entity, is passed over
    // silently and the candidates stay as they were.
    if (!path.SetByPath(instance) || !path.GetInstance())
        return;
    if (entENTITY* entity = entOwnerOf(path.GetInstance()))
        m_manip.Add(entity);
}

bool droAI_UNIT::SetCategoriesForManip(const char* categories) { return m_manip.SetCategories(categories); }

void droAI_UNIT::ScanForManip(float dist, const char* categories)
{
    // Written as a negated comparison so that a NaN distance is refused too; "dist <
    // droWEIGHTLESS" would let it through.
    if (!(dist >= droWEIGHTLESS))
        return;
    if (!categories || !*categories) {
        m_manip.Scan(dist);
        return;
    }
    dsVECTOR<dsSTRID> parsed;
    if (droAI_MANIP::ParseCategories(categories, parsed))
        m_manip.Scan(dist, parsed);
}

void droAI_UNIT::EnableAutoScanManip(float time, float dist, const char* categories)
{
    // Comes before the checks, so a refused call still ends the running scan and drops its
    // candidates: a period of 0 with a valid distance and text acts as a plain disable.
    DisableAutoScanManip();
    if (!(time >= droWEIGHTLESS) || !(dist >= droWEIGHTLESS) || !categories || !*categories)
        return;
    // The categories are stored before the scan starts, so its first pass can't run with the old
    // list. The state bit is set last and so stands only for a scan that did start.
    if (!m_manip.SetCategories(categories))
        return;
    m_manip.StartAutoScan(time, dist);
    m_motion.Set(droGS_AUTO_SCAN, true);
}

void droAI_UNIT::DisableAutoScanManip()
{
    ForgetAllManip();
    m_manip.StopAutoScan();
    m_motion.Set(droGS_AUTO_SCAN, false);
}

void droAI_UNIT::ForgetAllManip()
{
    // The same reset as CancelManip, done before the candidates are released; cancelling alone
    // doesn't release them.
    m_manip.Reset();
    m_manip.ReleaseAll();
}

void droAI_UNIT::SetManipFnCurve(const char* curve) { m_manip.SetCurve(curve); }

entENTITY* droAI_UNIT::WlnJumpSfx(float time)
{
    const droAI_DESC* desc = GetGameDesc();
    objINSTANCE* instance = GetInstance();
    if (!desc || desc->wlnJumpSfxName.IsEmpty() || desc->wlnJumpSfxLocator.IsEmpty() || !instance)
        return nullptr;
    m3dOBJECT* locator = instance->FindObject(desc->wlnJumpSfxLocator.CStr());
    m3dMATR world;
    if (!locator || !locator->GetWorldMatrix(instance, &world))
        return nullptr;
    // At the locator, facing the body's placement (its forward axis from
    // the locator to the unit's position).
    const m3dV at{world.m[3][0], world.m[3][1], world.m[3][2]};
    entINST_PARAMS params;
    // This placement is only the starting one; the follow link set below then ties the effect to
    // the locator.
    params.matrix.SetDirUp(at, GetState().position - at);
    entENTITY* sfx = entCreateEntity(objGetScene(), desc->wlnJumpSfxName.CStr(), nullptr, &params, 0);
    if (!sfx)
        return nullptr;
    sfx->GetFollowLink().FollowEntityNode(this, desc->wlnJumpSfxLocator.CStr());
    sfx->Show();
    // The queued message is what ends the effect, so a caller must not keep the returned pointer
    // beyond the lifetime. A negative or NaN time becomes 0.
    iaMANAGER::Get().QueueDelayedMessage(sfx, iaMSG_TERM, nullptr, time > 0.0f ? time : 0.0f, this);
    return sfx;
}

void droAI_UNIT::DBG_ThrowPlayer(float angleUp, float angleSide, bool isUseMaxAngle)
{
    // Runs before the angles are stored, so anything it reads from the motion still has those of
    // the previous call.
    m_manip.ThrowPlayerScan();
    m_motion.throwAngleUp = angleUp;
    m_motion.throwAngleSide = angleSide;
    m_motion.useMaxAngle = isUseMaxAngle ? 1 : 0;
}
