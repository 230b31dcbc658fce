// Compound entities and level compounds: the registration, the level
// compound's description entry, which instances it accepts, the voxel-grid
// key, how instances are grouped into units and how their geometry merges.
#include "engine/physactor/phys_compound.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// A level compound that builds itself as the plain compound does.
class BUILDING_COMPOUND : public entCOMPOUND_LVL {
public:
    // Names the base class outright, so the build of entCOMPOUND runs in place of the one
    // entCOMPOUND_LVL would use.
    bool Build() override { return entCOMPOUND::Build(); }
};

// Holds a level compound that is never built: most tests call its selector or AddInstance
// directly, and only the build test runs the whole path on a compound of its own.
class PhysCompound : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(physRegisterCompound());
        m_compound = new entCOMPOUND_LVL();
        // Since Build is not run, the compound gets its instance and root node by hand, ready for
        // the units that AddInstance makes.
        objINSTANCE* own = m_scene->CreateInstance(m_scene->AllocTemplate(), nullptr);
        own->AdoptTree(m3dOBJECT::Create());
        m_compound->SetInstance(own);
    }
    void TearDown() override
    {
        // The compound goes before the entities whose instances it has gathered.
        delete m_compound;
        for (entENTITY* owner : m_owners)
            delete owner;
        EntityTest::TearDown();
    }
    // Parses the text as the content of a single entry, so ReadParams can be tried without a
    // record on disk.
    static psSECTION Section(const std::string& text)
    {
        psLOADER loader;
        return loader.ParseText(dsSTRING(text.c_str()), "entry", "", "mem");
    }
    // A template of the name: one cube node (with normals when asked) at
    // the origin of its instances.
    objTEMPLATE* Cube(const char* name, bool normals)
    {
        objTEMPLATE* tpl = m_scene->AllocTemplate();
        tpl->name = name;
        m3dOBJECT* cube = m3dOBJECT::Create();
        cube->SetName("cube");
        phystest::FillCube(*cube, m3dV{0, 0, 0});
        // Having a normal array at all is what makes the vertex format differ from the plain cube;
        // the values are not filled in.
        if (normals)
            cube->ResizeNormals(cube->vertexCount);
        tpl->AdoptRoot(cube);
        return tpl;
    }
    // An instance of the template at the position, with an entity of its own.
    objINSTANCE* Placed(objTEMPLATE* tpl, const m3dV& at, bool withEntity = true)
    {
        objINSTANCE* instance = m_scene->CreateInstance(tpl, nullptr);
        instance->SetTemplateName(tpl->name.CStr());
        instance->SetPosition(at);
        // An instance without an entity is needed to test that the selector turns it down. The
        // entities made here are kept in m_owners and deleted in TearDown.
        if (withEntity) {
            auto* owner = new entENTITY();
            owner->SetInstance(instance);
            m_owners.push_back(owner);
        }
        return instance;
    }

    entCOMPOUND_LVL* m_compound = nullptr;
    std::vector<entENTITY*> m_owners;
};

TEST_F(PhysCompound, BothClassesAreRegisteredAndAMissingRecordMakesNone)
{
    BRAND_KIND* brand = iaGetActorBrand();
    ASSERT_NE(brand->FindDesc("compound"), nullptr);
    ASSERT_NE(brand->FindDesc("cmpdLvl"), nullptr);
    // Each class mask has to include its parent's, from level compound to compound to entity, so a
    // check for the parent type also accepts the derived one.
    EXPECT_TRUE(entCOMPOUND_LVL_DESC::s_classMask.Includes(entCOMPOUND_DESC::s_classMask));
    EXPECT_TRUE(entCOMPOUND_DESC::s_classMask.Includes(entity::ClassMask()));
    // No package holds "lvl_compounds" here.
    EXPECT_TRUE(physRegisterCompound());
    // A missing record is no failure: registration, here for the second time, returns true and
    // leaves the list empty.
    EXPECT_EQ(cmpdGetLevelCompounds().Count(), 0);
}

