// What the draw-item builder of the object library reads of the video
// driver: the material draw descriptions of a stream set, the vertex
// declarations by index, the object draw-queue entries that items use as
// their shader, the texture-set service that fills an item's draw states,
// a material's shader information, and the frame's camera count.
//
// The least of each: records with the fields the builder reads and tables
// without devices behind them. The video driver completes them in place.
//
// The declaration table and the texture-set service are set up on the main
// thread before the frame's jobs run; draw-queue entries are found from any
// thread.
#pragma once

#include <cstdint>

class vidFVF_DESCR;

// A material draw entry; kind 35 marks an absent entry.
inline constexpr uint8_t vidDRAW_KIND_ABSENT = 35;

struct vidMTL_DRAW_ENTRY {
    uint16_t variant = 0;
    uint16_t stateA = 0;
    uint16_t stateB = 0;
    uint8_t kind = vidDRAW_KIND_ABSENT;
    uint8_t flags = 0;   // 0x10, 0x20, 0x40: see the draw-item builder
    uint16_t textureSet = 0;

    bool IsPresent() const { return kind != vidDRAW_KIND_ABSENT; }
};

// The draw description of one material of a stream set: the main entries
// (one block per view class: 0 for 0x100 views, 1 for 0x200 views), the
// second list, and the third and fourth entries.
struct vidMTL_DRAW_DESC {
    static constexpr int kViewBlocks = 2;
    static constexpr int kMaxFirst = 8;
    static constexpr int kMaxSecond = 8;

    uint8_t firstCount = 0;   // entries per block
    uint8_t secondCount = 0;
    vidMTL_DRAW_ENTRY first[kViewBlocks][kMaxFirst];
    vidMTL_DRAW_ENTRY second[kMaxSecond];
    vidMTL_DRAW_ENTRY third;
    vidMTL_DRAW_ENTRY fourth;
};

// The first three words of a material's shader information: two 16-bit
// counts each, word v for view index v.
struct vidSHADER_INFO {
    uint16_t counts[3][2] = {};
};

// The vertex format of a table index, as the running vertex-buffer
// manager's format table has it (vid_fvf_descr.h); null when there is no
// table, the index is out of range or the descriptor is free.
const vidFVF_DESCR* vidGetVertexDecl(int32_t index);

// An object draw-queue entry: one per (kind, variant), at a fixed address
// for the run.
struct vidDRAW_QUEUE_ENTRY {
    uint8_t kind = 0;
    uint16_t variant = 0;
};
const vidDRAW_QUEUE_ENTRY* vidFindDrawQueueEntry(uint8_t kind, uint16_t variant);

// Fills words[0], words[1] (an item's two draw-state words) and words[2]
// from a texture set. Null: the words stay as they are.
using vidTEXTURE_SET_SERVICE = void (*)(uint16_t textureSet, int32_t words[3]);
void vidSetTextureSetService(vidTEXTURE_SET_SERVICE service);
// Runs the service when both state words are -2.
void vidApplyTextureSet(uint16_t textureSet, int32_t words[3]);

// The number of cameras of the frame (the light manager tells it with each
// snapshot).
void vidSetCameraCount(int32_t count);
int32_t vidGetCameraCount();
