// The smart-object property's six script functions and its way in for a
// user ("AttachUserToSmt").
#include <cstddef>

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_data.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/smart/so_smart_prop.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

// The actor behind a script object; null for the null object.
iaIACTOR* ActorOf(const sslOBJ_REF& object)
{
    // The native pointer is untyped, so this cast holds just for a script object that stands for
    // an actor. A non-null object without a native still gives null here, so callers have to test
    // the result and not the object.
    return object.IsNull() ? nullptr : static_cast<iaIACTOR*>(object.GetNative());
}

void StoreObject(dsDATA* result, const sslOBJ_REF& object)
{
    // A null result pointer means there is nowhere to store, and the call is skipped. A null
    // object is still written, which is how the getters return null to the script.
    if (result)
        dsDataFromObjectRef(*result, object);
}

template <bool ENTITY_TREE>
void AttachUserToSmtNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    // All six arguments have to be in the list, the defaulted ones included, because index 5 is
    // read below.
    if (count < 6 || !arguments)
        return;
    propSMT* property = smtFindPropertyOfScriptObject(self, ENTITY_TREE);
    if (!property)
        return;
    // The second argument, the invitation, takes no part in the attach.
    const dsSTRING action = arguments[4].AsString();
    // An empty action text is passed as an unset id, which AttachUserToSmt takes as "no filter". A
    // null user object becomes a null actor, and AttachUserToSmt returns on that.
    property->AttachUserToSmt(ActorOf(dsDataToSslRef(arguments[0])), arguments[2].AsBool(), arguments[3].AsBool(),
                              action.IsEmpty() ? dsSTRID() : dsSTRID(action.CStr()), arguments[5].AsBool());
}

template <bool ENTITY_TREE>
void GetSmtObjNative(int /*count*/, dsDATA* /*arguments*/, sslOBJ_REF self, dsDATA* result, sslOBJ_REF /*caller*/)
{
    const propSMT* property = smtFindPropertyOfScriptObject(self, ENTITY_TREE);
    const smtOBJ* smt = property ? property->GetSmt().Get() : nullptr;
    StoreObject(result, smt ? smt->GetScriptObject() : sslOBJ_REF());
}

template <bool ENTITY_TREE>
void SetSmtOwnerNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    if (count < 1 || !arguments)
        return;
    propSMT* property = smtFindPropertyOfScriptObject(self, ENTITY_TREE);
    if (!property)
        return;
    const sslOBJ_REF owner = dsDataToSslRef(arguments[0]);
    // A null argument is a request to clear the owner, so it is told apart from a non-null object
    // whose actor is missing.
    if (owner.IsNull()) {
        property->SetSmtOwner(nullptr);
        return;
    }
    // An object without a native entity changes nothing.
    if (iaIACTOR* entity = ActorOf(owner))
        property->SetSmtOwner(entity);
}

template <bool ENTITY_TREE>
void GetSmtOwnerNative(int /*count*/, dsDATA* /*arguments*/, sslOBJ_REF self, dsDATA* result, sslOBJ_REF /*caller*/)
{
    const propSMT* property = smtFindPropertyOfScriptObject(self, ENTITY_TREE);
    const iaIACTOR* owner = property ? property->GetSmtOwner() : nullptr;
    StoreObject(result, owner ? owner->GetSslObj() : sslOBJ_REF());
}

// BIT is a template parameter so that one body serves both permission setters; the native's
// signature has no room to pass the bit at run time.
template <bool ENTITY_TREE, uint8_t BIT>
void SetAllowNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    if (count < 1 || !arguments)
        return;
    if (propSMT* property = smtFindPropertyOfScriptObject(self, ENTITY_TREE))
        property->SetFlag(BIT, arguments[0].AsBool());
}