TEST_F(PhysCompound, TheRecordGivesOneLevelCompoundPerEntry)
{
    // The process id keeps test runs going on at the same time apart. A directory left by an
    // earlier pass in the same process is accepted through EEXIST.
    const std::string dir = testing::TempDir() + "/phys_compound_" + std::to_string(getpid());
    ASSERT_TRUE(mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST);
    const std::string file = dir + "/lvl_compounds.ps";
    FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs("rocks = { tplList = [ \"rock\" ]\n voxGrid = { sizeX = 10 } }\n"
               "trees = { tplList = [ \"tree\" \"bush\" ] }\n",
               out);
    std::fclose(out);
    psGetIncludePreprocessor().AddSearchDirectory(dir.c_str(), false);
    cmpdLoadLevelCompounds();
    // The search directory and the file are removed before the first check on the list, because a
    // failing ASSERT returns at once and would leave them behind for later tests.
    psGetIncludePreprocessor().RemoveSearchDirectory(dir.c_str());
    std::remove(file.c_str());
    rmdir(dir.c_str());

    const dsVECTOR<entCOMPOUND_LVL*>& list = cmpdGetLevelCompounds();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_STREQ(list[0]->GetName().CStr(), "rocks");
    EXPECT_EQ(list[0]->GetCellSize().x, 10.0f);
    EXPECT_STREQ(list[1]->GetName().CStr(), "trees");
    EXPECT_EQ(list[1]->GetTemplateList().Count(), 2);
    // The list is global, so the compounds are released here and not left for the next test.
    cmpdReleaseLevelCompounds();
    EXPECT_EQ(cmpdGetLevelCompounds().Count(), 0);
}

TEST_F(PhysCompound, TheEntryKeepsEveryTemplateNameAndTheCellSizes)
{
    std::string names;
    for (int i = 0; i < 20; ++i)
        names += " \"tpl_" + std::to_string(i) + "\"";
    m_compound->ReadParams(Section("tplList = [" + names + " ]\nvoxGrid = { sizeX = 10\n sizeZ = -3 }\n"));
    ASSERT_EQ(m_compound->GetTemplateList().Count(), 20);
    EXPECT_STREQ(m_compound->GetTemplateList()[19].CStr(), "tpl_19");
    EXPECT_EQ(m_compound->GetCellSize().x, 10.0f);
    EXPECT_EQ(m_compound->GetCellSize().y, 2000000.0f);   // missing: one cell
    EXPECT_EQ(m_compound->GetCellSize().z, 2000000.0f);   // negative: one cell
}

TEST_F(PhysCompound, OnlyListedTemplatesWithAnEntityAreAccepted)
{
    objTEMPLATE* rock = Cube("Rock_Big", false);
    objINSTANCE* listed = Placed(rock, {0, 0, 0});
    // Same template and position as the accepted instance, so the lack of an entity is the only
    // reason left to refuse it.
    objINSTANCE* noEntity = Placed(rock, {0, 0, 0}, false);
    objINSTANCE* other = Placed(Cube("tree", false), {0, 0, 0});
    cmpdSELECTOR* selector = m_compound->GetSelector();
    // Without "tplList" nothing is accepted.
    m_compound->ReadParams(Section("voxGrid = { sizeX = 1 }\n"));
    EXPECT_FALSE(selector->Accept(listed));
    m_compound->ReadParams(Section("tplList = [ \"rock_big\" ]\n"));
    EXPECT_TRUE(selector->Accept(listed)) << "the name matches ignoring case";
    EXPECT_FALSE(selector->Accept(noEntity));
    EXPECT_FALSE(selector->Accept(other));
}

TEST_F(PhysCompound, TheKeyIsTheVoxelCellOfThePosition)
{
    m_compound->ReadParams(Section("voxGrid = { sizeX = 10\n sizeY = 10\n sizeZ = 10 }\n"));
    // The number of cells on an axis is the box's length over the cell size, for example 40 / 10 =
    // 4 on x.
    m_compound->SetLevelBox(m3dBOX{{0, 0, 0}, {40, 20, 30}});   // 4 x 2 x 3 cells
    objTEMPLATE* tpl = Cube("rock", false);
    struct CASE {
        m3dV at;
        int32_t key;
    };
    // The key counts z fastest, then y, then x: with 2 cells on y and 3 on z it is x * 6 + y * 3 +
    // z. The position 35, 15, 25 lies in cell 3, 1, 2 and gives 18 + 3 + 2 = 23.
    const CASE cases[] = {
        {{5, 5, 5}, 0},        {{5, 5, 15}, 1}, {{5, 15, 5}, 3}, {{15, 5, 5}, 6}, {{35, 15, 25}, 23},   // the last cell
        {{-50, -5, -1}, 0},      // below the grid: clamped to 0
        {{500, 500, 500}, 23},   // beyond it: the last cell
    };
    for (const CASE& c : cases)
        EXPECT_EQ(m_compound->GetSelector()->Key(Placed(tpl, c.at)), c.key) << c.at.x << " " << c.at.y;
}

