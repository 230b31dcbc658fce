#include "engine/mpactor/prop_ownership_mng_policy.h"

#include <vector>

#include "engine/mp/mp_pack_keyed.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mpactor/prop_ownership_mng.h"

namespace {

uint64_t gOwnershipDrops = 0;

struct OWNERSHIP_RECORD_KEYS {
    dsSTRID idxUnit = mp::PackerKey("MP_DATA_OWNERSHIP_UNIT::idxUnit", "prop_ownership_mng");
    dsSTRID opId = mp::PackerKey("MP_DATA_OWNERSHIP_UNIT::opId", "prop_ownership_mng");
};

const OWNERSHIP_RECORD_KEYS& OwnershipRecordKeys()
{
    static const OWNERSHIP_RECORD_KEYS keys;
    return keys;
}

using UNIT = mpOWNERSHIP_UNITS::UNIT;

void OwnershipFree(UNIT& unit)
{
    unit.state = OS_AVAILABLE;
    unit.owner = -1;
}

void OwnershipTake(UNIT& unit, int32_t client)
{
    unit.state = OS_OCCUPIED;
    unit.owner = client;
}

MP_DATA_OWNERSHIP_UNIT OwnershipRecord(int32_t client, int32_t index, int32_t opId)
{
    MP_DATA_OWNERSHIP_UNIT record;
    record.client = client;
    record.idxUnit = index;
    record.opId = opId;
    return record;
}

// Counts up to the largest counter a message may carry and stays there, so
// the arbiter's counter never wraps into a negative value.
void OwnershipCountUp(UNIT& unit)
{
    if (unit.opId < propOWNERSHIP_OPID_MAX)
        ++unit.opId;
}

// The arbiter's grant {holder, unit} applied to a unit (its opId aside):
// the latest grant names the holder. A machine that forced the unit keeps
// it until the arbiter's answer to its force; one that gave it back is
// told it lost it.
void OwnershipApplyGrant(propOWNERSHIP_SITE& site, UNIT& unit, const MP_DATA_OWNERSHIP_UNIT& r)
{
    if (r.client == site.GetLocalClient()) {
        if (unit.state == OS_PENDING || unit.state == OS_AVAILABLE || unit.state == OS_OCCUPIED) {
            unit.state = OS_GRANTED;
            unit.owner = r.client;
            site.OnUnitGranted(r.idxUnit);
        }
        return;
    }
    switch (unit.state) {
    case OS_AVAILABLE:
    case OS_GRANTED:
        OwnershipTake(unit, r.client);
        site.OnUnitRequested(r.idxUnit);
        break;
    case OS_PENDING:
        OwnershipTake(unit, r.client);
        site.OnUnitDenied(r.idxUnit);
        break;
    case PENDING_RELEASE:
        site.OnUnitReleased(r.idxUnit);
        OwnershipTake(unit, r.client);
        site.OnUnitRequested(r.idxUnit);
        break;
    case OS_OCCUPIED:
        if (unit.owner != r.client) {
            unit.owner = r.client;
            site.OnUnitRequested(r.idxUnit);
        }
        break;
    default: break;
    }
}

// --- one machine alone ----------------------------------------------------------------------------

class OWNERSHIP_POLICY_LOCAL final : public propOWNERSHIP_POLICY {
public:
    using propOWNERSHIP_POLICY::propOWNERSHIP_POLICY;
    propOWNERSHIP_POLICY_KIND GetKind() const override { return propOWNERSHIP_POLICY_KIND::LOCAL; }

    int32_t Request(int32_t index) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(index);
        if (!unit)
            return OS_UNDEF;
        if (unit->state == OS_AVAILABLE) {
            unit->state = OS_GRANTED;
            unit->owner = m_site.GetLocalClient();
        }
        // A unit another machine's state record marked taken or waiting
        // answers as it is, as under the network policies: the smart
        // objects wait on such an answer.
        return unit->state;
    }
    int32_t Force(int32_t index) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(index);
        if (!unit)
            return OS_UNDEF;
        unit->state = OS_GRANTED;
        unit->owner = m_site.GetLocalClient();
        return OS_GRANTED;
    }
    int32_t Release(int32_t index) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(index);
        if (!unit)
            return OS_UNDEF;
        OwnershipFree(*unit);
        return OS_AVAILABLE;
    }
    void ClientLeft(int32_t) override {}
};

