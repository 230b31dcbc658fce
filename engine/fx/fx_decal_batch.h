// A decal batch: the geometry of the decals that share one render key in
// one place (a cell of the decal manager's grid, or one moving object), and
// what the manager keeps to draw it.
//
// The render key: the five textures of the decal's texture set (colour,
// normal, detail normal, height/detail, cube), the surface's colour texture
// (kept only for a texture with flag 0x80), the blend byte (3 for a glowing
// type, else the type's "blend"), the glowing flag, the surface's lightmap
// name, and the two-sided flag of the surface (static batches) or the owner
// object (dynamic ones). A static batch matches a key on its first texture,
// blend and glowing flag and, when not glowing, also the surface colour
// texture, two-sided flag and lightmap name; a dynamic batch on the owner,
// first texture, blend and glowing flag and, when not glowing, the surface
// colour texture.
//
// Vertices are 48 bytes (DecalVertex), indices 16-bit into the batch's own
// vertices; every decal counts 48 bytes a vertex and 2 an index.
//
// Main thread, under the decal lock.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/pass/vid_pass_decal_vertex.h"
#include "engine/video/txm_texture.h"

class m3dOBJECT;

// The bytes a decal's geometry counts.
inline constexpr int32_t fxDECAL_VERTEX_BYTES = 48;
inline constexpr int32_t fxDECAL_INDEX_BYTES = 2;
// Flag of a surface colour texture the batch key keeps.
inline constexpr uint32_t fxDECAL_SURFACE_COLOUR_FLAG = 0x80;

enum : int32_t {
    fxDECAL_TEX_COLOUR = 0,
    fxDECAL_TEX_NORMAL = 1,
    fxDECAL_TEX_DETAIL_NORMAL = 2,
    fxDECAL_TEX_HEIGHT = 3,
    fxDECAL_TEX_CUBE = 4,
    fxDECAL_TEX_COUNT = 5,
};

struct DecalRenderKey {
    txmTEXTURE_REF textures[fxDECAL_TEX_COUNT];
    txmTEXTURE_REF surfaceColour;
    uint8_t blend = 2;
    bool glowing = false;
    dsSTRING lightmap;
    bool twoSided = false;
    // Dynamic batches: the object the batch moves with.
    m3dOBJECT* owner = nullptr;

    bool MatchesStatic(const DecalRenderKey& other) const;
    bool MatchesDynamic(const DecalRenderKey& other) const;
};

struct DecalBatch {
    std::vector<DecalVertex> vertices;
    std::vector<uint16_t> indices;

    DecalRenderKey key;
    // The decal pass's stage it draws in: 0 (opaque), 2 (translucent).
    int32_t pass = 0;
    // Squared distance to the camera, written before it is drawn.
    float distanceSq = 0.0f;
    // Set when the geometry changed since the batch was last handed to the
    // video driver.
    bool dirty = true;

    // Dynamic batches: the object (null once detached), the entity whose
    // instance holds it (so that a batch never reads an object whose
    // entity is gone), its world matrix as last refreshed and whether it
    // was seen.
    m3dOBJECT* object = nullptr;
    dsWEAK_REF<iaIACTOR> entity;
    bool hasEntity = false;
    m3dMATR world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    bool visible = false;

    int32_t Bytes() const
    {
        return int32_t(vertices.size()) * fxDECAL_VERTEX_BYTES + int32_t(indices.size()) * fxDECAL_INDEX_BYTES;
    }
    // The object while it can be read: null once detached or when its
    // entity is gone.
    m3dOBJECT* LiveObject() const;
};
