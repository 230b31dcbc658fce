/*
 * Flies a thrown object as a rigid body and sets off its explosive when its life time runs out or
 * it touches a player or an AI unit. Init takes the shooter and dispatcher from the throw record,
 * Update starts the body once it exists and runs the clocks, and OnContact reacts to hits. Both
 * ways to explode meet in Explode, and both are reached only on the machine that hosts the entity.
 * The clocks and the "CDT_HAPPENED" bit run on the other machines too.
 */
#include "engine/world/ws_pjl_phys.h"

#include "engine/actor/ai_unit_query.h"
#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/prop_expl.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/damage/dsp_desc.h"
#include "engine/damage/wpn_list_items.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/phys/phys_body.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_world_listener.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_class.h"
#include "engine/world/ws_shared_registrations.h"

namespace {

// Null counts as not alive, so a weak reference whose shooter is gone can be passed straight in.
bool IsAlive(const entENTITY* entity) { return entity && !(entity->GetFlags() & iaFLAG_DEAD); }

void NativeIsHostedHere(void* owner, int, dsDATA*, dsDATA* result, sslOBJ_REF)
{
    // The void pointer is taken as an iaIACTOR first, because a dynamic_cast cannot start from
    // void. A null owner or an actor of another class answers false.
    const auto* projectile = owner ? dynamic_cast<const wsPJL_PHYS*>(static_cast<iaIACTOR*>(owner)) : nullptr;
    if (result)
        *result = dsDATA::FromBool(projectile && projectile->IsHostedHere());
}

}   // namespace

// --- wsPJL_PHYS_DESC ------------------------------------------------------------------------

dsCLASS_MASK wsPJL_PHYS_DESC::s_classMask;

wsPJL_PHYS_DESC::~wsPJL_PHYS_DESC() = default;

void wsPJL_PHYS_DESC::GetClassMask(dsCLASS_MASK& out) const { out = s_classMask; }

bool wsPJL_PHYS_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    section.GetFloat("maxLifeTime", maxLifeTime);
    explodeOnFlashContact = section.GetBoolDef("explodeOnFlashContact", explodeOnFlashContact) != 0;
    loseEnergyOnCDT = section.GetBoolDef("loseEnergyOnCDT", loseEnergyOnCDT) != 0;
    return true;
}

bool wsPJL_PHYS_DESC::RegisterScriptMethods()
{
    if (!entity::RegisterScriptMethods())
        return false;
    // Nothing left to bind counts as success, so a repeated call does not add the method twice.
    if (!BeginOwnBinding(m_bound, true))
        return true;
    const sslCLASS_REF cls = GetClass();
    return !cls.IsNull() && cls.AddCbFunc("IsHostedHere() : bool", &NativeIsHostedHere, "pjl_phys", nullptr).IsOk();
}

// --- wsPJL_PHYS -----------------------------------------------------------------------------

wsPJL_PHYS::~wsPJL_PHYS() = default;

const wsPJL_PHYS_DESC* wsPJL_PHYS::PhysDesc() const { return dynamic_cast<const wsPJL_PHYS_DESC*>(GetDesc()); }

bool wsPJL_PHYS::Init(intptr_t data)
{
    if (!entENTITY::Init(data))
        return false;
    const auto* launch = reinterpret_cast<const dspTHROW_LAUNCH*>(data);
    if (launch) {
        m_shooter.Set(launch->shooter);
        m_dispatcherName = launch->dispatcherName;
        m_dispatch = dspFindDispatcher(launch->dispatcherName.CStr());
    }
    m_lifeTime = 0.0f;
    m_age = 0.0f;
    // This is set without a throw record too, so a placed object also ages and explodes after
    // "maxLifeTime" unless its fuse is put out.
    m_launched = true;
    // The shooter's weapon list says whether throws of this weapon's type go
    // off at their first contact.
    entENTITY* shooter = m_shooter.Get();
    // If any link of this chain is missing, m_explodeOnContact keeps its default of false, and
    // only the class key can make a contact explode it.
    if (launch && IsAlive(shooter) && launch->sender) {
        const wpnLIST_ITEMS* list = wpnFindListItems(shooter);
        const wpnWEAPON* weapon = wpnFindWeapon(launch->sender);
        wpnGRADE grade;
        if (list && weapon && list->GetGrade(weapon->GetTypeName(), grade))
            m_explodeOnContact = grade.explodeOnCollision;
    }
    return true;
}

physBODY* wsPJL_PHYS::MainBody() const
{
    propCONTAINER* container = GetContainer();
    const auto* phys = container ? dynamic_cast<const propPHYS*>(propFindPhys(container)) : nullptr;
    return phys ? phys->GetMainBody() : nullptr;
}

// This is the gate for Update and OnContact: whatever must happen on one machine only belongs
// behind it.
bool wsPJL_PHYS::IsHostedHere() const
{
    const propSYNCABLE_ENTITY* syncable = mpFindSyncableEntity(this);
    // Outside a session (or unsynchronised) the entity is this machine's.
    return !syncable || !syncable->IsActive() || syncable->IsHostedHere();
}

