// The synchronised property classes "prop_syncable" (a property whose
// state other machines share), "prop_syncable_entity" (its entity form,
// the network identity of an entity) and "prop_mp_owner_ref" (a property
// that speaks under another owner's identity).
//
// Registered classes with their class masks, so that the lookups
// (actor/prop_find.h) find them, and the authority notifier that
// multiplayer trigger lists wait on (mp/mp_authority_notifier.h).
// The entity's synchronised script events (IssueScriptEvent) travel through
// the interface "prop_syncable_entity"; its network identity (the sync
// record registered with the world, the floating host declarations, the
// transforms and the network-wide termination) through the interface
// "propSYNCABLE_ENTITY" (prop_syncable_net.cpp).
//
// Main thread only.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/actor/prop_base.h"
#include "engine/actor/prop_natives_desc.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mp/mp_authority_notifier.h"
#include "engine/mp/mp_sync_holder.h"
#include "engine/mp/mp_sync_state.h"

class entENTITY;
class mpNET_EVENT_HANDLER;
class mpSYNC_INTERFACE;
struct mpPAYLOAD;

class propSYNCABLE_DESC : public propDESC {
public:
    // The mask of "prop_syncable" (propKIND_SYNCABLE).
    const dsCLASS_MASK& GetClassMask() const override;
    // Reads "MPIsManaged" (bool; a missing key keeps the inherited value).
    void ReadParams(const psSECTION& section, const char* context) override;
    // "MPIsManaged": the owner's entities are created by the host.
    bool IsNetworkManaged() const override { return m_managed; }

private:
    bool m_managed = false;
};

class propSYNCABLE : public propBASE {
public:
    // The interface the property's messages travel through (its handle):
    // "propSYNCABLE" (mpSyncablePropInterface) unless the class has its own.
    virtual mpSYNC_INTERFACE* GetSyncInterface() const;
    // The world's client changes reach the property (the notifications
    // below, sent by its entity's identity) [false].
    virtual bool IsSyncParticipant() const { return false; }
    // This machine joined the world; the mask holds the joined clients.
    virtual void OnWorldJoined(uint64_t clientMask) { (void)clientMask; }
    // Another client joined and was sent the world.
    virtual void OnClientSynchronised(int32_t client) { (void)client; }
    // A client left the session.
    virtual void OnClientLeft(int32_t client) { (void)client; }
    // Notified "ev_accept_authority" or "ev_decline_authority" when the
    // property gains or is refused the authority over its state.
    mpAUTHORITY_NOTIFIER& GetAuthorityNotifier() { return m_authority; }

private:
    mpAUTHORITY_NOTIFIER m_authority;
};

// Its script natives (prop_syncable_natives.cpp), bound once when the class
// is built: "GetUniqueId() : int", "IsHostedHere() : bool",
// "IsFloatingHostHere() : bool", "IsMPManaged() : bool", "IsRemoved() :
// bool", "IsAuthority() : bool", "IsManagedHost() : bool",
// "FindObjectByUID(uid : int) : object", "GetLocalClientId() : int",
// "BecomeFloatingHost()", "LockFloatingHost(isLock : bool)",
// "GetFloatingHostId() : int", "GetClientId() : int", "MPCreateEntity(
// nameClass : string, nameTrk : string, nameEnt : string, nameTpl :
// string) : int" (mpSYNC_SCRIPT::RequestCreationFor), and the events
// "OnManagedStartHost()", "OnManagedSyncEnd()" and "OnNetEntityCreated(
// idxCreation : int, refEntity : object)". A call on an object
// without the property does nothing and answers -1, false or null.
class propSYNCABLE_ENTITY_DESC : public propNATIVES_DESC<propSYNCABLE_DESC> {
public:
    // The mask of "prop_syncable_entity" (propKIND_SYNCABLE_ENTITY).
    const dsCLASS_MASK& GetClassMask() const override;
    // The entity class mask.
    const dsCLASS_MASK& GetOwnerMask() const override;
    // The synchronised property's keys, then "MPIsFloating" (bool; a
    // missing key keeps the inherited value).
    void ReadParams(const psSECTION& section, const char* context) override;
    // "MPIsFloating": the entity's simulation moves to the machine that
    // touches it (its floating host).
    bool IsFloating() const { return m_floating; }
    // "clientClassName": the class the other machines create the entity as
    // (empty: its own class; "-": none, the entity stays on its creating
    // machine with its id).
    const dsSTRING& GetClientClassName() const { return m_clientClassName; }
    // "createFromScene": receivers place the entity at the scene object of
    // its name.
    bool IsCreateFromScene() const { return m_createFromScene; }
    // "synchronizeCreation": an entity that is not network-managed is
    // created on the other machines all the same.
    bool IsSynchronizeCreation() const { return m_synchronizeCreation; }
    // "MPIsHandleManagedInScript" (read and inherited; nothing tests it).
    bool IsHandleManagedInScript() const { return m_handleManagedInScript; }
    // "sync_classes": a sorted set of class names (read and inherited).
    const std::set<std::string>& GetSyncClasses() const { return m_syncClasses; }

protected:
    sslNATIVE_LIST& Natives() const override;

private:
    bool m_floating = false;
    bool m_createFromScene = false;
    bool m_synchronizeCreation = false;
    bool m_handleManagedInScript = false;
    dsSTRING m_clientClassName;
    std::set<std::string> m_syncClasses;
};

