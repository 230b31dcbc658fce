// matDATABASE: the material ids found at a collision hit, for footsteps,
// marks and other effects that depend on what a surface is made of.
//
// The ids come from two places: the first material domain (mat_domain.h)
// that contains the hit point and has a material, then, unless that domain
// is marked "noMix", the hit surface's own material id. The surface id is
// told by the material database of the shared world, which installs its
// lookup with matSetSurfaceLookup; without one every surface answers -1
// (no material). The same database installs what else it knows
// (matSetMaterialLookups): the material of a name's CRC-32 and the end-effect
// type of a hit or a texture; without it a name has no material (-1) and
// every end-effect type is "default".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class m3dOBJECT;
class objINSTANCE;
class txmTEXTURE;
struct cdtRESULT;

// The material id of the surface a hit names; -1 for none.
using matSURFACE_LOOKUP = int32_t (*)(const cdtRESULT& hit);

// The installed lookup; null removes it.
void matSetSurfaceLookup(matSURFACE_LOOKUP lookup);

// The material database's other answers (null members: not known).
struct matLOOKUPS {
    // The id of the material whose name has the CRC-32; -1 for none.
    int32_t (*materialOfHash)(uint32_t nameHash) = nullptr;
    // The id of the material assigned to the texture; 0 for none.
    int32_t (*materialOfTexture)(const txmTEXTURE* texture) = nullptr;
    // The end-effect type of the material at a hit.
    dsSTRID (*endEffectOfHit)(const cdtRESULT& hit) = nullptr;
    // The end-effect type of the texture's material, or without a texture
    // of the material keyed by the two CRC-32 halves.
    dsSTRID (*endEffectOfTexture)(const txmTEXTURE* texture, uint32_t high, uint32_t low) = nullptr;
    // The end-effect type (the surface kind) of the material with the id.
    dsSTRID (*endEffectOfMaterial)(int32_t material) = nullptr;
};
// Installs the answers (a default record removes them).
void matSetMaterialLookups(const matLOOKUPS& lookups);

class matDATABASE {
public:
    // When the hit holds a hit on a face of an object whose entity (when it
    // has one) is not dead: empties out, then appends the domain's id (see
    // the top) and the surface's own id when it is not -1, so out ends with
    // zero, one or two ids, the domain's first. Otherwise out is left as it
    // was.
    static void GetMaterialsAtHit(const cdtRESULT& hit, dsVECTOR<int32_t>& out);
    // The last id GetMaterialsAtHit finds (the surface's own when it has
    // one); -1 for none.
    static int32_t GetHitMaterial(const cdtRESULT& hit);
    // The installed answers of matLOOKUPS (-1, 0 and "default" without
    // them).
    static int32_t GetMaterialOfHash(uint32_t nameHash);
    static int32_t GetTextureMaterial(const txmTEXTURE* texture);
    static dsSTRID GetHitEndEffect(const cdtRESULT& hit);
    static dsSTRID GetTextureEndEffect(const txmTEXTURE* texture, uint32_t high, uint32_t low);
    static dsSTRID GetMaterialEndEffect(int32_t material);
};

// The surface material of one object, as a hit on it would find: a hit
// record on the object's first face (a sub-object of the instance, or
// without an instance a static object of the current scene) asked of the
// installed surface lookup. -1 for an object that is not there, has no
// face, or without a lookup; material domains play no part.
int32_t mtlMaterialOfObject(objINSTANCE* instance, const m3dOBJECT* object);
