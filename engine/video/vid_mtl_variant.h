// vidMTL_VARIANT: one material variant of a part's render data, chosen by
// the part's one-byte current index (255: none).
//
// A variant names its key and up to five passes, each with the index of
// its material data item in that pass's pool (vid_draw_data.h). Slots at or
// after the pass count carry pass 35 and index 0xFFFF. The render driver
// walks the passes of the current variant when it builds a part's render
// entries; the material code fills the table.
#pragma once

#include <cstdint>

#include "engine/video/vid_pass.h"

struct vidMTL_VARIANT {
    static constexpr int32_t MAX_PASSES = 5;
    static constexpr uint8_t NONE = 255;

    struct SLOT {
        uint8_t pass = uint8_t(vidPASS_NONE);
        uint16_t data = 0xFFFF;
    };

    uint32_t keyLow = 0;
    uint32_t keyHigh = 0;
    uint32_t passCount = 0;   // 0-5
    SLOT slots[MAX_PASSES];
};