class propSYNCABLE_ENTITY : public propSYNCABLE {
public:
    propSYNCABLE_ENTITY();
    ~propSYNCABLE_ENTITY() override;

    // The entity's record with the world synchronisation: its network id
    // (-1 none), registered at post-init while the world synchronisation
    // runs or a received creation is carried out, unregistered at term.
    class SYNC_RECORD final : public mpSYNC_STATE {
    public:
        explicit SYNC_RECORD(propSYNCABLE_ENTITY& owner) : m_owner(owner) {}
        propSYNCABLE_ENTITY& GetProperty() const { return m_owner; }
        // A network-managed entity, or one a received creation makes on
        // every machine (mp_sync_script.h), takes a farm-pool id (client 63).
        bool GetRegistrationOption() const override;
        // The world removes the entity: the record leaves and the owner is
        // queued for removal.
        void OnWorldDestroy() override;
        // The creation record the other machines make the entity from.
        bool FillReplicateInfo(dsDATA& info) override;
        // The world's events reach the owner's properties.
        void OnWorldHistory(mpWORLD_HISTORY kind, int32_t client) override;

    private:
        propSYNCABLE_ENTITY& m_owner;
    };
    SYNC_RECORD& GetSyncRecord() { return m_record; }
    const SYNC_RECORD& GetSyncRecord() const { return m_record; }

    void PostInit() override;
    void Term() override;
    // The world's events, which the sync record hands to every property of
    // the owner: each goes to the handlers of the owner's syncable
    // properties (mpNotifySyncHandlers) as "onManagedStartHost",
    // "onManagedHostChanged", "onManagedSyncStart", "onManagedSyncEnd",
    // "onManagedClientJoined" or "onManagedClientLeft" with mode -1 and
    // the client index (none for the first, third and fourth); the start
    // and the end of the sync also raise the script events
    // "OnManagedStartHost" and "OnManagedSyncEnd". A general event carries
    // its mode (int), its event id (a string) and its argument.
    void OnManagedStartHost() override;
    void OnManagedHostChanged(int32_t client) override;
    void OnManagedSyncStart() override;
    void OnManagedSyncEnd() override;
    void OnManagedClientJoined(int32_t client) override;
    void OnManagedClientLeft(int32_t client) override;
    void OnManagedMessage(const dsDATA& mode, const dsDATA& event, const dsDATA& argument) override;
    // "propSYNCABLE_ENTITY" (mpSyncableEntityInterface).
    mpSYNC_INTERFACE* GetSyncInterface() const override;

