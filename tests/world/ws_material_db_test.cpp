// The game-material database: the entity rules of a hit (water before the
// local player before animated collision boxes), a "game_material" block
// naming a material, texture assignments per set, the first of two
// sections of a name, the level-end rule and the built-ins' defaults.
#include "engine/world/ws_material_db.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/actor/ia_manager.h"
#include "engine/col/cdt_box_set.h"
#include "engine/col/cdt_result.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_mtl_layer.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class WsMaterialDb : public entity_test::EntityTest {
protected:
    void TearDown() override
    {
        for (entENTITY* entity : m_players)
            gsGetPlayerList().RemoveEntity(entity);
        m_scene->staticObjects.Clear();
        m_objects.clear();
        EntityTest::TearDown();
    }

    // A hit on the entity's instance.
    static entHIT_INFO HitOn(entENTITY* entity)
    {
        entHIT_INFO hit;
        hit.Set(m3dV{0.0f, 0.0f, 0.0f}, entity->GetInstance(), nullptr);
        return hit;
    }
    void MakeLocalPlayer(entENTITY* entity)
    {
        gsGetPlayerList().AddEntity(entity, sslOBJ_REF(), true);
        m_players.push_back(entity);
    }
    // A face hit on a static object of one triangle with that property
    // text.
    entHIT_INFO HitOnStaticObject(const char* properties)
    {
        auto object = std::make_unique<m3dOBJECT>();
        object->CreateGeometry();
        object->ResizePositions(3);
        object->ResizeFaces(1);
        const m3dV corners[3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}};
        for (int32_t v = 0; v < 3; ++v) {
            object->SetVertex(v, corners[v]);
            object->SetFaceVertexIndex(0, v, v);
        }
        object->properties = dsSTRING(properties);
        m_scene->staticObjects.Clear();
        m_scene->staticObjects.Push(object.get());
        m_objects.push_back(std::move(object));
        cdtRESULT result;
        result.Set(nullptr, 0, 1.0f, m3dV{0.2f, 0.0f, 0.2f}, 0, cdtHIT | cdtKIND_FACE);
        return entHIT_INFO(result);
    }
    static psSECTION Parse(const char* text)
    {
        psLOADER loader;
        return loader.ParseText(dsSTRING(text), nullptr, "", "materials.ps").GetSectionDef(wsMTL_RECORD);
    }

    wsMATERIAL_DB m_db;
    txmTEXTURE m_planks{"planks"};   // outlives the objects whose layers hold it
    std::vector<entENTITY*> m_players;
    std::vector<std::unique_ptr<m3dOBJECT>> m_objects;
};

TEST_F(WsMaterialDb, BuiltInsHaveTheirIdsAndTheDefaults)
{
    ASSERT_EQ(m_db.GetCount(), wsMTL_BUILT_IN_COUNT);
    for (int32_t id = 0; id < wsMTL_BUILT_IN_COUNT; ++id) {
        EXPECT_EQ(m_db.FindMaterial(wsMATERIAL_DB::HashName(wsMTL_BUILT_IN_NAMES[id])), id);
        const wsGAME_MATERIAL& m = m_db.GetRecord(id);
        EXPECT_EQ(m.loaded, 0);
        EXPECT_FALSE(m.isThrowingDust);
        EXPECT_EQ(m.ricochet, 0.0f);
        EXPECT_STREQ(m.endEffect.GetStr(), "default");
    }
    // No file: the built-ins stay as they are.
    EXPECT_FALSE(m_db.Load("no_such_materials.ps"));
    EXPECT_EQ(m_db.GetCount(), wsMTL_BUILT_IN_COUNT);
    EXPECT_EQ(m_db.FindMaterial(wsMATERIAL_DB::HashName("mtlWOOD")), wsMTL_NONE);
    // Every value getter answers material 0's for what it does not find.
    EXPECT_STREQ(m_db.GetEndEffect(wsMATERIAL_DB::HashName("mtlWOOD")).GetStr(), "default");
    EXPECT_EQ(m_db.GetRecord(99).ricochet, m_db.GetRecord(0).ricochet);
}

