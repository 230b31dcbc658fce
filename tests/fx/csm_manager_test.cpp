// The compound effect manager: the view test against the game's cameras,
// the pools (reuse of a finished effect, the size limit, no limit), the
// release of effects whose owner went, the level's end, the manager's
// update stepping its pooled effects (their life stopping them, not their
// owner), and the entities' PlaySfx reaching it.
#include "engine/fx/csm_manager.h"

#include <gtest/gtest.h>

#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "tests/fx/sfx_count_kind.h"
#include "tests/fx/sfx_test_support.h"

namespace {

class CsmManager : public sfx_test::SfxTest {
protected:
    void SetUp() override
    {
        SfxTest::SetUp();
        ASSERT_EQ(gsGetCameraCount(), 0);
        ASSERT_TRUE(csmRegister());
        ASSERT_NE(csmGetManager(), nullptr);
        m_registry->DeriveDesc("fx_spark", "sfx_base", Section(""));
        m_registry->DeriveDesc("fx_glow", "sfx_base", Section(""));
        Derive("t_csm", csmMANAGER_CLASS,
               "maxViewDistance = 30\n"
               "sfxPoolInfo = [ { className = \"fx_spark\"; maxLength = 2 } ]\n");
        Derive("t_csm_everywhere", csmMANAGER_CLASS, "sfxPoolInfo = [ { className = \"fx_spark\"; maxLength = 2 } ]\n");
        m_owner = StartEntity("entity", "owner");
        ASSERT_NE(m_owner, nullptr);
    }
    void TearDown() override
    {
        csmUnregister();
        while (gsGetCameraCount() > 0)
            gsRemoveCamera(0);
        SfxTest::TearDown();
    }
    csmMANAGER* Start(const char* cls)
    {
        auto* manager = iaStartActorOfClass<csmMANAGER>(cls, cls, csmUPDATE_PRIORITY);
        EXPECT_NE(manager, nullptr) << cls;
        return manager;
    }
    // A camera at `position` looking at `target`.
    void Camera(const m3dV& position, const m3dV& target)
    {
        m3dCAMERA* camera = gsGetCamera(gsAddCamera());
        camera->SetPositionV(position);
        camera->LookAt(target);
        camera->BuildFrustum();
    }
    static int Playing(const csmPOOL* pool)
    {
        int playing = 0;
        for (const csmENTRY& entry : pool ? pool->entries : std::vector<csmENTRY>())
            playing += entry.effect->IsRunning() ? 1 : 0;
        return playing;
    }
    static int Size(const csmPOOL* pool) { return pool ? int(pool->entries.size()) : 0; }

