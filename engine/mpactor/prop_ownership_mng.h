// The ownership manager "prop_ownership_mng" (propOWNERSHIP_MNG, parent
// "prop_syncable"): named units of an entity (a smart object's place, a
// lever) that one client at a time holds. Each unit is {name, state, owner
// client, opId}; units come from the class key "listOwnershipUnits" (an
// array of names, a name given twice gives one unit; names compare exactly)
// and from derived classes at run time, in the same order on every machine,
// since messages address a unit by its index.
//
// At Init the manager finds the owner's "prop_syncable_entity" (failing
// without one) and chooses its policy (prop_ownership_mng_policy.h): local
// while neither the event variable "IsMP" is true nor a session runs,
// managed for an owner whose class is "MPIsManaged", arbitrated otherwise.
// A game joins its session after the level loaded: a manager that took the
// local policy for want of a session moves to the network policy its owner
// asks for once a session runs and the owner has a network id (its first
// call, message or world notice after that; a machine that does not host
// the owner moves once it joined the world or hears from the session).
// Units held then stay held on the machine that hosts the owner (now under
// its client index); another machine's grants were its own and become its
// requests to the session (OS_PENDING; sent once its sync with the host
// ended, after the holders the host tells it), granted or denied as any
// request (OnOwnershipDenied when the host holds the unit). When a client
// joins, the owner's host tells it the holder of every held unit (a grant
// to it alone). A manager without a policy (its Init failed) answers 0 and
// changes nothing.
//
// Script functions of its class (the first "prop_ownership_mng" of the
// caller's tree serves them; an unknown name answers 0, OS_UNDEF):
// "RequestOwnership(nameUnit : string) : int", "ForceOwnership(nameUnit :
// string) : int", "GetOwnershipState(nameUnit : string) : int",
// "ReleaseOwnership(nameUnit : string) : int"; and its events, raised on the
// property's script object with the unit's name: "OnOwnershipGranted" (this
// machine's request was granted), "OnOwnershipDenied" (refused or
// overtaken), "OnOwnershipRequested" (another client took the unit),
// "OnOwnershipReleased" (the unit became free).
//
// The network side (prop_ownership_mng_net.cpp): the sync interface
// "propOWNERSHIP_MNG" (which also takes the identity's notice
// "onManagedClientLeft", so a manager anywhere in the owner's tree hears
// a client leave) with the dispatcher messages
// "MP_MSG_ID_OWNERSHIP_MNG_NM_OWNERSHIP_REQUEST", "..._RELEASE", "..._FORCE",
// "..._RELEASED", "..._GRANTED", "..._DENIED" (local indices 3-8, the record
// MP_DATA_OWNERSHIP_UNIT) of the arbitrated policy, and the named handlers
// "MP_MSG_ID_OWNERSHIP_MNG_M_OWNERSHIP_REQUEST", "..._FORCE", "..._RELEASE"
// under the interface's id, which the managed policy's events reach: they
// travel as world events of the session's event domain (mp_world_sync.h)
// whose record is the owner's network id and the ownership record, and run
// on every machine in the domain's order. Bad records are dropped and
// counted (propOwnershipDropCount).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/actor/prop_natives_desc.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_sync_holder.h"
#include "engine/mpactor/prop_ownership_mng_policy.h"
#include "engine/mpactor/prop_syncable.h"

enum mpOWNERSHIP_STATE : int32_t {
    OS_UNDEF = 0,
    OS_AVAILABLE = 1,
    OS_PENDING = 2,
    OS_OCCUPIED = 3,
    OS_GRANTED = 4,
    PENDING_RELEASE = 5,
};

// "OS_AVAILABLE" ... "PENDING_RELEASE" for 1-5, "OS_UNDEF" for any other
// value; interned once.
dsSTRID OwnershipStateName(int32_t state);

class mpOWNERSHIP_UNITS {
public:
    struct UNIT {
        dsSTRID name;
        int32_t state = OS_AVAILABLE;
        int32_t owner = -1;   // the holder, or this machine while pending
        int32_t opId = 0;     // the arbiter's count of decisions
    };

