/*
 * Exposes the damage record and the sorted id set to scripts and moves damages in and out of
 * script values. Free functions that take the object first are wrapped in static member tables,
 * and the name tables of each type point into those. The first call of a type getter registers
 * type and members once; wrapping and unwrapping a damage go through that getter, so they work
 * before the script names exist. The names themselves are entered by atkRegisterDamageScriptTypes,
 * which needs a running script system for that step.
 */
#include "engine/attack/dmg_damage_ref.h"

#include <mutex>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/attack/dmg_hit_strength.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/ds/ds_optable.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

// A method whose function takes the object first.
template <bool isConst, class R, class... A>
using DAMAGE_METHOD = ds_data_call::FreeHandler<isConst, dmgDAMAGE, R, A...>;
template <bool isConst, class R, class... A>
using FLAGS_METHOD = ds_data_call::FreeHandler<isConst, dmgSTRID_FLAGS, R, A...>;

class DAMAGE_AMOUNT_PROPERTY final : public ds_data::REF_PROPERTY<dmgDAMAGE> {
public:
    // A null object or result leaves the result untouched, while Set reports the same case by
    // returning false.
    void Get(const dmgDAMAGE* object, dsDATA* result) const override
    {
        if (object && result)
            result->AssignFloat(object->amount);
    }
    bool Set(dmgDAMAGE* object, const dsDATA* value) const override
    {
        if (!object || !value)
            return false;
        object->amount = value->AsFloat();
        return true;
    }
};

// The entity whose script object this is; null for null and for objects
// whose native is no entity.
entENTITY* DamageEntityOf(const sslOBJ_REF& object)
{
    // The untyped pointer has to become an iaIACTOR again first, since dynamic_cast cannot start
    // from void; the dynamic_cast then gives null for an actor that is no entity.
    void* native = object ? object.GetNative() : nullptr;
    // Script objects' natives are actors.
    return native ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(native)) : nullptr;
}

// Entity: refer to it; null: clear; anything else: unchanged.
void DamageSetReference(dsWEAK_REF<entENTITY>& reference, const sslOBJ_REF& object)
{
    // Null is tested before the entity lookup, because the lookup answers null both for a null
    // object and for a non-entity, and only the first may clear the reference.
    if (!object) {
        reference.Release();
        return;
    }
    if (entENTITY* entity = DamageEntityOf(object))
        reference.Set(entity);
}

sslOBJ_REF DamageScriptObjectOf(const dsWEAK_REF<entENTITY>& reference)
{
    // The weak reference is resolved on each call, so an entity that has gone yields a null script
    // object instead of a stale pointer.
    const entENTITY* alive = reference.Get();
    return alive ? alive->GetSslObj() : sslOBJ_REF();
}

dsSTRING IdText(dsSTRID id) { return id.IsValid() ? dsSTRING(id.GetStr()) : dsSTRING(); }

dsSTRING DamageBone(dmgDAMAGE& damage) { return damage.GetBone(); }
dsSTRING DamageType(dmgDAMAGE& damage) { return damage.type ? damage.type->GetName() : dsSTRING(); }
void DamageSetType(dmgDAMAGE& damage, dsSTRING name)
{
    const dmgREGISTRY& registry = dmgREGISTRY::Get();
    // A misspelled name therefore turns the damage into the default type; the type pointer is
    // never overwritten with null here.
    const dmgTYPE* type = registry.FindType(name.CStr());
    if (!type)
        type = registry.DefaultType();
    if (type)
        damage.type = type;
}
void DamageSetSourceEntity(dmgDAMAGE& damage, sslOBJ_REF object)
{
    // Writes the same shooter field as DamageSetShooter, but a null object does not clear it.
    if (entENTITY* entity = DamageEntityOf(object))
        damage.params.shooter.Set(entity);
}
void DamageSetShooter(dmgDAMAGE& damage, sslOBJ_REF object) { DamageSetReference(damage.params.shooter, object); }
void DamageSetSender(dmgDAMAGE& damage, sslOBJ_REF object) { DamageSetReference(damage.params.sender, object); }
sslOBJ_REF DamageGetShooter(dmgDAMAGE& damage) { return DamageScriptObjectOf(damage.params.shooter); }
sslOBJ_REF DamageGetSender(dmgDAMAGE& damage) { return DamageScriptObjectOf(damage.params.sender); }
dsSTRING DamageGetGunType(dmgDAMAGE& damage) { return damage.GetGunType(); }
void DamageSetGunType(dmgDAMAGE& damage, dsSTRING name)
{
    damage.params.typeGun = name.IsEmpty() ? dsSTRID() : dsSTRID(name.CStr());
}
bool DamageIsDirectHit(dmgDAMAGE& damage) { return damage.params.isDirectHit; }
bool DamageIsDerivedFrom(dmgDAMAGE& damage, dsSTRING name) { return damage.IsDerivedFrom(name.CStr()); }

