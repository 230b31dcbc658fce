// The render entry: one render pass of one part of a scene object, as the
// object's render data keeps it and the render driver draws it.
//
// Every field is an index into a table of the video layer: the pass data
// item in the pass's pool and the render-state block (vid_draw_data.h), the
// vertex format in the format table (vid_fvf_descr.h) and the shader pair
// in the shader cache (vid_sdr_cache.h). An empty entry names pass 35 and
// no table entry; drawing skips it.
#pragma once

#include <cstdint>

#include "engine/video/vid_pass.h"

struct vidRENDER_ENTRY {
    static constexpr uint16_t NO_INDEX = 0xFFFF;

    uint16_t passData = NO_INDEX;       // in the pass's pool
    uint16_t stateBlock = NO_INDEX;     // render-state block
    uint16_t vertexFormat = NO_INDEX;   // format table index
    uint8_t pass = uint8_t(vidPASS_NONE);
    uint8_t passFlags = 0;   // the pass's render flags for the part
    int16_t shaderPair = -1;

    bool IsEmpty() const { return pass == vidPASS_NONE; }
    void Clear() { *this = vidRENDER_ENTRY(); }
};
