// The sparser system: the near limit counts tracked objects strictly inside
// its radius (-1: no limit), a count limit removes the oldest to make room
// (a negative one never does), the later of two equal keys applies, a
// derived class takes its own rule before its base's, nothing is limited
// outside a level, and a second "CreateSparserSys" replaces the first.
#include "engine/ai/gs_sparser_sys.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/ia_manager.h"
#include "engine/ai/ai_registration.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// The debug sink is a plain function that is handed nothing but the text, so the text is collected
// in a global. It only grows; a test clears it before use.
std::string gDebugText;

void CollectDebug(const char* text) { gDebugText += text; }

class GsSparserSys : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(sparserRegister());
        Derive("t_gib", "entity", "");
        // Two classes derive from "t_gib", so one can be given a rule of its own while the other
        // has to fall back on the base's.
        Derive("t_gib_big", "t_gib", "");
        Derive("t_gib_small", "t_gib", "");
        apSetState(APP_LEVEL_RUNNING);
    }
    void TearDown() override
    {
        apClearState(APP_LEVEL_RUNNING);
        iaMANAGER::Get().RemoveAll();
        // Removal is completed by the next frame, so both calls are needed before the instance is
        // checked. The system goes with the other actors and leaves no instance behind.
        iaMANAGER::Get().NextFrame();
        EXPECT_EQ(gsSPARSER_SYS::GetInstance(), nullptr);
        EntityTest::TearDown();
    }
    // A new system over the rules of the "classes" text (and of a second
    // one, read after it, as if later in the same section).
    gsSPARSER_SYS* System(const std::string& classes, const std::string& later = "")
    {
        auto* desc = dynamic_cast<gsSPARSER_DESC*>(Desc("sparser_sys"));
        EXPECT_NE(desc, nullptr);
        if (!desc)
            return nullptr;
        // The rules belong to the description, which is used again by each call. Without clearing
        // it, a test that builds several systems would add the rules of one to the next.
        desc->rules.Clear();
        desc->ReadRules(Section("classes {\n" + classes + "}\n"));
        // The rules are not cleared between the two reads, so an equal key in the second text
        // meets the one from the first.
        if (!later.empty())
            desc->ReadRules(Section("classes {\n" + later + "}\n"));
        return gsSPARSER_SYS::Create();
    }
    // The position is set before the entity is handed to AddObject, as the near and visibility
    // tests depend on it. The result is null if the entity did not start.
    entENTITY* Gib(const char* cls, const m3dV& at)
    {
        entENTITY* gib = StartEntity(cls, cls);
        if (gib)
            gib->GetInstance()->SetPosition(at);
        return gib;
    }
};

TEST_F(GsSparserSys, TheNearLimitCountsObjectsStrictlyInsideItsRadius)
{
    gsSPARSER_SYS* system = System("t_gib { objMaxNear = 2; radObjMaxNear = 2 }\n");
    ASSERT_NE(system, nullptr);
    const m3dV here{10.0f, 0.0f, 0.0f};
    EXPECT_TRUE(system->MayAddNear(dsSTRID("t_gib"), here));
    // On the radius: not counted.
    system->AddObject(Gib("t_gib", m3dV{12.0f, 0.0f, 0.0f}), 0);
    // The object is at 12 and the question is asked at 10, so the distance equals the radius of 2.
    EXPECT_TRUE(system->MayAddNear(dsSTRID("t_gib"), here));
    for (int count = 1; count <= 3; ++count) {
        system->AddObject(Gib("t_gib", m3dV{10.5f, 0.0f, 0.0f}), 0);
        // These objects are 0.5 away. With one or two inside the answer is yes, with three it is
        // no: it refuses once the count is above objMaxNear, not when it reaches it. MayAddNear
        // only answers; AddObject takes the third object all the same.
        EXPECT_EQ(system->MayAddNear(dsSTRID("t_gib"), here), count <= 2) << count;
    }
    // Far away, or a class without a rule: always.
    EXPECT_TRUE(system->MayAddNear(dsSTRID("t_gib"), m3dV{100.0f, 0.0f, 0.0f}));
    // "entity" is the base of "t_gib": a rule reaches down to derived classes but not up to the
    // base. A name that belongs to no class is not limited either.
    EXPECT_TRUE(system->MayAddNear(dsSTRID("entity"), here));
    EXPECT_TRUE(system->MayAddNear(dsSTRID("t_no_class"), here));
}

