/*
 * Runs the weapon's energy and connects the weapon to its user's events. Each Update runs the base
 * weapon and then StepEnergy, which fills clip 0 from a recharge area or, without one, by its own
 * delayed refill. SetUser subscribes the weapon at the user's state machine and remembers that
 * machine weakly; ClearUser and the destructor both undo this through RemoveSubscriptions. OnAim
 * keeps the latest aim matrix for later use. Registration puts the class under "weapon",
 * registering that parent first when needed.
 */
#include "game/gravlink/wpn_gravlink.h"

#include <algorithm>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/player/plr_aim_event.h"
#include "engine/ps/ps_section.h"
#include "engine/world/ws_difficulty.h"
#include "engine/wpn/wpn_list.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/grav_body.h"

namespace {

// A delay coefficient below this counts as 1.
constexpr float kNegativeCoefficient = -0.000001f;

// The difficulty value "gvlRechargeDelayCoeff" (1 without the difficulty
// system).
float RechargeDelayCoefficient()
{
    const wsDIFFICULTY_SYS* difficulty = wsGetDifficultySystem();
    const float coefficient = difficulty ? difficulty->GetValue("gvlRechargeDelayCoeff", 0) : 1.0f;
    // Zero is kept and so removes the pause, while -0.5 counts as 1; the small margin lets a
    // rounding error just below zero pass as it is.
    return coefficient < kNegativeCoefficient ? 1.0f : coefficient;
}

dsSTRID EventId(const char* name) { return dsSTRID(name); }

}   // namespace

// The id is made on the first call and reused; the five functions below work the same way.
dsSTRID gvlInitEventId()
{
    static const dsSTRID id = EventId("gvl__init");
    return id;
}

dsSTRID gvlRequestTargetEventId()
{
    static const dsSTRID id = EventId("gvl__request_tgt");
    return id;
}

dsSTRID gvlRequestWallTargetEventId()
{
    static const dsSTRID id = EventId("gvl__request_tgt_ho");
    return id;
}

dsSTRID gvlRequestPushEventId()
{
    static const dsSTRID id = EventId("gvl__request_tgt_push");
    return id;
}

dsSTRID gvlResetManipObjectEventId()
{
    static const dsSTRID id = EventId("gvl__reset_manip_object");
    return id;
}

dsSTRID gvlAimingSetEventId()
{
    static const dsSTRID id = EventId("aiming__set");
    return id;
}

// --- the description -----------------------------------------------------------------------

const dsCLASS_MASK& wpnGRAVLINK_DESC::GetClassMask() const { return wpnGravlinkClassMask(); }

void wpnGRAVLINK_DESC::ReadParams(const psSECTION& section, const char* context)
{
    wpnWEAPON_DESC::ReadParams(section, context);
    refillNrgSpeed = std::clamp(section.GetFloatDef("refillNrgSpeed", refillNrgSpeed), 0.0f, 100.0f);
    refillNrgLimit = section.GetFloatDef("refillNrgLimit", refillNrgLimit);
    refillNrgDelay = section.GetFloatDef("refillNrgDelay", refillNrgDelay);
    grabRadius = section.GetFloatDef("grabRadius", grabRadius);
    manipulatorObjDistCoef = section.GetFloatDef("manipulatorObjDistCoef", manipulatorObjDistCoef);
    manipulatorObjSpeedCoef = section.GetFloatDef("manipulatorObjSpeedCoef", manipulatorObjSpeedCoef);
    manipulatorGrabAngle = std::clamp(section.GetFloatDef("manipulatorGrabAngle", manipulatorGrabAngle), 0.0f, 90.0f);
    pushObjSpeedCoef = section.GetFloatDef("pushObjSpeedCoef", pushObjSpeedCoef);
    // The key spelling is part of the data format: a section using another spelling would silently
    // leave the held value in place.
    sfxRayWall = section.GetStringDef("sfxRayGravlinkManupulator_0g", sfxRayWall);
    sfxRay = section.GetStringDef("sfxRayGravlinkManupulator", sfxRay);
    isCheckManipObstacles = section.GetBoolDef("isCheckManipObstacles", isCheckManipObstacles) != 0;
    isPumpFriends = section.GetBoolDef("isPumpFriends", isPumpFriends) != 0;
}

// --- the weapon -------------------------------------------------------------------------------

wpnGRAVLINK::wpnGRAVLINK() { m_aimMatrix.SetIdentity(); }

// The state machine holds a raw pointer to this weapon as callback argument, which must not
// outlive it.
wpnGRAVLINK::~wpnGRAVLINK() { RemoveSubscriptions(); }