// One function serves all damages; while it is null, GetHitMaterial answers with an empty string.
dmgHIT_MATERIAL_NAMER gHitMaterialNamer = nullptr;
dsSTRING DamageGetHitMaterial(dmgDAMAGE& damage)
{
    return gHitMaterialNamer ? gHitMaterialNamer(damage.params) : dsSTRING();
}

// The first template argument says whether a method is const. A method that changes the damage
// must pass false, or a script could call it on a read-only value lent by dmgLendDamageValue.
struct DAMAGE_MEMBERS {
    DAMAGE_AMOUNT_PROPERTY amount;
    DAMAGE_METHOD<true, dsSTRING> bone{&DamageBone};
    DAMAGE_METHOD<true, dsSTRING> type{&DamageType};
    DAMAGE_METHOD<false, void, dsSTRING> setType{&DamageSetType};
    DAMAGE_METHOD<false, void, sslOBJ_REF> setSourceEntity{&DamageSetSourceEntity};
    DAMAGE_METHOD<false, void, sslOBJ_REF> setShooter{&DamageSetShooter};
    DAMAGE_METHOD<false, void, sslOBJ_REF> setSender{&DamageSetSender};
    DAMAGE_METHOD<true, sslOBJ_REF> getShooter{&DamageGetShooter};
    DAMAGE_METHOD<true, sslOBJ_REF> getSender{&DamageGetSender};
    DAMAGE_METHOD<true, dsSTRING> getGunType{&DamageGetGunType};
    DAMAGE_METHOD<false, void, dsSTRING> setGunType{&DamageSetGunType};
    DAMAGE_METHOD<true, bool> isDirectHit{&DamageIsDirectHit};
    DAMAGE_METHOD<true, bool, dsSTRING> isDerivedFrom{&DamageIsDerivedFrom};
    DAMAGE_METHOD<true, dsSTRING> getHitMaterial{&DamageGetHitMaterial};
};

void RegisterDamageType()
{
    ds_data::dsDATA_TYPE_IMPL<dmgDAMAGE_REF>::Register();
    // Static because the name tables are given addresses into it, which must stay valid after this
    // function returns.
    static const DAMAGE_MEMBERS members;
    ds_data::RefProperties<dmgDAMAGE>().Add(dsSTRID("amount"), &members.amount);
    auto& methods = ds_data::RefMethods<dmgDAMAGE>();
    methods.Add(dsSTRID("Bone"), &members.bone);
    methods.Add(dsSTRID("Type"), &members.type);
    methods.Add(dsSTRID("SetType"), &members.setType);
    methods.Add(dsSTRID("SetSourceEntity"), &members.setSourceEntity);
    methods.Add(dsSTRID("SetShooter"), &members.setShooter);
    methods.Add(dsSTRID("SetSender"), &members.setSender);
    methods.Add(dsSTRID("GetShooter"), &members.getShooter);
    methods.Add(dsSTRID("GetSender"), &members.getSender);
    methods.Add(dsSTRID("GetGunType"), &members.getGunType);
    methods.Add(dsSTRID("SetGunType"), &members.setGunType);
    methods.Add(dsSTRID("IsDirectHit"), &members.isDirectHit);
    methods.Add(dsSTRID("IsDerivedFrom"), &members.isDerivedFrom);
    methods.Add(dsSTRID("GetHitMaterial"), &members.getHitMaterial);
}

