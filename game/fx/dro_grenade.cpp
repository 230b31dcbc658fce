#include "game/fx/dro_grenade.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/actor/ai_unit_query.h"
#include "engine/actor/brand.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_find.h"
#include "engine/actor/prop_game_info.h"
#include "engine/attack/atk_disp.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_world_listener.h"
#include "engine/player/plr_camera.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/fx/sfx_grenade_curve.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"

namespace {

constexpr float kGrenadeDegToRad = 0.017453292519943295f;

bool GrenadeIsWeightlessAt(const m3dV& position) { return droGrenadeGravityAt(position).Length() < droGRENADE_ZERO_G; }

m3dV GrenadePositionOf(objINSTANCE* instance)
{
    m3dV position{0.0f, 0.0f, 0.0f};
    if (instance)
        instance->GetPos(position);
    return position;
}

// The entity of the contact's other body: the first body's, or the
// second's when the first has none or is the grenade's own.
entENTITY* GrenadeContactParty(const physCOLLISION_EVENT& contact, const entENTITY* self)
{
    const objINSTANCE* own = self->GetInstance();
    const physBODY_LINK* links[2] = {contact.link, contact.other};
    for (const physBODY_LINK* link : links) {
        objINSTANCE* instance = link ? link->GetOwner() : nullptr;
        if (!instance || instance == own)
            continue;
        entENTITY* entity = instance->GetEntity();
        if (entity != self)
            return entity;
    }
    return nullptr;
}

// A character: an AI brain or a listed player.
bool GrenadeIsCharacter(const entENTITY* entity)
{
    return entity && (aiIsBrain(entity) || gsGetPlayerList().IndexOfEntity(entity) >= 0);
}

// The throw state's description: the composer's part, then the throw keys.
void GrenadeCopyStateDesc(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    fsmCOMPOSER_DESC::Copy(source, destination);
    const auto* from = dynamic_cast<const wsGRENADE_DESC*>(&source);
    auto* to = dynamic_cast<wsGRENADE_DESC*>(&destination);
    if (!from || !to || from == to)
        return;
    to->destrStrengthMult = from->destrStrengthMult;
    to->startPosOffset = from->startPosOffset;
    to->startPosOffset0g = from->startPosOffset0g;
    to->aimingAngle = from->aimingAngle;
    to->speedScale = from->speedScale;
}

// The global event about the grenade: {"obj": its script object}.
void GrenadeAnnounce(const char* event, entENTITY& grenade)
{
    if (!dsEVENT_MGR::IsCreated())
        return;
    static const dsSTRID kObj("obj");
    dsVECTOR_PARAM_LIST params;
    dsDATA object;
    dsDataFromObjectRef(object, grenade.GetSslObj());
    params.Add(kObj, object);
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText(event), &params);
}

fsmSTATE* GrenadeNewState() { return new droWPN_GRENADE_STATE(); }
fsmSTATE_DESC* GrenadeNewStateDesc() { return new wsGRENADE_DESC(); }

}   // namespace

dsSTRID droGrenadeSetTargetId()
{
    static const dsSTRID id("grenade__set_target");
    return id;
}

dsSTRID droGrenadeGetTargetId()
{
    static const dsSTRID id("grenade__get_target");
    return id;
}

m3dV droGrenadeGravityAt(const m3dV& position)
{
    if (const droGRAVITY* gravity = droGetGravity())
        return gravity->GetGravityAt(position);
    return m3dV{0.0f, -droWorldGravityStrength(), 0.0f};
}

bool droGrenadeTargetApplies(const m3dV& keptPosition, const m3dV& keptForward, const m3dV& position,
                             const m3dV& forward)
{
    if ((position - keptPosition).Length() > droGRENADE::KEEP_DISTANCE)
        return false;
    const float lengths = keptForward.Length() * forward.Length();
    if (!(lengths > 0.0f))
        return false;
    const float cosine = std::clamp(m3dV::Dot(keptForward, forward) / lengths, -1.0f, 1.0f);
    // At most 5 degrees, with a little room for the rounding of the cosine.
    return std::acos(cosine) <= droGRENADE::KEEP_DEGREES * kGrenadeDegToRad + 1e-6f;
}

// --- the weapon item ------------------------------------------------------------------------

