#include "game/fx/sfx_blob_expl.h"

#include "engine/mp/mp_entity_id.h"
#include "engine/os/os_stand_in.h"
#include "game/fx/sfx_blob.h"

namespace {

int32_t gBlobEventClient = -1;

}   // namespace

int32_t droBlobEventClient() { return gBlobEventClient; }

droBLOB_EVENT_SCOPE::droBLOB_EVENT_SCOPE(int32_t client) : m_previous(gBlobEventClient) { gBlobEventClient = client; }

droBLOB_EVENT_SCOPE::~droBLOB_EVENT_SCOPE() { gBlobEventClient = m_previous; }

TVX_STAND_IN("droBlobRaiseExplosion",
             "runs the blob's \"evtBlobExpl\" on this machine only; the event domain carries it to the others");
void droBlobRaiseExplosion(droSFX_BLOB& blob, const BLOB_EXPL& record)
{
    const droBLOB_EVENT_SCOPE running(mpENTITY_MAP::Get().GetLocalClientId());
    blob.Explode(record);
}
