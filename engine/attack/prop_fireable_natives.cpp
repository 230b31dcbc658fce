// The health property's script interface: its natives and events, bound
// by propFIREABLE_DESC::RegisterNatives, and the global functions
// "CreatePhysChain" and "CreatePhysChainDmg".
#include <cmath>
#include <cstdio>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/dmg_damage_ref.h"
#include "engine/attack/prop_fireable.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/physactor/phys_chain.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The health property a native call reaches: the first "main" of the
// calling entity's property tree (entityTree), else of the property
// object itself; null when there is none.
template <bool ENTITY_TREE>
propFIREABLE* FireableOf(const sslOBJ_REF& self)
{
    void* native = self ? self.GetNative() : nullptr;
    if (!native)
        return nullptr;
    // The native pointer is untyped, so the flag alone decides what it is cast to: an actor whose
    // container is searched, or a property searched from itself. A handler instantiated with the
    // flag that does not fit its class would read the object as the wrong type.
    propBASE* root = ENTITY_TREE ? static_cast<iaIACTOR*>(native)->GetContainer() : static_cast<propBASE*>(native);
    // The dynamic cast turns both "nothing found" and a found property of another class into null,
    // so callers have one case to check.
    return dynamic_cast<propFIREABLE*>(propFindFireable(root));
}

// The natives by shape: the member to call and its conversions. A call
// without a property, or with too few arguments, calls nothing and answers
// the result type's empty value.
template <bool E, void (propFIREABLE::*F)()>
void CallVoid(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // F is a template argument, so each bound member gets a plain function of its own that fits
    // the native signature without stored state.
    if (propFIREABLE* p = FireableOf<E>(self))
        (p->*F)();
}

template <bool E, bool (propFIREABLE::*F)() const>
void CallBool(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const propFIREABLE* p = FireableOf<E>(self);
    // Without a property the answer is false, so a script cannot tell "not invulnerable" from "no
    // health property here".
    if (result)
        result->AssignBool(p ? (p->*F)() : false);
}

template <bool E, void (propFIREABLE::*F)(bool)>
void CallSetBool(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // No default is filled in here: with a count of 0 the member is not called and the setting
    // stays as it was.
    if (propFIREABLE* p = FireableOf<E>(self); p && count >= 1 && arguments)
        (p->*F)(arguments[0].AsBool());
}

template <bool E>
void Die(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    propFIREABLE* p = FireableOf<E>(self);
    if (!p)
        return;
    // Unlike the other natives with parameters, a missing argument does not cancel the call: the
    // kind stays empty and the property still dies. The string is a local because DieByKind gets a
    // pointer into it.
    dsSTRING kind;
    if (count >= 1 && arguments)
        arguments[0].GetString(kind, dsCONV_EXPLICIT);
    p->DieByKind(kind.CStr());
}

template <bool E>
void IsDead(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const propFIREABLE* p = FireableOf<E>(self);
    if (result)
        result->AssignBool(p && p->IsDead());
}

template <bool E>
void Health(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const propFIREABLE* p = FireableOf<E>(self);
    if (result)
        result->AssignInt(p ? p->GetHealth() : 0);
}

template <bool E>
void Hit(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // Both arguments must be present; with a count of 1 no hit is made.
    if (propFIREABLE* p = FireableOf<E>(self); p && count >= 2 && arguments)
        p->Hit(arguments[0].AsInt(), dsSTRID(arguments[1].AsString().CStr()));
}

