/*
 * Breaks pieces off an entity, either all at once (Explode) or one named part at a time (TearOff).
 * Init stores the inverse starting orientation of the objects that pieces replace, and SpawnGib
 * needs it to place a piece. Both paths go through SpawnGib and Throw and share m_spawned, so a
 * piece class used by one is closed to the other until ResetBody. A tear-off also makes a plug and
 * an end effect that follow the owner, then shrinks and hides the torn object. ResetBody undoes
 * the hiding and removes plugs and effects, but not the thrown pieces.
 */
#include "engine/world/ws_gibs.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_follow.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/gs_sparser_sys.h"
#include "engine/attack/dmg_damage_ref.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/damage/dmg_damage.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_cdt_items.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/phys/phys_body.h"
#include "engine/physactor/phys_prop.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/world/ws_shared_registrations.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
// The owner's entity flag that blocks the script's tear-off.
constexpr uint32_t kTearOffBlocked = 0x8;
// The gibs made so far, over the program: the first is 1.
int32_t gGibCount = 0;

void ReadString(const psSECTION& section, const char* key, dsSTRING& out) { section.GetString(key, out); }

// The seeded uniform value in [lo, hi] for the seed vector and salt.
float Rnd(const m3dV& seed, uint32_t salt, float lo, float hi) { return m3dRandomFloatAt(seed, salt, lo, hi); }

// The model-space matrix of an object: its local matrix on its parents'
// (row vectors), the chain bounded.
m3dMATR ModelMatrix(const m3dOBJECT& object)
{
    // Goes from the object up to the root, multiplying each parent on the right as row vectors
    // require. The limit of 256 steps ends the walk even if the parent links form a loop.
    m3dMATR model = object.GetLocal();
    int depth = 0;
    for (const m3dOBJECT* up = object.parent; up && depth < 256; up = up->parent, ++depth) {
        m3dMATR next;
        m3dMATR::Mul(model, up->GetLocal(), next);
        model = next;
    }
    return model;
}

physBODY* MainBodyOf(entENTITY* entity)
{
    // Each step passes a null on, so a null entity, one without a container and one without a
    // physics property all answer null.
    propCONTAINER* container = entity ? entity->GetContainer() : nullptr;
    const auto* phys = container ? dynamic_cast<const propPHYS*>(propFindPhys(container)) : nullptr;
    return phys ? phys->GetMainBody() : nullptr;
}

template <bool OWNER_TREE>
wsGIBS* GibsOf(const sslOBJ_REF& self)
{
    return propNativeTarget<wsGIBS, OWNER_TREE>(self, propGetKindMask(propKIND_GIBS));
}

dmgSIMPLE_DAMAGE SimpleDamageArg(int count, dsDATA* arguments, int index)
{
    // Answers a copy, and an empty damage when the argument is absent or holds another type, so
    // callers need no null check.
    if (count > index && arguments)
        if (const dmgSIMPLE_DAMAGE* damage = dmgSimpleDamageOf(arguments[index]))
            return *damage;
    return dmgSIMPLE_DAMAGE();
}

template <bool E>
void ExplodeBodySimple(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    if (wsGIBS* gibs = GibsOf<E>(self))
        gibs->Explode(dmgSIMPLE_DAMAGE());
    // Explode reports nothing back, so the answer is true whether or not a piece came off.
    if (result)
        *result = dsDATA::FromBool(true);
}

template <bool E>
void ExplodeBodyByDmg(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    wsGIBS* gibs = GibsOf<E>(self);
    const dmgDAMAGE* damage = count >= 1 && arguments ? dmgDamageOf(arguments[0]) : nullptr;
    // An argument that is no damage still sets off the explosion, with an empty damage; a call
    // without arguments does nothing.
    if (gibs && count >= 1)
        gibs->Explode(damage ? dmgSIMPLE_DAMAGE(*damage) : dmgSIMPLE_DAMAGE());
}

template <bool E>
void ExplodeBody(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (wsGIBS* gibs = GibsOf<E>(self); gibs && count >= 1)
        gibs->Explode(SimpleDamageArg(count, arguments, 0));
}