// --- the session's ordered stream -----------------------------------------------------------------

class OWNERSHIP_POLICY_MANAGED final : public propOWNERSHIP_POLICY {
public:
    using propOWNERSHIP_POLICY::propOWNERSHIP_POLICY;
    propOWNERSHIP_POLICY_KIND GetKind() const override { return propOWNERSHIP_POLICY_KIND::MANAGED; }

    int32_t Request(int32_t index) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(index);
        if (!unit)
            return OS_UNDEF;
        if (unit->state != OS_AVAILABLE)
            return unit->state;
        const int32_t local = m_site.GetLocalClient();
        unit->state = OS_PENDING;
        unit->owner = local;
        Issue(propOWNERSHIP_EVENT::REQUEST, index, *unit);
        return OS_PENDING;
    }
    int32_t Force(int32_t index) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(index);
        if (!unit)
            return OS_UNDEF;
        unit->state = OS_GRANTED;
        unit->owner = m_site.GetLocalClient();
        Issue(propOWNERSHIP_EVENT::FORCE, index, *unit);
        return OS_GRANTED;
    }
    int32_t Release(int32_t index) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(index);
        if (!unit || (unit->state != OS_PENDING && unit->state != OS_GRANTED))
            return OS_UNDEF;
        unit->state = PENDING_RELEASE;
        Issue(propOWNERSHIP_EVENT::RELEASE, index, *unit);
        return PENDING_RELEASE;
    }
    void ClientLeft(int32_t client) override
    {
        propOWNERSHIP_POLICY::ClientLeft(client);
        for (TRACK& track : m_track)
            if (track.holder == client)
                track.holder = -1;
    }

    // The first request executed wins: the issuer holds the unit, every
    // other machine sees it taken.
    void OnRequestMsg(const MP_DATA_OWNERSHIP_UNIT& r) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(r.idxUnit);
        if (!unit)
            return;
        const bool mine = r.client == m_site.GetLocalClient();
        if (unit->state == OS_AVAILABLE && !mine) {
            OwnershipTake(*unit, r.client);
            m_site.OnUnitRequested(r.idxUnit);
        } else if (unit->state == OS_PENDING) {
            if (mine) {
                unit->state = OS_GRANTED;
                unit->owner = r.client;
                m_site.OnUnitGranted(r.idxUnit);
            } else {
                OwnershipTake(*unit, r.client);
                m_site.OnUnitDenied(r.idxUnit);
            }
        }
        TRACK& track = Track(r.idxUnit);
        if (track.holder == -1)
            track.holder = r.client;
        Executed(r, *unit);
    }
    void OnForceMsg(const MP_DATA_OWNERSHIP_UNIT& r) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(r.idxUnit);
        if (!unit)
            return;
        if (r.client != m_site.GetLocalClient()) {
            OwnershipTake(*unit, r.client);
            m_site.OnUnitRequested(r.idxUnit);
        }
        Track(r.idxUnit).holder = r.client;
        Executed(r, *unit);
    }
    // The executed release of the stream (the named release message).
    void OnReleasedMsg(const MP_DATA_OWNERSHIP_UNIT& r) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(r.idxUnit);
        if (!unit)
            return;
        const bool mine = r.client == m_site.GetLocalClient();
        if ((mine && unit->state == PENDING_RELEASE) ||
            (!mine && unit->state == OS_OCCUPIED && unit->owner == r.client)) {
            OwnershipFree(*unit);
            m_site.OnUnitReleased(r.idxUnit);
        }
        TRACK& track = Track(r.idxUnit);
        if (track.holder == r.client)
            track.holder = -1;
        Executed(r, *unit);
    }
    // The owner's host's grant to a joining machine: the holder its stream
    // executed up to the join, which this machine's stream continues from.
    void OnGrantedMsg(const MP_DATA_OWNERSHIP_UNIT& r) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(r.idxUnit);
        if (!unit)
            return;
        Track(r.idxUnit).holder = r.client;
        OwnershipApplyGrant(m_site, *unit, r);
    }
    bool ResumeSoloGrant(int32_t index) override
    {
        const bool held = propOWNERSHIP_POLICY::ResumeSoloGrant(index);
        const UNIT* unit = m_site.GetUnits().GetUnit(index);
        if (unit && unit->state == OS_GRANTED)
            Track(index).holder = unit->owner;
        return held;
    }