// The damage a direct hit of the type (none: the part's default) counts
// on the model node of that name (none: the root part), as the damage
// table counts it, to the nearest whole point as "Hit" takes damage.
template <bool E>
void HitCounts(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    if (!result)
        return;
    const propFIREABLE* p = FireableOf<E>(self);
    if (!p || count < 1 || !arguments) {
        result->AssignInt(0);
        return;
    }
    // With only the part given the amount is 1, so the answer is what a single point of damage
    // counts there, after rounding.
    const float amount = count >= 2 ? float(arguments[1].AsInt()) : 1.0f;
    const dmgTYPE* type = count >= 3 ? dmgREGISTRY::Get().FindType(arguments[2].AsString().CStr()) : nullptr;
    dmgDAMAGE damage(type, amount);
    // Set before DamageStrength is asked, since the question is about a direct hit. The damage is
    // a local that is never passed to AcceptDamage, so no hit is applied.
    damage.params.isDirectHit = 1;
    const auto* entity = dynamic_cast<const entENTITY*>(p->GetOwner());
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    // An owner that is no entity, or an entity without an instance, leaves the node null and is
    // answered for the root part.
    const m3dOBJECT* node =
        instance ? m3dOBJECT::FindByName(instance->GetRootObject(), arguments[0].AsString().CStr()) : nullptr;
    // lround takes halves away from zero: a strength of 12.5 answers 13, and 0.4 answers 0.
    result->AssignInt(int32_t(std::lround(p->DamageStrength(damage, amount, node))));
}

template <bool E>
void AcceptDamage(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // The argument is resolved before the property is looked up; a null damage ends the call just
    // as a missing property does.
    const dmgDAMAGE* damage = count >= 1 && arguments ? dmgDamageOf(arguments[0]) : nullptr;
    if (propFIREABLE* p = FireableOf<E>(self); p && damage)
        p->AcceptDamage(*damage);
}

template <bool E>
void GetHitStrength(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    propFIREABLE* p = FireableOf<E>(self);
    // Without a property the result is left as the caller passed it; the other getters write a
    // zero or false instead.
    if (result && p)
        *result = dmgHitStrengthValue(p->GetHitStrengthRef());
}

template <bool E>
void SetHealth(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propFIREABLE* p = FireableOf<E>(self); p && count >= 1 && arguments)
        p->SetHealth(arguments[0].AsInt());
}

template <bool E>
void SetMaxHealth(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propFIREABLE* p = FireableOf<E>(self); p && count >= 1 && arguments)
        p->SetMaxHealth(arguments[0].AsFloat());
}

template <bool E>
void GetMaxHealth(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const propFIREABLE* p = FireableOf<E>(self);
    if (result)
        result->AssignFloat(p ? p->GetMaxHealth() : 0.0f);
}

template <bool E>
void GetHealthAbs(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const propFIREABLE* p = FireableOf<E>(self);
    if (result)
        result->AssignFloat(p ? p->GetHealthAbs() : 0.0f);
}

template <bool E>
void SetHealthGod(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // This only switches invulnerability on; a script switches it off again with
    // SetInvulnerable(false).
    if (propFIREABLE* p = FireableOf<E>(self))
        p->SetInvulnerable(true);
}

// The entity-tree variant comes first and the property variant second. RegisterNatives later
// chooses between them with SharesOwnerClass(), so swapping the two would hand FireableOf the
// wrong kind of object.
#define TVX_FIREABLE_NATIVE(handler, signature) sslAddNative(list, &handler<true>, &handler<false>, 0, signature)
// The member becomes a template argument, so its type must match the shape exactly: CallBool takes
// only const members that return bool, CallSetBool only non-const ones that take a bool.
#define TVX_FIREABLE_MEMBER(shape, member, signature)                                                                  \
    sslAddNative(list, &shape<true, &propFIREABLE::member>, &shape<false, &propFIREABLE::member>, 0, signature)

