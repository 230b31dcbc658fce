#include "engine/physactor/phys_cont.h"

#include <cmath>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/damage/atk_dispatcher.h"
#include "engine/damage/dmg_damage.h"
#include "engine/ds/ds_param_list.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_log_output.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_globals.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_world_listener.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// Metres per second to km/h: the category's contact speeds ("velocity",
// "soundVelocity") and the hit event's speed are km/h, as the physics
// property's.
constexpr float kContKmhPerMps = 3.6f;
// Where the remembered points start: farther than any contact.
constexpr float kContFar = 2000000.0f;
// A second contact of a single-damage throw this close to the last one,
// within the timer, is the same impact.
constexpr float kContSameImpact = 1.5f;
constexpr float kContImpactTimer = 1.0f;
// A multiple-damage contact this close to one of the ring's is the same.
constexpr float kContSameRingImpact = 5.0f;
// "CDT_HAPPENED" again only after this much travel.
constexpr float kContCdtTravel = 1.0f;
// The throw is over below this speed, from the fifth frame on.
constexpr float kContThrowEndSpeed = 1.0f;
constexpr uint8_t kContThrowFrames = 5;
// Velocity limits after a contact apply to bodies of at most this mass.
constexpr float kContLimitMass = 10.0f;

bool IsFarther(const m3dV& a, const m3dV& b, float distance) { return (a - b).Length() > distance; }

// The first body of an instance's body set; null without one.
physBODY* ContMainBody(const objINSTANCE* instance)
{
    const physBODY_SET* set = instance ? physGetBodySet(instance) : nullptr;
    return set ? set->At(0) : nullptr;
}

m3dV ContPosition(const physBODY& body)
{
    m3dMATR placed;
    body.GetTransform(placed);
    return m3dV{placed.m[3][0], placed.m[3][1], placed.m[3][2]};
}

// A part's radius: half the diagonal of its local box; -1 without one.
float ContRadius(const physBODY* body)
{
    m3dOBOX box;
    if (!body || !body->GetLocalBox(&box))
        return -1.0f;
    const m3dV size{box.size[0], box.size[1], box.size[2]};
    return 0.5f * size.Length();
}

// Scales v down to `limit` when it is longer; true when it changed.
bool ContClamp(m3dV& v, float limit)
{
    const float length = v.Length();
    if (!(length > limit) || length <= 0.0f)
        return false;
    v = v * (limit / length);
    return true;
}

entENTITY* ContEntityOf(const physBODY_LINK* link)
{
    const objINSTANCE* instance = link ? link->GetOwner() : nullptr;
    return instance ? instance->GetEntity() : nullptr;
}

// A new record of the named category's class, copied from `base`; null
// when the class cannot make one.
propPHYS_CATEGORY* ContCopyCategory(const char* name, const propPHYS_CATEGORY* base)
{
    BRAND_FACTORY* brand = propGetPhysCategoryBrand();
    BRAND_ENTRY* entry = brand ? brand->FindDesc(name) : nullptr;
    if (!entry || !entry->createFunc || !entry->copyFunc)
        return nullptr;
    dscDESC* made = entry->createFunc();
    auto* copy = dynamic_cast<propPHYS_CATEGORY*>(made);
    if (!copy) {
        delete made;
        return nullptr;
    }
    entry->copyFunc(copy, base);
    return copy;
}

const char* const kBeforeCdtSignature = "BEFORE_CDT_HAPPENED(hitObjType : string, hitInstName : string)";
const char* const kHitRagdollSignature =
    "HIT_HAPPENED_RAGDOLL(objName : string = \"\", hitVelocity : float, hitObjType : string, hitInstName : string)";

}   // namespace

const char* physContCategoryName(int32_t index) { return physWeightEventName(index); }

physCONT_DESC::physCONT_DESC() = default;

physCONT_DESC::~physCONT_DESC() = default;

