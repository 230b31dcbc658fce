// The colour and texture-animation effects: the ping-pong time line, the
// colour spline's keys, alpha kill and material, the colours written to
// the object tree, and the flip-book and UV-scroll animators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/appstate/lvl_timer.h"
#include "engine/fx/sfx_color.h"
#include "engine/fx/sfx_tex_anim.h"
#include "tests/fx/sfx_node_fixture.h"

namespace {

float gNow = 0.0f;
float Now() { return gNow; }

class SfxColor : public sfx_test::SfxNodeTest {
protected:
    void SetUp() override
    {
        SfxNodeTest::SetUp();
        gNow = 0.0f;
        lvlTIMER::SetSource(&Now);
    }
    void TearDown() override
    {
        lvlTIMER::SetSource(nullptr);
        SfxNodeTest::TearDown();
    }

    // The first effect of a new entity whose class has one effect of the
    // kind with the keys, on the body (the bulb below it).
    template <class EFFECT>
    EFFECT* Make(const char* kind, const std::string& keys)
    {
        const std::string cls = "c" + std::to_string(++m_classes);
        Derive(cls.c_str(), "entity", "sfx {\n e {\n  parentDesc = \"" + std::string(kind) + "\"\n" + keys + " }\n}\n");
        m_entity = StartOnNodes(cls.c_str(), cls.c_str());
        EXPECT_NE(m_entity, nullptr);
        return m_entity ? dynamic_cast<EFFECT*>(sfxGetEntityEffects(m_entity)->At(0)) : nullptr;
    }

    m3dOBJECT* Body() const { return m_entity->GetInstance()->GetRootObject(); }
    m3dOBJECT* Bulb() const { return m3dOBJECT::FindByName(Body(), "bulb"); }

    int m_classes = 0;
    entENTITY* m_entity = nullptr;
};

TEST_F(SfxColor, ACycledTimeLinePingPongsWithItsTopHeldThreeSteps)
{
    sfxCOLOR* effect = Make<sfxCOLOR>("sfx_color", "  transformTime = 2\n  periodTime = 1\n  isCycled = true\n");
    ASSERT_NE(effect, nullptr);
    const std::vector<float> expected = {0, 0.5f, 1, 1.5f, 2, 2, 2, 1.5f, 1, 0.5f, 0, 0.5f, 1};
    std::vector<float> got;
    for (size_t i = 0; i < expected.size(); ++i)
        got.push_back(effect->Step(0.5f));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-5f) << i;

    // Once: nothing is written past the end until it starts again.
    sfxCOLOR* once = Make<sfxCOLOR>("sfx_color", "  transformTime = 1\n");
    for (float s : {0.0f, 0.5f, 1.0f, 1.0f})
        EXPECT_NEAR(once->Step(0.5f), s, 1e-5f);
    EXPECT_LT(once->Step(0.5f), 0.0f);
    once->Start();
    EXPECT_NEAR(once->Step(0.5f), 0.0f, 1e-5f);

    // A fixed time holds the sample, kept to the transform time.
    sfxCOLOR* fixed = Make<sfxCOLOR>("sfx_color", "  transformTime = 3\n  isCycled = true\n");
    fixed->SetParam("time", 5.0f);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(fixed->Step(0.7f), 3.0f, 1e-5f);
}

