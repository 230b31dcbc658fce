// The material classifier of skin palettes: the passes of the variants of a
// part's first-layer material say what it needs.
#include <gtest/gtest.h>

#include "engine/draw/obj_material_needs.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_bone_palette.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_layer.h"
#include "engine/video/vid_mtl_lib.h"
#include "engine/video/vid_pass.h"
#include "tests/support/byte_pass.h"
#include "tests/support/memory_files.h"

namespace {

// Installs two passes whose render flags a test can set, a texture manager, and a loader that
// reads material files from memory. Part then builds an object whose first layer leads to one of
// those materials, and objMaterialNeeds is asked about it.
class MaterialNeeds : public ::testing::Test {
protected:
    void SetUp() override
    {
        psLoaderCreate();
        m_previous = psLOADER::Get()->SetIncludePreprocessor(&m_records);
        txmSetManager(&m_manager);
        vidClearPasses();
        vidSetPass(2, &m_first);
        vidSetPass(3, &m_second);
        vidMTL_LIB::Get().Reset();
        vidMTL_LIB::Get().Init();
    }
    void TearDown() override
    {
        objSetMaterialClassifier(nullptr);
        // The object goes while the texture manager is still set, because its layer holds a
        // texture that came from it.
        m3dOBJECT::Destroy(m_object);
        vidMTL_LIB::Get().GetVariantCache().Clear();
        vidMTL_LIB::Get().Reset();
        ClearDrawData();
        vidClearPasses();
        txmSetManager(nullptr);
        // The loader must stop pointing at m_records, which ends with the fixture.
        psLOADER::Get()->SetIncludePreprocessor(m_previous);
        psLoaderDestroy();
    }

    // An object with one part whose first layer has the texture.
    const m3dGEOM_PART* Part(const char* texture)
    {
        // Call this once per test: a second call would overwrite m_object, and TearDown destroys
        // only the last one.
        m_object = m3dOBJECT::Create();
        m_object->CreateGeometry();
        m_object->faceCount = 1;
        m_object->geom->desc->parts = new m3dGEOM_PARTS();
        m_object->geom->desc->parts->Resize(1);
        m_object->geom->desc->parts->items[0]->layers.AddNew(vidMTL_BASE, m_manager.GetTexture(texture, 0), 0, nullptr,
                                                             -1);
        return m_object->geom->desc->parts->items[0];
    }

    tvxtest::MEMORY_FILES m_records;
    INCLUDE_PREPROCESSOR* m_previous = nullptr;
    txmMANAGER m_manager;
    tvxtest::BYTE_PASS m_first{"first"};
    tvxtest::BYTE_PASS m_second{"second"};
    m3dOBJECT* m_object = nullptr;
};

TEST_F(MaterialNeeds, FlagsComeFromThePassesOfTheFirstLayersMaterial)
{
    // The texture name passed to Part matches the file name without its ending, and the shader
    // names match the names of the two passes.
    m_records.files["skin_mat.td"] = "materials { default { shaders { first { } second { } } } }\n";
    const m3dGEOM_PART* part = Part("skin_mat");
    struct CASE {
        uint8_t first, second;
        bool needsA, needsB;
    };
    // 0x20 in either pass's flags asks for A and 0x10 for B. In the last case 0x30 brings both,
    // while 0x4F contains neither bit and takes nothing away.
    for (const CASE c : {CASE{0x00, 0x00, false, false}, CASE{0x20, 0x00, true, false}, CASE{0x01, 0x10, false, true},
                         CASE{0x30, 0x4F, true, true}}) {
        m_first.renderFlags = c.first;
        m_second.renderFlags = c.second;
        // Both start as the opposite of the expected answer, so an output left unwritten fails the
        // check.
        bool needsA = !c.needsA, needsB = !c.needsB;
        objMaterialNeeds(m_object, part, needsA, needsB);
        EXPECT_EQ(needsA, c.needsA) << int(c.first) << " " << int(c.second);
        EXPECT_EQ(needsB, c.needsB) << int(c.first) << " " << int(c.second);
    }

    // Installed, it answers for the object library's classifier.
    objInstallMaterialNeeds();
    m_first.renderFlags = 0x20;
    m_second.renderFlags = 0x10;
    // The first pass's 0x20 becomes reducedPalette and the second pass's 0x10 becomes
    // strictMaterial.
    const objMATERIAL_CLASS cls = objMaterialClassifier(m_object, part);
    EXPECT_EQ(cls.reducedPalette, 1);
    EXPECT_EQ(cls.strictMaterial, 1);
}

TEST_F(MaterialNeeds, AMaterialWithoutThosePassesNeedsNothing)
{
    m_records.files["plain.td"] = "materials { default { shaders { other { } } } }\n";
    const m3dGEOM_PART* part = Part("plain");
    // These flags would ask for both needs, but the material names only a shader called other, so
    // this pass is not consulted.
    m_first.renderFlags = 0x30;
    bool needsA = true, needsB = true;
    objMaterialNeeds(m_object, part, needsA, needsB);
    EXPECT_FALSE(needsA);
    EXPECT_FALSE(needsB);
    objMaterialNeeds(nullptr, part, needsA, needsB);
    EXPECT_FALSE(needsA);
}

}   // namespace
