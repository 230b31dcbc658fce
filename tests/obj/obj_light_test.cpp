// Scene lights: relevance, fades, controllers, saved state; light lists and
// the light visibility system.
#include "engine/obj/obj_light.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_light_set.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "tests/obj/obj_wall_world.h"

namespace {

m3dMATR At(float x, float y, float z)
{
    m3dMATR m;
    m.SetTranslation(x, y, z);
    return m;
}

// Distances run along x from the origin, where the light is taken to stand. Each condition is
// tried with the others out of the way: first the far limits, then the minimum intensity, the
// disabled flag and the light's own range.
TEST(Light, DistanceFadeAndMinimumIntensityDecideRelevance)
{
    // The light keeps a pointer to this record and writes its results there. Declared first, the
    // record outlives the light.
    objLIGHT_DESC desc;
    desc.hasRange = 0;
    objLIGHT light(&desc, false);
    light.farLimits[0] = 10.0f;
    light.farLimits[1] = 20.0f;
    struct CASE {
        float distance;
        bool relevant;
        float factor;
    };
    // The factor falls in a straight line between the two far limits: at 15 it is (20 - 15) / (20
    // - 10) = 0.5. The outer limit still counts as relevant although the factor there is 0; only
    // beyond it, at 21, is the light refused.
    for (const CASE& c : {CASE{5, true, 1.0f}, CASE{15, true, 0.5f}, CASE{20, true, 0.0f}, CASE{21, false, 0.0f}}) {
        // A factor below 0 cannot come from the fade, so a call that writes nothing is caught
        // instead of passing on the value of the case before.
        desc.distanceFactor = -1.0f;
        EXPECT_EQ(light.IsRelevantFor(At(c.distance, 0, 0)), c.relevant) << c.distance;
        if (c.relevant) {
            EXPECT_NEAR(desc.distanceFactor, c.factor, 1e-6f) << c.distance;
        }
    }
    // factor x multiplier x base intensity below the minimum: not relevant.
    light.minIntensity = 0.6f;
    // At 15 the factor 0.5 brings the product under 0.6; at 5 the factor is 1 and the same light
    // passes.
    EXPECT_FALSE(light.IsRelevantFor(At(15, 0, 0)));
    EXPECT_TRUE(light.IsRelevantFor(At(5, 0, 0)));
    light.minIntensity = 0.0f;
    // Disabled, or out of its own range.
    light.SetFlags(true, objLIGHTF_DISABLED);
    EXPECT_FALSE(light.IsRelevantFor(At(5, 0, 0)));
    light.SetFlags(false, objLIGHTF_DISABLED);
    desc.hasRange = 1;
    desc.baseRadius = 3.0f;
    // The far limits would still accept a distance of 5, so the refusal comes from the radius of
    // 3.
    EXPECT_FALSE(light.IsRelevantFor(At(5, 0, 0)));
}

TEST(Light, FadesRunOverTheirTimesAndFadeOutWithoutTimeIsImmediate)
{
    objLIGHT_DESC desc;
    objLIGHT light(&desc, false);
    light.SwitchOn();
    // Fades work on intensity[1], the multiplier, and leave intensity[0] alone. A value other than
    // 1 shows that they scale from the current multiplier and restore it afterwards.
    desc.intensity[1] = 0.8f;
    light.FadeOut();   // no fade-out time
    EXPECT_FALSE(light.IsOn());

    light.SwitchOn();
    light.fadeOutTime = 1.0f;
    light.FadeOut();
    EXPECT_NE(light.flags & objLIGHTF_FADING_OUT, 0u);
    light.Update(0.25f);
    EXPECT_NEAR(desc.intensity[1], 0.8f, 1e-6f);   // the clock starts at 0
    // A step shows the time summed by the steps before it. The second one therefore draws 0.25 of
    // 1 second: 0.8 x (1 - 0.25) = 0.6.
    light.Update(0.25f);
    EXPECT_NEAR(desc.intensity[1], 0.6f, 1e-6f);
    light.Update(0.5f);
    // The steps now add up to 1.25, past the fade time of 1, so the light must be off by here.
    light.Update(0.25f);
    EXPECT_FALSE(light.IsOn());
    EXPECT_NEAR(desc.intensity[1], 0.8f, 1e-6f);   // the saved intensity back
    // A negative savedIntensity means that no multiplier is being held for a fade.
    EXPECT_LT(light.savedIntensity, 0.0f);

    light.SwitchOn();
    light.fadeInTime = 0.5f;
    light.FadeIn();
    // FadeIn drops the multiplier to 0 at once, before any update, so the light does not flash at
    // full strength for a frame.
    EXPECT_FLOAT_EQ(desc.intensity[1], 0.0f);
    light.Update(0.25f);
    light.Update(0.1f);
    // The step of 0.1 draws the 0.25 summed before it: 0.8 x 0.25 / 0.5 = 0.4. With its own length
    // counted instead, the result would differ.
    EXPECT_NEAR(desc.intensity[1], 0.4f, 1e-6f);
    // The sum reaches 0.6, past the fade time of 0.5; the multiplier ends exactly on the saved 0.8
    // and the flag clears.
    light.Update(0.25f);
    EXPECT_NEAR(desc.intensity[1], 0.8f, 1e-6f);
    EXPECT_EQ(light.flags & objLIGHTF_FADING_IN, 0u);
    // An off light does not fade in.
    light.SwitchOff();
    light.FadeIn();
    EXPECT_EQ(light.flags & objLIGHTF_FADING_IN, 0u);
}

TEST(Light, ControllersDriveTheRecordAndAStoppedOneSwitchesOff)
{
    objLIGHT_DESC desc;
    objLIGHT light(&desc, false);
    auto* intensity = new m3dVALUE_CTRL_CONST;
    const float two = 2.0f;
    intensity->SetValue(&two);
    intensity->SetDuration(1.0f);
    intensity->SetFlags(m3dVALUE_CTRL_RUNNING | m3dVALUE_CTRL_ONE_SHOT);
    light.SetIntensityController(intensity);
    // Setting a controller writes its value to the record straight away, with no Update in
    // between. The multiplier and colour controllers below do the same.
    EXPECT_FLOAT_EQ(desc.intensity[0], 2.0f);
    EXPECT_FLOAT_EQ(light.GetPeakIntensity(), 2.0f);
    auto* multiplier = new m3dVALUE_CTRL_CONST;
    const float half = 0.5f;
    multiplier->SetValue(&half);
    multiplier->SetFlags(m3dVALUE_CTRL_RUNNING);
    multiplier->SetDuration(10.0f);
    light.SetMultiplierController(multiplier);
    EXPECT_FLOAT_EQ(desc.intensity[1], 0.5f);
    auto* colour = new m3dVALUE_CTRL_CONST_COLOR;
    const float rgba[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    colour->SetValue(rgba);
    light.SetColourController(colour);
    EXPECT_FLOAT_EQ(desc.g, 0.2f);
    EXPECT_TRUE(light.IsAnimated());

    light.SwitchOn();
    light.flags |= objLIGHTF_OFF_WHEN_STOPPED;
    // The scale applies to the multiplier at the next update: 0.5 x 3 = 1.5.
    desc.intensityScale = 3.0f;
    light.Update(0.5f);
    EXPECT_FLOAT_EQ(desc.intensity[1], 1.5f);
    // 0.5 + 0.75 = 1.25 runs past the controller's duration of 1. The multiplier controller lasts
    // 10 and is still running, so one stopped controller is enough to switch the light off.
    light.Update(0.75f);   // the one-shot intensity controller stops
    EXPECT_TRUE(light.IsOn());
    light.Update(0.1f);   // and the light goes off on the next step
    EXPECT_FALSE(light.IsOn());
    light.SetIntensityController(nullptr);
    EXPECT_FLOAT_EQ(light.GetPeakIntensity(), 2.0f);
}

TEST(Light, APositionControllerFollowsItsObjectUntilForgotten)
{
    objLIGHT_DESC desc;
    objLIGHT light(&desc, false);
    m3dOBJECT object;
    m3dMATR world;
    object.CopyWorldMatrix(world);   // makes the slot
    object.worldMatrix->SetTranslation(4, 5, 6);
    light.SetPositionController(new objLIGHT_FOLLOW_CTRL(objLIGHT_FOLLOW_CTRL::KIND_POSITION, &object));
    EXPECT_FLOAT_EQ(desc.GetPosition().y, 5.0f);
    light.SwitchOn();
    // The controller reads the object's matrix anew on each placement update, so a moved object
    // needs no call to the light other than UpdatePlacement.
    object.worldMatrix->SetTranslation(7, 8, 9);
    light.UpdatePlacement();
    EXPECT_FLOAT_EQ(desc.GetPosition().z, 9.0f);
    m3dOBJECT other;
    // Only a controller that follows the named object is dropped. Locals are destroyed in reverse
    // order, so the object goes before the light, and the light must not be left following it.
    light.ForgetObject(&other);
    EXPECT_NE(light.GetPositionController(), nullptr);
    light.ForgetObject(&object);
    EXPECT_EQ(light.GetPositionController(), nullptr);
}

TEST(Light, SavedStateRoundTripsThePhaseWithinItsStep)
{
    // The phases include both ends of the 0..20 range that is saved. The controllers last 30, so
    // 20 is still inside their run.
    for (const float phase : {0.0f, 3.3f, 12.71f, 20.0f}) {
        objLIGHT_DESC desc;
        objLIGHT light(&desc, false);
        auto* intensity = new m3dVALUE_CTRL_CONST;
        intensity->SetFlags(m3dVALUE_CTRL_RUNNING);
        intensity->SetDuration(30.0f);
        light.SetIntensityController(intensity);
        light.SwitchOn();
        light.SetPhase(phase);
        desc.intensity[0] = 1.25f;
        desc.matrix.SetTranslation(1, 2, 3);
        fioFILE_MEM out;
        ASSERT_TRUE(out.OpenWrite(0, fioFLAG_WRITE));
        light.Write(out);
        // The size is exact, 19 bytes, so a change to the saved layout fails here.
        EXPECT_EQ(out.GetSize(), 2 + 16 + 1);

        objLIGHT_DESC desc2;
        objLIGHT back(&desc2, false);
        auto* intensity2 = new m3dVALUE_CTRL_CONST;
        intensity2->SetFlags(m3dVALUE_CTRL_RUNNING);
        intensity2->SetDuration(30.0f);
        // The reading light needs its own controller before Read, since the phase is put back into
        // the controller's time.
        back.SetIntensityController(intensity2);
        fioFILE_MEM in;
        ASSERT_TRUE(in.OpenBuffer(out.GetBuffer(), out.GetSize(), fioFLAG_READ));
        ASSERT_TRUE(back.Read(in));
        // This light was never switched on, so its state can only come from the stream.
        EXPECT_TRUE(back.IsOn());
        EXPECT_FLOAT_EQ(desc2.intensity[0], 1.25f);
        EXPECT_FLOAT_EQ(desc2.GetPosition().y, 2.0f);
        // The tolerance is one step of 20 / 255, about 0.078.
        EXPECT_NEAR(intensity2->GetTime(), phase, 20.0f / 255.0f) << phase;
        // A stream cut short leaves the light as it was.
        fioFILE_MEM cut;
        // 10 of the 19 bytes end the stream in the middle of the state. The light is switched off
        // first, so an on state applied before the failure would show.
        ASSERT_TRUE(cut.OpenBuffer(out.GetBuffer(), 10, fioFLAG_READ));
        back.SwitchOff();
        EXPECT_FALSE(back.Read(cut));
        EXPECT_FALSE(back.IsOn());
    }
}

using objtest::WALL_WORLD;

// The process's light manager and a scene with the wall.
class LightList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(objLIGHT_MNG::Create());
        objSetScene(&m_scene);
        objSetPhysWorld(&m_wall);
    }
    void TearDown() override
    {
        // Queued requests go first, while the world, scene and manager they may use are still set.
        // The scene and the wall are members of the fixture, so the global pointers to them are
        // reset before it is destroyed.
        objLIGHT_REGISTRY::Get().Clear();
        objSetPhysWorld(nullptr);
        objSetScene(nullptr);
        objLIGHT_MNG::Destroy();
    }
    // A table light at position; its id.
    uint16_t Light(const m3dV& position)
    {
        objLIGHT* light = objLIGHT_MNG::Get()->CreateLight();
        // This gives up the caller's reference; the manager's table holds another, which keeps the
        // pointer good for the lines below.
        light->Release();
        light->desc->matrix.SetTranslation(position.x, position.y, position.z);
        return light->desc->id;
    }