void FillPropertyNatives(sslNATIVE_LIST& list)
{
    using INDICES = propSMT_SCRIPT_INDICES;
    // Each function is given in two instantiations, for a script object that stands for an entity
    // (true) and for one that stands for a property (false). The offset names the index field
    // belonging to the function, so a field added to the struct needs its own entry here. offsetof
    // also asks that the struct stay standard-layout.
    sslAddNative(list, &AttachUserToSmtNative<true>, &AttachUserToSmtNative<false>, offsetof(INDICES, attachUserToSmt),
                 "AttachUserToSmt(user : object, invite : string = \"AI\", isSnapToSmt : bool = false, isCheckPos : "
                 "bool = false, actionEnter : string = \"\", isWaitStreaming : bool = false)");
    sslAddNative(list, &GetSmtObjNative<true>, &GetSmtObjNative<false>, offsetof(INDICES, getSmtObj),
                 "GetSmtObj() : object");
    sslAddNative(list, &SetSmtOwnerNative<true>, &SetSmtOwnerNative<false>, offsetof(INDICES, setSmtOwner),
                 "SetSmtOwner(owner : object)");
    sslAddNative(list, &GetSmtOwnerNative<true>, &GetSmtOwnerNative<false>, offsetof(INDICES, getSmtOwner),
                 "GetSmtOwner() : object");
    sslAddNative(list, &SetAllowNative<true, smtALLOW_PLAYER>, &SetAllowNative<false, smtALLOW_PLAYER>,
                 offsetof(INDICES, setAllowSmtUserPlayer), "SetAllowSmtUserPlayer(isOn : bool)");
    sslAddNative(list, &SetAllowNative<true, smtALLOW_AI>, &SetAllowNative<false, smtALLOW_AI>,
                 offsetof(INDICES, setAllowSmtUserAi), "SetAllowSmtUserAi(isOn : bool)");
}

// constinit makes the compiler reject any run-time initialisation, so the list does not depend on
// the order in which static objects are constructed.
constinit sslNATIVE_LIST gPropertyNatives{&FillPropertyNatives};

}   // namespace

int smtBindPropertyNatives(propSMT_DESC& desc)
{
    return sslRegisterNativeList(gPropertyNatives, desc.indices, desc.GetClass(), desc.SharesOwnerClass());
}

propSMT* smtFindPropertyOfScriptObject(const sslOBJ_REF& object, bool entityTree)
{
    void* native = object.IsNull() ? nullptr : object.GetNative();
    if (!native)
        return nullptr;
    // The flag decides what the untyped pointer is cast to, an actor or a property. It has to
    // match the kind of object the script class stands for, since a void pointer cannot be checked
    // at run time.
    propBASE* root = entityTree ? static_cast<iaIACTOR*>(native)->GetContainer() : static_cast<propBASE*>(native);
    return dynamic_cast<propSMT*>(propFindSmt(root));
}

void propSMT::AttachUserToSmt(iaIACTOR* user, bool isSnapToSmt, bool isCheckPos, dsSTRID actionEnter,
                              bool isWaitStreaming)
{
    propCONTAINER* tree = user ? user->GetContainer() : nullptr;
    auto* userFsm = tree ? dynamic_cast<propFSM*>(propFindFsm(tree)) : nullptr;
    // These cases return without a denial; DenyEnter below is for a user and a smart object that
    // both exist but find no action to take.
    if (!userFsm || !mpFindSyncableEntity(user) || !m_smt)
        return;
    // Keeps the object through the script calls below.
    const dsSHARED_PTR<smtOBJ> smt = m_smt;
    dsVECTOR<smtACTION_ITEM> actions;
    // Passing the user's machine asks for places to be tested while collecting; null leaves that
    // test out.
    smt->CollectActions(actions, true, isCheckPos ? userFsm : nullptr);
    for (const smtACTION_ITEM& item : actions) {
        // With actionEnter "sit", for example, items of any other name are passed over, whatever
        // their group, and the first "sit" that passes CheckEnterAction is taken.
        if (actionEnter.IsValid() && item.id.name != actionEnter)
            continue;
        if (!smt->CheckEnterAction(userFsm, item.id))
            continue;
        m3dMATR placement;
        // The reset goes out before the attach request, so the machine is told the entry placement
        // first. When the item has no checker or its start point yields no matrix, the reset is
        // left out and the attach is still requested.
        if (isSnapToSmt && item.checker && item.checker->startPoint.GetMatrix(placement))
            userFsm->Notify(fsmGetResetEventId(), &placement);
        smt->RequestAttach(userFsm, item.id, isWaitStreaming, false);
        // One call requests at most one attach, so the order of the collected actions decides
        // between several that would pass.
        return;
    }
    smt->DenyEnter(userFsm, smtACTION_ID{dsSTRID(), actionEnter});
}