TEST_F(WsMaterialDb, TheEntityRulesOfAHitTakeWaterFirst)
{
    struct CASE {
        bool water, localPlayer, animatedBoxes;
        int32_t expected;
    };
    const CASE cases[] = {
        {true, true, true, wsMTL_WATER},   {false, true, true, wsMTL_FLESH},  {false, false, true, wsMTL_AI_FLESH},
        {true, false, false, wsMTL_WATER}, {false, true, false, wsMTL_FLESH},
    };
    int n = 0;
    for (const CASE& c : cases) {
        entENTITY* entity = StartEntity("entity", dsStrFormat("e%d", n++).CStr());
        ASSERT_NE(entity, nullptr);
        if (c.water)
            entity->SetFlags(entFLAG_WATER);
        if (c.localPlayer)
            MakeLocalPlayer(entity);
        if (c.animatedBoxes)
            cdtBOX_SET::Attach(entity->GetInstance(), std::make_unique<cdtBOX_SET>());
        EXPECT_EQ(m_db.GetHitMaterial(HitOn(entity)), c.expected)
            << "water " << c.water << " player " << c.localPlayer << " boxes " << c.animatedBoxes;
        for (entENTITY* player : m_players)
            gsGetPlayerList().RemoveEntity(player);
        m_players.clear();
    }
    // A plain entity without an object hit names nothing.
    entENTITY* plain = StartEntity("entity", "plain");
    EXPECT_EQ(m_db.GetHitMaterial(HitOn(plain)), wsMTL_NONE);
    EXPECT_EQ(m_db.GetHitMaterial(entHIT_INFO()), wsMTL_NONE);
}

TEST_F(WsMaterialDb, AGameMaterialBlockNamesTheMaterialInUpperCase)
{
    m_db.GetOrAddMaterial("mtlMARBLE");
    EXPECT_EQ(m_db.GetHitMaterial(HitOnStaticObject("game_material\ntype\nmarble\n\n")), 5);
    EXPECT_EQ(m_db.GetHitMaterial(HitOnStaticObject("game_material\ntype\nMetal\n\n")), wsMTL_METAL);
    // A type nothing defined, and no type at all ("mtl").
    EXPECT_EQ(m_db.GetHitMaterial(HitOnStaticObject("game_material\ntype\nvelvet\n\n")), wsMTL_NONE);
    EXPECT_EQ(m_db.GetHitMaterial(HitOnStaticObject("game_material\nother\n1\n\n")), wsMTL_NONE);
    // Without the block and without a textured part: none.
    EXPECT_EQ(m_db.GetHitMaterial(HitOnStaticObject("lod\nn\n1\n\n")), wsMTL_NONE);
    EXPECT_EQ(m_db.GetCount(), 6);
}

// Without a "game_material" block the base layer's texture of the hit
// face's part names the material, in the default set.
TEST_F(WsMaterialDb, AHitOnATexturedFaceTakesItsTexturesMaterial)
{
    const entHIT_INFO hit = HitOnStaticObject("lod\nn\n1\n\n");
    auto* parts = new m3dGEOM_PARTS();
    parts->Resize(1);
    parts->items[0]->layers.AddNew(vidMTL_BASE, &m_planks, 0, nullptr, -1);
    m_objects.back()->SetParts(parts);
    ASSERT_EQ(m_objects.back()->GetParts(), parts);
    EXPECT_EQ(m_db.GetHitMaterial(hit), wsMTL_DEFAULT);   // not assigned yet
    psSECTION section;
    section.Create();
    section.SetValue("game_material", dsDATA::FromString(dsSTRING("wood")));
    m_db.RegisterTexture(section, &m_planks);
    const int32_t wood = m_db.FindMaterial(wsMATERIAL_DB::HashName("mtlWOOD"));
    ASSERT_EQ(wood, wsMTL_BUILT_IN_COUNT);
    EXPECT_EQ(m_db.GetHitMaterial(hit), wood);
    // Assigned in a named set only: the hit asks the default set.
    psSECTION rock;
    rock.Create();
    rock.SetName("rock");
    rock.SetValue("game_material", dsDATA::FromString(dsSTRING("metal")));
    txmTEXTURE stone("stone");
    parts->items[0]->layers.SetNewAt(0, vidMTL_BASE, &stone, 0, nullptr, -1);
    m_db.RegisterTexture(rock, &stone);
    EXPECT_EQ(m_db.GetHitMaterial(hit), wsMTL_DEFAULT);
    m_objects.back()->SetParts(nullptr);
}

// Names are found again from their hashes: the built-ins', then the first
// key of a loaded record; a name only a texture gave, or no material, "".
TEST_F(WsMaterialDb, MaterialNamesComeFromTheBuiltInsAndTheLoadedRecords)
{
    m_db.LoadRecord(Parse("mtl_db {\n mtlWOOD { ricochet = 0.1 }\n mtlMETAL { ricochet = 0.8 }\n mtlGLASS {}\n}\n"));
    const int32_t fromTexture = m_db.GetOrAddMaterial("mtlSAND");
    struct CASE {
        int32_t id;
        const char* name;
    };
    for (const CASE& c : {CASE{wsMTL_DEFAULT, "mtlDEFAULT"}, CASE{wsMTL_METAL, "mtlMETAL"}, CASE{5, "mtlWOOD"},
                          CASE{6, "mtlGLASS"}, CASE{fromTexture, ""}, CASE{wsMTL_NONE, ""}, CASE{99, ""}})
        EXPECT_EQ(m_db.GetMaterialName(c.id), dsSTRING(c.name)) << c.id;
}