    // The network entity id: the record's, else the one the owner entity
    // is registered under otherwise (mpGetEntityNetId); -1 without one.
    int32_t GetUniqueId() const;
    // The creating client: bits 16 and up of the id, sign-extended (-1
    // without an id, 63 for network-managed entities).
    int32_t GetClientId() const { return GetUniqueId() >> 16; }
    // The creating client is this machine's (never for client 63).
    bool IsCreatedHere() const;
    bool IsAuthority() const { return IsCreatedHere(); }
    // The description's "MPIsManaged".
    bool IsMPManaged() const;
    // The record left the world (unregistered or destroyed).
    bool IsRemoved() const;
    // This machine is the session's host.
    bool IsManagedHost() const;
    // The client the property was made for: -1 for a network-managed
    // entity, else the creating client.
    int32_t GetOwnerClientId() const { return m_ownerClient; }
    // The entity was made from a creation another machine sent.
    bool IsCreatedByNetwork() const { return m_createdByNetwork; }
    static int32_t GetLocalClientId();
    // The entity registered under the id on this machine; null when none.
    static entENTITY* FindObjectByUID(int32_t id);

    // Whether messages about the entity must wait (its identity is not
    // settled on the other machines yet) [false].
    bool IsSendHeld() const { return m_sendHeld; }
    void SetSendHeld(bool held) { m_sendHeld = held; }
    // The client that simulates the entity for every machine while it
    // floats (hand-over on contact); -1 when it has no floating host and
    // its creator controls it.
    // A floating host that left the session counts as none.
    int32_t GetFloatingHost() const;
    void SetFloatingHost(int32_t client) { m_floatingHost = client; }
    // The description's "MPIsFloating".
    bool IsFloating() const;
    // A floating entity whose floating host is this machine's client.
    bool IsFloatingHostHere() const;
    // A floating entity not hosted here takes this machine's client as its
    // floating host at once and declares it to every machine, this one
    // included, with the next declaration counter ("MP_ENT_DECLARE_HOST";
    // nothing goes out without a session or an id). Nothing for an entity
    // that does not float or one hosted here already.
    void BecomeFloatingHost();
    // A declaration of client `sender` with counter `counter` arrived: it
    // is taken when it is newer than the own counter (signed 8-bit
    // difference), or as new with a floating host of a higher index (or
    // none) held now, so every machine ends with the same host. Answers
    // whether it was taken.
    bool OnDeclareHost(int32_t sender, uint8_t counter);
    uint8_t GetDeclarationCounter() const { return m_declarationCounter; }
    void SetDeclarationCounter(uint8_t counter) { m_declarationCounter = counter; }
    // A client left: a floating host that was it is none now.
    void OnClientLeft(int32_t client) override;

    // The owner's placement goes to every other machine
    // ("MP_TRANSPORT_EVENT"); nothing without an id or a client index.
    void SendTransport(const m3dMATR& matrix);
    // A received placement: the owner is placed with it and it is not sent
    // back. False (nothing changed) for a matrix with a non-finite entry.
    bool ApplyTransport(const m3dMATR& matrix);
    // The last placement came from the network (until one is made here).
    bool IsTransformFromNetwork() const { return m_transformFromNetwork; }
    // A floating host simulates the entity now.
    bool HasFloatingHost() const { return m_floatingHost >= 0; }
    // The client that hosts the owner entity (mpEntityOwner).
    int32_t GetHostClient() const;
    // The owner entity is hosted by this machine's client; every entity is
    // when no session runs (one machine alone hosts what it has).
    bool IsHostedHere() const;
    // The property takes part in the synchronisation: a session runs and
    // the owner entity has a network id.
    bool IsActive() const;

    // Whether the floating host keeps the entity: a locked host is not
    // dropped (DropFloatingHost).
    bool IsFloatingHostLocked() const { return m_floatingHostLocked; }
    void LockFloatingHost(bool locked) { m_floatingHostLocked = locked; }
    // This machine gives up the floating host it holds, unless it is locked.
    // Nothing calls it in the game yet (a stand-in's gap), so the lock
    // keeps nothing there.
    void DropFloatingHost();

