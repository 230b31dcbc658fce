// The unit's frame step around its components: dormancy, the ragdoll of a
// unit saved dead, the save marker, the timers' targets and the spawn
// answers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/ai/ai_unit.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/mpgame/dom_spawn.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "tests/actor/ent_state_support.h"
#include "tests/ai/ai_behav_support.h"

namespace {

using bhv_test::gLog;

class LOG_STACK : public base_stack {
public:
    using base_stack::base_stack;
    void Update() override { gLog.push_back("stack:Update"); }
    void UpdateLate() override { gLog.push_back("stack:UpdateLate"); }
    void TickAll(float) override { gLog.push_back("stack:TickAll"); }
};

class AiUnitFrame : public bhv_test::BHV_FIXTURE {
protected:
    void SetUp() override
    {
        BHV_FIXTURE::SetUp();
        gsFRAME_STATE::SetFrameTime(0.25f);
    }
    static void Ready(aiUNIT& unit)
    {
        unit.GetSubsystems().best.Reset(new LOG_STACK(&unit));
        unit.GetState().flags &= ~aiFLAG2_NOT_STARTED;
    }
    // A ready unit on a new instance of the scene, walked 0.5 along x in
    // its first two frames (2 m/s at the fixture's quarter-second frames).
    static objINSTANCE* WalkedHalfAMetre(aiUNIT& unit, objSCENE& scene)
    {
        Ready(unit);
        objINSTANCE* instance = scene.CreateInstance(nullptr, nullptr);
        unit.SetInstance(instance);
        instance->SetPosition({1.0f, 0.0f, 0.0f});
        unit.Update();
        instance->SetPosition({1.5f, 0.0f, 0.0f});
        unit.Update();
        return instance;
    }
    static std::vector<uint8_t> Save(aiUNIT& unit) { return entity_test::SavedState(unit); }
    static void Load(aiUNIT& unit, std::vector<uint8_t> bytes) { entity_test::LoadSavedState(unit, std::move(bytes)); }
    int Count(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : gLog)
            n += l == line ? 1 : 0;
        return n;
    }
};

TEST_F(AiUnitFrame, ADormantUnitRunsNeitherItsStackNorItsTimers)
{
    bhv_test::EVENT_UNIT unit;
    Ready(unit);
    unit.GetState().flags |= aiFLAG2_NOT_STARTED;   // its level has not started
    ASSERT_GE(unit.AddTimer(0.1f, false), 0);
    unit.Update();
    unit.Update();
    EXPECT_EQ(Count("stack:Update"), 0);
    EXPECT_EQ(Count("stack:TickAll"), 0);
    ASSERT_EQ(unit.GetTimers().Count(), 1);
    EXPECT_GT(unit.GetTimers()[0].timeLeft, 0.05f);

    unit.GetState().flags &= ~aiFLAG2_NOT_STARTED;
    unit.Update();
    EXPECT_EQ(Count("stack:Update"), 1);
    EXPECT_EQ(unit.GetTimers().Count(), 0);   // ran out and fired
}

// Each frame the unit's velocity is its motion since the frame before over
// the frame's time (what its way-blocking detection holds against the
// motion it wants).
TEST_F(AiUnitFrame, TheUnitsVelocityIsItsMotionOverTheFrame)
{
    objSCENE scene;
    objSetScene(&scene);
    bhv_test::EVENT_UNIT unit;
    WalkedHalfAMetre(unit, scene);
    EXPECT_NEAR(unit.GetState().velocity.x, 2.0f, 1e-5f);   // 0.5 in a quarter of a second
    EXPECT_NEAR(unit.GetState().velocity.z, 0.0f, 1e-6f);
    unit.Update();
    EXPECT_NEAR(unit.GetState().velocity.Length(), 0.0f, 1e-6f);
    unit.SetInstance(nullptr);
    objSetScene(nullptr);
}