const dsCLASS_MASK& physCONT_DESC::GetClassMask() const { return propGetKindMask(propKIND_PHYS_CONT); }

void physCONT_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propDESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    dsSTRING name;
    psSECTION overrides;
    const psSECTION sub = section.GetSectionDef("physCategory");
    if (!sub.IsNull()) {
        sub.GetString("type", name);
    } else {
        section.GetString("physCategory", name);
        overrides = section.GetSectionDef("physCategoryOverride");
    }
    propPHYS_CATEGORY* category = name.IsEmpty() ? GetCategory() : propFindPhysCategory(name.CStr());
    if (!category && name.IsEmpty())
        category = propFindPhysCategory("default");
    if (category && !name.IsEmpty() && !overrides.IsNull()) {
        // The class's own record: the named one's values, read over.
        if (propPHYS_CATEGORY* copy = ContCopyCategory(name.CStr(), category)) {
            copy->DeclareFields(overrides, context);
            category = copy;
        }
    }
    if (category)
        SetCategory(category);
    m_restVelocity = section.GetFloatDef("restVelocity", m_restVelocity);
    psARRAY flags;
    if (section.ReadArray("cdtFlags", flags) && !flags.IsNull()) {
        m_collisionFlags.ClearAll();
        m_collisionFlags.ReadNames(flags);
    }
    UpdateCollisionGroup();
}

bool physCONT_DESC::BuildClass(bool argument, bool force)
{
    const bool built = propDESC::BuildClass(argument, force);
    const sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return built;
    cls.AddEventIfMissing(kBeforeCdtSignature, 0, "phys_cont", nullptr);
    cls.AddEventIfMissing(kHitRagdollSignature, 0, "phys_cont", nullptr);
    m_beforeCdtEvent = cls.FindMember(dsSTRID("BEFORE_CDT_HAPPENED"));
    m_hitRagdollEvent = cls.FindMember(dsSTRID("HIT_HAPPENED_RAGDOLL"));
    // A class of the owner's holds actors; one of the description's own
    // (no owner, or a script object of the property's own) property trees.
    const bool actorForm = GetOwnerDesc() && SharesOwnerClass() && !IsCreateSslObject();
    return physContBindScriptMethods(cls, actorForm) && built;
}

void physCONT_DESC::SetCategory(propPHYS_CATEGORY* category)
{
    m_category = dsREF_PTR<propPHYS_CATEGORY>(category);
    UpdateCollisionGroup();
}

void physCONT_DESC::UpdateCollisionGroup()
{
    propPHYS_CATEGORY* category = m_category.Get();
    const int layer = category ? category->GetCollisionLayer() : -1;
    m_collisionGroup = 0;
    if (layer == 16)
        category->flags = static_cast<uint8_t>(category->flags & ~propPHYS_CAT_LAYER_GIVEN);
    else if (layer >= 0)
        m_collisionGroup = 1u << layer;
}

const char* physCONT_DESC::GetBasePhysCategory() const
{
    const propPHYS_CATEGORY* category = m_category.Get();
    return category ? category->typeName.GetStr() : "";
}

propPHYS_CONT::propPHYS_CONT()
    : m_lastContact{kContFar, kContFar, kContFar}, m_lastCdtPosition{kContFar, kContFar, kContFar}
{
}

propPHYS_CONT::~propPHYS_CONT() = default;

propPHYS_CATEGORY* propPHYS_CONT::GetCategory() const
{
    if (m_category)
        return m_category.Get();
    const auto* desc = dynamic_cast<const physCONT_DESC*>(GetDesc());
    return desc ? desc->GetCategory() : nullptr;
}

void propPHYS_CONT::SetCategory(propPHYS_CATEGORY* category)
{
    m_category = dsREF_PTR<propPHYS_CATEGORY>(category);
    if (IsUseMultipleDamage())
        ReadyRing();
}

