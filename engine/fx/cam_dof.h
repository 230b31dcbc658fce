// The depth of field of the camera slots (gsDOF): each slot shows one
// preset, a named depth-of-field record (gsrPP_DOF_PARAMS) that is static or
// dynamic. Selecting a preset sends its record to the post-processing store
// (engine/postproc) for the slot; the empty name, and a name no preset has,
// select the default preset (the record's defaults, static). A focus
// distance changes the shown record only when its preset is dynamic and the
// distance differs from the current focus by 0.1 or more: the focus moves
// there, the near and far distances with it, and the record is sent again.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/postproc/gsr_pp_params.h"

class gsDOF {
public:
    static constexpr int32_t SLOT_COUNT = 2;
    // The least change of the focus distance that is applied.
    static constexpr float FOCUS_STEP = 0.1f;

    struct PRESET {
        dsSTRID name;
        gsrPP_DOF_PARAMS record;
        bool isDynamic = false;
    };

    // Adds the preset, or replaces the one of its name.
    void AddPreset(const PRESET& preset);
    // Selects the preset for the slot and sends its record; false (nothing
    // sent) for a slot outside 0..1.
    bool SelectPreset(dsSTRID name, int32_t slot);
    // See the top; true when the record was changed and sent.
    bool SetFocusDistance(float distance, int32_t slot);

    // The slot's shown record and whether it is dynamic (slot 0's for a
    // slot outside the store).
    const gsrPP_DOF_PARAMS& GetRecord(int32_t slot) const { return m_slots[slot == 1 ? 1 : 0].record; }
    bool IsDynamic(int32_t slot) const { return m_slots[slot == 1 ? 1 : 0].isDynamic; }
    // Back to no presets and the default preset on both slots (nothing sent).
    void Reset();

private:
    dsVECTOR<PRESET> m_presets;
    PRESET m_slots[SLOT_COUNT];
};

// The program's depth of field.
gsDOF& gsGetDof();