void FillFireableNatives(sslNATIVE_LIST& list)
{
    // Handlers read their arguments by position, so the parameter order in a signature text must
    // agree with the indexes used in the handler.
    TVX_FIREABLE_NATIVE(Die, "Die(nameSeq : string = \"\")");
    TVX_FIREABLE_MEMBER(CallBool, IsInvulnerable, "IsInvulnerable() : bool");
    TVX_FIREABLE_MEMBER(CallSetBool, SetInvulnerable, "SetInvulnerable(is : bool = false)");
    TVX_FIREABLE_NATIVE(IsDead, "IsDead() : bool");
    // The same handler also serves "GetHealth" below, so a change to it alters both script names.
    TVX_FIREABLE_NATIVE(Health, "Hp() : int");
    TVX_FIREABLE_NATIVE(Hit, "Hit(damage : int = 0, dmgTypeName : string = \"\")");
    TVX_FIREABLE_NATIVE(AcceptDamage, "AcceptDamage(damage : dmgDAMAGE)");
    TVX_FIREABLE_NATIVE(HitCounts, "HitCounts(part : string, damage : int = 1, dmgTypeName : string = \"\") : int");
    TVX_FIREABLE_MEMBER(CallVoid, Revitalize, "Revitalize()");
    TVX_FIREABLE_NATIVE(GetHitStrength, "GetHitStrength() : dmgHIT_STRENGTH");
    TVX_FIREABLE_NATIVE(SetHealth, "SetHealth(percent : int = 100)");
    TVX_FIREABLE_NATIVE(SetMaxHealth, "SetMaxHealth(percent : float)");
    TVX_FIREABLE_NATIVE(GetMaxHealth, "GetMaxHealth() : float");
    TVX_FIREABLE_NATIVE(SetHealthGod, "SetHealthGod()");
    TVX_FIREABLE_NATIVE(Health, "GetHealth() : int");
    TVX_FIREABLE_NATIVE(GetHealthAbs, "GetHealthAbs() : float");
    TVX_FIREABLE_MEMBER(CallBool, IsRevitalizeMode, "IsRevitalizeMode() : bool");
    TVX_FIREABLE_MEMBER(CallSetBool, SetRevitalizeMode, "SetRevitalizeMode(isOn : bool)");
    TVX_FIREABLE_MEMBER(CallBool, IsFriendlyFire, "IsFriendlyFire() : bool");
    TVX_FIREABLE_MEMBER(CallSetBool, SetFriendlyFire, "SetFriendlyFire(isOn : bool)");
    // The events.
    sslAddNative(list, nullptr, nullptr, 0, "OnDeath(dmgType : string, dmg : dmgSIMPLE_DAMAGE)");
    // The null handlers mark an entry with no native code behind it: it declares only the event's
    // name and parameters.
    sslAddNative(list, nullptr, nullptr, 0, "OnAIKill(aiObj: object, dmg : dmgSIMPLE_DAMAGE)");
    sslAddNative(list, nullptr, nullptr, 0, "OnHpChanged(hp : float, hpChanged : float)");
    sslAddNative(list, nullptr, nullptr, 0,
                 "OnHit(sender : object, dmgType : string, dmgAmount: float, objName : string, health : float, "
                 "distance : float, capsuleID : string, dmg : dmgSIMPLE_DAMAGE)");
    sslAddNative(list, nullptr, nullptr, 0, "OnTryHitDamage(dmgType : string, dmg : dmgDAMAGE)");
    sslAddNative(list, nullptr, nullptr, 0, "OnBleed");
    sslAddNative(list, nullptr, nullptr, 0, "OnRevitalize");
}

#undef TVX_FIREABLE_NATIVE
#undef TVX_FIREABLE_MEMBER

// Constant initialisation gives the list its fill function before any start-up code runs, so its
// use does not depend on the order in which globals are constructed.
constinit sslNATIVE_LIST gFireableNatives{&FillFireableNatives};

// Shared by both chain functions, so their names never use the same number. It is raised before
// use, making the first name start with "_created_entity_1_", and a number is spent even if the
// creation then fails.
int32_t gChainCounter = 0;

// A chain entity of the class at the maker entity: named after the
// counter and the maker's instance, placed at the maker's unscaled matrix,
// taking over the maker's pose. Null for a maker that is no entity.
entENTITY* CreateChain(const dsSTRING& nameClass, const sslOBJ_REF& maker)
{
    void* native = maker ? maker.GetNative() : nullptr;
    // A dynamic cast cannot start from an untyped pointer, hence the step through iaIACTOR; it
    // then filters out actors that are not entities.
    auto* entity = native ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(native)) : nullptr;
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    // Only the entity is required. One without an instance still makes a chain, with an empty name
    // suffix, the default placement and no source node.
    if (!entity)
        return nullptr;
    char name[160];
    // An overlong instance name is cut, not overrun. The counter stands before it, so cutting
    // never removes the part that tells two names apart; at least 132 characters remain for the
    // instance name.
    std::snprintf(name, sizeof name, "_created_entity_%i_%s", int(++gChainCounter),
                  instance ? instance->GetName().CStr() : "");
    entINST_PARAMS params;
    params.name = dsSTRING(name);
    if (instance) {
        m3dMATR matrix;
        instance->GetMatrix(matrix);
        // Works on the local copy, so the maker keeps its own scale.
        matrix.Orthonormalize();
        params.matrix = matrix;
    }
    entPHYS_CHAIN_CREATE record;
    record.sourceNode = instance ? instance->GetRootObject() : nullptr;
    // The creation parameters carry addresses of the locals above, so these must live until
    // entCreateFromParams returns. The record travels as a plain integer: the created class has to
    // read it as an entPHYS_CHAIN_CREATE, and the compiler cannot check that.
    entCREATE_PARAMS create(nameClass.CStr(), nullptr, &params, reinterpret_cast<intptr_t>(&record));
    return entCreateFromParams(objGetScene(), create, nullptr);
}

