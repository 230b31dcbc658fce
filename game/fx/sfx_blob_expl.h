// How a blob's explosion reaches the machines, and the rest of the blob's
// network side.
//
// The host's decision travels as the world domain's event "evtBlobExpl"
// (mp/mp_world_sync.h mpWorldIssueEvent) whose payload is
// droBLOB_EXPL_EVENT {the blob's network entity id, BLOB_EXPL}: every
// machine runs it in the domain host's order, the issuing one included, and
// while it runs droBlobEventClient names the issuing client, which blobs
// made meanwhile (the children) take as their host. A blob without a
// network id exists on this machine only and explodes here at once.
//
// A receiver refuses, without effect, a payload that does not read whole,
// an id that names no blob on this machine, and a "spawns" below 0 or above
// the blob's MaxChildSpawnCount; each refusal is said on stderr.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/fx/sfx_blob.h"

inline constexpr const char* droBLOB_EXPL_EVENT_NAME = "evtBlobExpl";

// The event's payload.
struct droBLOB_EXPL_EVENT {
    static constexpr const char* kTypeName = "BLOB_EXPL_EVENT";
    int32_t netId = -1;
    BLOB_EXPL record;
    // The id in the entity-id wire form, then the record.
    void Write(ds::BIT_STREAM& stream) const;
    // False, the payload as new, when the stream ends before it.
    bool Read(ds::BIT_STREAM& stream);
};

// The client whose explosion event runs now; -1 outside one.
int32_t droBlobEventClient();

// Marks the explosion event of `client` as running while it lives.
class droBLOB_EVENT_SCOPE {
public:
    explicit droBLOB_EVENT_SCOPE(int32_t client);
    ~droBLOB_EVENT_SCOPE();
    droBLOB_EVENT_SCOPE(const droBLOB_EVENT_SCOPE&) = delete;
    droBLOB_EVENT_SCOPE& operator=(const droBLOB_EVENT_SCOPE&) = delete;

private:
    int32_t m_previous;
};

// Raises "evtBlobExpl" for the blob with the record (see the top).
void droBlobRaiseExplosion(droSFX_BLOB& blob, const BLOB_EXPL& record);

// The current machine's network manager hands its "evtBlobExpl" events to
// the blobs (once per manager; a blob's Init asks for it).
void droBlobListenOnThisMachine();

// An "evtBlobExpl" payload issued by `client` as the current machine runs
// it: Explode on the blob it names. False when it is refused (see the top).
bool droBlobReceiveExplosion(int32_t client, const uint8_t* bytes, uint32_t size);

// The managed-host notifications handed to every blob registered in the
// current machine's network manager (droSFX_BLOB::OnManagedHostChanged,
// OnManagedClientLeft).
void droBlobsOnManagedHostChanged(int32_t newHost);
void droBlobsOnManagedClientLeft(int32_t client);
// Makes the world's "onManagedHostChanged" and "onManagedClientLeft",
// which reach each registered entity's syncable properties, adopt the
// blobs among them (mpAddSyncableEntityHandler). droRegisterSfxBlob calls
// it; again changes nothing.
void droBlobInstallAdoption();