int32_t propPHYS_CONT::GetCategoryRank() const
{
    const propPHYS_CATEGORY* category = GetCategory();
    return category ? physCategoryTypeRank(category->typeName) : physRANK_NONE;
}

bool propPHYS_CONT::IsUseMultipleDamage() const
{
    const propPHYS_CATEGORY* category = GetCategory();
    return category && (category->flags & propPHYS_CAT_MULTIPLE_DAMAGE) != 0;
}

const char* propPHYS_CONT::GetBasePhysCategory() const
{
    const auto* desc = dynamic_cast<const physCONT_DESC*>(GetDesc());
    return desc ? desc->GetBasePhysCategory() : "";
}

void propPHYS_CONT::ReadyRing()
{
    // Sized on first use and again after a category change, so that a
    // category that turns multiple damage on later finds its ten slots.
    if (m_ring.Count() != physCONT_RING_SIZE) {
        m_ring.Resize(physCONT_RING_SIZE, m3dV{kContFar, kContFar, kContFar});
        m_ringIndex = 0;
    }
}

bool propPHYS_CONT::Init()
{
    if (IsUseMultipleDamage()) {
        const propPHYS_CATEGORY* category = GetCategory();
        if (!dmgREGISTRY::Get().FindType(category->nameDmgTypeThrown.CStr())) {
            const auto* entity = dynamic_cast<const entENTITY*>(GetOwner());
            const objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
            osLogOutput("isUseMultipleDmg is turn on but nameDmgTypeThrown is empty in %s",
                        instance ? instance->GetName().CStr() : "");
            return false;
        }
        ReadyRing();
    }
    // Room for the entities of a frame's contacts and a throw's sweep.
    m_touched.Reserve(16);
    m_pending.Reserve(16);
    return propBASE::Init();
}

void propPHYS_CONT::PostInit()
{
    propBASE::PostInit();
    const auto* desc = dynamic_cast<const physCONT_DESC*>(GetDesc());
    const auto* entity = dynamic_cast<const entENTITY*>(GetOwner());
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    if (!desc || !instance || desc->GetCollisionGroup() == 0 || instance->GetGroups() == 0x1000)
        return;
    instance->SetGroups(desc->GetCollisionGroup());
}

void propPHYS_CONT::Update()
{
    m_touched.Clear();
    const auto* entity = dynamic_cast<const entENTITY*>(GetOwner());
    physBODY* body = entity ? ContMainBody(entity->GetInstance()) : nullptr;
    if (!body)
        return;
    const auto* desc = dynamic_cast<const physCONT_DESC*>(GetDesc());
    const float rest = desc ? desc->GetRestVelocity() : 1.0f;
    m3dV velocity;
    body->GetLinearVelocity(velocity);
    const float speed2 = velocity.LengthSq();
    if (!(m_flags & physCONT_RESTING) && speed2 > 1e-6f && speed2 < rest * rest) {
        m_flags |= physCONT_RESTING;
        if (iaIACTOR* owner = GetOwner())
            owner->SetStateBit("EE_REST");
    } else if ((m_flags & physCONT_RESTING) && speed2 > rest * rest) {
        m_flags = static_cast<uint8_t>(m_flags & ~physCONT_RESTING);
    }
    if (m_contactTimer > 0.0f)
        m_contactTimer -= gsFRAME_STATE::GetFrameTime();
    m_flags |= physCONT_UPDATED;
    if (!(m_flags & physCONT_THROWN))
        return;
    if (m_thrownFrames < 255)
        ++m_thrownFrames;
    if (m_thrownFrames < kContThrowFrames)
        return;
    physBODY* thrown = m_thrownBody.Get();
    if (thrown) {
        m3dV thrownVelocity;
        thrown->GetLinearVelocity(thrownVelocity);
        if (!(thrownVelocity.Length() < kContThrowEndSpeed))
            return;
        if (thrown->GetFlags() & physCONT_BODY_MULTIPLE_DAMAGE) {
            thrown->ClearFlagBits(physCONT_BODY_MULTIPLE_DAMAGE);
            thrown->UpdateCollisionFilter();
        }
    }
    m_flags = static_cast<uint8_t>(m_flags & ~physCONT_THROWN);
}