void CreatePhysChain(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    // Without a result slot nothing is created, so no chain appears whose reference the caller
    // could not receive.
    if (count < 2 || !arguments || !result)
        return;
    if (const entENTITY* created = CreateChain(arguments[0].AsString(), dsDataToSslRef(arguments[1])))
        dsDataFromObjectRef(*result, created->GetSslObj());
}

void CreatePhysChainDmg(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    // All three arguments are required; a call with two does not fall back to CreatePhysChain.
    if (count < 3 || !arguments || !result)
        return;
    entENTITY* created = CreateChain(arguments[0].AsString(), dsDataToSslRef(arguments[1]));
    if (!created)
        return;
    // The damage goes to the new chain, not to the maker. A null damage or a chain without a
    // health property skips this step, and the chain is still returned.
    if (const dmgDAMAGE* damage = dmgDamageOf(arguments[2]))
        if (auto* health = dynamic_cast<propFIREABLE*>(propFindFireable(created->GetContainer())))
            health->AcceptDamage(*damage);
    dsDataFromObjectRef(*result, created->GetSslObj());
}

}   // namespace

int propFIREABLE_DESC::RegisterNatives(const sslCLASS_REF& cls)
{
    // The base class binds first and regardless of the checks below. Its result is also this
    // method's answer, replaced by 0 only when registering the list here fails.
    const int base = propSYNCABLE_DESC::RegisterNatives(cls);
    if (skipNatives || m_nativesBound || cls.IsNull())
        return base;
    // Set before the attempt, so the list is registered at most once per descriptor; later calls
    // just return the base result.
    m_nativesBound = true;
    // The natives reach the property through the entity's tree when the
    // property speaks through its owner's class.
    return sslRegisterNativeList(gFireableNatives, nullptr, 0, cls, SharesOwnerClass()) != 0 ? base : 0;
}

int32_t propFIREABLE_DESC::CountNatives()
{
    // The list starts out holding only its fill function, so it has to be filled before its count
    // means anything.
    gFireableNatives.Fill();
    return gFireableNatives.Count();
}

bool atkBindPhysChainFunctions()
{
    sslSystem* system = sslGetSystem();
    const sslCLASS_REF global = system ? system->GetGlobalObject().GetClass() : sslCLASS_REF();
    // No script system, or no global class, counts as nothing to do and answers true; false is
    // kept for a registration that failed.
    if (global.IsNull())
        return true;
    bool bound = true;
    // A name already present is left alone, which lets this function run more than once.
    if (global.FindMember(dsSTRID("CreatePhysChain")) < 0)
        bound = global
                    .AddCbFuncEx("CreatePhysChain    (nameClass : string, maker : object) : object", &CreatePhysChain,
                                 "main", nullptr)
                    .IsOk();
    // The earlier result is joined in last on purpose: with it in front, a failed first
    // registration would short-circuit and this function would not be registered at all.
    if (global.FindMember(dsSTRID("CreatePhysChainDmg")) < 0)
        bound = global
                    .AddCbFuncEx("CreatePhysChainDmg (nameClass : string, maker : object, dmg : dmgDAMAGE) : object",
                                 &CreatePhysChainDmg, "main", nullptr)
                    .IsOk() &&
                bound;
    return bound;
}
