// The scene preparation of level objects: texture animations from their
// property texts, light sets, billboard bits, the sort bias and the level
// object's instance operations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/level/gs_level_object_flags.h"
#include "engine/level/gs_level_object_prep.h"
#include "engine/level/lvl_template_library.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light_sample.h"
#include "engine/obj/obj_tex_anim.h"

namespace {

// A root with geometry and two children, the first of them with geometry.
struct PREP_TREE {
    // Unlike the second child, the root and the first one have geometry, which holds the texture
    // offsets, sort bias and light samples checked below.
    explicit PREP_TREE(const std::string& text, const std::string& firstText = "")
    {
        root->properties = dsSTRING(text.c_str());
        first->properties = dsSTRING(firstText.c_str());
        root->CreateGeometry();
        first->CreateGeometry();
        root->AddChild(first);
        root->AddChild(second);
    }
    ~PREP_TREE() { m3dOBJECT::DeleteTree(root); }
    m3dOBJECT* root = m3dOBJECT::Create();
    m3dOBJECT* first = m3dOBJECT::Create();
    m3dOBJECT* second = m3dOBJECT::Create();
};

// There is no "cycle_time" here, and the text ends inside its block: a test completes it by
// appending more keys. An empty line in between would put them in another block.
const char* const kPrepFrame = "anim_frame_base_texture\nnumber_of_rows\n2\nnumber_of_columns\n4\n";

}   // namespace

TEST(LevelObjectPrep, EmptyTextGivesTheDefaultWordsAndNoAnimation)
{
    PREP_TREE tree("");
    // With false only the given object is handled; the recursive form is in the next test.
    gsApplyObjectPropertyFlags(tree.root, false);
    EXPECT_EQ(tree.root->flags64[0], 0x4000FBFu);
    EXPECT_EQ(tree.root->flags64[1], 0xC0u);
    EXPECT_EQ(gsCreateObjectTextureAnimations(tree.root), 0);
    EXPECT_EQ(texCountAnimations(tree.root), 0);
}

TEST(LevelObjectPrep, RecursiveFlagsReachEveryObjectByItsOwnText)
{
    PREP_TREE tree("ai_shoot_through\n", "decal\n");
    gsApplyObjectPropertyFlags(tree.root, true);
    // Masked, since the same word also holds the default 0xC0.
    EXPECT_EQ(tree.root->flags64[1] & 0x2u, 0x2u);
    EXPECT_EQ(tree.first->flags & 0x4000000u, 0x4000000u);
    EXPECT_EQ(tree.second->flags64[0], 0x4000FBFu);   // no text of its own
}

// Without "number_of_frames" the plain kind takes rows times columns, 2 x 4 = 8; with it, the
// given 5 wins. The random kind makes no animation from rows and columns alone.
TEST(LevelObjectPrep, FrameAnimationsNeedTheirKeys)
{
    struct CASE {
        std::string text;
        int32_t made;
        int32_t frames;
        float cycle;
    } cases[] = {
        {kPrepFrame, 0, 0, 0.0f},                                      // no "cycle_time"
        {std::string(kPrepFrame) + "cycle_time\n1.5\n", 1, 8, 1.5f},   // rows x columns
        {std::string(kPrepFrame) + "cycle_time\n2\nnumber_of_frames\n5\n", 1, 5, 2.0f},
        // The random kind needs its frame count.
        {"anim_frame_random_base_texture\nnumber_of_rows\n2\nnumber_of_columns\n2\ncycle_time\n1\n", 0, 0, 0.0f},
        {"anim_frame_random_base_texture\nnumber_of_rows\n2\nnumber_of_columns\n2\nnumber_of_frames\n3\n"
         "cycle_time\n1\n",
         1, 3, 1.0f},
    };
    for (const CASE& c : cases) {
        PREP_TREE tree(c.text);
        EXPECT_EQ(gsCreateObjectTextureAnimations(tree.root), c.made) << c.text;
        // A dynamic_cast of a null pointer gives null, so a tree without an animation needs no
        // check of its own. An animation of another class would give null as well and fail the
        // rows that expect one.
        auto* anim = dynamic_cast<texFRAME_ANIM*>(texFirstAnimation(tree.root));
        ASSERT_EQ(anim != nullptr, c.made == 1) << c.text;
        if (!anim)
            continue;
        EXPECT_EQ(anim->GetRecord().frameCount, c.frames) << c.text;
        EXPECT_NEAR(anim->GetRecord().cycleTime, c.cycle, 1e-6f) << c.text;
    }
}