// Transport takes the place's frame whole with useOrient, else only its
// position and its heading on the ground, upright; the unit faces that way
// after.
TEST_F(AiUnitFrame, TransportTakesThePlacesTiltOnlyWithUseOrient)
{
    objSCENE scene;
    objSetScene(&scene);
    objINSTANCE* spot = scene.CreateInstance(nullptr, nullptr);
    spot->SetName("tilted");
    m3dMATR tilted;
    tilted.SetRotationXDeg(-30.0f);   // pitched, facing +z and up a little
    tilted.m[3][0] = 4.0f;
    tilted.m[3][2] = 2.0f;
    spot->SetMatrix(tilted);
    m3dMATR placed;
    spot->GetMatrix(placed);
    const m3dV tiltedForward = m3dV{placed.m[2][0], placed.m[2][1], placed.m[2][2]}.NormalizeOrUp();
    ASSERT_GT(std::fabs(tiltedForward.y), 0.3f);
    for (const bool useOrient : {true, false}) {
        bhv_test::EVENT_UNIT unit;
        objINSTANCE* instance = WalkedHalfAMetre(unit, scene);
        unit.Transport("tilted", useOrient);
        m3dMATR now;
        instance->GetMatrix(now);
        const m3dV up{now.m[1][0], now.m[1][1], now.m[1][2]};
        const m3dV facing{now.m[2][0], now.m[2][1], now.m[2][2]};
        const m3dV forward = useOrient ? tiltedForward : m3dV{0.0f, 0.0f, 1.0f};
        EXPECT_NEAR(now.m[3][0], 4.0f, 1e-5f) << useOrient;
        EXPECT_NEAR(now.m[3][2], 2.0f, 1e-5f) << useOrient;
        EXPECT_NEAR(up.y, useOrient ? placed.m[1][1] : 1.0f, 1e-5f) << useOrient;
        EXPECT_NEAR((facing - forward).Length(), 0.0f, 1e-5f) << useOrient;
        EXPECT_NEAR((unit.GetState().forward - forward).Length(), 0.0f, 1e-5f) << useOrient;
        unit.SetInstance(nullptr);
    }
    objSetScene(nullptr);
}

// A teleport is no motion: the frame after it measures no velocity over the
// jump, whichever way the unit was put there, and walking counts again on
// the frame after.
TEST_F(AiUnitFrame, ATeleportGivesTheUnitNoVelocity)
{
    objSCENE scene;
    objSetScene(&scene);
    objINSTANCE* spot = scene.CreateInstance(nullptr, nullptr);
    spot->SetName("spot");
    spot->SetPosition({80.0f, 0.0f, 0.0f});
    bhv_test::EVENT_UNIT target;
    target.SetInstance(spot);
    struct CASE {
        const char* how;
        void (*teleport)(aiUNIT&, entENTITY&);
    };
    const CASE cases[] = {
        {"Transport", [](aiUNIT& u, entENTITY&) { u.Transport("spot", true); }},
        {"TransportPosDir",
         [](aiUNIT& u, entENTITY&) {
             u.TransportPosDir({0.0f, 0.0f, 90.0f}, {1.0f, 0.0f, 0.0f});
         }},
        {"TransportToEntity", [](aiUNIT& u, entENTITY& to) { u.TransportToEntity(&to, "", true); }},
    };
    for (const CASE& c : cases) {
        bhv_test::EVENT_UNIT unit;
        objINSTANCE* instance = WalkedHalfAMetre(unit, scene);
        ASSERT_NEAR(unit.GetSpeed(), 2.0f, 1e-5f) << c.how;
        c.teleport(unit, target);
        m3dV there;
        instance->GetPos(there);
        EXPECT_GT((there - m3dV{1.5f, 0.0f, 0.0f}).Length(), 50.0f) << c.how;   // it went far
        EXPECT_NEAR(unit.GetSpeed(), 0.0f, 1e-6f) << c.how;
        unit.Update();
        EXPECT_NEAR(unit.GetSpeed(), 0.0f, 1e-6f) << c.how;
        instance->SetPosition(there + m3dV{0.0f, 0.0f, 0.25f});
        unit.Update();
        EXPECT_NEAR(unit.GetSpeed(), 1.0f, 1e-4f) << c.how;
        unit.SetInstance(nullptr);
    }
    target.SetInstance(nullptr);
    objSetScene(nullptr);
}

