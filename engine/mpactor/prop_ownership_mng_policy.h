// How the machines of a session agree on the holder of each ownership unit
// (prop_ownership_mng.h): the policies of an ownership manager and the
// message record they exchange.
//
// A policy works on the units of its site (the manager property, or a test's
// stand-in machine) and speaks through it. Three policies:
//   propOWNERSHIP_POLICY_LOCAL      one machine alone: every request is
//                                   granted at once; no event, nothing sent.
//   propOWNERSHIP_POLICY_MANAGED    a network-managed owner: requests, forces
//                                   and releases are issued as events of the
//                                   session's one ordered stream and executed
//                                   on every machine, the issuer included, so
//                                   the first request in that order wins
//                                   everywhere.
//   propOWNERSHIP_POLICY_ARBITRATED any other owner: the machine hosting the
//                                   owner decides and counts its decisions per
//                                   unit (opId); requests made on outdated
//                                   information carry a smaller count and are
//                                   dropped.
// A client that joins a running session learns the holders from the
// owner's host, which sends it a grant for every held unit when the world
// tells the host of the join (SendUnitStatesTo); the managed policy takes
// that grant as the holder the stream executed so far. The host sends it
// when the client is admitted, before the client's sync with the host
// ends, and the requests the client held back (ResumeSoloGrant) go out
// only then, so they execute after the holders it was told.
//
// There are no time-outs and no retries: a request nobody answers stays
// OS_PENDING until a later grant, denial, force or the requester's release.
//
// Every machine ends with the same holder once the traffic has settled,
// forces included. Managed: the unit shows what this machine asked for
// while its own events wait in the stream, and takes the holder the
// executed stream gives once the last of them has run (a force executed
// after another's keeps the unit; an own force overtaken by another's, then
// followed by an own release, frees it). Arbitrated: a client's force goes to
// the arbiter, which takes it as a decision (opId counted up) and confirms
// it to every other machine as a grant; every machine applies the arbiter's
// grants in the arbiter's order, so the latest grant names the holder
// everywhere (a machine that forced, or held the unit, is told it lost it).
//
// Received messages pass Receive first. A message is dropped and counted
// (propOwnershipDropCount) when its unit index names no unit, its client is
// outside 0-31, its opId is negative or above propOWNERSHIP_OPID_MAX, or
// its sender cannot have sent it: a request, force or release must come from
// the client it names, a grant, denial or release confirmation from the
// arbiter. The record's fields are then trusted as the protocol states.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ds/ds_bit_stream.h"

class mpOWNERSHIP_UNITS;

// The record of every ownership message: the client the message is about,
// the unit's index and the operation counter. Written field by field: the
// client index byte ("packerClientId", -1 as 255), then the two ints under
// their keys "MP_DATA_OWNERSHIP_UNIT::idxUnit" and "::opId" of the file key
// "prop_ownership_mng".
struct MP_DATA_OWNERSHIP_UNIT {
    static constexpr const char* kTypeName = "MP_DATA_OWNERSHIP_UNIT";
    int32_t client = -1;
    int32_t idxUnit = -1;
    int32_t opId = -1;
    void Write(ds::BIT_STREAM& stream) const;
    // False when the stream cannot deliver the three fields.
    bool Read(ds::BIT_STREAM& stream);
};

// The largest operation counter a message may carry; one decision a frame
// would take years to reach it, so a larger value is no counter of a peer.
inline constexpr int32_t propOWNERSHIP_OPID_MAX = 0x3FFFFFFF;

// The messages a policy receives, by the local index of the dispatcher
// message of the interface "propOWNERSHIP_MNG" that carries them.
enum propOWNERSHIP_MSG : int32_t {
    propOWNERSHIP_MSG_REQUEST = 3,
    propOWNERSHIP_MSG_RELEASE = 4,
    propOWNERSHIP_MSG_FORCE = 5,
    propOWNERSHIP_MSG_RELEASED = 6,
    propOWNERSHIP_MSG_GRANTED = 7,
    propOWNERSHIP_MSG_DENIED = 8,
};

// The events a managed policy issues in the session's order.
enum class propOWNERSHIP_EVENT : int32_t { REQUEST = 0, FORCE = 1, RELEASE = 2 };

