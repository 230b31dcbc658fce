// The entity-reference manager "prop_ent_ref_mng" (propENT_REF_MNG, parent
// "prop_syncable"): a fixed set of named references (records) an entity
// keeps to other entities. A record may create its entity from a class and
// a template, placed at or following a node of the owner; scripts may set
// it to an existing entity, read it, clear it or terminate it with its
// entity. In a session, records with `isSyncRec` hold the same entity on
// every machine: the owner's host (the world host for network-managed
// classes) decides a creation and tells the others through the interface
// "propENT_REF_MNG" (prop_ent_ref_mng_net.cpp).
//
// The records are declared in the property's description:
//   listEntities {
//     lamp_ref {
//       paramsRec { isCreateOnInit = true  isConst = true  isSyncRec = true
//                   isTermOnDetach = true }          (any key may be left out)
//       paramsCreation { nameClass = "lamp"  nameEnt = "demo_lamp"
//                        nameTrk = "ROOT"  nameTpl = ""  modeTrk = "SNAP" }
//     }
//   }
// modeTrk is "UNDEF", "SNAP" or "FOLLOW" (exact text; anything else is 0).
// A record without "paramsCreation" creates with an empty class: it ends
// ERS_LOST.
//
// Script functions on the owner's class (prop_ent_ref_mng_natives.cpp):
//   EntRefMngRequestCreateDesc(nameEntRec : string, paramsCreate : params)
//   EntRefMngRequestCreate(nameEntRec : string)
//   EntRefMngSet(nameEntRec : string, refEntity : object)
//   EntRefMngGet(nameEntRec : string) : object
//   EntRefMngTerm(nameEntRec : string)
//   EntRefMngTermAll()
// and the events OnEntRefMngStarted(isHost : bool),
// OnEntRefMngCreated(nameEntRec : string, refEntity : object),
// OnEntRefMngSet(nameEntRec : string, refEntity : object),
// OnEntRefMngCleared(nameEntRec : string), OnEntRefMngFailed(nameEntRec :
// string). An unknown record name, or an object without a manager, makes a
// call do nothing (EntRefMngGet answers the null object).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/mpactor/prop_syncable.h"

class entENTITY;
class dsVECTOR_PARAM_LIST;

// Record states.
enum propENT_REF_STATE : int32_t {
    ERS_UNDEF = 0,            // no entity, nothing requested
    ERS_REQUESTED = 1,        // a creation requested after the start runs
    ERS_REQUEST_QUEUED = 2,   // a creation requested before the start waits
    ERS_CREATED = 3,          // holds an entity that answered a request
    ERS_SET = 4,              // holds an entity that was set directly
    ERS_LOST = 5,             // the creation failed or the entity went
};

// Record flag bits; the default is isConst | isSyncRec | isTermOnDetach.
enum : uint8_t {
    propENT_REF_CREATE_ON_INIT = 0x01,   // "isCreateOnInit"
    propENT_REF_CONST = 0x02,            // "isConst": set and term refuse a held entity
    propENT_REF_SYNC_REC = 0x04,         // "isSyncRec": the same entity on every machine
    propENT_REF_TERM_ON_DETACH = 0x08,   // "isTermOnDetach": clearing terminates the entity
    propENT_REF_HAS_SYNCABLE = 0x10,     // the held entity has a syncable entity property
    propENT_REF_DEFAULT_FLAGS = 0x0E,
};

// Tracking modes ("modeTrk").
enum : int32_t {
    propENT_REF_TRACK_UNDEF = 0,
    propENT_REF_TRACK_SNAP = 1,     // placed once at the owner's node
    propENT_REF_TRACK_FOLLOW = 2,   // linked to the owner's node
};

// How a class is created (propClassifyEntRefClass).
enum propENT_REF_CREATE_KIND : int32_t {
    CREATE_NONE = 0,      // no such class
    CREATE_MANAGED = 1,   // its syncable entity says "MPIsManaged"
    CREATE_SYNCED = 2,    // its syncable entity says "synchronizeCreation"
    CREATE_LOCAL = 3,     // anything else
};

