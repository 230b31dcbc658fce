// The sky dome drawn behind the view: the sky's scattering tables, sun
// disc and flare and sky texture through the fog pass's "sky" sub-pass,
// over the pixels where the scene drew nothing, dimmed along the horizon
// by the camera's fog when the sky asks for it.
//
// Render thread, under the video lock.
#pragma once

#include <cstdint>
#include <vector>

class m3dCAMERA;
struct m3dMATR;
class vidDRIVER;
class vidREND_DRIVER;
struct fogPARAMS;
struct gsrSKY;
struct vidPASS_FOG_PARAMS;

// The sky sub-pass's record for `camera` under the fog `fog`: the sky's
// values (gsrSkyFogPassParams), the sun's disc and flare, the fog's colour
// with the sky's out-scatter amount, the local fog colour of the fog
// volumes, the fog terms at the camera's height (the density scaled by the
// out-scatter amount) and the horizon's Rayleigh in-scatter of the fog.
void gsrSkyPassRecord(const fogPARAMS& fog, const gsrSKY& sky, const m3dCAMERA& camera, vidPASS_FOG_PARAMS& record);

// The dome's triangles (its index list, in its order) placed by `world`
// that may cover a pixel of `camera`'s view: every triangle but those whose
// three vertices lie beyond one side of the camera's window widened by a
// tenth of its size on each side.
void gsrSkyDomeIndicesInView(const m3dCAMERA& camera, const m3dMATR& world, const gsrSKY& sky,
                             std::vector<uint16_t>& indices);

// Draws the dome (built by gsrEnsureSkyBuilt) around the camera, scaled to
// 0.95 of the camera's far distance and turned by the sky texture's
// rotation, with no depth test: the caller draws it before the opaque
// scene, which covers it where there is geometry. Only the triangles
// gsrSkyDomeIndicesInView keeps are drawn (none, when none is in view).
// False, nothing drawn, without a dome, a device or an atmosphere radius.
bool gsrDrawSky(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const m3dCAMERA& camera, const fogPARAMS& fog,
                const gsrSKY& sky);