// What a policy works on and speaks through.
class propOWNERSHIP_SITE {
public:
    virtual ~propOWNERSHIP_SITE() = default;
    virtual mpOWNERSHIP_UNITS& GetUnits() = 0;
    // This machine's client index.
    virtual int32_t GetLocalClient() const = 0;
    // This machine hosts the owner and arbitrates its units.
    virtual bool IsArbiterHere() const = 0;
    // The client that arbitrates (requests and releases go there).
    virtual int32_t GetArbiterClient() const = 0;
    // The managed policy's event, executed on every machine in one order.
    virtual void IssueEvent(propOWNERSHIP_EVENT event, const MP_DATA_OWNERSHIP_UNIT& record) = 0;
    // The arbitrated policy's messages: to every client but this machine,
    // or to one client.
    virtual void SendToOthers(propOWNERSHIP_MSG message, const MP_DATA_OWNERSHIP_UNIT& record) = 0;
    virtual void SendToClient(int32_t client, propOWNERSHIP_MSG message, const MP_DATA_OWNERSHIP_UNIT& record) = 0;
    // The notifications, each after the unit changed.
    virtual void OnUnitGranted(int32_t index) = 0;
    virtual void OnUnitDenied(int32_t index) = 0;
    virtual void OnUnitRequested(int32_t index) = 0;
    virtual void OnUnitReleased(int32_t index) = 0;
};

enum class propOWNERSHIP_POLICY_KIND : int32_t { LOCAL = 0, MANAGED = 1, ARBITRATED = 2 };

class propOWNERSHIP_POLICY {
public:
    explicit propOWNERSHIP_POLICY(propOWNERSHIP_SITE& site) : m_site(site) {}
    virtual ~propOWNERSHIP_POLICY() = default;
    propOWNERSHIP_POLICY(const propOWNERSHIP_POLICY&) = delete;
    propOWNERSHIP_POLICY& operator=(const propOWNERSHIP_POLICY&) = delete;

    // The state the unit answers with (OS_UNDEF, 0, for an index that
    // names no unit; nothing changes then).
    virtual int32_t Request(int32_t index) = 0;
    virtual int32_t Force(int32_t index) = 0;
    virtual int32_t Release(int32_t index) = 0;
    // The client left: every unit it holds here becomes free, with
    // OnUnitReleased, in index order; a second call finds none.
    virtual void ClientLeft(int32_t client);
    // A unit this machine granted itself alone, before the session ran, as
    // the manager moves to this policy: the owner's host keeps it (under
    // the client index it has now; false); on any other machine it becomes
    // this machine's request to the session, OS_PENDING with nothing sent
    // yet (true): a grant of the host answers it, else AskHeldRequest
    // sends it.
    virtual bool ResumeSoloGrant(int32_t index);
    // A held request still unanswered is sent (or issued) as Request does;
    // nothing for a unit that left OS_PENDING meanwhile.
    void AskHeldRequest(int32_t index);
    // The owner's host tells a client that joined who holds each unit: a
    // grant {holder, unit, opId} to that client alone for every unit that
    // has a holder here. The client takes it as any grant of the arbiter.
    void SendUnitStatesTo(int32_t client);
    virtual void OnRequestMsg(const MP_DATA_OWNERSHIP_UNIT&) {}
    virtual void OnForceMsg(const MP_DATA_OWNERSHIP_UNIT&) {}
    virtual void OnReleaseMsg(const MP_DATA_OWNERSHIP_UNIT&) {}
    virtual void OnReleasedMsg(const MP_DATA_OWNERSHIP_UNIT&) {}
    virtual void OnGrantedMsg(const MP_DATA_OWNERSHIP_UNIT&) {}
    virtual void OnDeniedMsg(const MP_DATA_OWNERSHIP_UNIT&) {}

    // A received message checked (see the top) and handed to its
    // operation; false when it was dropped.
    bool Receive(propOWNERSHIP_MSG message, int32_t sender, const MP_DATA_OWNERSHIP_UNIT& record);
    // An executed event of the session's stream, issued by `sender`: a
    // request reaches OnRequestMsg, a force OnForceMsg, a release
    // OnReleasedMsg. Checked as Receive checks; false when dropped.
    bool ReceiveEvent(propOWNERSHIP_EVENT event, int32_t sender, const MP_DATA_OWNERSHIP_UNIT& record);

    virtual propOWNERSHIP_POLICY_KIND GetKind() const = 0;
    propOWNERSHIP_SITE& GetSite() const { return m_site; }

protected:
    // The holder a joining client is told of: this machine for a unit it
    // holds (or gives back, unconfirmed), the holder of an occupied unit,
    // -1 for none.
    virtual int32_t HolderForJoin(int32_t index) const;
    propOWNERSHIP_SITE& m_site;
};

std::unique_ptr<propOWNERSHIP_POLICY> propMakeOwnershipPolicy(propOWNERSHIP_POLICY_KIND kind, propOWNERSHIP_SITE& site);

// Messages dropped by Receive (and by the manager's handlers: a record
// that does not read back, a context that resolves to nothing) since start.
uint64_t propOwnershipDropCount();
void propCountOwnershipDrop();
