// The steps of the per-view pipeline that belong to later parts of the
// scene renderer and to the object library's drawing: each is the least the
// pipeline's order needs (see gsr_pipeline_steps.cpp for what each leaves
// out). The renderer calls them at fixed points of RenderFrame with the
// targets it holds; a null target means the pool had none and the step
// draws nothing.
//
// Render thread, under the video lock.
#pragma once

#include <cstdint>

class gsrSCREEN_COVER;
class m3dCAMERA;
class txmTEXTURE;
class vidDRIVER;
class vidREND_DRIVER;
struct rendVIEW_LIST;

// Render queues of a view (the object library's render lists).
enum : int32_t {
    gsrQUEUE_DEPTH_PREPASS = 0,
    gsrQUEUE_OPAQUE = 1,
    gsrQUEUE_TRANSLUCENT = 128,
    gsrQUEUE_PARTICLES = 256,
    gsrQUEUE_DISTORTION = 512,
};

// Draws render queue `queue` of the view for sort keys first..last (the
// level bytes of the items, clamped to 0..255) through the object
// library's draw lists (vid_dip_list.h): the depth pre-pass the front-to-
// back list in its four passes (while the device is open), the opaque
// queue layers 0 and 2 of the main list in stage 1 then stage 0, 128 the
// back-to-front list over the keys, 256 the second back-to-front list over
// the keys, 512 the loose list; the keys matter only to 128 and 256. The
// step "queue" is traced once the queue is drawn (for every queue but the
// pre-pass, whose caller traces "depth"), so its time is the queue's draws.
void gsrDrawRenderQueue(int32_t queue, int32_t view, int32_t firstKey, int32_t lastKey);

// The effects drawn beside the queues, through a hook the effect code's
// owner installs (the renderer does not link the effects): after the
// translucent queue with distortion false, into the distortion map with
// distortion true. No hook: nothing.
using gsrEFFECTS_DRAW = void (*)(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view, bool distortion);
void gsrSetEffectsDraw(gsrEFFECTS_DRAW draw);
void gsrDrawEffects(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view, bool distortion);

// The decals, through a hook the effect code's owner installs: `update`
// once a frame with the cameras of the frame's game views (at most two
// are used), `draw` for a view in decal stage 0 (after the opaque queue)
// and stage 2 (after the translucent queue). No hook, or a null operation:
// nothing. A frame handles decals only when `enabled` (gsrDecalsEnabled)
// held at its update: otherwise neither the update nor the frame's draws
// reach the hook.
struct gsrDECALS_HOOK {
    void (*update)(const m3dCAMERA* const* cameras, int32_t count) = nullptr;
    void (*draw)(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view, int32_t pass) = nullptr;
};
void gsrSetDecalsHook(const gsrDECALS_HOOK& hook);
// Whether this frame handles decals: the decal feature of the driver's
// video settings is on (decal quality above 0), the scene is not suspended
// (the frame did not suspend the video driver) and a frame was counted.
bool gsrDecalsEnabled(const vidDRIVER& driver);
void gsrUpdateDecalViews(const m3dCAMERA* const* cameras, int32_t count, bool enabled);
void gsrDrawDecals(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view, int32_t pass);

// The effect code's particles, drawn into the particle buffer through a
// hook its owner installs: `pending` says whether the view has particles
// to draw (the buffer is made for them even when the particle queue is
// empty), `draw` draws one of the buffer's three overdraw groups of the
// view facing the camera (may be null), `reset` follows each view;
// `distortionPending` says whether the view has distortion particles,
// which the effects draw into the view's distortion map (the map is made
// for them even when nothing else distorts the view); `screenBound`, read
// after the view's groups are drawn and before `reset`, gives the pixels
// of the screen the view's particles reached (left, top, right, bottom)
// or false when that is not known. No hook, or a null operation: nothing,
// no view has particles pending, and their area is not known.
struct gsrPARTICLES_HOOK {
    bool (*pending)(int32_t view) = nullptr;
    void (*draw)(vidREND_DRIVER& driver, const m3dCAMERA* camera, int32_t view, int32_t group) = nullptr;
    void (*reset)() = nullptr;
    bool (*distortionPending)(int32_t view) = nullptr;
    bool (*screenBound)(int32_t view, float rect[4]) = nullptr;
};
void gsrSetParticlesHook(const gsrPARTICLES_HOOK& hook);
bool gsrParticlesPending(int32_t view);
bool gsrDistortionParticlesPending(int32_t view);
void gsrDrawParticles(vidREND_DRIVER& driver, const m3dCAMERA* camera, int32_t view, int32_t group);
void gsrResetParticleViews();
bool gsrParticlesScreenBound(int32_t view, float rect[4]);

// The render stages of a light view (the shadow list's group bits an item
// must hold): rigid geometry's plain entries (0x10 | 0x4), its alpha-tested
// entries (0x10 | 0x8), and deformed geometry's entries of both kinds (0x20).
enum : int32_t {
    gsrSTAGE_SHADOW_OPAQUE = 20,
    gsrSTAGE_SHADOW_ALPHA = 24,
    gsrSTAGE_SHADOW_DEFORMED = 32,
};
// Draws stage `stage` of light view `view`: the casters the frame pushed
// into the view's shadow list (vidDrawShadowList) when `casters` is set;
// nothing when it is 0 (the light's map takes no pushed casters of that
// stage), for another stage or a view outside 0..255.
void gsrDrawShadowQueue(int32_t stage, int32_t view, uint8_t casters);
// The light buffer of view `view` of the set (its camera's lights from the
// light manager's snapshot, the first view's for both eyes of a stereo
// pair) from the normals and the shadow mask, drawn into the two full-size
// targets (the caller's, which the lit passes then read as they stand; the
// colour alone with a null direction target, where nothing reads it;
// `cover`, the cells the view's pre-pass may have drawn, or null, bounds
// where the tiles are drawn); false, nothing drawn, for a view outside the
// set.
bool gsrLightBuffer(vidDRIVER& driver, const rendVIEW_LIST& set, int32_t view, txmTEXTURE* normals,
                    txmTEXTURE* shadowMask, txmTEXTURE* colour, txmTEXTURE* direction,
                    const gsrSCREEN_COVER* cover = nullptr);
// Applies the shadow lights of view `view` to its mask through the
// shadow-map system (its render side's lights, slots 0-3 in order), then
// binds the mask to sampler 0 with binding flags 4, all four channels
// written from then on. Nothing without the system or a mask. A view past
// the system's cameras has no shadow lights: its mask is begun and ended
// all the same, so that it reads as unshadowed (IsMaskClear).
// With a cover, the terms drawn as screen polygons over the scene depth
// are cut to its cells (gsSHADOW_MAP_SYSTEM::SetScreenCover). With
// `beside` (a target of the mask's size) the mask is bound as the second
// target beside it, which the terms leave as it is
// (gsSHADOW_MAP_SYSTEM::BeginMask).
void gsrShadowMaskForCamera(vidDRIVER& driver, int32_t view, txmTEXTURE* mask, const gsrSCREEN_COVER* cover = nullptr,
                            txmTEXTURE* beside = nullptr);
