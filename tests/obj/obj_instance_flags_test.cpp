// The collision and visibility switches of instances: parameter keys, the
// "ANIM_PROP" sub-section, property-text blocks, a template with and
// without collision parts, and the grid entry that follows.
#include <gtest/gtest.h>

#include "engine/colgeom/cdt_mesh.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_grid.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_loader.h"

namespace {

// The loader lives only for this call, so the section it returns has to stand on its own once the
// loader is gone.
psSECTION FlSection(const char* text)
{
    psLOADER loader;
    return loader.ParseText(dsSTRING(text), "params", "", "mem");
}

class InstanceFlagsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bounds = {{20, 20, 20}, {280, 40, 280}};
        m_scene.SetBounds(&m_bounds);
        // The bounds have to be set first, because a scene without level bounds refuses to build
        // its grids. A failed assertion here also keeps the test body from running.
        ASSERT_TRUE(m_scene.BuildInstanceGrid());
        m_solid = m_scene.AllocTemplate();
        m_solid->bounds = {{0, 0, 0}, {1, 1, 1}};
        m_solid->collisionMeshes.Push(new cdtMESH());
        // Same box as m_solid but with no mesh, so any difference between the two comes from the
        // collision parts and not from the bounds.
        m_ghost = m_scene.AllocTemplate();
        m_ghost->bounds = {{0, 0, 0}, {1, 1, 1}};
        // No shape records yet: its shapes are made from its physics data
        // (here its section's "isExactCDT"), as a body asset's are.
        m_exact = m_scene.AllocTemplate();
        m_exact->bounds = {{0, 0, 0}, {1, 1, 1}};
        m_exact->script = FlSection("ANIM_PROP = { isExactCDT = 1 }\n");
        m_unshaped = m_scene.AllocTemplate();
        m_unshaped->bounds = {{0, 0, 0}, {1, 1, 1}};
        m_unshaped->script = FlSection("ANIM_PROP = { isExactCDT = 1 }\n");
        // This flag is the one difference from m_exact: it overrules the section's request for
        // shapes, so the template never collides.
        m_unshaped->flags |= objTPL_NO_SHAPES;
    }

    // Puts an instance at the spot that Filed() searches and runs the flag step on it. The
    // parameters and text go in before ApplyPropertyFlags(), which works from them. A null params
    // leaves the instance without a section of its own, which lets the template's section take
    // effect.
    objINSTANCE* Place(objTEMPLATE* tpl, const char* params, const char* text)
    {
        objINSTANCE* inst = m_scene.CreateInstance(tpl, nullptr);
        inst->SetPosition({100.0f, 30.0f, 100.0f});
        if (params)
            inst->SetParams(FlSection(params));
        inst->SetPropertyText(dsSTRING(text));
        // A marker value: if the flag step turns collision on, the groups become cdtGROUP_DEFAULT,
        // otherwise 0x80 is still there afterwards.
        inst->SetGroups(0x80);
        inst->ApplyPropertyFlags();
        return inst;
    }

    // Tells whether a query finds the instance, which tests the grid entry itself and not just the
    // flags.
    bool Filed(const objINSTANCE* inst)
    {
        // Marked instances enter the grid only on a refresh, so a query made before it would miss
        // a new one.
        m_scene.RefreshInstanceGrid();
        cgmGRID_RESULT_LIST r(64);
        // Place() puts a unit box at 100..101, 30..31, 100..101, and this box leaves a margin of
        // one or more on each side. QueryBox() returns false when the result is cut short, so the
        // expectation also guards against a missing slot that merely did not fit into the 64.
        EXPECT_TRUE(m_scene.GetInstanceGrids()->QueryBox({{99, 29, 99}, {102, 32, 102}}, r, nullptr));
        for (int i = 0; i < r.count; ++i)
            if (r.items[i] == inst->GetSlot())
                return true;
        return false;
    }

    objSCENE m_scene;
    m3dBOX m_bounds{};
    objTEMPLATE* m_solid = nullptr;
    objTEMPLATE* m_ghost = nullptr;
    objTEMPLATE* m_exact = nullptr;
    objTEMPLATE* m_unshaped = nullptr;
};