TEST_F(AiUnitFrame, AUnitSavedDeadLoadsAsARagdollOnItsFirstFrame)
{
    bhv_test::EVENT_UNIT living;
    const std::vector<uint8_t> alive = Save(living);
    bhv_test::EVENT_UNIT dead;
    dead.GetState().conditionFlags |= aiFLAG_DEAD;
    const std::vector<uint8_t> saved = Save(dead);
    // One empty chunk more: its header.
    EXPECT_EQ(saved.size(), alive.size() + 6);
    bhv_test::EVENT_UNIT finished;
    finished.GetState().conditionFlags |= aiFLAG_DEAD | aiFLAG_FINISHED;
    EXPECT_EQ(Save(finished).size(), alive.size());

    bhv_test::EVENT_UNIT fromLiving;
    Load(fromLiving, alive);
    EXPECT_EQ(fromLiving.GetState().conditionFlags & aiFLAG_RAGDOLL_PENDING, 0u);

    bhv_test::EVENT_UNIT loaded;
    Ready(loaded);
    Load(loaded, saved);
    EXPECT_NE(loaded.GetState().conditionFlags & aiFLAG_RAGDOLL_PENDING, 0u);
    loaded.Update();
    loaded.Update();
    EXPECT_EQ(Count("unit:RAGDOLL"), 1);
    EXPECT_EQ(loaded.GetState().conditionFlags & aiFLAG_RAGDOLL_PENDING, 0u);
}

TEST_F(AiUnitFrame, ACutOrForeignChunkListLoadsWithoutARagdoll)
{
    bhv_test::EVENT_UNIT dead;
    dead.GetState().conditionFlags |= aiFLAG_DEAD;
    const std::vector<uint8_t> saved = Save(dead);
    for (size_t length = 0; length + 6 < saved.size(); ++length) {
        SCOPED_TRACE(length);
        bhv_test::EVENT_UNIT loaded;
        Load(loaded, std::vector<uint8_t>(saved.begin(), saved.begin() + static_cast<ptrdiff_t>(length)));
        EXPECT_EQ(loaded.GetState().conditionFlags & aiFLAG_RAGDOLL_PENDING, 0u);
    }
}

TEST_F(AiUnitFrame, AScriptTimerNeedsAFunctionAndGoesToTheScriptNotTheStack)
{
    bhv_test::EVENT_UNIT unit;
    EXPECT_EQ(unit.AddScriptTimer(1.0f, false, ""), -1);
    EXPECT_EQ(unit.AddScriptTimer(1.0f, false, nullptr), -1);
    EXPECT_EQ(unit.AddScriptTimer(-1.0f, false, "OnTick"), -1);
    const int32_t id = unit.AddScriptTimer(0.0f, true, "OnTick");
    ASSERT_GE(id, 0);
    EXPECT_EQ(unit.GetTimers()[0].owner, -1);
    dsVECTOR<aiFIRED_TIMER> fired;
    unit.CollectFiredTimers(fired);
    ASSERT_EQ(fired.Count(), 1);
    EXPECT_STREQ(fired[0].function.GetStr(), "OnTick");
    unit.DispatchTimers(fired);               // no script object: nothing, and no behaviour hears it
    EXPECT_EQ(unit.GetTimers().Count(), 1);   // repeats
}

TEST_F(AiUnitFrame, TheSpawnAnswersNameTheDomainAndItsArea)
{
    bhv_test::EVENT_UNIT unit;
    EXPECT_STREQ(unit.GetSpawnDomName().CStr(), "");
    EXPECT_STREQ(unit.GetSpawnDomArea().CStr(), "");
    gsDOMAIN_SPAWN domain;
    domain.SetName(dsSTRING("dom_north"));
    gsSPAWN_AREA area;
    area.name = dsSTRING("gate");
    domain.GetAreas().Push(area);
    unit.SetSpawnDomain(&domain);
    EXPECT_STREQ(unit.GetSpawnDomName().CStr(), "dom_north");
    EXPECT_STREQ(unit.GetNameSpawnedFrom().CStr(), "dom_north");
    EXPECT_STREQ(unit.GetSpawnDomArea().CStr(), "");   // no area chosen
    unit.SetSpawnArea(0);
    EXPECT_STREQ(unit.GetSpawnDomArea().CStr(), "gate");
    unit.SetSpawnArea(1);
    EXPECT_STREQ(unit.GetSpawnDomArea().CStr(), "");
    EXPECT_TRUE(unit.IsSpawnedFrom(&domain));
    gsDOMAIN_SPAWN other;
    EXPECT_FALSE(unit.IsSpawnedFrom(&other));
    EXPECT_FALSE(unit.IsSpawnedFrom(nullptr));
}

}   // namespace