    // The index of the unit `name`, added {name, OS_AVAILABLE, -1, 0} when
    // missing; -1 for the null name.
    int32_t FindOrAdd(dsSTRID name);
    // The index of the unit; -1 when there is none.
    int32_t Find(dsSTRID name) const;
    // The unit's state; OS_UNDEF for an index that names no unit.
    mpOWNERSHIP_STATE GetState(int32_t index) const;
    // Sets the unit's state (the smart objects' synchronised state does);
    // nothing for an index that names no unit.
    void SetState(int32_t index, mpOWNERSHIP_STATE state);
    // The unit; null for an index that names none.
    UNIT* GetUnit(int32_t index) { return index >= 0 && index < m_units.Count() ? &m_units[index] : nullptr; }
    const UNIT* GetUnit(int32_t index) const
    {
        return index >= 0 && index < m_units.Count() ? &m_units[index] : nullptr;
    }
    // Appends "Unit: NAME; State: STATE; Owner: N; OpId: N\n" for every unit.
    void Dump(dsSTRING& out) const;

    int32_t Count() const { return m_units.Count(); }
    const UNIT& Get(int32_t index) const { return m_units[index]; }

private:
    dsVECTOR<UNIT> m_units;
};

// The natives of the class (prop_ownership_mng.cpp) on the syncable
// property's description; "listOwnershipUnits" read after its keys.
class propOWNERSHIP_MNG_DESC : public propNATIVES_DESC<propSYNCABLE_DESC> {
public:
    // The mask of "prop_ownership_mng" (s_classMask).
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;
    const dsVECTOR<dsSTRID>& GetUnitNames() const { return m_unitNames; }

    static dsCLASS_MASK s_classMask;

protected:
    sslNATIVE_LIST& Natives() const override;

private:
    dsVECTOR<dsSTRID> m_unitNames;
};

class propOWNERSHIP_MNG : public propSYNCABLE, public propOWNERSHIP_SITE {
public:
    propOWNERSHIP_MNG();
    ~propOWNERSHIP_MNG() override;

    // The owner's syncable entity, the policy, then the description's
    // units. False (no policy, no units) without a syncable entity.
    bool Init() override;
    // "propOWNERSHIP_MNG".
    mpSYNC_INTERFACE* GetSyncInterface() const override;
    // The world's client changes reach the manager [true].
    bool IsSyncParticipant() const override { return true; }
    // A client left (the world's notice, handed to the plain properties or
    // through the notice "onManagedClientLeft" under the interface, or the
    // owner's sync record): its units are free here; a later notice finds
    // none.
    void OnManagedClientLeft(int32_t client) override;
    void OnClientLeft(int32_t client) override;

    mpOWNERSHIP_UNITS& GetOwnership() { return m_units; }
    const mpOWNERSHIP_UNITS& GetOwnership() const { return m_units; }
    int32_t FindUnit(dsSTRID name) const { return m_units.Find(name); }
    int32_t FindOrAddUnit(dsSTRID name) { return m_units.FindOrAdd(name); }
    // The state, or the policy's answer; 0 for an index outside the list
    // or without a policy.
    int32_t GetUnitState(int32_t index) const { return m_units.GetState(index); }
    int32_t RequestUnit(int32_t index);
    int32_t ForceUnit(int32_t index);
    int32_t ReleaseUnit(int32_t index);
    void DumpUnits(dsSTRING& out) const { m_units.Dump(out); }

    // Null until Init chose one (and after a failed Init).
    propOWNERSHIP_POLICY* GetPolicy() const { return m_policy.get(); }
    // The policy after the move to the network one when it is due (see the
    // top); what the calls, messages and notices work with.
    propOWNERSHIP_POLICY* GetSessionPolicy();
    // The same for a message from the session: it shows this machine
    // takes part (the handlers use it).
    propOWNERSHIP_POLICY* GetMessagePolicy();
    // This machine joined the world: the move is due now.
    void OnWorldJoined(uint64_t clientMask) override;
    // This machine's sync with the session's host ended: the requests held
    // back at the move go out now.
    void OnManagedSyncEnd() override;
    // Another client joined: the owner's host sends it the holders.
    void OnClientSynchronised(int32_t client) override;
    // Tests give the manager a policy of their own kind, kept from then on.
    void SetPolicy(propOWNERSHIP_POLICY_KIND kind)
    {
        m_policy = propMakeOwnershipPolicy(kind, *this);
        m_awaitingSession = false;
    }