TEST(LevelObjectPrep, FrameAnimationWalksTheSheetRowByRow)
{
    texFRAME_ANIM anim;
    // Two rows of four columns in 2 seconds make 8 frames of 0.25 seconds each. At 1.2 the frame
    // is 4, the first of the second row, so the offset is (0, 0.5). At 3.9 the cycle has wrapped
    // to 1.9, which is frame 7: column 3 of row 1, offset (0.75, 0.5).
    texSetupFrameAnim(anim, texFRAME_RECORD{0, 2, 4, 2.0f, 0.0f, -1});
    struct CASE {
        float t;
        int32_t frame;
        float u, v;
    } cases[] = {{0.0f, 0, 0.0f, 0.0f}, {0.3f, 1, 0.25f, 0.0f}, {1.2f, 4, 0.0f, 0.5f}, {3.9f, 7, 0.75f, 0.5f}};
    for (const CASE& c : cases) {
        EXPECT_EQ(anim.FrameAt(c.t), c.frame) << c.t;
        const m3dV2 offset = anim.OffsetAt(c.t);
        EXPECT_NEAR(offset.u, c.u, 1e-5f) << c.t;
        EXPECT_NEAR(offset.v, c.v, 1e-5f) << c.t;
    }
}

// The U and V blocks end up in one texUV_SCROLL, so a text with both counts as one animation. A
// missing U block leaves the U speed at 0, but one that is there without "scroll_speed" stops the
// V block too.
TEST(LevelObjectPrep, UvScrollTakesBothBlocksOrNone)
{
    const std::string u = "anim_uv_translate_u_base_texture\nscroll_speed\n0.5\ninitial_offset\n0.25\n";
    const std::string v = "anim_uv_translate_v_base_texture\nscroll_speed\n-0.2\n";
    struct CASE {
        std::string text;
        bool made;
        float speedU, speedV, offsetU;
    } cases[] = {
        {u + "\n" + v, true, 0.5f, -0.2f, 0.25f},
        {v, true, 0.0f, -0.2f, 0.0f},
        // A U block without its speed suppresses a valid V block.
        {"anim_uv_translate_u_base_texture\ninitial_offset\n0.5\n\n" + v, false, 0, 0, 0},
        // Speeds under 1e-6 make none, offsets or not.
        {"anim_uv_translate_u_base_texture\nscroll_speed\n0.0000001\ninitial_offset\n0.5\n\n"
         "anim_uv_translate_v_base_texture\nscroll_speed\n0\ninitial_offset\n0.5\n",
         false, 0, 0, 0},
        // Text that is no number converts as 0.
        {"anim_uv_translate_u_base_texture\nscroll_speed\nfast\n", false, 0, 0, 0},
    };
    for (const CASE& c : cases) {
        PREP_TREE tree(c.text);
        // The return value is the number of animations made, so 0 is the expected answer for a
        // refused text.
        EXPECT_EQ(gsCreateObjectTextureAnimations(tree.root), c.made ? 1 : 0) << c.text;
        auto* scroll = dynamic_cast<texUV_SCROLL*>(texFirstAnimation(tree.root));
        ASSERT_EQ(scroll != nullptr, c.made) << c.text;
        if (!scroll)
            continue;
        EXPECT_NEAR(scroll->GetSpeed().u, c.speedU, 1e-6f);
        EXPECT_NEAR(scroll->GetSpeed().v, c.speedV, 1e-6f);
        EXPECT_NEAR(scroll->GetInitialOffset().u, c.offsetU, 1e-6f);
        // The update moves the geometry's first texture set, kept in [0, 1).
        texANIMATOR::SetClock(2.0f);
        scroll->Update();
        // For the first case U is 0.25 + 0.5 x 2 = 1.25, wrapped to 0.25. V is -0.4, wrapped to
        // 0.6. The added 10 keeps the argument of fmod positive; fmod keeps the sign of its first
        // argument and would otherwise give -0.4.
        EXPECT_NEAR(tree.root->geom->texOffsets[0].u, std::fmod(c.offsetU + c.speedU * 2.0f + 10.0f, 1.0f), 1e-5f);
        EXPECT_NEAR(tree.root->geom->texOffsets[0].v, std::fmod(c.speedV * 2.0f + 10.0f, 1.0f), 1e-5f);
        // The clock is set through the class and not on one animator, so it would carry over into
        // later cases and tests.
        texANIMATOR::SetClock(0.0f);
    }
}

