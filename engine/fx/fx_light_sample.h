// The baked light of the level at a surface point, as effects and decals
// read it to match what they are placed on.
//
// A level surface carries its baked light in its material's "base_layer"
// layer (the lightmap): cdtRESULT::GetSurfaceSample decodes its colour, its
// direction and the second image's alpha, which is the sky's share of the
// ambient light there (0 indoors, 1 in the open). The sample keeps:
//   colour     the baked colour (r, g, b), each finite and held to 0..64,
//              and 1 in the fourth channel; all zero without a sample
//   weight     the sky share, held to 0..1; 0 without a sample
//   direction  the baked light's world direction (the face normal when
//              the surface has no tangent frame)
//   intensity  max(r, g, b) over the layer's maxIntensity, held to 0..1
//
// Readers answer false, and leave the sample as it was cleared, when the
// hit carries no lightmap (only a mesh-face hit, cdtKIND_FACE, can); fxReadLightNear then looks for the surface
// nearest to a point. Main thread only (the collision queries are).
#pragma once

#include "engine/m3d/m3d_vector.h"

class cdtFILTER;
struct cdtRESULT;

struct fxSURFACE_LIGHT {
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float weight = 0.0f;
    m3dV direction{0.0f, 1.0f, 0.0f};
    float intensity = 0.0f;
};

// The query flags, group mask and type mask of the search for the surface
// nearest to an end effect's hit.
inline constexpr uint32_t fxLIGHT_SEARCH_QUERY = 0x183;
inline constexpr uint32_t fxLIGHT_SEARCH_GROUPS = 0x4000FBF;
inline constexpr uint64_t fxLIGHT_SEARCH_TYPES = 0xC0;

// The lightmap at the hit; false (out cleared) when it carries none.
bool fxReadHitLight(const cdtRESULT& hit, fxSURFACE_LIGHT& out);
// The lightmap of the surface nearest to point within radius through the
// filter; false (out cleared) when no surface is that near or it carries no
// lightmap, and for a point or radius that is not finite or a radius not
// above 0.
bool fxReadLightNear(const m3dV& point, float radius, cdtFILTER& filter, fxSURFACE_LIGHT& out);
// The scene's ambient light of camera 0 for a unit normal, its indoor and
// its outdoor layer (four floats each); zeros without a light manager.
void fxReadAmbientLayers(const m3dV& normal, float indoor[4], float outdoor[4]);
// (1 - weight) x indoor + weight x outdoor + the baked colour, per channel.
void fxMixSurfaceLight(const fxSURFACE_LIGHT& light, const float indoor[4], const float outdoor[4], float out[4]);
