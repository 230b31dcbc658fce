// The gravity-link equipment's ten script functions, bound by
// propGRAP_MNG_DESC::CompileScripts. A call reaches the first
// "prop_grap_mng" of the calling entity's property tree (or of the calling
// property's, the property itself last); without one, or with fewer
// arguments than the function declares, it does nothing.
#include "engine/actor/prop_container.h"
#include "engine/ssl/ssl_native_list.h"
#include "game/gravlink/prop_grap_mng.h"

namespace {

// ENTITY_TREE says what the untyped native pointer is: an actor, whose container is searched, or a
// property, searched from itself. The cast is unchecked, so a handler must be instantiated with
// the value that matches the kind of object it is bound to.
template <bool ENTITY_TREE>
propGRAP_MNG* EquipmentOf(const sslOBJ_REF& self)
{
    void* native = self ? self.GetNative() : nullptr;
    if (!native)
        return nullptr;
    return propFindGrapMng(ENTITY_TREE ? static_cast<iaIACTOR*>(native)->GetContainer()
                                       : static_cast<propBASE*>(native));
}

template <bool E>
void ShowGravlinkEquipment(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propGRAP_MNG* equipment = EquipmentOf<E>(self); equipment && count >= 1 && arguments)
        equipment->ShowGravlinkEquipment(arguments[0].AsBool());
}

// F is a template argument, so one body serves the three integer setters and each instantiation is
// still a plain function whose address fits the native list.
template <bool E, void (propGRAP_MNG::*F)(int32_t)>
void OneInt(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propGRAP_MNG* equipment = EquipmentOf<E>(self); equipment && count >= 1 && arguments)
        (equipment->*F)(arguments[0].AsInt());
}

template <bool E, void (propGRAP_MNG::*F)(float)>
void OneFloat(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propGRAP_MNG* equipment = EquipmentOf<E>(self); equipment && count >= 1 && arguments)
        (equipment->*F)(arguments[0].AsFloat());
}

// Without equipment the result slot is left as it was; no 0 is written in place of an answer.
template <bool E, int32_t (propGRAP_MNG::*F)() const>
void IntResult(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    if (const propGRAP_MNG* equipment = EquipmentOf<E>(self); equipment && result)
        result->AssignInt((equipment->*F)());
}

template <bool E>
void SetGravlinkUpgrade(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // Both arguments must be present, isNew included, because arguments[1] is read below; a count
    // of 1 changes nothing.
    if (propGRAP_MNG* equipment = EquipmentOf<E>(self); equipment && count >= 2 && arguments) {
        // Held in a local so that the pointer from CStr stays valid for the whole call.
        const dsSTRING name = arguments[0].AsString();
        equipment->SetGravlinkUpgrade(name.CStr(), arguments[1].AsBool());
    }
}

template <bool E>
void GetGravlinkIndicator(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const propGRAP_MNG* equipment = EquipmentOf<E>(self);
    if (!equipment || !result)
        return;
    const entENTITY* indicator = equipment->GetGravlinkIndicator();
    // Equipment without a live indicator still answers, with an empty reference.
    dsDataFromObjectRef(*result, indicator ? indicator->GetSslObj() : sslOBJ_REF());
}

// Both macros pass the entity instantiation first and the property one second. Nothing ties the
// signature string to the handler named beside it, so a mismatched pair would still compile.
#define TVX_GRAP_NATIVE(handler, signature) sslAddNative(list, &handler<true>, &handler<false>, 0, signature)
#define TVX_GRAP_MEMBER(kind, member, signature)                                                                       \
    sslAddNative(list, &kind<true, &propGRAP_MNG::member>, &kind<false, &propGRAP_MNG::member>, 0, signature)

void FillEquipmentNatives(sslNATIVE_LIST& list)
{
    TVX_GRAP_NATIVE(ShowGravlinkEquipment, "ShowGravlinkEquipment(isOn : bool)");
    TVX_GRAP_MEMBER(OneInt, AddGravlinkBattery, "AddGravlinkBattery(ammoCount : int)");
    TVX_GRAP_MEMBER(OneInt, SetGravlinkBattery, "SetGravlinkBattery(ammoCount : int)");
    TVX_GRAP_MEMBER(IntResult, GetGravlinkBattery, "GetGravlinkBattery() : int");
    TVX_GRAP_NATIVE(SetGravlinkUpgrade, "SetGravlinkUpgrade(nameUpg : string, isNew : bool = false)");
    TVX_GRAP_MEMBER(OneInt, SetGravlinkExtraAmmo, "SetGravlinkExtraAmmo(ammoCount : int)");
    TVX_GRAP_MEMBER(OneFloat, SetGravlinkPumpRadiusLow, "SetGravlinkPumpRadiusLow(radius : float)");
    TVX_GRAP_MEMBER(OneFloat, SetGravlinkPumpRadiusHigh, "SetGravlinkPumpRadiusHigh(radius : float)");
    TVX_GRAP_NATIVE(GetGravlinkIndicator, "GetGravlinkIndicator() : object");
    TVX_GRAP_MEMBER(IntResult, GetGravlinkUpgrade, "GetGravlinkUpgrade() : int");
}

#undef TVX_GRAP_NATIVE
#undef TVX_GRAP_MEMBER

// constinit demands a compile-time initializer, so the list holds its fill function before any
// dynamic initialization runs.
constinit sslNATIVE_LIST gEquipmentNatives{&FillEquipmentNatives};

}   // namespace

bool propGRAP_MNG_DESC::CompileScripts(const char* context)
{
    if (!propENT_DESC::CompileScripts(context))
        return false;
    // The flag belongs to the description and is set before the registration, so each description
    // attempts it at most once; later calls still run the base's scripts.
    if (skipNatives || m_nativesBound)
        return true;
    m_nativesBound = true;
    return sslRegisterNativeList(gEquipmentNatives, nullptr, 0, GetClass(), SharesOwnerClass()) != 0;
}