void propPHYS_CONT::AddTouched(entENTITY* entity)
{
    if (!entity)
        return;
    int32_t at = 0;
    while (at < m_touched.Count() && m_touched[at] < entity)
        ++at;
    if (at == m_touched.Count() || m_touched[at] != entity)
        m_touched.Insert(at, entity);
}

void propPHYS_CONT::OnContact(const physCOLLISION_EVENT& contact)
{
    const auto* owner = dynamic_cast<const entENTITY*>(GetOwner());
    const objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    // This entity's side and the other.
    const physBODY_LINK* own = contact.link;
    const physBODY_LINK* other = contact.other;
    if (instance && other && other->GetOwner() == instance && !(own && own->GetOwner() == instance)) {
        own = contact.other;
        other = contact.link;
    }
    AddTouched(ContEntityOf(other));
    if (!m_listeners.IsEmpty() && owner) {
        const sslOBJ_REF& object = owner->GetSslObj();
        const dsVECTOR_PARAM_LIST none;
        for (int32_t i = 0; object && i < m_listeners.Count(); ++i)
            object.HandleEventByNameParams(m_listeners[i], none);
    }
    const physBODY* ownBody = physBodyOfLink(own, physSetOfLink(own));
    if (m_flags & physCONT_THROWN) {
        if (!IsUseMultipleDamage())
            m_flags = static_cast<uint8_t>(m_flags & ~physCONT_THROWN);
        HandleImpact(contact, ownBody, physBodyOfLink(other, physSetOfLink(other)));
    }
    const propPHYS_CATEGORY* category = GetCategory();
    const float speed = std::fabs(contact.normalSpeed) * kContKmhPerMps;
    if (category && speed > category->soundVelocity)
        RaiseCdtHappened(ownBody ? ownBody : ContMainBody(instance));
    LimitVelocities(contact);
}

void propPHYS_CONT::RaiseCdtHappened(const physBODY* own)
{
    // Once per metre of travel of the body that raised it last.
    if (!own)
        return;
    const m3dV position = ContPosition(*own);
    if (!IsFarther(position, m_lastCdtPosition, kContCdtTravel))
        return;
    m_lastCdtPosition = position;
    if (iaIACTOR* owner = GetOwner())
        owner->SetStateBit("CDT_HAPPENED");
}