template <bool E>
void TearOffDmg(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    bool torn = false;
    if (wsGIBS* gibs = GibsOf<E>(self); gibs && count >= 1) {
        const dmgSIMPLE_DAMAGE damage = SimpleDamageArg(count, arguments, 0);
        const dsSTRID bone = damage.GetBoneName();
        // The bone the damage hit serves as the capsule name. The empty effect makes CoreTearOff
        // use the record's own, and the true marks the tear-off as caused by damage, which passes
        // the owner's blocking flag.
        torn = !bone.IsEmpty() && gibs->TearOff(bone.GetStr(), "", damage, true);
    }
    if (result)
        *result = dsDATA::FromBool(torn);
}

template <bool E>
void TearOff(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    bool torn = false;
    if (wsGIBS* gibs = GibsOf<E>(self)) {
        const dsSTRING capsule = count >= 1 && arguments ? arguments[0].AsString() : dsSTRING();
        const dsSTRING effect = count >= 2 && arguments ? arguments[1].AsString() : dsSTRING();
        static const dmgSIMPLE_DAMAGE kNoDamage;
        // Passes false for byDamage, so the owner's blocking flag can refuse this call. Both
        // arguments may be left out; an empty capsule name ends in false from CoreTearOff.
        torn = gibs->TearOff(capsule.CStr(), effect.CStr(), kNoDamage, false);
    }
    if (result)
        *result = dsDATA::FromBool(torn);
}

template <bool E>
void ResetBody(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (wsGIBS* gibs = GibsOf<E>(self))
        gibs->ResetBody();
}

template <bool E>
void IsHostedHere(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const wsGIBS* gibs = GibsOf<E>(self);
    if (result)
        *result = dsDATA::FromBool(gibs && gibs->IsHostedHere());
}

template <bool E>
void MPCoreTearOff(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    bool torn = false;
    // The damage is left out when the sender's could not travel.
    if (wsGIBS* gibs = GibsOf<E>(self); gibs && count >= 2 && arguments)
        torn = gibs->CoreTearOff(arguments[0].AsString().CStr(), arguments[1].AsString().CStr(),
                                 SimpleDamageArg(count, arguments, 2));
    if (result)
        *result = dsDATA::FromBool(torn);
}

void FillGibsNatives(sslNATIVE_LIST& list)
{
    // Each function is passed in two instantiations that differ just in the flag GibsOf hands to
    // propNativeTarget.
    sslAddNative(list, &ExplodeBodySimple<true>, &ExplodeBodySimple<false>, 0, "ExplodeBodySimple() : bool");
    sslAddNative(list, &ExplodeBodyByDmg<true>, &ExplodeBodyByDmg<false>, 0, "ExplodeBodyByDmg(dmg : dmgDAMAGE)");
    sslAddNative(list, &ExplodeBody<true>, &ExplodeBody<false>, 0, "ExplodeBody(dmg : dmgSIMPLE_DAMAGE)");
    sslAddNative(list, &TearOffDmg<true>, &TearOffDmg<false>, 0, "TearOffDmg(dmg : dmgSIMPLE_DAMAGE) : bool");
    sslAddNative(list, &TearOff<true>, &TearOff<false>, 0,
                 "TearOff(capsuleID : string = \"\", eeSfx : string = \"\") : bool");
    sslAddNative(list, &ResetBody<true>, &ResetBody<false>, 0, "ResetBody()");
    sslAddNative(list, &IsHostedHere<true>, &IsHostedHere<false>, 0, "IsHostedHere() : bool");
    sslAddNative(list, &MPCoreTearOff<true>, &MPCoreTearOff<false>, 0,
                 "MPCoreTearOff_(capsuleID : string, eeSfx : string, dmg : dmgSIMPLE_DAMAGE) : bool");
}

// The constant initialisation makes the list usable before any dynamic initialiser runs; its
// contents come from FillGibsNatives.
constinit sslNATIVE_LIST gGibsNatives{&FillGibsNatives};

}   // namespace

// --- records --------------------------------------------------------------------------------

void wsGIB_RECORD::Read(const psSECTION& section)
{
    // The current value is passed as the default, so a record that already holds a class, such as
    // one copied from a parent entry, can be read over without losing it.
    className = section.GetStrIdDef("className", className);
    ReadString(section, "object", object);
    ReadString(section, "tearedObj", tearedObj);
    section.GetInt("prob", prob);
    section.GetFloat("angleMin", angleMin);
    section.GetFloat("angleMax", angleMax);
    section.GetFloat("angularSpeedMin", angularSpeedMin);
    section.GetFloat("angularSpeedMax", angularSpeedMax);
    section.GetFloat("velocityMin", velocityMin);
    section.GetFloat("velocityMax", velocityMax);
    section.GetFloat("velocityYMin", velocityYMin);
    section.GetFloat("velocityYMax", velocityYMax);
    section.GetFloat("coefParentImpulse", coefParentImpulse);
}