TEST_F(GsSparserSys, WithoutANearLimitItAlwaysAnswersYes)
{
    gsSPARSER_SYS* system = System("t_gib { objMaxNear = -1; radObjMaxNear = 5 }\n");
    ASSERT_NE(system, nullptr);
    for (int i = 0; i < 4; ++i)
        system->AddObject(Gib("t_gib", m3dV{0.0f, 0.0f, 0.0f}), 0);
    // Four objects lie on the very spot, well inside the radius, so the yes comes from the limit
    // of -1 alone.
    EXPECT_TRUE(system->MayAddNear(dsSTRID("t_gib"), m3dV{0.0f, 0.0f, 0.0f}));
}

TEST_F(GsSparserSys, ACountLimitRemovesTheOldestToMakeRoom)
{
    struct CASE {
        const char* rule;
        bool firstRemoved;
    } cases[] = {{"t_gib { objMaxNum = 3 }\n", true}, {"t_gib { objMaxNum = -1 }\n", false}};
    // Four objects are added under each rule: with a limit of 3 the fourth pushes out the first,
    // with -1 all four stay.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.rule);
        gsSPARSER_SYS* system = System(c.rule);
        ASSERT_NE(system, nullptr);
        entENTITY* gibs[4] = {};
        for (entENTITY*& gib : gibs) {
            gib = Gib("t_gib", m3dV{0.0f, 0.0f, 0.0f});
            ASSERT_NE(gib, nullptr);
            system->AddObject(gib, 0);
            // AddObject leaves this bit set on each object it takes, with or without a count
            // limit.
            EXPECT_NE(gib->GetEntityFlags() & 0x200u, 0u);
        }
        const gsSPARSER_RULE* rule = system->FindRule(gibs[3]);
        ASSERT_NE(rule, nullptr);
        // A removed object keeps its entry, marked as removed, so the list still has four entries
        // and the indexes match the order of adding.
        ASSERT_EQ(rule->objects.Count(), 4);
        EXPECT_EQ(rule->objects[0].removed, c.firstRemoved);
        EXPECT_EQ((gibs[0]->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_DEAD)) != 0, c.firstRemoved);
        for (int i = 1; i < 4; ++i)
            EXPECT_FALSE(rule->objects[i].removed) << i;
        // The entities of this case have to be gone before the next one builds its system and
        // counts again.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
    }
}

TEST_F(GsSparserSys, TheLaterOfTwoEqualKeysAppliesAndADerivedClassTakesItsOwnRule)
{
    gsSPARSER_SYS* system =
        System("t_gib { objMaxNear = 1 }\nt_gib_big { objMaxNear = 5 }\n", "t_gib { objMaxNear = 7 }\n");
    ASSERT_NE(system, nullptr);
    // Three keys are read but two rules remain: the second "t_gib" takes the place of the first,
    // so its limit is 7 and not 1.
    ASSERT_EQ(system->GetRules().Count(), 2);
    const gsSPARSER_RULE* base = system->FindClassRule(dsSTRID("t_gib"));
    const gsSPARSER_RULE* big = system->FindClassRule(dsSTRID("t_gib_big"));
    ASSERT_NE(base, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(base->params.objMaxNear, 7);
    EXPECT_EQ(big->params.objMaxNear, 5);
    // "t_gib_small" has no rule of its own and gets the very same rule object as its base. Looking
    // up by entity and by class name must agree.
    EXPECT_EQ(system->FindClassRule(dsSTRID("t_gib_small")), base);
    EXPECT_EQ(system->FindRule(Gib("t_gib_big", m3dV{0, 0, 0})), big);
    EXPECT_EQ(system->FindRule(Gib("t_gib_small", m3dV{0, 0, 0})), base);
    EXPECT_EQ(system->FindClassRule(dsSTRID("entity")), nullptr);
}

TEST_F(GsSparserSys, OutsideALevelNothingIsLimitedAndASecondSystemReplacesTheFirst)
{
    gsSPARSER_SYS* first = System("t_gib { objMaxNear = 0; radObjMaxNear = 5 }\n");
    ASSERT_NE(first, nullptr);
    first->AddObject(Gib("t_gib", m3dV{0, 0, 0}), 0);
    // One object is inside and the limit is 0, so 1 > 0 refuses. With nothing inside even a limit
    // of 0 would answer yes.
    EXPECT_FALSE(first->MayAddNear(dsSTRID("t_gib"), m3dV{0, 0, 0}));
    first->LevelEnd();
    // Ending the level drops the rules, so the question that was just refused is now allowed,
    // although the object has not been removed.
    EXPECT_EQ(first->GetRules().Count(), 0);
    EXPECT_TRUE(first->MayAddNear(dsSTRID("t_gib"), m3dV{0, 0, 0}));

    // The first system is not removed beforehand; creating the second replaces it. From here on
    // the old pointer is only compared, never followed.
    gsSPARSER_SYS* second = System("t_gib { objMaxNear = 0; radObjMaxNear = 5 }\n");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(gsSPARSER_SYS::GetInstance(), second);
    EXPECT_EQ(second->GetName(), dsSTRING("sparserSys"));
    EXPECT_EQ(second->GetUpdatePriority(), 70);
    EXPECT_EQ(second->GetRules().Count(), 1);
}

}   // namespace