void propPHYS_CONT::HandleImpact(const physCOLLISION_EVENT& contact, const physBODY* own, const physBODY* other)
{
    const propPHYS_CATEGORY* category = GetCategory();
    if (!category)
        return;
    const bool multiple = IsUseMultipleDamage();
    const m3dV point = contact.point;
    if (!multiple) {
        if (m_contactTimer > 0.0f && !IsFarther(point, m_lastContact, kContSameImpact))
            return;
        m_contactTimer = kContImpactTimer;
        m_lastContact = point;
    } else {
        ReadyRing();
        for (const m3dV& seen : m_ring)
            if (!IsFarther(point, seen, kContSameRingImpact))
                return;
        m_ring[m_ringIndex] = point;
        m_ringIndex = static_cast<uint8_t>((m_ringIndex + 1) % physCONT_RING_SIZE);
    }
    if (category->nameDisp.IsEmpty())
        return;
    const bool reportedOwn = contact.link && own && &own->GetLink() == contact.link;
    const m3dV v = reportedOwn ? contact.velocity - contact.otherVelocity : contact.otherVelocity - contact.velocity;
    const float hitSpeed = v.Length() * kContKmhPerMps;
    if (!multiple && hitSpeed < category->velocity)
        return;
    const physBODY_LINK* otherLink = reportedOwn ? contact.other : contact.link;
    objINSTANCE* otherInstance = otherLink ? otherLink->GetOwner() : nullptr;
    entENTITY* otherEntity = otherInstance ? otherInstance->GetEntity() : nullptr;
    auto* self = dynamic_cast<entENTITY*>(GetOwner());
    if (!otherEntity || otherEntity != m_excluded.Get()) {
        if (atkDISPATCHER* dispatcher = atkDISPATCHER_REGISTRY::Get().Find(category->nameDisp.CStr())) {
            dspPARAMS params;
            params.source.Set(self);
            params.second.Set(m_excluded.Get());
            params.point = point;
            params.radius = category->radius;
            params.direction = v;
            if (v.Length() > 0.0f)
                params.direction.Normalize();
            params.target.point = point;
            if (otherInstance) {
                params.target.instance = otherInstance;
                params.target.part = other ? 0 : -1;
                params.target.flags = dspHIT_INSTANCE_PART;
            }
            dispatcher->Dispatch(params);
            float factor = 1.0f;
            const float radius = ContRadius(own);
            if (dispatcher->UsesRadiusFactor() && radius >= 0.0f)
                factor = radius < 1.0f ? radius : 1.0f;
            dispatcher->HitFollowUp(self, params.target, factor);
        }
    }
    if (!own || !own->GetOwner() || !physGetBodySet(own->GetOwner()))
        return;
    const int32_t otherIndex = physWeightClassOf(otherLink);
    const sslOBJ_REF object = GetSslObj() ? GetSslObj() : (self ? self->GetSslObj() : sslOBJ_REF());
    if (!object)
        return;
    // The own part's name is kept from the last hit while it is the same.
    const char* name = physBodyName(&own->GetLink());
    if (std::strcmp(m_hitName.CStr(), name) != 0)
        m_hitName = dsSTRING(name);
    const dsSTRING* texts = physHitEventTexts();
    dsDATA arguments[4] = {
        dsDATA::FromString(m_hitName),
        dsDATA::FromFloat(hitSpeed),
        dsDATA::FromString(texts[otherIndex >= 0 && otherIndex <= 5 ? otherIndex : 5]),
        dsDATA::FromString(otherInstance ? otherInstance->GetName() : texts[physHIT_TEXT_STATIC]),
    };
    const auto* desc = dynamic_cast<const physCONT_DESC*>(GetDesc());
    const int32_t index = desc && desc->GetHitRagdollEvent() >= 0
                              ? desc->GetHitRagdollEvent()
                              : object.GetClass().FindMember(dsSTRID("HIT_HAPPENED_RAGDOLL"));
    if (index >= 0)
        object.HandleEvent(index, 4, arguments);
}

void propPHYS_CONT::LimitVelocities(const physCOLLISION_EVENT& contact)
{
    const physBODY_LINK* a = contact.link;
    if (!a || !a->GetOwner())
        return;
    const int32_t otherIndex = physWeightClassOf(contact.other);
    if (otherIndex != 0 && otherIndex != 3 && otherIndex != 4)
        return;
    physBODY* body = physBodyOfLink(a, physSetOfLink(a));
    if (!body)
        body = ContMainBody(a->GetOwner());
    if (!body)
        return;
    // A fixed body (inverse mass 0) weighs more than any limit.
    const float inverseMass = body->GetInverseMass();
    if (!(inverseMass > 0.0f) || 1.0f / inverseMass > kContLimitMass)
        return;
    const bool otherHasInstance = contact.other && contact.other->GetOwner();
    float linear = otherHasInstance ? 7.5f : 10.0f;
    float angular = otherHasInstance ? 5.0f : 6.0f;
    if (const propPHYS_CATEGORY* category = GetCategory()) {
        if (category->cdtLinVelMax > 0.0f)
            linear = category->cdtLinVelMax;
        if (category->cdtAngVelMax > 0.0f)
            angular = category->cdtAngVelMax;
    }
    m3dV v;
    body->GetLinearVelocity(v);
    if (ContClamp(v, linear))
        body->SetLinearVelocity(v);
    body->GetAngularVelocity(v);
    if (ContClamp(v, angular))
        body->SetAngularVelocity(v);
}

