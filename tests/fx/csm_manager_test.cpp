// The compound effect manager: the view test against the game's cameras,
// the pools (reuse of a finished effect, the size limit, no limit), the
// release of effects whose owner went, the level's end, the manager's
// update stepping its pooled effects (their life stopping them, not their
// owner), the owner's removal letting go of every particle record's node
// before that node is freed, and the entities' PlaySfx reaching it.
#include "engine/fx/csm_manager.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/actor/ia_startup.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/fx/sfx_part.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_rand.h"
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
    // The draw's largest value still picks one of the pool's two (the
    // generator's next 15-bit value made 32767).
    m3dRAND& random = m3dGlobalRand();
    const uint32_t kept = random.state;
    uint32_t inverse = 214013u;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 214013u * inverse;
    random.state = (0x7fff0000u - 2531011u) * inverse;
    manager->StartCompoundSfx(m_spark, m_owner, nullptr, 1.0f);
    EXPECT_EQ(random.state, 0x7fff0000u);
    random.state = kept;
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

// A pooled particle effect whose owner goes lets go of every record's
// node before the owner's objects are freed: at the removal outside the
// frame's jobs, else at the next frame callback (which comes before the
// removed instances go). Running or stopped with particles still out, the
// records then neither reach the freed node nor draw. Under the address
// sanitizer a record still attached reads freed memory here.
TEST_F(CsmManager, AnOwnersRemovalLetsTheParticleRecordsGoOfItsNodes)
{
    sfxReleaseAllEmitters();
    m_registry->DeriveDesc("fx_embers", "sfx_part",
                           Section("timeLife = 0.2\n"
                                   "emitters {\n sparks { emission { maxParticles = 10 } }\n"
                                   " glow { emission { maxParticles = 5 } }\n}\n"));
    const dsSTRID embers("fx_embers");
    const struct {
        const char* name;
        bool stopped;     // its life over, its particles still out
        bool frameJobs;   // removed while the frame's jobs run
    } cases[] = {
        {"running, removed between frames", false, false},
        {"stopped, removed between frames", true, false},
        {"running, removed during the frame", false, true},
        {"stopped, removed during the frame", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        csmMANAGER* manager = csmGetManager();
        entENTITY* owner = StartEntity("entity", "crate");
        ASSERT_NE(owner, nullptr);
        auto node = std::make_unique<m3dOBJECT>();
        manager->StartCompoundSfx(embers, owner, node.get(), 1.0f);
        const csmPOOL* pool = manager->FindPool(embers);
        ASSERT_EQ(Size(pool), 1);
        auto* effect = dynamic_cast<sfxPART*>(pool->entries[0].effect);
        ASSERT_NE(effect, nullptr);
        ASSERT_EQ(effect->GetRecordCount(), 2);
        for (int i = 0; i < effect->GetRecordCount(); ++i) {
            EXPECT_EQ(effect->GetRecord(i)->attachment, node.get());
            effect->GetRecord(i)->particles.Push()->inverseLife = 1e-6f;
        }
        if (c.stopped) {
            for (int i = 0; i < 3; ++i)
                manager->StepEffects(0.1f);
            ASSERT_FALSE(effect->IsRunning());
            ASSERT_EQ(effect->GetRecord(0)->attachment, node.get());   // its particles still follow it
        }
        if (c.frameJobs)
            apSetState(APP_FRAME_JOBS);
        iaMANAGER::Get().RemoveObject(owner, nullptr);
        if (c.frameJobs) {
            // The render job may be drawing the record: neither the removal
            // nor the manager's update touches it now.
            manager->StepEffects(0.1f);
            EXPECT_EQ(effect->GetRecord(0)->attachment, node.get());
            EXPECT_EQ(effect->GetRecord(1)->localFrame, node.get());
            apClearState(APP_FRAME_JOBS);
        } else {
            // Let go at once; still playing, nowhere, until the next frame.
            EXPECT_EQ(effect->GetRecord(0)->attachment, nullptr);
            EXPECT_EQ(effect->IsRunning(), !c.stopped);
        }
        gsFRAME_STATE::RunFrameCallbacks();
        // The owner's objects go (its retired instance, the purge).
        node.reset();
        iaMANAGER::Get().Purge();
        EXPECT_FALSE(effect->IsRunning());
        EXPECT_EQ(effect->GetNode(), nullptr);
        for (int i = 0; i < effect->GetRecordCount(); ++i) {
            const partEMITTER* record = effect->GetRecord(i);
            EXPECT_EQ(record->attachment, nullptr) << i;
            EXPECT_EQ(record->localFrame, nullptr) << i;
            EXPECT_TRUE(record->IsDrawSuppressed()) << i;
        }
        manager->StepEffects(0.1f);
        gsFRAME_STATE::RunFrameCallbacks();
        EXPECT_EQ(effect->GetRecord(0)->attachment, nullptr);
        // A later request of another owner takes the effect once its
        // particles are gone, at its own node.
        for (int i = 0; i < effect->GetRecordCount(); ++i)
            effect->GetRecord(i)->particles.Clear();
        m3dOBJECT other;
        manager->StartCompoundSfx(embers, m_owner, &other, 1.0f);
        EXPECT_EQ(Size(pool), 1);
        EXPECT_EQ(effect->GetRecord(1)->attachment, &other);
        EXPECT_TRUE(effect->IsRunning());
        iaMANAGER::Get().NotifyListeners(iaMSG_LEVEL_ENDED, 0, nullptr);
        EXPECT_EQ(manager->GetPoolCount(), 0);
    }
    sfxReleaseAllEmitters();
}

}   // namespace