TEST_F(PhysCompound, AGridTooFineForItsKeysIsMadeCoarser)
{
    // 4000 x 2000 x 1000 cells of 1 would give keys past the 32-bit range.
    m_compound->ReadParams(Section("voxGrid = { sizeX = 1\n sizeY = 1\n sizeZ = 1 }\n"));
    // This makes 8,000,000,000 cells, while a signed 32-bit key ends at 2,147,483,647.
    m_compound->SetLevelBox(m3dBOX{{0, 0, 0}, {4000, 2000, 1000}});
    objTEMPLATE* tpl = Cube("rock", false);
    const int32_t first = m_compound->GetSelector()->Key(Placed(tpl, {0.5f, 0.5f, 0.5f}));
    const int32_t last = m_compound->GetSelector()->Key(Placed(tpl, {3999.5f, 1999.5f, 999.5f}));
    EXPECT_EQ(first, 0);
    // The size of the coarser cells is left open. The keys must still rise from the first corner
    // to the last, and must still tell the two ends of the z axis apart.
    EXPECT_GT(last, first);
    EXPECT_NE(m_compound->GetSelector()->Key(Placed(tpl, {0.5f, 0.5f, 999.5f})), first);
}

TEST_F(PhysCompound, DifferentVertexFormatsInOneCellMakeTwoUnitsOfOneKey)
{
    m_compound->ReadParams(Section("tplList = [ \"plain\" \"lit\" ]\n"));
    m_compound->SetLevelBox(m3dBOX{{0, 0, 0}, {100, 100, 100}});
    cmpdSELECTOR& selector = *m_compound->GetSelector();
    m_compound->AddInstance(selector, Placed(Cube("plain", false), {1, 0, 0}));
    m_compound->AddInstance(selector, Placed(Cube("lit", true), {3, 0, 0}));
    // The newest unit holds normals, so this instance has to go back to the first one. It comes
    // from another template than the first plain cube, which shows that the format decides and not
    // the template.
    m_compound->AddInstance(selector, Placed(Cube("plain", false), {5, 0, 0}));
    const dsVECTOR<cmpdUNIT*>& units = m_compound->GetUnits();
    ASSERT_EQ(units.Count(), 2);
    // No voxGrid is given, so the whole level is one cell and both units share its key. A key
    // alone therefore does not identify a unit.
    EXPECT_EQ(units[0]->GetKey(), units[1]->GetKey());
    EXPECT_STREQ(units[0]->GetObject()->GetName(), "unit_0");
    EXPECT_STREQ(units[1]->GetObject()->GetName(), "unit_1");
    EXPECT_EQ(units[0]->GetInstanceCount(), 2);
    EXPECT_EQ(units[1]->GetInstanceCount(), 1);
    EXPECT_EQ(units[0]->GetVertexCount(), 16);
}