// The bias is a byte, so 258, which is 256 + 2, is stored as 2. A block without a "value" gives 0
// like text that is no number.
TEST(LevelObjectPrep, SortBiasTakesTheLowByteAndTextAsZero)
{
    struct CASE {
        const char* text;
        uint8_t bias;
    } cases[] = {{"sorting_z_bias\nvalue\n3\n", 3},
                 {"sorting_z_bias\nvalue\n258\n", 2},
                 {"sorting_z_bias\nvalue\nhigh\n", 0},
                 {"sorting_z_bias\n", 0}};
    for (const CASE& c : cases) {
        PREP_TREE tree(c.text);
        tree.root->geom->sortBias = 0;
        gsApplyObjectPropertyBlocks(tree.root);
        EXPECT_EQ(tree.root->geom->sortBias, c.bias) << c.text;
        // The block belongs to the root alone; the first child has geometry too, so a bias passed
        // down would show here.
        EXPECT_EQ(tree.first->geom->sortBias, 0) << c.text;
    }
}

TEST(LevelObjectPrep, LightSetsOfTheObjectAndOfItsHierarchy)
{
    {
        // The block is on the first child only: its light set must not appear on the parent.
        PREP_TREE tree("", "lighting_generate_light_set_on_object\n");
        gsGetLevelObjects().PrepareObjectTree(tree.root, nullptr);
        EXPECT_EQ(tree.root->geom->lightSample, nullptr);
        ASSERT_NE(tree.first->geom->lightSample, nullptr);
        // No instance: sampled once.
        EXPECT_EQ(tree.first->geom->lightSample->GetFlags() & 0x10000001u, 0x10000001u);
    }
    {
        PREP_TREE tree("lighting_generate_light_set_on_hierarchy\n");
        gsGetLevelObjects().PrepareObjectTree(tree.root, nullptr);
        ASSERT_NE(tree.root->geom->lightSample, nullptr);
        // The pointers are compared, not the contents: the hierarchy shares one light sample, the
        // root's.
        EXPECT_EQ(tree.first->geom->lightSample, tree.root->geom->lightSample);
        EXPECT_EQ(tree.second->geom, nullptr);   // no geometry: nothing to hold it
    }
}

TEST(LevelObjectPrep, BillboardBits)
{
    PREP_TREE plain("anim_object_billboard\n");
    PREP_TREE aligned("anim_object_billboard\nis_aligned_y\n1\n");
    for (PREP_TREE* tree : {&plain, &aligned}) {
        gsLIGHT_SET_HOLDER holder;
        // The billboard bits are set by the light set call, here without an instance. Each tree
        // gets a holder of its own, so nothing held for the first reaches the second.
        gsSetupObjectLightSet(nullptr, tree->root, holder);
    }
    // Both kinds set 0x20000000 and "is_aligned_y" adds 0x40000000. The first of these is also the
    // bit of the flags word that "export_force_animobj" sets or clears, so the two blocks meet in
    // one bit.
    EXPECT_EQ(plain.root->flags & 0x60000000u, 0x20000000u);
    EXPECT_EQ(aligned.root->flags & 0x60000000u, 0x60000000u);
}

TEST(LevelObjectPrep, AnInstanceAddedTwiceIsAddedOnce)
{
    PREP_TREE tree("anim_uv_translate_u_base_texture\nscroll_speed\n1\n");
    objINSTANCE instance;
    instance.root = tree.root;
    gsLEVEL_OBJECTS level;
    EXPECT_TRUE(level.AddInstanceToScene(&instance));
    // The refused second call must leave no trace: the object still has one animation and the
    // level's count stays at 1.
    EXPECT_FALSE(level.AddInstanceToScene(&instance));
    EXPECT_EQ(texCountAnimations(tree.root), 1);
    EXPECT_EQ(level.TakeAnimationCount(), 1);
    EXPECT_NE(instance.GetFlags() & gsINST_ADDED_TO_SCENE, 0u);
    // Removed, it may come back, with one animation again.
    level.RemoveInstance(&instance);
    EXPECT_EQ(texCountAnimations(tree.root), 0);
    EXPECT_TRUE(level.AddInstanceToScene(&instance));
    EXPECT_EQ(texCountAnimations(tree.root), 1);
    // The root belongs to the tree. The instance is destroyed before the tree, so it lets go of
    // the root first.
    instance.root = nullptr;
}

