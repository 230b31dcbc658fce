// The weapon class's script interface: its 14 natives and 2 events, bound
// by wpnWEAPON_DESC::CompileScripts after the state machine's own.
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

// The weapon a native call reaches: the first "weapon" of the calling
// entity's property tree (ENTITY_TREE) or under the calling property, else
// that root itself when it is a weapon; null when there is none.
template <bool ENTITY_TREE>
wpnWEAPON* WeaponOf(const sslOBJ_REF& self)
{
    // GetNative gives an untyped pointer, so ENTITY_TREE has to match what the reference holds: an
    // iaIACTOR for the entity form, a propBASE for the property form. A static_cast from void*
    // checks nothing, so a handler registered under the wrong form would read the object as the
    // wrong type.
    void* native = self ? self.GetNative() : nullptr;
    if (!native)
        return nullptr;
    propBASE* root = ENTITY_TREE ? static_cast<iaIACTOR*>(native)->GetContainer() : static_cast<propBASE*>(native);
    // A found property of another class fails the dynamic_cast and counts as no match, which
    // leaves the root itself as the last candidate.
    if (auto* found = dynamic_cast<wpnWEAPON*>(propFindWeapon(root)))
        return found;
    return dynamic_cast<wpnWEAPON*>(root);
}

// Gives scripts an empty string for an empty id, without asking the id for its text.
dsSTRING TextOf(dsSTRID id) { return id.IsEmpty() ? dsSTRING() : dsSTRING(id.GetStr()); }

// With one argument the attack index is 0, as the signature's default says. Without a weapon or a
// command the call does nothing.
template <bool E>
void SendWpnCmd(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    wpnWEAPON* weapon = WeaponOf<E>(self);
    if (!weapon || count < 1 || !arguments)
        return;
    const dsSTRING command = arguments[0].AsString();
    weapon->SendWpnCmd(command.CStr(), count >= 2 ? arguments[1].AsInt() : 0);
}

// Like the other getters here, it writes the result even without a weapon, so a script reads ""
// and not a stale value. A null result means there is nowhere to write.
template <bool E>
void GetType(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const wpnWEAPON* weapon = WeaponOf<E>(self);
    if (result)
        result->AssignString(weapon ? TextOf(weapon->GetTypeName()) : dsSTRING());
}

// The list type comes from the weapon's description, whereas GetWpnlistName asks the weapon
// itself. Either one missing gives "".
template <bool E>
void GetWpnlistType(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const wpnWEAPON* weapon = WeaponOf<E>(self);
    const wpnWEAPON_DESC* desc = weapon ? weapon->GetWeaponDesc() : nullptr;
    if (result)
        result->AssignString(desc ? TextOf(desc->wpnlistType) : dsSTRING());
}

template <bool E>
void GetWpnlistName(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const wpnWEAPON* weapon = WeaponOf<E>(self);
    if (result)
        result->AssignString(weapon ? TextOf(weapon->GetListName()) : dsSTRING());
}

// A missing argument leaves the old target alone. An argument that is empty or not an entity is
// passed on as null, and the weapon then clears its target.
template <bool E>
void SetWpnTarget(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    wpnWEAPON* weapon = WeaponOf<E>(self);
    if (!weapon || count < 1 || !arguments)
        return;
    const sslOBJ_REF actor = dsDataToSslRef(arguments[0]);
    auto* entity = actor ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(actor.GetNative())) : nullptr;
    const dsSTRING node = count >= 2 ? arguments[1].AsString() : dsSTRING();
    weapon->SetWpnTarget(entity, node.CStr());
}

// The getters by attack index (0 without an argument); 0 without a weapon.
template <bool E, int32_t (wpnWEAPON::*F)(int32_t) const>
void GetByAttack(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // The member F is a template argument, so each getter becomes a handler of its own with the
    // plain signature the native table takes.
    const wpnWEAPON* weapon = WeaponOf<E>(self);
    const int32_t attack = count >= 1 && arguments ? arguments[0].AsInt() : 0;
    if (result)
        result->AssignInt(weapon ? (weapon->*F)(attack) : 0);
}

// Without a weapon or a holder the script gets an empty object reference.
template <bool E>
void GetUser(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const wpnWEAPON* weapon = WeaponOf<E>(self);
    const iaIACTOR* user = weapon ? weapon->GetHolder() : nullptr;
    if (result)
        dsDataFromObjectRef(*result, user ? user->GetSslObj() : sslOBJ_REF());
}

// False can also mean that there is no weapon or no argument. The order of the && chain keeps
// arguments[0] from being read before the count and the pointer are checked.
template <bool E>
void IsAmmoClipFull(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const wpnWEAPON* weapon = WeaponOf<E>(self);
    if (result)
        result->AssignBool(weapon && count >= 1 && arguments && weapon->IsAmmoClipFull(arguments[0].AsInt()));
}

// The ammo is taken even when the caller wants no result, so the call is made before result is
// looked at.
template <bool E>
void SubtractAmmo(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    wpnWEAPON* weapon = WeaponOf<E>(self);
    const bool done =
        weapon && count >= 2 && arguments && weapon->SubtractAmmo(arguments[0].AsInt(), arguments[1].AsFloat());
    if (result)
        result->AssignBool(done);
}

