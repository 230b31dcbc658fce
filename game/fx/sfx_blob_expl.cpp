/*
 * Carries a blob's explosion from the machine that decides it to all that hold the blob, and moves
 * a blob to another host when its own is missing. droBlobRaiseExplosion packs the record and
 * issues it as a world event; the listener passes that event to droBlobReceiveExplosion, which
 * checks it before calling Explode. The issuer does not explode the blob directly unless it has no
 * network id. Both routes hold a droBLOB_EVENT_SCOPE around Explode. Adoption comes in through a
 * property notice or the loops over BlobsHere, and ends in TryExplode.
 */
#include "game/fx/sfx_blob_expl.h"

#include <cstdio>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_net_event.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/mpactor/prop_syncable.h"

namespace {

// Written only by droBLOB_EVENT_SCOPE, so it falls back to -1 once the outermost scope ends.
int32_t gBlobEventClient = -1;

dsSTRID BlobExplEventId()
{
    static const dsSTRID id(droBLOB_EXPL_EVENT_NAME);
    return id;
}

// Write and Read of the record share this one key, so both directions use the same packer.
dsSTRID BlobSpawnsKey()
{
    static const dsSTRID key = mp::PackerKey("BLOB_EXPL::spawns", "dro_sfx_blob");
    return key;
}

// The record types and the event names, known from program start.
struct BLOB_EXPL_STARTUP {
    BLOB_EXPL_STARTUP()
    {
        mpRecordType<BLOB_EXPL>();
        mpRecordType<droBLOB_EXPL_EVENT>();
        for (const char* name : {"onManagedHostChanged", "onManagedClientLeft", "onManagedCreate"})
            (void)dsSTRID(name);
        (void)BlobExplEventId();
    }
};
const BLOB_EXPL_STARTUP gBlobExplStartup;

void BlobRefuse(const char* why, int32_t netId)
{
    std::fprintf(stderr, "sfx_blob: %s event refused (blob %d): %s\n", droBLOB_EXPL_EVENT_NAME, int(netId), why);
}

// Null for an unknown id, and also for a record whose entity is missing or of another class.
droSFX_BLOB* BlobByNetId(int32_t netId)
{
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(netId);
    return record ? dynamic_cast<droSFX_BLOB*>(record->entity) : nullptr;
}

// The blobs of the current machine's manager, in ascending order of id.
std::vector<droSFX_BLOB*> BlobsHere()
{
    // The list is complete before a caller touches the first blob, so children spawned by a
    // TryExplode during the caller's loop are not visited.
    dsVECTOR<mpSYNC_RECORD*> records;
    mpENTITY_MAP::Get().GetRecords(records);
    std::vector<droSFX_BLOB*> blobs;
    for (int32_t i = 0; i < records.Count(); ++i)
        if (auto* blob = records[i] ? dynamic_cast<droSFX_BLOB*>(records[i]->entity) : nullptr)
            blobs.push_back(blob);
    return blobs;
}

class BLOB_EXPL_LISTENER final : public mpENTITY_MAP::EVENT_LISTENER {
public:
    void OnDomainEvent(int32_t client, dsSTRID eventId, const std::vector<uint8_t>& payload) override
    {
        if (eventId == BlobExplEventId())
            droBlobReceiveExplosion(client, payload.data(), uint32_t(payload.size()));
    }
};

BLOB_EXPL_LISTENER& BlobExplListener()
{
    // Outlives every manager it listens to.
    static BLOB_EXPL_LISTENER* listener = new BLOB_EXPL_LISTENER();
    return *listener;
}

// "onManagedHostChanged" and "onManagedClientLeft" of a blob's syncable
// entity (mpNotifySyncHandlers): the blob's adoption.
class BLOB_ADOPT_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    explicit BLOB_ADOPT_HANDLER(bool hostChanged) : m_hostChanged(hostChanged) {}
    // Named only: it never travels.
    void Handle(int32_t, int32_t, const uint8_t*, uint32_t) override {}
    // Goes from the notice to its property and on to the property's owner; each cast yields null
    // for another kind of object, so syncable entities that are not blobs drop out here. The
    // client index arrives as script data and must convert to an integer.
    void HandleNamed(mpSYNC_HOLDER& holder, int32_t, dsSTRID, void* parameters) override
    {
        auto* notice = dynamic_cast<propSYNC_NOTICE_HOLDER*>(&holder);
        auto* identity = notice ? dynamic_cast<propSYNCABLE_ENTITY*>(&notice->property) : nullptr;
        auto* blob = identity ? dynamic_cast<droSFX_BLOB*>(identity->GetOwner()) : nullptr;
        int client = -1;
        if (!blob || !parameters || !static_cast<const dsDATA*>(parameters)->GetInt(client, dsCONV_EXPLICIT))
            return;
        if (m_hostChanged)
            blob->OnManagedHostChanged(client);
        else
            blob->OnManagedClientLeft(client);
    }

private:
    bool m_hostChanged;
};

}   // namespace

