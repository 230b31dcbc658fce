// The script functions and events of "prop_ent_ref_mng"
// (prop_ent_ref_mng.h): each call reaches the first manager of the calling
// object's tree; an unknown record name or too few arguments call nothing.
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_natives_desc.h"
#include "engine/ds/ds_native.h"
#include "engine/ds/ds_param_list.h"
#include "engine/mpactor/prop_ent_ref_mng.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// OWNER_TREE is passed through to the tree search as a compile-time choice. Each handler below
// exists in both forms, and its flag E ends up here.
template <bool OWNER_TREE>
propENT_REF_MNG* EntRefNativeTarget(const sslOBJ_REF& self)
{
    return propNativeTarget<propENT_REF_MNG, OWNER_TREE>(self, propENT_REF_MNG_DESC::s_classMask);
}

// The manager and the record index the first argument names; false (the
// call does nothing) without either or with fewer than `needed` arguments.
template <bool E>
bool EntRefNativeRecord(int count, dsDATA* arguments, const sslOBJ_REF& self, int needed, propENT_REF_MNG*& manager,
                        int32_t& index)
{
    // This check has to come before any argument is read: with needed = 2 and count = 1, the
    // caller's arguments[1] would lie past the end. A null array is refused in the same way,
    // whatever count says.
    if (count < needed || !arguments) {
        ds_data_call::ReportMissingArguments(needed);
        return false;
    }
    manager = EntRefNativeTarget<E>(self);
    if (!manager)
        return false;
    // A negative index means that no record has this name. The manager is already filled in by
    // then, so callers must go by the returned bool and not by the pointer.
    index = manager->FindRecord(arguments[0].AsStrId());
    return index >= 0;
}

// The null second argument means that the script gave no creation parameters; the Desc variant
// below passes its own.
template <bool E>
void EntRefNativeRequestCreate(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    propENT_REF_MNG* manager = nullptr;
    int32_t index = -1;
    if (EntRefNativeRecord<E>(count, arguments, self, 1, manager, index))
        manager->RequestCreate(index, nullptr);
}

template <bool E>
void EntRefNativeRequestCreateDesc(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    propENT_REF_MNG* manager = nullptr;
    int32_t index = -1;
    if (!EntRefNativeRecord<E>(count, arguments, self, 2, manager, index))
        return;
    // Anything but a parameter list creates nothing.
    if (arguments[1].GetType() != &dsGetParamListType())
        return;
    // The cast from the untyped data pointer holds only because the type was compared just above.
    // The result is a local, so the pointer handed to RequestCreate is good only for the duration
    // of that call.
    const ENT_REF_CREATION params =
        propEntRefCreationFromParams(*static_cast<const dsVECTOR_PARAM_LIST*>(arguments[1].GetConstData()));
    manager->RequestCreate(index, &params);
}

template <bool E>
void EntRefNativeSet(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    propENT_REF_MNG* manager = nullptr;
    int32_t index = -1;
    if (!EntRefNativeRecord<E>(count, arguments, self, 2, manager, index))
        return;
    // Null passes down the chain: an empty reference gives a null native, and that gives a null
    // entity. The native comes as an untyped pointer, so it is first cast to iaIACTOR, from which
    // dynamic_cast can tell entities from other actors. Null or a non-entity leaves the record as
    // it was, so this call cannot be used to empty one.
    const sslOBJ_REF object = dsDataToSslRef(arguments[1]);
    void* native = object ? object.GetNative() : nullptr;
    auto* entity = native ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(native)) : nullptr;
    if (entity)
        manager->SetEntityByScript(index, entity);
}

template <bool E>
void EntRefNativeGet(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    propENT_REF_MNG* manager = nullptr;
    int32_t index = -1;
    const entENTITY* entity = nullptr;
    if (EntRefNativeRecord<E>(count, arguments, self, 1, manager, index))
        entity = manager->GetEntity(index);
    // The result is written on every path where the caller supplies one: too few arguments, an
    // unknown name or a record without an entity all give an empty reference.
    if (result)
        dsDataFromObjectRef(*result, entity ? entity->GetSslObj() : sslOBJ_REF());
}

template <bool E>
void EntRefNativeTerm(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    propENT_REF_MNG* manager = nullptr;
    int32_t index = -1;
    if (EntRefNativeRecord<E>(count, arguments, self, 1, manager, index))
        manager->TermRecord(index);
}

// No record is named, so the argument checks are skipped and extra arguments are ignored.
template <bool E>
void EntRefNativeTermAll(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propENT_REF_MNG* manager = EntRefNativeTarget<E>(self))
        manager->TermAll();
}

// Registers both forms of a handler under one signature, the OWNER_TREE = true form first.
#define TVX_ENT_REF_NATIVE(handler, signature) sslAddNative(list, &handler<true>, &handler<false>, 0, signature)

void FillEntRefMngNatives(sslNATIVE_LIST& list)
{
    TVX_ENT_REF_NATIVE(EntRefNativeRequestCreateDesc,
                       "EntRefMngRequestCreateDesc(nameEntRec : string, paramsCreate : params)");
    TVX_ENT_REF_NATIVE(EntRefNativeRequestCreate, "EntRefMngRequestCreate(nameEntRec : string)");
    TVX_ENT_REF_NATIVE(EntRefNativeSet, "EntRefMngSet(nameEntRec : string, refEntity : object)");
    TVX_ENT_REF_NATIVE(EntRefNativeGet, "EntRefMngGet(nameEntRec : string) : object");
    TVX_ENT_REF_NATIVE(EntRefNativeTerm, "EntRefMngTerm(nameEntRec : string)");
    TVX_ENT_REF_NATIVE(EntRefNativeTermAll, "EntRefMngTermAll()");
    // The events have signatures but null handlers, as there is no native code for a script to
    // call through them.
    sslAddNative(list, nullptr, nullptr, 0, "OnEntRefMngStarted(isHost : bool)");
    sslAddNative(list, nullptr, nullptr, 0, "OnEntRefMngCreated(nameEntRec : string, refEntity : object)");
    sslAddNative(list, nullptr, nullptr, 0, "OnEntRefMngSet(nameEntRec : string, refEntity : object)");
    sslAddNative(list, nullptr, nullptr, 0, "OnEntRefMngCleared(nameEntRec : string)");
    sslAddNative(list, nullptr, nullptr, 0, "OnEntRefMngFailed(nameEntRec : string)");
}

#undef TVX_ENT_REF_NATIVE

// constinit makes the compiler reject any run-time initialisation, so the list can be used by
// other static initialisers in any order.
constinit sslNATIVE_LIST gEntRefMngNatives{&FillEntRefMngNatives};

}   // namespace

// Every descriptor object returns the same list.
sslNATIVE_LIST& propENT_REF_MNG_DESC::Natives() const { return gEntRefMngNatives; }