TEST_F(InstanceFlagsTest, CollisionState)
{
    struct CASE {
        const char* what;
        objTEMPLATE* tpl;
        const char* params;
        const char* text;
        bool collides;
    };
    // The table sits inside the test because it copies the fixture's template pointers, which are
    // null until SetUp() has run. The text rows use a template that collides by itself, so the
    // text alone turns collision off; in the third of them the keyword stands in a second block,
    // after a blank line. The template rows leave text and parameters empty, so the template alone
    // decides.
    const CASE cases[] = {
        {"plain", m_solid, nullptr, "", true},
        {"cdt_on_none", m_solid, nullptr, "cdt_on_none\n", false},
        {"cdt_off_all", m_solid, nullptr, "cdt_off_all\n", false},
        {"cdt_no_collision", m_solid, nullptr, "other\n\ncdt_no_collision\n", false},
        {"template without collision parts", m_ghost, nullptr, "", false},
        {"template whose shapes are still to be made", m_exact, nullptr, "", true},
        {"template that never gets shapes", m_unshaped, nullptr, "", false},
        // The key turns collision off first; the last step decides.
        {"ANIM_ST_IGNORE_CDT_ALWAYS", m_solid, "ANIM_PROP = { ANIM_ST_IGNORE_CDT_ALWAYS = 1 }\n", "", true},
    };
    for (const CASE& c : cases) {
        objINSTANCE* inst = Place(c.tpl, c.params, c.text);
        // The flag means "off", hence the comparison with zero. Flag, grid entry and groups are
        // checked together because they must agree: "plain" ends with the flag clear, a grid entry
        // and the default groups, "cdt_on_none" with the flag set, no entry and 0x80.
        EXPECT_EQ((inst->GetFlags() & cdtINST_COLLISION_OFF) == 0, c.collides) << c.what;
        EXPECT_EQ(Filed(inst), c.collides) << c.what;
        EXPECT_EQ(inst->GetGroups(), c.collides ? cdtGROUP_DEFAULT : 0x80u) << c.what;
        // Every case uses the same position, so the instance is taken out before the next one is
        // placed.
        m_scene.RemoveInstance(inst);
    }
}

TEST_F(InstanceFlagsTest, VisibilityAndMarks)
{
    struct CASE {
        const char* what;
        const char* params;
        const char* text;
        uint32_t flags;
        uint32_t flags2;
    };
    // The value of a key counts, not its presence: isExcludePVS = 0 sets nothing. The place counts
    // too: isExcludeMirror is read at the top level of the parameters, the other keys inside
    // ANIM_PROP. The last row spreads over both flag words, one bit in the first and three in the
    // second.
    const CASE cases[] = {
        {"isExcludePVS", "ANIM_PROP = { isExcludePVS = 1 }\n", "", cdtINST_EXCLUDE_PVS, 0},
        {"visibility block", nullptr, "visibility_ignore_pvs_system\n", cdtINST_EXCLUDE_PVS, 0},
        {"isExcludePVS 0", "ANIM_PROP = { isExcludePVS = 0 }\n", "", 0, 0},
        {"mirror", "isExcludeMirror = 1\n", "", cdtINST_EXCLUDE_MIRROR, 0},
        {"mirror inside ANIM_PROP is not read", "ANIM_PROP = { isExcludeMirror = 1 }\n", "", 0, 0},
        {"the rest of ANIM_PROP",
         "ANIM_PROP = { isExcludeCDT = 1\n isUpdatePVS = 1\n isPvsUseRootPos = 1\n isUpdateLSET = 1 }\n", "",
         cdtINST_EXCLUDE_CDT, cdtINST2_UPDATE_PVS | cdtINST2_PVS_ROOT_POS | cdtINST2_UPDATE_LSET},
    };
    // The flag words hold other bits as well, such as the collision switch, so only these are
    // compared. Since the whole masked value is compared, a watched bit set by mistake fails a
    // case just as a missing one does.
    const uint32_t watched = cdtINST_EXCLUDE_PVS | cdtINST_EXCLUDE_MIRROR | cdtINST_EXCLUDE_CDT;
    const uint32_t watched2 = cdtINST2_UPDATE_PVS | cdtINST2_PVS_ROOT_POS | cdtINST2_UPDATE_LSET;
    for (const CASE& c : cases) {
        objINSTANCE* inst = Place(m_solid, c.params, c.text);
        EXPECT_EQ(inst->GetFlags() & watched, c.flags) << c.what;
        EXPECT_EQ(inst->GetFlags2() & watched2, c.flags2) << c.what;
        m_scene.RemoveInstance(inst);
    }
}