    objSCENE m_scene;
    WALL_WORLD m_wall;
};

TEST_F(LightList, ResultsStayUntilTheListMovesAndTestsFindTheWall)
{
    const uint16_t clear = Light(m3dV{0, 10, 0});
    const uint16_t behind = Light(m3dV{10, 0, 0});
    objLIGHT_SET list;
    list.SetPosition(m3dV{0, 0, 0});
    EXPECT_EQ(list.FindOrAdd(clear, objLIGHTD_DYNAMIC), 0u);
    EXPECT_EQ(list.FindOrAdd(behind, objLIGHTD_DYNAMIC), 0u);   // new: reaches until tested
    EXPECT_FALSE(list.AllTested());
    // TestNext returns the number of tests made, not the number asked for: one, then the single
    // one left out of five, then none.
    EXPECT_EQ(list.TestNext(1, nullptr), 1);
    EXPECT_EQ(list.TestNext(5, nullptr), 1);
    EXPECT_EQ(list.TestNext(5, nullptr), 0);
    EXPECT_TRUE(list.AllTested());
    EXPECT_TRUE(list.AnyChanged(true));
    EXPECT_FALSE(list.AnyChanged(false));
    EXPECT_EQ(list.FindOrAdd(clear, objLIGHTD_DYNAMIC), 0u);
    // objLSET_HIT means that the ray met the wall, so the light is blocked. A result of 0 stands
    // for a light that reaches, tested or not.
    EXPECT_EQ(list.FindOrAdd(behind, objLIGHTD_DYNAMIC), objLSET_HIT);

    // A move under 1e-6 keeps everything; a longer one needs every test again.
    list.SetPosition(m3dV{5e-7f, 0, 0});
    EXPECT_TRUE(list.AllTested());
    list.SetPosition(m3dV{0, 0, 1});
    EXPECT_FALSE(list.AllTested());
    EXPECT_EQ(list.FindOrAdd(behind, objLIGHTD_DYNAMIC), objLSET_HIT);   // the old result, marked in use
    // Compact removes entries not looked up since the move. Only the light behind the wall was, so
    // one of the two remains.
    list.Compact();
    EXPECT_EQ(list.Count(), 1);
    list.TestAll(nullptr);
    EXPECT_TRUE(list.AllTested());
    EXPECT_EQ(list.CountReaching(), 0);

    // A list within 5 takes another's results; one farther does not.
    objLIGHT_SET near;
    // The first list now stands at z = 1. This one is 3 away and takes over the blocked result
    // without a ray; the one at z = 7 is 6 away, is refused, and still counts its untested light
    // as reaching.
    near.SetPosition(m3dV{0, 0, 4});
    near.FindOrAdd(behind, objLIGHTD_DYNAMIC);
    EXPECT_TRUE(near.CopyResults(list));
    EXPECT_EQ(near.CountReaching(), 0);
    objLIGHT_SET far;
    far.SetPosition(m3dV{0, 0, 7});
    far.FindOrAdd(behind, objLIGHTD_DYNAMIC);
    EXPECT_FALSE(far.CopyResults(list));
    EXPECT_EQ(far.CountReaching(), 1);
    // A light that has gone reaches nothing.
    objLIGHT_SET gone;
    gone.SetPosition(m3dV{0, 0, 0});
    // No light has this id. The entry counts as reaching only until it is tested.
    gone.FindOrAdd(999, objLIGHTD_DYNAMIC);
    gone.TestAll(nullptr);
    EXPECT_EQ(gone.CountReaching(), 0);
}

