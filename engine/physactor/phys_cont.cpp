/*
 * Turns the physics contacts of one entity into script events, damage, effects and speed limits,
 * and follows the entity's body while it is thrown. The description reads a category record of
 * thresholds, coefficients and flags; the property uses its own category first and the
 * description's otherwise. StartThrown opens a throw: Update then sweeps ahead of the body to warn
 * and damage characters, while OnContact deals with the collisions that occur. Without multiple
 * damage the first contact ends the throw; with it, the throw lasts until Update finds the body
 * slow or gone. Both paths share the flag bits, the category and the list of touched entities,
 * which Update empties each frame.
 */
#include "engine/physactor/phys_cont.h"

#include <cmath>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/damage/dmg_damage.h"
#include "engine/damage/dsp_desc.h"
#include "engine/damage/dsp_effect_queue.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_log_output.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_globals.h"
#include "engine/phys/phys_ragdoll_base.h"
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
// Set by HandleImpact and run down by Update with the frame time; once it is at 0 even a contact
// at the very same point is a new impact.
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
// The link kind of a ragdoll's bone.
constexpr int32_t kContRagdollBoneKind = 1;
// A thrown body's sweeps find characters: the group "biped_char".
constexpr uint32_t kContCharGroup = 0x80;
// Sizes of the local arrays the two sweeps fill. The same constants are passed as the limit, so
// array and limit stay in step.
constexpr int32_t kContWarnCapacity = 9;
constexpr int32_t kContVictimCapacity = 63;
// The look-ahead covers this many frames of the body's flight.
constexpr float kContLookAheadFrames = 2.0f;
// The damage a multiple-damage throw hands each character it reaches.
constexpr float kContThrownDamage = 300.0f;
constexpr float kContThrownImpulse = 1650.0f;
// A bounce off a character: the spin's scale and random range, and the
// cone around the way back.
constexpr float kContBounceSpin = 3.0f;
// Multiplied by the scale above: a random value from -3 to 3 times 3 gives a spin of up to 9
// either way round.
constexpr float kContBounceSpinRange = 3.0f;
constexpr float kContBounceConeDeg = 45.0f;

// The test is strict: a point at exactly the given distance is not farther and still counts as the
// same place.
bool IsFarther(const m3dV& a, const m3dV& b, float distance) { return (a - b).Length() > distance; }

// The first body of an instance's body set; null without one.
physBODY* ContMainBody(const objINSTANCE* instance)
{
    const physBODY_SET* set = instance ? physGetBodySet(instance) : nullptr;
    return set ? set->At(0) : nullptr;
}

// The body's origin in the world, taken from the fourth row of its transform, where the matrix
// keeps the translation.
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
    // The -1 is a mark, not a length: both sweeps test for it and use a radius of 1 instead. A box
    // of 2 by 2 by 1 has a diagonal of 3 and gives 1.5.
    if (!body || !body->GetLocalBox(&box))
        return -1.0f;
    const m3dV size{box.size[0], box.size[1], box.size[2]};
    return 0.5f * size.Length();
}

// Scales v down to `limit` when it is longer; true when it changed. A
// length is never below 0: a negative limit from data counts as 0 (the
// velocity stops, it is never turned round).
bool ContClamp(m3dV& v, float limit)
{
    // Written as a negated comparison so that a NaN limit ends up as 0 too.
    if (!(limit > 0.0f))
        limit = 0.0f;
    const float length = v.Length();
    if (!(length > limit) || length <= 0.0f)
        return false;
    // Only the length changes, the direction stays: (3, 4, 0) is 5 long, and a limit of 2.5 scales
    // it by 0.5 to (1.5, 2, 0).
    v = v * (limit / length);
    return true;
}

// Whether the entity's state machine lets it take the group: every group
// but the physical props' one, which an entity whose state-machine class
// lacks propFSM_TYPE_ALLOWS_PROPS_GROUP keeps out of (an entity without a
// state machine takes it).
bool ContTakesGroup(const entENTITY* entity, uint32_t group)
{
    if (group != cdtGROUP_PHYS_PROPS)
        return true;
    const propBASE* fsm = entity ? propFindFsm(entity->GetContainer()) : nullptr;
    if (!fsm)
        return true;
    const auto* desc = dynamic_cast<const propFSM_DESC*>(fsm->GetDesc());
    // Once there is a state machine, a description of another class refuses the group just as a
    // missing flag does, because the cast then gives null.
    return desc && (desc->GetTypeFlags() & propFSM_TYPE_ALLOWS_PROPS_GROUP) != 0;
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
    // A null from the factory and a record of another class both end here; delete does nothing on
    // null.
    if (!copy) {
        delete made;
        return nullptr;
    }
    entry->copyFunc(copy, base);
    return copy;
}