dsCLASS_MASK& droGRENADE_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

bool droGRENADE::Init()
{
    if (!wpnWEAPON::Init())
        return false;
    // Without a throw speed of its own the grenade flies at its first
    // attack's launch speed, which the throw state and its preview read.
    atkDISPATCH_INFO info;
    if (GetThrowSpeed() <= 0.0f && GetAttackInfo(0, info) && (info.flags & atkDISPATCH_INFO::HAS_SPEED) &&
        info.speed > 0.0f)
        SetThrowSpeed(info.speed);
    Subscribe(droGrenadeSetTargetId(), &droGRENADE::OnSetTarget, this);
    Subscribe(droGrenadeGetTargetId(), &droGRENADE::OnGetTarget, this);
    // The aim commands as handlers of the weapon's own events, so that they
    // answer however a command arrives (a script's SendWpnCmd, a
    // controller's "wpn_cmd" trigger).
    static const dsSTRID aim(droGRENADE_AIM_CMD);
    static const dsSTRID aimEnd(droGRENADE_AIM_END_CMD);
    static const dsSTRID shoot("shoot");
    Subscribe(aim, &droGRENADE::OnAimCommand, this);
    Subscribe(aimEnd, &droGRENADE::OnAimEndCommand, this);
    Subscribe(shoot, &droGRENADE::OnAimEndCommand, this);
    return true;
}

void droGRENADE::OnAimCommand(void* self, void*) { static_cast<droGRENADE*>(self)->ShowCurves(true); }

void droGRENADE::OnAimEndCommand(void* self, void*) { static_cast<droGRENADE*>(self)->ShowCurves(false); }

void droGRENADE::OnSetTarget(void* self, void* data)
{
    static_cast<droGRENADE*>(self)->StoreTarget(static_cast<const cdtRESULT*>(data));
}

void droGRENADE::OnGetTarget(void* self, void* data)
{
    static_cast<const droGRENADE*>(self)->FetchTarget(static_cast<cdtRESULT*>(data));
}

void droGRENADE::StoreTarget(const cdtRESULT* hit)
{
    if (!hit)
        return;
    const int32_t player = sysGetLocalPlayerIndex(GetHolder());
    const m3dCAMERA* camera = player >= 0 ? gsGetCamera(player) : nullptr;
    if (!camera)
        return;
    m_cameraPosition = camera->GetPosition();
    m_cameraForward = camera->GetDirection();
    m_hit = *hit;
    m_stored = true;
}

void droGRENADE::FetchTarget(cdtRESULT* out) const
{
    if (!out || !m_stored)
        return;
    const int32_t player = sysGetLocalPlayerIndex(GetHolder());
    const m3dCAMERA* camera = player >= 0 ? gsGetCamera(player) : nullptr;
    if (!camera)
        return;
    if (droGrenadeTargetApplies(m_cameraPosition, m_cameraForward, camera->GetPosition(), camera->GetDirection()))
        *out = m_hit;
}

int32_t droGRENADE::ShowCurves(bool shown)
{
    const entENTITY* owner = dynamic_cast<const entENTITY*>(GetOwner());
    const auto* effects = owner ? dynamic_cast<const sfxENTITY_EFFECTS*>(owner->GetEffects()) : nullptr;
    if (!effects)
        return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < effects->Count(); ++i) {
        auto* curve = dynamic_cast<droSFX_GRENADE_CURVE*>(effects->At(i));
        if (!curve)
            continue;
        if (shown)
            curve->ShowCurve();
        else if (curve->IsActive())
            curve->HideCurve();
        ++count;
    }
    return count;
}

// --- the projectile -------------------------------------------------------------------------

dsCLASS_MASK droPJL_GRENADE_DESC::s_classMask;

void droPJL_GRENADE_DESC::GetClassMask(dsCLASS_MASK& out) const { out = s_classMask; }

bool droPJL_GRENADE_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!wsPJL_PHYS_DESC::ParseFields(section, context))
        return false;
    stickyInZeroG = section.GetBoolDef("stickyInZeroG", stickyInZeroG) != 0;
    return true;
}

const droPJL_GRENADE_DESC* droPJL_GRENADE::GrenadeDesc() const
{
    return dynamic_cast<const droPJL_GRENADE_DESC*>(GetDesc());
}