// --- records ---------------------------------------------------------------------------------------

void BLOB_EXPL::Write(ds::BIT_STREAM& stream) const
{
    mp::PACKER_REGISTRY::PackBool(stream, explType);
    mp::PACKER_REGISTRY::Pack(BlobSpawnsKey(), stream, spawns);
}

// The fields are read in the order Write packs them. A failure resets the whole record, so a
// half-read explType never stays behind.
bool BLOB_EXPL::Read(ds::BIT_STREAM& stream)
{
    if (mp::PACKER_REGISTRY::UnpackBool(stream, explType) &&
        mp::PACKER_REGISTRY::Unpack(BlobSpawnsKey(), stream, spawns) && !stream.IsOverflow())
        return true;
    *this = BLOB_EXPL();
    return false;
}

void droBLOB_EXPL_EVENT::Write(ds::BIT_STREAM& stream) const
{
    mpWriteEntityId(stream, netId);
    record.Write(stream);
}

bool droBLOB_EXPL_EVENT::Read(ds::BIT_STREAM& stream)
{
    if (mpReadEntityId(stream, netId) && record.Read(stream))
        return true;
    *this = droBLOB_EXPL_EVENT();
    return false;
}

// --- the event -------------------------------------------------------------------------------------

int32_t droBlobEventClient() { return gBlobEventClient; }

// Scopes nest: with client 5's event running, a scope for client 2 makes the value 2, and its end
// restores 5.
droBLOB_EVENT_SCOPE::droBLOB_EVENT_SCOPE(int32_t client) : m_previous(gBlobEventClient) { gBlobEventClient = client; }

droBLOB_EVENT_SCOPE::~droBLOB_EVENT_SCOPE() { gBlobEventClient = m_previous; }

void droBlobListenOnThisMachine() { mpENTITY_MAP::Get().AddEventListener(&BlobExplListener()); }

void droBlobRaiseExplosion(droSFX_BLOB& blob, const BLOB_EXPL& record)
{
    droBLOB_EXPL_EVENT event;
    event.netId = mpGetEntityNetId(&blob);
    event.record = record;
    if (event.netId == mpENTITY_ID_NONE) {
        // Children made by this local explosion still need a host, so the local client stands as
        // the issuer.
        const droBLOB_EVENT_SCOPE running(mpENTITY_MAP::Get().GetLocalClientId());
        blob.Explode(record);
        return;
    }
    // Attached before the event is issued, because this machine too explodes the blob only when
    // the event comes back to it.
    droBlobListenOnThisMachine();
    ds::BIT_STREAM stream(mpPAYLOAD_MAX_RECORD);
    event.Write(stream);
    // A cut payload would be refused by the receivers, so nothing is issued.
    if (stream.IsOverflow())
        return;
    const uint8_t* bytes = stream.GetData();
    mpWorldIssueEvent(BlobExplEventId(), std::vector<uint8_t>(bytes, bytes + stream.GetByteSize()));
}

