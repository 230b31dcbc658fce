// The property blocks of a template's objects turned into flag bits.
#include <gtest/gtest.h>

#include <string>

#include "engine/level/gs_level_object_flags.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"

namespace {

// A root with two children, the first of them with geometry.
struct TREE {
    // The text goes on the root alone, so a bit that a case finds on a child has come down from a
    // block of the root.
    explicit TREE(const std::string& text)
    {
        root->properties = dsSTRING(text.c_str());
        first->CreateGeometry();
        root->AddChild(first);
        root->AddChild(second);
    }
    ~TREE() { m3dOBJECT::DeleteTree(root); }
    // Member initializers run before the constructor's body, so the three nodes exist by the time
    // it fills and links them.
    m3dOBJECT* root = m3dOBJECT::Create();
    m3dOBJECT* first = m3dOBJECT::Create();
    m3dOBJECT* second = m3dOBJECT::Create();
};

}   // namespace

// The block call writes the two collision words on the object it is given and leaves those of the
// children at 0. gsLevelApplyObjectFlags, tested last in this file, gives them to a child without
// text as well.
TEST(LevelObjectFlags, ARootWithoutTextGetsOnlyTheDefaultCollisionBits)
{
    TREE tree("");
    gsApplyObjectPropertyBlocks(tree.root);
    EXPECT_EQ(tree.root->flags64[0], 0x4000FBFu);
    EXPECT_EQ(tree.root->flags64[1], 0xC0u);
    EXPECT_EQ(tree.root->flags, 0u);
    EXPECT_EQ(tree.root->hideFlags, 0u);
    EXPECT_EQ(tree.root->stateFlags, 0u);
    EXPECT_EQ(tree.first->flags64[0], 0u);
    EXPECT_EQ(tree.second->flags64[1], 0u);
}