bool droPJL_GRENADE::Init(intptr_t data)
{
    if (!wsPJL_PHYS::Init(data))
        return false;
    const auto* launch = reinterpret_cast<const dspTHROW_LAUNCH*>(data);
    m_thrower.Set(launch ? launch->shooter : nullptr);
    m_thrownByAi = aiIsBrain(m_thrower.Get());
    if (m_thrownByAi) {
        // In zero gravity an AI's grenade waits for its first contact.
        objINSTANCE* instance = GetInstance();
        if (instance && GrenadeIsWeightlessAt(GrenadePositionOf(instance)))
            SetFuseLit(false);
    }
    if (launch && launch->sender)
        if (wpnWEAPON* weapon = wpnFindWeapon(launch->sender)) {
            cdtRESULT hit;
            hit.Clear();
            weapon->Notify(droGrenadeGetTargetId(), &hit);
            if (hit.IsHit())
                m_target = hit.point;
        }
    GrenadeAnnounce("OnGrenadeInit", *this);
    return true;
}

void droPJL_GRENADE::Term()
{
    GrenadeAnnounce("OnGrenadeTerm", *this);
    wsPJL_PHYS::Term();
}

void droPJL_GRENADE::Update()
{
    wsPJL_PHYS::Update();
    if (!m_targetReached) {
        objINSTANCE* instance = GetInstance();
        const bool none = m_target.x == 0.0f && m_target.y == 0.0f && m_target.z == 0.0f;
        if (none || (instance && (GrenadePositionOf(instance) - m_target).Length() < TARGET_REACHED))
            m_targetReached = true;
    }
    if (!IsHostedHere())
        return;
    if (!m_gravitySent && MainBody()) {
        if (propGRAVITY* gravity = droFindGravityProperty(this))
            gravity->BroadcastFlags();
        m_gravitySent = true;
    }
}

bool droPJL_GRENADE::ExplodeOnEnemy(entENTITY* other)
{
    if (!other || m_thrownByAi || !GrenadeIsCharacter(other) || sysIsLocalPlayer(other))
        return false;
    const propGAME_INFO_IFACE* otherInfo = propGetGameInfo(other);
    const propGAME_INFO_IFACE* throwerInfo = propGetGameInfo(m_thrower.Get());
    if (otherInfo && throwerInfo &&
        gsTEAMS::Get().GetRelation(otherInfo->GetTeam(), throwerInfo->GetTeam()) != gsTEAM_ENEMY)
        return false;
    Explode();
    return true;
}

bool droPJL_GRENADE::StickTo(entENTITY* other, const m3dV& point)
{
    if (other && sysIsLocalPlayer(other))
        return false;
    objINSTANCE* instance = GetInstance();
    entFOLLOW_LINK& follow = GetFollowLink();
    if (!other) {
        if (instance) {
            m3dMATR placement;
            instance->GetMatrix(placement);
            follow.FollowMatrix(placement);
        }
    } else if (objINSTANCE* theirs = other->GetInstance()) {
        // On the part under the contact point, at the found point; without
        // one, on the instance where the grenade is, so that it still
        // moves with what it stuck to.
        cdtRESULT part;
        m3dOBJECT* node = nullptr;
        if (theirs->ClosestPointInSphere(point, PART_SEARCH_RADIUS, nullptr, &part) && part.IsHit()) {
            node = part.GetObject();
            if (node && instance)
                instance->SetPosition(part.point);
        }
        follow.FollowEntity(other, node, true);
    }
    // The body rides along with what it stuck to.
    if (physBODY* body = MainBody())
        body->Freeze(true);
    m_stuck = true;
    return true;
}

void droPJL_GRENADE::OnContact(const physCOLLISION_EVENT& contact)
{
    wsPJL_PHYS::OnContact(contact);
    if (!IsHostedHere())
        return;
    if (!IsFuseLit() && m_thrownByAi)
        SetFuseLit(true);
    if (m_stuck)
        return;
    entENTITY* other = GrenadeContactParty(contact, this);
    if (ExplodeOnEnemy(other))
        return;
    const droPJL_GRENADE_DESC* desc = GrenadeDesc();
    objINSTANCE* instance = GetInstance();
    if (!desc || !desc->stickyInZeroG || !instance || !GrenadeIsWeightlessAt(GrenadePositionOf(instance)))
        return;
    if (!StickTo(other, contact.point))
        return;
    if (propGRAVITY* gravity = droFindGravityProperty(this)) {
        gravity->ClearFlags(propGRAVITY_MANIPULABLE);
        gravity->BroadcastFlags();
    }
}

