/*
 * Gives syncable properties a shared default network interface and the routines that link a
 * property, its owning entity and a network payload. When sending, the owner decides whether the
 * message is skipped and which network id goes into the payload. When receiving, that id leads
 * through the entity map to an entity's identity, and a search of its property tree finds the
 * property that accepts the interface id. The same indexed search collects the properties to
 * notify when a client joins or leaves.
 */
#include "engine/mpactor/prop_syncable_iface.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mpactor/prop_syncable.h"

namespace {

// The interface of the properties without one of their own. It carries no
// message: its id is what the derived interfaces and the lookups test.
class SYNCABLE_PROP_INTERFACE final : public mpSYNC_INTERFACE {
public:
    SYNCABLE_PROP_INTERFACE() : mpSYNC_INTERFACE("propSYNCABLE") {}

    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetJoinedClientMask(); }
    bool IsClientActive(int32_t client) override { return mpENTITY_MAP::Get().IsClientJoined(client); }
    // The void pointer must have been made from a propSYNCABLE pointer, since the static cast back
    // applies no adjustment for another base class.
    bool SkipSend(void* object) override { return mpSyncablePropSkip(static_cast<const propSYNCABLE*>(object)); }
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        return mpSyncablePropPrepare(static_cast<const propSYNCABLE*>(object), payload);
    }
    void* ResolveLocal(void* object) override
    {
        return mpSyncablePropResolve(static_cast<const propSYNCABLE*>(object), GetId());
    }
    void* FindTarget(const mpPAYLOAD& payload) override { return mpSyncablePropTarget(payload, GetId()); }
    mpCONTEXT_TYPE GetContextType(int variant) override
    {
        // The two results match the two branches of mpSyncablePropTarget: variant 0 or below
        // searches the entity's own tree, variant 1 and up goes through an interface slot.
        return variant > 0 ? mpCONTEXT_TYPE::EXTENDED : mpCONTEXT_TYPE::UID;
    }
    void RegisterMessages() override {}
};

// The owner of a syncable property and the property tree it heads.
iaIACTOR* SyncPropOwner(const propSYNCABLE* property) { return property ? property->GetOwner() : nullptr; }

// The network id of an entity's own identity: the first syncable entity of
// its tree, children before their container, with a registered record.
int32_t SyncPropEntityNetId(const entENTITY* entity)
{
    const propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(entity);
    return identity ? identity->GetSyncRecord().GetNetId() : mpENTITY_ID_NONE;
}

}   // namespace

mpSYNC_INTERFACE& mpSyncablePropInterface()
{
    static SYNCABLE_PROP_INTERFACE iface;
    return iface;
}

void mpInstallSyncablePropInterface()
{
    // Called only so that the function's static interface is constructed now; the returned
    // reference is not needed.
    mpSyncablePropInterface();
    mpSetEntityNetIdSource(&SyncPropEntityNetId);
}

mpSYNC_INTERFACE* propSYNCABLE::GetSyncInterface() const { return &mpSyncablePropInterface(); }

// True means the message is not sent. An owner reference takes precedence over the owner's own
// identity.
bool mpSyncablePropSkip(const propSYNCABLE* property)
{
    iaIACTOR* owner = SyncPropOwner(property);
    if (const propMP_OWNER_REF* ref = mpFindOwnerRef(owner)) {
        const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(ref->GetRefNetId());
        const propSYNCABLE_ENTITY* identity = record ? mpFindSyncableEntity(record->entity) : nullptr;
        // An unknown referenced id skips the send, but a registered record whose entity has no
        // identity does not.
        return !record || (identity && identity->IsRemoved());
    }
    const propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(owner);
    if (!identity) {
        mpReportMissingIdentity(owner);
        return true;
    }
    return identity->IsRemoved();
}

// Fills in the address that mpSyncablePropTarget later reads. Without an identity the id stays
// mpENTITY_ID_NONE and the result is still 0, so the return value does not reveal that case.
int mpSyncablePropPrepare(const propSYNCABLE* property, mpPAYLOAD& payload)
{
    iaIACTOR* owner = SyncPropOwner(property);
    if (const propMP_OWNER_REF* ref = mpFindOwnerRef(owner))
        return ref->PreparePayload(payload);
    payload.contextType = mpCONTEXT_TYPE::UID;
    payload.netId = mpENTITY_ID_NONE;
    if (const propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(owner))
        payload.netId = identity->GetUniqueId();
    else
        mpReportMissingIdentity(owner);
    return 0;
}

