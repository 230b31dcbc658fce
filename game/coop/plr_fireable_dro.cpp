/*
 * Extends the player health with difficulty scaling, a shield against sourced damage, a report to
 * the AI and a death tip. Each override does its own part around a call to the base class, so the
 * base rules still apply. Script calls arrive through handler templates, which turn the script
 * object into the first matching property of the tree and then use the same methods as native
 * code. The class mask ties it together: registration receives it and both tree searches use it.
 */
#include "game/coop/plr_fireable_dro.h"

#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_system.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_native.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/props/prop_game_info.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/world/ws_difficulty.h"

namespace {

// Difficulty answers below this are taken as "not given".
constexpr float kFireableDroTiny = 0.000001f;

// An event-manager variable read as a bool; unset, or no event manager,
// reads false.
bool FireableDroVar(const char* name)
{
    if (!dsEVENT_MGR::IsCreated())
        return false;
    // The lookup goes by name on each call, and a negative index also reads as false.
    const int32_t index = dsEVENT_MGR::RegisterVarByText(name, false);
    return index >= 0 && dsEVENT_MGR::GetVar(index).AsBool();
}

// The difficulty value for the owner's player slot; false without a
// difficulty system.
bool FireableDroDifficulty(const char* name, const iaIACTOR* owner, float& value)
{
    // On false `value` is left untouched, so the caller's initial value stands.
    const wsDIFFICULTY_SYS* difficulty = wsGetDifficultySystem();
    if (!difficulty)
        return false;
    value = difficulty->GetValue(name, gsGetPlayerList().IndexOfEntity(owner));
    return true;
}

}   // namespace

// Shared by all descriptors of the class: the registration at the end of the file receives it, and
// the searches match properties against it.
dsCLASS_MASK plrFIREABLE_DRO_DESC::s_classMask;

const dsCLASS_MASK& plrFIREABLE_DRO_DESC::GetClassMask() const { return s_classMask; }

// The mask picks the property and the dynamic_cast confirms its type; a null actor or a failed
// cast gives null.
plrFIREABLE_DRO* plrFindFireableDro(iaIACTOR* actor)
{
    return actor ? dynamic_cast<plrFIREABLE_DRO*>(
                       propFindByMask(actor->GetContainer(), plrFIREABLE_DRO_DESC::s_classMask))
                 : nullptr;
}

// The base start must come first, since the scaling changes health that it sets up. A failed base
// start is the one way to get false; each case without scaling still counts as success.
bool plrFIREABLE_DRO::Init()
{
    if (!plrFIREABLE::Init())
        return false;
    // Competitive matches play at the class's health.
    if (FireableDroVar("IsMP") && !FireableDroVar("IsCoop"))
        return true;
    float factor = 1.0f;
    // Written as a negated comparison so that a NaN factor is turned away together with zero and
    // negative ones. A dead player is skipped, so scaling does not touch its health.
    if (!FireableDroDifficulty("plrHealth", GetOwner(), factor) || !(factor >= kFireableDroTiny) || IsDead())
        return true;
    if (factor == 1.0f)
        return true;
    // A factor of 1.5 passes 150 here, and 0.5 passes 50.
    SetMaxHealth(factor * 100.0f);
    // The start's notice told the old health: the HUD hears the scaled one.
    NotifyHealthChanged(0.0f);
    return true;
}

// Asks the difficulty system on each call, so a changed difficulty value takes effect without a
// new Init. An answer of 0 falls through to the base delay.
float plrFIREABLE_DRO::GetRegenDelay() const
{
    float delay = 0.0f;
    if (FireableDroDifficulty("timeBeginRegen", GetOwner(), delay) && delay >= kFireableDroTiny)
        return delay;
    return plrFIREABLE::GetRegenDelay();
}