// An empty script string becomes the default, invalid id, so the three callers below treat it
// alike.
dsSTRID FlagsIdOf(const dsSTRING& text) { return text.IsEmpty() ? dsSTRID() : dsSTRID(text.CStr()); }
bool FlagsIs(dmgSTRID_FLAGS& flags, dsSTRING id) { return flags.Is(FlagsIdOf(id)); }
void FlagsSet(dmgSTRID_FLAGS& flags, dsSTRING id) { flags.Set(FlagsIdOf(id)); }
void FlagsClear(dmgSTRID_FLAGS& flags, dsSTRING id) { flags.Clear(FlagsIdOf(id)); }
dsSTRING FlagsGetStr(dmgSTRID_FLAGS& flags) { return flags.GetStr(); }

struct FLAGS_MEMBERS {
    FLAGS_METHOD<true, bool, dsSTRING> is{&FlagsIs};
    FLAGS_METHOD<false, void, dsSTRING> set{&FlagsSet};
    FLAGS_METHOD<false, void, dsSTRING> clear{&FlagsClear};
    FLAGS_METHOD<true, dsSTRING> getStr{&FlagsGetStr};
};

void RegisterFlagsType()
{
    ds_data::dsDATA_TYPE_IMPL<dmgSTRID_FLAGS_REF>::Register();
    static const FLAGS_MEMBERS members;
    auto& methods = ds_data::RefMethods<dmgSTRID_FLAGS>();
    methods.Add(dsSTRID("Is"), &members.is);
    methods.Add(dsSTRID("Set"), &members.set);
    methods.Add(dsSTRID("Clear"), &members.clear);
    methods.Add(dsSTRID("GetStr"), &members.getStr);
}

// The place of the id in the sorted ids: its index, or where it belongs.
int32_t FlagsLowerBound(const dsVECTOR<dsSTRID>& ids, dsSTRID id)
{
    // Binary search over ids ordered by the address of their text, not by spelling, so the set is
    // not alphabetical. With three ids of which two sort before the new one, mid 1 moves lo to 2,
    // mid 2 moves hi to 2, and the result is 2.
    int32_t lo = 0;
    int32_t hi = ids.Count();
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (ids[mid].GetStr() < id.GetStr())
            lo = mid + 1;
        else
            hi = mid;
    }
    // Equals the count when all ids sort before this one, so callers compare it with the count
    // before they read the element.
    return lo;
}

void DamageEnterScriptType(const char* text, const dsDATA_TYPE& type)
{
    sslSystem* system = sslGetSystem();
    // A name already taken keeps its first type, so calling the registration again changes nothing
    // here.
    const dsSTRID name(text);
    if (system && !system->FindType(name))
        system->RegisterType(name, &type);
}

// Between the compact damage and the damage record: success, nothing written.
int DamageConvertNothing(const void*, void*) { return 1; }

dsDATA DamageWrapped(dmgDAMAGE_REF handle)
{
    dsDATA value;
    // Asking for the type registers it on first use, before the value refers to it.
    value.AssignTyped(&dmgGetRefDamageType(), &handle);
    return value;
}

}   // namespace

void dmgSetHitMaterialNamer(dmgHIT_MATERIAL_NAMER namer) { gHitMaterialNamer = namer; }

bool dmgSTRID_FLAGS::Is(dsSTRID id) const
{
    // The search lands on the id itself or on the first one after it, so one comparison decides.
    const int32_t at = FlagsLowerBound(ids, id);
    return at < ids.Count() && ids[at] == id;
}