protected:
    int32_t HolderForJoin(int32_t index) const override
    {
        return size_t(index) < m_track.size() ? m_track[size_t(index)].holder
                                              : propOWNERSHIP_POLICY::HolderForJoin(index);
    }

private:
    // The holder after the events the stream executed so far, the same on
    // every machine, and how many of this machine's own events on the unit
    // the stream has yet to execute. While some wait, the unit shows what
    // this machine asked for; when the last has executed the unit is set to
    // the executed holder, so a request, force or release overtaken in the
    // order (a force executed before this machine's own, which then came
    // after a release of its own) leaves every machine with one holder.
    struct TRACK {
        int32_t holder = -1;
        int32_t waiting = 0;
    };

    TRACK& Track(int32_t index)
    {
        if (size_t(index) >= m_track.size())
            m_track.resize(size_t(m_site.GetUnits().Count()));
        return m_track[size_t(index)];
    }
    void Issue(propOWNERSHIP_EVENT event, int32_t index, const UNIT& unit)
    {
        ++Track(index).waiting;
        m_site.IssueEvent(event, OwnershipRecord(m_site.GetLocalClient(), index, unit.opId));
    }
    void Executed(const MP_DATA_OWNERSHIP_UNIT& r, UNIT& unit)
    {
        TRACK& track = Track(r.idxUnit);
        const int32_t local = m_site.GetLocalClient();
        if (r.client != local || track.waiting == 0)
            return;
        if (--track.waiting > 0)
            return;
        const int32_t shown = unit.state == OS_GRANTED     ? local
                              : unit.state == OS_OCCUPIED  ? unit.owner
                              : unit.state == OS_AVAILABLE ? -1
                                                           : -2;
        if (shown == track.holder)
            return;
        const int32_t before = unit.state;
        if (track.holder == local) {
            unit.state = OS_GRANTED;
            unit.owner = local;
            m_site.OnUnitGranted(r.idxUnit);
        } else if (track.holder >= 0) {
            OwnershipTake(unit, track.holder);
            if (before == OS_PENDING)
                m_site.OnUnitDenied(r.idxUnit);
            else
                m_site.OnUnitRequested(r.idxUnit);
        } else {
            OwnershipFree(unit);
            if (before == OS_PENDING)
                m_site.OnUnitDenied(r.idxUnit);
            else
                m_site.OnUnitReleased(r.idxUnit);
        }
    }

    std::vector<TRACK> m_track;
};

// --- the arbitrating host -------------------------------------------------------------------------

class OWNERSHIP_POLICY_ARBITRATED final : public propOWNERSHIP_POLICY {
public:
    using propOWNERSHIP_POLICY::propOWNERSHIP_POLICY;
    propOWNERSHIP_POLICY_KIND GetKind() const override { return propOWNERSHIP_POLICY_KIND::ARBITRATED; }