// --- wsGIBS_DESC ----------------------------------------------------------------------------

const dsCLASS_MASK& wsGIBS_DESC::GetClassMask() const { return propGetKindMask(propKIND_GIBS); }

sslNATIVE_LIST& wsGIBS_DESC::Natives() const { return gGibsNatives; }

const wsTEAR_OFF_ENTRY* wsGIBS_DESC::FindTearOff(dsSTRID name) const
{
    for (const wsTEAR_OFF_ENTRY& entry : tearingOff)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

void wsGIBS_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    const dsDATA list = section.GetValue("gibbing");
    psSECTION records;
    // The section form appends to the records already held, while the array form below sets the
    // count to its own. With 2 records present, a section of 3 ends with 5 and an array of 3 ends
    // with 3.
    if (psDataToSection(list, records)) {
        for (int i = 0; i < records.Count(); ++i) {
            psSECTION one;
            if (!psDataToSection(records.GetValueAt(i), one))
                continue;
            wsGIB_RECORD record;
            record.Read(one);
            gibbing.Push(record);
        }
    } else if (const psARRAY array = section.GetArray("gibbing"); !list.IsEmpty()) {
        gibbing.Resize(array.Count());
        for (int i = 0; i < array.Count(); ++i)
            if (const psSECTION one = array.GetSection(i); !one.IsNull())
                gibbing[i].Read(one);
    }

    // Entries are merged by name: a known name has its record read over in place, and a new name
    // gets an entry of its own.
    const psSECTION table = section.GetSectionDef("tearing_off");
    for (int i = 0; i < table.Count(); ++i) {
        psSECTION one;
        if (!psDataToSection(table.GetValueAt(i), one))
            continue;
        const dsSTRID name = table.GetKeyName(i);
        int at = -1;
        for (int k = 0; k < tearingOff.Count() && at < 0; ++k)
            if (tearingOff[k].name == name)
                at = k;
        if (at < 0) {
            wsTEAR_OFF_ENTRY entry;
            entry.name = name;
            dsSTRING parent;
            // The parent is looked up among the entries held so far, so it must be inherited or
            // stand earlier in the table. Its whole record is copied first and the keys of this
            // section then override it. A name that already has an entry does not look at its
            // parent.
            if (one.GetString("parent", parent))
                if (const wsTEAR_OFF_ENTRY* from = FindTearOff(dsSTRID(parent.CStr(), true)))
                    entry.record = from->record;
            at = tearingOff.Push(entry);
        }
        // Taken after the Push above, since growing the list may move its elements.
        wsTEAR_OFF_RECORD& record = tearingOff[at].record;
        psSECTION gib;
        if (one.ReadSection("gib", gib))
            record.gib.Read(gib);
        ReadString(one, "ee", record.ee);
        ReadString(one, "plug", record.plug);
        one.GetFloat("plugScale", record.plugScale);
        one.GetFloat("offsetX", record.offsetX);
    }
}

// --- wsGIBS ---------------------------------------------------------------------------------

wsGIBS::~wsGIBS() = default;

const wsGIBS_DESC* wsGIBS::GibsDesc() const { return dynamic_cast<const wsGIBS_DESC*>(GetDesc()); }

bool wsGIBS::Init()
{
    if (!propENT::Init())
        return false;
    if (const wsGIBS_DESC* desc = GibsDesc()) {
        auto* owner = dynamic_cast<entENTITY*>(GetOwner());
        // Tearing off finds parts by their collision items, so these are built just for owners
        // whose description has tear-off entries.
        if (objINSTANCE* instance = owner ? owner->GetInstance() : nullptr; instance && !desc->tearingOff.IsEmpty())
            instance->BuildCollisionItems();
        // Runs at start-up, before any HideTorn can shrink an object, so the stored matrices
        // describe the untouched pose.
        for (const wsGIB_RECORD& record : desc->gibbing)
            Prepare(record);
        for (const wsTEAR_OFF_ENTRY& entry : desc->tearingOff)
            Prepare(entry.record.gib);
    }
    return true;
}

