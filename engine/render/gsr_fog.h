// The view's global height fog through the fog pass ("fog"): the distant
// fog drawn into the view's fog mask ("dist_mask", a full-screen quad whose
// corners carry their view rays), then applied over the view's image
// ("apply", into the other buffer of the view's pair).
//
// The settings are the fog parameter block (engine/env/sky/fog_params.h)
// read from the sub-section "fog" of the level's scene parameters; the
// drawing reads its density, height (the falloff to 1 / e, at least
// 1e-6), sea level, artist density offset (an even fog added to the height
// fog, as a share of the density at the camera) and colour. A level
// without the section, or with a density of 0 or less, has no fog:
// nothing is drawn and the image is not copied.
//
// Render thread, under the video lock.
#pragma once

#include <cstdint>

#include "engine/env/sky/fog_params.h"

class gsrSCREEN_COVER;
class m3dCAMERA;
class psSECTION;
class txmTEXTURE;
class vidDRIVER;
class vidREND_DRIVER;
struct gsrFOG_VOLUME;

using gsrFOG_SETTINGS = fogPARAMS;

// The block read from the scene parameters (fogReadParams); a zero block
// (no fog) without its "fog".
gsrFOG_SETTINGS gsrReadFogSettings(const psSECTION& sceneParams);

// The fog terms the pass reads (pixel c40): {density at the camera's
// height, 1 / height, the even fog per unit of length, 0 (no cap)}. A
// height of 0 or less, or one that is no number, counts as 1e-6 so that
// the falloff stays defined.
void gsrFogTerms(const gsrFOG_SETTINGS& fog, float cameraHeight, float out[4]);

// Whether the view's fog draws through `fogMask`: fog or a visible fog
// volume (after gsrPrepareFogVolumes) on a device that cannot blend alpha
// apart from colour, or a visible volume with ambient occlusion on.
// Elsewhere the frame takes no mask, and so draws no ambient occlusion
// (which reaches the image through the mask).
bool gsrFogNeedsMask(const vidDRIVER& driver, const gsrFOG_SETTINGS& fog);

// The back faces of one visible fog volume drawn ahead of the scene pass,
// while the image is not yet bound for the scene's draws: the image's
// draws then run from the scene clear to the fog without another target
// between them. gsrDrawFog reads them for that volume.
struct gsrFOG_VOLUME_BACK {
    txmTEXTURE* target = nullptr;   // lent from the pool as "FOG_VOLUME_BACKFACE_Z"
    int32_t volume = -1;            // the volume's index in gsrGetFogVolumes().volumes; -1: none
    // The share of the target across and down that the back faces' image
    // takes from its top left: all of a quarter-size target of their own,
    // a quarter of a full-size one drawn beside the depth pre-pass.
    float share[2] = {1.0f, 1.0f};
};

// The back faces of the first visible volume of the drawing order (after
// gsrPrepareFogVolumes, for the camera the render driver has) into a
// target lent from the pool; none (volume -1, no target held) without a
// visible volume, a target or a device, or when the draw failed.
gsrFOG_VOLUME_BACK gsrDrawFogVolumeBackAhead(vidDRIVER& driver, vidREND_DRIVER& renderDriver);

// The same back faces drawn among the depth pre-pass's targets, with no
// change of targets of their own: gsrAcquireFogVolumeBackBeside lends a
// full-size float target ("FOG_VOLUME_BACKFACE_Z") when a volume is
// visible (after gsrPrepareFogVolumes; null otherwise or without one in
// the pool); the caller binds it as colour target 2 beside two others,
// leaves it out of its clears (vidCLEAR_KEEP_TARGET2) and has its own draws
// write targets 0 and 1 alone (vidDRIVER_INTERFACE::SetColorTargets).
// gsrDrawFogVolumeBackBeside then clears its top left at the quarter size
// a target of their own has to 0 (no geometry) and draws the first visible
// volume's back faces there, writing that target alone, and leaves the
// viewport the whole target's, the scissor off and targets 0 and 1
// written. The target is the result's (its share a quarter), or goes back
// to the pool when nothing was drawn (none then).
txmTEXTURE* gsrAcquireFogVolumeBackBeside();
gsrFOG_VOLUME_BACK gsrDrawFogVolumeBackBeside(vidDRIVER& driver, vidREND_DRIVER& renderDriver, txmTEXTURE* target);
// Gives the target back to the pool; `back` then holds none.
void gsrReleaseFogVolumeBack(gsrFOG_VOLUME_BACK& back);

// One fog volume added into the bound `target`, the fog mask (its first
// channel, the second for a volume of local colour), or with `overImage`
// the image, blended towards the fog colour (the fog volumes' local fog
// colour for a volume of local colour): the depth of the box's far faces
// drawn into `backFace` (any size: it is read across the screen), then the
// fog along each pixel's ray between the box's near face (the camera,
// when a corner of its near plane is inside) and the nearer of the far
// face and the scene depth. With `drawn` (its target `backFace`)
// `backFace` already holds this volume's back faces for the camera
// (gsrDrawFogVolumeBackAhead or gsrDrawFogVolumeBackBeside) over the
// share `drawn` gives, and is read as it is. False, nothing added, without
// a target, the depth or a device.
bool gsrDrawFogVolume(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const gsrFOG_SETTINGS& fog,
                      const m3dCAMERA& camera, const gsrFOG_VOLUME& volume, txmTEXTURE* backFace, txmTEXTURE* target,
                      txmTEXTURE* sceneDepth, bool overImage, const gsrFOG_VOLUME_BACK* drawn = nullptr);

// The view's fog mask: `fogMask` cleared to no fog and no occlusion, the
// distant fog with `occlusion` (may be null) in its alpha, then every
// visible fog volume in the drawing order through the pooled
// "FOG_VOLUME_BACKFACE_Z" (for the volume of `ahead`, when given, its back
// faces drawn ahead). False when a draw failed (the mask then holds what
// was drawn) or without the mask, the depth or a device.
bool gsrRenderFogMask(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const m3dCAMERA& camera,
                      const gsrFOG_SETTINGS& fog, txmTEXTURE* fogMask, txmTEXTURE* sceneDepth, txmTEXTURE* occlusion,
                      const gsrFOG_VOLUME_BACK* ahead = nullptr, const gsrSCREEN_COVER* cover = nullptr);

// Draws the view's fog. Where the device blends alpha apart from colour
// and the view has no ambient occlusion, the distant fog is blended
// straight over the image so far ("dist_apply"), then each visible volume
// (those of local colour last: the picture the mask's apply gives), and
// `fogMask` is not drawn (it may be null);
// else the mask (gsrRenderFogMask, `occlusion` the ambient-occlusion mask
// or null), then the image so far through it into the view's other
// buffer, the volumes of local colour towards the fog volumes' local fog
// colour. The volume of `ahead` (may be null) is drawn with the back faces
// it holds. False (nothing drawn) without fog, volumes or occlusion, the
// depth or a device, or a mask where it is needed. With `cover` (the
// view's pre-pass cover, of the target's size), the quads that shade only
// over the scene depth (the distant fog, the apply over a copied image)
// are drawn over its cells alone: the pixels left out are left as they are
// either way. Over the cover the distant fog over the image tests no depth:
// its amount is 0 where the scene drew none, which leaves the image there.
bool gsrDrawFog(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const m3dCAMERA& camera, const gsrFOG_SETTINGS& fog,
                txmTEXTURE* fogMask, txmTEXTURE* sceneDepth, txmTEXTURE* occlusion,
                const gsrFOG_VOLUME_BACK* ahead = nullptr, const gsrSCREEN_COVER* cover = nullptr);
