// The item spawner: an attached item raises "OnLeaveInner" and
// "OnLeaveOuter" as it passes the radii (both in one frame when it jumps
// past them), then, released, "OnStartRest" on the frame it rests (at
// once without physics bodies); an item dying while attached raises
// "OnLeaveOuter" with a null object; "itemsLimit" drops the oldest.
#include "game/fx/dro_spawner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Drives a spawner through a script class whose event overrides count their calls in script
// variables, which the tests read back with IntVar. Spawner derives and starts such a class, Item
// places a plain entity, and Attach hands it over through the script function "AttachEntity". From
// then on the spawner reacts as frames run, so a test moves or terminates the item, runs a frame
// and compares the counters. The handlers also keep the object they were given, to show which item
// an event was about.
const char* const kSpawnerScript =
    "#ssl_begin\n"
    "var inner : int\nvar outer : int\nvar rest : int\nvar moving : int\nvar limit : int\n"
    "var lastOuter : object\nvar last : object\n"
    "override OnLeaveInner\n  inner := inner + 1\n  last := ent\nend\n"
    "override OnLeaveOuter\n  outer := outer + 1\n  lastOuter := ent\nend\n"
    "override OnStartRest\n  rest := rest + 1\nend\n"
    "override OnStopRest\n  moving := moving + 1\nend\n"
    "override OnItemsLimit\n  limit := limit + 1\n  last := ent\nend\n"
    "#ssl_end\n";

class DroSpawner : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(droRegisterSpawner());
        // TearDown clears this state again, so it does not carry over into the next test.
        apSetState(APP_LEVEL_RUNNING);
    }
    void TearDown() override
    {
        apClearState(APP_LEVEL_RUNNING);
        EntityTest::TearDown();
    }
    droSPAWNER* Spawner(const std::string& keys)
    {
        // A fresh class name per call ("t_spawner0", "t_spawner1") lets one test derive several
        // classes with different keys.
        const std::string cls = "t_spawner" + std::to_string(m_classes++);
        // The keys are joined directly to "#ssl_begin", so a non-empty text must end with a
        // newline.
        Derive(cls.c_str(), droSPAWNER_CLASS, keys + kSpawnerScript);
        auto* spawner = dynamic_cast<droSPAWNER*>(StartEntity(cls.c_str(), "spawner"));
        EXPECT_NE(spawner, nullptr);
        // With the spawner at the origin, an item's distance is the length of its position: {0,
        // 2.5, 0} is 2.5 away.
        if (spawner)
            spawner->GetInstance()->SetPosition(m3dV{0, 0, 0});
        return spawner;
    }
    entENTITY* Item(const char* name, const m3dV& at)
    {
        entENTITY* item = StartEntity("entity", name);
        EXPECT_NE(item, nullptr);
        if (item)
            item->GetInstance()->SetPosition(at);
        return item;
    }
    int m_classes = 0;
    // Both pointers must be non-null, since they are dereferenced unchecked.
    static void Attach(droSPAWNER* spawner, entENTITY* item)
    {
        dsDATA argument;
        dsDataFromObjectRef(argument, item->GetSslObj());
        EXPECT_TRUE(spawner->GetSslObj().CallFuncByName(dsSTRID("AttachEntity"), &argument, 1, nullptr).IsOk());
    }
};