    // Whether messages about the manager must wait: its owner has no
    // settled network identity (reported once on the debug output).
    bool IsMpSendHeld() const;
    mpSYNC_HOLDER& GetSyncHolder() { return m_holder; }

    // propOWNERSHIP_SITE: the units, this machine's client index, the
    // owner's host, and the messages through the network (see the top).
    mpOWNERSHIP_UNITS& GetUnits() override { return m_units; }
    int32_t GetLocalClient() const override;
    bool IsArbiterHere() const override;
    int32_t GetArbiterClient() const override;
    void IssueEvent(propOWNERSHIP_EVENT event, const MP_DATA_OWNERSHIP_UNIT& record) override;
    void SendToOthers(propOWNERSHIP_MSG message, const MP_DATA_OWNERSHIP_UNIT& record) override;
    void SendToClient(int32_t client, propOWNERSHIP_MSG message, const MP_DATA_OWNERSHIP_UNIT& record) override;
    // Each raises its script event with the unit's name on the property's
    // script object; derived classes call these first.
    void OnUnitGranted(int32_t index) override;
    void OnUnitDenied(int32_t index) override;
    void OnUnitRequested(int32_t index) override;
    void OnUnitReleased(int32_t index) override;

    class SYNC_HOLDER final : public mpSYNC_HOLDER {
    public:
        explicit SYNC_HOLDER(propOWNERSHIP_MNG& owner) : property(owner) {}
        SYNC_HOLDER(const SYNC_HOLDER&) = delete;
        SYNC_HOLDER& operator=(const SYNC_HOLDER&) = delete;
        mpSYNC_INTERFACE* GetSyncInterface() override;
        propOWNERSHIP_MNG& property;
    };

protected:
    // Init with the choice of a derived class that works without a
    // syncable entity: `requireIdentity` false gives such an owner the
    // local policy in place of a failure.
    bool InitOwnership(bool requireIdentity);

private:
    void RaiseUnitEvent(const char* event, int32_t index) const;
    void SendMessage(uint64_t mask, propOWNERSHIP_MSG message, const MP_DATA_OWNERSHIP_UNIT& record);

    // The network policy the owner asks for ("MPIsManaged").
    propOWNERSHIP_POLICY_KIND NetworkPolicyKind() const;
    // Sends the requests held back at the move once this machine's event
    // domain runs the session's order (synced, or hosting).
    void AskHeldRequests();

    SYNC_HOLDER m_holder{*this};
    std::unique_ptr<propOWNERSHIP_POLICY> m_policy;
    // The local policy stands in until a session runs.
    bool m_awaitingSession = false;
    // The world told this machine it joined.
    bool m_worldJoined = false;
    // Units granted alone before the move, waiting as requests to be sent.
    std::vector<int32_t> m_heldRequests;
    mpOWNERSHIP_UNITS m_units;
    mutable bool m_missingIdentityReported = false;
};

// The sync interface "propOWNERSHIP_MNG", built on first use (registration
// builds it, before any dispatcher registers).
mpSYNC_INTERFACE& propOwnershipMngInterface();
// Installs the receipt of the managed policy's events on the current
// machine's world (kept once; Init of a managed manager calls it).
void propInstallOwnershipEvents();
// The managed policy's event names, interned once:
// "MP_MSG_ID_OWNERSHIP_MNG_M_OWNERSHIP_REQUEST", "..._FORCE", "..._RELEASE".
dsSTRID propOwnershipEventName(propOWNERSHIP_EVENT event);
// A world event's record of an ownership event: the owner's network id,
// then the ownership record; and its reading (false for bytes that do not
// read back whole).
std::vector<uint8_t> propWriteOwnershipEvent(int32_t netId, const MP_DATA_OWNERSHIP_UNIT& record);
bool propReadOwnershipEvent(const std::vector<uint8_t>& bytes, int32_t& netId, MP_DATA_OWNERSHIP_UNIT& record);
// A received event executed on the current machine: the manager of the
// entity registered under the id takes it through the named handler of
// {event name, interface id}; anything else is dropped and counted.
void propExecuteOwnershipEvent(int32_t sender, dsSTRID name, const std::vector<uint8_t>& bytes);

// Registers "prop_ownership_mng" under "prop_syncable" (registering that
// first when missing); true when it is there afterwards, and without a
// property registry at all.
bool propRegisterOwnershipMng();
