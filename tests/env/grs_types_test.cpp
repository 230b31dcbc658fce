// Grass types and the texture list: the records read at start-up and the
// mesh lookups by alias and by "type.object".
#include "engine/env/grass/grs_types.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/obj/obj_template.h"
#include "tests/env/grs_test_support.h"

namespace {

using GrassTypes = grs_test::GRASS_LEVEL;

TEST_F(GrassTypes, TheRecordsFillTheTableAndASixthTypeIsIgnored)
{
    grsClearTypeTable();
    m_records.files["grass_types"] = "a = { types = [\"x\"] }\nb = { types = [\"y\", \"z\"] }\nc = {}\nd = {}\n"
                                     "e = {}\nsixth = { types = [\"s\"] }\n";
    m_records.files["mtl_grass_incl"] = "materials = { textures = [\"Moss\", \"dirt_02\"] }\n";
    grsLoadTextureList();
    grsLoadTypes();
    const grsTYPE_TABLE& table = grsGetTypeTable();
    ASSERT_EQ(table.count, grsMAX_TYPES);
    EXPECT_STREQ(table.types[1].name.CStr(), "b");
    ASSERT_EQ(table.types[1].aliases.Count(), 2);
    EXPECT_STREQ(table.types[1].aliases[1].CStr(), "z");
    EXPECT_STREQ(table.types[4].name.CStr(), "e");
    EXPECT_EQ(table.types[0].levelIndex, -1);
    // Texture names without regard to case; no others.
    EXPECT_TRUE(grsIsTextureListed("moss"));
    EXPECT_TRUE(grsIsTextureListed("DIRT_02"));
    EXPECT_FALSE(grsIsTextureListed("dirt"));
    EXPECT_FALSE(grsIsTextureListed(nullptr));
}

TEST_F(GrassTypes, MissingRecordsLeaveTheTablesEmpty)
{
    grsClearTypeTable();
    grsLoadTextureList();
    grsLoadTypes();
    EXPECT_EQ(grsGetTypeTable().count, 0);
    EXPECT_EQ(grsGetTypeTable().textureCount, 0);
    EXPECT_EQ(grsFindMesh("blade"), nullptr);
}

TEST_F(GrassTypes, NamesFindMeshesByAliasPrefixAndByTypeAndObject)
{
    // The fixture's type "meadow" has the alias "bl" and the mesh "blade".
    struct CASE {
        const char* name;
        bool found;
    };
    const CASE cases[] = {
        {"blade", true},          // begins with "bl", the whole name is the object
        {"Blade", false},         // aliases compare exactly
        {"bl", false},            // the type is found, no mesh is named "bl"
        {"meadow.blade", true},   // the loaded template's name, then the object
        {"meadow.bla", false},  {"Meadow.blade", false}, {"grass", false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(grsFindMesh(c.name) != nullptr, c.found) << c.name;
    // Parts longer than a name part are cut to it, not read past it: a
    // 63-character cut of "blade" and more is no mesh's name.
    const std::string longObject = "blade" + std::string(200, 'x');
    EXPECT_EQ(grsFindMesh(longObject.c_str()), nullptr);
    EXPECT_EQ(grsFindMesh(("meadow." + longObject).c_str()), nullptr);
    EXPECT_EQ(grsFindMesh((std::string(200, 'm') + ".blade").c_str()), nullptr);
    const grsTYPE_TABLE& table = grsGetTypeTable();
    EXPECT_EQ(table.types[0].levelIndex, 0);
    EXPECT_EQ(table.usedTypes, 1);
    EXPECT_EQ(table.usedMeshes, 1);            // the same mesh found again counts once
    ASSERT_EQ(table.levelMeshes.Count(), 2);   // both blades of the template
    EXPECT_EQ(grsMeshIndex(grsFindMesh("blade")), 0);
    EXPECT_EQ(grsMeshIndex(nullptr), -1);
    // The box of the blade, 0.01 wider on every side: its half diagonal.
    EXPECT_NEAR(table.levelMeshes[0]->radius, 0.5f * std::sqrt(0.12f * 0.12f + 1.02f * 1.02f + 0.02f * 0.02f), 1e-4f);

    grsResetLevel();
    EXPECT_EQ(table.types[0].tpl, nullptr);
    EXPECT_EQ(table.types[0].levelIndex, -1);
    EXPECT_EQ(table.levelMeshes.Count(), 0);
    EXPECT_EQ(table.usedTypes, 0);
    // The dot form needs the template loaded in this level.
    EXPECT_EQ(grsFindMesh("meadow.blade"), nullptr);
}

TEST_F(GrassTypes, ATypeWithoutATemplateFindsNothing)
{
    grsTYPE_TABLE& table = grsGetTypeTable();
    table.types[1].name = "missing";
    table.types[1].aliases.Push("mi");
    table.count = 2;
    EXPECT_EQ(grsFindMesh("mint"), nullptr);
    EXPECT_FALSE(grsLoadType(table.types[1]));
    EXPECT_EQ(table.types[1].levelIndex, -1);
    EXPECT_EQ(table.usedTypes, 0);
}

}   // namespace