// Adds the entity to the sorted set; false when it was there.
bool ContInsertSorted(dsVECTOR<entENTITY*>& set, entENTITY* entity)
{
    // The order is by address. It has no meaning for the game but brings a duplicate to the
    // insertion point: 20 put into 10, 30 stops at index 1 and gives 10, 20, 30.
    int32_t at = 0;
    while (at < set.Count() && set[at] < entity)
        ++at;
    if (at < set.Count() && set[at] == entity)
        return false;
    set.Insert(at, entity);
    return true;
}

// The physical container of the instance's entity; null without one.
propPHYS_CONT* ContOf(const objINSTANCE* instance)
{
    const entENTITY* entity = instance ? instance->GetEntity() : nullptr;
    return entity ? dynamic_cast<propPHYS_CONT*>(propFindPhysCont(entity->GetContainer())) : nullptr;
}

// Characters, the thrown body's own instance refused; with warnOnly only
// those whose container's category asks for warnings.
class CONT_SWEEP_FILTER final : public cdtFILTER {
public:
    CONT_SWEEP_FILTER(objINSTANCE* own, bool warnOnly) : cdtFILTER(0, kContCharGroup, 0, own), m_warnOnly(warnOnly) {}
    // The base filter decides first, so the category is looked up only for instances it has
    // accepted.
    bool AcceptInstance(objINSTANCE* instance) override
    {
        return cdtFILTER::AcceptInstance(instance) && (!m_warnOnly || physContNeedsBeforeCdtEvent(instance));
    }

private:
    bool m_warnOnly;
};

// The one instance alone, without the level's own objects.
class CONT_ONE_FILTER final : public cdtFILTER {
public:
    explicit CONT_ONE_FILTER(objINSTANCE* only)
        : cdtFILTER(CDTQ_NO_PHYSICS_WORLD, 0xFFFFFFFFu, cdtTYPE_MASK_ALL), m_only(only)
    {
    }
    bool AcceptInstance(objINSTANCE* instance) override { return instance == m_only && AcceptInstanceBase(instance); }

private:
    objINSTANCE* m_only;
};

// A unit vector within coneDeg of the unit vector `axis`, at random.
m3dV ContRandomInCone(const m3dV& axis, float coneDeg)
{
    m3dRAND& random = m3dGlobalRand();
    m3dV side{random.NextFloatRange(-1.0f, 1.0f), random.NextFloatRange(-1.0f, 1.0f),
              random.NextFloatRange(-1.0f, 1.0f)};
    // Taking away the share along the axis leaves a vector at right angles to it. This holds only
    // for an axis of length 1.
    side = side - axis * m3dV::Dot(side, axis);
    // A random vector that lies along the axis leaves nothing to normalise; the axis itself is a
    // valid answer within the cone.
    if (!side.Normalize())
        return axis;
    const float angle = random.NextFloatRange(0.0f, coneDeg) * m3dDEG_TO_RAD;
    // Both parts are unit vectors at right angles, so the sum has length 1 again. At 45 degrees it
    // takes about 0.707 of each.
    return axis * std::cos(angle) + side * std::sin(angle);
}

