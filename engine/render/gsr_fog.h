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

class m3dCAMERA;
class psSECTION;
class txmTEXTURE;
class vidDRIVER;
class vidREND_DRIVER;

using gsrFOG_SETTINGS = fogPARAMS;

// The block read from the scene parameters (fogReadParams); a zero block
// (no fog) without its "fog".
gsrFOG_SETTINGS gsrReadFogSettings(const psSECTION& sceneParams);

// The fog terms the pass reads (pixel c40): {density at the camera's
// height, 1 / height, the even fog per unit of length, 0 (no cap)}. A
// height of 0 or less, or one that is no number, counts as 1e-6 so that
// the falloff stays defined.
void gsrFogTerms(const gsrFOG_SETTINGS& fog, float cameraHeight, float out[4]);

// Whether the view's fog draws through `fogMask`: fog on a device that
// cannot blend alpha apart from colour. Elsewhere the frame takes no mask.
bool gsrFogNeedsMask(const vidDRIVER& driver, const gsrFOG_SETTINGS& fog);

// Draws the view's fog. Where the device blends alpha apart from colour,
// the distant fog is blended straight over the image so far ("dist_apply":
// the mask would hold the distant fog alone), and `fogMask` is not drawn;
// else the mask into `fogMask` from the scene depth, then the image so far
// through the mask into the view's other buffer. False (nothing drawn)
// without fog, the depth or a device, or a mask where it is needed.
bool gsrDrawFog(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const m3dCAMERA& camera, const gsrFOG_SETTINGS& fog,
                txmTEXTURE* fogMask, txmTEXTURE* sceneDepth);
