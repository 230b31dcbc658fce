// The update scheduler's sync interface "UPDATE_SYS" and its one message
// "SYNC_FARM_UPDATE", which moves a farm entry and replaces its replicated
// state on the receiving machine.
//
// FARM_UPDATE_DATA's wire form: the entity id in its compact form
// (mpWriteEntityId), the position as 96 raw bits (three 32-bit floats,
// byte-swapped with the stream's swap flag), the state's byte count through
// the packer registered for "dsRAW_DATA::dataSize", then the bytes raw. A
// reader drops (and counts, mpFarmUpdateDropped) a form that ends early, a
// byte count above what is left in the stream, or one above
// mpFARM_UPDATE_MAX_STATE; nothing changes then.
//
// "UPDATE_SYS" (context: the scheduler, mp/mp_update_scheduler.h) addresses
// the low 32 bits of the world synchronisation's synchronised clients and
// takes messages from the clients being streamed the world. Message 0 is
// "SYNC_FARM_UPDATE", delivery kind 3, one variant, its payload the record's
// bit-stream form behind a static context.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_raw_data.h"
#include "engine/m3d/m3d_vector.h"

namespace ds {
class BIT_STREAM;
}
class dsDATA_TYPE;
class mpSYNC_INTERFACE;

// The most state bytes one update carries (an entity's snapshot).
inline constexpr uint32_t mpFARM_UPDATE_MAX_STATE = 512;

struct FARM_UPDATE_DATA {
    int32_t idEntity = -1;
    m3dV pos{0.0f, 0.0f, 0.0f};
    dsRAW_DATA state;

    // Nothing is written for a state above mpFARM_UPDATE_MAX_STATE bytes:
    // false then.
    bool Write(ds::BIT_STREAM& stream) const;
    // False, counted as dropped, for a cut form or a bad byte count.
    bool Read(ds::BIT_STREAM& stream);
};

// The record's value type "__MP_DATA_WRAPPER__" (text "undef"), registered
// on first use.
const dsDATA_TYPE& mpGetFarmUpdateDataType();
// What "SYNC_FARM_UPDATE" does on arrival: the farm entry with the id (in
// either of the farm's lists) takes the position and the state. An id -1,
// an id no entry has, or a machine without a farm changes nothing: false.
bool mpFarmOnUpdateMessage(const FARM_UPDATE_DATA& record);
// The forms dropped so far.
uint32_t mpFarmUpdateDropped();

enum : int32_t { mpSYNC_FARM_UPDATE = 0 };
// The interface, built on first use.
mpSYNC_INTERFACE& mpUpdateSysInterface();
// Builds the interface and hands it to the scheduler (mpFarmSeedRegister).
void mpFarmUpdateInstall();
// Sends "SYNC_FARM_UPDATE" from the current machine to the clients of
// `mask`; false when the record does not fit.
bool mpFarmSendUpdate(uint64_t mask, const FARM_UPDATE_DATA& record);
