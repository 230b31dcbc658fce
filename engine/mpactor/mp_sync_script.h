// The script sync object: a script's face to the session's event domain.
//
// An mpSYNC_SCRIPT is a listener of the current machine's event domain
// (mp/gs_mp_event_domain.h). Every machine that attaches its sync objects
// in the same order names them by the same listener id, so an event issued
// on one machine reaches the object of that id on every machine, in the
// host's order. What the domain tells the listener becomes a call of a
// script function of the object's script object:
//   OnStart               "OnStartSync" {clientId: host, clientList: mask}
//   OnStop                "OnStopSync"
//   OnClientJoined        "onManagedClientJoined" {clientId}
//   OnClientLeft          "onManagedClientLeft" {clientId}
//   OnHostChanged         "onManagedHostChanged" {clientId}
//   OnManagedStartHost    "onManagedStartHost"
//   OnManagedSyncStart    "onManagedSyncStart"
//   OnManagedSyncClient   "onManagedSyncClient" {clientId}
//   OnManagedSyncEnd      "onManagedSyncEnd"
//   OnMessage             the function named by the message id, with the
//                         message's parameter list (a "params" value; an
//                         empty list for anything else) and "clientId",
//                         the sender, appended (a list that already holds
//                         one keeps it and gains a second)
// Events (IssueEvent) run with "SyncContext" "sync". A script object
// without the function drops the call; an object without a script object
// calls nothing.
//
// The script class "sync_script" (below "ssl_obj" in the "gscls" registry,
// registered by RegisterClass) makes an mpSYNC_SCRIPT for each instance,
// whose Init attaches it with its script object. Its natives:
//   IssueEvent(id : string, data : *)     SendToHost(id : string, data : *)
//   SendMessage(clientId : int, id : string, data : *)
//   SendMessageAll(id : string, data : *)  GetLocalClientId() : int
//   IsManagedHost() : bool                 IsClientJoined(clientId : int) : bool
//   GetClientMask() : int                  GetNextJoinedClient(id : int) : int
// Too few arguments call nothing ("Not enough arguments, N expected").
//
// Remote creation: the session sync object (mpENTITY_MAP::
// GetSessionSyncScript, made when the world starts) carries "evtCreateEntity"
// {nameClass, nameTrk, nameEnt, nameTpl, idxCreation}. Every machine
// creates the entity when the event executes, in the domain's order, with
// the world's host-state bit set (so its synchronised parts take the ids
// every machine agrees on): named "nameEnt" (at most 127 characters) or
// "_created_entity_N" (N counts from 1 per process), placed at the track
// "nameTrk" when it resolves. Its script's "onManagedCreate" {clientId:
// sender} runs; on the requester's machine the pending creation of
// "idxCreation" ends and the requester's properties get OnNetEntityCreated
// (index, entity or null). A list without a class, with a class name over
// 127 characters, a template naming ".." or an absolute path, or an
// "idxCreation" that is not an int creates nothing and is counted
// (mpENTITY_MAP::CountWorldDrop, a line on stderr).
//
// A synchronised entity made meanwhile registers under an id of the pool
// every machine allocates in event order (IsCreatingOnReceipt), so each
// machine's copy has the same id and none announces it to the others.
//
// A script asks for a creation on an entity's behalf with the entity's
// method MPCreateEntity (RequestCreationFor): in a session the request is
// filed under the entity's network id and issued through the session sync
// object (a client's goes to the host through the domain); on the
// requester's machine the entity's script hears "OnNetEntityCreated"
// {idxCreation, refEntity} when it arrives. A machine with no session and
// no session sync object makes the entity at once the same way, as client
// 0, and tells the requester; one whose session sync object runs alone
// goes through that object's domain as in a session.
//
// Outside a session (the world not started) the first object to attach
// brings the domain up alone: this machine is client 0 and its host, so
// events run through the domain at once. The world's start resets the
// domain; objects attach after it to be part of the session.
//
// Main thread only; an object belongs to the machine current at Init.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/mp/gs_mp_event_domain.h"
#include "engine/scripts/ssl_instance.h"
#include "engine/ssl/ssl_obj_ref.h"

class entENTITY;
class iaIACTOR;
class mpENTITY_MAP;

class mpSYNC_SCRIPT : public sslOBJ_INSTANCE, public mpDOMAIN_LISTENER {
public:
    mpSYNC_SCRIPT() = default;
    // Leaves the domain it attached to.
    ~mpSYNC_SCRIPT() override;
    mpSYNC_SCRIPT(const mpSYNC_SCRIPT&) = delete;
    mpSYNC_SCRIPT& operator=(const mpSYNC_SCRIPT&) = delete;

    // Declares "sync_script" in the "gscls" registry; false without one.
    // Numbers the "params" record type first (start-up step 104), so
    // every process gives it the same type index.
    static bool RegisterClass();

    // The instance's script object, then Attach with it; then every value
    // held in one of its variables whose type has "AttachToSslObject" is
    // called with (the variable's name, the script object), in declaration
    // order; the result is dropped.
    void Init(const psSECTION& section, const dsSTRING& name, const dsVECTOR_PARAM_LIST* params) override;
    // Attaches to the event domain of `network` (null: the current
    // machine's) as a listener (once); the script object receives the
    // notifications (null: none).
    void Attach(const sslOBJ_REF& script, mpENTITY_MAP* network = nullptr);
    // Installs the network manager's hooks: a plain sync object for each
    // starting world, and the world's "evtCreateEntity" sent through it.
    static void InstallSessionHooks();
    // Leaves the domain; twice does the work once.
    void Detach();
    int32_t GetListenerId() const { return m_listenerId; }
    const sslOBJ_REF& GetScript() const { return m_script; }

