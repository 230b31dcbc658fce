// The one sky of the game: its parameters, the two scattering tables
// ("__SKY_RAYLEIGH__", "__SKY_MIE__", 64 x 64 textures of the texture
// manager), the sky texture, the horizon averages, the dome and the four
// description files ("sky_desc.ps", "fog_desc.ps" held for their users;
// "sky_data.ps", "fog_data.ps" the level-independent sky and fog values).
//
// Threads. The main thread loads the files and changes the parameters
// (gsrSetSkyParams), which go into a shared record under a lock. The
// render job takes a copy of it once per frame (gsrSkyBeginFrame) into
// gsrSKY::params, so that a change never tears a record the frame reads;
// a record set since the last frame whose tables differ from the ones
// built (gsrSkySameScatter, or another sky texture) clears the built
// flag, and gsrEnsureSkyBuilt rebuilds the tables, the horizon averages
// and the dome from it. Every other field of gsrSKY belongs to the render job
// while frames run (the textures' filling takes the video lock's side of
// the texture manager as the renderer does), and to the main thread
// before and after.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/env/sky/gsr_sky_params.h"
#include "engine/env/sky/gsr_sky_scatter.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_texture.h"

struct vidPASS_FOG_PARAMS;

struct gsrSKY {
    gsrSKY_PARAMS params;   // the frame's copy
    int32_t tableSize = 0;
    txmTEXTURE* rayleighTable = nullptr;   // the texture manager's
    float rayleighScale = 0.0f;
    txmTEXTURE* mieTable = nullptr;
    float mieScale = 0.0f;
    txmTEXTURE_REF skyTexture;
    uint8_t built = 0;
    gsrSKY_PARAMS builtFrom;   // the record of the last build
    uint32_t builds = 0;       // how many times gsrEnsureSkyBuilt built
    dsVECTOR<gsrSKY_DOME_VERTEX> domeVertices;
    dsVECTOR<uint16_t> domeIndices;
    float horizonRayleigh[4] = {};
    float horizonMie[4] = {};
    psSECTION fogDescription;
    psSECTION skyDescription;
    psSECTION fogData;
    psSECTION skyData;
};

gsrSKY& gsrGetSky();

// The sky's rotation and intensity as scripts set them (the camera
// effects' "SkySetRotation", "SkySetIntensity"): the rotation in degrees
// about the vertical, added to the sky texture's own when the dome is
// drawn, and the intensity, a factor on the sky texture's that the sky
// shader gets; 0 and 1 until set, kept until set again. The main thread
// sets them, the render job reads them as it draws.
struct gsSKY_SCRIPT_VALUES {
    std::atomic<float> rotation{0.0f};
    std::atomic<float> intensity{1.0f};
};
gsSKY_SCRIPT_VALUES& gsSkyParams();

// Main thread. Sets the table size to 64, takes both tables from the
// texture manager (clamped, 64 x 64, one level, A8R8G8B8 holding the
// roots of linear light, no sRGB lookup; a table the manager does not give
// stays absent) and clears the built flag, empties the shared record's sky
// texture name, loads the two descriptions, then gsrLoadSkyData.
void gsrLoadSkyDescriptions();
// Main thread. Loads "sky_data.ps" and "fog_data.ps" into their sections,
// then reads the shared record from the sky data's "sky" over the record
// it holds: an atmosphere refused (gsrReadSkyParams) is one line on the
// error output naming the file and the reason, the record kept. A file
// that is missing leaves its section empty and the record as it is.
void gsrLoadSkyData();
// Main thread, with no frame running. Destroys both tables, releases the
// sky texture and empties the four sections.
void gsrReleaseSky();
// Releases the sky texture alone.
void gsrReleaseSkyTexture();

// Main thread. The shared record (a copy of it) and its replacement, which
// the next frame takes and rebuilds from; the sun it gives is published
// (envSetSkySun: the light's direction, away from the sun, and the sun's
// colour times its multiplier).
gsrSKY_PARAMS gsrGetSkyParams();
void gsrSetSkyParams(const gsrSKY_PARAMS& params);

// Render job, first thing each frame: the frame's copy of the shared
// record, taken only when it was set since the last frame; the built flag
// is then cleared unless the copy's tables, horizon averages, dome and sky
// texture are those of the last build and a sky texture it names is still
// held (a preset that changes only the fog or the sun's colour rebuilds
// nothing).
void gsrSkyBeginFrame();
// When the built flag is clear: gsrBuildSkyTables, gsrBuildSkyDome, the
// record kept as builtFrom, the flag set, the build counted and a debug
// line ("sky: tables built 64 x 64, sun pitch P azimuth A").
void gsrEnsureSkyBuilt();
// The horizon averages, then the sky texture (when the parameters name
// one: taken from the texture manager, the tables left as they are) or
// both tables and their scales, each table's texels written into its
// texture (gsrSkyRootTexel, through the texture's lock) when it has one.
void gsrBuildSkyTables();
void gsrBuildSkyDome();

// The sky's part of the fog pass's record for the sky draw: the
// direction the light travels, the Rayleigh factors (scale x rayleighK x
// the sun's colour and multiplier / wavelength^4), the Mie factors (the
// sun's colour and multiplier x mieK x scale), the Mie phase constants
// (1.5 (1 - g^2) / (2 + g^2), 1 + g^2, 2 g, 0), the sky texture's
// intensity times the scripts' (gsSkyParams), and the two tables and the
// sky texture as tex1, tex2, tex3.
void gsrSkyFogPassParams(const gsrSKY& sky, vidPASS_FOG_PARAMS& record);