TEST_F(PhysCompound, TheSecondObjectsFacesFollowTheFirstsVertices)
{
    m_compound->ReadParams(Section("tplList = [ \"rock\" ]\n"));
    cmpdSELECTOR& selector = *m_compound->GetSelector();
    objTEMPLATE* tpl = Cube("rock", false);
    m_compound->AddInstance(selector, Placed(tpl, {0, 0, 0}));
    m_compound->AddInstance(selector, Placed(tpl, {10, 0, 0}));
    ASSERT_EQ(m_compound->GetUnits().Count(), 1);
    m3dOBJECT* unit = m_compound->GetUnits()[0]->GetObject();
    // Each cube brings 12 faces and 8 vertices.
    ASSERT_EQ(unit->faceCount, 24);
    ASSERT_EQ(unit->vertexCount, 16);
    // Faces 12 to 23 come from the second cube. Their indices are moved up by the 8 vertices
    // already present; without that they would point at the first cube.
    for (int32_t f = 12; f < 24; ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_GE(unit->GetFaceVertexIndex(f, k), 8) << f;
    // In world space: the second cube's vertices lie at x 10 to 11.
    m3dV v;
    // Vertex 9 is the second cube's vertex 1, at x 1 in the cube itself; the instance's position
    // adds 10.
    ASSERT_TRUE(unit->GetVertex(9, v));
    EXPECT_NEAR(v.x, 11.0f, 1e-5f);
}

TEST_F(PhysCompound, AUnitThatWouldPassItsVertexLimitGivesWayToANewOne)
{
    m_compound->ReadParams(Section("tplList = [ \"rock\" ]\n"));
    cmpdSELECTOR& selector = *m_compound->GetSelector();
    objTEMPLATE* tpl = Cube("rock", false);
    m_compound->AddInstance(selector, Placed(tpl, {0, 0, 0}));
    // A reference to the unit itself, not to its slot in the list, so it stays good when a second
    // unit is added.
    cmpdUNIT& first = *m_compound->GetUnits()[0];
    // A unit already holding all but 4 of its vertices.
    first.GetObject()->ResizePositions(cmpdUNIT_MAX_VERTICES - 4);
    // The cube's 8 vertices don't fit into the 4 that remain, so the unit is refused although its
    // key and format match.
    EXPECT_FALSE(selector.Compatible(first, Placed(tpl, {2, 0, 0})));
    m_compound->AddInstance(selector, Placed(tpl, {2, 0, 0}));
    ASSERT_EQ(m_compound->GetUnits().Count(), 2);
    // The new unit covers the same cell and so has the same key; the full one stays in the list.
    EXPECT_EQ(m_compound->GetUnits()[1]->GetKey(), first.GetKey());
    EXPECT_EQ(m_compound->GetUnits()[1]->GetVertexCount(), 8);
}

TEST_F(PhysCompound, BuildGathersTheSceneAndReleaseTakesItAway)
{
    BUILDING_COMPOUND compound;
    compound.SetName(dsSTRING("rocks"));
    compound.ReadParams(Section("tplList = [ \"rock\" ]\n"));
    objTEMPLATE* tpl = Cube("rock", false);
    Placed(tpl, {0, 0, 0});
    Placed(tpl, {4, 0, 0});
    Placed(Cube("tree", false), {8, 0, 0});
    // Nothing was added by hand and no instance was set: Build makes its own instance and finds
    // the two rocks in the scene, leaving out the tree.
    ASSERT_TRUE(compound.Build());
    objINSTANCE* own = compound.GetInstance();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->GetFlags() & 0x200000u);
    ASSERT_EQ(compound.GetUnits().Count(), 1);
    const cmpdUNIT& unit = *compound.GetUnits()[0];
    EXPECT_EQ(unit.GetInstanceCount(), 2);
    EXPECT_EQ(unit.GetObject()->parent, own->GetRootObject());
    // The unit can be found by name, so the object table was rebuilt after the units were attached
    // to the root.
    EXPECT_EQ(own->FindObject("unit_0"), unit.GetObject());
    // Finished: the renderer draws it and computes its views; the nodes'
    // render records are to be made again.
    EXPECT_TRUE(own->GetFlags2() & objINST2_IN_RENDER_SET);
    EXPECT_TRUE(own->GetFlags2() & objINST2_VIEW_SET);
    // Compared with the full mask because both bits must be set; a plain test for non-zero would
    // pass with just one.
    EXPECT_EQ(own->GetFlags() & 0x4800u, 0x4800u);
    EXPECT_EQ(unit.GetObject()->stateFlags & 0x700u, 0u);
    // The box covers both positions and the merged geometry.
    EXPECT_LE(unit.GetUnitBox().min.x, 0.0f);
    // The second cube starts at x 4 and is 1 wide, so the box has to reach 5; covering just the
    // positions would stop it at 4.
    EXPECT_GE(unit.GetUnitBox().max.x, 5.0f);
    // The pointer and reference taken above belong to the built state, so they are not used past
    // this call.
    compound.Release();
    EXPECT_EQ(compound.GetInstance(), nullptr);
    EXPECT_EQ(compound.GetUnits().Count(), 0);
}

}   // namespace
