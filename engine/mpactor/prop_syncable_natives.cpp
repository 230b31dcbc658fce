// The script natives of "prop_syncable_entity": the entity's network id,
// authority and floating host as its scripts ask for them, and the events
// "OnManagedStartHost", "OnManagedSyncEnd" and "OnNetEntityCreated", and the
// creation asked on the entity's behalf (prop_syncable.h).
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_natives_desc.h"
#include "engine/mpactor/mp_sync_script.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The syncable entity a call on `self` reaches; null without one (the
// native then does nothing and answers its type's empty value).
template <bool OWNER_TREE>
propSYNCABLE_ENTITY* SyncNativeTarget(const sslOBJ_REF& self)
{
    // OWNER_TREE is handed on to propNativeTarget, so the two variants of a handler share one body
    // and differ just in how their target is looked up.
    return propNativeTarget<propSYNCABLE_ENTITY, OWNER_TREE>(self, propGetKindMask(propKIND_SYNCABLE_ENTITY));
}

// The getter is a template argument: each pairing of variant and getter becomes a plain function
// with the signature the native list takes, and nothing is looked up by name at call time.
template <bool E, int32_t (propSYNCABLE_ENTITY::*F)() const>
void SyncNativeInt(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const propSYNCABLE_ENTITY* p = SyncNativeTarget<E>(self);
    // The result may be null when the caller wants no value; without a target -1 is written rather
    // than leaving the old value.
    if (result)
        result->AssignInt(p ? (p->*F)() : -1);
}

// Without a target every one of these answers false, IsRemoved as well as IsAuthority, so a false
// IsRemoved does not prove that a syncable entity exists.
template <bool E, bool (propSYNCABLE_ENTITY::*F)() const>
void SyncNativeBool(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const propSYNCABLE_ENTITY* p = SyncNativeTarget<E>(self);
    if (result)
        result->AssignBool(p ? (p->*F)() : false);
}

// GetLocalClientId is static and does not fit the member pointer of SyncNativeInt, hence a handler
// of its own. The target is looked up just to choose between the id and -1.
template <bool E>
void SyncNativeLocalClient(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    if (result)
        result->AssignInt(SyncNativeTarget<E>(self) ? propSYNCABLE_ENTITY::GetLocalClientId() : -1);
}

template <bool E>
void SyncNativeFind(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // Here the result stays untouched, whereas a search that finds nothing writes a null object
    // reference below.
    if (!result || !SyncNativeTarget<E>(self))
        return;
    // A call without an argument searches for -1.
    int id = -1;
    if (count >= 1 && arguments)
        arguments[0].GetInt(id, dsCONV_EXPLICIT);
    const entENTITY* found = propSYNCABLE_ENTITY::FindObjectByUID(id);
    dsDataFromObjectRef(*result, found ? found->GetSslObj() : sslOBJ_REF());
}

template <bool E>
void SyncNativeBecome(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propSYNCABLE_ENTITY* p = SyncNativeTarget<E>(self))
        p->BecomeFloatingHost();
}

template <bool E>
void SyncNativeLock(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // A missing argument is not read as false: the lock then stays as it is.
    if (propSYNCABLE_ENTITY* p = SyncNativeTarget<E>(self); p && count >= 1 && arguments)
        p->LockFloatingHost(arguments[0].AsBool());
}

// MPCreateEntity: a creation every machine makes, asked on the entity's
// behalf; the creation index, -1 when nothing was asked.
template <bool E>
void SyncNativeCreate(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // Preset so that a missing target or fewer than four arguments still gives the script -1;
    // arguments beyond the fourth are ignored.
    int32_t index = -1;
    propSYNCABLE_ENTITY* p = SyncNativeTarget<E>(self);
    if (p && count >= 4 && arguments)
        index = mpSYNC_SCRIPT::RequestCreationFor(dynamic_cast<entENTITY*>(p->GetOwner()), arguments[0].AsString(),
                                                  arguments[1].AsString(), arguments[2].AsString(),
                                                  arguments[3].AsString());
    if (result)
        result->AssignInt(index);
}

// Registers the true and false variants of a handler as a pair; both must come from the same
// template, or one signature would behave in two ways.
#define TVX_SYNC_NATIVE(handler, signature) sslAddNative(list, &handler<true>, &handler<false>, 0, signature)
#define TVX_SYNC_MEMBER(shape, member, signature)                                                                      \
    sslAddNative(list, &shape<true, &propSYNCABLE_ENTITY::member>, &shape<false, &propSYNCABLE_ENTITY::member>, 0,     \
                 signature)

void FillSyncableEntityNatives(sslNATIVE_LIST& list)
{
    TVX_SYNC_MEMBER(SyncNativeInt, GetUniqueId, "GetUniqueId() : int");
    TVX_SYNC_MEMBER(SyncNativeBool, IsHostedHere, "IsHostedHere() : bool");
    TVX_SYNC_MEMBER(SyncNativeBool, IsFloatingHostHere, "IsFloatingHostHere() : bool");
    TVX_SYNC_MEMBER(SyncNativeBool, IsMPManaged, "IsMPManaged() : bool");
    TVX_SYNC_MEMBER(SyncNativeBool, IsRemoved, "IsRemoved() : bool");
    TVX_SYNC_MEMBER(SyncNativeBool, IsAuthority, "IsAuthority() : bool");
    TVX_SYNC_MEMBER(SyncNativeBool, IsManagedHost, "IsManagedHost() : bool");
    TVX_SYNC_NATIVE(SyncNativeFind, "FindObjectByUID(uid : int) : object");
    TVX_SYNC_NATIVE(SyncNativeLocalClient, "GetLocalClientId() : int");
    TVX_SYNC_NATIVE(SyncNativeBecome, "BecomeFloatingHost()");
    TVX_SYNC_NATIVE(SyncNativeLock, "LockFloatingHost(isLock : bool)");
    TVX_SYNC_MEMBER(SyncNativeInt, GetFloatingHost, "GetFloatingHostId() : int");
    TVX_SYNC_MEMBER(SyncNativeInt, GetClientId, "GetClientId() : int");
    // An event has null handlers because the calls go the other way: the entry declares the name
    // and parameters, and SyncEntRaiseScriptEvent calls the script's own function.
    sslAddNative(list, nullptr, nullptr, 0, "OnManagedStartHost()");
    sslAddNative(list, nullptr, nullptr, 0, "OnManagedSyncEnd()");
    TVX_SYNC_NATIVE(SyncNativeCreate,
                    "MPCreateEntity(nameClass : string, nameTrk : string, nameEnt : string, nameTpl : string) : int");
    // The order index, then entity must match the argument array filled in
    // propSYNCABLE_ENTITY::OnNetEntityCreated.
    sslAddNative(list, nullptr, nullptr, 0, "OnNetEntityCreated(idxCreation : int, refEntity : object)");
}

#undef TVX_SYNC_NATIVE
#undef TVX_SYNC_MEMBER

// Constant initialisation puts the fill function in place before any dynamic initialiser runs, so
// Natives() can be called from one.
constinit sslNATIVE_LIST gSyncableEntityNatives{&FillSyncableEntityNatives};

}   // namespace

sslNATIVE_LIST& propSYNCABLE_ENTITY_DESC::Natives() const { return gSyncableEntityNatives; }