TEST(LevelObjectPrep, AnAnimatorAnotherHoldsIsNotTheLevels)
{
    struct HOLDER : texANIM_OWNER {
        void AnimatorGone(texANIMATOR* animator) override
        {
            // Only the animator held here clears the pointer, so a non-null one at the end of the
            // test means that this animator was never reported gone.
            if (animator == held)
                held = nullptr;
        }
        texANIMATOR* held = nullptr;
    } holder;
    // Declared after the holder, the tree is destroyed before it, so the holder is still there to
    // be told if its animator goes with the tree.
    PREP_TREE tree(std::string(kPrepFrame) + "cycle_time\n1\n");
    holder.held = new texUV_SCROLL(1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(holder.held->Attach(tree.root));
    holder.held->SetOwner(&holder);
    // The level still makes the object's own and takes away only that.
    gsLEVEL_OBJECTS level;
    EXPECT_EQ(level.PrepareLevelTree(tree.root), 1);
    // Two animators are on the root by now, but a count without an owner leaves out the one the
    // holder owns. The last line finds that one by passing the owner.
    EXPECT_EQ(texCountAnimations(tree.root), 1);
    level.RemoveObjectTree(tree.root);
    EXPECT_EQ(texCountAnimations(tree.root), 0);
    ASSERT_NE(holder.held, nullptr);
    EXPECT_EQ(texFirstAnimation(tree.root, &holder), holder.held);
}

// The level's static tree: its objects belong to no instance, so they take
// their flag words from their own texts; a second preparation makes no
// second animation.
TEST(LevelObjectPrep, TheStaticTreeTakesItsFlagWordsOnce)
{
    // The empty line closes the collision block before the animation block starts. The animation
    // block has to come last, so that the appended "cycle_time" falls into it.
    PREP_TREE tree(std::string("cdt_cdtbox_static\n\n") + kPrepFrame + "cycle_time\n1\n", "lighting_shoot_through\n");
    gsLEVEL_OBJECTS level;
    EXPECT_EQ(level.PrepareLevelTree(tree.root), 1);
    EXPECT_EQ(tree.root->hideFlags & 0x1008u, 0x1008u);
    EXPECT_EQ(tree.first->flags64[1] & 0x4u, 0x4u);
    EXPECT_EQ(tree.second->flags64[0], 0x4000FBFu);   // no text of its own
    EXPECT_EQ(tree.second->flags64[1], 0xC0u);
    // The result is what this call made, not what the tree has: 0 the second time, with the
    // animation of the first call still in place.
    EXPECT_EQ(level.PrepareLevelTree(tree.root), 0);
    EXPECT_EQ(texCountAnimations(tree.root), 1);
    EXPECT_EQ(level.TakeAnimationCount(), 1);
}

// An entity's instance reaches the level object through the template
// library's lighting registration: its lighting flag, then added once.
TEST(LevelObjectPrep, TheLightingRegistrationAddsAnEntitysInstanceOnce)
{
    PREP_TREE tree("anim_uv_translate_v_base_texture\nscroll_speed\n0.5\n");
    objINSTANCE instance;
    instance.root = tree.root;
    // The lighting flag comes from the instance's own text, while the animation comes from the
    // text of its root object.
    instance.SetPropertyText(dsSTRING("lighting_template_lm_shadow_cast\n"));
    // The library is shared by the whole program and other tests may have registered instances, so
    // the count is compared with its value before.
    const int32_t before = lvlTEMPLATE_LIBRARY::Get().GetLightingRegistrations();
    lvlTEMPLATE_LIBRARY::Get().RegisterLighting(&instance);
    lvlTEMPLATE_LIBRARY::Get().RegisterLighting(&instance);
    lvlTEMPLATE_LIBRARY::Get().RegisterLighting(nullptr);
    // Of three calls the null one is not counted. The repeated one is, although it adds no second
    // animation.
    EXPECT_EQ(lvlTEMPLATE_LIBRARY::Get().GetLightingRegistrations(), before + 2);
    EXPECT_NE(instance.GetFlags() & gsINST_ADDED_TO_SCENE, 0u);
    EXPECT_EQ(instance.GetFlags2() & gsINST2_LM_SHADOW_CAST, gsINST2_LM_SHADOW_CAST);
    EXPECT_EQ(texCountAnimations(tree.root), 1);
    // The registration went to the shared level object, which outlives this test. The instance and
    // its tree are locals, so they must be taken out of it before they go.
    gsGetLevelObjects().RemoveInstance(&instance);
    gsGetLevelObjects().TakeAnimationCount();
    instance.root = nullptr;
}
