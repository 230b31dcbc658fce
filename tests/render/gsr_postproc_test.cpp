// The post-processing effect store: records and stops through the frame's
// update, the pause and freeze rules, StopAll and the motion-blur state.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/level/gs_level_hooks.h"
#include "engine/obj/obj_scene.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/render/gsr_hdr.h"
#include "engine/render/gsr_postfx_level.h"
#include "engine/render/gsr_pp_dof.h"
#include "engine/render/gsr_pp_effects.h"

namespace {

// Records what the store calls, as "kind:slot:operation".
struct CALL_LOG {
    // Kept in call order, which the tests compare as well as the calls themselves.
    std::vector<std::string> calls;
};

// Puts logging in front of a real effect class. Each override notes the call and then passes it to
// BASE, so the state flags change as they do without the log.
template <class BASE>
class LOGGED : public BASE {
public:
    // Arguments are taken as lvalue references, so the depth of field gets the fixture's own store
    // and not a copy.
    template <class... ARGS>
    LOGGED(CALL_LOG& log, int kind, ARGS&... args) : BASE(args...), m_log(log), m_kind(kind)
    {
    }
    void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags) override
    {
        Note(slot, "set");
        BASE::Set(slot, record, flags);
    }
    // The base is given a time step of 0 whatever the store passes, so the elapsed time does not
    // run an effect out between two frames of a test.
    void Update(int32_t slot, float, uint32_t& flags) override
    {
        Note(slot, "update");
        BASE::Update(slot, 0.0f, flags);
    }
    void Stop(int32_t slot, uint32_t& flags) override
    {
        Note(slot, "stop");
        BASE::Stop(slot, flags);
    }
    // Replaces the base's answer with a switch, so a test can report a cut without moving a
    // camera.
    bool SawCameraCut() const override { return cut; }
    bool cut = false;

private:
    void Note(int32_t slot, const char* what)
    {
        m_log.calls.push_back(std::to_string(m_kind) + ":" + std::to_string(slot) + ":" + what);
    }
    CALL_LOG& m_log;
    int m_kind;
};

class PostProcStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Depth of field and blur get their own classes because the pause rules tested below
        // depend on them; the other kinds use the plain base effect. The loop index is also the
        // kind number seen in the log.
        for (int k = 0; k < gsrPP_KIND_COUNT; ++k) {
            const auto kind = static_cast<gsrPP_KIND>(k);
            if (kind == PP_DOF)
                m_store.InstallEffect(kind, std::make_unique<LOGGED<gsrPP_DOF>>(m_log, k, m_store));
            else if (kind == PP_BLUR)
                m_store.InstallEffect(kind, std::make_unique<LOGGED<gsrPP_BLUR>>(m_log, k));
            else
                m_store.InstallEffect(kind, std::make_unique<LOGGED<gsrPP_EFFECT>>(m_log, k));
        }
    }
    // Swapping empties the log, so each expectation sees only the calls made since the previous
    // Take.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(m_log.calls);
        return out;
    }

    // Declared before the store on purpose: members are destroyed in reverse order, and the
    // effects owned by the store hold a reference to this log.
    CALL_LOG m_log;
    gsrPOSTPROC m_store;
};

using CALLS = std::vector<std::string>;

}   // namespace

TEST_F(PostProcStore, ARecordIsAppliedAtTheNextUpdateOnItsSlotOnly)
{
    gsrPP_STRIPES_PARAMS stripes;
    stripes.opacity = 0.4f;
    ASSERT_TRUE(m_store.SetEffect(1, stripes));
    // Setting a record only marks it pending; no effect object is called until the update.
    EXPECT_EQ(m_store.GetFlags(PP_STRIPES, 1), gsrPP_STATE_PENDING);
    EXPECT_TRUE(Take().empty());

    m_store.Update(0, 0.016f);
    // 5 is the number of the stripes kind and 1 the slot. The record is applied and advanced in
    // the same update.
    EXPECT_EQ(Take(), (CALLS{"5:1:set", "5:1:update"}));
    EXPECT_EQ(m_store.GetFlags(PP_STRIPES, 1), gsrPP_STATE_ACTIVE);
    EXPECT_EQ(m_store.GetFlags(PP_STRIPES, 0), 0u);
    gsrPP_STRIPES_PARAMS stored;
    ASSERT_TRUE(m_store.GetRecord(1, stored));
    EXPECT_FLOAT_EQ(stored.opacity, 0.4f);

    // Slots outside the two: refused.
    EXPECT_FALSE(m_store.SetEffect(2, stripes));
    EXPECT_FALSE(m_store.SetEffect(-1, stripes));
    EXPECT_FALSE(m_store.RequestStop(PP_STRIPES, 2));
    // The kind count is one past the last kind, so it is refused even with a valid slot.
    EXPECT_FALSE(m_store.RequestStop(gsrPP_KIND_COUNT, 0));
}