void wsGIBS::Prepare(const wsGIB_RECORD& record)
{
    auto* owner = dynamic_cast<entENTITY*>(GetOwner());
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    // Several records may name the same object; one stored matrix serves them all.
    if (record.className.IsEmpty() || record.object.IsEmpty() || !instance || FindPrepared(record.object.CStr()))
        return;
    const m3dOBJECT* object = instance->FindObject(record.object.CStr());
    if (!object)
        return;
    PREPARED prepared;
    prepared.name = record.object;
    // A matrix that cannot be inverted leaves the object unprepared, and SpawnGib then makes no
    // piece for it.
    if (ModelMatrix(*object).Invert(prepared.matrix) == 0)
        return;
    // With the translation cleared, multiplying by the object's world matrix leaves that matrix's
    // position unchanged. Only the turn since start-up is added: an object still in its starting
    // pose gives the piece the instance's own orientation.
    prepared.matrix.m[3][0] = prepared.matrix.m[3][1] = prepared.matrix.m[3][2] = 0.0f;
    int at = 0;
    // Finds the insertion point that keeps the list in strcmp order of the names.
    while (at < m_prepared.Count() && std::strcmp(m_prepared[at].name.CStr(), prepared.name.CStr()) < 0)
        ++at;
    m_prepared.Insert(at, prepared);
}

const wsGIBS::PREPARED* wsGIBS::FindPrepared(const char* name) const
{
    for (const PREPARED& prepared : m_prepared)
        if (std::strcmp(prepared.name.CStr(), name) == 0)
            return &prepared;
    return nullptr;
}

void wsGIBS::Term()
{
    // Done while the base property is still up, so plugs and end effects do not outlive the
    // property that made them.
    RemoveMade();
    propENT::Term();
}

entENTITY* wsGIBS::SpawnGib(const wsGIB_RECORD& record, const dmgSIMPLE_DAMAGE&)
{
    if (record.className.IsEmpty())
        return nullptr;
    // The chance is in percent: with a prob of 25 a draw of 24 goes on and a draw of 25 makes
    // nothing. A prob of 100 always passes and 0 never does.
    if (m3dGlobalRand().NextIntRange(0, 99) >= record.prob)
        return nullptr;
    auto* owner = dynamic_cast<entENTITY*>(GetOwner());
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    m3dOBJECT* object = instance ? instance->FindObject(record.object.CStr()) : nullptr;
    const PREPARED* prepared = object ? FindPrepared(record.object.CStr()) : nullptr;
    if (!prepared)
        return nullptr;
    // The object's world matrix: its model-space matrix on the instance's.
    m3dMATR placed;
    instance->GetMatrix(placed);
    m3dMATR world;
    m3dMATR::Mul(ModelMatrix(*object), placed, world);
    // Scale is dropped so that the scale of the instance or its objects does not end up in the
    // piece's placement.
    world.RemoveScale();
    entINST_PARAMS params;
    // Inverse starting orientation times current world matrix: the piece's model takes the turn
    // the object made since Init and stands at the object's present position.
    m3dMATR::Mul(prepared->matrix, world, params.matrix);
    char name[256];
    // The running number keeps names apart even for owners of the same name. It also advances when
    // the sparser refuses the piece below, so numbers can be skipped.
    std::snprintf(name, sizeof(name), "gib_%i_%s", ++gGibCount, instance->GetName().CStr());
    params.name = dsSTRING(name);
    const m3dV at{params.matrix.m[3][0], params.matrix.m[3][1], params.matrix.m[3][2]};
    gsSPARSER_SYS* sparser = gsSPARSER_SYS::GetInstance();
    // Asked before the entity exists, so a refusal leaves nothing to remove; a piece that is made
    // is reported to the sparser afterwards.
    if (sparser && !sparser->MayAddNear(record.className, at))
        return nullptr;
    entENTITY* gib = entCreateEntity(objGetScene(), record.className.GetStr(), "", &params, 0);
    if (gib && sparser)
        sparser->AddObject(gib, 0);
    return gib;
}

// Does nothing here; MakeEndEffect calls it once the effect follows its object and is in the list
// that RemoveMade clears.
void wsGIBS::OnEndEffectCreated(entENTITY*) {}

void wsGIBS::ApplyGibVelocity(physBODY* body, const m3dV& linear, const m3dV& angular)
{
    if (!body)
        return;
    body->SetLinearVelocity(linear);
    body->SetAngularVelocity(angular);
}

