// Fog volumes: oriented boxes of local fog placed in a level. Inside a box
// the density varies along its three axes by a function each (1 - x^2 over
// the normalised box coordinate, an exponential along the vertical axis
// only, or constant); a volume with its own colour ("local_color") tints
// the fog around the camera.
//
// The one set, gsrFOG_VOLUMES, is filled at level start by the fog system
// (gsrClearFogVolumes, then a volume per "fog_volume" object) and emptied
// at level end. Each camera the frame culls and orders the volumes
// (gsrPrepareFogVolumes): the two nearest visible ones without local colour
// and the nearest with it go to the shaders as three blocks of eight
// vertex registers (gsrFogVolumeConstants); every visible one is drawn into
// the fog mask. The integral table "__GS_REND_FOG_INTEGRAL__" (64 x 64,
// gsrBuildFogIntegralTable) holds the mean of 1 - x^2 over every segment of
// the box coordinate, which the volume shader samples.
//
// Main thread fills and clears the set with no frame running; the render
// job reads it and writes its per-camera fields (visible, the order, the
// visible count, the local fog colour) while frames run.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/ps/ps_section.h"

class m3dCAMERA;
class m3dOBJECT;
class txmTEXTURE;
struct fogPARAMS;

// A density function's code, by its name in "dens_fun_x/y/z".
enum : int32_t {
    gsrFOG_DENSITY_QUADRATIC = 0,   // "1-x2"
    gsrFOG_DENSITY_EXP = 1,         // "exp", the vertical axis only
    gsrFOG_DENSITY_CONST = 2,       // "const"
};

struct gsrFOG_VOLUME {
    char name[64] = {};   // at most 63 characters
    uint8_t enabled = 1;
    uint8_t visible = 1;   // enabled and in the camera's view
    float density = 0.1f;
    float colour[4] = {1.0f, 0.5f, 0.1f, 1.0f};   // linear light
    float colourMultiplier = 1.0f;
    m3dOBOX box = {};
    float centreOffset[3] = {};   // box centre minus the object's position, along the box's axes
    int32_t localColour = 0;
    m3dOBJECT* object = nullptr;   // the level object it came from (null for none)
    int32_t densityFunction[3] = {gsrFOG_DENSITY_QUADRATIC, gsrFOG_DENSITY_EXP, gsrFOG_DENSITY_QUADRATIC};
    float densityScale[3] = {1.0f, 1.0f, 1.0f};
};

struct gsrFOG_VOLUMES {
    psSECTION description;   // "fogvol_con_desc.ps", held while the fog system runs
    dsVECTOR<gsrFOG_VOLUME> volumes;
    dsVECTOR<int32_t> order;   // volume indices: the drawing and constant order
    // Each volume's description (gsrFogVolumeDescription), by volume index.
    dsVECTOR<psSECTION> sections;
    int32_t visibleCount = 0;
    txmTEXTURE* integral = nullptr;   // the texture manager's
    float localColour[4] = {};
};

gsrFOG_VOLUMES& gsrGetFogVolumes();

// The integral table's side and one texel's byte (all four bytes of a
// texel hold it), in single precision: column j and row i are the segment
// ends a, c = k * 2/63 - 1; the texel is trunc(255 M), M = 1 - a^2 on the
// diagonal, else the mean of 1 - x^2 from a to c.
inline constexpr int32_t gsrFOG_INTEGRAL_SIDE = 64;
uint8_t gsrFogIntegralTexel(int32_t column, int32_t row);
// Once: the table's texture (clamped, one level, four bytes a texel)
// created and written; a texture the manager cannot create is dropped and
// no table written.
void gsrBuildFogIntegralTable();

// Main thread: loads "fogvol_con_desc.ps" into the description (no key of
// it is read) and builds the integral table.
void gsrLoadFogVolumeDescription();
// The volumes emptied, the visible count 0, the local fog colour zero.
void gsrClearFogVolumes();
// gsrClearFogVolumes, the integral table destroyed, the description
// emptied.
void gsrReleaseFogVolumes();