// Returns the first match in tree order, or null once the index runs past the last syncable
// property. If property 0 refuses the id and property 1 accepts it, property 1 is returned and
// later ones are not looked at.
propSYNCABLE* mpFindSyncablePropFor(int32_t interfaceId, propBASE* tree)
{
    const dsCLASS_MASK& mask = propGetKindMask(propKIND_SYNCABLE);
    for (uint32_t n = 0;; ++n) {
        propBASE* found = mpFindNthProperty(tree, mask, n);
        if (!found)
            return nullptr;
        auto* syncable = dynamic_cast<propSYNCABLE*>(found);
        mpSYNC_INTERFACE* iface = syncable ? syncable->GetSyncInterface() : nullptr;
        if (iface && iface->AcceptsId(interfaceId))
            return syncable;
    }
}

propSYNCABLE* mpSyncablePropTarget(const mpPAYLOAD& payload, int32_t interfaceId)
{
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(payload.netId);
    propSYNCABLE_ENTITY* identity = record ? mpFindSyncableEntity(record->entity) : nullptr;
    if (!identity)
        return nullptr;
    if (payload.contextType == mpCONTEXT_TYPE::EXTENDED) {
        // The payload's key picks a slot of the identity; the search then covers the tree of the
        // slot holder's owner, not the identity's own tree.
        propBASE* holder = mpGetInterfaceSlot(*identity, payload.key);
        iaIACTOR* part = holder ? holder->GetOwner() : nullptr;
        if (!part)
            return nullptr;
        if (propSYNCABLE* found = mpFindSyncablePropFor(interfaceId, part->GetContainer()))
            return found;
        mpFindPropInterface(interfaceId, holder);   // reports the miss
        return nullptr;
    }
    mpSYNC_INTERFACE* own = identity->GetSyncInterface();
    // The identity is tried first by exact id. The tree search below uses AcceptsId instead, so it
    // can also match an interface that accepts an id other than its own.
    if (own && own->GetId() == interfaceId)
        return identity;
    iaIACTOR* owner = identity->GetOwner();
    if (propSYNCABLE* found = owner ? mpFindSyncablePropFor(interfaceId, owner->GetContainer()) : nullptr)
        return found;
    mpFindInterface(interfaceId, *identity);   // reports the miss
    return nullptr;
}

mpSYNC_INTERFACE* mpSyncablePropResolve(const propSYNCABLE* property, int32_t interfaceId)
{
    // An identity looks the interface up by entity, any other property by itself; a null property
    // fails the cast and ends as null.
    if (const auto* identity = dynamic_cast<const propSYNCABLE_ENTITY*>(property))
        return mpFindInterface(interfaceId, *identity);
    return property ? mpFindPropInterface(interfaceId, property) : nullptr;
}

void mpNotifySyncParticipants(const propSYNCABLE_ENTITY& identity, mpWORLD_HISTORY kind, int32_t client)
{
    if (kind != mpWORLD_HISTORY::CLIENT_JOINED && kind != mpWORLD_HISTORY::CLIENT_LEFT)
        return;
    iaIACTOR* owner = identity.GetOwner();
    propBASE* tree = owner ? owner->GetContainer() : nullptr;
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    const dsCLASS_MASK& mask = propGetKindMask(propKIND_SYNCABLE);
    // Collected first: a notification may change the tree's properties.
    dsVECTOR<propSYNCABLE*> participants;
    for (uint32_t n = 0; tree; ++n) {
        propBASE* found = mpFindNthProperty(tree, mask, n);
        if (!found)
            break;
        auto* syncable = dynamic_cast<propSYNCABLE*>(found);
        // The identity passed in is left out, so it gets no notification from here.
        if (syncable && syncable != &identity && syncable->IsSyncParticipant())
            participants.Push(syncable);
    }
    for (int32_t i = 0; i < participants.Count(); ++i) {
        propSYNCABLE* property = participants[i];
        // Leaving is tested before the local id, so this machine's own departure also arrives as
        // OnClientLeft.
        if (kind == mpWORLD_HISTORY::CLIENT_LEFT)
            property->OnClientLeft(client);
        else if (client == network.GetLocalClientId())
            property->OnWorldJoined(network.GetJoinedClientMask() | mpClientBit(client));
        else
            property->OnClientSynchronised(client);
    }
}