    // The entity's parts that speak under its identity: each pairs a key
    // (the slot an owner reference names) with a property of the part.
    // Keys may repeat; lookups and removal take the first pair.
    struct INTERFACE_SLOT {
        uint32_t key = 0;
        dsWEAK_REF<propBASE> holder;
    };
    const std::vector<INTERFACE_SLOT>& GetInterfaceSlots() const { return m_slots; }

    // A synchronised script event of the owner entity (prop_syncable_event):
    // the machines of `target` run the entity's script method `name` with
    // copies of the values of `arguments` (null: none), in order, with the
    // event variable "SyncContext" "sync" meanwhile ("MP_SSL_EVENT2"; an
    // entity reference arrives as the receiver's copy of the same entity).
    // Targets: a client index, propSCRIPT_EVENT_ALL (every machine, this
    // one included; without a session, or for an entity without a network
    // id, this machine alone, at once) or propSCRIPT_EVENT_OTHERS (every
    // machine but this one; nothing without a session). False when nothing
    // could go out: an empty or over-long name, a value the parameter
    // synchronisation cannot carry (an object without a network id), more
    // than a payload holds, no owner, or an interface the current
    // dispatcher has not registered.
    bool IssueScriptEvent(int32_t target, const char* name, const dsREF_VECTOR::REF& arguments);
    // The same with a named parameter list ("MP_SSL_EVENT"): the receiving
    // machines call the method with the list's values matched to its
    // parameters by name (a parameter without an entry takes its default).
    // Entity references in the list arrive as the same entity on every
    // machine. The targets and the failures are those of IssueScriptEvent.
    bool SendScriptEvent(int32_t target, const char* name, const dsPARAM_LIST_VIEW& params);
    // A creation the owner asked for (MPCreateEntity, mp_sync_script.h)
    // arrived on this machine: the script event "OnNetEntityCreated"
    // {idxCreation, refEntity: the entity or null} (prop_syncable_event).
    void OnNetEntityCreated(int32_t creationIndex, entENTITY* entity) override;
    // The remove operation of the script method MPRemoveSelf: the owner's
    // termination is queued; a registered identity ends the entity on every
    // machine through it (the termination hooks). False without an owner.
    bool RemoveOwner();

private:
    friend propBASE* mpGetInterfaceSlot(const propSYNCABLE_ENTITY& entity, uint32_t key);
    friend void mpAddInterfaceSlot(propSYNCABLE_ENTITY& entity, uint32_t key, propBASE* holder);
    friend void mpRemoveInterfaceSlot(propSYNCABLE_ENTITY& entity, uint32_t key);

    SYNC_RECORD m_record;
    bool m_sendHeld = false;
    bool m_floatingHostLocked = false;
    bool m_createdByNetwork = false;
    bool m_transformFromNetwork = false;
    bool m_applyingTransport = false;
    uint8_t m_declarationCounter = 0;
    int32_t m_ownerClient = -1;
    int32_t m_floatingHost = -1;
    std::vector<INTERFACE_SLOT> m_slots;
};

