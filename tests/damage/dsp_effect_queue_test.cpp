// The end-effect queue: at most 101 wait, 4 play a frame while more than 50
// wait and 3 otherwise, a level end or an early request empties it, a hit
// whose entity died plays at the stored point, a request without an
// effect for its surface costs nothing, and the body-size scale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ia_object.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/col/cdt_result.h"
#include "engine/damage/dsp_desc.h"
#include "engine/damage/dsp_effect_queue.h"
#include "engine/fx/ee_base.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Sends end-effect requests through the queue and records which ones play, in what order and with
// which arguments. dspPlayEndEffect puts a request in the queue, and each Update plays a limited
// number by calling Create on the recording effect, which appends a PLAYED entry to the list
// behind gPlayed. The fixture points gPlayed at its own list in SetUp and sets it to null in
// TearDown, so effects may play only between the two.
struct PLAYED {
    std::string name;
    m3dV point;
    bool pointOnly;
    entENTITY* entity;
    bool hasDirection;
    float scale;
};
// Create has a signature fixed by its base class with no room for the list, so the effect reaches
// it through this pointer.
std::vector<PLAYED>* gPlayed = nullptr;

// An end effect that records what it is asked to make.
class RECORDING_EFFECT : public eeBASE {
public:
    entENTITY* Create(const cdtRESULT& result, entENTITY* entity, const void*, const m3dV* direction, float scale,
                      bool* appeared) override
    {
        gPlayed->push_back(PLAYED{typeId.GetStr(), result.point, (result.flags & cdtKIND_OBJECT) != 0, entity,
                                  direction != nullptr, scale});
        *appeared = true;
        // No entity is handed back; that the effect was made is reported through *appeared alone.
        return nullptr;
    }
};

class DspEffectQueue : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // While this state is set a request empties the queue, so it must be off before a test
        // queues anything.
        apClearState(APP_STARTING);
        gPlayed = &m_played;
        m_dispatcher = dsREF_PTR<dspDESC>(new dspDESC());
        dsREF_PTR<eeBASE> effect(new RECORDING_EFFECT());
        effect->typeId = dsSTRID("default");
        m_dispatcher->endEffects.Insert(effect);
    }
    void TearDown() override
    {
        gPlayed = nullptr;
        EntityTest::TearDown();
    }
    static cdtRESULT At(float x)
    {
        cdtRESULT result;
        result.Clear();
        // The point is set after Clear, which would otherwise wipe it. Its x serves as a tag that
        // tells the requests apart once played.
        result.SetPoint(m3dV{x, 0.0f, 0.0f});
        return result;
    }

    // dspPlayEndEffect isn't passed a queue; it finds this one through Instance(), which the first
    // test confirms.
    dspEFFECT_QUEUE m_queue;
    dsREF_PTR<dspDESC> m_dispatcher;
    std::vector<PLAYED> m_played;
};

TEST_F(DspEffectQueue, ABurstQueuesAtMost101AndPlaysFourAFrameUnderABacklog)
{
    ASSERT_EQ(dspEFFECT_QUEUE::Instance(), &m_queue);
    // Of 120 requests the last 19 are dropped: the entry played last has x = 100, so a full queue
    // refuses newcomers and keeps the older ones.
    for (int i = 0; i < 120; ++i)
        dspPlayEndEffect(*m_dispatcher, nullptr, At(float(i)), nullptr);
    ASSERT_EQ(m_queue.Count(), 101);
    int frames = 0;
    while (m_queue.Count() > 0) {
        // Read before Update, because the number waiting at the start of the frame sets the limit:
        // 53 still allows 4 and leaves 49, after which 3 play a frame and the last frame has just
        // 1.
        const int32_t waiting = m_queue.Count();
        const int32_t played = m_queue.Update();
        EXPECT_EQ(played, std::min(waiting, waiting > 50 ? 4 : 3)) << "frame " << frames;
        ++frames;
    }
    ASSERT_EQ(m_played.size(), 101u);
    EXPECT_EQ(m_played[0].point.x, 0.0f);   // oldest first
    EXPECT_EQ(m_played[100].point.x, 100.0f);
    EXPECT_EQ(frames, 13 + 17);   // 52 in 13 frames of 4, then 49 in frames of 3
}