// The parameters must match the argument arrays built in WarnReceiver and HandleImpact in number,
// order and type, and the names before the brackets are those FindMember is asked for.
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
    // Without a section the category, the flags and the collision group stay as they were.
    if (section.IsNull())
        return;
    dsSTRING name;
    psSECTION overrides;
    // The category may be given as a section with a "type" or as a plain name. Only the plain form
    // reads "physCategoryOverride".
    const psSECTION sub = section.GetSectionDef("physCategory");
    if (!sub.IsNull()) {
        sub.GetString("type", name);
    } else {
        section.GetString("physCategory", name);
        overrides = section.GetSectionDef("physCategoryOverride");
    }
    // Without a name the category already set is kept, and "default" is looked up only when there
    // is none. A name that is not found gives null, which also leaves the current category in
    // place further down.
    propPHYS_CATEGORY* category = name.IsEmpty() ? GetCategory() : propFindPhysCategory(name.CStr());
    if (!category && name.IsEmpty())
        category = propFindPhysCategory("default");
    if (category && !name.IsEmpty() && !overrides.IsNull()) {
        // The class's own record: the named one's values, read over.
        if (propPHYS_CATEGORY* copy = ContCopyCategory(name.CStr(), category)) {
            // The overrides are read after the copy, which would otherwise write over them. They
            // go into the copy, so the named record keeps its own values.
            copy->DeclareFields(overrides, context);
            category = copy;
        }
    }
    if (category)
        SetCategory(category);
    m_restVelocity = section.GetFloatDef("restVelocity", m_restVelocity);
    psARRAY flags;
    if (section.ReadArray("cdtFlags", flags) && !flags.IsNull()) {
        // A list in the data replaces the flags rather than adding to them; a missing or null list
        // leaves them alone.
        m_collisionFlags.ClearAll();
        m_collisionFlags.ReadNames(flags);
    }
    UpdateCollisionGroup();
}

bool physCONT_DESC::BuildClass(bool argument, bool force)
{
    // The base goes first because the class extended below is fetched from what it has built.
    const bool built = propDESC::BuildClass(argument, force);
    const sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return built;
    cls.AddEventIfMissing(kBeforeCdtSignature, 0, "phys_cont", nullptr);
    cls.AddEventIfMissing(kHitRagdollSignature, 0, "phys_cont", nullptr);
    // Looked up after the events were added, so that an event just added is found. The indices are
    // kept to spare a search by name at each hit; when one is negative, the senders search the
    // object's own class.
    m_beforeCdtEvent = cls.FindMember(dsSTRID("BEFORE_CDT_HAPPENED"));
    m_hitRagdollEvent = cls.FindMember(dsSTRID("HIT_HAPPENED_RAGDOLL"));
    // A class of the owner's holds actors; one of the description's own
    // (no owner, or a script object of the property's own) property trees.
    const bool actorForm = GetOwnerDesc() && SharesOwnerClass() && !IsCreateSslObject();
    // The binding stands left of the && and so runs even when the base reported a failure; the
    // result is true only if both succeeded.
    return physContBindScriptMethods(cls, actorForm) && built;
}

// The collision group is derived from the category, so it is worked out again at each change.
void physCONT_DESC::SetCategory(propPHYS_CATEGORY* category)
{
    m_category = dsREF_PTR<propPHYS_CATEGORY>(category);
    UpdateCollisionGroup();
}

