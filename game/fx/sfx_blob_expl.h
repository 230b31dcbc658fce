// How a blob's explosion reaches the machines: the event "evtBlobExpl"
// with its BLOB_EXPL record (sfx_blob.h), and the client that issued the
// event being run now, which blobs made meanwhile take as their host.
//
// The least form: the event runs on this machine at once, issued by this
// machine's client; the network's event domain, which carries it to every
// machine in one order, replaces droBlobRaiseExplosion.
//
// Main thread only.
#pragma once

#include <cstdint>

class droSFX_BLOB;
struct BLOB_EXPL;

inline constexpr const char* droBLOB_EXPL_EVENT = "evtBlobExpl";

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

// Raises "evtBlobExpl" for the blob: Explode with the record, issued by
// this machine's client.
void droBlobRaiseExplosion(droSFX_BLOB& blob, const BLOB_EXPL& record);