void wsPJL_PHYS::Update()
{
    entENTITY::Update();
    // The body set is made by a queued operation: the body starts the first
    // frame it is there, as a free moving body.
    if (!m_bodyStarted)
        if (physBODY* body = MainBody()) {
            body->RestoreMotion();
            body->Activate();
            m_bodyStarted = true;
        }
    // Both clocks advance before the host test, so they run on every machine. m_age counts from
    // Init, while m_lifeTime stands still with the fuse out.
    const float dt = gsFRAME_STATE::GetFrameTime();
    m_age += dt;
    if (m_launched)
        m_lifeTime += dt;
    if (!IsHostedHere())
        return;
    const wsPJL_PHYS_DESC* desc = PhysDesc();
    // The comparison is strict: with 5 s, a life time of exactly 5.0 does not explode yet. Later
    // frames come here again, and Explode ignores the repeats.
    if (desc && m_lifeTime > desc->maxLifeTime)
        Explode();
}

void wsPJL_PHYS::Term()
{
    // The counted reference to the dispatcher is given up here rather than held until the object
    // is destroyed.
    m_dispatch = dsREF_PTR<dspDESC>();
    entENTITY::Term();
}

void wsPJL_PHYS::Explode()
{
    propCONTAINER* container = GetContainer();
    auto* explosive = container ? dynamic_cast<propEXPL*>(propFindExplosive(container)) : nullptr;
    if (!explosive || explosive->HasExploded())
        return;
    // The shooter may have died or vanished since the throw; the blast then goes off without an
    // instigator.
    entENTITY* shooter = m_shooter.Get();
    explosive->Explode(IsAlive(shooter) ? shooter : nullptr);
}

void wsPJL_PHYS::OnContact(const physCOLLISION_EVENT& contact)
{
    entENTITY::OnContact(contact);
    // The sign of the normal speed is dropped, so -5 and 5 both exceed 3.6 and set the bit.
    const float speed = contact.normalSpeed < 0.0f ? -contact.normalSpeed : contact.normalSpeed;
    if (speed > CDT_SPEED)
        SetStateBit("CDT_HAPPENED");
    if (!IsHostedHere())
        return;
    const wsPJL_PHYS_DESC* desc = PhysDesc();
    // Either flag only opens the test below: a hit on something without an entity, or on an entity
    // that is neither a local player nor an AI unit, does not explode it.
    if (m_explodeOnContact || (desc && desc->explodeOnFlashContact)) {
        // The other side: the body that is not of this entity's instance.
        const objINSTANCE* own = GetInstance();
        // The event may name this projectile on either side. If link is ours, other is the one
        // hit; if not, link itself is. Should both sides be ours, the test against this below
        // rejects the contact.
        const physBODY_LINK* other = contact.link && contact.link->GetOwner() == own ? contact.other : contact.link;
        const objINSTANCE* instance = other ? other->GetOwner() : nullptr;
        const entENTITY* entity = instance ? instance->GetEntity() : nullptr;
        if (entity && entity != this && (sysIsLocalPlayer(entity) || aiIsBrain(entity)))
            Explode();
    }
    // This also runs after an explosion in the same contact, so an override must cope with an
    // explosive that has already gone off.
    OnContactEnergy(contact);
}

void wsPJL_PHYS::OnContactEnergy(const physCOLLISION_EVENT&)
{
    const wsPJL_PHYS_DESC* desc = PhysDesc();
    if (desc && desc->loseEnergyOnCDT)
        DampBody(CDT_MAX_SPEED, CDT_LINEAR_DAMPING, CDT_ANGULAR_DAMPING);
}

void wsPJL_PHYS::DampBody(float maxSpeed, float linearDamping, float angularDamping)
{
    physBODY* body = MainBody();
    if (!body)
        return;
    // The damping values stay on the body after the contact; only the speed cap is a one-time
    // change.
    body->SetAngularDamping(angularDamping);
    body->SetLinearDamping(linearDamping);
    m3dV velocity;
    body->GetLinearVelocity(velocity);
    const float length = velocity.Length();
    // Scaling keeps the direction: (6, 0, 8) has length 10, so with a cap of 4 it is multiplied by
    // 0.4 to (2.4, 0, 3.2). A resting body does not get here, so there is no division by zero.
    if (length > maxSpeed)
        body->SetLinearVelocity(velocity * (maxSpeed / length));
}

void wsPJL_PHYS::SetFuseLit(bool lit)
{
    // Only the change from unlit to lit resets the time; lighting a fuse that already burns does
    // not prolong it. Put out at 3 s, it holds 3 and starts again from 0 when relit.
    if (lit && !m_launched)
        m_lifeTime = 0.0f;
    m_launched = lit;
}

// --- registration ---------------------------------------------------------------------------

bool wsRegisterPjlPhys()
{
    // True here does not mean the class is registered, only that nothing failed; the function has
    // to be called again once "entity" exists.
    BRAND_KIND* brand = iaGetActorBrand();
    // Before the entity classes there is nothing to derive from.
    if (!brand || !brand->FindDesc("entity"))
        return true;
    if (!brand->FindDesc("pjl_phys"))
        BrandRegisterKindClass(brand, "pjl_phys", "entity", &BrandCreateDesc<wsPJL_PHYS_DESC>,
                               &BrandCopyDesc<wsPJL_PHYS_DESC>, &iaCreateActorObject<wsPJL_PHYS>,
                               wsPJL_PHYS_DESC::s_classMask, &entity::ClassMask());
    return brand->FindDesc("pjl_phys") != nullptr;
}
