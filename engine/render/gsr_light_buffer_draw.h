// The tiled light buffer of one view on the device: the view's light lists
// (from the light manager's frozen snapshot of its camera), the tile frusta
// and masks over them, the light-buffer matrices, the tile quads uploaded
// under the tag "LBUF" and drawn lit tile by lit tile, each with the
// constants of its lights and its bucket's pass record, into the colour and
// direction targets the lit passes then read.
//
// The second mask list (light sets with their own shader data) stays empty:
// there is no light-set service, so every tile's light-set variant is 0.
//
// Render thread, under the video lock.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/pass/vid_pass_lightbuffer.h"
#include "engine/render/gsr_light_buffer.h"
#include "engine/render/gsr_screen_pass.h"

class gsrSCREEN_COVER;
class m3dCAMERA;
class objLIGHT_MNG;
class txmTEXTURE;
class vidDRIVER;
struct objLIGHT_DESC;

// The view's first light list: each light as tile culling reads it and as
// the shaders read it, in the snapshot's order (at most 25); and its
// shadow-mapped lights the same way, in the order of the shadow slots
// (slot k's shadow is channel k of the shadow mask).
struct gsrLBUF_LISTS {
    int32_t count = 0;
    gsLIGHT_RECORD cull[gsrLBUF_MAX_LIGHTS];
    vidLIGHT_RECORD packed[gsrLBUF_MAX_LIGHTS];
    int32_t shadowCount = 0;
    gsLIGHT_RECORD shadowCull[gsrLBUF_SHADOW_LIGHTS];
    vidLIGHT_RECORD shadowPacked[gsrLBUF_SHADOW_LIGHTS];
};

// A light description as tile culling reads it: its type (spots cull as
// cones, directional and unattenuated lights are never lit per tile), its
// axes and position from its matrix, its range as base radius times both
// radius factors, its cone angle.
gsLIGHT_RECORD gsrLightCullRecord(const objLIGHT_DESC& light);
// The lists of the light manager's camera (0 or 1) from its snapshots
// (its lights and its shadow lights); empty without a manager or for
// another camera.
void gsrViewLightLists(const objLIGHT_MNG* manager, int32_t camera, gsrLBUF_LISTS& out);

// What one view's light buffer draws from and into.
struct gsrLBUF_VIEW {
    vidREND_DRIVER* renderDriver = nullptr;   // builds and applies the buckets' draws
    const m3dCAMERA* camera = nullptr;
    m3dMATR view;
    m3dMATR projection;
    m3dMATR viewProjection;
    txmTEXTURE* normals = nullptr;   // its size is the tile grid's
    txmTEXTURE* depth = nullptr;     // the scene depth texture (may be null)
    txmTEXTURE* shadowMask = nullptr;
    txmTEXTURE* colour = nullptr;
    // Null when nothing of the frame reads the light direction: the tiles
    // then draw the colour alone (the light-buffer pass's colour-only
    // variant, one target bound).
    txmTEXTURE* direction = nullptr;
    // The driver samples depth as a float (vidSTATE_Z_SAMPLE_FLOAT): the
    // matrices rebuild view space from linear depth.
    bool zSampleFloat = false;
    // The shadow mask stands for no shadow (no term drawn into it): its
    // channels are not read, whatever its texels hold.
    bool shadowMaskClear = false;
    // The cells of the normals' size where the depth pre-pass may have
    // drawn (null: anywhere). Where the tiles shade only pixels the
    // pre-pass drew, they are drawn under scissors holding those cells: a
    // software rasteriser then spends nothing on the empty sky, where the
    // depth test would keep every pixel anyway.
    const gsrSCREEN_COVER* cover = nullptr;
};

// The per-thread state the light buffer keeps from view to view: the tile
// grid and masks, the tile frusta, the 26 buckets' pass records and their
// one-off draws of the light-buffer pass (both emptied after each view).
struct gsrLBUF_STATE {
    gsrLIGHT_BUFFER tiles;
    vidLIGHT_TILES frusta;
    vidPASS_LIGHTBUFFER_PARAMS buckets[gsrLBUF_BUCKETS];
    vidONE_OFF_DRAW draws[gsrLBUF_BUCKETS];
    int32_t configured[gsrLBUF_BUCKETS] = {};   // how often each bucket was configured
    std::vector<gsrLBUF_RECT> rects;            // a light set's tiles as rectangles, reused
    std::vector<uint16_t> indices;              // their triangles, reused
    std::vector<gsrSCREEN_RECT> scissors;       // the cover's bands the tiles are drawn under, reused
};

// The mask's blur (2 x 2 texels averaged) is kept only where it can change
// the picture: a tile without shadow-mapped lights or a mask without
// shadow reads one texel. A tile of one shadow-mapped light reads that
// light's channel of the mask alone (the pass's one-channel variant).
//
// Draws the view's light buffer into its colour and direction targets
// (the colour alone without a direction target; cleared to zero first,
// so unlit tiles stay zero): matrices in pixel registers 0-3 and vertex
// registers 20-21, the first one's rows 0-2 again in vertex registers
// 22-24, per lit tile its lights from
// pixel register 26 up (the bucket's empty places padded), its
// shadow-mapped lights from pixel register 10 up with their mask channels
// from register 4 up, both again in vertex registers 32-47 and 48-51 (the
// vertex stage hands them on; each darkened by its channel of the shadow mask;
// with shadows off the mask holds none, so they light unshadowed), with the
// projection textures of its first four lights at samplers 7-10 (the
// default texture: the snapshot keeps none), its bucket's one-off draw of
// the light-buffer pass (pass 18 over the bucket's record: the three
// buffers, the light count and the shadow count) built when the variant
// changed and applied
// when the tiles switch buckets, and its four vertices drawn (once under
// each band of the view's cover, 64 rows each, where the tiles test the
// main depth and the cover leaves cells out; the scissor test then goes
// back to how it was, over the whole target). Answers the
// tiles lit; -1 (nothing drawn) without a device, a render driver, a
// normals target, or when the tiles' masks cannot be filled.
int32_t gsrDrawLightBuffer(vidDRIVER& driver, gsrLBUF_STATE& state, const gsrLBUF_VIEW& view,
                           const gsrLBUF_LISTS& lists);