TEST_F(SfxColor, TheColourGoesFromTheObjectsOwnToTheTarget)
{
    // The body starts grey and opaque; the target is red, half transparent.
    sfxCOLOR* effect =
        Make<sfxCOLOR>("sfx_color", "  transformTime = 1\n  targetColor = [1, 0, 0, 0.5]\n  isHier = true\n"
                                    "  isExtractTransparency = true\n");
    ASSERT_NE(effect, nullptr);
    const uint32_t start = Body()->geom->constantColor;
    EXPECT_EQ(effect->ColorAt(0.0f), start);
    const uint32_t end = effect->ColorAt(1.0f);
    EXPECT_EQ(end >> 24, 127u);
    EXPECT_EQ((end >> 16) & 255u, 255u);
    EXPECT_EQ(end & 0xFFFFu, 0u);
    effect->Start();
    for (int i = 0; i < 4; ++i)
        sfxUpdateOne(effect, m_entity, 0.5f);
    EXPECT_EQ(Body()->geom->constantColor, end);
    EXPECT_EQ(Bulb()->geom->constantColor, end);   // hierarchical
    EXPECT_NEAR(Bulb()->geom->opacity, 127.0f / 255.0f, 1e-3f);

    // Not hierarchical: the bulb keeps its colour.
    sfxCOLOR* flat = Make<sfxCOLOR>("sfx_color", "  transformTime = 1\n  targetColor = [0, 0, 1, 1]\n");
    const uint32_t bulbBefore = Bulb()->geom->constantColor;
    flat->Start();
    sfxUpdateOne(flat, m_entity, 1.0f);   // samples 0, then 1
    sfxUpdateOne(flat, m_entity, 1.0f);
    EXPECT_EQ(Body()->geom->constantColor, 0xFF0000FFu);
    EXPECT_EQ(Bulb()->geom->constantColor, bulbBefore);

    // A transform time under 1e-6 keeps the start colour.
    sfxCOLOR* instant = Make<sfxCOLOR>("sfx_color", "  transformTime = 0\n  targetColor = [0, 0, 1, 1]\n");
    const uint32_t own = Body()->geom->constantColor;
    instant->Start();
    sfxUpdateOne(instant, m_entity, 0.5f);
    EXPECT_EQ(Body()->geom->constantColor, own);
}

TEST_F(SfxColor, TheSplineTakesWholeGroupsOfFive)
{
    // Twelve numbers: two keys (time, A, R, G, B); the last two ignored.
    sfxCOLOR* effect = Make<sfxCOLOR>(
        "sfx_color", "  transformTime = 1\n  colorSpline = [0, 255, 10, 20, 30, 1, 128, 300, 40, -5, 9, 9]\n");
    ASSERT_NE(effect, nullptr);
    const auto* desc = static_cast<const sfxCOLOR_DESC*>(effect->GetDesc());
    ASSERT_TRUE(desc->colorSpline);
    EXPECT_EQ(desc->colorSpline->GetKeyCount(), 2);
    EXPECT_TRUE(desc->animateColor);
    EXPECT_EQ(effect->ColorAt(0.0f), 0xFF0A141Eu);
    EXPECT_EQ(effect->ColorAt(1.0f), 0x80FF2800u);   // clamped to 0..255
}

TEST_F(SfxColor, AlphaKillAndTheTargetMaterial)
{
    sfxCOLOR* kill =
        Make<sfxCOLOR>("sfx_color", "  transformTime = 1\n  targetAKillValue = 200\n  targetMaterial = \"burnt\"\n");
    ASSERT_NE(kill, nullptr);
    Body()->stateFlags |= 0x100;
    kill->Start();
    sfxUpdateOne(kill, m_entity, 0.5f);
    sfxUpdateOne(kill, m_entity, 0.5f);
    EXPECT_EQ(Body()->geom->alphaRefIncrement, 100);
    EXPECT_EQ(Bulb()->geom->alphaRefIncrement, 100);
    EXPECT_FALSE(Body()->stateFlags & 0x100);

    // Without "targetAKillValue" the material is never applied.
    sfxCOLOR* colourOnly = Make<sfxCOLOR>(
        "sfx_color", "  transformTime = 1\n  targetColor = [1, 1, 1, 1]\n  targetMaterial = \"burnt\"\n");
    Body()->stateFlags |= 0x100;
    colourOnly->Start();
    sfxUpdateOne(colourOnly, m_entity, 0.5f);
    EXPECT_TRUE(Body()->stateFlags & 0x100);
}