// The interface "propSYNCABLE_ENTITY" of the entities' network identity:
// a network entity id context; messages "MP_SSL_EVENT" and "MP_SSL_EVENT2"
// (indices 0 and 1, carried by "prop_syncable_entity" so far and not
// registered here), "MP_TRANSPORT_EVENT" (40 bytes: position, rotation w
// first, scale, raw floats) and "MP_ENT_DECLARE_HOST" (the counter byte).
// Built on first use; propRegisterSyncable builds it. Records for an id
// without an entity, of the wrong size, or with non-finite values change
// nothing and are counted (mpSyncableEntityDropCount).
mpSYNC_INTERFACE& mpSyncableEntityInterface();
uint64_t mpSyncableEntityDropCount();
// The records of "MP_TRANSPORT_EVENT" and "MP_ENT_DECLARE_HOST". A
// placement reads back only from exactly 40 bytes of finite values.
void mpWriteTransportRecord(const m3dMATR& matrix, uint8_t out[40]);
bool mpReadTransportRecord(const uint8_t* bytes, uint32_t size, m3dMATR& out);
bool mpReadDeclareHostRecord(const uint8_t* bytes, uint32_t size, uint8_t& counter);
// Hands the event to the handlers of the multiplayer handler map
// (mp/mp_net_event.h) for each syncable property of the owner's property
// tree, in order, under each id of that property's interface: `mode` as
// the handler's client word, the holder a propSYNC_NOTICE_HOLDER of the
// property, the parameters a const dsDATA* of the argument (empty for
// none). Nothing without an owner.
void mpNotifySyncHandlers(const propSYNCABLE_ENTITY& property, int32_t mode, dsSTRID event, const dsDATA& argument);
// The holder of a notification: the property whose interface it names.
class propSYNC_NOTICE_HOLDER final : public mpSYNC_HOLDER {
public:
    explicit propSYNC_NOTICE_HOLDER(propSYNCABLE& owner) : property(owner) {}
    mpSYNC_INTERFACE* GetSyncInterface() override { return property.GetSyncInterface(); }
    propSYNCABLE& property;
};
// A handler that code above this library (the blobs of game/fx) adds to
// the notifications of "propSYNCABLE_ENTITY": subscribed under the
// interface's id now when the interface is registered, and again each time
// a dispatcher registers it (a cleared handler map gets it back). A pair
// added twice is kept once.
void mpAddSyncableEntityHandler(dsSTRID event, mpNET_EVENT_HANDLER* handler);
// Installs the actor layer's hooks (actor/ent_sync_hooks.h): placements
// sent, the termination queued, the network-wide termination and message
// 1017. propRegisterSyncable calls it.
void mpInstallEntitySyncHooks();

// The interface with the id that the entity speaks through: the property's
// own when it has that id, else that of the first syncable property of the
// owner's property tree (depth-first, children before their container)
// whose interface accepts the id. Null when none does, with the line
// "Missing interface ID on object NAME" on the debug output.
mpSYNC_INTERFACE* mpFindInterface(int32_t interfaceId, const propSYNCABLE_ENTITY& property);
// The same search over the tree of the holder's owner alone (a part paired
// under a key); null, with the same line, for a null holder or a miss.
mpSYNC_INTERFACE* mpFindPropInterface(int32_t interfaceId, const propBASE* holder);
// How many searches found no interface.
uint64_t mpMissingInterfaceCount();

// The holder of the entity's first pair with the key; null when none (or
// its part went).
propBASE* mpGetInterfaceSlot(const propSYNCABLE_ENTITY& entity, uint32_t key);
// Appends the pair {key, holder} (null is not paired). The code that places
// a part with an owner reference enters it under the reference's slot (the
// weapon list does, under the weapon's id).
void mpAddInterfaceSlot(propSYNCABLE_ENTITY& entity, uint32_t key, propBASE* holder);
// Removes the first pair with the key; nothing when there is none.
void mpRemoveInterfaceSlot(propSYNCABLE_ENTITY& entity, uint32_t key);

// Targets of propSYNCABLE_ENTITY::IssueScriptEvent besides a client index.
enum : int32_t {
    propSCRIPT_EVENT_ALL = -1,      // every machine, this one included
    propSCRIPT_EVENT_OTHERS = -2,   // every machine but this one
};
// The longest script event name that travels.
inline constexpr uint32_t propSCRIPT_EVENT_NAME_MAX = 63;

// The entities' script-event interface "prop_syncable_entity" with its
// messages "MP_SSL_EVENT" (a named list) and "MP_SSL_EVENT2" (a value
// list), each under a network entity id context; the records are those of
// mp_ssl_sync_object.h (the name, then the list as the parameter
// synchronisation packs it, nothing for none). Built on first use;
// propRegisterSyncable builds it, before any dispatcher registers. A
// receiver takes events only from the clients that joined (and from
// itself); a record that does not read back or an id without an entity
// runs nothing.
mpSYNC_INTERFACE& mpSyncableEntityEventInterface();
// Two touching entities share their floating host: when the first is
// hosted here, the second is taken over unless a lower client index hosts
// it; else the same with the roles swapped.
void propShareFloatingHost(propSYNCABLE_ENTITY& first, propSYNCABLE_ENTITY& second);