TEST_F(DspEffectQueue, ALevelEndOrARequestDuringStartUpEmptiesTheQueue)
{
    for (int i = 0; i < 5; ++i)
        dspPlayEndEffect(*m_dispatcher, nullptr, At(1.0f), nullptr);
    // The waiting requests are thrown away, not played early, as the empty record below shows.
    EXPECT_EQ(m_queue.DefaultMessage(iaMSG_LEVEL_ENDED, 0, nullptr), iaREPLY_DONE);
    EXPECT_EQ(m_queue.Count(), 0);
    EXPECT_EQ(m_queue.Update(), 0);
    EXPECT_TRUE(m_played.empty());

    dspPlayEndEffect(*m_dispatcher, nullptr, At(1.0f), nullptr);
    apSetState(APP_STARTING);
    // This request is not just refused: the one queued before the state was set is lost as well.
    dspPlayEndEffect(*m_dispatcher, nullptr, At(2.0f), nullptr);
    apClearState(APP_STARTING);
    EXPECT_EQ(m_queue.Count(), 0);
}

TEST_F(DspEffectQueue, AnEntityThatDiedBeforeItsTurnPlaysAtTheStoredPoint)
{
    entENTITY* crate = Make("entity", "crate");
    ASSERT_NE(crate, nullptr);
    const m3dV back{-1.0f, 0.0f, 0.0f};
    dspPlayEndEffect(*m_dispatcher, crate, At(4.0f), &back);
    dspPlayEndEffect(*m_dispatcher, crate, At(5.0f), nullptr);
    // Both requests fit in one frame's limit of 3, so a single Update plays them.
    m_queue.Update();
    ASSERT_EQ(m_played.size(), 2u);
    EXPECT_EQ(m_played[0].entity, crate);
    EXPECT_TRUE(m_played[0].hasDirection);
    EXPECT_FALSE(m_played[1].hasDirection);

    m_played.clear();
    dspPlayEndEffect(*m_dispatcher, crate, At(6.0f), nullptr);
    // The entity dies after the request is queued, so the queue has to look at it again when the
    // effect's turn comes.
    crate->SetFlags(iaFLAG_DEAD);
    m_queue.Update();
    ASSERT_EQ(m_played.size(), 1u);
    EXPECT_EQ(m_played[0].point.x, 6.0f);
    EXPECT_TRUE(m_played[0].pointOnly);
    EXPECT_EQ(m_played[0].entity, nullptr);
    crate->ClearFlags(iaFLAG_DEAD);
    // The test deletes the crate itself, after lifting the dead flag.
    delete crate;
}

TEST_F(DspEffectQueue, ARequestWithoutAnEffectCostsNoBudget)
{
    dsREF_PTR<dspDESC> silent(new dspDESC());   // no effect for any surface
    for (int i = 0; i < 4; ++i)
        dspPlayEndEffect(*silent, nullptr, At(1.0f), nullptr);
    for (int i = 0; i < 3; ++i)
        dspPlayEndEffect(*m_dispatcher, nullptr, At(2.0f), nullptr);
    // The four silent requests come first in the queue. If they counted, they would use up the
    // frame's limit of 3 and nothing would play; instead one Update clears all seven.
    EXPECT_EQ(m_queue.Update(), 3);
    EXPECT_EQ(m_queue.Count(), 0);
    EXPECT_EQ(m_played.size(), 3u);
}

TEST_F(DspEffectQueue, TheBodySizeScalesTheEffectUpToOne)
{
    // A size below 1 is the scale itself, a larger one is cut to 1, and a negative size stands for
    // no body and gives 1.
    EXPECT_FLOAT_EQ(dspEndEffectScaleForSize(0.4f), 0.4f);
    EXPECT_FLOAT_EQ(dspEndEffectScaleForSize(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(dspEndEffectScaleForSize(-1.0f), 1.0f);   // no body
    // Without the dispatcher's flag, or without an entity, the scale is 1.
    entENTITY* crate = Make("entity", "crate");
    EXPECT_FLOAT_EQ(dspEndEffectScale(*m_dispatcher, crate), 1.0f);
    // With the flag on, the scale still falls back to 1 when there is nothing to measure.
    m_dispatcher->isScaleEE = true;
    EXPECT_FLOAT_EQ(dspEndEffectScale(*m_dispatcher, nullptr), 1.0f);
    EXPECT_FLOAT_EQ(dspEndEffectScale(*m_dispatcher, crate), 1.0f);   // a crate without a body
    delete crate;
}

}   // namespace