bool droBlobReceiveExplosion(int32_t client, const uint8_t* bytes, uint32_t size)
{
    ds::BIT_STREAM stream(bytes, size);
    droBLOB_EXPL_EVENT event;
    if (!bytes || !event.Read(stream)) {
        BlobRefuse("the payload is cut", -1);
        return false;
    }
    droSFX_BLOB* blob = BlobByNetId(event.netId);
    if (!blob) {
        BlobRefuse("no such blob here", event.netId);
        return false;
    }
    // The count comes off the wire and is bounded before anything is spawned. With the default
    // keys a generation 1 blob allows trunc(3 / 1^0) = 3, so 0 to 3 pass and 4 is refused.
    if (event.record.spawns < 0 || event.record.spawns > blob->MaxChildSpawnCount()) {
        BlobRefuse("more children than the class allows", event.netId);
        return false;
    }
    const droBLOB_EVENT_SCOPE running(client);
    blob->Explode(event.record);
    return true;
}

// --- state and adoption ----------------------------------------------------------------------------

void droSFX_BLOB::WriteSyncState(ds::BIT_STREAM& stream) const
{
    // ReadSyncState undoes this swap under the same condition, and the host index is left
    // unswapped on both sides; change the two methods together.
    uint32_t reason = uint32_t(explodeReason);
    if (stream.GetByteSwap())
        reason = __builtin_bswap32(reason);
    stream.Write(reason, 32);
    stream.Write(uint32_t(hostClientId), 32);
}

bool droSFX_BLOB::ReadSyncState(ds::BIT_STREAM& stream)
{
    // Both values go into locals and are checked first, so a short or refused state leaves the
    // blob untouched.
    uint32_t reason = 0, host = 0;
    if (!stream.Read(reason, 32) || !stream.Read(host, 32))
        return false;
    if (stream.GetByteSwap())
        reason = __builtin_bswap32(reason);
    const auto readReason = int32_t(reason);
    const auto readHost = int32_t(host);
    // The test relies on the reasons being contiguous from -1 to 2; a new reason outside that
    // range would be refused until the bounds follow.
    if (readReason < droBLOB_REASON_EXPLODED || readReason > droBLOB_REASON_TOO_SMALL || readHost < -1 ||
        readHost > 63) {
        std::fprintf(stderr, "sfx_blob: %s: a state with reason %d and host %d refused\n", GetName().CStr(),
                     int(readReason), int(readHost));
        return false;
    }
    // An explosion that ran here stays run.
    if (explodeReason != droBLOB_REASON_EXPLODED)
        explodeReason = readReason;
    hostClientId = readHost;
    return true;
}

void droSFX_BLOB::OnManagedHostChanged(int32_t newHost)
{
    const int32_t local = mpENTITY_MAP::Get().GetLocalClientId();
    // The test of local matters when newHost is -1 as well: the two would compare equal and a
    // machine without a client index would pass as the adopter.
    if (hostClientId != -1 || local == -1 || newHost != local)
        return;
    hostClientId = local;
    TryExplode();
}

void droSFX_BLOB::OnManagedClientLeft(int32_t client)
{
    // Without the -1 test, a blob that has no host would match a departing client of -1.
    if (client == -1 || client != hostClientId)
        return;
    // Set before TryExplode, which acts only where this index names the local client. If it
    // becomes -1, OnManagedHostChanged can still adopt the blob later.
    hostClientId = mpENTITY_MAP::Get().GetHostClientId();
    TryExplode();
}

void droBlobsOnManagedHostChanged(int32_t newHost)
{
    for (droSFX_BLOB* blob : BlobsHere())
        blob->OnManagedHostChanged(newHost);
}

void droBlobsOnManagedClientLeft(int32_t client)
{
    for (droSFX_BLOB* blob : BlobsHere())
        blob->OnManagedClientLeft(client);
}

void droBlobInstallAdoption()
{
    // They outlive every handler map they are subscribed in.
    static BLOB_ADOPT_HANDLER* hostChanged = new BLOB_ADOPT_HANDLER(true);
    // Function statics, so a repeated call subscribes the same two handlers instead of new ones.
    static BLOB_ADOPT_HANDLER* clientLeft = new BLOB_ADOPT_HANDLER(false);
    mpAddSyncableEntityHandler(dsSTRID("onManagedHostChanged"), hostChanged);
    mpAddSyncableEntityHandler(dsSTRID("onManagedClientLeft"), clientLeft);
}