const wpnGRAVLINK_DESC* wpnGRAVLINK::GetGravlinkDesc() const
{
    return dynamic_cast<const wpnGRAVLINK_DESC*>(GetWeaponDesc());
}

float wpnGRAVLINK::GetEnergy() const
{
    const wpnCLIP* clip = GetClip(0);
    return clip ? clip->ammo : 0.0f;
}

float wpnGRAVLINK::GetCapacity() const
{
    const wpnCLIP* clip = GetClip(0);
    return clip ? clip->capacity : 0.0f;
}

void wpnGRAVLINK::OnLevelStart()
{
    wpnWEAPON::OnLevelStart();
    m_manipFlags = 0;
    // The items of the weapon's entity start the level reset: each of its
    // effects stopped (timer 0, playing bit cleared, its stop run).
    if (entENTITY* owner = GetOwnerEntity())
        owner->StopSfxAll();
    m_manipTarget.Clear();
    m_heldObject.Set(nullptr);
    m_rayEffect.Set(nullptr);
    // A speed of -1 is enough to switch the area branch of StepEnergy off.
    m_areaRechargeSpeed = -1.0f;
    SetGravlinkRefillLimitDefault();
    SetGravlinkRefillSpeedDefault();
}

void wpnGRAVLINK::Update()
{
    wpnWEAPON::Update();
    StepEnergy(gsFRAME_STATE::GetFrameTime());
}

// At most one source acts per step: the area, else the running delay, else the weapon's own
// refill. Both speeds are percentages of capacity per second, hence the factor 0.01: speed 20,
// capacity 50 and dt 0.1 give 1 unit.
void wpnGRAVLINK::StepEnergy(float dt)
{
    wpnCLIP* clip = GetClip(0);
    if (!clip)
        return;
    const float capacity = clip->capacity;
    const float amount = clip->ammo;
    if (m_areaRechargeSpeed > 0.0f && m_areaEnergy > 0.0f) {
        float give = m_areaRechargeSpeed * capacity * dt * 0.01f;
        // When the area holds no more than this step's share, it gives its remainder and is marked
        // dry with -1.
        if (m_areaEnergy > give) {
            m_areaEnergy -= give;
        } else {
            give = m_areaEnergy;
            m_areaEnergy = -1.0f;
        }
        // The room is measured before the clip is filled: capacity 50, amount 49.5 and give 1
        // leave room 0.5, so 0.5 goes on to the reserve.
        const float room = capacity - amount;
        clip->ammo = std::min(capacity, amount + give);
        const float excess = give - room;
        if (excess > 0.0f) {
            const float refused = clip->AddToReserve(excess);
            if (refused > 0.0f)
                m_areaEnergy = (m_areaEnergy > 0.0f ? m_areaEnergy : 0.0f) + refused;
        }
        // Leaves m_lastEnergy and the delay timer as they were, so the first step after the area
        // compares with the energy stored before it.
        return;
    }
    // The step that brings the timer to zero also returns, so refilling resumes one step later.
    // Energy spent during the pause is noticed then, because m_lastEnergy is not updated here, and
    // starts a new pause.
    if (m_refillDelayTimer > 0.0f) {
        m_refillDelayTimer -= dt;
        return;
    }
    // The limit is a fraction of capacity: limit 0.5, capacity 50 and amount 20 need 5. At or
    // above the limit a spend starts no delay.
    const float need = m_refillLimit * capacity - amount;
    if (need > 0.0f) {
        if (m_lastEnergy > amount) {
            const wpnGRAVLINK_DESC* desc = GetGravlinkDesc();
            m_refillDelayTimer = (desc ? desc->refillNrgDelay : 0.0f) * RechargeDelayCoefficient();
        } else {
            // The inner min stops the refill at the limit; the outer max keeps a negative speed,
            // which SetGravlinkRefillSpeed accepts, from draining the clip.
            clip->ammo = amount + std::max(0.0f, std::min(m_refillSpeed * capacity * dt * 0.01f, need));
        }
    }
    // Stores the amount from before this step's refill, so the refill itself cannot look like a
    // spend in the next step.
    m_lastEnergy = amount;
}

void wpnGRAVLINK::SetGravlinkRefillLimit(float limit) { m_refillLimit = std::clamp(limit, 0.0f, 1.0f); }