void wsGIBS::ThrowVelocities(const wsGIB_RECORD& record, const m3dV& position, const m3dV& centre, m3dV& linear,
                             m3dV& angular)
{
    m3dV seed;
    m3dGlobalRand().NextDir(seed);
    // One random vector seeds the whole throw. The later draws use this seed with different salts,
    // so speed, tilt and spin do not repeat one another's value.
    seed = seed * 1000.0f;
    m3dV d = position - centre;
    // The throw points away from the owner's centre; a piece exactly at the centre has no such
    // direction and goes straight up.
    if (!d.Normalize())
        d = m3dV{0.0f, 1.0f, 0.0f};
    m3dV tilted;
    m3dRandomDirInConeAt(seed, d, Rnd(seed, 1, record.angleMin, record.angleMax), tilted, 11);
    linear = tilted * Rnd(seed, 7, record.velocityMin, record.velocityMax);
    // The absolute value is taken after the extra vertical speed is added, so no piece starts
    // downwards: -3 with 1 added gives -2 and becomes 2.
    linear.y = std::fabs(linear.y + Rnd(seed, 13, record.velocityYMin, record.velocityYMax));
    m3dV spin{Rnd(seed, 3, -0.5f, 0.5f), Rnd(seed, 5, -0.5f, 0.5f), Rnd(seed, 8, -0.5f, 0.5f)};
    spin.NormalizeOrUp();
    // The record's spin limits are in degrees and the body's in radians, so 180 becomes about
    // 3.14.
    angular = spin * Rnd(seed, 2, record.angularSpeedMin * kDegToRad, record.angularSpeedMax * kDegToRad);
    ClampThrow(linear, angular);
}

void wsGIBS::ClampThrow(m3dV& linear, m3dV& angular)
{
    // Scales the whole vector, which keeps its direction: a throw at twice MAX_SPEED is halved in
    // each component. Slower ones are left as they are.
    const float speed = linear.Length();
    if (speed > MAX_SPEED)
        linear = linear * (MAX_SPEED / speed);
    const float spin = angular.Length();
    if (spin > MAX_SPIN)
        angular = angular * (MAX_SPIN / spin);
}

void wsGIBS::Throw(const wsGIB_RECORD& record, entENTITY* gib)
{
    physBODY* body = MainBodyOf(gib);
    auto* owner = dynamic_cast<entENTITY*>(GetOwner());
    // A null piece gives a null body, and the body is tested first, so gib is not dereferenced in
    // that case.
    if (!body || !owner || !owner->GetInstance() || !gib->GetInstance())
        return;
    m3dV position;
    gib->GetInstance()->GetPos(position);
    m3dV centre;
    owner->GetInstance()->GetCenter(centre);
    m3dV linear;
    m3dV angular;
    ThrowVelocities(record, position, centre, linear, angular);
    ApplyGibVelocity(body, linear, angular);
}

void wsGIBS::Explode(const dmgSIMPLE_DAMAGE& damage)
{
    const wsGIBS_DESC* desc = GibsDesc();
    if (!desc || !dynamic_cast<entENTITY*>(GetOwner()))
        return;
    for (const wsGIB_RECORD& record : desc->gibbing) {
        // A class already thrown or torn off is skipped, and so is a second record with the same
        // class in this list. A failed draw is not recorded, so the next explosion tries that
        // record again.
        bool spawned = false;
        for (const dsSTRID& id : m_spawned)
            spawned = spawned || id == record.className;
        if (spawned)
            continue;
        if (entENTITY* gib = SpawnGib(record, damage)) {
            Throw(record, gib);
            m_spawned.Push(record.className);
        }
    }
}

bool wsGIBS::IsHostedHere() const
{
    const propSYNCABLE_ENTITY* syncable = mpFindSyncableEntity(GetOwner());
    // An owner that is not synchronised, or whose synchronisation is inactive, counts as hosted
    // here, so it can be torn locally.
    return !syncable || !syncable->IsActive() || syncable->IsHostedHere();
}