// The creation parameters of a record.
struct ENT_REF_CREATION {
    dsSTRID nameClass;
    dsSTRID nameEnt;   // null: a generated name (propENT_REF_MNG::MakeEntityName)
    dsSTRID nameTrk;
    dsSTRID nameTpl;   // null: the class's default template
    int32_t modeTrk = propENT_REF_TRACK_UNDEF;
};

// "UNDEF", "SNAP", "FOLLOW" by exact comparison; anything else (and null) 0.
int32_t propEntRefTrackMode(const char* text);
// The parameters read from a script's parameter list: "nameClass",
// "nameEnt", "nameTrk", "nameTpl" (missing: null), "modeTrk" as text.
ENT_REF_CREATION propEntRefCreationFromParams(const dsVECTOR_PARAM_LIST& params);
// The kind of the class of that name (case-insensitive lookup).
propENT_REF_CREATE_KIND propClassifyEntRefClass(const char* className);

// One record.
struct ENT_REF_REC {
    dsSTRID name;
    uint8_t flags = propENT_REF_DEFAULT_FLAGS;
    int32_t creationCount = 0;    // local creation attempts; part of generated names
    int32_t creationIndex = -1;   // an outstanding remote creation; -1 none
    int32_t state = ERS_UNDEF;
    dsWEAK_REF<entENTITY> entity;
    int32_t netId = -1;   // the held entity's network id; -1 none
};

class propENT_REF_MNG_DESC : public propNATIVES_DESC<propSYNCABLE_DESC> {
public:
    // The mask of "prop_ent_ref_mng" (s_classMask).
    const dsCLASS_MASK& GetClassMask() const override;
    // The syncable keys, then "listEntities": a present list replaces the
    // inherited records, one per sub-section in order.
    void ReadParams(const psSECTION& section, const char* context) override;

    // The record templates in declaration order.
    const std::vector<ENT_REF_REC>& GetRecords() const { return m_records; }
    // The record's index; -1 for an unknown (or null) name.
    int32_t FindRecord(dsSTRID name) const;
    // The record's declared parameters; all empty without "paramsCreation"
    // (and for an index outside the table).
    const ENT_REF_CREATION& GetCreation(int32_t index) const;

    static dsCLASS_MASK s_classMask;

protected:
    sslNATIVE_LIST& Natives() const override;

private:
    std::vector<ENT_REF_REC> m_records;
    std::vector<ENT_REF_CREATION> m_creations;
    std::vector<int32_t> m_creationOf;   // per record: index in m_creations or -1
};

class propENT_REF_MNG : public propSYNCABLE {
public:
    // State bits.
    enum : uint8_t {
        STARTED = 0x1,        // isStarted: never cleared again
        HAS_SYNCABLE = 0x2,   // the owner has a syncable entity and a session runs
        HOST = 0x4,           // isHost: this machine decides creations
        MANAGED = 0x8,        // the owner's syncable entity is network-managed
    };

    // Copies the records and queues the create-on-init requests.
    bool Init() override;
    // The start check while not started (every frame).
    void Update() override;
    // TermAll, then the base.
    void Term() override;
    // "propENT_REF_MNG" (propEntRefMngInterface).
    mpSYNC_INTERFACE* GetSyncInterface() const override;
    // A remote creation this machine asked for arrived (entity null: it
    // failed): the record that waits under that index takes it, with
    // "OnEntRefMngCreated", or ends ERS_LOST with "OnEntRefMngFailed".
    void OnNetEntityCreated(int32_t creationIndex, entENTITY* entity) override;