// Returns what the weapon's AddAmmo reports, or 0 when the weapon or one of the two arguments is
// missing.
template <bool E>
void AddAmmo(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    wpnWEAPON* weapon = WeaponOf<E>(self);
    const int32_t taken =
        weapon && count >= 2 && arguments ? weapon->AddAmmo(arguments[0].AsInt(), arguments[1].AsFloat()) : 0;
    if (result)
        result->AssignInt(taken);
}

template <bool E>
void SetForceTipShooting(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (wpnWEAPON* weapon = WeaponOf<E>(self); weapon && count >= 1 && arguments)
        weapon->SetForceTipShooting(arguments[0].AsBool());
}

template <bool E>
void SetForceAttackId(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (wpnWEAPON* weapon = WeaponOf<E>(self); weapon && count >= 1 && arguments)
        weapon->SetForceAttackId(arguments[0].AsInt());
}

// Registers both forms of a handler, entity tree first and property second. Swapping them would
// hand WeaponOf the wrong kind of native pointer.
#define TVX_WEAPON_NATIVE(handler, signature) sslAddNative(list, &handler<true>, &handler<false>, 0, signature)
#define TVX_WEAPON_GETTER(member, signature)                                                                           \
    sslAddNative(list, &GetByAttack<true, &wpnWEAPON::member>, &GetByAttack<false, &wpnWEAPON::member>, 0, signature)

// The signatures are plain text and the handlers read their arguments by position, so a changed
// parameter needs its handler changed with it.
void FillWeaponNatives(sslNATIVE_LIST& list)
{
    TVX_WEAPON_NATIVE(SendWpnCmd, "SendWpnCmd(cmd : string, atk : int = 0)");
    TVX_WEAPON_NATIVE(GetType, "GetType() : string");
    TVX_WEAPON_NATIVE(GetWpnlistType, "GetWpnlistType() : string");
    TVX_WEAPON_NATIVE(GetWpnlistName, "GetWpnlistName() : string");
    TVX_WEAPON_NATIVE(SetWpnTarget, "SetWpnTarget(actor: object, nameObj : string = \"\")");
    TVX_WEAPON_GETTER(GetWpnAmmo, "GetWpnAmmo(atkId: int := 0) : int");
    TVX_WEAPON_GETTER(GetWpnClip, "GetWpnClip(atkId: int := 0) : int");
    TVX_WEAPON_GETTER(GetWpnClipMax, "GetWpnClipMax(atkId: int := 0) : int");
    TVX_WEAPON_NATIVE(GetUser, "GetUser():object");
    TVX_WEAPON_NATIVE(IsAmmoClipFull, "IsAmmoClipFull(type : int) : bool");
    TVX_WEAPON_NATIVE(SubtractAmmo, "SubtractAmmo(atkId : int, ammo : float) : bool");
    TVX_WEAPON_NATIVE(AddAmmo, "AddAmmo(atkId : int, ammo : float) : int");
    TVX_WEAPON_NATIVE(SetForceTipShooting, "SetForceTipShooting(is : bool) : void");
    TVX_WEAPON_NATIVE(SetForceAttackId, "SetForceAttackId(idAttack : int)");
    // The events.
    sslAddNative(list, nullptr, nullptr, 0, "OnWpnCmd(cmd: string)");
    // Both handler slots are null: an event has a signature here but no native code to call.
    sslAddNative(list, nullptr, nullptr, 0, "OnClearUser(oldUser : object)");
}

#undef TVX_WEAPON_NATIVE
#undef TVX_WEAPON_GETTER

// constinit has the list initialised at compile time, so its use doesn't depend on the order in
// which static objects are built.
constinit sslNATIVE_LIST gWeaponNatives{&FillWeaponNatives};

}   // namespace

// The base class compiles first, and its failure leaves the weapon natives unbound, so a later
// call can still bind them. Once they are bound, a repeated call returns before registering the
// list again.
bool wpnWEAPON_DESC::CompileScripts(const char* context)
{
    if (!propFSM_DESC::CompileScripts(context))
        return false;
    if (m_weaponNativesBound)
        return true;
    m_weaponNativesBound = true;
    return sslRegisterNativeList(gWeaponNatives, nullptr, 0, GetClass(), SharesOwnerClass()) != 0;
}

void wpnWEAPON::SetWpnTarget(entENTITY* actor, const char* nodeName)
{
    entHIT_INFO& target = Target();
    // Clearing comes first, so each early return below leaves the weapon with no target and not
    // with the previous one.
    target.Clear();
    if (!actor)
        return;
    objINSTANCE* instance = actor->GetInstance();
    m3dV point{0.0f, 0.0f, 0.0f};
    // A node name that isn't found, or a node without a world matrix, ends with no target: there
    // is no fall back to the instance's position. Only a null or empty name takes that position.
    if (nodeName && *nodeName) {
        m3dOBJECT* node = instance ? instance->FindObject(nodeName) : nullptr;
        m3dMATR world;
        if (!node || !node->GetWorldMatrix(instance, &world))
            return;
        // Row 3 of a matrix holds its translation, here the node's position in the world.
        point = m3dV{world.m[3][0], world.m[3][1], world.m[3][2]};
    } else if (instance) {
        m3dMATR matrix;
        instance->GetMatrix(matrix);
        point = m3dV{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    } else {
        return;
    }
    target.SetPoint(point);
}