    int32_t Request(int32_t index) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(index);
        if (!unit)
            return OS_UNDEF;
        if (unit->state != OS_AVAILABLE)
            return unit->state;
        const int32_t local = m_site.GetLocalClient();
        unit->owner = local;
        if (m_site.IsArbiterHere()) {
            OwnershipCountUp(*unit);
            unit->state = OS_GRANTED;
            m_site.SendToOthers(propOWNERSHIP_MSG_GRANTED, OwnershipRecord(local, index, unit->opId));
            return OS_GRANTED;
        }
        unit->state = OS_PENDING;
        m_site.SendToClient(m_site.GetArbiterClient(), propOWNERSHIP_MSG_REQUEST,
                            OwnershipRecord(local, index, unit->opId));
        return OS_PENDING;
    }
    // Takes the unit in every state, as the other policies do, so that the
    // answer OS_GRANTED is true. The arbiter tells the others; any other
    // machine tells the arbiter, which confirms the force to every machine
    // as a grant in its order of decisions (forces sent straight to every
    // machine would arrive in different orders and leave different holders).
    int32_t Force(int32_t index) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(index);
        if (!unit)
            return OS_UNDEF;
        const int32_t local = m_site.GetLocalClient();
        unit->state = OS_GRANTED;
        unit->owner = local;
        if (m_site.IsArbiterHere()) {
            OwnershipCountUp(*unit);
            m_site.SendToOthers(propOWNERSHIP_MSG_FORCE, OwnershipRecord(local, index, unit->opId));
        } else {
            m_site.SendToClient(m_site.GetArbiterClient(), propOWNERSHIP_MSG_FORCE,
                                OwnershipRecord(local, index, unit->opId));
        }
        return OS_GRANTED;
    }
    int32_t Release(int32_t index) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(index);
        if (!unit)
            return OS_UNDEF;
        switch (unit->state) {
        case OS_AVAILABLE: return OS_AVAILABLE;
        case PENDING_RELEASE: return PENDING_RELEASE;
        case OS_PENDING:
        case OS_GRANTED: {
            const int32_t local = m_site.GetLocalClient();
            if (m_site.IsArbiterHere()) {
                OwnershipCountUp(*unit);
                OwnershipFree(*unit);
                m_site.SendToOthers(propOWNERSHIP_MSG_RELEASED, OwnershipRecord(local, index, unit->opId));
                return OS_AVAILABLE;
            }
            unit->state = PENDING_RELEASE;
            m_site.SendToClient(m_site.GetArbiterClient(), propOWNERSHIP_MSG_RELEASE,
                                OwnershipRecord(local, index, unit->opId));
            return PENDING_RELEASE;
        }
        default: return OS_UNDEF;
        }
    }

    void OnRequestMsg(const MP_DATA_OWNERSHIP_UNIT& r) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(r.idxUnit);
        if (!unit)
            return;
        if (unit->state == OS_AVAILABLE) {
            // A request made before the latest decision is stale: dropped
            // without an answer.
            if (r.opId < unit->opId)
                return;
            OwnershipCountUp(*unit);
            OwnershipTake(*unit, r.client);
            m_site.SendToOthers(propOWNERSHIP_MSG_GRANTED, OwnershipRecord(r.client, r.idxUnit, unit->opId));
            m_site.OnUnitRequested(r.idxUnit);
        } else if (unit->state == OS_OCCUPIED || unit->state == OS_GRANTED) {
            m_site.SendToClient(r.client, propOWNERSHIP_MSG_DENIED, OwnershipRecord(r.client, r.idxUnit, unit->opId));
        }
    }
    // A force takes the unit in any state. The arbiter counts it as a
    // decision and confirms it to every other machine; elsewhere (a force of
    // the arbiter) the arbiter's counter is taken over.
    void OnForceMsg(const MP_DATA_OWNERSHIP_UNIT& r) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(r.idxUnit);
        if (!unit)
            return;
        OwnershipTake(*unit, r.client);
        if (m_site.IsArbiterHere()) {
            OwnershipCountUp(*unit);
            m_site.SendToOthers(propOWNERSHIP_MSG_GRANTED, OwnershipRecord(r.client, r.idxUnit, unit->opId));
        } else {
            unit->opId = r.opId;
        }
        m_site.OnUnitRequested(r.idxUnit);
    }
    void OnReleaseMsg(const MP_DATA_OWNERSHIP_UNIT& r) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(r.idxUnit);
        if (!unit || unit->state != OS_OCCUPIED || unit->owner != r.client)
            return;
        OwnershipCountUp(*unit);
        OwnershipFree(*unit);
        m_site.SendToOthers(propOWNERSHIP_MSG_RELEASED, OwnershipRecord(r.client, r.idxUnit, unit->opId));
        m_site.OnUnitReleased(r.idxUnit);
    }
    void OnReleasedMsg(const MP_DATA_OWNERSHIP_UNIT& r) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(r.idxUnit);
        if (!unit)
            return;
        const bool mine = r.client == m_site.GetLocalClient();
        if (!mine && !(unit->state == OS_OCCUPIED && unit->owner == r.client))
            return;
        OwnershipFree(*unit);
        unit->opId = r.opId;
        m_site.OnUnitReleased(r.idxUnit);
    }
    // The arbiter's decisions arrive in its order and are final: the unit
    // ends with the holder of the latest grant.
    void OnGrantedMsg(const MP_DATA_OWNERSHIP_UNIT& r) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(r.idxUnit);
        if (!unit)
            return;
        unit->opId = r.opId;
        OwnershipApplyGrant(m_site, *unit, r);
    }
    void OnDeniedMsg(const MP_DATA_OWNERSHIP_UNIT& r) override
    {
        UNIT* unit = m_site.GetUnits().GetUnit(r.idxUnit);
        if (!unit)
            return;
        unit->opId = r.opId;
        if (unit->state == OS_PENDING) {
            OwnershipFree(*unit);
            m_site.OnUnitDenied(r.idxUnit);
        }
    }
};

