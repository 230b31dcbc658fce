// The multiplayer side of "prop_anim_mng" (prop_anim_mng.h): the sync
// interface "propANIM_MNG" with four command messages and the phase update,
// their records, and the phase-sync node the update scheduler polls.
//
// Messages (local index, name, record, delivery flags): 0 "MP_START_ANIM",
// 1 "MP_STOP_ANIM", 2 "MP_PAUSE_ANIM", 3 "MP_RESUME_ANIM" (each an
// MP_ANIM_CMD_REC, flags 2), 4 "MP_UPDATE_ANIM" (MP_ANIM_UPDATE_REC, flags
// 3). A message names the entity by its "prop_syncable_entity"'s network id
// ("UID_CONTEXT"), or, for an owner with a "prop_mp_owner_ref", by the
// reference's words ("EXTENDED_CONTEXT"); the receiver's first
// "prop_anim_mng" (the slot-th for an extended context) takes it. An owner
// with neither identity sends nothing.
//
// Commands go to every client (client 0 alone while this machine has no
// client index yet), cut to the joined clients plus this machine, which
// receives its own and plays it from there. A receiver drops a command whose
// anim index is below -2 or at or past its manager's animation count, whose
// time is not finite or whose playback type is unknown; index -2 (an
// animation the sender found in a bank) plays nothing. The phase update is
// taken only from the session's host.
//
// Phase correction: the host's node sends layer 0's time to each client in
// turn; the receiver counts the host's wraps up and its own down (kept in
// [-1, 1]) and sets the property's phase factor to
// (host + 1/30 s - local + wraps x cycle) x 5 + 1, clamped to [0, 5], which
// the animated object's update relaxes back towards 1.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/mp/mp_update_object.h"

class mpSYNC_INTERFACE;
class propANIM_MNG;

// Local indices of the "propANIM_MNG" messages.
enum : int32_t {
    animMP_START_ANIM = 0,
    animMP_STOP_ANIM = 1,
    animMP_PAUSE_ANIM = 2,
    animMP_RESUME_ANIM = 3,
    animMP_UPDATE_ANIM = 4,
};

// A command: anim index (-1 none or everything, -2 a bank animation),
// time, playback type. Wire form: three 32-bit words; a swapping stream
// swaps the index and the time, never the playback type.
struct MP_ANIM_CMD_REC {
    int32_t animIndex = -1;
    float time = 0.0f;
    int32_t playback = 0;
};
inline constexpr uint32_t animMP_CMD_REC_BYTES = 12;

// The host's phase time; one 32-bit float, swapped by a swapping stream.
struct MP_ANIM_UPDATE_REC {
    float phaseTime = 0.0f;
};
inline constexpr uint32_t animMP_UPDATE_REC_BYTES = 4;

void animWriteCmdRec(const MP_ANIM_CMD_REC& record, bool swap, uint8_t (&out)[animMP_CMD_REC_BYTES]);
// False for any other size than the record's.
bool animReadCmdRec(const uint8_t* bytes, uint32_t size, bool swap, MP_ANIM_CMD_REC& out);
void animWriteUpdateRec(const MP_ANIM_UPDATE_REC& record, bool swap, uint8_t (&out)[animMP_UPDATE_REC_BYTES]);
bool animReadUpdateRec(const uint8_t* bytes, uint32_t size, bool swap, MP_ANIM_UPDATE_REC& out);

// The interface, built on first use.
mpSYNC_INTERFACE& propAnimMngSyncInterface();

// Sends a command about the property; false when nothing went out (no
// identity, the identity holds its sends, or the interface is not
// registered).
bool propAnimMngSendCommand(propANIM_MNG& property, int32_t index, const MP_ANIM_CMD_REC& record);

// The phase-sync node of a property whose class sets "isSyncAnimPhase".
class propANIM_PHASE_SYNC final : public mpUPDATE_OBJECT {
public:
    explicit propANIM_PHASE_SYNC(propANIM_MNG& owner) : m_owner(owner) {}

    // On the session's host, with a "prop_syncable_entity": layer 0's time
    // of the owner's manager goes to the client.
    void SendUpdate(int32_t client) override;
    float GetPriority(int32_t) override { return 1.0f; }
    mpSYNC_RECORD* GetSyncRecord() override;
    mpSYNC_INTERFACE* GetInterface() override;

    // The factor for the host's time h against the local time l of an
    // animation of cycle length L, counting the wraps; the times become the
    // last ones.
    float Correct(float hostTime, float localTime, float cycle);
    int32_t GetWrapCount() const { return m_wrapCount; }

private:
    propANIM_MNG& m_owner;
    float m_lastHost = 0.0f;
    float m_lastLocal = 0.0f;
    int32_t m_wrapCount = 0;
};

// A receiver's phase update: with a phase-sync node and layer 0 playing, the
// property's phase factor follows the host's time.
void propAnimMngApplyPhaseUpdate(propANIM_MNG& property, float hostTime);
