// The view's global height fog through the fog pass ("fog"): the distant
// fog drawn into the view's fog mask ("dist_mask", a full-screen quad whose
// corners carry their view rays), then applied over the view's image
// ("apply", into the other buffer of the view's pair).
//
// The settings come from the sub-section "fog" of the level's scene
// parameters: "density" (at the sea level, per unit of length),
// "atmosphereHeight" (the height over which the density falls to 1 / e,
// default 1), "atmosphereSeaLevel",
// "artistTweakDensityOffset" (an even fog added to the height fog, as a
// share of the density at the camera) and "color" (0-255, as the
// parameter scripts give colours; stored linear: to the power 2.2).
// A level without the section, or with a density of 0 or less, has no fog:
// nothing is drawn and the image is not copied.
//
// Render thread, under the video lock.
#pragma once

#include <cstdint>

class m3dCAMERA;
class psSECTION;
class txmTEXTURE;
class vidDRIVER;
class vidREND_DRIVER;

struct gsrFOG_SETTINGS {
    float density = 0.0f;
    float height = 1.0f;   // above 0
    float seaLevel = 0.0f;
    float evenShare = 0.0f;
    float colour[4] = {};   // 0 to 1
};

// Reads the sub-section "fog" of the scene parameters; the defaults (no
// fog) without it. A height of 0 or less, or one that is no number, takes
// 1e-6 so the falloff stays defined; colours are held to 0-255.
gsrFOG_SETTINGS gsrReadFogSettings(const psSECTION& sceneParams);

// The fog terms the pass reads (pixel c40): {density at the camera's
// height, 1 / height, the even fog per unit of length, 0 (no cap)}.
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