// A record the units and the rules can take at all.
bool OwnershipRecordFits(propOWNERSHIP_SITE& site, const MP_DATA_OWNERSHIP_UNIT& r)
{
    return site.GetUnits().GetUnit(r.idxUnit) && r.client >= 0 && r.client < 32 && r.opId >= 0 &&
           r.opId <= propOWNERSHIP_OPID_MAX;
}

}   // namespace

void MP_DATA_OWNERSHIP_UNIT::Write(ds::BIT_STREAM& stream) const
{
    mpPackClientIndex(stream, client);
    mp::PACKER_REGISTRY::Pack(OwnershipRecordKeys().idxUnit, stream, idxUnit);
    mp::PACKER_REGISTRY::Pack(OwnershipRecordKeys().opId, stream, opId);
}

bool MP_DATA_OWNERSHIP_UNIT::Read(ds::BIT_STREAM& stream)
{
    return mpUnpackClientIndex(stream, client) &&
           mp::PACKER_REGISTRY::Unpack(OwnershipRecordKeys().idxUnit, stream, idxUnit) &&
           mp::PACKER_REGISTRY::Unpack(OwnershipRecordKeys().opId, stream, opId) && !stream.IsOverflow();
}

void propOWNERSHIP_POLICY::ClientLeft(int32_t client)
{
    mpOWNERSHIP_UNITS& units = m_site.GetUnits();
    for (int32_t i = 0; i < units.Count(); ++i) {
        UNIT* unit = units.GetUnit(i);
        if (unit->state == OS_OCCUPIED && unit->owner == client) {
            OwnershipFree(*unit);
            m_site.OnUnitReleased(i);
        }
    }
}

bool propOWNERSHIP_POLICY::ResumeSoloGrant(int32_t index)
{
    UNIT* unit = m_site.GetUnits().GetUnit(index);
    if (!unit || unit->state != OS_GRANTED)
        return false;
    unit->owner = m_site.GetLocalClient();
    if (m_site.IsArbiterHere())
        return false;
    unit->state = OS_PENDING;
    return true;
}

void propOWNERSHIP_POLICY::AskHeldRequest(int32_t index)
{
    UNIT* unit = m_site.GetUnits().GetUnit(index);
    if (!unit || unit->state != OS_PENDING || unit->owner != m_site.GetLocalClient())
        return;
    OwnershipFree(*unit);
    Request(index);
}