void wpnGRAVLINK::SetGravlinkRefillLimitDefault()
{
    const wpnGRAVLINK_DESC* desc = GetGravlinkDesc();
    const float capacity = GetCapacity();
    // Turns an energy amount into a fraction: 25 with capacity 50 gives 0.5. The capacity test
    // avoids a division by zero.
    m_refillLimit = desc && capacity > 0.0f ? desc->refillNrgLimit / capacity : 0.0f;
}

void wpnGRAVLINK::SetGravlinkRefillSpeedDefault()
{
    const wpnGRAVLINK_DESC* desc = GetGravlinkDesc();
    m_refillSpeed = desc ? desc->refillNrgSpeed : wpnGRAVLINK_DESC().refillNrgSpeed;
}

// Replaces an area still running; its remaining energy is not added to the new one.
void wpnGRAVLINK::StartRechargeArea(float rechargeSpeed, float energyMax)
{
    m_areaRechargeSpeed = rechargeSpeed;
    m_areaEnergy = energyMax;
}

void wpnGRAVLINK::StopRechargeArea()
{
    m_areaRechargeSpeed = -1.0f;
    m_areaEnergy = -1.0f;
}

void wpnGRAVLINK::SetUser(iaIACTOR* user)
{
    wpnWEAPON::SetUser(user);
    // The base call decides who holds the weapon; unless that is this user, nothing is subscribed
    // or announced.
    if (!user || GetHolder() != user)
        return;
    propBASE* tree = user->GetContainer();
    if (auto* fsm = dynamic_cast<propFSM*>(propFindFsm(tree))) {
        fsm->Subscribe(gvlAimingSetEventId(), &wpnGRAVLINK::OnAim, this);
        fsm->Subscribe(gvlResetManipObjectEventId(), &wpnGRAVLINK::OnResetManipObject, this);
        m_subscribedFsm.Set(fsm);
    }
    // Fired after the subscriptions, so events raised in answer can already reach the weapon.
    if (auto* list = dynamic_cast<wpnLIST_BASE*>(propFindWpnListBase(tree)))
        list->Fire(gvlInitEventId(), this);
}

void wpnGRAVLINK::ClearUser()
{
    wpnWEAPON::ClearUser();
    RemoveSubscriptions();
}

void wpnGRAVLINK::RemoveSubscriptions()
{
    // The remembered machine is used, not the current user's, since ClearUser has already run the
    // base's part. The weak reference is null once the machine is gone, and clearing it makes a
    // second call do nothing.
    if (propFSM* fsm = m_subscribedFsm.Get())
        fsm->Unsubscribe(this);
    m_subscribedFsm.Set(nullptr);
}

void wpnGRAVLINK::OnAim(void* self, void* data)
{
    // Matches the wpnGRAVLINK pointer SetUser passed as callback argument.
    auto* weapon = static_cast<wpnGRAVLINK*>(self);
    if (data) {
        weapon->m_aimMatrix = static_cast<const aimEVENT_PARAM*>(data)->aimMatrix;
        return;
    }
    // Without a matrix: the current tip's node, when the attack aims from one.
    const wpnATTACK* attack = weapon->GetAttacks().GetAttack(0);
    if (!attack || attack->tips.empty())
        return;
    // The empty test above protects this modulo, which wraps the index into the list: 5 with 3
    // tips picks tip 2.
    const wpnTIP& tip = attack->tips[size_t(attack->currentTip) % attack->tips.size()];
    entENTITY* owner = weapon->GetOwnerEntity();
    m3dMATR world;
    // The matrix is read into a local and copied only on success, so a failed lookup keeps the
    // previous aim.
    if (tip.node && tip.node->GetWorldMatrix(owner ? owner->GetInstance() : nullptr, &world))
        weapon->m_aimMatrix = world;
}

wpnGRAVLINK* propFindGravlink(propBASE* root)
{
    return dynamic_cast<wpnGRAVLINK*>(propFindByMask(root, wpnGravlinkClassMask()));
}

bool wpnRegisterGravlink()
{
    BRAND_KIND* brand = propGetBrand();
    if (brand && !brand->FindDesc("weapon"))
        wpnRegisterWeapon();
    // Without a registry there is nothing to register in and the result is true; with one that
    // still lacks "weapon" it is false.
    if (!brand || !brand->FindDesc("weapon"))
        return !brand;
    // The lookup makes repeated calls harmless: an already registered class is not registered
    // again.
    if (!brand->FindDesc("gravlink"))
        RegisterKindClass<wpnGRAVLINK_DESC, wpnGRAVLINK>("gravlink", "weapon", brand, wpnGravlinkClassMask(),
                                                         &propGetKindMask(propKIND_WEAPON));
    return brand->FindDesc("gravlink") != nullptr;
}