TEST_F(InstanceFlagsTest, TemplateSectionWhenTheInstanceHasNone)
{
    // Changing the shared template is harmless to the other tests, since GoogleTest builds a new
    // fixture for each one.
    m_solid->script = FlSection("ANIM_PROP = { isExcludePVS = 1 }\n");
    objINSTANCE* inst = Place(m_solid, nullptr, "");
    EXPECT_TRUE(inst->GetFlags() & cdtINST_EXCLUDE_PVS);
    // Once the instance has a section of its own, that one is returned. The default of 0 differs
    // from the stored 2, so a key that was not found could not pass.
    inst->SetParams(FlSection("other = 2\n"));
    EXPECT_EQ(inst->GetParamSection().GetIntDef("other", 0), 2);
}

TEST_F(InstanceFlagsTest, TheSkinPartBitSetIsMadeOnceAndKeepsOnlyItsOwnBits)
{
    objINSTANCE* inst = Place(m_ghost, nullptr, "");
    EXPECT_FALSE(inst->HasSkinPartBits());
    inst->SetSkinPartBit(3, true);
    EXPECT_FALSE(inst->GetSkinPartBit(3)) << "no set: nothing is stored";
    inst->EnsureSkinPartBits(40);
    // A second call with a smaller size must neither shrink the set nor make a new one.
    inst->EnsureSkinPartBits(8);
    ASSERT_TRUE(inst->HasSkinPartBits());
    EXPECT_EQ(inst->GetSkinPartBitCount(), 40) << "the first size stays";
    struct CASE {
        int32_t index;
        bool stored;
    };
    // The indices are the edges of a 40-bit set: 0 and 39 are the first and last valid ones, 31
    // and 32 lie on either side of a 32-bit boundary, and 40 and -1 are just outside. Writes
    // outside the range are ignored and reads there give false.
    for (const CASE& c :
         {CASE{0, true}, CASE{31, true}, CASE{32, true}, CASE{39, true}, CASE{40, false}, CASE{-1, false}}) {
        SCOPED_TRACE(c.index);
        inst->SetSkinPartBit(c.index, true);
        EXPECT_EQ(inst->GetSkinPartBit(c.index), c.stored);
        inst->SetSkinPartBit(c.index, false);
        EXPECT_FALSE(inst->GetSkinPartBit(c.index));
    }
    objINSTANCE* none = Place(m_ghost, nullptr, "");
    // A negative size counts as zero, yet the set still exists afterwards, so having a set does
    // not mean that it has room for a bit.
    none->EnsureSkinPartBits(-5);
    EXPECT_TRUE(none->HasSkinPartBits());
    EXPECT_EQ(none->GetSkinPartBitCount(), 0);
}

TEST_F(InstanceFlagsTest, StateByteBitsAreSetAndClearedKeepingTheOthers)
{
    objINSTANCE* inst = Place(m_ghost, nullptr, "");
    // SetVisState() writes the whole byte, SetVisStateBits() only the bits it is given. The byte
    // goes from CAMERA0 to both bits, then to NEAR_BODY alone, then to 0.
    inst->SetVisState(objVIS_CAMERA0);
    inst->SetVisStateBits(objVIS_NEAR_BODY, true);
    EXPECT_EQ(inst->GetVisState(), objVIS_CAMERA0 | objVIS_NEAR_BODY);
    inst->SetVisStateBits(objVIS_CAMERA0, false);
    EXPECT_EQ(inst->GetVisState(), objVIS_NEAR_BODY);
    inst->SetVisStateBits(objVIS_NEAR_BODY, false);
    EXPECT_EQ(inst->GetVisState(), 0);
}

}   // namespace
