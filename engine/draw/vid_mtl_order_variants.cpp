/*
 * Gathers a base layer's texture name and type and an object's material text, then hands them to
 * the library's table build together with the part's own variant table.
 */
#include "engine/draw/vid_mtl_order_variants.h"

#include "engine/draw/vid_ord.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_mtl_layer.h"

dsSTRING vidMtlBaseName(const vidMTL_LAYER* base)
{
    const txmTEXTURE* texture = base ? base->texture[0] : nullptr;
    if (!texture)
        return dsSTRING();
    // Without a texture manager nothing can be compared, so the texture's own name is returned.
    if (const txmMANAGER* manager = txmGetManager())
        if (texture == manager->GetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP))
            return dsSTRING();
    return texture->GetName();
}

void vidBuildOrderVariants(vidMTL_LIB& lib, vidORD_PART& order, const vidMTL_LAYER* base, const m3dOBJECT& object,
                           const dsSTRING& prefix, vidMTL_LAYER_LIST* layers)
{
    const dsSTRING text = vidMTL_KEY::ObjectMaterialText(prefix, object.properties);
    // A null base layer still runs the build, with type 0 and an empty base name.
    const int32_t type = base ? base->value2 : 0;
    vidMtlBuildTableVariants(lib, vidMtlBaseName(base), text, type, order.variants, order.variantCount, layers);
}