namespace {

// With a camera: an object no camera sees goes first (beyond the radius),
// else the one of the highest average score (older, higher priority, or
// nearer the radius' edge).
TEST_F(GsSparserSys, MakingRoomTakesTheUnseenObjectElseTheHighestScore)
{
    // "removed" is the index, in order of adding, of the one object that has to go when the fourth
    // arrives.
    struct CASE {
        const char* name;
        m3dV at[3];
        int32_t priority[3];
        int removed;
    } cases[] = {
        {"one beyond the radius", {{5, 0, 0}, {20, 0, 0}, {5, 0, 0}}, {5, 0, 0}, 1},
        {"the highest priority", {{5, 0, 0}, {5, 0, 0}, {5, 0, 0}}, {0, 2, 0}, 1},
        {"the farthest within the radius", {{1, 0, 0}, {2, 0, 0}, {9, 0, 0}}, {0, 0, 0}, 2},
    };
    // One camera at the origin is the only viewer, so an object's x is also its distance from it.
    gsClearCameras();
    gsAddCamera();
    gsGetCamera(0)->SetPosition(0.0f, 0.0f, 0.0f);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // With a visibility radius of 10, the object at 20 goes although the first is older and
        // has priority 5. At equal distance, priority 2 outweighs the first object's age. At equal
        // priority, the object at 9 goes although it is the newest of the three.
        gsSPARSER_SYS* system = System("t_gib { objMaxNum = 3; radVisibility = 10; isCamera = false }\n");
        ASSERT_NE(system, nullptr);
        entENTITY* gibs[3] = {};
        for (int i = 0; i < 3; ++i) {
            gibs[i] = Gib("t_gib", c.at[i]);
            system->AddObject(gibs[i], c.priority[i]);
        }
        // This fourth object exceeds the limit of 3 and sets off the removal; it must not be
        // chosen itself.
        system->AddObject(Gib("t_gib", m3dV{0, 0, 0}), 0);
        const gsSPARSER_RULE* rule = system->FindRule(gibs[0]);
        ASSERT_NE(rule, nullptr);
        ASSERT_EQ(rule->objects.Count(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(rule->objects[i].removed, i == c.removed) << i;
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
    }
    // The camera list is global, so it is emptied for the tests that follow.
    gsClearCameras();
}

// Scripts reach the system's "AddObject" on its own class.
TEST_F(GsSparserSys, TheScriptMethodIsOnTheSystemsClass)
{
    gsSPARSER_SYS* system = System("t_gib { objMaxNum = 3 }\n");
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(system->GetSslObj());
    // FindMember gives an index, so 0 or more means that the method exists.
    EXPECT_GE(system->GetSslObj().GetClass().FindMember(dsSTRID("AddObject")), 0);
}

TEST_F(GsSparserSys, ANegativeRadiusIsReadAsNoRadiusWithALineNamingTheClass)
{
    gDebugText.clear();
    // The lines are written while the rules are read, so the sink is needed only around System().
    // It is put back before the first ASSERT, which could leave the test early.
    const osDEBUG_OUTPUT_SINK sink = osSetDebugOutputSink(&CollectDebug);
    gsSPARSER_SYS* system = System("t_gib { objMaxNear = 0; radObjMaxNear = -3; radVisibility = -5 }\n");
    osSetDebugOutputSink(sink);
    ASSERT_NE(system, nullptr);
    const gsSPARSER_RULE* rule = system->FindClassRule(dsSTRID("t_gib"));
    ASSERT_NE(rule, nullptr);
    // Both -5 and -3 become -1, the value for no radius, while the debug line shows the number as
    // it was written.
    EXPECT_EQ(rule->params.radVisibility, -1.0f);
    EXPECT_EQ(rule->params.radObjMaxNear, -1.0f);
    EXPECT_NE(gDebugText.find("sparser_sys: t_gib: \"radVisibility\" -5 is negative"), std::string::npos) << gDebugText;
    EXPECT_NE(gDebugText.find("sparser_sys: t_gib: \"radObjMaxNear\" -3 is negative"), std::string::npos) << gDebugText;
    // No radius: nothing lies inside it.
    system->AddObject(Gib("t_gib", m3dV{0, 0, 0}), 0);
    // The object lies on the very spot and the limit is 0, so with a radius this would be refused.
    EXPECT_TRUE(system->MayAddNear(dsSTRID("t_gib"), m3dV{0, 0, 0}));
}

}   // namespace

namespace {

// Without a camera the first object goes: here at once for a class whose
// entities this machine hosts; for a network-managed class the host asks
// the world synchronisation to destroy it everywhere (its entry stays until
// the entity is gone), and a machine that is not the host does nothing.
TEST_F(GsSparserSys, ASynchronisedClassLeavesThroughItsHostOrTheWorldSynchronisation)
{
    // Both classes below name this type in their properties, so it is registered before them.
    ASSERT_TRUE(propRegisterSyncable());
    // The two classes differ only in MPIsManaged, so that key alone decides how an object is
    // removed.
    Derive("t_gib_synced", "t_gib", "properties {\n sync {\n  type = \"prop_syncable_entity\"\n }\n}\n");
    Derive("t_gib_managed", "t_gib",
           "properties {\n sync {\n  type = \"prop_syncable_entity\"\n  MPIsManaged = true\n }\n}\n");
    // With no camera there is nothing to score by, so the oldest object is the one chosen.
    gsClearCameras();
    struct CASE {
        const char* cls;
        bool host;
        bool removedHere;
        bool requested;
    } cases[] = {
        {"t_gib_synced", false, true, false},
        {"t_gib_managed", true, false, true},
        {"t_gib_managed", false, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + (c.host ? " on the host" : " elsewhere"));
        gsSPARSER_SYS* system = System(std::string(c.cls) + " { objMaxNum = 1 }\n");
        ASSERT_NE(system, nullptr);
        mpENTITY_MAP& map = mpENTITY_MAP::Get();
        // The role is set before any object is added, because the removal is decided inside
        // AddObject.
        map.SetHost(c.host);
        entENTITY* first = Gib(c.cls, m3dV{0, 0, 0});
        ASSERT_NE(first, nullptr);
        // The record lives only for this pass, while the map is given its address, so it has to be
        // released before the pass ends.
        mpSYNC_RECORD record;
        record.netId = mpFarmId(7);   // a shared entity: every machine destroys it
        record.entity = first;
        ASSERT_TRUE(map.Register(&record));
        system->AddObject(first, 0);
        // The limit is 1, so this second object makes the first one leave.
        system->AddObject(Gib(c.cls, m3dV{0, 0, 0}), 0);
        const gsSPARSER_RULE* rule = system->FindRule(first);
        ASSERT_NE(rule, nullptr);
        // The mode follows from the class, not from the machine: a managed class has the same mode
        // on the host and elsewhere, and only what is then done differs.
        EXPECT_EQ(rule->removalMode,
                  c.removedHere ? gsSPARSER_RULE::REMOVE_BY_HOST : gsSPARSER_RULE::REMOVE_WORLD_SYNC);
        ASSERT_EQ(rule->objects.Count(), 2);
        // On the host a managed object is only asked to go, so at this point it is neither marked
        // as removed nor terminating.
        EXPECT_EQ(rule->objects[0].removed, c.removedHere);
        EXPECT_EQ((first->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_DEAD)) != 0, c.removedHere);
        const mpENTITY_RECORD* entry = map.FindRecord(record.netId);
        // A record that is no longer in the map counts as not requested.
        const bool requested = entry && (entry->flags & mpENTITY_DESTROY_ANNOUNCED);
        EXPECT_EQ(requested, c.requested);
        // The record and the host role are kept in the shared map, so both are undone before the
        // next case.
        map.Release(record.netId);
        map.SetHost(false);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
    }
}

}   // namespace
