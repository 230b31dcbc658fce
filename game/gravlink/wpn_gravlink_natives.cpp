// The gravity-link weapon's ten script functions, bound by
// wpnGRAVLINK_DESC::CompileScripts after the weapon's own. A call reaches
// the first "gravlink" of the calling entity's property tree (or of the
// calling property's, the property itself last); a call that finds none,
// or has fewer arguments than the function converts, does nothing and
// leaves the result unset.
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/ssl/ssl_native_list.h"
#include "game/gravlink/wpn_gravlink.h"

namespace {

// ENTITY_TREE tells how the native pointer of self is read: as an iaIACTOR whose container is
// searched, or as a propBASE from which the search starts. Neither static_cast is checked at run
// time, so each instantiation must be bound only to the kind of script object it assumes.
template <bool ENTITY_TREE>
wpnGRAVLINK* GravlinkOf(const sslOBJ_REF& self)
{
    void* native = self ? self.GetNative() : nullptr;
    if (!native)
        return nullptr;
    return propFindGravlink(ENTITY_TREE ? static_cast<iaIACTOR*>(native)->GetContainer()
                                        : static_cast<propBASE*>(native));
}

template <bool E>
void StartFakeManipulator(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    wpnGRAVLINK* weapon = GravlinkOf<E>(self);
    if (!weapon || count < 2 || !arguments)
        return;
    const sslOBJ_REF actor = dsDataToSslRef(arguments[0]);
    // The weapon's method is still called when the first argument is an empty reference or names
    // an actor that is no entENTITY; it then receives a null entity.
    auto* entity = actor ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(actor.GetNative())) : nullptr;
    // The string is kept in a local because the pointer from CStr must stay valid for the whole
    // call below.
    const dsSTRING node = arguments[1].AsString();
    weapon->StartFakeManipulator(entity, node.CStr());
}

template <bool E>
void StopFakeManipulator(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (wpnGRAVLINK* weapon = GravlinkOf<E>(self))
        weapon->StopFakeManipulator();
}

// A weapon operation of one float argument.
template <bool E, void (wpnGRAVLINK::*F)(float)>
void OneFloat(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // F is a template argument, not a run-time one, so each weapon operation yields a plain
    // function with the native signature. The weapon is tested before the arguments are read.
    if (wpnGRAVLINK* weapon = GravlinkOf<E>(self); weapon && count >= 1 && arguments)
        (weapon->*F)(arguments[0].AsFloat());
}

// A weapon operation without arguments.
template <bool E, void (wpnGRAVLINK::*F)()>
void NoArgument(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (wpnGRAVLINK* weapon = GravlinkOf<E>(self))
        (weapon->*F)();
}

template <bool E>
void StartRechargeArea(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (wpnGRAVLINK* weapon = GravlinkOf<E>(self); weapon && count >= 2 && arguments)
        weapon->StartRechargeArea(arguments[0].AsFloat(), arguments[1].AsFloat());
}

template <bool E>
void GetRechargeAreaEnergy(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // The result is written only when a weapon was found and the caller supplied somewhere to put
    // it.
    if (const wpnGRAVLINK* weapon = GravlinkOf<E>(self); weapon && result)
        result->AssignFloat(weapon->GetRechargeAreaEnergy());
}

template <bool E>
void IsCanDropOpject(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    if (const wpnGRAVLINK* weapon = GravlinkOf<E>(self); weapon && result)
        result->AssignBool(weapon->IsCanDropOpject());
}

// Both instantiations are passed in a fixed order, entity tree first and property second. Swapping
// them would make GravlinkOf cast self to the wrong type.
#define TVX_GRAVLINK_NATIVE(handler, signature) sslAddNative(list, &handler<true>, &handler<false>, 0, signature)
// Same pairing for the handlers that take a weapon member as a second template argument. The comma
// between the template arguments is why these need a macro of their own.
#define TVX_GRAVLINK_MEMBER(kind, member, signature)                                                                   \
    sslAddNative(list, &kind<true, &wpnGRAVLINK::member>, &kind<false, &wpnGRAVLINK::member>, 0, signature)

// The names and argument types in the signature strings must agree with what the handlers convert:
// OneFloat reads one float, StartRechargeArea two.
void FillGravlinkNatives(sslNATIVE_LIST& list)
{
    TVX_GRAVLINK_NATIVE(StartFakeManipulator, "StartFakeManipulator(actor : object, nameObj : string = \"\")");
    TVX_GRAVLINK_NATIVE(StopFakeManipulator, "StopFakeManipulator()");
    TVX_GRAVLINK_MEMBER(OneFloat, SetGravlinkRefillLimit, "SetGravlinkRefillLimit(limit : float)");
    TVX_GRAVLINK_MEMBER(NoArgument, SetGravlinkRefillLimitDefault, "SetGravlinkRefillLimitDefault()");
    TVX_GRAVLINK_MEMBER(OneFloat, SetGravlinkRefillSpeed, "SetGravlinkRefillSpeed(speed : float)");
    TVX_GRAVLINK_MEMBER(NoArgument, SetGravlinkRefillSpeedDefault, "SetGravlinkRefillSpeedDefault()");
    TVX_GRAVLINK_NATIVE(StartRechargeArea, "StartRechargeArea(rechargeSpeed : float, energyMax : float)");
    TVX_GRAVLINK_MEMBER(NoArgument, StopRechargeArea, "StopRechargeArea()");
    TVX_GRAVLINK_NATIVE(GetRechargeAreaEnergy, "GetRechargeAreaEnergy() : float");
    TVX_GRAVLINK_NATIVE(IsCanDropOpject, "IsCanDropOpject() : bool");
}

#undef TVX_GRAVLINK_NATIVE
#undef TVX_GRAVLINK_MEMBER

// constinit guarantees initialization at compile time, so the list does not depend on the order in
// which static objects are constructed. It holds just the filler's address.
constinit sslNATIVE_LIST gGravlinkNatives{&FillGravlinkNatives};

}   // namespace

bool wpnGRAVLINK_DESC::CompileScripts(const char* context)
{
    // A failure of the base class ends the call before the flag is touched, so a later call can
    // still bind the list.
    if (!wpnWEAPON_DESC::CompileScripts(context))
        return false;
    // Skipping the natives counts as success, as does finding them already bound.
    if (skipNatives || m_gravlinkNativesBound)
        return true;
    // The flag is set before the registration, so while it stays set the list is not handed over a
    // second time. The outcome of the registration is reported by this call alone.
    m_gravlinkNativesBound = true;
    return sslRegisterNativeList(gGravlinkNatives, nullptr, 0, GetClass(), SharesOwnerClass()) != 0;
}
