// The shader cache's level list, fed by the material setup: objects with
// lit-object materials recorded as "split_%04d" entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/draw/vid_mtl_setup.h"
#include "engine/draw/vid_ord.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_glt.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_layer.h"
#include "engine/video/vid_mtl_lib.h"
#include "engine/video/vid_mtl_variant.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_sdr_cache.h"
#include "tests/support/memory_files.h"
#include "tests/support/text_shape.h"

namespace {

// A material of one "glt" entry; `blendMode` tells two apart.
std::string GltMaterial(const char* blendMode)
{
    // The pass's reader returns false when a required enum or a texture key is absent, so the text
    // spells out every key it needs and leaves the textures as empty strings. Dropping a key such
    // as mpMask would fail the read even with the enums right.
    return std::string("materials { default { shaders { glt {\n  blendMode = \"") + blendMode +
           "\"\n  finalCombiner = \"combiner_1\"\n  diffuse { model = \"lambert\" }\n  specular { model = \"phong\" }\n"
           "  reflection { source = \"custom\" }\n"
           "  tex { NM = \"\" ; specular = \"\" ; det = \"\" ; refCube = \"\" ; heightDetMask = \"\" ; brightRefMask = "
           "\"\"\n"
           "        mpMask = \"\" ; refCubeAuto = \"\" ; detailDiffuse = \"\" ; diffOverride = \"\"\n"
           "        layerOverride = \"\" ; dirt0Override = \"\" }\n} } } }\n";
}

// Fixture that installs process-wide hooks, several of them pointing at its own members (texture
// manager, shader cache, in-memory files). TearDown has to withdraw those pointers, because the
// members die with the fixture while the hooks would live on into the next test.
class PassGltSceneList : public ::testing::Test {
protected:
    void SetUp() override
    {
        psLoaderCreate();
        // The loader must have been created before Get() is used. Its former preprocessor is kept
        // so that TearDown can put it back; until then the material texts come from m_files.
        m_previous = psLOADER::Get()->SetIncludePreprocessor(&m_files);
        txmSetManager(&m_manager);
        vidClearPasses();
        // The table is emptied first so that no pass left by another test takes part; the
        // materials here need just this slot.
        vidSetPass(vidPASS_INDEX_GLT, vidGetPassGlt());
        vidMTL_LIB::Get().Reset();
        vidMTL_LIB::Get().Init();
        // A folder of this process's own: test programs of other builds may run at once.
        const std::string root = "/tmp/tvx_scene_list_" + std::to_string(getpid());
        m_cache.Init((root + "/local").c_str(), (root + "/sources").c_str(), (root + "/prebuild").c_str(), nullptr);
        vidSetShaderCache(&m_cache);
        // The cache turns an object record into a section through this writer. With none set,
        // RecordSceneMaterial returns false and lists nothing, as the last check of the second
        // test shows.
        vidSetPassObjWriter([](const vidPASS_OBJ& record, psSECTION& section) { return record.Write(section); });
    }
    void TearDown() override
    {
        vidSetPassObjWriter(nullptr);
        // The setup code must lose its pointer to m_cache while the cache still exists.
        vidSetShaderCache(nullptr);
        for (m3dOBJECT* o : m_objects) {
            // An object that has no draw record yet is skipped here. The variants are reached
            // through the object's parts, so they are freed before Destroy takes the object away.
            if (vidORD* ord = vidORD::Of(o))
                for (int32_t i = 0; i < ord->partCount; ++i)
                    vidMtlFreeVariants(ord->parts[i]->variants, ord->parts[i]->variantCount);
            m3dOBJECT::Destroy(o);
        }
        vidMTL_LIB::Get().GetVariantCache().Clear();
        vidMTL_LIB::Get().Reset();
        ClearDrawData();
        vidClearPasses();
        txmSetManager(nullptr);
        // This needs the live loader, so it comes before psLoaderDestroy, and it ends the loader's
        // use of m_files.
        psLOADER::Get()->SetIncludePreprocessor(m_previous);
        psLoaderDestroy();
    }
    // An object of that name with one part whose base layer has the texture.
    m3dOBJECT* Object(const char* name, const char* texture)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        // Registered at once, so that TearDown destroys the object even when a failed ASSERT
        // leaves the test early.
        m_objects.push_back(o);
        o->SetName(name);
        o->CreateGeometry();
        o->faceCount = 1;
        o->geom->desc->parts = new m3dGEOM_PARTS();
        o->geom->desc->parts->Resize(1);
        // The texture's name also picks the material: a base layer with "wall" leads the setup to
        // the text stored as "wall.td".
        o->geom->desc->parts->items[0]->layers.AddNew(vidMTL_BASE, m_manager.GetTexture(texture, 0), 0, nullptr, -1);
        return o;
    }
    // The names come back in section order, so comparing the vectors checks order and count as
    // well as spelling.
    std::vector<std::string> Keys(const psSECTION& section) const
    {
        std::vector<std::string> keys;
        for (int i = 0; i < section.Count(); ++i)
            keys.emplace_back(section.GetKeyName(i).GetStr());
        return keys;
    }

    tvxtest::MEMORY_FILES m_files;
    INCLUDE_PREPROCESSOR* m_previous = nullptr;
    txmMANAGER m_manager;
    vid_sdrCACHE m_cache;
    std::vector<m3dOBJECT*> m_objects;
};