bool wsGIBS::TearOff(const char* capsule, const char* effect, const dmgSIMPLE_DAMAGE& damage, bool byDamage)
{
    const auto* owner = dynamic_cast<const entENTITY*>(GetOwner());
    // The flag stops tear-offs asked for by script; those caused by damage go through.
    if (!byDamage && owner && (owner->GetEntityFlags() & kTearOffBlocked))
        return false;
    // A synchronised owner is torn on the machine that hosts it, which
    // repeats the tear-off on the others ("MPCoreTearOff_").
    propSYNCABLE_ENTITY* syncable = mpFindSyncableEntity(GetOwner());
    if (!syncable)
        return CoreTearOff(capsule, effect, damage);
    if (!IsHostedHere())
        return false;
    dsREF_VECTOR::REF arguments = dsREF_VECTOR::REF::Create();
    // Null names travel as empty texts, which CoreTearOff treats the same way as null.
    arguments->Append(dsDATA::FromString(dsSTRING(capsule ? capsule : "")));
    arguments->Append(dsDATA::FromString(dsSTRING(effect ? effect : "")));
    arguments->Append(dmgMakeSimpleDamageValue(damage));
    // A damage without a wire form leaves the others an empty one.
    if (!syncable->IssueScriptEvent(propSCRIPT_EVENT_OTHERS, "MPCoreTearOff_", arguments)) {
        // With the damage removed the receivers get two arguments, and MPCoreTearOff then fills in
        // an empty damage.
        arguments->Pop();
        syncable->IssueScriptEvent(propSCRIPT_EVENT_OTHERS, "MPCoreTearOff_", arguments);
    }
    // The answer is the local result; the event to the others has been issued whatever it turns
    // out to be.
    return CoreTearOff(capsule, effect, damage);
}

// The owner's model object an item covers: by node index in the
// instance's table, else the first node of the tree with that index.
static m3dOBJECT* wsGIBS_ItemObject(const objINSTANCE& instance, int32_t index)
{
    if (index < 0)
        return nullptr;
    if (m3dOBJECT* object = instance.GetObject(index))
        return object;
    m3dOBJECT* found = nullptr;
    m3dOBJECT::Walk(instance.GetRootObject(), [&](m3dOBJECT* node) {
        if (node->nodeIndex == index)
            found = node;
        return found == nullptr;
    });
    return found;
}

int32_t wsGIBS::FindTornItem(const objINSTANCE& instance, const char* capsule, const wsTEAR_OFF_ENTRY*& entry,
                             m3dOBJECT*& object) const
{
    const wsGIBS_DESC* desc = GibsDesc();
    const cdtINSTANCE_ITEMS* items = instance.GetCollisionItems();
    if (!desc || !items)
        return -1;
    dsVECTOR<int32_t> matched;
    // One capsule name can match several items. They are tried in order until one has both an
    // entry and a usable object.
    items->Collect(capsule, matched);
    for (int32_t first : matched) {
        // Along the links to the first item with an entry; a chain is at
        // most as long as there are items.
        int32_t item = first;
        const wsTEAR_OFF_ENTRY* found = nullptr;
        // Moves on only while no entry is found, so item ends at the item that owns the entry. If
        // item 5 has none and links to item 3, which has one, the part torn is item 3 with its
        // object. The step limit ends a chain that loops.
        for (int32_t step = 0; item >= 0 && step < items->Count() && !found; ++step) {
            found = desc->FindTearOff(items->GetDesc(item)->name);
            if (!found)
                item = items->GetNext(item);
        }
        if (!found)
            continue;
        m3dOBJECT* node = wsGIBS_ItemObject(instance, items->GetDesc(item)->objectIndex);
        if (!node)
            continue;
        // An entry can be tied to one object by name. On a mismatch the next matched item is
        // tried, not the rest of this chain.
        if (!found->record.gib.tearedObj.IsEmpty() &&
            std::strcmp(found->record.gib.tearedObj.CStr(), node->GetName()) != 0)
            continue;
        // The two outputs are written just on success, so callers must test the returned index
        // before using them.
        entry = found;
        object = node;
        return item;
    }
    return -1;
}

// The next name of the counter's form that no instance of the scene has
// yet: other parts of the game name their entities "ee_N" too.
static void wsGIBS_FreeName(char* out, size_t size, const char* form, int32_t& counter)
{
    const objSCENE* scene = objGetScene();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The counter belongs to the caller and keeps its value between calls, so used numbers are
        // not tried again. From 4, with "plug_5" taken, the result is "plug_6" and the counter
        // stays at 6. After 1,000 taken names the last one tried is left in out.
        std::snprintf(out, size, form, ++counter);
        if (!scene || !scene->FindInstance(out))
            return;
    }
}