    const propENT_REF_MNG_DESC* GetRefDesc() const;
    int32_t FindRecord(dsSTRID name) const;
    int32_t GetRecordCount() const { return int32_t(m_records.size()); }
    // The record; null outside the table.
    const ENT_REF_REC* GetRecord(int32_t index) const;
    // The record's state after the refresh (a held entity that went turns
    // the record ERS_LOST); ERS_UNDEF outside the table.
    int32_t GetState(int32_t index);
    // The record's entity after the refresh; null when none.
    entENTITY* GetEntity(int32_t index);
    uint8_t GetStateBits() const { return m_bits; }
    bool IsStarted() const { return (m_bits & STARTED) != 0; }
    bool IsHost() const { return (m_bits & HOST) != 0; }
    bool IsManaged() const { return (m_bits & MANAGED) != 0; }
    bool HasSyncable() const { return (m_bits & HAS_SYNCABLE) != 0; }
    // The queued record indices, first in first out.
    const std::vector<int32_t>& GetPending() const { return m_pending; }

    // What the scripts call. A request on a record not in ERS_UNDEF is
    // ignored; before the start it queues (ERS_REQUEST_QUEUED), after it
    // runs at once. `params` null: the record's declared parameters.
    void RequestCreate(int32_t index, const ENT_REF_CREATION* params);
    // Sets the record to the entity: refused for an isSyncRec record and an
    // entity without a syncable entity, and for a const record that holds
    // one; a held entity is cleared (not terminated) first, with
    // "OnEntRefMngCleared"; then "OnEntRefMngSet".
    void SetEntityByScript(int32_t index, entENTITY* entity);
    // Clears a non-const record that holds or awaits something, terminating
    // its entity, with "OnEntRefMngCleared" (the latter only for a held one).
    void TermRecord(int32_t index);
    // Clears every record (terminating), raising nothing, and empties the
    // table: every later call by name does nothing.
    void TermAll();

    // The steps the messages use.
    // The record's entity made here (the creation count grows in every
    // case); null when the class, the template or the binding fails.
    entENTITY* CreateLocalEntity(int32_t index, const ENT_REF_CREATION& params);
    // Stores the entity (null: none, the record then reads ERS_LOST):
    // ERS_CREATED after a request state, else ERS_SET.
    void SetEntity(int32_t index, entENTITY* entity);
    // Returns the record to ERS_UNDEF; its entity is terminated when
    // `terminate` or isTermOnDetach (not one hosted elsewhere).
    void ClearRecord(int32_t index, bool terminate);
    // A queued or running request is dropped (ERS_UNDEF).
    void CancelRequest(int32_t index);
    // Places the entity of a held record by the mode (null params: the
    // declared ones).
    void AttachTracking(int32_t index, const ENT_REF_CREATION* params);
    // The instance name of a generated creation:
    // "ref_<owner id>_<client>_<record>_<creation count>".
    dsSTRING MakeEntityName(int32_t index) const;

    // The events, raised on the property's script object (else the owner's).
    virtual void OnStarted(bool isHost);
    virtual void OnCreated(int32_t index, entENTITY* entity);
    virtual void OnFailed(int32_t index);
    virtual void OnSet(int32_t index, entENTITY* entity);
    virtual void OnCleared(int32_t index);