void droPJL_GRENADE::OnContactEnergy(const physCOLLISION_EVENT& contact)
{
    if (GrenadeIsWeightlessAt(contact.point)) {
        DampBody(ZERO_G_MAX_SPEED, ZERO_G_DAMPING, ZERO_G_DAMPING);
        return;
    }
    wsPJL_PHYS::OnContactEnergy(contact);
}

void droPJL_GRENADE::OnLevelStarted()
{
    wsPJL_PHYS::OnLevelStarted();
    propGRAVITY* gravity = droFindGravityProperty(this);
    if (!gravity)
        return;
    gravity->MarkProjectile();
    for (const propGRAVITY_BODY& entry : gravity->GetBodies())
        if (entry.body)
            entry.body->SetFlags(gravBODY_PUSHED_BY_USE);
}

// --- the throw state ------------------------------------------------------------------------

bool droWPN_GRENADE_STATE::HolderIsWeightless() const
{
    const wpnWEAPON* weapon = GetWeapon();
    objINSTANCE* instance = weapon ? entInstanceOf(weapon->GetHolder()) : nullptr;
    return instance && GrenadeIsWeightlessAt(GrenadePositionOf(instance));
}

m3dV droWPN_GRENADE_STATE::StartOffset() const
{
    const wsGRENADE_DESC& desc = Desc();
    return HolderIsWeightless() ? desc.startPosOffset0g : desc.startPosOffset;
}

m3dV droWPN_GRENADE_STATE::AimPoint(const m3dV& origin, const wsTHROW_PARAMS& throwParams) const
{
    if (HolderIsWeightless()) {
        const wpnWEAPON* weapon = GetWeapon();
        iaIACTOR* holder = weapon ? weapon->GetHolder() : nullptr;
        propCONTAINER* container = holder ? holder->GetContainer() : nullptr;
        const auto* camera = container ? dynamic_cast<const plrCAMERA_BASE*>(propFindPlayerCamera(container)) : nullptr;
        m3dV aimed;
        if (camera && camera->GetLastAimPoint(aimed))
            return aimed;
    }
    return wsGRENADE_STATE::AimPoint(origin, throwParams);
}

// --- registration ---------------------------------------------------------------------------

bool droRegisterGrenade()
{
    if (BRAND_KIND* props = propGetBrand()) {
        if (!props->FindDesc("weapon"))
            wpnRegisterWeapon();
        if (props->FindDesc("weapon") && !props->FindDesc(droGRENADE_CLASS))
            RegisterKindClass<droGRENADE_DESC, droGRENADE>(
                droGRENADE_CLASS, "weapon", props, droGRENADE_DESC::ClassMask(), &propGetKindMask(propKIND_WEAPON));
        if (props->FindDesc("weapon") && !props->FindDesc(droGRENADE_CLASS))
            return false;
    }
    if (BRAND_KIND* actors = iaGetActorBrand()) {
        if (!wsRegisterPjlPhys())
            return false;
        if (actors->FindDesc("pjl_phys") && !actors->FindDesc(droPJL_GRENADE_CLASS))
            BrandRegisterKindClass(actors, droPJL_GRENADE_CLASS, "pjl_phys", &BrandCreateDesc<droPJL_GRENADE_DESC>,
                                   &BrandCopyDesc<droPJL_GRENADE_DESC>, &iaCreateActorObject<droPJL_GRENADE>,
                                   droPJL_GRENADE_DESC::s_classMask, &wsPJL_PHYS_DESC::s_classMask);
        if (actors->FindDesc("pjl_phys") && !actors->FindDesc(droPJL_GRENADE_CLASS))
            return false;
    }
    if (!droRegisterGrenadeCurve())
        return false;
    GetConductorRegistry().AddKind(droGRENADE_STATE_KIND, &GrenadeNewState, &GrenadeNewStateDesc,
                                   &GrenadeCopyStateDesc);
    return true;
}