void physCONT_DESC::UpdateCollisionGroup()
{
    propPHYS_CATEGORY* category = m_category.Get();
    const int layer = category ? category->GetCollisionLayer() : -1;
    // 0 means no group of its own, and PostInit then leaves the instance's groups alone. Otherwise
    // the group is a mask with one bit: layer 7 gives 0x80.
    m_collisionGroup = 0;
    // Layer 16 yields no group. The flag is cleared in the category record itself, so whoever else
    // holds that record sees the change.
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

// The far points let the first contact and the first "CDT_HAPPENED" pass their distance tests.
propPHYS_CONT::propPHYS_CONT()
    : m_lastContact{kContFar, kContFar, kContFar}, m_lastCdtPosition{kContFar, kContFar, kContFar}
{
}

propPHYS_CONT::~propPHYS_CONT() = default;

// A category set on this property hides the description's, so one entity can differ from others of
// its class. The result is null when neither has one.
propPHYS_CATEGORY* propPHYS_CONT::GetCategory() const
{
    if (m_category)
        return m_category.Get();
    const auto* desc = dynamic_cast<const physCONT_DESC*>(GetDesc());
    return desc ? desc->GetCategory() : nullptr;
}

void propPHYS_CONT::SetCategory(propPHYS_CATEGORY* category)
{
    // Null takes the property's own category away and brings the description's back. The test
    // below goes through GetCategory and already sees the change.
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

// Does nothing once the ring has its full size, so points remembered during a throw survive
// further calls; StartThrown is what resets them.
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
        // DamageAlong takes its damage type from the same lookup, so a multiple-damage category
        // whose type the registry does not know fails here.
        if (!dmgREGISTRY::Get().FindType(category->nameDmgTypeThrown.CStr())) {
            const objINSTANCE* instance = entInstanceOf(GetOwner());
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
    const uint32_t group = desc ? desc->GetCollisionGroup() : 0;
    // In each of these cases the instance keeps the groups it already has.
    if (!instance || group == 0 || instance->GetGroups() == 0x1000 || !ContTakesGroup(entity, group))
        return;
    instance->SetGroups(group);
    // Comes after SetGroups, so that the refresh works with the new groups.
    instance->RefreshGrid();
}

void propPHYS_CONT::Update()
{
    // Emptied before the body is looked for, so the list never outlives a frame even for an entity
    // without one.
    m_touched.Clear();
    const auto* entity = dynamic_cast<const entENTITY*>(GetOwner());
    physBODY* body = entity ? ContMainBody(entity->GetInstance()) : nullptr;
    // Without a body the impact timer and the throw also stand still.
    if (!body)
        return;
    const auto* desc = dynamic_cast<const physCONT_DESC*>(GetDesc());
    const float rest = desc ? desc->GetRestVelocity() : 1.0f;
    m3dV velocity;
    body->GetLinearVelocity(velocity);
    const float speed2 = velocity.LengthSq();
    // Squares are compared to save the root. With a rest velocity of 1, a speed of 0.5 (0.25
    // squared) starts the rest and a speed of 1.2 (1.44) ends it. A body slower than 0.001 does
    // not start one, and a speed equal to the limit changes nothing.
    if (!(m_flags & physCONT_RESTING) && speed2 > 1e-6f && speed2 < rest * rest) {
        m_flags |= physCONT_RESTING;
        // Raised only on the change into rest; the flag set above keeps the following frames
        // quiet.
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
    // The count stops at 255; it only has to tell whether the first frames have passed.
    if (m_thrownFrames < 255)
        ++m_thrownFrames;
    // The speed is not judged in the first four updates, so a body that has not picked up speed
    // yet is not taken for one that has landed.
    if (m_thrownFrames >= kContThrowFrames) {
        physBODY* thrown = m_thrownBody.Get();
        m3dV thrownVelocity;
        if (thrown)
            thrown->GetLinearVelocity(thrownVelocity);
        // A thrown body that no longer exists ends the throw as well.
        if (!thrown || thrownVelocity.Length() < kContThrowEndSpeed) {
            // Tested first, so the collision filter is updated only for a body that carried the
            // bit.
            if (thrown && (thrown->GetFlags() & physCONT_BODY_MULTIPLE_DAMAGE)) {
                thrown->ClearFlagBits(physCONT_BODY_MULTIPLE_DAMAGE);
                thrown->UpdateCollisionFilter();
            }
            m_flags = static_cast<uint8_t>(m_flags & ~physCONT_THROWN);
            return;
        }
    }
    // Still thrown: the segment the body flies over the next two frames.
    const m3dV from = ContPosition(*body);
    // At a speed of 20 and a frame time of 0.02 the segment is 20 * 2 * 0.02 = 0.8 long.
    const m3dV to = from + velocity * (kContLookAheadFrames * gsFRAME_STATE::GetFrameTime());
    const float radius = ContRadius(body);
    WarnAhead(from, to, radius);
    // Damage comes after the warnings: a warned receiver may have slowed the thrown body, and the
    // speed factor then applies to what is left. The segment is not measured again.
    if (IsUseMultipleDamage())
        DamageAlong(from, to, radius);
}

void propPHYS_CONT::WarnAhead(const m3dV& from, const m3dV& to, float radius)
{
    objINSTANCE* own = entInstanceOf(GetOwner());
    CONT_SWEEP_FILTER filter(own, true);
    objINSTANCE* found[kContWarnCapacity];
    // This sweep only gathers candidates, with the body's whole radius. Each one is then swept
    // again alone, because the reach differs from receiver to receiver.
    const int32_t count = cdtWORLD::CollectOnSegment(from, to, radius >= 0.0f ? radius : 1.0f, &filter, found,
                                                     kContWarnCapacity, true, false);
    for (int32_t i = 0; i < count; ++i) {
        propPHYS_CONT* receiver = ContOf(found[i]);
        if (!receiver || receiver == this)
            continue;
        // The receiver's own reach: its coefficient times half the body's
        // radius.
        const float reach = receiver->m_warningRadiusCoef * 0.5f * (radius >= 0.0f ? radius : 1.0f);
        // With a radius of 0.8, a coefficient of 2 gives a reach of 0.8. A larger coefficient
        // cannot bring in characters that the first sweep did not gather.
        CONT_ONE_FILTER only(found[i]);
        cdtSWEEP_RESULT hit;
        // A coefficient of 0 or less leaves no reach, and so no warning.
        if (reach > 0.0f && cdtWORLD::CastSphere(from, to, reach, &only, &hit))
            WarnReceiver(*receiver);
    }
}

void propPHYS_CONT::DamageAlong(const m3dV& from, const m3dV& to, float radius)
{
    auto* self = dynamic_cast<entENTITY*>(GetOwner());
    objINSTANCE* own = self ? self->GetInstance() : nullptr;
    // Used without a null test: Update calls this only when IsUseMultipleDamage holds, and that
    // requires a category.
    const propPHYS_CATEGORY* category = GetCategory();
    CONT_SWEEP_FILTER filter(own, false);
    objINSTANCE* found[kContVictimCapacity];
    const int32_t count = cdtWORLD::CollectOnSegment(from, to, 0.5f * (radius >= 0.0f ? radius : 1.0f), &filter, found,
                                                     kContVictimCapacity, true, false);
    entENTITY* excluded = m_excluded.Get();
    const dmgTYPE* thrownType = dmgREGISTRY::Get().FindType(category->nameDmgTypeThrown.CStr());
    float factor = 1.0f;
    int32_t folded = 0;
    objINSTANCE* bouncer = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        objINSTANCE* instance = found[i];
        entENTITY* entity = instance->GetEntity();
        const propPHYS_CONT* victim = ContOf(instance);
        if (!entity || !victim || entity == excluded || entity == self)
            continue;
        // m_pending is kept from frame to frame until the next StartThrown, so a character is
        // damaged, and slows the body, once per throw even if it stays in the path for several
        // frames.
        if (!ContInsertSorted(m_pending, entity))
            continue;
        // Only the damage needs a body set and a receiver; a character without them still slows
        // the body below.
        if (physGetBodySet(instance)) {
            if (auto* health = dynamic_cast<dmgRECEIVER*>(propFindFireable(entity->GetContainer()))) {
                dmgDAMAGE damage(thrownType, kContThrownDamage);
                damage.impulse = kContThrownImpulse;
                m3dV at;
                instance->GetPos(at);
                damage.params.Set(at, instance, nullptr);
                damage.params.shooter.Set(excluded);
                damage.params.sender.Set(self);
                health->TakeDamage(damage);
            }
        }
        // The character's category slows the body: coefficients in [0, 1)
        // fold into the factor, a negative one below it bounces the body
        // back off that character.
        const propPHYS_CATEGORY* struck = victim->GetCategory();
        const float c = struck ? struck->velAfterFlyCdtCoef : 1.0f;
        // Once the factor is 0 or negative nothing more is folded in. A coefficient of 1 or more
        // has no effect at all.
        if (c >= 0.0f && c < 1.0f && factor > 0.0f) {
            // The first character counts in full, later ones less. With three coefficients of 0.5
            // the factor goes to 0.5, then (0.5 * 1/2 + 0.5) * 0.5 = 0.375, then (0.5 * 2/3 + 0.5)
            // * 0.375 = 0.3125.
            factor = ((1.0f - c) * static_cast<float>(folded) / static_cast<float>(folded + 1) + c) * factor;
            ++folded;
        } else if (c < 0.0f && c < factor) {
            // The lowest coefficient wins and discards what was folded before: after -0.2 a -0.5
            // takes over, and a later -0.3 does not.
            factor = c;
            bouncer = instance;
        }
    }
    if (factor < 1.0f)
        ApplySpeedFactor(factor, bouncer);
    // m_touched now holds the characters reached since the throw began, not just those of this
    // frame.
    m_touched = m_pending;
}

void propPHYS_CONT::ApplySpeedFactor(float factor, objINSTANCE* bouncer)
{
    physBODY* body = m_thrownBody.Get();
    if (!body)
        return;
    m3dV velocity;
    body->GetLinearVelocity(velocity);
    if (!bouncer) {
        // Here the factor lies in [0, 1): the body keeps its direction and loses speed, down to a
        // stop at 0.
        body->SetLinearVelocity(velocity * factor);
        return;
    }
    // A bounce drops the old direction of flight and keeps only the speed. At a speed of 10 and a
    // factor of -0.3 the body leaves at 3, away from the character's centre and within 45 degrees
    // of that line.
    m3dV centre;
    bouncer->GetBox(true).GetCenter(centre);
    m3dV toCentre = centre - ContPosition(*body);
    if (!toCentre.Normalize())
        toCentre = m3dV{0.0f, 1.0f, 0.0f};
    m3dV up;
    bouncer->GetUp(up);
    m3dV axis = m3dV::Cross(toCentre, up);
    // When the way to the centre runs along the character's up direction the cross product is
    // zero, and the body keeps the spin it had.
    if (axis.Normalize())
        body->SetAngularVelocity(
            axis * (kContBounceSpin * m3dGlobalRand().NextFloatRange(-kContBounceSpinRange, kContBounceSpinRange)));
    // The factor is negative: along the way to the centre, reversed.
    body->SetLinearVelocity(ContRandomInCone(toCentre, kContBounceConeDeg) * (velocity.Length() * factor));
}

bool physContNeedsBeforeCdtEvent(const objINSTANCE* instance)
{
    const propPHYS_CONT* cont = ContOf(instance);
    const propPHYS_CATEGORY* category = cont ? cont->GetCategory() : nullptr;
    return category && (category->flags & propPHYS_CAT_BEFORE_CDT_EVENT) != 0;
}

void propPHYS_CONT::AddTouched(entENTITY* entity)
{
    if (entity)
        ContInsertSorted(m_touched, entity);
}

void propPHYS_CONT::OnContact(const physCOLLISION_EVENT& contact)
{
    const auto* owner = dynamic_cast<const entENTITY*>(GetOwner());
    const objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    // This entity's side and the other.
    const physBODY_LINK* own = contact.link;
    const physBODY_LINK* other = contact.other;
    // The event may name this entity second, in which case the sides change places. When both
    // sides belong to it, they stay as reported.
    if (instance && other && other->GetOwner() == instance && !(own && own->GetOwner() == instance)) {
        own = contact.other;
        other = contact.link;
    }
    LimitRagdoll(own, instance);
    AddTouched(ContEntityOf(other));
    if (!m_listeners.IsEmpty() && owner) {
        const sslOBJ_REF& object = owner->GetSslObj();
        const dsVECTOR_PARAM_LIST none;
        // The object and the count are tested on each pass, so the loop stays in range if a
        // handler removes a listener.
        for (int32_t i = 0; object && i < m_listeners.Count(); ++i)
            object.HandleEventByNameParams(m_listeners[i], none);
    }
    const physBODY* ownBody = physBodyOfLink(own, physSetOfLink(own));
    if (m_flags & physCONT_THROWN) {
        // Cleared before the impact is handled, so a single-damage throw reports one contact at
        // most.
        if (!IsUseMultipleDamage())
            m_flags = static_cast<uint8_t>(m_flags & ~physCONT_THROWN);
        HandleImpact(contact, ownBody, physBodyOfLink(other, physSetOfLink(other)));
    }
    const propPHYS_CATEGORY* category = GetCategory();
    // The sign only tells the direction, so it is dropped: a normal speed of -2 becomes 7.2 km/h.
    // This part applies to bodies that are not thrown too.
    const float speed = std::fabs(contact.normalSpeed) * kContKmhPerMps;
    if (category && speed > category->soundVelocity)
        RaiseCdtHappened(ownBody ? ownBody : ContMainBody(instance));
    // Comes last, so that speed gained through the damage or the script handlers above is limited
    // as well.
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
    // Stored only when the event is raised, so many short moves add up until the body is far
    // enough from that point.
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
        // A contact is dropped only if it is both early and near. A dropped one does not restart
        // the timer.
        if (m_contactTimer > 0.0f && !IsFarther(point, m_lastContact, kContSameImpact))
            return;
        m_contactTimer = kContImpactTimer;
        m_lastContact = point;
    } else {
        ReadyRing();
        // The ring has no time limit: a nearby point counts as a repeat as long as it is
        // remembered.
        for (const m3dV& seen : m_ring)
            if (!IsFarther(point, seen, kContSameRingImpact))
                return;
        // The index wraps, so once the ring is full the oldest point is overwritten.
        m_ring[m_ringIndex] = point;
        m_ringIndex = static_cast<uint8_t>((m_ringIndex + 1) % physCONT_RING_SIZE);
    }
    // Without a dispatcher name neither the damage nor the script event follows, though the point
    // has been remembered.
    if (category->nameDisp.IsEmpty())
        return;
    const bool reportedOwn = contact.link && own && &own->GetLink() == contact.link;
    // This body's velocity relative to the other's: 10 against 4 in the same direction leaves 6,
    // or 21.6 km/h.
    const m3dV v = reportedOwn ? contact.velocity - contact.otherVelocity : contact.otherVelocity - contact.velocity;
    const float hitSpeed = v.Length() * kContKmhPerMps;
    // Multiple-damage throws skip this threshold, so even a slow contact of theirs counts.
    if (!multiple && hitSpeed < category->velocity)
        return;
    const physBODY_LINK* otherLink = reportedOwn ? contact.other : contact.link;
    objINSTANCE* otherInstance = otherLink ? otherLink->GetOwner() : nullptr;
    entENTITY* otherEntity = otherInstance ? otherInstance->GetEntity() : nullptr;
    auto* self = dynamic_cast<entENTITY*>(GetOwner());
    // The null test lets contacts with things that have no entity through; without it they would
    // equal an unset exclusion. A contact with the excluded entity skips the damage but still
    // sends the event below.
    if (!otherEntity || otherEntity != m_excluded.Get()) {
        if (const dsREF_PTR<dspDESC> dispatcher = dspFindDispatcher(category->nameDisp.CStr())) {
            dspPARAMS params;
            params.sender.Set(self);
            params.shooter.Set(m_excluded.Get());
            params.origin = point;
            params.radius = category->radius;
            params.direction = v;
            if (v.Length() > 0.0f)
                params.direction.Normalize();
            if (otherInstance) {
                params.Set(point, otherInstance, nullptr);
                if (other)
                    params.SetPart(0);
            } else {
                params.SetPoint(point);
            }
            dispatcher->ApplyDamage(params);
            cdtRESULT result;
            params.ToResult(result);
            dspPlayEndEffect(*dispatcher, self, result, nullptr);
        }
    }
    if (!own || !own->GetOwner() || !physGetBodySet(own->GetOwner()))
        return;
    const int32_t otherIndex = physWeightClassOf(otherLink);
    // The property's own script object is preferred, and the entity's is used when there is none.
    const sslOBJ_REF object = GetSslObj() ? GetSslObj() : (self ? self->GetSslObj() : sslOBJ_REF());
    if (!object)
        return;
    // The own part's name is kept from the last hit while it is the same.
    const char* name = physBodyName(&own->GetLink());
    if (std::strcmp(m_hitName.CStr(), name) != 0)
        m_hitName = dsSTRING(name);
    const dsSTRING* texts = physHitEventTexts();
    // The order follows kHitRagdollSignature. A weight class outside 0 to 5 takes text 5, so a
    // negative one does not read before the table.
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

void propPHYS_CONT::LimitRagdoll(const physBODY_LINK* own, const objINSTANCE* instance)
{
    if (!own || !instance || own->GetOwner() != instance || own->kind != kContRagdollBoneKind)
        return;
    physRAGDOLL_BASE* ragdoll = physGetRagdoll(instance);
    const propPHYS_CATEGORY* category = GetCategory();
    if (!ragdoll || !category)
        return;
    // A ragdoll stopped by a touch is held to the stop limit; a light one
    // (a thrown body) to the thrown limit as well.
    const bool stopped = ragdoll->IsStoppedByTouch();
    const bool light = ragdoll->GetTotalMass() <= kContLimitMass;
    if (!stopped && !light)
        return;
    for (int32_t bone = 0; bone < ragdoll->GetBoneCount(); ++bone) {
        m3dV v = {0.0f, 0.0f, 0.0f};   // a bone without a body answers nothing
        ragdoll->GetBoneLinearVelocity(bone, v);
        bool changed = stopped && ContClamp(v, category->maxLinVelStopByTouchRagdoll);
        // ContClamp stands left of the || so that it runs even when the first limit already
        // changed v. With limits of 8 and 5, a bone at 12 goes to 8 and then to 5.
        changed = (light && ContClamp(v, category->maxLinVelThrownRagdoll)) || changed;
        if (changed)
            ragdoll->SetBoneLinearVelocity(bone, v);
    }
}

void propPHYS_CONT::LimitVelocities(const physCOLLISION_EVENT& contact)
{
    const physBODY_LINK* a = contact.link;
    // A ragdoll's bones have their own limits (LimitRagdoll).
    if (!a || !a->GetOwner() || a->kind == kContRagdollBoneKind)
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
    // The first test also prevents a division by 0. An inverse mass of 0.2 is a mass of 5 and is
    // limited; 0.05 is 20 and is left alone.
    if (!(inverseMass > 0.0f) || 1.0f / inverseMass > kContLimitMass)
        return;
    const bool otherHasInstance = contact.other && contact.other->GetOwner();
    // Defaults for a category that sets nothing, lower against another instance. A category value
    // above 0 replaces them in both cases.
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
    // Null is accepted: provided the entity has a main body, Update ends such a throw on its fifth
    // frame.
    m_thrownBody.Set(body);
    m_thrownFrames = 0;
    if (!IsUseMultipleDamage())
        return;
    if (body)
        body->SetFlagBits(physCONT_BODY_MULTIPLE_DAMAGE);
    // Lets characters struck by the previous throw be struck again.
    m_pending.Clear();
    ReadyRing();
    // ReadyRing keeps the points of a ring that already has its size, and a hit near an old one
    // would be taken for a repeat.
    for (m3dV& point : m_ring)
        point = m3dV{kContFar, kContFar, kContFar};
    m_ringIndex = 0;
}

// This entity is spared the damage of the throw and is entered as the shooter in the damage done
// to others.
void propPHYS_CONT::SetExcluded(entENTITY* entity) { m_excluded.Set(entity); }

bool propPHYS_CONT::WarnReceiver(propPHYS_CONT& receiver)
{
    // Passes only with the armed bit set and the sent bit clear, so each arming allows one
    // warning.
    if ((receiver.m_flags & (physCONT_WARNINGS_ARMED | physCONT_WARNING_SENT)) != physCONT_WARNINGS_ARMED)
        return false;
    const int32_t rank = GetCategoryRank();
    // Leaves before the warning is marked as sent, so a throw of higher rank can still use it.
    if (rank < receiver.m_minWarningCategory)
        return false;
    // Marked before the event goes out: a handler that arms the receiver again is not overruled,
    // and one that leads back here does not send twice.
    receiver.m_flags |= physCONT_WARNING_SENT;
    const objINSTANCE* instance = entInstanceOf(GetOwner());
    const sslOBJ_REF object = receiver.GetSslObj();
    const auto* desc = dynamic_cast<const physCONT_DESC*>(receiver.GetDesc());
    const int32_t index = !object ? -1
                          : desc && desc->GetBeforeCdtEvent() >= 0
                              ? desc->GetBeforeCdtEvent()
                              : object.GetClass().FindMember(dsSTRID("BEFORE_CDT_HAPPENED"));
    if (index >= 0) {
        const dsSTRING* texts = physHitEventTexts();
        // A rank outside 0 to 5 takes text 0 here, unlike the hit event, which takes text 5.
        dsDATA arguments[2] = {
            dsDATA::FromString(texts[rank >= 0 && rank <= 5 ? rank : 0]),
            dsDATA::FromString(instance ? instance->GetName() : texts[physHIT_TEXT_STATIC]),
        };
        object.HandleEvent(index, 2, arguments);
    }
    // The receiver's limit holds even when it has no script object or event to call.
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
    // Arming also clears the sent mark, which opens the way for one more warning; disarming leaves
    // the mark as it is.
    if (arm)
        m_flags = static_cast<uint8_t>((m_flags | physCONT_WARNINGS_ARMED) & ~physCONT_WARNING_SENT);
    else
        m_flags = static_cast<uint8_t>(m_flags & ~physCONT_WARNINGS_ARMED);
}

void propPHYS_CONT::AddCdtListener(dsSTRID name)
{
    // A name is kept once, so adding it twice does not call the handler twice per contact.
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
    // The index of the matching name becomes the lowest rank WarnReceiver accepts: the third name
    // gives 2. A null or unknown name leaves the minimum unchanged.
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
    // A second call finds the name and registers nothing. The result is true in every case, also
    // without a brand.
    if (!brand->FindDesc("phys_cont"))
        RegisterKindClass<physCONT_DESC, propPHYS_CONT>("phys_cont", "prop_base", brand,
                                                        propGetKindMask(propKIND_PHYS_CONT), &propDESC::s_classMask);
    return true;
}
