// The post-processing record store: what camera effects the game asks for,
// per camera slot, until the post-processing passes take them.
//
// A game camera that shows post-processing holds the number of its slot
// (m3dCAMERA::GetPostProcSlot, -1 for none). Gameplay code stores one record
// per effect kind and slot with SetEffect, which marks the kind dirty for the
// passes; the passes take the dirty kinds (TakeDirty) and read the records.
// Each slot also has one state word per running effect kind (motion blur,
// scope distortion): bit gsrPP_RUNNING while the effect runs; clearing it
// and setting gsrPP_STOP asks the effect to stop (RequestStop).
//
// The store is shared by the main thread, which writes, and the render
// thread, which reads: every operation takes the store's lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/os/os_lock.h"

// Effect kinds.
enum gsrPP_KIND : int32_t {
    gsrPP_MOTION_BLUR = 0,
    gsrPP_ZOOMING_DOF = 1,
    gsrPP_SCOPE_DISTORT = 2,
    gsrPP_KIND_COUNT = 3,
};

// Bits of a state word.
enum : uint32_t {
    gsrPP_RUNNING = 0x1,
    gsrPP_STOP = 0x4,
};

// One effect's parameters: the fields its kind reads (motion blur: mode;
// zooming depth of field: time and blend curve; scope distortion: none).
struct gsrPP_RECORD {
    gsrPP_KIND kind = gsrPP_MOTION_BLUR;
    int32_t mode = 0;
    float time = 0.0f;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> blend;
};

class gsrPOSTPROC {
public:
    static constexpr int32_t SLOT_COUNT = 4;

    // Stores the record for the slot and marks its kind dirty. False for a
    // slot outside 0..SLOT_COUNT-1 or a kind outside the list.
    bool SetEffect(int32_t slot, const gsrPP_RECORD& record);
    // A copy of the slot's record of that kind; false (out untouched) when
    // none was stored or the slot or kind is outside the store.
    bool GetEffect(int32_t slot, gsrPP_KIND kind, gsrPP_RECORD& out);
    // The kinds marked dirty since the last call, as bits 1 << kind; the
    // marks are cleared.
    uint32_t TakeDirty();

    // The state word of a running kind (motion blur, scope distortion); 0
    // for other kinds or slots outside the store.
    uint32_t GetState(int32_t slot, gsrPP_KIND kind);
    // Sets the state word; false where GetState answers 0 by rule.
    bool SetState(int32_t slot, gsrPP_KIND kind, uint32_t state);
    // Clears gsrPP_RUNNING and sets gsrPP_STOP in the state word; false
    // where SetState is.
    bool RequestStop(int32_t slot, gsrPP_KIND kind);

    // Forgets every record, state word and dirty mark.
    void Clear();

private:
    struct SLOT {
        gsrPP_RECORD records[gsrPP_KIND_COUNT];
        bool stored[gsrPP_KIND_COUNT] = {};
        uint32_t blurState = 0;
        uint32_t distortState = 0;
    };
    // The state word of the kind in the slot; null where there is none.
    uint32_t* StateWord(int32_t slot, gsrPP_KIND kind);

    osCRITICAL_SECTION m_lock;
    SLOT m_slots[SLOT_COUNT];
    uint32_t m_dirty = 0;
};

// The program's store (created on first use).
gsrPOSTPROC& gsrGetPostProc();