void wsGIBS::MakePlug(entENTITY* owner, m3dOBJECT* object, const wsTEAR_OFF_RECORD& record)
{
    static int32_t plugCount = 0;
    char name[64];
    wsGIBS_FreeName(name, sizeof(name), "plug_%i", plugCount);
    entINST_PARAMS params;
    // Starts at the object's world matrix, which is why CoreTearOff updates the instance before
    // calling this.
    params.matrix = object->GetWorld();
    params.name = dsSTRING(name);
    entENTITY* plug = entCreateEntity(objGetScene(), record.plug.CStr(), "", &params, 0);
    if (!plug)
        return;
    // An offset this close to zero counts as none and takes the plain link; otherwise the plug is
    // held shifted along the object's x axis.
    if (std::fabs(record.offsetX) < 1e-6f) {
        plug->GetFollowLink().FollowEntity(owner, object, false);
    } else {
        m3dMATR offset;
        offset.SetIdentity();
        offset.SetTranslation(record.offsetX, 0.0f, 0.0f);
        plug->GetFollowLink().FollowEntityOffset(owner, object, offset);
    }
    if (objINSTANCE* instance = plug->GetInstance())
        instance->SetScale(record.plugScale, record.plugScale, record.plugScale, true);
    // Held weakly, so a plug removed elsewhere reads as null in RemoveMade instead of dangling.
    m_plugs.Push(dsWEAK_REF<entENTITY>(plug));
}

void wsGIBS::MakeEndEffect(entENTITY* owner, m3dOBJECT* object, const char* className)
{
    static int32_t effectCount = 0;
    char name[64];
    wsGIBS_FreeName(name, sizeof(name), "ee_%i", effectCount);
    const m3dMATR& world = object->GetWorld();
    const m3dV at{world.m[3][0], world.m[3][1], world.m[3][2]};
    // The effect points from the parent object to the torn one, along the limb. With the parent at
    // (0,1,0) and the object at (0,1,2) that is (0,0,1). Without a parent, or when both stand at
    // the same point, it points up.
    m3dV along{0.0f, 1.0f, 0.0f};
    if (object->parent) {
        const m3dMATR& up = object->parent->GetWorld();
        m3dV d = at - m3dV{up.m[3][0], up.m[3][1], up.m[3][2]};
        if (d.Normalize())
            along = d;
    }
    entINST_PARAMS params;
    params.matrix.SetDirUp(at, along);
    params.name = dsSTRING(name);
    entENTITY* effect = entCreateEntity(objGetScene(), className, "", &params, 0);
    if (!effect)
        return;
    // It follows the object from where it was made.
    effect->GetFollowLink().FollowEntity(owner, object, true);
    m_endEffects.Push(dsWEAK_REF<entENTITY>(effect));
    OnEndEffectCreated(effect);
}

void wsGIBS::HideTorn(m3dOBJECT* object)
{
    m3dMATR& local = object->AllocLocalMatrix();
    // The three axis rows shrink and the translation row stays, so the object keeps its place. Its
    // children shrink with it, as their matrices are built on this one.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            local.m[row][col] *= TORN_SCALE;
    HIDDEN hidden;
    // Keeps the name and not the pointer; ResetBody looks the object up again and skips it when it
    // is gone.
    hidden.object = dsSTRING(object->GetName());
    // Must be read before the flags change below. Shown alone gives 1, changed alone 2 and both 3;
    // ResetBody restores the two bits from this.
    hidden.previous = uint8_t(((object->flags64[0] & TORN_STATE_SHOWN) ? 1 : 0) |
                              ((object->flags64[0] & TORN_STATE_CHANGED) ? 2 : 0));
    object->MarkMatrixChanged();
    m3dOBJECT::SetFlagsOn(object, TORN_HIDE_FLAGS);
    object->flags64[0] = (object->flags64[0] & ~TORN_STATE_SHOWN) | TORN_STATE_CHANGED;
    if (objINSTANCE* instance = object->instance)
        instance->SetDirty(objDIRTY_TREE | objDIRTY_ANIMATED);
    m_hidden.Push(hidden);
}