    entENTITY* m_owner = nullptr;
    const dsSTRID m_spark{"fx_spark"};
    const dsSTRID m_glow{"fx_glow"};
};

// The effect plays at the origin; the view reaches 30.
TEST_F(CsmManager, AnEffectPlaysOnlyWhereANearCameraLooksAtIt)
{
    const struct {
        const char* name;
        m3dV position;
        m3dV target;
        int played;
    } cases[] = {
        {"near, looking at it", {0, 0, -20}, {0, 0, 0}, 1},
        {"too far", {0, 0, -40}, {0, 0, 0}, 0},
        {"near, looking away", {0, 0, -20}, {0, 0, -40}, 0},
    };
    for (const auto& c : cases) {
        Camera(c.position, c.target);
        csmMANAGER* manager = Start("t_csm");
        manager->StartCompoundSfx(m_spark, m_owner, nullptr, 1.0f);
        EXPECT_EQ(Playing(manager->FindPool(m_spark)), c.played) << c.name;
        iaMANAGER::Get().RemoveObject(manager, nullptr);
        gsRemoveCamera(0);
    }
    // Without a view distance the cameras do not matter, nor their absence.
    csmMANAGER* manager = Start("t_csm_everywhere");
    manager->StartCompoundSfx(m_spark, m_owner, nullptr, 1.0f);
    EXPECT_EQ(Playing(manager->FindPool(m_spark)), 1);
}

TEST_F(CsmManager, AFullPoolTakesOverOneOfItsEffects)
{
    csmMANAGER* manager = Start("t_csm_everywhere");
    for (int i = 0; i < 3; ++i)
        manager->StartCompoundSfx(m_spark, m_owner, nullptr, 1.0f);
    EXPECT_EQ(Size(manager->FindPool(m_spark)), 2);
    EXPECT_EQ(Playing(manager->FindPool(m_spark)), 2);
    // A class without a pool entry has no limit.
    for (int i = 0; i < 5; ++i)
        manager->StartCompoundSfx(m_glow, m_owner, nullptr, 1.0f);
    EXPECT_EQ(Size(manager->FindPool(m_glow)), 5);
    // A finished effect is taken again before a new one is made.
    manager->FindPool(m_glow)->entries[3].effect->Stop();
    manager->StartCompoundSfx(m_glow, m_owner, nullptr, 1.0f);
    EXPECT_EQ(Size(manager->FindPool(m_glow)), 5);
    EXPECT_EQ(Playing(manager->FindPool(m_glow)), 5);
}

TEST_F(CsmManager, UnknownAndEmptyClassesPlayNothing)
{
    csmMANAGER* manager = Start("t_csm_everywhere");
    manager->StartCompoundSfx(dsSTRID("fx_nowhere"), m_owner, nullptr, 1.0f);
    EXPECT_EQ(Size(manager->FindPool(dsSTRID("fx_nowhere"))), 0);
    manager->StartCompoundSfx(dsSTRID(), m_owner, nullptr, 1.0f);
    EXPECT_EQ(manager->GetPoolCount(), 1);
}

TEST_F(CsmManager, AnEffectWhoseOwnerWentStopsOnTheNextFrame)
{
    csmMANAGER* manager = csmGetManager();
    entENTITY* other = StartEntity("entity", "other");
    manager->StartCompoundSfx(m_glow, m_owner, nullptr, 1.0f);
    manager->StartCompoundSfx(m_glow, other, nullptr, 1.0f);
    iaMANAGER::Get().RemoveObject(m_owner, nullptr);
    EXPECT_EQ(Playing(manager->FindPool(m_glow)), 2);
    gsFRAME_STATE::RunFrameCallbacks();
    ASSERT_EQ(Size(manager->FindPool(m_glow)), 2);
    EXPECT_FALSE(manager->FindPool(m_glow)->entries[0].effect->IsRunning());
    EXPECT_TRUE(manager->FindPool(m_glow)->entries[1].effect->IsRunning());
    // The stopped effect serves the next request.
    manager->StartCompoundSfx(m_glow, other, nullptr, 1.0f);
    EXPECT_EQ(Size(manager->FindPool(m_glow)), 2);
    EXPECT_EQ(Playing(manager->FindPool(m_glow)), 2);
}

TEST_F(CsmManager, TheLevelsEndDestroysThePools)
{
    csmMANAGER* manager = csmGetManager();
    manager->StartCompoundSfx(m_glow, m_owner, nullptr, 1.0f);
    const sfxEFFECT* before = manager->FindPool(m_glow)->entries[0].effect;
    ASSERT_NE(before, nullptr);
    iaMANAGER::Get().NotifyListeners(iaMSG_LEVEL_ENDED, 0, nullptr);
    EXPECT_EQ(manager->GetPoolCount(), 0);
    manager->StartCompoundSfx(m_glow, m_owner, nullptr, 1.0f);
    EXPECT_EQ(Size(manager->FindPool(m_glow)), 1);
    EXPECT_EQ(Playing(manager->FindPool(m_glow)), 1);
}

TEST_F(CsmManager, AnEntitysPlaySfxGoesToTheManagerUntilItGoes)
{
    m_owner->PlaySfx("fx_glow", "", 1.0f);
    EXPECT_EQ(Playing(csmGetManager()->FindPool(m_glow)), 1);
    csmUnregister();
    EXPECT_EQ(csmGetManager(), nullptr);
    EXPECT_EQ(entGetPlaySfxHandler(), nullptr);
    m_owner->PlaySfx("fx_glow", "", 1.0f);   // nothing to play it
}

// The manager's update steps every running pooled effect with its owner;
// a stopped one is left alone, and a pooled effect taken again keeps what
// its first attachment made.
TEST_F(CsmManager, TheUpdateStepsThePooledEffectsThatRun)
{
    ASSERT_TRUE(sfx_test::RegisterCountKind());
    m_registry->DeriveDesc("fx_counted", "t_counting", Section(""));
    const dsSTRID counted("fx_counted");
    csmMANAGER* manager = csmGetManager();
    entENTITY* other = StartEntity("entity", "other");
    manager->StartCompoundSfx(counted, m_owner, nullptr, 1.0f);
    manager->StartCompoundSfx(counted, other, nullptr, 1.0f);
    const csmPOOL* pool = manager->FindPool(counted);
    ASSERT_EQ(Size(pool), 2);
    auto* first = dynamic_cast<sfx_test::COUNT_EFFECT*>(pool->entries[0].effect);
    auto* second = dynamic_cast<sfx_test::COUNT_EFFECT*>(pool->entries[1].effect);
    ASSERT_TRUE(first && second);
    second->Stop();
    manager->StepEffects(0.1f);
    manager->StepEffects(0.1f);
    EXPECT_EQ(first->updates, 2);
    EXPECT_EQ(first->lastOwner, m_owner);
    EXPECT_EQ(second->updates, 0);
    // The finished one serves the next request without a new attachment.
    manager->StartCompoundSfx(counted, m_owner, nullptr, 1.0f);
    EXPECT_EQ(Size(pool), 2);
    EXPECT_EQ(second->attaches, 1);
    EXPECT_EQ(second->starts, 2);
    manager->StepEffects(0.1f);
    EXPECT_EQ(second->updates, 1);
    EXPECT_EQ(second->lastOwner, m_owner);
}

// A pooled effect's life stops it and leaves its owner alive; the owner's
// removal makes the next step run without an owner.
TEST_F(CsmManager, APooledEffectsLifeStopsTheEffectNotItsOwner)
{
    ASSERT_TRUE(sfx_test::RegisterCountKind());
    m_registry->DeriveDesc("fx_short", "t_counting", Section("timeLife = 0.25\n"));
    const dsSTRID shortLived("fx_short");
    csmMANAGER* manager = csmGetManager();
    manager->StartCompoundSfx(shortLived, m_owner, nullptr, 1.0f);
    const csmPOOL* pool = manager->FindPool(shortLived);
    ASSERT_EQ(Size(pool), 1);
    auto* effect = dynamic_cast<sfx_test::COUNT_EFFECT*>(pool->entries[0].effect);
    ASSERT_NE(effect, nullptr);
    for (int i = 0; i < 4; ++i)
        manager->StepEffects(0.1f);
    EXPECT_FALSE(effect->IsRunning());
    EXPECT_EQ(effect->updates, 2);
    EXPECT_EQ(m_owner->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD), 0u);
    // Taken again, it has its whole life once more.
    manager->StartCompoundSfx(shortLived, m_owner, nullptr, 1.0f);
    EXPECT_TRUE(effect->IsRunning());
    EXPECT_NEAR(effect->lifeLeft, 0.25f, 1e-5f);
    iaMANAGER::Get().RemoveObject(m_owner, nullptr);
    manager->StepEffects(0.1f);
    EXPECT_EQ(effect->lastOwner, nullptr);
}

}   // namespace