TEST_F(LightList, ProcessMakesAtMostTenTestsACall)
{
    for (int i = 0; i < 8; ++i)
        Light(m3dV{float(i), 10, 0});
    std::vector<objLIGHT_SET*> lists;
    for (int k = 0; k < 6; ++k) {
        auto* list = new objLIGHT_SET;
        list->SetPosition(m3dV{0, 0, float(k)});
        // The manager is new for each test, so the eight lights have the ids 0 to 7.
        for (uint16_t id = 0; id < 8; ++id)
            list->FindOrAdd(id, objLIGHTD_DYNAMIC);
        lists.push_back(list);
    }
    int32_t total = 0;
    // 6 lists x 8 lights = 48 tests need at least five calls at ten each; 20 leaves room for calls
    // that do less.
    for (int call = 0; call < 20; ++call) {
        for (size_t k = 0; k < lists.size(); ++k) {
            if (lists[k]->AllTested())
                continue;
            auto* request = new objLIGHT_REQUEST(lists[k], nullptr, nullptr);
            request->requestClass = int32_t(k & 1);
            objLIGHT_REGISTRY::Get().Queue(request);
            // The queue keeps its own reference, so the request lives on until it is processed.
            request->Release();
        }
        const int32_t before = m_wall.rays.load();
        const int32_t made = objLIGHT_REGISTRY::Get().Process();
        EXPECT_LE(made, objLIGHT_REGISTRY::MAX_TESTS_PER_CALL) << call;
        // Each test counted costs exactly one ray, so the limit on tests also bounds the ray
        // casts.
        EXPECT_EQ(m_wall.rays.load() - before, made) << call;
        total += made;
    }
    // Exactly 48 shows that queuing an unfinished list again neither repeats a test nor loses one.
    EXPECT_EQ(total, 48);
    for (objLIGHT_SET* list : lists) {
        EXPECT_TRUE(list->AllTested());
        delete list;
    }
    EXPECT_EQ(objLIGHT_REGISTRY::Get().GetPendingCount(), 0);
}