TEST_F(PostProcStore, OfARecordAndAStopInOneFrameTheLaterWins)
{
    gsrPP_FADE_PARAMS fade;
    m_store.SetEffect(0, fade);
    m_store.Update(0, 0.016f);
    // Drops the set and update of the first frame, leaving only what the next requests cause.
    Take();

    // Record, then stop: stopped.
    m_store.SetEffect(0, fade);
    m_store.RequestStop(PP_FADE, 0);
    m_store.Update(0, 0.016f);
    // The stop discards the waiting record: no "set" comes before it.
    EXPECT_EQ(Take(), (CALLS{"3:0:stop"}));
    EXPECT_EQ(m_store.GetFlags(PP_FADE, 0), 0u);

    // Stop, then record: running.
    m_store.RequestStop(PP_FADE, 0);
    m_store.SetEffect(0, fade);
    m_store.Update(0, 0.016f);
    // The record cancels the stop in turn, so no "stop" is logged.
    EXPECT_EQ(Take(), (CALLS{"3:0:set", "3:0:update"}));
}

TEST_F(PostProcStore, PauseAdvancesOnlyDepthOfFieldAndIgnorePauseBlurAndFreezeChangesNothing)
{
    // Blurs towards a non-zero value hold it (a blur towards 0 would end).
    gsrPP_BLUR_PARAMS held;
    held.targetValue = 0.5f;
    gsrPP_BLUR_PARAMS ignoring = held;
    ignoring.ignorePause = true;
    m_store.SetEffect(0, gsrPP_DOF_PARAMS());
    m_store.SetEffect(0, gsrPP_VIGNETTE_PARAMS());
    m_store.SetEffect(0, held);
    // Placed on slot 1 so the two blurs, both kind 9, can be told apart in the log.
    m_store.SetEffect(1, ignoring);

    // Paused: every record is still applied, only two effects advance.
    m_store.Update(gsrPP_MODE_PAUSE, 0.016f);
    // Slot 0 is finished before slot 1, with kinds rising inside each. The plain blur 9:0 and the
    // vignette 13:0 get their record but no update.
    EXPECT_EQ(Take(), (CALLS{"0:0:set", "0:0:update", "9:0:set", "13:0:set", "9:1:set", "9:1:update"}));
    m_store.Update(gsrPP_MODE_PAUSE, 0.016f);
    EXPECT_EQ(Take(), (CALLS{"0:0:update", "9:1:update"}));

    // Frozen: not even new records or stops change anything.
    m_store.RequestStop(PP_DOF, 0);
    m_store.SetEffect(1, gsrPP_FILM_GRAIN_PARAMS());
    // Freeze outranks pause: with both bits set, even depth of field stands still.
    m_store.Update(gsrPP_MODE_FREEZE | gsrPP_MODE_PAUSE, 0.016f);
    EXPECT_TRUE(Take().empty());
    // The stop request is kept as a flag through the frozen frame while the effect stays active.
    EXPECT_EQ(m_store.GetFlags(PP_DOF, 0), gsrPP_STATE_ACTIVE | gsrPP_STATE_IN_PAUSE | gsrPP_STATE_STOPPING);

    // Running again: the stop and the record are carried out.
    m_store.Update(0, 0.016f);
    // A stopped effect gets no further update in that frame, and the film grain requested while
    // frozen is set only now.
    EXPECT_EQ(Take(), (CALLS{"0:0:stop", "9:0:update", "13:0:update", "9:1:update", "10:1:set", "10:1:update"}));
}

TEST_F(PostProcStore, StopAllOnAnIdleSlotChangesNothingAndStopsEveryKindInOrder)
{
    uint32_t before[gsrPP_KIND_COUNT];
    for (int k = 0; k < gsrPP_KIND_COUNT; ++k)
        before[k] = m_store.GetFlags(static_cast<gsrPP_KIND>(k), 1);
    m_store.StopAll(1);
    for (int k = 0; k < gsrPP_KIND_COUNT; ++k)
        EXPECT_EQ(m_store.GetFlags(static_cast<gsrPP_KIND>(k), 1), before[k]) << k;
    // Stop is called once per kind although nothing was running on the slot.
    EXPECT_EQ(Take().size(), static_cast<size_t>(gsrPP_KIND_COUNT));

    m_store.SetEffect(0, gsrPP_THERMO_VISION_PARAMS());
    m_store.Update(0, 0.016f);
    // Takes effect at once: the flags are checked without another update.
    m_store.StopAll(0);
    EXPECT_EQ(m_store.GetFlags(PP_THERMO_VISION, 0), 0u);
    EXPECT_EQ(m_store.GetFlags(PP_DOF, 0), gsrPP_STATE_IN_PAUSE);   // the in-pause bit stays
    m_store.StopAll(5);                                             // no such slot: nothing
}