bool wsGIBS::CoreTearOff(const char* capsule, const char* effect, const dmgSIMPLE_DAMAGE& damage)
{
    auto* owner = dynamic_cast<entENTITY*>(GetOwner());
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    if (!instance || !capsule || !*capsule)
        return false;
    const wsTEAR_OFF_ENTRY* entry = nullptr;
    m3dOBJECT* object = nullptr;
    const int32_t item = FindTornItem(*instance, capsule, entry, object);
    // Without an item, entry is still null, so this return has to come before its record is used.
    if (item < 0)
        return false;
    const wsTEAR_OFF_RECORD& record = entry->record;
    // A class already used blocks the tear-off, even for another part that would give the same
    // class, until ResetBody clears the list.
    for (const dsSTRID& id : m_spawned)
        if (id == record.gib.className)
            return false;
    // Recorded before SpawnGib draws its chance, unlike in Explode: the part is hidden even when
    // no piece appears, so it must not be torn twice.
    m_spawned.Push(record.gib.className);
    // The plug and the end effect read the object's world matrix next, so pending changes are
    // worked in first.
    instance->Update(objDIRTY_MATRIX | objDIRTY_TREE);
    if (!record.plug.IsEmpty())
        MakePlug(owner, object, record);
    // An effect named by the caller wins over the record's; with both empty no effect is made.
    const char* effectClass = effect && *effect ? effect : record.ee.CStr();
    if (effectClass && *effectClass)
        MakeEndEffect(owner, object, effectClass);
    // Has to come before HideTorn, which shrinks the local matrix that SpawnGib reads to place the
    // piece.
    if (entENTITY* gib = SpawnGib(record.gib, damage))
        Throw(record.gib, gib);
    HideTorn(object);
    cdtINSTANCE_ITEMS* items = instance->GetCollisionItems();
    // Collision is switched off for the whole part the item belongs to, and just when the item is
    // marked removable.
    if (const cdtINSTANCE_ITEM_DESC* desc = items ? items->GetDesc(item) : nullptr; desc && desc->removable)
        items->SetPartOff(desc->partIndex);
    return true;
}

void wsGIBS::RemoveMade()
{
    for (dsVECTOR<dsWEAK_REF<entENTITY>>* list : {&m_plugs, &m_endEffects}) {
        // Entities already gone read as null and are passed over. Thrown pieces are in neither
        // list, so they stay in the world.
        for (dsWEAK_REF<entENTITY>& made : *list)
            if (entENTITY* entity = made.Get())
                iaMANAGER::Get().RemoveObject(entity, nullptr);
        list->Clear();
    }
}

void wsGIBS::ResetBody()
{
    RemoveMade();
    auto* owner = dynamic_cast<entENTITY*>(GetOwner());
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    for (const HIDDEN& hidden : m_hidden) {
        m3dOBJECT* object = instance ? instance->FindObject(hidden.object.CStr()) : nullptr;
        if (!object)
            continue;
        // Reverses HideTorn's shrink on the same three rows. The two scale factors must multiply
        // to 1, or each tear and reset would change the object's size.
        m3dMATR& local = object->AllocLocalMatrix();
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                local.m[row][col] *= RESTORE_SCALE;
        object->MarkMatrixChanged();
        instance->SetDirty(objDIRTY_POSE | objDIRTY_TREE);
        m3dOBJECT::SetFlagsOff(object, TORN_HIDE_FLAGS);
        // HideTorn cleared the shown bit and set the changed bit, so the first is put back if it
        // was on and the second cleared if it was off. A stored 1 ends shown and unchanged; a
        // stored 3 ends with both set.
        if (hidden.previous & 1)
            object->flags64[0] |= TORN_STATE_SHOWN;
        if (!(hidden.previous & 2))
            object->flags64[0] &= ~TORN_STATE_CHANGED;
    }
    m_hidden.Clear();
    // Opens the classes to Explode and TearOff again. Both lists are emptied even when the owner
    // has no instance.
    m_spawned.Clear();
    if (cdtINSTANCE_ITEMS* items = instance ? instance->GetCollisionItems() : nullptr)
        items->RestoreParts();
}

// --- registration ---------------------------------------------------------------------------

bool wsRegisterGibs()
{
    BRAND_KIND* brand = propGetBrand();
    // No property registry yet counts as success, as there is nothing to register in; a registry
    // without the base class "prop_ent" is a failure.
    if (!brand || !brand->FindDesc("prop_ent"))
        return !brand;
    if (!brand->FindDesc("gibs"))
        RegisterKindClass<wsGIBS_DESC, wsGIBS>("gibs", "prop_ent", brand, propGetKindMask(propKIND_GIBS),
                                               &propENT_DESC::s_classMask);
    // The class is looked up again, so the answer reflects what the registry holds, also when an
    // earlier call registered it.
    return brand->FindDesc("gibs") != nullptr;
}