// Readers use lists while the visibility system tests them on another
// thread (run under ThreadSanitizer by ./dev test --tsan).
TEST_F(LightList, ListsAreReadWhileTheSystemRefreshesThem)
{
    for (int i = 0; i < 4; ++i)
        Light(m3dV{float(i) * 4.0f, 10, 0});
    objLIGHT_SET lists[2];
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    // Each reader has a list of its own, but the main thread tests both, so each list is used by
    // two threads at once. The index is captured by value because the loop changes it.
    for (int t = 0; t < 2; ++t)
        readers.emplace_back([&lists, &done, t] {
            int step = 0;
            while (!done.load()) {
                objLIGHT_SET& list = lists[t];
                // Moving between x = 0, 1 and 2 makes the results out of date at each step, so
                // tests and readers keep meeting on the same entries.
                list.SetPosition(m3dV{float(step % 3), 0, 0});
                for (uint16_t id = 0; id < 4; ++id)
                    list.FindOrAdd(id, objLIGHTD_DYNAMIC);
                list.Compact();
                (void)list.CountReaching();
                (void)list.AllTested();
                ++step;
            }
        });
    for (int call = 0; call < 300; ++call) {
        for (objLIGHT_SET& list : lists) {
            auto* request = new objLIGHT_REQUEST(&list, nullptr, nullptr);
            objLIGHT_REGISTRY::Get().Queue(request);
            request->Release();
        }
        // How many tests a call finds depends on timing, so only the upper limit can be checked.
        EXPECT_LE(objLIGHT_REGISTRY::Get().Process(), objLIGHT_REGISTRY::MAX_TESTS_PER_CALL);
    }
    // The readers loop until this is set; joining before it would wait forever.
    done.store(true);
    for (std::thread& t : readers)
        t.join();
}

}   // namespace