void plrFIREABLE_DRO::ReactToHit(const dmgSIMPLE_DAMAGE& damage, bool wasDead)
{
    // wasDead covers a hit on a player already dead, IsDead() the hit that has just killed; the AI
    // hears of neither. It is told before the base reaction runs.
    const bool isDeath = wasDead || IsDead();
    if (!isDeath)
        if (aiSYSTEM* ai = aiGetSystem())
            ai->OnPlayerHit(GetOwner(), damage);
    plrFIREABLE::ReactToHit(damage, wasDead);
}

void plrFIREABLE_DRO::DieFromDamage(const dmgSIMPLE_DAMAGE& damage)
{
    // Cleared before the base death runs, so the shield does not outlast the life it was set in.
    // Sourceless damage can still kill a shielded player, which is how this is reached with the
    // shield on.
    m_customShield = false;
    plrFIREABLE::DieFromDamage(damage);
}

void plrFIREABLE_DRO::ApplyDamage(const dmgSIMPLE_DAMAGE& damage)
{
    // A reference that was set counts even when its actor is gone: the
    // thrower of a grenade still in flight may have died meanwhile.
    const bool sourced = damage.shooter.Get() || damage.sender.Get() || damage.shooterId >= 0 || damage.senderId >= 0;
    // Returning here skips the base method altogether. With both actors gone but shooterId 0, the
    // damage still counts as sourced, because 0 is a valid id; a fall with both ids at -1 goes
    // through.
    if (m_customShield && sourced)
        return;
    plrFIREABLE::ApplyDamage(damage);
}

// Each early return leaves the earlier tip in place, so a tip from a previous death stays readable
// until another one is defined.
bool plrFIREABLE_DRO::DefineComplicatedDeathTip(const dmgSIMPLE_DAMAGE& damage)
{
    const iaIACTOR* shooter = damage.shooter.Get();
    if (!shooter)
        return false;
    const propGAME_INFO* info = propFindGameInfoProperty(shooter);
    if (!info)
        return false;
    // The local string owns the characters that `text` points to, so it has to live until the
    // comparison is done.
    const dsSTRING killer = info->GetKillerType();
    const char* text = killer.CStr();
    if (!text || std::strcmp(text, plrKILLER_TYPE_CAR_EXPLOSIVE) != 0)
        return false;
    m_deathTip = dsSTRING(plrDEATH_HINT_CARS);
    return true;
}

// Reads the sender, whereas the death tip looks at the shooter. The cast gives null for a sender
// that is not an entity, and the answer is then empty.
dsSTRING plrFIREABLE_DRO::GetKillerClassName(const dmgSIMPLE_DAMAGE& damage)
{
    const auto* sender = dynamic_cast<const entENTITY*>(damage.sender.Get());
    const objINSTANCE* instance = sender ? sender->GetInstance() : nullptr;
    return instance ? instance->GetName() : dsSTRING("");
}

// --- script functions ---------------------------------------------------

