/*
 * Works out what a part's material asks of a bone palette by building the material's variants into
 * a scratch record and merging the render flags of their passes. objMaterialNeeds does the work,
 * objMaterialNeedsClassifier repacks its two answers, and objInstallMaterialNeeds registers that
 * form with the object library.
 */
#include "engine/draw/obj_material_needs.h"

#include "engine/draw/vid_mtl_draw_fill.h"
#include "engine/draw/vid_mtl_order_variants.h"
#include "engine/draw/vid_ord.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_layer.h"
#include "engine/video/vid_mtl_lib.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_pass_obj.h"

void objMaterialNeeds(const m3dOBJECT* object, const m3dGEOM_PART* part, bool& needsA, bool& needsB)
{
    needsA = false;
    needsB = false;
    // The outputs are cleared before this test, so every early return leaves both answers false.
    if (!object || !part)
        return;
    // The material is named by the first layer's texture (the empty name
    // without one); its variants give the passes the part is drawn with.
    const vidMTL_LAYER* first = part->layers.Count() > 0 ? &part->layers[0] : nullptr;
    vidORD_PART scratch;
    vidBuildOrderVariants(vidMTL_LIB::Get(), scratch, first, *object, dsSTRING());
    if (!scratch.variants || scratch.variantCount == 0)
        return;
    // The passes read their flags from a draw record, so it has to be filled before the loop asks
    // them.
    FillDrawRecord(scratch.drawRecord, object, part, nullptr, 0);
    for (uint32_t v = 0; v < scratch.variantCount; ++v) {
        const vidMTL_VARIANT& variant = scratch.variants[v];
        // Clamped to the size of the slots array, so that a larger passCount cannot index past its
        // end.
        const uint32_t passes = variant.passCount < uint32_t(vidMTL_VARIANT::MAX_PASSES)
                                    ? variant.passCount
                                    : uint32_t(vidMTL_VARIANT::MAX_PASSES);
        for (uint32_t s = 0; s < passes; ++s) {
            vidPASS* pass = vidGetPass(variant.slots[s].pass);
            if (!pass)
                continue;
            // Zeroed for each pass, so that bits from the previous one cannot leak into this
            // answer.
            uint8_t renderFlags = 0;
            pass->GetRenderFlags(renderFlags, scratch.drawRecord,
                                 GetPassData(variant.slots[s].pass, variant.slots[s].data));
            // The answers only accumulate: one translucent pass in any variant is enough, whatever
            // the later passes report.
            needsA = needsA || (renderFlags & vidRENDER_FLAG_TRANSLUCENT) != 0;
            needsB = needsB || (renderFlags & vidRENDER_FLAG_ALPHA_KILLED) != 0;
        }
    }
}

objMATERIAL_CLASS objMaterialNeedsClassifier(const m3dOBJECT* object, const m3dGEOM_PART* part)
{
    bool needsA = false, needsB = false;
    objMaterialNeeds(object, part, needsA, needsB);
    objMATERIAL_CLASS result;
    result.reducedPalette = needsA ? 1 : 0;
    result.strictMaterial = needsB ? 1 : 0;
    return result;
}

void objInstallMaterialNeeds() { objSetMaterialClassifier(objMaterialNeedsClassifier); }
