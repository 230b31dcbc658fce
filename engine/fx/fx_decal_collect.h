// Decal geometry collection: the surface triangles a decal may cover,
// gathered before the decal is built (fx_decal_clip.h builds it).
//
// A fill (FillProjectionContext) takes the hit point as the centre of a
// sphere whose radius is the decal's size and collects, as pieces (an object
// and a run of its faces in a face list), the faces of moving objects (the
// instances the collision world finds in the sphere, at most
// fxDECAL_MAX_INSTANCES) and of the level's static objects (lvlSTATIC_WORLD)
// whose triangles come within the radius. Nothing is copied: a piece names
// the object as it is loaded and its face indices.
//
// Which objects take decals: an object with faces and material parts, not
// hidden, not skinned; an instance's object whose property text animates its
// surface ("anim_frame_base_texture" and the other fxDecalAnimatedProperty
// names) takes none, and neither does an instance's object whose bounds miss
// the sphere. A part (material group) needs a base layer; with
// filter-by-material it needs the decal's material id or, without one, a
// declared decal type (fx_decal_mtl.h) equal to the decal's type or "null".
//
// The faces of each fill are then filtered:
//   - filter-by-normal alone: a face stays when n.d >= cos 50 (d the unit
//     vector from the face centre to the hit point) or n.s >= cos 85 (s the
//     surface direction); all four counters become the face count;
//   - otherwise, up to fxDECAL_FLOOD_LIMIT faces: the faces touching by a
//     corner (within 1e-6 per axis, at most fxDECAL_MAX_NEIGHBOURS each) are
//     flood-filled from the hit face (or the face nearest to the hit point);
//     with filter-by-discontinuity a neighbour is reached only across two
//     shared corners. A reached face stays when n.s >= 0;
//   - more faces than that: with filter-by-discontinuity nothing stays,
//     else the normal filter runs; the counters are zeroed.
// IsPoorFit: some faces were tested and none kept, or more than half of the
// connected faces were dropped.
//
// Main thread (the decal lock): one context per decal manager, refilled for
// every add.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_vector.h"

class eeSET;
class m3dOBJECT;
class vidMTL_LAYERS;

inline constexpr int32_t fxDECAL_MAX_INSTANCES = 150;
inline constexpr int32_t fxDECAL_FLOOD_LIMIT = 150;
inline constexpr int32_t fxDECAL_MAX_NEIGHBOURS = 16;

// Flags of a projection context.
enum : uint32_t {
    fxDECAL_TRANSPARENT_ONLY = 0x1,
    fxDECAL_FILTER_MATERIAL = 0x2,
    fxDECAL_FILTER_DISCONTINUITY = 0x4,
    fxDECAL_FILTER_NORMAL = 0x8,
    fxDECAL_STATIC_ONLY = 0x10,
};

// Kind flag (m3dOBJECT::flags) of a surface seen from both sides, as the
// physics kit and the mirror surfaces read it.
inline constexpr uint32_t fxDECAL_TWO_SIDED = 0x200;

// Flag of a piece: its decal needs the surface's normal-map layer.
inline constexpr uint8_t fxDECAL_PIECE_NORMAL_MAP = 2;

// A run of one object's faces with one material: faceCount entries of the
// context's face list from firstFace on.
struct DecalPiece {
    m3dOBJECT* object = nullptr;
    const vidMTL_LAYERS* layers = nullptr;
    int32_t firstFace = 0;
    int32_t faceCount = 0;
    uint8_t flags = 0;
};

struct DecalProjectionContext {
    uint32_t flags = fxDECAL_FILTER_MATERIAL | fxDECAL_FILTER_DISCONTINUITY | fxDECAL_FILTER_NORMAL;
    m3dV surfaceDirection{0.0f, 1.0f, 0.0f};
    // The material id of the type's "mtlName"; -1 for none.
    int32_t materialId = -1;
    dsSTRID typeId;
    dsSTRID nullId{"null"};
    // The end effects of the attack that made the mark (its dispatch
    // description's set); null for a mark no attack made.
    const eeSET* endEffects = nullptr;

    std::vector<DecalPiece> staticPieces;
    std::vector<int32_t> staticFaces;
    std::vector<DecalPiece> dynamicPieces;
    std::vector<int32_t> dynamicFaces;

    int32_t facesTested = 0;
    int32_t facesAccepted = 0;
    int32_t facesConnected = 0;
    int32_t facesKept = 0;

    m3dOBJECT* hitObject = nullptr;
    m3dV centre{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    cdtRESULT hit;
};

// Totals over every fill (the statistics the manager shows).
struct DecalCollectStats {
    int64_t tested = 0, accepted = 0, connected = 0, kept = 0;
};
const DecalCollectStats& fxGetDecalCollectStats();

// Refills the context from the hit and size: both piece lists emptied, the
// counters zeroed; the dynamic pieces (unless static-only), then the static
// ones. A hit point that is not finite, or a size that is not above 0,
// collects nothing.
void FillProjectionContext(DecalProjectionContext& context, const cdtRESULT& hit, float size);
bool IsPoorFit(const DecalProjectionContext& context);

// The steps of a fill, for callers that name the objects themselves (a tool,
// a test): the qualifying parts' faces of one object within the sphere
// appended to the static or the dynamic lists (instance rules apply when the
// object has an instance); then the filter of one list.
void fxCollectDecalObject(DecalProjectionContext& context, m3dOBJECT* object, bool isStatic);
void fxFilterDecalFaces(DecalProjectionContext& context, bool isStatic);

// Whether the property name makes a surface animated (no decals on it).
bool fxDecalAnimatedProperty(const char* name);
