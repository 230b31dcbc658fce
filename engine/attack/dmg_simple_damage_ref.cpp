/*
 * Lets scripts read and change a compact damage through free functions that each take the damage
 * first. A single static record wraps these functions in handlers, and a one-time registration
 * enters the type and then hooks the handlers into its property and method tables. Both making a
 * value and unwrapping one ask for the type through dmgGetRefSimpleDamageType, so whichever comes
 * first triggers the registration. Values hold a handle on a heap copy, so what a script writes
 * never reaches the damage the value was made from.
 */
#include "engine/attack/dmg_simple_damage_ref.h"

#include <mutex>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

using SIMPLE = dmgSIMPLE_DAMAGE;

// A method whose function takes the object first.
template <bool isConst, class R, class... A>
using SIMPLE_METHOD = ds_data_call::FreeHandler<isConst, SIMPLE, R, A...>;

class AMOUNT_PROPERTY final : public ds_data::REF_PROPERTY<SIMPLE> {
public:
    void Get(const SIMPLE* object, dsDATA* result) const override
    {
        // With either pointer null the result keeps what it held, so a caller cannot tell from it
        // that nothing was read.
        if (object && result)
            result->AssignFloat(object->amount);
    }
    bool Set(SIMPLE* object, const dsDATA* value) const override
    {
        if (!object || !value)
            return false;
        object->amount = value->AsFloat();
        return true;
    }
};

dsSTRID SimpleBone(SIMPLE& damage) { return damage.GetBoneName(); }
dsSTRID SimpleType(SIMPLE& damage) { return damage.type ? dsSTRID(damage.type->GetName().CStr()) : dsSTRID(); }

void SimpleSetType(SIMPLE& damage, dsSTRID name) { damage.SetTypeByName(name); }

void SimpleSetSourceEntity(SIMPLE& damage, sslOBJ_REF object)
{
    // The void pointer must go back to iaIACTOR first, because dynamic_cast cannot start from
    // void; it then yields null for an actor that is no entity, and the shooter stays as it was.
    void* native = object ? object.GetNative() : nullptr;
    // Script objects' natives are actors.
    if (auto* entity = native ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(native)) : nullptr)
        damage.shooter.Set(entity);
}

sslOBJ_REF SimpleScriptObjectOf(const dsWEAK_REF<iaIACTOR>& actor)
{
    // The reference is weak, so an actor that is gone gives a null script object instead of a
    // dangling one.
    const iaIACTOR* alive = actor.Get();
    return alive ? alive->GetSslObj() : sslOBJ_REF();
}

sslOBJ_REF SimpleGetShooter(SIMPLE& damage) { return SimpleScriptObjectOf(damage.shooter); }
sslOBJ_REF SimpleGetSender(SIMPLE& damage) { return SimpleScriptObjectOf(damage.sender); }
dsSTRID SimpleGetGunType(SIMPLE& damage) { return damage.typeGun; }
void SimpleSetGunType(SIMPLE& damage, dsSTRING type) { damage.typeGun = dsSTRID(type.CStr()); }
int SimpleIsDirectHit(SIMPLE& damage) { return damage.isDirectHit ? 1 : 0; }
bool SimpleIsDerivedFrom(SIMPLE& damage, dsSTRID name) { return damage.IsDerivedFrom(name); }

// The handlers of the member tables; the tables do not own them.
struct SIMPLE_MEMBERS {
    AMOUNT_PROPERTY amount;
    // The first template argument says whether the method may run on a read-only value. The
    // functions take a non-const reference either way, so the compiler does not catch a function
    // marked true that modifies the damage.
    SIMPLE_METHOD<true, dsSTRID> bone{&SimpleBone};
    SIMPLE_METHOD<true, dsSTRID> type{&SimpleType};
    SIMPLE_METHOD<false, void, dsSTRID> setType{&SimpleSetType};
    SIMPLE_METHOD<false, void, sslOBJ_REF> setSourceEntity{&SimpleSetSourceEntity};
    SIMPLE_METHOD<true, sslOBJ_REF> getShooter{&SimpleGetShooter};
    SIMPLE_METHOD<true, sslOBJ_REF> getSender{&SimpleGetSender};
    SIMPLE_METHOD<true, dsSTRID> getGunType{&SimpleGetGunType};
    SIMPLE_METHOD<false, void, dsSTRING> setGunType{&SimpleSetGunType};
    SIMPLE_METHOD<true, int> isDirectHit{&SimpleIsDirectHit};
    SIMPLE_METHOD<true, bool, dsSTRID> isDerivedFrom{&SimpleIsDerivedFrom};
};

void RegisterSimpleDamageType()
{
    ds_data::dsDATA_TYPE_IMPL<dmgSIMPLE_DAMAGE_REF>::Register();
    // Static because the tables keep the addresses of these handlers and use them long after this
    // function returns.
    static const SIMPLE_MEMBERS members;
    ds_data::RefProperties<SIMPLE>().Add(dsSTRID("amount"), &members.amount);
    auto& methods = ds_data::RefMethods<SIMPLE>();
    methods.Add(dsSTRID("Bone"), &members.bone);
    methods.Add(dsSTRID("Type"), &members.type);
    methods.Add(dsSTRID("SetType"), &members.setType);
    methods.Add(dsSTRID("SetSourceEntity"), &members.setSourceEntity);
    methods.Add(dsSTRID("GetShooter"), &members.getShooter);
    methods.Add(dsSTRID("GetSender"), &members.getSender);
    methods.Add(dsSTRID("GetGunType"), &members.getGunType);
    methods.Add(dsSTRID("SetGunType"), &members.setGunType);
    methods.Add(dsSTRID("IsDirectHit"), &members.isDirectHit);
    methods.Add(dsSTRID("IsDerivedFrom"), &members.isDerivedFrom);
}

}   // namespace

const dsDATA_TYPE& dmgGetRefSimpleDamageType()
{
    static std::once_flag once;
    // The registration must not call dmgGetRefSimpleDamageType itself: re-entering call_once on
    // the same flag would never finish.
    std::call_once(once, RegisterSimpleDamageType);
    return ds_data::dsDATA_TYPE_IMPL<dmgSIMPLE_DAMAGE_REF>::Instance();
}

dsDATA dmgMakeSimpleDamageValue(const dmgSIMPLE_DAMAGE& damage)
{
    dmgSIMPLE_DAMAGE_REF handle = dmgSIMPLE_DAMAGE_REF::Wrap(new dmgSIMPLE_DAMAGE(damage), dsREF_OWNED);
    dsDATA value;
    value.AssignTyped(&dmgGetRefSimpleDamageType(), &handle);
    return value;
}

dmgSIMPLE_DAMAGE* dmgSimpleDamageOf(const dsDATA& value)
{
    // Types are compared by address, and the cast of the untyped data below is valid only after
    // this match. The damage comes back non-const even from a const value, since the value holds
    // just a handle on it.
    if (value.GetType() != &dmgGetRefSimpleDamageType())
        return nullptr;
    const auto* handle = static_cast<const dmgSIMPLE_DAMAGE_REF*>(value.GetConstData());
    return handle ? handle->Get() : nullptr;
}