// Tree blocks reach every node, root blocks the root alone.
TEST(LevelObjectFlags, BlocksMarkTheTreeOrTheRoot)
{
    // An empty line in a text ends one block and starts the next; inside a block a key's line is
    // followed by its value's. So "is_hierarchical" with 1 turns the root's 0x20 of
    // "lighting_lm_dont_apply" into one for the children too. The last text is one letter longer
    // than a block's name and must set nothing.
    const struct {
        const char* text;
        // A pointer to member cannot name one element of the flags64 array. Rows with null
        // therefore only run the call; their two texts are checked on the tree after the loop.
        uint32_t m3dOBJECT::*word;   // null: the render word
        uint32_t rootBits;
        uint32_t childBits;
    } cases[] = {
        {"cdt_cdtbox_static\n", &m3dOBJECT::hideFlags, 0x1008, 0x1008},
        {"cdt_cdtbox_static\n\ncdt_cdtbox_anim\n", &m3dOBJECT::hideFlags, 0x1008, 0x1008},
        {"cdt_cdtbox_anim\n", &m3dOBJECT::hideFlags, 0x1008, 0x1008},
        {"ai_shoot_through\n", nullptr, 0, 0},
        {"lighting_block_lights\n", nullptr, 0, 0},
        {"domain\ntype\ntrigger\n", &m3dOBJECT::flags, 0x160, 0x160},
        {"lighting_lm_dont_apply\n", &m3dOBJECT::flags, 0x20, 0},
        {"lighting_lm_dont_apply\nis_hierarchical\n1\n", &m3dOBJECT::flags, 0x20, 0x20},
        {"visibility_invisible_in_mirror\nis_hierarchical\n1\n", &m3dOBJECT::hideFlags, 0x100, 0x100},
        {"decal\n", &m3dOBJECT::flags, 0x4000000, 0},
        {"lod_distance_anim\n", &m3dOBJECT::flags, 0x800, 0x800},
        {"export_force_animobj\nis_rotation_only\n1\n", &m3dOBJECT::flags, 0x20000000, 0},
        {"shading_zpass_onlyx\n", &m3dOBJECT::flags, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TREE tree(c.text);
        gsApplyObjectPropertyBlocks(tree.root);
        if (c.word) {
            // The whole word is compared, so a stray extra bit fails the case too.
            EXPECT_EQ(tree.root->*c.word, c.rootBits);
            EXPECT_EQ(tree.first->*c.word, c.childBits);
            EXPECT_EQ(tree.second->*c.word, c.childBits);
        }
    }
    TREE shoot("ai_shoot_through\n\nlighting_block_lights\n\nshading_distortion_only\n");
    gsApplyObjectPropertyBlocks(shoot.root);
    // The mask drops the default 0xC0 that the root has in this word. The child has no defaults
    // here, so its word is compared whole: 0x2 came down, 0x8 stayed on the root.
    EXPECT_EQ(shoot.root->flags64[1] & 0xFu, 0x2u | 0x8u);
    EXPECT_EQ(shoot.second->flags64[1], 0x2u);
    EXPECT_EQ(shoot.root->stateFlags, 0x4000);
    EXPECT_EQ(shoot.second->stateFlags, 0);
}

TEST(LevelObjectFlags, ConstantColourIsPackedAlphaFirst)
{
    TREE tree("shading_constant_color\ncolor\n255 128 0 64\n");
    gsApplyObjectPropertyBlocks(tree.root);
    ASSERT_NE(tree.first->geom, nullptr);
    // The fourth number is the top byte and the others follow in order: 64, 255, 128, 0 give 40 FF
    // 80 00. It is read from the child because this root has no geometry.
    EXPECT_EQ(tree.first->geom->constantColor, 0x40FF8000u);

    TREE noColour("shading_constant_color\nother\n1\n");
    gsApplyObjectPropertyBlocks(noColour.root);
    EXPECT_EQ(noColour.first->geom->constantColor, 0xFFFFFFFFu);
}

TEST(LevelObjectFlags, ForceAnimObjectWithoutRotationOnlyClearsTheBit)
{
    TREE tree("export_force_animobj\n");
    // The bit is set beforehand to show that the block takes it away, while the unrelated 0x1
    // stays.
    tree.root->flags = 0x20000000u | 0x1u;
    gsApplyObjectPropertyBlocks(tree.root);
    EXPECT_EQ(tree.root->flags, 0x1u);
}

TEST(LevelObjectFlags, TemplatesAreMarkedAppliedAndForDomains)
{
    EXPECT_FALSE(gsLevelApplyObjectFlags(nullptr));
    objTEMPLATE tpl;
    auto* root = m3dOBJECT::Create();
    auto* domain = m3dOBJECT::Create();
    domain->CreateGeometry();
    // The domain block sits on a child, so the template's mark shows that objects below the root
    // are looked at.
    domain->properties = "domain\ntype\nwater\n";
    root->AddChild(domain);
    tpl.AdoptRoot(root);
    ASSERT_TRUE(gsLevelApplyObjectFlags(&tpl));
    EXPECT_EQ(tpl.flags & (gsTPL_FLAGS_APPLIED | gsTPL_CONTAINS_DOMAINS), gsTPL_FLAGS_APPLIED | gsTPL_CONTAINS_DOMAINS);

    objTEMPLATE plain;
    plain.AdoptRoot(m3dOBJECT::Create());
    ASSERT_TRUE(gsLevelApplyObjectFlags(&plain));
    EXPECT_EQ(plain.flags & gsTPL_CONTAINS_DOMAINS, 0u);
}

// A template's objects below its root collide as their own texts say, with
// every type when they have none; a tree block of the root adds to that.
TEST(LevelObjectFlags, TemplateObjectsBelowTheRootGetTheirCollisionTypes)
{
    objTEMPLATE tpl;
    auto* root = m3dOBJECT::Create();
    root->properties = "cdt_look_trigger_geometry\n";
    auto* piece = m3dOBJECT::Create();
    auto* off = m3dOBJECT::Create();
    off->properties = "cdt_no_collision\n";
    root->AddChild(piece);
    root->AddChild(off);
    tpl.AdoptRoot(root);
    ASSERT_TRUE(gsLevelApplyObjectFlags(&tpl));
    // The root's tree block adds 0x80000000 to what each child's own text gave: the defaults for
    // the piece, nothing for the one without collision.
    EXPECT_EQ(piece->flags64[0], 0x4000FBFu | 0x80000000u);
    EXPECT_EQ(piece->flags64[1], 0xC0u);
    EXPECT_EQ(off->flags64[0], 0x80000000u);
    EXPECT_EQ(off->flags64[1], 0u);
    EXPECT_NE(off->hideFlags & m3dHIDE_COLLISION_OFF, 0u);
}