TEST_F(SfxColor, TheFlipBookRunsThroughItsGridWhileStarted)
{
    sfxTEX_ANIM* effect = Make<sfxTEX_ANIM>(
        "sfx_tex_anim", "  animType = \"frame\"\n  frame {\n   nRows = 2\n   nCols = 2\n   period = 2\n  }\n");
    ASSERT_NE(effect, nullptr);
    auto* frames = dynamic_cast<texFRAME_ANIM*>(effect->GetAnimator());
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->count, 4);
    EXPECT_TRUE(frames->controlFlags & texANIM_PAUSED);
    gNow = 1.25f;   // frame 2 of 4, a half of the way to frame 3
    frames->Update();
    EXPECT_FLOAT_EQ(Body()->geom->texOffsets[0].u, 0.0f);   // paused: untouched
    effect->Start();
    frames->Update();
    EXPECT_FLOAT_EQ(Body()->geom->texOffsets[0].u, 0.0f);
    EXPECT_FLOAT_EQ(Body()->geom->texOffsets[0].v, 0.5f);
    EXPECT_FLOAT_EQ(Body()->geom->texOffsets[1].u, 0.5f);
    EXPECT_FLOAT_EQ(Body()->geom->texOffsets[1].v, 0.5f);
    EXPECT_EQ(Body()->geom->constantColor >> 24, 127u);
    EXPECT_EQ(frames->FrameAt(2.5f), 1);   // cycled

    // A fixed frame; a one-shot holds its last; a negative period stays at 0.
    effect->SetParam("frame", 2.6f);
    EXPECT_EQ(frames->FrameAt(0.0f), 3);
    sfxTEX_ANIM* once = Make<sfxTEX_ANIM>(
        "sfx_tex_anim",
        "  animType = \"frame\"\n  frame {\n   nRows = 1\n   nCols = 4\n   period = 1\n   isCycle = false\n  }\n");
    EXPECT_EQ(static_cast<texFRAME_ANIM*>(once->GetAnimator())->FrameAt(5.0f), 3);
    sfxTEX_ANIM* backwards = Make<sfxTEX_ANIM>(
        "sfx_tex_anim", "  animType = \"frame\"\n  frame {\n   nRows = 2\n   nCols = 2\n   period = -1\n  }\n");
    for (float t : {0.0f, 0.5f, 3.0f, 100.0f})
        EXPECT_EQ(static_cast<texFRAME_ANIM*>(backwards->GetAnimator())->FrameAt(t), 0) << t;
}

TEST_F(SfxColor, TheScrollMovesAndChangesSpeedWithoutJumping)
{
    sfxTEX_ANIM* effect = Make<sfxTEX_ANIM>(
        "sfx_tex_anim",
        "  animType = \"scroll_uv\"\n  scroll_uv {\n   uSpeed = 1\n   vSpeed = 2\n   uStart = 0.5\n  }\n");
    ASSERT_NE(effect, nullptr);
    auto* scroll = dynamic_cast<texUV_SCROLL*>(effect->GetAnimator());
    ASSERT_NE(scroll, nullptr);
    effect->Start();
    gNow = 2.0f;
    EXPECT_FLOAT_EQ(scroll->PositionAt(0, gNow), 2.5f);
    EXPECT_FLOAT_EQ(scroll->PositionAt(1, gNow), 4.0f);
    effect->SetParam("speed_u", 3.0f);
    EXPECT_FLOAT_EQ(scroll->PositionAt(0, gNow), 2.5f);
    EXPECT_FLOAT_EQ(scroll->PositionAt(1, gNow), 4.0f);   // the other axis stays put
    gNow = 3.0f;
    EXPECT_FLOAT_EQ(scroll->PositionAt(0, gNow), 5.5f);
    effect->SetParam("ofs_v", 0.25f);
    gNow = 10.0f;
    EXPECT_FLOAT_EQ(scroll->PositionAt(1, gNow), 0.25f);
    scroll->Update();
    EXPECT_FLOAT_EQ(Body()->geom->texOffsets[0].v, 0.25f);

    // Another letter case of the type keeps the scroll.
    sfxTEX_ANIM* other = Make<sfxTEX_ANIM>("sfx_tex_anim", "  animType = \"Frame\"\n");
    EXPECT_NE(dynamic_cast<texUV_SCROLL*>(other->GetAnimator()), nullptr);
}

TEST_F(SfxColor, AnAnimatorTheObjectDropsLeavesTheEffect)
{
    sfxTEX_ANIM* effect = Make<sfxTEX_ANIM>("sfx_tex_anim", "  scroll_uv {\n   uSpeed = 1\n  }\n");
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(effect->GetAnimator(), nullptr);
    // The level's tick moves it once started, on the level time.
    effect->Start();
    gNow = 0.25f;
    texTickAnimations(0.0f);
    EXPECT_FLOAT_EQ(Body()->geom->texOffsets[0].u, 0.25f);
    // The object owns it: when the object drops it, the effect forgets it.
    Body()->RemoveHooks();
    EXPECT_EQ(effect->GetAnimator(), nullptr);
    effect->SetParam("speed_u", 2.0f);
    effect->Stop();
    effect->Start();
    sfxUpdateOne(effect, m_entity, 0.5f);
    EXPECT_FLOAT_EQ(Body()->geom->texOffsets[0].u, 0.25f);
}

}   // namespace
