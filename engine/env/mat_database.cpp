/*
 * Answers material questions by passing them to installed functions, with a fixed answer where
 * none is installed. A hit goes through GetMaterialsAtHit, which drops hits on dead entities, asks
 * the material domains and then the surface lookup; GetHitMaterial reduces that list to one id.
 * mtlMaterialOfObject goes the other way and makes a hit from an object for the same surface
 * lookup.
 */
#include "engine/env/mat_database.h"

#include "engine/actor/ent_entity.h"
#include "engine/col/cdt_result.h"
#include "engine/env/mat_domain.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

matSURFACE_LOOKUP gMaterialSurfaceLookup = nullptr;
matLOOKUPS gMaterialLookups;

// A hit on a face of an object whose entity (when it has one) has not been
// removed.
bool IsLiveFaceHit(const cdtRESULT& hit)
{
    if (!hit.IsHit() || hit.GetFace() == -1 || !hit.FaceObject())
        return false;
    const objINSTANCE* instance = hit.GetInstance();
    const entENTITY* entity = instance ? instance->GetEntity() : nullptr;
    return !entity || !(entity->GetFlags() & iaFLAG_DEAD);
}

}   // namespace

void matSetSurfaceLookup(matSURFACE_LOOKUP lookup) { gMaterialSurfaceLookup = lookup; }

// Replaces the whole record, so a member left null also removes the answer installed for it
// before.
void matSetMaterialLookups(const matLOOKUPS& lookups) { gMaterialLookups = lookups; }

int32_t matDATABASE::GetHitMaterial(const cdtRESULT& hit)
{
    // With a domain id 7 and a surface id 3 the list is {7, 3} and the answer 3; if the domain is
    // noMix, the list is {7} and the answer 7. A refused hit leaves this new list empty, which
    // gives -1.
    dsVECTOR<int32_t> ids;
    GetMaterialsAtHit(hit, ids);
    return ids.IsEmpty() ? -1 : ids.Last();
}

int32_t matDATABASE::GetMaterialOfHash(uint32_t nameHash)
{
    return gMaterialLookups.materialOfHash ? gMaterialLookups.materialOfHash(nameHash) : -1;
}

int32_t matDATABASE::GetTextureMaterial(const txmTEXTURE* texture)
{
    return gMaterialLookups.materialOfTexture ? gMaterialLookups.materialOfTexture(texture) : 0;
}

dsSTRID matDATABASE::GetHitEndEffect(const cdtRESULT& hit)
{
    static const dsSTRID defaultType("default");
    return gMaterialLookups.endEffectOfHit ? gMaterialLookups.endEffectOfHit(hit) : defaultType;
}

dsSTRID matDATABASE::GetTextureEndEffect(const txmTEXTURE* texture, uint32_t high, uint32_t low)
{
    static const dsSTRID defaultType("default");
    return gMaterialLookups.endEffectOfTexture ? gMaterialLookups.endEffectOfTexture(texture, high, low) : defaultType;
}

dsSTRID matDATABASE::GetMaterialEndEffect(int32_t material)
{
    static const dsSTRID defaultType("default");
    return gMaterialLookups.endEffectOfMaterial ? gMaterialLookups.endEffectOfMaterial(material) : defaultType;
}

void matDATABASE::GetMaterialsAtHit(const cdtRESULT& hit, dsVECTOR<int32_t>& out)
{
    if (!IsLiveFaceHit(hit))
        return;
    out.Clear();
    int32_t domain = -1;
    bool noMix = false;
    if (matFindDomainMaterial(*hit.GetPoint(), domain, noMix)) {
        // The domain's id must go in first, because GetHitMaterial takes the last one and so
        // prefers the surface.
        out.Push(domain);
        if (noMix)
            return;
    }
    const int32_t surface = gMaterialSurfaceLookup ? gMaterialSurfaceLookup(hit) : -1;
    if (surface != -1)
        out.Push(surface);
}

int32_t mtlMaterialOfObject(objINSTANCE* instance, const m3dOBJECT* object)
{
    // The record made below names face 0, which an object without faces lacks. The lookup is
    // tested here because the last line calls it without asking again.
    if (!object || object->faceCount <= 0 || !gMaterialSurfaceLookup)
        return -1;
    int32_t index = -1;
    if (instance) {
        for (int32_t i = 0; i < instance->GetObjectCount() && index < 0; ++i)
            if (instance->GetObject(i) == object)
                index = i;
    } else if (const objSCENE* scene = objGetScene()) {
        // Without an instance, the hit names its object by the position in the scene's static
        // list.
        for (int32_t i = 0; i < scene->staticObjects.Count() && index < 0; ++i)
            if (scene->staticObjects[i] == object)
                index = i;
    }
    if (index < 0)
        return -1;
    cdtRESULT hit;
    // The record carries no real position, so it goes straight to the surface lookup and not
    // through GetMaterialsAtHit, whose domain test reads the hit point.
    hit.Set(instance, index, 0.0f, m3dV{0.0f, 0.0f, 0.0f}, 0, cdtHIT | cdtKIND_FACE);
    return hit.IsValid() ? gMaterialSurfaceLookup(hit) : -1;
}
