// The item tracker: nothing without a call, the first update once a target
// named ahead appears, nothing for a target moving straight away, the
// player's index ("player_id" -1 for another player), a target that stays
// through "Start", calls with too few arguments, "Stop", and the side
// vector of an up axis along world z.
#include "engine/mpgame/gs_item_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_event.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// One received event, with its four parameters copied out so a test can compare them after
// dispatch has ended.
struct UPDATE {
    std::string id;
    float dir;
    float distance;
    int playerId;
};

// Global because OnUpdate is a free function with no way to reach the fixture. SetUp empties it,
// so one test's updates do not count in the next.
std::vector<UPDATE> gUpdates;

void OnUpdate(const dsEVENT* event)
{
    UPDATE update;
    update.id = event->FindParam(dsSTRID("id"))->AsString().CStr();
    update.dir = event->FindParam(dsSTRID("dir"))->AsFloat();
    update.distance = event->FindParam(dsSTRID("distance"))->AsFloat();
    update.playerId = event->FindParam(dsSTRID("player_id"))->AsInt();
    gUpdates.push_back(update);
}

class GsItemTracker : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The fixture's own TearDown only unsubscribes and leaves the event manager in place, so a
        // manager may already exist when the next test starts.
        if (!dsEVENT_MGR::IsCreated())
            dsEVENT_MGR::Create();
        m_event = dsEVENT_MGR::RegisterEventByText("uiTrackTargetUpdate");
        dsEVENT_MGR::SubscribeFunction(m_event, &OnUpdate, 0);
        gUpdates.clear();
        gsGetPlayerList().Clear();
        m_player = StartEntity("entity", "player");
        ASSERT_NE(m_player, nullptr);
        // The list has just been cleared, so this entity gets index 0, the "player_id" expected
        // later. The true marks it as a local player.
        gsGetPlayerList().AddEntity(m_player, m_player->GetSslObj(), true);
        // This first tracker only gives CallFunction a value of the right type to work on. The one
        // "ref_New" puts into fresh replaces it, and that is the one the tests use.
        const gsITEM_TRACKER::REF first = gsITEM_TRACKER::REF::Create();
        m_tracker.AssignTyped(&gsGetItemTrackerType(), &first);
        // The script's way: "ref_New" on a value of the type.
        dsDATA fresh;
        ASSERT_TRUE(m_tracker.GetType()->CallFunction(dsSTRID("ref_New"), m_tracker.GetData(), nullptr, 0, &fresh));
        m_tracker = fresh;
    }
    void TearDown() override
    {
        // The tracker value is dropped first, while the subscription, the player list and the
        // actors are still there.
        m_tracker = dsDATA();
        dsEVENT_MGR::Unsubscribe(m_event, &OnUpdate, 0);
        gsGetPlayerList().Clear();
        iaMANAGER::Get().RemoveAll();
        // Removal alone does not finish the job: removed actors are destroyed as the next frame
        // begins, so one is started before the base class tears down.
        iaMANAGER::Get().NextFrame();
        EntityTest::TearDown();
    }
    // The value's data is a REF, not the tracker itself. The returned pointer is borrowed, so it
    // should not be kept once m_tracker is reassigned.
    gsITEM_TRACKER* Tracker() { return static_cast<gsITEM_TRACKER::REF*>(m_tracker.GetData())->Get(); }
    // Calls a method by name, as a script would, and drops its result. It takes at most three
    // values, the size of the array; the true count is passed on, so a test can give too few on
    // purpose.
    void Call(const char* method, std::initializer_list<dsDATA> values = {})
    {
        dsDATA arguments[3];
        int count = 0;
        for (const dsDATA& value : values)
            arguments[count++] = value;
        dsDATA result;
        m_tracker.GetType()->CallFunction(dsSTRID(method), m_tracker.GetData(), arguments, count, &result);
    }
    // A null entity becomes an empty object reference, which the tests use for "no player given"
    // and "no item".
    static dsDATA Object(entENTITY* entity)
    {
        dsDATA value;
        dsDataFromObjectRef(value, entity ? entity->GetSslObj() : sslOBJ_REF());
        return value;
    }
    static dsDATA Text(const char* text) { return dsDATA::FromString(dsSTRING(text)); }
    // A frame of the actor manager: the tracker's updater runs.
    static void Frame()
    {
        // Update first, then dispatch, so an update sent in this frame is already in gUpdates when
        // Frame returns.
        iaMANAGER::Get().UpdateAll(nullptr);
        dsEVENT_MGR::ProcessEvents();
    }

    int32_t m_event = -1;
    entENTITY* m_player = nullptr;
    dsDATA m_tracker;
};