TEST_F(PostProcStore, MotionBlurStateIsTwoOnACutElseWhetherItRunsUnpaused)
{
    EXPECT_EQ(m_store.GetMotionBlurState(0), 0);
    // The query takes mode bits and no slot; an effect on slot 1 is enough to make it 1.
    m_store.SetEffect(1, gsrPP_MOTION_BLUR_PARAMS());
    m_store.Update(0, 0.016f);
    EXPECT_EQ(m_store.GetMotionBlurState(0), 1);
    EXPECT_EQ(m_store.GetMotionBlurState(gsrPP_MODE_PAUSE), 0);
    EXPECT_EQ(m_store.GetMotionBlurState(gsrPP_MODE_FREEZE), 0);
    // The cast holds because SetUp installs this type for every kind but depth of field and blur.
    static_cast<LOGGED<gsrPP_EFFECT>*>(m_store.GetEffect(PP_MOTION_BLUR))->cut = true;
    // A cut is reported ahead of the pause rule, which gave 0 just above.
    EXPECT_EQ(m_store.GetMotionBlurState(gsrPP_MODE_PAUSE), 2);
}

TEST(PostProcRecords, DefaultsAndCopiesKeepToTheirKind)
{
    gsrPOSTPROC store;
    gsrPP_DOF_PARAMS dof;
    // Readable before anything was set; it returns the defaults of the kind.
    ASSERT_TRUE(store.GetRecord(0, dof));
    EXPECT_FLOAT_EQ(dof.distFar, 3.0f);
    EXPECT_FLOAT_EQ(dof.maxDistFar, 4.0f);

    // The two desaturation kinds share a class, not a record.
    gsrPP_DESATURATION_PARAMS ui(PP_UI_DESATURATION);
    ui.extra = 7;
    ASSERT_TRUE(store.SetEffect(0, ui));
    gsrPP_DESATURATION_PARAMS camera;
    // The record's own kind selects what is read, so the 7 stored for the other kind does not show
    // up here.
    ASSERT_TRUE(store.GetRecord(0, camera));
    EXPECT_EQ(camera.extra, 0);
    gsrPP_DESATURATION_PARAMS uiOut(PP_UI_DESATURATION);
    ASSERT_TRUE(store.GetRecord(0, uiOut));
    EXPECT_EQ(uiOut.extra, 7);
    // Copying checks the kind and not just the C++ class: these two share a class and are still
    // refused.
    EXPECT_FALSE(camera.AssignFrom(ui));
    EXPECT_FALSE(dof.AssignFrom(ui));

    // Without installed objects nothing is applied.
    store.Update(0, 0.016f);
    // The record is not lost; it stays pending as long as no object can take it.
    EXPECT_EQ(store.GetFlags(PP_UI_DESATURATION, 0), gsrPP_STATE_PENDING);

    // The renderer's objects: depth of field flagged in-pause from the start.
    gsrPpCreateEffects(store);
    EXPECT_EQ(store.GetFlags(PP_DOF, 1), gsrPP_STATE_IN_PAUSE);
    for (int k = 0; k < gsrPP_KIND_COUNT; ++k)
        EXPECT_NE(store.GetEffect(static_cast<gsrPP_KIND>(k)), nullptr) << k;
    gsrPpDestroyEffects(store);
    EXPECT_EQ(store.GetEffect(PP_DOF), nullptr);
}

TEST(PostFxLevelHooks, AnUnloadStopsEveryEffectAndALevelStartCollectsThePresets)
{
    // This is the program's shared store, so it is reset before use and again at the end.
    gsrPOSTPROC& store = gsrGetPostProc();
    store.Reset();
    gsrPpCreateEffects(store);
    store.SetEffect(0, gsrPP_STRIPES_PARAMS());
    store.SetEffect(1, gsrPP_FADE_PARAMS());
    store.Update(0, 0.016f);
    ASSERT_EQ(store.GetFlags(PP_FADE, 1), gsrPP_STATE_ACTIVE);

    gsrAddPostFxLevelHooks();
    gsRunLevelHooks(gsLEVEL_HOOK_POSTPROC_STOP);
    EXPECT_EQ(store.GetFlags(PP_STRIPES, 0), 0u);
    EXPECT_EQ(store.GetFlags(PP_FADE, 1), 0u);

    // Without a scene the level has no presets: the base parameters.
    gsrHDR& hdr = gsrGetHdr();
    // A selected preset is planted first, so the level start has something to clear: the count
    // goes from 1 to 0 and the index from 0 to NO_PRESET.
    hdr.AddPreset(psSECTION(), "old");
    hdr.SelectPreset(0);
    ASSERT_EQ(hdr.GetCurrentIndex(), 0);
    // The scene is global too; it is kept here and set again after the hooks have run.
    objSCENE* scene = objGetScene();
    objSetScene(nullptr);
    gsRunLevelHooks(gsLEVEL_HOOK_HDR_LEVEL_START);
    EXPECT_EQ(hdr.GetPresetCount(), 0);
    EXPECT_EQ(hdr.GetCurrentIndex(), gsrHDR::NO_PRESET);
    objSetScene(scene);

    // Without this the hooks would stay registered and act on the shared store whenever a later
    // test runs them.
    gsrRemovePostFxLevelHooks();
    gsrPpDestroyEffects(store);
    store.Reset();
    hdr.ReleaseParams();
}