void propPHYS_CONT::StartThrown(physBODY* body)
{
    m_flags |= physCONT_THROWN;
    m_thrownBody.Set(body);
    m_thrownFrames = 0;
    if (!IsUseMultipleDamage())
        return;
    if (body)
        body->SetFlagBits(physCONT_BODY_MULTIPLE_DAMAGE);
    m_pending.Clear();
    ReadyRing();
    for (m3dV& point : m_ring)
        point = m3dV{kContFar, kContFar, kContFar};
    m_ringIndex = 0;
}

void propPHYS_CONT::SetExcluded(entENTITY* entity) { m_excluded.Set(entity); }

bool propPHYS_CONT::WarnReceiver(propPHYS_CONT& receiver)
{
    if ((receiver.m_flags & (physCONT_WARNINGS_ARMED | physCONT_WARNING_SENT)) != physCONT_WARNINGS_ARMED)
        return false;
    const int32_t rank = GetCategoryRank();
    if (rank < receiver.m_minWarningCategory)
        return false;
    receiver.m_flags |= physCONT_WARNING_SENT;
    const auto* self = dynamic_cast<const entENTITY*>(GetOwner());
    const objINSTANCE* instance = self ? self->GetInstance() : nullptr;
    const sslOBJ_REF object = receiver.GetSslObj();
    const auto* desc = dynamic_cast<const physCONT_DESC*>(receiver.GetDesc());
    const int32_t index = !object ? -1
                          : desc && desc->GetBeforeCdtEvent() >= 0
                              ? desc->GetBeforeCdtEvent()
                              : object.GetClass().FindMember(dsSTRID("BEFORE_CDT_HAPPENED"));
    if (index >= 0) {
        const dsSTRING* texts = physHitEventTexts();
        dsDATA arguments[2] = {
            dsDATA::FromString(texts[rank >= 0 && rank <= 5 ? rank : 0]),
            dsDATA::FromString(instance ? instance->GetName() : texts[physHIT_TEXT_STATIC]),
        };
        object.HandleEvent(index, 2, arguments);
    }
    if (physBODY* thrown = m_thrownBody.Get()) {
        m3dV v;
        thrown->GetLinearVelocity(v);
        if (ContClamp(v, receiver.m_maxVelAfterWarning))
            thrown->SetLinearVelocity(v);
    }
    return true;
}

void propPHYS_CONT::StartApplyBeforeCdtEvent(bool arm)
{
    if (arm)
        m_flags = static_cast<uint8_t>((m_flags | physCONT_WARNINGS_ARMED) & ~physCONT_WARNING_SENT);
    else
        m_flags = static_cast<uint8_t>(m_flags & ~physCONT_WARNINGS_ARMED);
}

void propPHYS_CONT::AddCdtListener(dsSTRID name)
{
    if (!name.IsEmpty() && m_listeners.FindFrom(name) < 0)
        m_listeners.Push(name);
}

void propPHYS_CONT::RemoveCdtListener(dsSTRID name)
{
    const int32_t at = m_listeners.FindFrom(name);
    if (at >= 0)
        m_listeners.Erase(at);
}

void propPHYS_CONT::SetMinimumCategoryForCdtEvent(const char* name)
{
    for (int32_t i = 0; name && i <= 4; ++i) {
        if (std::strcmp(name, physWeightEventName(i)) == 0) {
            m_minWarningCategory = i;
            return;
        }
    }
}

bool physRegisterPhysCont()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    if (!brand->FindDesc("phys_cont"))
        RegisterKindClass<physCONT_DESC, propPHYS_CONT>("phys_cont", "prop_base", brand,
                                                        propGetKindMask(propKIND_PHYS_CONT), &propDESC::s_classMask);
    return true;
}