TEST_F(WsMaterialDb, TexturesAreAssignedPerSet)
{
    const auto* rock = reinterpret_cast<const txmTEXTURE*>(0x1000);
    const auto* plain = reinterpret_cast<const txmTEXTURE*>(0x2000);
    psSECTION section;
    section.Create();
    section.SetName("rock");
    section.SetValue("game_material", dsDATA::FromString(dsSTRING("metal")));
    m_db.RegisterTexture(section, rock);
    EXPECT_EQ(m_db.GetTextureMaterial(rock, wsMATERIAL_DB::HashName("rock"), 0), wsMTL_METAL);
    EXPECT_EQ(m_db.GetTextureMaterial(rock), wsMTL_DEFAULT);

    // A section without a name assigns into the default set; a new name
    // takes the next id; a later assignment of the key replaces it.
    psSECTION unnamed;
    unnamed.Create();
    unnamed.SetValue("game_material", dsDATA::FromString(dsSTRING("wood")));
    m_db.RegisterTexture(unnamed, plain);
    EXPECT_EQ(m_db.GetTextureMaterial(plain), 5);
    EXPECT_EQ(m_db.GetTextureMaterial(plain, 0, 0), 5);
    unnamed.SetValue("game_material", dsDATA::FromString(dsSTRING("WATER")), PS_SET_REPLACE);
    m_db.RegisterTexture(unnamed, plain);
    EXPECT_EQ(m_db.GetTextureMaterial(plain), wsMTL_WATER);

    // No key: nothing.
    psSECTION empty;
    empty.Create();
    const int32_t before = m_db.GetTextureCount();
    m_db.RegisterTexture(empty, rock);
    EXPECT_EQ(m_db.GetTextureCount(), before);
}

TEST_F(WsMaterialDb, ASameLevelReloadKeepsTheTextureAssignments)
{
    const auto* texture = reinterpret_cast<const txmTEXTURE*>(0x3000);
    psSECTION section;
    section.Create();
    section.SetValue("game_material", dsDATA::FromString(dsSTRING("metal")));
    m_db.RegisterTexture(section, texture);
    m_db.GetOrAddMaterial("mtlSAND");

    m_db.OnLevelEnded(true);
    EXPECT_EQ(m_db.GetTextureMaterial(texture), wsMTL_METAL);
    m_db.OnLevelEnded(false);
    EXPECT_EQ(m_db.GetTextureMaterial(texture), wsMTL_DEFAULT);
    // Only the default set's entry for no texture is back; the materials stay.
    EXPECT_EQ(m_db.GetTextureCount(), 1);
    EXPECT_EQ(m_db.GetTextureMaterial(nullptr), wsMTL_DEFAULT);
    EXPECT_EQ(m_db.FindMaterial(wsMATERIAL_DB::HashName("mtlSAND")), 5);
}

// The file's parser refuses a key twice in one section, so a second
// section of a name comes from another record read later (or a name of the
// same hash): the first one's values stay.
TEST_F(WsMaterialDb, TheFirstSectionOfANameIsUsed)
{
    const psSECTION record = Parse("mtl_db {\n"
                                   "  mtlMETAL { ricochet = 0.8; isThrowingDust = true; endEffect = \"ee_metal\" }\n"
                                   "  mtlGLASS { isThrowingDust = true }\n"
                                   "}\n");
    const psSECTION later = Parse("mtl_db { mtlMETAL { ricochet = 0.1; endEffect = \"ee_other\" } }\n");
    ASSERT_FALSE(record.IsNull());
    ASSERT_FALSE(later.IsNull());
    m_db.LoadRecord(record);
    m_db.LoadRecord(later);
    ASSERT_EQ(m_db.GetCount(), 6);
    const wsGAME_MATERIAL& metal = m_db.GetRecord(wsMTL_METAL);
    EXPECT_EQ(metal.loaded, 1);
    EXPECT_NEAR(metal.ricochet, 0.8f, 1e-6f);
    EXPECT_TRUE(metal.isThrowingDust);
    EXPECT_STREQ(metal.endEffect.GetStr(), "ee_metal");
    const wsGAME_MATERIAL& glass = m_db.GetRecord(5);
    EXPECT_EQ(glass.ricochet, 0.0f);
    EXPECT_TRUE(glass.isThrowingDust);
    EXPECT_STREQ(glass.endEffect.GetStr(), "default");
    EXPECT_EQ(m_db.FindMaterial(wsMATERIAL_DB::HashName("mtlGLASS")), 5);
}

}   // namespace
