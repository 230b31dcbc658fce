// The weapon list's script functions: 36 signatures registered on the
// script class of a weapon-list description, each with two callbacks (the
// actor side, when the functions belong to the owner's class, and the
// property side). A callback finds the weapon list behind the calling
// object (propFindWpnListBase: children before their parent, the first
// child list before the second) and hands the call to its handler, made on
// its first call and kept: the handler checks the count, converts the
// arguments, calls the list's virtual operation and stores the result.
#include <cstddef>
#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_native.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/wpn/wpn_list.h"

namespace {

// The weapon list behind a script object: from the actor's property tree
// (actor side) or from the property itself.
template <bool ACTOR>
wpnLIST_BASE* BindListOf(const sslOBJ_REF& self)
{
    void* native = self ? self.GetNative() : nullptr;
    if (!native)
        return nullptr;
    propBASE* root = ACTOR ? static_cast<iaIACTOR*>(native)->GetContainer() : static_cast<propBASE*>(native);
    return root ? dynamic_cast<wpnLIST_BASE*>(propFindWpnListBase(root)) : nullptr;
}

// The callback of one operation: its handler is made on the first call
// and kept for the program's life.
template <bool ACTOR, auto MEMBER>
void Call(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    static const ds_data_call::HandlerBase<wpnLIST_BASE>* const handler = ds_data_call::MakeHandler(MEMBER);
    if (wpnLIST_BASE* list = BindListOf<ACTOR>(self))
        handler->Call(list, arguments, count, result);
}

// Receives each function's member index (-1 after a failed registration).
struct MEMBER_INDICES {
    int32_t index[36];
};
MEMBER_INDICES gMemberIndices;

size_t Slot(int i) { return offsetof(MEMBER_INDICES, index) + sizeof(int32_t) * size_t(i); }

#define TVX_WPN_FUNCTION(member, signature)                                                                            \
    sslAddNative(list, &Call<true, &wpnLIST_BASE::member>, &Call<false, &wpnLIST_BASE::member>, Slot(i++), signature)

void FillListFunctions(sslNATIVE_LIST& list)
{
    int i = 0;
    TVX_WPN_FUNCTION(DoPickWeapon, "DoPickWeapon(p : params)");
    TVX_WPN_FUNCTION(DoPickAmmo, "DoPickAmmo(type : string, ammo : int)");
    TVX_WPN_FUNCTION(DoPickAmmoCheck, "DoPickAmmoCheck(type : string, ammo : int) : int");
    TVX_WPN_FUNCTION(IsCanPickWeaponAuto, "IsCanPickWeaponAuto(type : string) : bool");
    TVX_WPN_FUNCTION(IsCanPickAmmo, "IsCanPickAmmo(type : string) : bool");
    TVX_WPN_FUNCTION(CreateWeapon, "CreateWeapon(name : string, isPutInActiveSlot : bool = false, "
                                   "isThrowCompetitors : bool = false)");
    TVX_WPN_FUNCTION(GiveWeaponUpgrade, "GiveWeaponUpgrade(type : string, upgradeId : int)");
    TVX_WPN_FUNCTION(GetWeaponUpgradeId, "GetWeaponUpgradeId(type : string) : int");
    TVX_WPN_FUNCTION(GiveDamageUpgrade, "GiveDamageUpgrade(type : string, incDamage : float)");
    TVX_WPN_FUNCTION(GiveZoomUpgrade, "GiveZoomUpgrade(type : string, incZoom : float)");
    TVX_WPN_FUNCTION(GiveProjectileUpgrade, "GiveProjectileUpgrade(type : string, incPjlSpeed : float)");
    TVX_WPN_FUNCTION(GiveSpreadUpgrade, "GiveSpreadUpgrade(type : string, decSpread : float)");
    TVX_WPN_FUNCTION(GiveClipUpgrade, "GiveClipUpgrade(type : string, incClip : float)");
    TVX_WPN_FUNCTION(GiveSplashRadiusUpgrade, "GiveSplashRadiusUpgrade(type : string, incSplashRadiusInner : float = "
                                              "1, incSplashRadius : float = 1)");
    TVX_WPN_FUNCTION(GiveExplodeOnCDTUpgrade, "GiveExplodeOnCDTUpgrade(type : string, isExplodeOnCDT : bool)");
    TVX_WPN_FUNCTION(RefillClip, "RefillClip(type : string)");
    TVX_WPN_FUNCTION(HideWeapon, "HideWeapon()");
    TVX_WPN_FUNCTION(ShowWeapon, "ShowWeapon()");
    TVX_WPN_FUNCTION(GetCurWeapon, "GetCurWeapon() : object");
    TVX_WPN_FUNCTION(GetWeapon, "GetWeapon(slotName : string) : object");
    TVX_WPN_FUNCTION(IsWeaponExist, "IsWeaponExist(type : string) : bool");
    TVX_WPN_FUNCTION(RemoveWeapon, "RemoveWeapon(slotName : string, changeInProgress : bool = false)");
    TVX_WPN_FUNCTION(RemoveWeaponByName, "RemoveWeaponByName(name : string)");
    TVX_WPN_FUNCTION(RemoveAllWeapons, "RemoveAllWeapons()");
    TVX_WPN_FUNCTION(ThrowWeapon, "ThrowWeapon(slotName : string, dropReserveAmmo : bool = false)");
    TVX_WPN_FUNCTION(ThrowAllWeapons, "ThrowAllWeapons()");
    TVX_WPN_FUNCTION(ResetToDefault, "ResetToDefault()");
    TVX_WPN_FUNCTION(GetSlotByWeaponType, "GetSlotByWeaponType(type : string) : string");
    TVX_WPN_FUNCTION(GetSlotByWeaponName, "GetSlotByWeaponName(name : string) : string");
    TVX_WPN_FUNCTION(GetWeaponTypeBySlot, "GetWeaponTypeBySlot(slotName : string) : string");
    TVX_WPN_FUNCTION(GetWeaponPickSlot, "GetWeaponPickSlot(type : string, isPickInActiveSlot : bool) : object");
    TVX_WPN_FUNCTION(SaveWpnList, "SaveWpnList(p : params)");
    TVX_WPN_FUNCTION(LoadWpnList, "LoadWpnList(p : params)");
    TVX_WPN_FUNCTION(SetStorageAmmo, "SetStorageAmmo(type : string, ammo : int)");
    TVX_WPN_FUNCTION(SetSlotTag, "SetSlotTag(tag : string = \"\")");
    TVX_WPN_FUNCTION(SetChangeInprogressFlag, "SetChangeInprogressFlag(is : bool)");
}

#undef TVX_WPN_FUNCTION

constinit sslNATIVE_LIST gListFunctions{&FillListFunctions};

}   // namespace

const sslNATIVE_LIST& wpnListScriptFunctions()
{
    gListFunctions.Fill();
    return gListFunctions;
}

int32_t wpnListMemberIndex(int32_t i) { return i >= 0 && i < 36 ? gMemberIndices.index[i] : -1; }

bool wpnLIST_BASE_DESC::BuildClass(bool argument, bool force)
{
    const bool built = propSYNCABLE_DESC::BuildClass(argument, force);
    const sslCLASS_REF cls = GetClass();
    if (!cls.IsNull())
        RegisterNatives(cls);
    return built;
}

int wpnLIST_BASE_DESC::RegisterNatives(const sslCLASS_REF& cls)
{
    const int base = propSYNCABLE_DESC::RegisterNatives(cls);
    if (skipNatives || cls.IsNull() || cls.FindMember(dsSTRID("DoPickWeapon")) >= 0)
        return base;
    // The functions reach the list through the entity's tree when the
    // property speaks through its owner's class.
    return sslRegisterNativeList(gListFunctions, gMemberIndices, cls, SharesOwnerClass()) != 0 ? base : 0;
}