int32_t propOWNERSHIP_POLICY::HolderForJoin(int32_t index) const
{
    const UNIT* unit = m_site.GetUnits().GetUnit(index);
    if (!unit)
        return -1;
    if (unit->state == OS_GRANTED || unit->state == PENDING_RELEASE)
        return m_site.GetLocalClient();
    return unit->state == OS_OCCUPIED ? unit->owner : -1;
}

void propOWNERSHIP_POLICY::SendUnitStatesTo(int32_t client)
{
    if (client < 0 || client >= 32 || client == m_site.GetLocalClient())
        return;
    mpOWNERSHIP_UNITS& units = m_site.GetUnits();
    for (int32_t i = 0; i < units.Count(); ++i) {
        const int32_t holder = HolderForJoin(i);
        if (holder >= 0 && holder < 32)
            m_site.SendToClient(client, propOWNERSHIP_MSG_GRANTED, OwnershipRecord(holder, i, units.GetUnit(i)->opId));
    }
}

bool propOWNERSHIP_POLICY::Receive(propOWNERSHIP_MSG message, int32_t sender, const MP_DATA_OWNERSHIP_UNIT& record)
{
    bool fromRightSender = false;
    switch (message) {
    case propOWNERSHIP_MSG_REQUEST:
    case propOWNERSHIP_MSG_RELEASE: fromRightSender = sender == record.client; break;
    // A machine hears of a force only from the arbiter, which hears of one
    // from the forcing client.
    case propOWNERSHIP_MSG_FORCE:
        fromRightSender = sender == record.client && (m_site.IsArbiterHere() || sender == m_site.GetArbiterClient());
        break;
    case propOWNERSHIP_MSG_RELEASED:
    case propOWNERSHIP_MSG_GRANTED:
    case propOWNERSHIP_MSG_DENIED: fromRightSender = sender == m_site.GetArbiterClient(); break;
    }
    if (!fromRightSender || !OwnershipRecordFits(m_site, record)) {
        propCountOwnershipDrop();
        return false;
    }
    switch (message) {
    case propOWNERSHIP_MSG_REQUEST: OnRequestMsg(record); break;
    case propOWNERSHIP_MSG_RELEASE: OnReleaseMsg(record); break;
    case propOWNERSHIP_MSG_FORCE: OnForceMsg(record); break;
    case propOWNERSHIP_MSG_RELEASED: OnReleasedMsg(record); break;
    case propOWNERSHIP_MSG_GRANTED: OnGrantedMsg(record); break;
    case propOWNERSHIP_MSG_DENIED: OnDeniedMsg(record); break;
    }
    return true;
}

bool propOWNERSHIP_POLICY::ReceiveEvent(propOWNERSHIP_EVENT event, int32_t sender, const MP_DATA_OWNERSHIP_UNIT& record)
{
    if (sender != record.client || !OwnershipRecordFits(m_site, record)) {
        propCountOwnershipDrop();
        return false;
    }
    switch (event) {
    case propOWNERSHIP_EVENT::REQUEST: OnRequestMsg(record); return true;
    case propOWNERSHIP_EVENT::FORCE: OnForceMsg(record); return true;
    case propOWNERSHIP_EVENT::RELEASE: OnReleasedMsg(record); return true;
    }
    propCountOwnershipDrop();
    return false;
}

std::unique_ptr<propOWNERSHIP_POLICY> propMakeOwnershipPolicy(propOWNERSHIP_POLICY_KIND kind, propOWNERSHIP_SITE& site)
{
    switch (kind) {
    case propOWNERSHIP_POLICY_KIND::MANAGED: return std::make_unique<OWNERSHIP_POLICY_MANAGED>(site);
    case propOWNERSHIP_POLICY_KIND::ARBITRATED: return std::make_unique<OWNERSHIP_POLICY_ARBITRATED>(site);
    case propOWNERSHIP_POLICY_KIND::LOCAL: break;
    }
    return std::make_unique<OWNERSHIP_POLICY_LOCAL>(site);
}

uint64_t propOwnershipDropCount() { return gOwnershipDrops; }

void propCountOwnershipDrop() { ++gOwnershipDrops; }
