// The level's object load hooks: texture densities of parts the file left
// at their defaults, and the level's object loading that installs the
// hooks and tells its listener.
#include "engine/level/gs_level_object_load.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "tests/obj/obj_load_files.h"

namespace {

// A unit square of two faces in two parts {both faces}, {none}, with
// texture set 0 at twice its world size: its density along both axes is 2.
struct LOAD_HOOK_SQUARE {
    LOAD_HOOK_SQUARE()
    {
        node->CreateGeometry();
        node->ResizePositions(4);
        m3dGEOM_PARTS* table = node->NewParts();
        table->Resize(2);
        for (int32_t p = 0; p < 2; ++p) {
            vidMTL_LAYERS& layers = table->items[p]->layers;
            layers.AddNew(0, nullptr, -1, nullptr, -1);
            layers[0].setA0 = 0;
        }
        const m3dV corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        node->ResizeNormals(4);
        node->ResizeTexCoordSet(0, 4);
        node->ResizeVec4Set(0, 4);
        for (int32_t i = 0; i < 4; ++i) {
            node->SetVertex(i, corners[i]);
            node->SetNormal(i, {0, 0, 1});
            node->SetTexCoord(0, i, {2.0f * corners[i].x, 2.0f * corners[i].y});
            const float tangent[4] = {1, 0, 0, 1};
            node->SetVec4(0, i, tangent);
        }
        node->ResizeFaces(2);
        const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int32_t f = 0; f < 2; ++f)
            for (int32_t c = 0; c < 3; ++c)
                node->SetFaceVertexIndex(f, c, faces[f][c]);
        table = node->GetParts();
        table->items[0]->firstFace = 0;
        table->items[0]->faceCount = 2;
        table->items[1]->firstFace = 2;
        table->items[1]->faceCount = 0;
    }
    ~LOAD_HOOK_SQUARE() { delete node; }
    m3dGEOM_PART& Part(int32_t p) const { return *node->GetParts()->items[p]; }
    m3dOBJECT* node = m3dOBJECT::Create();
};

bool LoadHookUntouched(const m3dGEOM_PART& part)
{
    for (int32_t k = 0; k < 5; ++k)
        if (part.rangeMin[k] != 1.0f || part.rangeMax[k] != 1.0f)
            return false;
    return true;
}

}   // namespace

TEST(LevelObjectLoad, TheMaterialHookComputesDensitiesTheFileLeftAtTheirDefaults)
{
    LOAD_HOOK_SQUARE square;
    gsObjectMaterialHook(square.node, 0);
    EXPECT_NEAR(square.Part(0).rangeMin[0], 2.0f, 1e-4f);
    EXPECT_NEAR(square.Part(0).rangeMax[0], 2.0f, 1e-4f);
    EXPECT_EQ(square.Part(0).rangeMin[1], 0.0f);   // a set the object lacks
    // The second part (no faces) was at its defaults too: computed, all 0.
    EXPECT_EQ(square.Part(1).rangeMin[0], 0.0f);

    // Values already computed stay as they are; so does the loaded hook.
    gsObjectLoadedHook(square.node, 0);
    EXPECT_NEAR(square.Part(0).rangeMin[0], 2.0f, 1e-4f);
}

TEST(LevelObjectLoad, TheFirstPartWithOtherValuesEndsTheWalk)
{
    LOAD_HOOK_SQUARE square;
    square.Part(0).rangeMax[3] = 0.5f;
    gsObjectMaterialHook(square.node, 0);
    EXPECT_EQ(square.Part(0).rangeMax[3], 0.5f);
    EXPECT_EQ(square.Part(0).rangeMin[0], 1.0f);
    EXPECT_TRUE(LoadHookUntouched(square.Part(1)));

    // Values within 1e-6 of 0 or 1 count as defaults.
    LOAD_HOOK_SQUARE near;
    near.Part(0).rangeMin[2] = 1.0f + 5e-7f;
    near.Part(0).rangeMax[4] = -5e-7f;
    gsObjectMaterialHook(near.node, 0);
    EXPECT_NEAR(near.Part(0).rangeMin[0], 2.0f, 1e-4f);
}

TEST(LevelObjectLoad, ObjectsTheHookLeavesAlone)
{
    {
        LOAD_HOOK_SQUARE square;   // suppressed
        gsSetObjectLoadHooksSuppressed(true);
        gsObjectMaterialHook(square.node, 0);
        gsObjectLoadedHook(square.node, 0);
        gsSetObjectLoadHooksSuppressed(false);
        EXPECT_TRUE(LoadHookUntouched(square.Part(0)));
    }
    {
        LOAD_HOOK_SQUARE square;   // faces compressed per part
        square.node->SetFormatFlags(m3dFMT_SECOND_PARTS);
        gsObjectMaterialHook(square.node, 0);
        EXPECT_TRUE(LoadHookUntouched(square.Part(0)));
    }
    m3dOBJECT* bare = m3dOBJECT::Create();   // no geometry
    gsObjectMaterialHook(bare, 0);
    gsObjectLoadedHook(bare, 0);
    EXPECT_EQ(bare->geom, nullptr);
    delete bare;
    gsObjectMaterialHook(nullptr, 0);
    gsObjectLoadedHook(nullptr, 0);
}

namespace {

void LoadHookPrevious(m3dOBJECT*, int32_t) {}

}   // namespace

TEST(LevelObjectLoad, ASuccessfulLoadLeavesTheLoadedHook)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tvx_level_object_load_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "small.lg").string();
    const objtest::BYTES bytes = objtest::SmallSceneFile();
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);

    objSetNewObjectHook(LoadHookPrevious);
    {
        objSCENE scene;
        dsSTRING reason;
        EXPECT_TRUE(gsLoadLevelObjects(path.c_str(), "", scene, reason)) << reason.CStr();
        ASSERT_NE(scene.staticRoot, nullptr);
        EXPECT_NE(scene.FindTemplate("crate"), nullptr);
        EXPECT_EQ(objGetNewObjectHook(), &gsObjectLoadedHook);
        scene.UnloadLevel();
    }

    // A level that fails: the hook before it comes back.
    objSetNewObjectHook(LoadHookPrevious);
    {
        objSCENE scene;
        dsSTRING reason;
        EXPECT_FALSE(gsLoadLevelObjects((dir / "missing.lg").string().c_str(), "", scene, reason));
        EXPECT_FALSE(reason.IsEmpty());
        EXPECT_EQ(objGetNewObjectHook(), &LoadHookPrevious);
    }
    // A file cut short: what it brought of templates leaves the scene.
    {
        const std::string cut = (dir / "cut.lg").string();
        FILE* half = std::fopen(cut.c_str(), "wb");
        ASSERT_NE(half, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size() / 2, half);
        std::fclose(half);
        objSCENE scene;
        dsSTRING reason;
        EXPECT_FALSE(gsLoadLevelObjects(cut.c_str(), "", scene, reason));
        EXPECT_EQ(scene.FindTemplate("crate"), nullptr);
        scene.UnloadLevel();
    }
    objSetNewObjectHook(nullptr);
    std::filesystem::remove_all(dir);
}
