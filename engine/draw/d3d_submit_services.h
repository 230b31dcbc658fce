// The submission services of the Direct3D video driver: what the item
// submission (obj_submit.h) asks of the driver about a draw item, answered
// from the render data of the object the item draws (vidORD, vid_ord.h)
// and the video layer's tables (shader cache, render-state blocks, pass
// records, vertex and index buffers).
//
// An item stands for one render entry of one part of the object it draws
// (vidDIP::drawSource.part): an entry whose pass is the item's kind, whose
// render-state block is the item's material index (stateA) and whose vertex
// format is the item's format index (stateB); among such entries the one
// whose shader pair is the item's vertex shader word wins. The part is the
// one the item's stream data names (the push gives each material of an
// object's stream set its part's index) when that part holds such an
// entry, else the first part that does. The item's two shader words are
// the entry's shader pair: the texture-set service installed with the
// services fills both from the draw entry's texture set, which holds the
// pair.
//
// The services:
//   vertexShader, pixelShader  the halves of a shader pair (realised on demand)
//   materialState              the render-state block; its shader group is
//                              the block's platform shader flag
//   materialHasPass            whether the item's part has an entry of the kind
//                              the pass (the list draw's stage) draws: the depth
//                              entry in stages 0-3, a colour entry in 4-6 (one
//                              with render flag 0x20 in 7, 0x40 in 8), the extra
//                              entry in 9, the shadow-map entry in 10
//   drawRecord                 the part's faces as one indexed triangle list
//   streams                    the object's device streams in the item's layout
//                              slots (the layout's extra streams stay unbound)
//   palette                    the part's bone ranges (no screen rectangle)
//   renderOrder                the render-state block's index
//   passDraw                   the entry's pass, pooled record, shader key and
//                              block, the part's object record, the object
// and, as the handler of every render kind, the per-object constants: the
// ranges of the object's texture sets (SetObjectConstants' record, vertex
// registers 13 and 14), which scale compact sets back in the vertex stage.
// No render data carries an item's own view transform: ownView stays unset,
// so such items keep the view matrix.
//
// The services run on the thread that submits, under the video lock; they
// read the render data and tables, and the range lookups write into the
// ring buffers what stays in system memory.
#pragma once

#include <cstdint>

#include "engine/video/vid_pass.h"

class m3dOBJECT;
class vidORD;
struct vidDIP;
struct vidRENDER_ENTRY;

// The render entry an item stands for.
struct d3dSUBMIT_ENTRY {
    m3dOBJECT* object = nullptr;   // the object drawn
    const vidORD* ord = nullptr;
    int32_t part = -1;
    const vidRENDER_ENTRY* entry = nullptr;
    // The entry's block: main entries with their view's variant mark, the
    // depth, shadow-map and distortion entries with theirs.
    vidRENDER_BLOCK block;
};

// Finds the entry of the item (see the top). False, out cleared, when the
// item draws no object, the object has no render data or no part holds a
// matching entry.
bool d3dFindSubmitEntry(const vidDIP& item, d3dSUBMIT_ENTRY& out);

// Installs the services (objSetSubmitServices), the texture-set service
// (vidSetTextureSetService) that gives an item its entry's shader pair and
// the render kinds' handler; d3dRemoveSubmitServices takes all three away.
void d3dInstallSubmitServices();
void d3dRemoveSubmitServices();
