/*
 * Decides whether two render keys may share a batch, and hands out a batch's object only while it
 * can be read.
 */
#include "engine/fx/fx_decal_batch.h"

bool DecalRenderKey::MatchesStatic(const DecalRenderKey& other) const
{
    if (textures[0].Get() != other.textures[0].Get() || blend != other.blend || glowing != other.glowing)
        return false;
    return glowing || (surfaceColour.Get() == other.surfaceColour.Get() && twoSided == other.twoSided &&
                       lightmap == other.lightmap);
}

bool DecalRenderKey::MatchesDynamic(const DecalRenderKey& other) const
{
    if (owner != other.owner || textures[0].Get() != other.textures[0].Get() || blend != other.blend ||
        glowing != other.glowing)
        return false;
    return glowing || surfaceColour.Get() == other.surfaceColour.Get();
}

m3dOBJECT* DecalBatch::LiveObject() const
{
    if (!object)
        return nullptr;
    // hasEntity tells a batch that never had an entity from one whose entity is gone; Get() alone
    // is null for both.
    if (hasEntity && !entity.Get())
        return nullptr;
    return object;
}