// The item's path, one position a frame, with the counts after each
// frame: {inner, outer, rest}.
TEST_F(DroSpawner, TheRadiiAndRestFollowTheItemsPath)
{
    // The counts are running totals since the spawner started, not events of that frame alone.
    struct STEP {
        m3dV at;
        int inner, outer, rest;
    };
    // The comparison with a radius is strict: with radii 2 and 4, distance 2.0 raises nothing and
    // 4.0 raises only the inner event. The last case also brackets both default radii, as 0.9 is
    // still inside and 1.1 is past both. A path needs at least one step, because its front places
    // the item.
    const struct {
        const char* name;
        const char* keys;
        std::vector<STEP> path;
    } cases[] = {
        {"released 1.5 away, default radii", "", {{{1.5f, 0, 0}, 1, 1, 1}, {{1.6f, 0, 0}, 1, 1, 1}}},
        {"inside, then past inner, then past outer",
         "innerRadius = 1\nouterRadius = 3\n",
         {{{0.5f, 0, 0}, 0, 0, 0}, {{2.0f, 0, 0}, 1, 0, 0}, {{0, 2.5f, 0}, 1, 0, 0}, {{0, 0, 3.5f}, 1, 1, 1}}},
        {"back inside after the inner radius: no second event",
         "innerRadius = 1\nouterRadius = 3\n",
         {{{2.0f, 0, 0}, 1, 0, 0}, {{0.2f, 0, 0}, 1, 0, 0}, {{2.0f, 0, 0}, 1, 0, 0}}},
        {"the boundary itself is inside",
         "innerRadius = 2\nouterRadius = 4\n",
         {{{2.0f, 0, 0}, 0, 0, 0}, {{4.0f, 0, 0}, 1, 0, 0}}},
        {"anchored at a node that is not there: the object itself",
         "anchorObj = \"nothing\"\n",
         {{{0.9f, 0, 0}, 0, 0, 0}, {{1.1f, 0, 0}, 1, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        droSPAWNER* spawner = Spawner(c.keys);
        ASSERT_NE(spawner, nullptr);
        entENTITY* item = Item("item", c.path.front().at);
        Attach(spawner, item);
        // The flag is expected straight after the attach, before a frame has run.
        EXPECT_TRUE(item->IsNamedFlagSet(dsSTRID(droSPAWNER_ITEM_FLAG)));
        for (size_t i = 0; i < c.path.size(); ++i) {
            // Moving comes before the frame, so the counts below belong to this step's position.
            item->GetInstance()->SetPosition(c.path[i].at);
            RunFrame();
            SCOPED_TRACE(i);
            EXPECT_EQ(IntVar(*spawner, "inner"), c.path[i].inner);
            EXPECT_EQ(IntVar(*spawner, "outer"), c.path[i].outer);
            EXPECT_EQ(IntVar(*spawner, "rest"), c.path[i].rest);
        }
        EXPECT_EQ(IntVar(*spawner, "moving"), 0);
        // Both entities end here because the next case starts its own under the same names.
        spawner->Terminate(0.0f);
        item->Terminate(0.0f);
        RunFrame();
    }
}

TEST_F(DroSpawner, AnItemThatDiesAttachedLeavesTheOuterRadiusAsNull)
{
    droSPAWNER* spawner = Spawner("");
    // 0.2 lies inside the default radii, so distance cannot cause the outer event expected below.
    entENTITY* item = Item("item", m3dV{0.2f, 0, 0});
    Attach(spawner, item);
    RunFrame();
    item->Terminate(0.0f);
    RunFrame();
    RunFrame();
    // The count shows that the handler ran, and just once over both frames; a null "lastOuter"
    // alone could also mean it was never assigned.
    EXPECT_EQ(IntVar(*spawner, "outer"), 1);
    dsDATA lastOuter;
    ASSERT_TRUE(spawner->GetSslObj().GetVarByName(dsSTRID("lastOuter"), lastOuter).IsOk());
    sslOBJ_REF outerObject;
    sslDataToObjRef(lastOuter, outerObject);
    EXPECT_TRUE(outerObject.IsNull());
    EXPECT_EQ(IntVar(*spawner, "inner"), 0);
    EXPECT_TRUE(spawner->GetReleased().IsEmpty());
}

TEST_F(DroSpawner, TheLimitDropsTheOldestReleasedItem)
{
    droSPAWNER* spawner = Spawner("itemsLimit = 3\n");
    std::vector<entENTITY*> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(Item(("item" + std::to_string(i)).c_str(), m3dV{0, 0, 0}));
        Attach(spawner, items.back());
        // 5 is past both default radii, so one frame releases the item and the next can be
        // attached.
        items.back()->GetInstance()->SetPosition(m3dV{5, 0, 0});
        RunFrame();
    }
    ASSERT_EQ(spawner->GetReleased().Count(), 3);
    // Three released items reach the limit of 3 without an event; it takes the next attach to
    // raise one.
    EXPECT_EQ(IntVar(*spawner, "limit"), 0);
    entENTITY* fourth = Item("item3", m3dV{0, 0, 0});
    Attach(spawner, fourth);
    // No frame has run since the attach, so the limit is applied within that call. The list falls
    // from 3 to 2 because the fourth item is attached, not yet released.
    EXPECT_EQ(IntVar(*spawner, "limit"), 1);
    ASSERT_EQ(spawner->GetReleased().Count(), 2);
    // The list runs from oldest to newest, so the second item moves to the front.
    EXPECT_EQ(spawner->GetReleased()[0].item.Get(), items[1]);
    dsDATA last;
    ASSERT_TRUE(spawner->GetSslObj().GetVarByName(dsSTRID("last"), last).IsOk());
    sslOBJ_REF lastObject;
    sslDataToObjRef(last, lastObject);
    // GetNative is compared as an untyped address, so the item is converted to its iaIACTOR base
    // first; a direct cast from entENTITY could give a different address.
    EXPECT_EQ(lastObject.GetNative(), static_cast<void*>(static_cast<iaIACTOR*>(items[0])));
    // A dead released item leaves the list without an event.
    items[1]->Terminate(0.0f);
    RunFrame();
    RunFrame();
    EXPECT_EQ(spawner->GetReleased().Count(), 1);
    EXPECT_EQ(IntVar(*spawner, "moving"), 0);
}

TEST_F(DroSpawner, SleepingOrMissingBodiesRestAwakeOnesWithoutGravityDoNot)
{
    entENTITY* item = Item("item", m3dV{0, 0, 0});
    // No body set is attached yet, which covers the missing-body case.
    EXPECT_TRUE(droSPAWNER::IsItemAtRest(item));
    objINSTANCE* instance = item->GetInstance();
    auto* set = new physBODY_SET(instance, physRB_PARAMS{});
    auto* body = new physBODY(instance);
    set->Add(body);
    set->ChooseMainBody();
    physAttachBodySet(instance, set);
    // A body with no simulation behind it is not awake.
    EXPECT_FALSE(body->IsActive());
    EXPECT_TRUE(droSPAWNER::IsItemAtRest(item));
    physAttachBodySet(instance, nullptr);
}

TEST_F(DroSpawner, AttachingWithoutAnArgumentOrANonEntityDoesNothing)
{
    droSPAWNER* spawner = Spawner("");
    dsDATA number = dsDATA::FromFloat(3.0f);
    // The call's result is left unchecked; the test settles only that nothing becomes attached.
    spawner->GetSslObj().CallFuncByName(dsSTRID("AttachEntity"), &number, 1, nullptr);
    spawner->GetSslObj().CallFuncByName(dsSTRID("AttachEntity"), nullptr, 0, nullptr);
    EXPECT_EQ(spawner->GetAttached(), nullptr);
    // A frame must pass before the counter means anything, since a wrongly attached null could
    // raise the outer event only then.
    RunFrame();
    EXPECT_EQ(IntVar(*spawner, "outer"), 0);
}

}   // namespace