// Reads the keys of the sub-section "fogvolume" of `section` into
// `record`, each missing key keeping the record's value: "density",
// "color" (0-255, stored linear), "color_multiplier", "local_color",
// "dens_scale_x/y/z", "dens_fun_x/y/z" ("1-x2", "const"; "exp" on y only).
// True when the section has no "fogvolume". A density function name not
// in that table, or a density scale of 0 or less, refuses the whole
// section: false, `record` unchanged and `error` the reason.
bool gsrReadFogVolumeParams(gsrFOG_VOLUME& record, const psSECTION& section, dsSTRING& error);
// A complete volume from the sub-section "fogvolume" of `section`: the
// defaults, the box from "position" (corner), "v1", "v2", "v3" (axes) and
// "size", then gsrReadFogVolumeParams. False (record unchanged, `error`
// the reason) without the sub-section, for a refused one, or for a box
// whose size is 0 or less along an axis or whose axes are no unit vectors.
bool gsrReadFogVolume(gsrFOG_VOLUME& record, const psSECTION& section, dsSTRING& error);
// Appends a copy of `record` at the end of the drawing order, and its
// description to the sections.
void gsrAddFogVolume(const gsrFOG_VOLUME& record);
// A section whose "fogvolume" describes `volume` as gsrReadFogVolume reads
// it back: "position", "size", "v1", "v2", "v3", "density", "color"
// (0-255), "color_multiplier", "local_color", "dens_fun_x/y/z" (none for
// an axis whose code its key does not accept) and "dens_scale_x/y/z".
psSECTION gsrFogVolumeDescription(const gsrFOG_VOLUME& volume);
// Reads `section` as gsrReadFogVolume into the volume at `index` (modulo
// 256; keeping its name and object) and stores it as that volume's
// section. False, nothing changed, for an index past the volumes or a
// section gsrReadFogVolume refuses (`error` the reason).
bool gsrReplaceFogVolume(const psSECTION& section, int32_t index, dsSTRING& error);

// Render job, once a frame before the cameras: each volume made from an
// object is enabled while the object's visibility byte does not hide it
// from every camera (bit 0, which the visibility system sets); a volume
// without an object keeps its value.
void gsrUpdateFogVolumeEnables();

// Render job, per camera. Culls the enabled volumes by the camera's
// frustum (an object with instance flag 0x100000 is never visible), orders
// the visible ones nearest first by the distance from `eye` to their box
// centres (the invisible ones after them), and when one of the visible has
// local colour, makes the nearest such the local fog colour: its colour x
// multiplier seen through the height fog `fog` from the point of its box
// nearest the eye (gsrFogTransmittance, gsrAtmosphereColor with the
// prepared constants). Otherwise the local fog colour keeps its value.
void gsrPrepareFogVolumes(const m3dCAMERA& camera, const m3dV& eye, const fogPARAMS& fog);

// The shaders' three volume blocks of eight registers (96 floats): in the
// drawing order the first two visible volumes without local colour, then
// the first visible one with it; an unfilled slot holds the neutral block.
// A block: (axis i, 1 / density scale i) for the three axes, (d, 1) with d
// = eye - centre, (half sizes, density), (0, 0, 0, 1), (d along the three
// axes, the fog's volume density offset), zeros.
inline constexpr int32_t gsrFOG_VOLUME_SLOTS = 3;
inline constexpr int32_t gsrFOG_VOLUME_BLOCK_FLOATS = 32;
void gsrFogVolumeConstants(const m3dV& eye, const fogPARAMS& fog,
                           float out[gsrFOG_VOLUME_SLOTS * gsrFOG_VOLUME_BLOCK_FLOATS]);

// Whether a corner of the camera's near plane lies in the volume's box.
bool gsrIsCameraInFogVolume(const m3dCAMERA& camera, const gsrFOG_VOLUME& volume);