    // What the script calls. Nothing is sent before Init. The data is the
    // event's or message's value (a "params" list reaches the script as its
    // parameters).
    void IssueEvent(dsSTRID id, const dsDATA* data);
    void SendToHost(dsSTRID id, const dsDATA* data);
    // To one client; nothing for a client outside 0-31.
    void SendMessage(int32_t client, dsSTRID id, const dsDATA* data);
    // To every joined client, this machine included.
    void SendMessageAll(dsSTRID id, const dsDATA* data);
    // This machine's client index in the session; -1 without one.
    int32_t GetLocalClientId() const;
    // The domain is in state host.
    bool IsManagedHost() const;
    bool IsClientJoined(int32_t client) const;
    // The joined clients 0-31 as bits of an int (clients 32-63 do not fit).
    int32_t GetClientMask() const;
    // The lowest joined client above `client` (-1: from the start); -1
    // when there is none or `client` lies outside -1..62.
    int32_t GetNextJoinedClient(int32_t client) const;

    // Remote creation. A requester of -1 (or no object) gets -1 and
    // nothing is recorded; else the next index (the first is 0) is kept
    // with the requester's network entity id until its entity arrives.
    static int32_t AddPendingCreation(mpSYNC_SCRIPT* object, int32_t requester);
    // Forgets a pending index whose request could not be issued.
    static void DropPendingCreation(mpSYNC_SCRIPT* object, int32_t index);
    // Issues "evtCreateEntity" through the current machine's session sync
    // object; "idxCreation" is carried when `object` holds that pending
    // index. False when there is no session sync object or it is detached.
    static bool RequestRemoteCreation(mpSYNC_SCRIPT* object, const dsSTRING& nameClass, const dsSTRING& nameTrk,
                                      const dsSTRING& nameEnt, const dsSTRING& nameTpl, int32_t creationIndex);
    // A pending index for the requester's network id and its request,
    // issued: the index, or -1 with nothing left pending when either
    // could not be made.
    static int32_t IssueCreationFor(mpSYNC_SCRIPT* object, int32_t requester, const dsSTRING& nameClass,
                                    const dsSTRING& nameTrk, const dsSTRING& nameEnt, const dsSTRING& nameTpl);
    // The script's request (see above): answers the creation index, -1
    // when nothing was asked (no requester; through a session sync
    // object, none there in a running session or a requester without a
    // network id).
    static int32_t RequestCreationFor(entENTITY* requester, const dsSTRING& nameClass, const dsSTRING& nameTrk,
                                      const dsSTRING& nameEnt, const dsSTRING& nameTpl);
    // A received creation is being carried out on this machine.
    static bool IsCreatingOnReceipt();
    int32_t GetLastCreationIndex() const { return m_lastCreation; }
    int32_t GetPendingCount() const { return int32_t(m_pending.size()); }
    bool HasPendingCreation(int32_t index) const;
    // The entities this object created that still live, oldest first.
    void GetCreatedEntities(std::vector<entENTITY*>& out) const;

    // Domain notifications (mpDOMAIN_LISTENER).
    void OnStart(int32_t hostClient, const uint64_t* joinedMask) override;
    void OnStop() override;
    void OnClientJoined(int32_t client) override;
    void OnClientLeft(int32_t client) override;
    void OnHostChanged(int32_t client) override;
    void OnMessage(int32_t sender, dsSTRID id, const dsDATA* data) override;
    void OnManagedStartHost() override;
    void OnManagedSyncStart() override;
    void OnManagedSyncEnd() override;
    void OnManagedSyncClient(int32_t client) override;
    const char* GetListenerName() const override { return "sync_script"; }

protected:
    // Calls the script function `name` with `params`; `synced` runs it
    // with "SyncContext" "sync". The script layer and tests override it.
    virtual void CallScript(dsSTRID name, const dsVECTOR_PARAM_LIST& params, bool synced);
    // Hands the requester's properties OnNetEntityCreated; tests override it.
    virtual void NotifyRequester(int32_t requester, int32_t index, entENTITY* entity);

private:
    mpMANAGED_EVENT_DOMAIN* Domain() const;
    void AttachMembers();
    void CallWithClient(const char* name, int32_t client);

    struct PENDING_CREATION {
        int32_t index;
        int32_t requester;
    };
    // The parameter list a received value carries (a packed or plain
    // list); false, an empty list, for another value or bytes that do not
    // read back.
    static bool ReadParams(const dsDATA* data, dsVECTOR_PARAM_LIST& list);
    // "evtCreateEntity": creation on receipt (mp_sync_script_create.cpp).
    void CreateOnReceipt(int32_t sender, const dsDATA* data);
    entENTITY* CreateFromList(int32_t sender, const dsVECTOR_PARAM_LIST& list);

    sslOBJ_REF m_script;
    std::vector<PENDING_CREATION> m_pending;
    std::vector<dsWEAK_REF<iaIACTOR>> m_created;
    int32_t m_lastCreation = -1;
    mpMANAGED_EVENT_DOMAIN* m_domain = nullptr;
    int32_t m_listenerId = -1;
};
