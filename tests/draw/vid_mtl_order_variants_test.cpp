#include "engine/draw/vid_mtl_order_variants.h"

#include <gtest/gtest.h>

#include "engine/draw/vid_ord.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/vid_mtl_layer.h"
#include "engine/video/vid_mtl_lib.h"

// Without a base texture the material is the one "default" layer; the
// object's own material blocks choose and override it, others do not count.
TEST(VidMtlOrderVariants, TheObjectsTextKeysTheVariantsAndARebuildKeepsTheTable)
{
    vidMTL_LIB lib;
    m3dOBJECT object;
    object.properties = "lod\ndist\n50\n\nvid.sdr.glt\ncolor\nred\n\nvid.mtl\nmaterial_name\ndefault\n\n";
    vidMTL_LAYER base;
    EXPECT_TRUE(vidMtlBaseName(&base).IsEmpty());
    EXPECT_TRUE(vidMtlBaseName(nullptr).IsEmpty());

    vidORD_PART order;
    vidMTL_LAYER_LIST layers;
    vidBuildOrderVariants(lib, order, &base, object, dsSTRING(), &layers);
    ASSERT_EQ(order.variantCount, 2u);
    ASSERT_EQ(layers.Count(), 1);
    const uint32_t defaultCrc = vidMtlNameCrc(dsSTRING("default"));
    EXPECT_EQ(order.variants[0].Key(), vidMTL_KEY(defaultCrc, 0));
    // The key the object's text asks for is its overridden variant.
    const dsSTRING text = vidMTL_KEY::ObjectMaterialText(dsSTRING(), object.properties);
    EXPECT_EQ(vidMtlFindVariant(order.variants, order.variantCount, vidMTL_KEY::FromValue(vidMTL_KEY::FromText(text))),
              1);
    EXPECT_EQ(order.currentVariant, vidMTL_VARIANT::NONE);   // building selects nothing

    // The same inputs again: a cache hit, the same entries in place.
    const vidMTL_KEY second = order.variants[1].Key();
    vidBuildOrderVariants(lib, order, &base, object, dsSTRING(), nullptr);
    EXPECT_EQ(order.variantCount, 2u);
    EXPECT_EQ(order.variants[1].Key(), second);
    EXPECT_EQ(lib.GetVariantCache().lookups, 2u);
    EXPECT_EQ(lib.GetVariantCache().misses, 1u);

    // Other overrides add their own variant; the earlier ones stay.
    object.properties = "vid.sdr.glt\ncolor\nblue\n\n";
    vidBuildOrderVariants(lib, order, &base, object, dsSTRING(), nullptr);
    EXPECT_EQ(order.variantCount, 3u);
    EXPECT_EQ(order.variants[1].Key(), second);
    EXPECT_EQ(lib.GetVariantCache().Count(), 2);

    vidMtlFreeVariants(order.variants, order.variantCount);
    lib.GetVariantCache().Clear();
}