TEST_F(GsItemTracker, ANewTrackerSendsNothingAndANamedTargetIsTrackedOnceItAppears)
{
    ASSERT_NE(Tracker(), nullptr);
    EXPECT_EQ(Tracker()->GetLastBearing(), 1000.0f);
    ASSERT_NE(Tracker()->GetUpdater(), nullptr);
    Frame();
    EXPECT_TRUE(gUpdates.empty());

    // Too few arguments: nothing.
    Call("Start", {Text("crate_id"), Text("crate")});
    // The name is still empty, so the short call was dropped as a whole and did not store its
    // first two values.
    EXPECT_TRUE(Tracker()->GetItemName().IsEmpty());
    Call("Start", {Text("crate_id"), Text("crate"), Object(nullptr)});
    EXPECT_EQ(Tracker()->GetItemName(), dsSTRING("crate"));
    // With an empty player reference the tracker ends up with the one listed player.
    EXPECT_EQ(Tracker()->GetPlayer(), m_player);
    // No actor is called "crate" yet, so the tracker has a name but nothing to measure.
    Frame();
    EXPECT_TRUE(gUpdates.empty());

    entENTITY* crate = StartEntity("entity", "crate");
    ASSERT_NE(crate, nullptr);
    crate->GetInstance()->SetPosition(m3dV{0.0f, 0.0f, 5.0f});
    Frame();
    ASSERT_EQ(gUpdates.size(), 1u);
    EXPECT_EQ(gUpdates[0].id, "crate_id");
    EXPECT_NEAR(gUpdates[0].distance, 5.0f, 1e-4f);
    EXPECT_EQ(gUpdates[0].playerId, 0);
    EXPECT_EQ(Tracker()->GetTarget(), crate);

    // Straight away from the player: the same bearing, nothing sent.
    crate->GetInstance()->SetPosition(m3dV{0.0f, 0.0f, 9.0f});
    Frame();
    // The distance went from 5 to 9 and the count is still 1: a change of distance alone sends no
    // update.
    EXPECT_EQ(gUpdates.size(), 1u);
    // Aside: sent.
    crate->GetInstance()->SetPosition(m3dV{4.0f, 0.0f, 4.0f});
    Frame();
    ASSERT_EQ(gUpdates.size(), 2u);
    EXPECT_NE(gUpdates[1].dir, gUpdates[0].dir);

    // "Start" again keeps the live target whatever the name.
    Call("Start", {Text("other"), Text("nothing"), Object(nullptr)});
    EXPECT_EQ(Tracker()->GetTarget(), crate);

    Call("Stop");
    EXPECT_EQ(Tracker()->GetTarget(), nullptr);
    EXPECT_TRUE(Tracker()->GetId().IsEmpty());
}

TEST_F(GsItemTracker, SetItemTakesAnObjectsEntityAndAnotherPlayerIsNoLocalOne)
{
    entENTITY* crate = StartEntity("entity", "crate");
    entENTITY* stranger = StartEntity("entity", "stranger");
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(stranger, nullptr);
    crate->GetInstance()->SetPosition(m3dV{3.0f, 0.0f, 0.0f});
    Call("SetItem", {Object(nullptr)});
    EXPECT_EQ(Tracker()->GetTarget(), nullptr);
    Call("SetItem");
    EXPECT_EQ(Tracker()->GetTarget(), nullptr);
    Call("SetItem", {Object(crate)});
    EXPECT_EQ(Tracker()->GetTarget(), crate);
    EXPECT_EQ(Tracker()->GetItemName(), dsSTRING("crate"));
    // The target set by "SetItem" stays, and only the player changes. The stranger was never added
    // to the player list, so the update carries -1 instead of an index.
    Call("Start", {Text("t"), Text(""), Object(stranger)});
    Frame();
    ASSERT_EQ(gUpdates.size(), 1u);
    EXPECT_EQ(gUpdates[0].playerId, -1);
}

TEST_F(GsItemTracker, TheSideVectorOfAnUpAlongZTakesTheYAxis)
{
    struct CASE {
        m3dV up;
        m3dV side;
    } cases[] = {
        {{0, 1, 0}, {1, 0, 0}},    // up x z
        {{0, 0, 1}, {-1, 0, 0}},   // up x y
    };
    for (const CASE& c : cases) {
        objINSTANCE* instance = NewInstance("probe");
        m3dMATR matrix;
        matrix.SetIdentity();
        // Picks an x axis that is not parallel to up. For both cases the cross product has squared
        // length 1, above 0.25, so x is {1, 0, 0}; z then becomes {0, 0, 1} for the first and {0,
        // -1, 0} for the second.
        const m3dV x = m3dV::Cross(c.up, m3dV{1, 0, 0}).LengthSq() > 0.25f ? m3dV{1, 0, 0} : m3dV{0, 1, 0};
        const m3dV z = m3dV::Cross(x, c.up);
        matrix.SetAxes(m3dV{0, 0, 0}, &x, &c.up, &z);
        instance->SetMatrix(matrix);
        m3dV side, up;
        gsInstanceSideVector(instance, side, up);
        EXPECT_NEAR(up.x, c.up.x, m3dRSQRT_ERROR);
        EXPECT_NEAR(up.z, c.up.z, m3dRSQRT_ERROR);
        EXPECT_NEAR(side.x, c.side.x, 4 * m3dRSQRT_ERROR);
        EXPECT_NEAR(side.y, c.side.y, 4 * m3dRSQRT_ERROR);
        EXPECT_NEAR(side.z, c.side.z, 4 * m3dRSQRT_ERROR);
    }
}

}   // namespace