void dmgSTRID_FLAGS::Set(dsSTRID id)
{
    const int32_t at = FlagsLowerBound(ids, id);
    if (at < ids.Count() && ids[at] == id)
        return;
    // Inserting at the found place keeps the order that the search in Is, Set and Clear relies on;
    // appending to ids directly would break all three.
    ids.Insert(at, id);
}

void dmgSTRID_FLAGS::Clear(dsSTRID id)
{
    const int32_t at = FlagsLowerBound(ids, id);
    if (at < ids.Count() && ids[at] == id)
        ids.Erase(at);
}

dsSTRING dmgSTRID_FLAGS::GetStr() const
{
    // The separator goes before each text but the first: two ids "a" and "b" give "a__b", and an
    // empty set gives an empty string.
    dsSTRING text;
    for (int32_t i = 0; i < ids.Count(); ++i) {
        if (i > 0)
            text += "__";
        text += IdText(ids[i]);
    }
    return text;
}

const dsDATA_TYPE& dmgGetRefDamageType()
{
    static std::once_flag once;
    std::call_once(once, RegisterDamageType);
    return ds_data::dsDATA_TYPE_IMPL<dmgDAMAGE_REF>::Instance();
}

const dsDATA_TYPE& dmgGetRefStridFlagsType()
{
    static std::once_flag once;
    std::call_once(once, RegisterFlagsType);
    return ds_data::dsDATA_TYPE_IMPL<dmgSTRID_FLAGS_REF>::Instance();
}

dsDATA dmgMakeDamageValue(const dmgDAMAGE& damage)
{
    // The handle owns a heap copy, so later changes to the caller's damage do not reach the
    // script.
    return DamageWrapped(dmgDAMAGE_REF::Wrap(new dmgDAMAGE(damage), dsREF_OWNED));
}

dsDATA dmgLendDamageValue(const dmgDAMAGE& damage)
{
    // Nothing is copied. The cast only satisfies Wrap's parameter; dsREF_READ_ONLY is what keeps
    // scripts from changing a damage the caller holds as const.
    return DamageWrapped(dmgDAMAGE_REF::Wrap(const_cast<dmgDAMAGE*>(&damage), dsREF_READ_ONLY));
}

dmgDAMAGE* dmgDamageOf(const dsDATA& value)
{
    // The type check must precede the cast below, which would otherwise read foreign data as a
    // damage handle.
    if (value.GetType() != &dmgGetRefDamageType())
        return nullptr;
    const auto* handle = static_cast<const dmgDAMAGE_REF*>(value.GetConstData());
    return handle ? handle->Get() : nullptr;
}

void atkRegisterDamageScriptTypes()
{
    constexpr uint32_t kEveryMode = 31;
    // Each direction is registered on its own. The converter writes nothing, so the destination
    // keeps what it held although the conversion reports success.
    dsRegisterConversion(dmgTYPE_ID_REF_SIMPLE_DAMAGE, dmgTYPE_ID_REF_DAMAGE, &DamageConvertNothing,
                         &DamageConvertNothing, kEveryMode);
    dsRegisterConversion(dmgTYPE_ID_REF_DAMAGE, dmgTYPE_ID_REF_SIMPLE_DAMAGE, &DamageConvertNothing,
                         &DamageConvertNothing, kEveryMode);
    // The getters run even without a script system, so the types and their members are registered
    // in any case and only the script names are left out.
    DamageEnterScriptType("dmgDAMAGE", dmgGetRefDamageType());
    DamageEnterScriptType("strid_flags", dmgGetRefStridFlagsType());
    DamageEnterScriptType("dmgSIMPLE_DAMAGE", dmgGetRefSimpleDamageType());
    DamageEnterScriptType("dmgHIT_STRENGTH", dmgGetRefHitStrengthType());
}