    // The network side (prop_ent_ref_mng_net.cpp).
    // A sync request from `client`: one accept or set per synchronised
    // record that holds an entity. The client is remembered: a record that
    // gets its entity later at the start or from a remote creation (which
    // announce nothing themselves) is then sent to it, so a client that
    // asked before the host had the entity still receives it.
    void AnswerSyncRequest(int32_t client);
    // The host's accept of a creation (params null: the declared ones).
    void AcceptCreation(int32_t index, int32_t netId, const ENT_REF_CREATION* params);
    // The host's set; clear; termination.
    void ReceiveSet(int32_t index, int32_t netId);
    void ReceiveClear(int32_t index);
    void ReceiveTerm(int32_t index);
    // A managed creation that every machine carries out.
    void ReceiveManagedCreate(int32_t client, int32_t index, const ENT_REF_CREATION* params);
    // Messages wait: the owner has neither an owner reference nor a
    // syncable entity (reported once), or its identity holds them.
    bool IsMpSendHeld();

private:
    void ProcessCreate(int32_t index, const ENT_REF_CREATION* params);
    // A network-managed class asked for by an owner that is not managed:
    // every machine makes it through the session sync object's
    // "evtCreateEntity"; the record keeps the pending creation's index.
    // False (nothing sent) without a session sync object or an owner id.
    bool RequestRemoteCreation(int32_t index, const ENT_REF_CREATION& params);
    void RunPending();
    void RaiseEvent(const char* name, int32_t index, entENTITY* entity, bool withEntity);
    // Sends a dispatcher message about a record to every other client.
    void SendToOthers(int32_t message, int32_t index, int32_t netId, const ENT_REF_CREATION* params);
    void SendToClient(int32_t client, int32_t message, int32_t index, int32_t netId);
    void SendRequestSync();
    // The accept of a record that holds its created entity now, to every
    // client that asked for the records before (not this machine's own).
    void AnnounceToAskers(int32_t index);
    void SendManagedCreate(int32_t index, const ENT_REF_CREATION* params);
    ENT_REF_REC* Rec(int32_t index);

    std::vector<ENT_REF_REC> m_records;
    std::vector<int32_t> m_pending;
    std::map<int32_t, ENT_REF_CREATION> m_pendingParams;
    uint8_t m_bits = 0;
    uint64_t m_syncAskers = 0;
    bool m_recordsCopied = false;
    bool m_missingIdentityReported = false;
};

// The interface "propENT_REF_MNG", built on first use (propRegisterEntRefMng
// builds it, before the dispatchers register).
mpSYNC_INTERFACE& propEntRefMngInterface();
// The fourteen messages: 0-6 the named ones ("MP_MSG_ID_ENT_REF_MNG_M_...",
// carried by the event channel to every machine for network-managed
// owners), 7-13 the dispatcher messages ("MP_MSG_ID_ENT_REF_MNG_NM_...",
// their local indices in the interface).
enum : int32_t {
    propENT_REF_NM_REQUEST_SYNC = 0,
    propENT_REF_NM_REQUEST_CREATE = 1,
    propENT_REF_NM_REQUEST_CREATE_DESC = 2,
    propENT_REF_NM_SET = 3,        // never sent; does nothing
    propENT_REF_NM_CLEAR = 4,      // never sent; does nothing
    propENT_REF_NM_TERM = 5,       // never sent; does nothing
    propENT_REF_NM_TERM_ALL = 6,   // never sent; does nothing
    propENT_REF_MSG_REQUEST_SYNC = 7,
    propENT_REF_MSG_ACCEPT = 8,
    propENT_REF_MSG_ACCEPT_DESC = 9,
    propENT_REF_MSG_SET = 10,
    propENT_REF_MSG_CLEAR = 11,
    propENT_REF_MSG_TERM = 12,
    propENT_REF_MSG_TERM_ALL = 13,
};
// Carries out the message from client `sender` with its record on the
// manager (what the handlers do once the target is found). False, changing
// nothing and counted, for a record that does not read whole, a record
// index at or beyond the record count, an accept or set whose entity id
// names no entity here, or an unknown message.
bool propEntRefMngReceive(propENT_REF_MNG& manager, int32_t message, int32_t sender, const uint8_t* bytes,
                          uint32_t size);
// Received messages that changed nothing because they were malformed or
// named no manager or record (a bad index, an unknown context, a class or
// template name that is over-long or holds a path).
uint64_t propEntRefMngDropCount();

// Registers "prop_ent_ref_mng" under "prop_syncable" (registering that
// first when missing); true when it is there afterwards, and without a
// property registry at all.
bool propRegisterEntRefMng();