namespace {

// The property a native reaches: the first "plr_fireable_dro" of the
// calling entity's tree (ENTITY_TREE), else of the property object's.
template <bool ENTITY_TREE>
plrFIREABLE_DRO* FireableDroOf(const sslOBJ_REF& self)
{
    void* native = self ? self.GetNative() : nullptr;
    if (!native)
        return nullptr;
    // The native pointer is untyped, so ENTITY_TREE must match the kind of script object the
    // handler was bound for; the wrong instance would cast to an unrelated type.
    propBASE* root = ENTITY_TREE ? static_cast<iaIACTOR*>(native)->GetContainer() : static_cast<propBASE*>(native);
    return dynamic_cast<plrFIREABLE_DRO*>(propFindByMask(root, plrFIREABLE_DRO_DESC::s_classMask));
}

// The call's one argument; without it the call says so.
const dsDATA* FireableDroArgument(int count, const dsDATA* arguments)
{
    if (count >= 1 && arguments)
        return arguments;
    ds_data_call::ReportMissingArguments(1);
    return nullptr;
}

// The argument is checked before the property, so a call without one is reported even on an object
// that has no such property.
template <bool E>
void DefineComplicatedDeathTip(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    bool defined = false;
    if (const dsDATA* argument = FireableDroArgument(count, arguments))
        if (plrFIREABLE_DRO* p = FireableDroOf<E>(self))
            if (const dmgSIMPLE_DAMAGE* damage = dmgSimpleDamageOf(*argument))
                defined = p->DefineComplicatedDeathTip(*damage);
    if (result)
        result->AssignBool(defined);
}

template <bool E>
void GetKillerClassName(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    dsSTRING name("");
    // The method is static, yet the property is still looked up: an object without one gets the
    // empty name.
    if (const dsDATA* argument = FireableDroArgument(count, arguments))
        if (FireableDroOf<E>(self))
            if (const dmgSIMPLE_DAMAGE* damage = dmgSimpleDamageOf(*argument))
                name = plrFIREABLE_DRO::GetKillerClassName(*damage);
    if (result)
        result->AssignString(name);
}

template <bool E>
void GetComplicatedDeathTip(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const plrFIREABLE_DRO* p = FireableDroOf<E>(self);
    if (result)
        result->AssignString(p ? p->GetComplicatedDeathTip() : dsSTRING(""));
}

template <bool E>
void SetCustomShieldInvulnerable(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (const dsDATA* argument = FireableDroArgument(count, arguments))
        if (plrFIREABLE_DRO* p = FireableDroOf<E>(self))
            p->SetCustomShieldInvulnerable(argument->AsBool());
}

// Hands over both instances of a handler: `true` treats the script object as an entity, `false` as
// a property.
#define TVX_PLR_DRO_NATIVE(handler, signature) sslAddNative(list, &handler<true>, &handler<false>, 0, signature)

void FillFireableDroNatives(sslNATIVE_LIST& list)
{
    TVX_PLR_DRO_NATIVE(DefineComplicatedDeathTip, "DefineComplicatedDeathTip(dmg : dmgSIMPLE_DAMAGE) : bool");
    TVX_PLR_DRO_NATIVE(GetKillerClassName, "GetKillerClassName(dmg : dmgSIMPLE_DAMAGE) : string");
    TVX_PLR_DRO_NATIVE(GetComplicatedDeathTip, "GetComplicatedDeathTip() : string");
    TVX_PLR_DRO_NATIVE(SetCustomShieldInvulnerable, "SetCustomShieldInvulnerable(is : bool)");
}

#undef TVX_PLR_DRO_NATIVE

// Constant initialisation makes the list usable before any dynamic initialiser runs; it starts out
// with just the address of its filler.
constinit sslNATIVE_LIST gFireableDroNatives{&FillFireableDroNatives};

}   // namespace

int plrFIREABLE_DRO_DESC::RegisterNatives(const sslCLASS_REF& cls)
{
    const int base = plrFIREABLE_DESC::RegisterNatives(cls);
    // The base functions are bound on every call, these four at most once per descriptor.
    if (skipNatives || m_droNativesBound || cls.IsNull())
        return base;
    m_droNativesBound = true;
    // A failed binding turns the whole answer into 0, even when the base functions were bound.
    return sslRegisterNativeList(gFireableDroNatives, nullptr, 0, cls, SharesOwnerClass()) != 0 ? base : 0;
}

bool plrRegisterFireableDro()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    if (brand->FindDesc("plr_fireable_dro"))
        return true;
    // The parent has to exist first, because the subclass is registered under its name and derives
    // its mask from the parent's.
    if (!brand->FindDesc("plr_fireable") && !plrRegisterFireable())
        return false;
    return atkRegisterFireableSubclass("plr_fireable_dro", [](BRAND_KIND* kinds) {
        propRegisterFireableClass<plrFIREABLE_DRO_DESC, plrFIREABLE_DRO>("plr_fireable_dro", "plr_fireable", kinds,
                                                                         plrFIREABLE_DRO_DESC::s_classMask,
                                                                         &plrFIREABLE_DESC::s_classMask);
    });
}