TEST_F(PassGltSceneList, TwoObjectsWithGltMaterialsGiveTwoEntries)
{
    m_files.files["wall.td"] = GltMaterial("blend");
    m_files.files["rock.td"] = GltMaterial("add");
    m3dOBJECT* crate = Object("crate", "wall");
    // The control character makes this name unusable in an entry; the list shows INVALIDOBJNAME in
    // its place.
    m3dOBJECT* door = Object("door\x01", "rock");

    // Not recording: nothing is listed.
    vidMtlSetupObject(crate, nullptr, dsSTRING(), nullptr);
    EXPECT_EQ(m_cache.GetSceneListCount(), 0);

    m_cache.BeginSceneList();
    vidMtlSetupObject(crate, nullptr, dsSTRING(), nullptr);
    vidMtlSetupObject(door, nullptr, dsSTRING(), nullptr);
    vidMtlSetupObject(crate, nullptr, dsSTRING(), nullptr);   // the same entry again
    m_cache.EndSceneList();
    // Three setups ran while recording, but the repeated crate merges with split_0000 instead of
    // becoming split_0002.
    ASSERT_EQ(m_cache.GetSceneListCount(), 2);

    const psSECTION list = m_cache.GetSceneList();
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"split_0000", "split_0001"}));
    // An entry's scene_obj is the object's name, two underscores and the part index, which is 0
    // here because the objects have one part.
    const char* sceneObjects[] = {"crate__0", "INVALIDOBJNAME__0"};
    const char* blendModes[] = {"blend", "add"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const psSECTION entry = list.GetSectionDef(i == 0 ? "split_0000" : "split_0001");
        dsSTRING sceneObject;
        ASSERT_TRUE(entry.GetString("scene_obj", sceneObject));
        EXPECT_STREQ(sceneObject.CStr(), sceneObjects[i]);
        const psSECTION shaders = entry.GetSectionDef("shaders");
        const std::vector<std::string> keys = Keys(shaders);
        ASSERT_EQ(keys.size(), 1u);
        // Just the shape is checked for both entries; the exact digits are checked for the crate
        // after the loop.
        EXPECT_TRUE(tvxtest::MatchesShape(keys[0], "glt__xxxxxxxx_xxxxxxxx#00")) << keys[0];
        dsSTRING blendMode;
        EXPECT_TRUE(shaders.GetSectionDef(keys[0].c_str()).GetString("blendMode", blendMode));
        EXPECT_STREQ(blendMode.CStr(), blendModes[i]);
        // The object record reads back.
        vidPASS_OBJ object;
        EXPECT_TRUE(object.Read(entry.GetSectionDef("obj"), nullptr));
    }
    // The key's words are the material variant's.
    const vidMTL_VARIANT* variant = vidORD::Of(crate)->GetPart(0)->CurrentVariant();
    ASSERT_NE(variant, nullptr);
    char expected[64];
    // Both halves are padded to eight hex digits, the high one first: keyHigh 0x1f with keyLow
    // 0xa0 would give "glt__0000001f_000000a0#00".
    std::snprintf(expected, sizeof expected, "glt__%08x_%08x#00", unsigned(variant->keyHigh),
                  unsigned(variant->keyLow));
    EXPECT_EQ(Keys(list.GetSectionDef("split_0000").GetSectionDef("shaders")), (std::vector<std::string>{expected}));
}

// Entries are told apart by the object record's canonical form, not its
// bytes: equal records whatever their padding, different ones by a field.
TEST_F(PassGltSceneList, TheObjectRecordsCrcFollowsItsFields)
{
    vidPASS_OBJ a, b;
    EXPECT_EQ(vidPassObjCrc(a), vidPassObjCrc(b));
    b.mtl.layer[2].streams.tang0 = 1;
    EXPECT_NE(vidPassObjCrc(a), vidPassObjCrc(b));
    // Copying a over b undoes the stream change, so the texture is the single difference in the
    // next check.
    b = a;
    b.mtl.base.tex.Assign(m_manager.GetTexture("wall", 0));
    EXPECT_NE(vidPassObjCrc(a), vidPassObjCrc(b));
    a.mtl.base.tex.Assign(m_manager.GetTexture("wall", 0));
    EXPECT_EQ(vidPassObjCrc(a), vidPassObjCrc(b));

    // Saved as the level's ".splits" file, the entries as its sections.
    m_cache.BeginSceneList();
    // Recorded directly, without a material setup; the part index 2 comes back below in the name
    // "crate__2".
    ASSERT_TRUE(m_cache.RecordSceneMaterial("crate", 2, vidMTL_VARIANT(), a));
    m_cache.EndSceneList();
    m_cache.SetLevel("levels\\harbour.lvl");
    const std::string folder = ::testing::TempDir();
    ASSERT_TRUE(m_cache.SaveSceneList(folder.c_str()));
    // SetLevel has cut the folder and the extension, so "levels\harbour.lvl" gives
    // "harbour.splits". No separator is added because the folder from TempDir already ends in one.
    const std::string path = folder + m_cache.GetLevelName().CStr() + ".splits";
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    psPARSER parser;
    psSECTION saved;
    ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), saved)) << parser.GetError().CStr();
    dsSTRING sceneObject;
    EXPECT_TRUE(saved.GetSectionDef("split_0000").GetString("scene_obj", sceneObject));
    EXPECT_STREQ(sceneObject.CStr(), "crate__2");
    EXPECT_STREQ(m_cache.GetLevelName().CStr(), "harbour");
    std::remove(path.c_str());

    // Without a writer nothing is recorded.
    vidSetPassObjWriter(nullptr);
    // The list still held one entry from above. The count of 0 below therefore shows two things:
    // beginning a list empties it, and the refused record adds nothing.
    m_cache.BeginSceneList();
    EXPECT_FALSE(m_cache.RecordSceneMaterial("crate", 0, vidMTL_VARIANT(), a));
    EXPECT_EQ(m_cache.GetSceneListCount(), 0);
}

}   // namespace
