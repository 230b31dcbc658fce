// The post-processing effect store: what camera effects the game asks for,
// per effect kind and camera slot, and the effect objects that carry them out.
//
// Gameplay code (main thread) hands the store one record of a kind for a
// camera slot (SetEffect: the record is pending) or asks a kind to stop
// (RequestStop); the later of the two in one frame wins. Once a frame the
// renderer's preparation calls Update, which applies pending records and
// stops to the installed effect objects and advances the active ones. The
// effect objects draw, so the scene pipeline makes and installs them
// (InstallEffect); the store holds them through gsrPP_EFFECT.
//
// Every operation takes the store's recursive lock, so a record and a stop
// for one kind and slot are applied in the order they were made.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ds/ds_strid.h"
#include "engine/os/os_lock.h"
#include "engine/postproc/gsr_pp_effect.h"
#include "engine/postproc/gsr_pp_params.h"

// Bits of the store's own flags word (GetManagerFlags).
enum : uint32_t {
    gsrPP_MANAGER_CINEMATIC = 0x2,   // held while a cinematic runs
};

// Bits of the frame mode word that Update reads.
enum : uint32_t {
    gsrPP_MODE_PAUSE = 0x2,    // game paused: only effects flagged in-pause advance
    gsrPP_MODE_FREEZE = 0x4,   // after a level load until the loading screen hides: nothing changes
};

class gsrPOSTPROC;

// What the effects publish for a camera slot, for the tone-mapping pass of
// high dynamic range: the desaturation factor, tint and tint intensity
// (kinds 7 and 8), the thermal-vision factor (kind 12) and the
// depth-of-field near distance and focus start (kind 0). All 0 until an
// effect writes them.
struct gsrPP_OUTPUTS {
    float desaturation = 0.0f;
    float tint[4] = {};
    float tintIntensity = 0.0f;
    float thermoVision = 0.0f;
    float dofNear = 0.0f;
    float dofFocusStart = 0.0f;
};

// The frame pass of one camera view: draws the active effects of a slot
// over the view's rendered frame. The scene pipeline makes it (it draws);
// the store calls it under its lock.
class gsrPP_FRAME_PASS {
public:
    virtual ~gsrPP_FRAME_PASS() = default;
    virtual void RenderCamera(gsrPOSTPROC& store, int32_t slot) = 0;
};

class gsrPOSTPROC {
public:
    static constexpr int32_t SLOT_COUNT = 2;

    gsrPOSTPROC();
    ~gsrPOSTPROC();
    gsrPOSTPROC(const gsrPOSTPROC&) = delete;
    gsrPOSTPROC& operator=(const gsrPOSTPROC&) = delete;

    // Copies the record into the store's record of its kind for the slot and
    // marks it pending (a stop requested before is cancelled). Of two radial
    // blurs pending at once the stronger stays. False for a slot outside
    // 0..SLOT_COUNT-1.
    bool SetEffect(int32_t slot, const gsrPP_PARAMS& record);
    // Marks a stop of the kind on the slot (a pending record is cancelled).
    // False for a kind or slot outside the store.
    bool RequestStop(gsrPP_KIND kind, int32_t slot);
    // Applies and advances the effects: unless the mode word has
    // gsrPP_MODE_FREEZE, for slot 0 then 1 and kind 0 to 13, a pending
    // record is Set, else a stop is carried out; an active effect is then
    // updated by frameTime unless the game is paused and it lacks
    // gsrPP_STATE_IN_PAUSE. Kinds without an installed object are skipped.
    void Update(uint32_t frameMode, float frameTime);
    // Switches the kind off on the slot at once, without a stop request:
    // clears its active and stopping marks. False outside the store.
    bool ClearEffect(gsrPP_KIND kind, int32_t slot);
    // Stop of every installed object on the slot, in kind order.
    void StopAll(int32_t slot);
    // 2 when the motion blur saw a camera cut; else 0 when it is active on
    // neither slot or the mode word pauses or freezes; else 1.
    int32_t GetMotionBlurState(uint32_t frameMode);

    // The flag word of a kind on a slot; 0 outside the store.
    uint32_t GetFlags(gsrPP_KIND kind, int32_t slot);
    // The flag word itself, for an effect object that drives its partner
    // kind during Update (under the lock); null outside the store.
    uint32_t* FlagWord(gsrPP_KIND kind, int32_t slot) { return InStore(kind, slot) ? &m_flags[kind][slot] : nullptr; }
    // A copy of the store's record of the kind for the slot into `out` (a
    // record of that kind's class); false when out does not fit or the slot
    // is outside the store.
    bool GetRecord(int32_t slot, gsrPP_PARAMS& out);

    // Installs the object of a kind (the store owns it; null removes it),
    // giving both slots its initial flags.
    void InstallEffect(gsrPP_KIND kind, std::unique_ptr<gsrPP_EFFECT> effect);
    // The installed object of a kind; null when none.
    gsrPP_EFFECT* GetEffect(gsrPP_KIND kind);
    // Deletes every installed object.
    void RemoveEffects();

    // Installs the frame pass (the store owns it; null removes it).
    void InstallFramePass(std::unique_ptr<gsrPP_FRAME_PASS> pass);
    // The frame pass of one view of the slot, under the lock; nothing
    // without an installed pass or for a slot outside the store.
    void RenderCamera(int32_t slot);
    // True when the kind runs on the slot.
    bool IsActive(gsrPP_KIND kind, int32_t slot) { return (GetFlags(kind, slot) & gsrPP_STATE_ACTIVE) != 0; }

    // The published values of a slot, written by the effects during Update
    // (under the lock); slot 0's for a slot outside the store.
    gsrPP_OUTPUTS& Outputs(int32_t slot) { return m_outputs[slot == 1 ? 1 : 0]; }
    // A copy of them taken under the lock.
    gsrPP_OUTPUTS GetOutputs(int32_t slot);

    // The lock, for the frame pass that reads the effects while it draws.
    osCRITICAL_SECTION& Lock() { return m_lock; }

    // Default records, clear flag words and zero published values
    // (installed objects stay).
    void Reset();

    // The camera post-effects' own flags word (gsrPP_MANAGER_*) and state,
    // a string id ("ingame" after a cinematic); Reset keeps both.
    void SetManagerFlagsOn(uint32_t bits);
    void SetManagerFlagsOff(uint32_t bits);
    uint32_t GetManagerFlags();
    void SetState(dsSTRID state);
    dsSTRID GetState();

private:
    static bool InStore(gsrPP_KIND kind, int32_t slot);

    osCRITICAL_SECTION m_lock;
    std::unique_ptr<gsrPP_PARAMS> m_records[gsrPP_KIND_COUNT][SLOT_COUNT];
    uint32_t m_flags[gsrPP_KIND_COUNT][SLOT_COUNT] = {};
    std::unique_ptr<gsrPP_EFFECT> m_effects[gsrPP_KIND_COUNT];
    std::unique_ptr<gsrPP_FRAME_PASS> m_framePass;
    uint32_t m_managerFlags = 0;
    dsSTRID m_state;
    gsrPP_OUTPUTS m_outputs[SLOT_COUNT];
};

// The program's store (created on first use).
gsrPOSTPROC& gsrGetPostProc();
