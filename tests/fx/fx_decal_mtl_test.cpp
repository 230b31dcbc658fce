// The decal type a material part declares through the end effects of the
// attack that made the mark.
#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/env/mat_database.h"
#include "engine/fx/ee_base.h"
#include "engine/fx/ee_set.h"
#include "engine/fx/fx_decal_collect.h"
#include "engine/fx/fx_decal_mtl.h"
#include "engine/fx/sfx_scorch_config.h"
#include "engine/ps/ps_loader.h"
#include "tests/fx/fx_decal_fixture.h"

namespace {

// Materials are their name's hash; the material keyed by "METAL" and
// "mtl" has the end effect "metal_ee", every other key "stone_ee".
int32_t MaterialOfHash(uint32_t hash) { return int32_t(hash & 0x7FFFFFFF); }
int32_t MaterialOfTexture(const txmTEXTURE*) { return MaterialOfHash(sfxSCORCH_CONFIG::HashName("mtlDEFAULT")); }
dsSTRID EndEffectOfTexture(const txmTEXTURE*, uint32_t high, uint32_t low)
{
    if (high == sfxSCORCH_CONFIG::HashName("METAL") && low == sfxSCORCH_CONFIG::HashName("mtl"))
        return dsSTRID("metal_ee");
    return dsSTRID("stone_ee");
}

class DecalMaterialType : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(eeRegisterClasses(&m_registry));
        matLOOKUPS lookups;
        lookups.materialOfHash = &MaterialOfHash;
        lookups.materialOfTexture = &MaterialOfTexture;
        lookups.endEffectOfTexture = &EndEffectOfTexture;
        matSetMaterialLookups(lookups);
        m_context.endEffects = &m_effects;
    }
    void TearDown() override { matSetMaterialLookups(matLOOKUPS()); }

    // An end effect answering for `kind` whose table names `mark` for the
    // material `material`.
    void Add(const char* kind, const char* material, const char* mark)
    {
        const std::string text = std::string("scorch_marks = { all = { material = [\"") + material +
                                 "\"]; scorchmark = \"" + mark + "\" } }";
        psLOADER loader;
        const psSECTION section = loader.ParseText(dsSTRING(text.c_str()), kind, "", "mem");
        const dsREF_PTR<dscDESC> desc = m_registry.InitDescByName("ee_base", section, "test", nullptr);
        m_effects.Insert(dsREF_PTR<eeBASE>(dynamic_cast<eeBASE*>(desc.Get())));
    }
    dsSTRID Declared(const char* properties)
    {
        auto mesh = DecalMesh({{m3dV{0, 0, 0}, m3dV{1, 0, 0}, m3dV{0, 0, 1}}}, properties);
        dsSTRID result;
        const dsSTRID answer = GetDeclaredDecalType(mesh->GetParts()->items[0]->layers, m_context, result, 0, *mesh);
        EXPECT_EQ(answer, result);
        return result;
    }

    BRAND m_registry{"end_effects_decal_test", true};
    eeSET m_effects;
    DecalProjectionContext m_context;
};

TEST_F(DecalMaterialType, TheGameMaterialTypeIsUpperCasedBeforeHashing)
{
    Add("metal_ee", "mtl", "dent");
    EXPECT_EQ(Declared("game_material\ntype\nmetal\n\n"), dsSTRID("dent"));
    EXPECT_EQ(Declared("game_material\ntype\nMETAL\n\n"), dsSTRID("dent"));
    EXPECT_EQ(Declared("game_material\ntype\nMeTaL\n\n"), dsSTRID("dent"));
}

TEST_F(DecalMaterialType, TheGameMaterialBlockWinsOverTheEndEffectType)
{
    Add("metal_ee", "mtl", "dent");
    Add("wood_ee", "mtlDEFAULT", "splinter");
    EXPECT_EQ(Declared("end_effect_type\ntype\nwood_ee\n\n"), dsSTRID("splinter"));
    EXPECT_EQ(Declared("game_material\ntype\nmetal\n\nend_effect_type\ntype\nwood_ee\n\n"), dsSTRID("dent"));
    EXPECT_EQ(Declared("end_effect_type\ntype\nwood_ee\n\ngame_material\ntype\nmetal\n\n"), dsSTRID("dent"));
}

TEST_F(DecalMaterialType, EveryMissingPieceDeclaresNull)
{
    const dsSTRID null("null");
    // No entry for the surface and no "default" entry.
    Add("metal_ee", "mtl", "dent");
    EXPECT_EQ(Declared(""), null) << "the texture's end effect stone_ee is not in the set";
    EXPECT_EQ(Declared("game_material\ntype\nstone\n\n"), null);
    EXPECT_EQ(Declared("end_effect_type\ntype\nnever_interned_kind_8731\n\n"), null);
    // An entry whose table does not list the material (and has no default rule).
    Add("stone_ee", "mtlWOOD", "splinter");
    EXPECT_EQ(Declared(""), null);
    // Without end effects (a mark no attack made) every part declares "null".
    m_context.endEffects = nullptr;
    EXPECT_EQ(Declared("game_material\ntype\nmetal\n\n"), null);
    // A part without a base layer.
    m_context.endEffects = &m_effects;
    auto mesh = DecalMesh({{m3dV{0, 0, 0}, m3dV{1, 0, 0}, m3dV{0, 0, 1}}}, "game_material\ntype\nmetal\n\n");
    vidMTL_LAYERS noBase;
    noBase.AddNew(vidMTL_LM, nullptr, -1, nullptr, -1);
    dsSTRID result;
    EXPECT_EQ(GetDeclaredDecalType(noBase, m_context, result, 0, *mesh), null);
}

TEST_F(DecalMaterialType, TheCollectionKeepsPartsDeclaringItsTypeOrNull)
{
    Add("metal_ee", "mtl", "dent");
    for (const auto& [type, kept] : {std::pair{"dent", true}, std::pair{"bullet_hole", false}}) {
        auto wall = DecalMesh({{m3dV{0, 0, 0}, m3dV{1, 0, 0}, m3dV{0, 1, 0}}}, "game_material\ntype\nmetal\n\n");
        m_context.typeId = dsSTRID(type);
        m_context.centre = {0.1f, 0.1f, 0.0f};
        m_context.radius = 0.5f;
        m_context.staticPieces.clear();
        fxCollectDecalObject(m_context, wall.get(), true);
        EXPECT_EQ(!m_context.staticPieces.empty(), kept) << type;
    }
    // With a material id the part's texture material must be that one.
    for (const auto& [material, kept] : {std::pair{"mtlDEFAULT", true}, std::pair{"mtlWOOD", false}}) {
        auto wall = DecalMesh({{m3dV{0, 0, 0}, m3dV{1, 0, 0}, m3dV{0, 1, 0}}}, "game_material\ntype\nmetal\n\n");
        m_context.typeId = dsSTRID("bullet_hole");
        m_context.materialId = MaterialOfHash(sfxSCORCH_CONFIG::HashName(material));
        m_context.staticPieces.clear();
        fxCollectDecalObject(m_context, wall.get(), true);
        EXPECT_EQ(!m_context.staticPieces.empty(), kept) << material;
    }
    m_context.materialId = -1;
    // A surface that declares "null" takes every type.
    auto plain = DecalMesh({{m3dV{0, 0, 0}, m3dV{1, 0, 0}, m3dV{0, 1, 0}}});
    m_context.staticPieces.clear();
    fxCollectDecalObject(m_context, plain.get(), true);
    EXPECT_FALSE(m_context.staticPieces.empty());
}

}   // namespace