// The box within which synchronised positions are quantised: the loaded
// level's box with each minimum lowered to at most -500 and each maximum
// raised to at least 500; -1000 to 1000 on every axis without a level (or
// for one without a box). mpWidenWorldBounds is the rule on a given box
// (null: none).
m3dBOX mpGetWorldBounds();
m3dBOX mpWidenWorldBounds(const m3dBOX* level);

// "prop_mp_owner_ref": a property whose messages travel under another
// owner's identity: that owner's network entity id and a slot in it. The
// least form: the reference is set by code (SetReference); a receiving
// machine finds the target through the part the referenced owner pairs
// under the slot (mpFindContextTarget).
class propMP_OWNER_REF_DESC : public propSYNCABLE_DESC {
public:
    // The mask of "prop_mp_owner_ref" (propKIND_MP_OWNER_REF).
    const dsCLASS_MASK& GetClassMask() const override;
};

class propMP_OWNER_REF : public propSYNCABLE {
public:
    void SetReference(int32_t netId, uint32_t slot)
    {
        m_netId = netId;
        m_slot = slot;
    }
    // The referenced owner's network entity id (-1 none) and the slot.
    int32_t GetRefNetId() const { return m_netId; }
    uint32_t GetSlot() const { return m_slot; }
    // The payload of a message under the reference: the EXTENDED context
    // with the referenced owner's id and the slot. Answers 1, the
    // interfaces' variant of that context.
    int PreparePayload(mpPAYLOAD& payload) const;
    // Whether messages must wait [false].
    bool IsSendHeld() const { return m_sendHeld; }
    void SetSendHeld(bool held) { m_sendHeld = held; }

private:
    int32_t m_netId = -1;
    uint32_t m_slot = 0;
    bool m_sendHeld = false;
};

// The client that owns an entity: the client that made it (bits 16-21 of
// its network entity id), the session's host client for an id of the
// MP-managed pool (63); -1 for an entity without a network id.
int32_t mpEntityOwner(const entENTITY* entity);

// The first "prop_syncable_entity" and "prop_mp_owner_ref" of the actor's
// property tree; null for a null actor, one without a container, or one
// without such a property.
propSYNCABLE_ENTITY* mpFindSyncableEntity(const iaIACTOR* actor);
propMP_OWNER_REF* mpFindOwnerRef(const iaIACTOR* actor);
// The syncable entity the actor's messages speak under: for an actor with
// an owner reference, that of the entity registered under the reference's
// id on this machine; else the actor's own. Null when there is none.
propSYNCABLE_ENTITY* mpFindIdentity(const iaIACTOR* actor);
// Whether the actor's messages must wait: its owner reference's answer,
// else its syncable entity's; true with neither (no receiver could find
// the actor).
bool mpIsSendHeld(const iaIACTOR* actor);
// The line "Missing prop_syncable_entity on object NAME" on the debug output:
// the report of an interface whose actor has no identity to send under.
void mpReportMissingIdentity(const iaIACTOR* actor);
// The payload's context for a message about the actor: variant 1 (the
// owner reference's id and slot) when it has an owner reference, else
// variant 0 with its network entity id. Answers the variant.
int mpPrepareActorPayload(const iaIACTOR* actor, mpPAYLOAD& payload);
// mpIsSendHeld, reporting an actor with neither an owner reference nor a
// syncable entity.
bool mpIsSendHeldReported(const iaIACTOR* actor);

// The `slot`-th property of the tree (depth-first, a container's plain then
// named properties, children before the container) whose class mask
// includes `mask`; null when there are fewer.
propBASE* mpFindNthProperty(propBASE* tree, const dsCLASS_MASK& mask, uint32_t slot);
// The property a received message addresses, of the class `mask`, in the
// entity registered under the payload's id: for an extended context, the
// first such property of the part paired under the key
// (mpGetInterfaceSlot); for an id context the first of the entity's tree.
// Null when any step finds nothing: an extended context whose key has no
// pair, or whose paired part went, never reaches the entity's own
// properties.
propBASE* mpFindContextTarget(const mpPAYLOAD& payload, const dsCLASS_MASK& mask);
