// The distance sensor: entering inside the inner radius and leaving outside
// the outer one, nothing between them, the undefined state while locked,
// a player the list lacks, the setters that reset the state, and the view
// the entity shows in.
#include "engine/props/prop_dist_sensor.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class PropDistSensor : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gsGetPlayerList().Clear();
        ASSERT_TRUE(distSensorRegister());
        m_player = StartEntity("entity", "player");
        ASSERT_NE(m_player, nullptr);
        gsGetPlayerList().AddEntity(m_player, m_player->GetSslObj(), true);
    }
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        EntityTest::TearDown();
    }
    // A started marker at the origin whose sensor has the keys and whose
    // script counts the events.
    propDIST_SENSOR* Marker(const char* keys)
    {
        const std::string cls = "t_sensor" + std::to_string(++m_classes);
        const std::string owner = "t_marker" + std::to_string(m_classes);
        EXPECT_NE(propGetBrand()->DeriveDesc(cls.c_str(), "prop_dist_sensor",
                                             m_loader.ParseText(dsSTRING(keys), "x", "", "mem")),
                  nullptr);
        Derive(owner.c_str(), "entity",
               "properties {\n s {\n  type = \"" + cls +
                   "\"\n }\n}\n#ssl_begin\nvar enters : int\nvar leaves : int\nvar undefs : int\n"
                   "override OnEnter\n  enters := enters + 1\nend\n"
                   "override OnLeave\n  leaves := leaves + 1\nend\n"
                   "override OnUndef\n  undefs := undefs + 1\nend\n#ssl_end\n");
        m_marker = StartEntity(owner.c_str(), "marker");
        EXPECT_NE(m_marker, nullptr);
        return dynamic_cast<propDIST_SENSOR*>(
            propFindByMask(m_marker->GetContainer(), propDIST_SENSOR_DESC::s_classMask));
    }
    int Var(const char* name)
    {
        dsDATA value;
        EXPECT_TRUE(m_marker->GetSslObj().GetVarByName(dsSTRID(name), value).IsOk()) << name;
        return value.AsInt();
    }
    void PlayerAt(float x) { m_player->GetInstance()->SetPosition(m3dV{x, 0.0f, 0.0f}); }

    psLOADER m_loader;
    entENTITY* m_player = nullptr;
    entENTITY* m_marker = nullptr;
    int m_classes = 0;
};

TEST_F(PropDistSensor, ThePlayerEntersInsideTheInnerRadiusAndLeavesBeyondTheOuter)
{
    propDIST_SENSOR* sensor = Marker("radiusIn = 5\nradiusOut = 8\n");
    ASSERT_NE(sensor, nullptr);
    struct STEP {
        float x;
        int state, enters, leaves;
    };
    const STEP walk[] = {
        {10, 0, 0, 1},     // outside: left
        {6, 0, 0, 1},      // between: as it was
        {5, 1, 1, 1},      // on the inner radius: entered
        {7.9f, 1, 1, 1},   // between again
        {8, 1, 1, 1},      // on the outer radius: still inside it
        {8.1f, 0, 1, 2},
    };
    for (const STEP& s : walk) {
        SCOPED_TRACE(s.x);
        PlayerAt(s.x);
        sensor->Update();
        EXPECT_EQ(sensor->GetState(), s.state);
        EXPECT_EQ(Var("enters"), s.enters);
        EXPECT_EQ(Var("leaves"), s.leaves);
    }
    // Locked: undefined, once; unlocked: entered again.
    PlayerAt(1);
    sensor->Update();
    m_marker->SetLockCount(1);
    sensor->Update();
    sensor->Update();
    EXPECT_EQ(Var("undefs"), 1);
    m_marker->SetLockCount(0);
    sensor->Update();
    EXPECT_EQ(Var("enters"), 3);
}

TEST_F(PropDistSensor, StartingBetweenTheRadiiOrAfterASetterRaisesNothingUntilACrossing)
{
    propDIST_SENSOR* sensor = Marker("radiusIn = 5\nradiusOut = 8\n");
    ASSERT_NE(sensor, nullptr);
    PlayerAt(6);
    sensor->Update();
    EXPECT_EQ(sensor->GetState(), propDIST_SENSOR::STATE_UNDEFINED);
    PlayerAt(2);
    sensor->Update();
    EXPECT_EQ(Var("enters"), 1);
    sensor->SetRadiusIn(1);   // undefined again, without an event
    EXPECT_EQ(sensor->GetState(), propDIST_SENSOR::STATE_UNDEFINED);
    EXPECT_EQ(Var("undefs"), 0);
    sensor->Update();   // between 1 and 8: stays undefined
    EXPECT_EQ(sensor->GetState(), propDIST_SENSOR::STATE_UNDEFINED);
    // An inner radius larger than the outer: inside the inner counts.
    sensor->SetRadiusOut(0.5f);
    sensor->SetRadiusIn(3);
    sensor->Update();
    EXPECT_EQ(sensor->GetState(), propDIST_SENSOR::STATE_ENTERED);
}

TEST_F(PropDistSensor, ThePlayerIdPicksTheViewAndAPlayerTheListLacksChangesNothing)
{
    propDIST_SENSOR* sensor = Marker("radiusIn = 5\nradiusOut = 8\nplrId = 2\n");
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->GetPlayerId(), 2);
    const objINSTANCE* instance = m_marker->GetInstance();
    EXPECT_NE(instance->GetFlags2() & objINST2_HIDDEN_CAMERA0, 0u);
    EXPECT_EQ(instance->GetFlags2() & objINST2_HIDDEN_CAMERA1, 0u);
    PlayerAt(1);
    sensor->Update();   // one player listed: nothing
    EXPECT_EQ(sensor->GetState(), propDIST_SENSOR::STATE_UNDEFINED);
    // Through the script: player 1 sees it, the update runs.
    dsDATA id;
    id.AssignInt(1);
    ASSERT_TRUE(m_marker->GetSslObj().CallFuncByName(dsSTRID("SetPlayerId"), &id, 1, nullptr).IsOk());
    EXPECT_EQ(instance->GetFlags2() & objINST2_HIDDEN_CAMERA0, 0u);
    EXPECT_NE(instance->GetFlags2() & objINST2_HIDDEN_CAMERA1, 0u);
    dsDATA result;
    ASSERT_TRUE(m_marker->GetSslObj().CallFuncByName(dsSTRID("GetRadiusOut"), nullptr, 0, &result).IsOk());
    EXPECT_FLOAT_EQ(result.AsFloat(), 8.0f);
    sensor->Update();
    EXPECT_EQ(Var("enters"), 1);
    // Without its argument a setter changes nothing (the script system may
    // refuse the call before); player 0 is seen by no view.
    (void)m_marker->GetSslObj().CallFuncByName(dsSTRID("SetRadiusIn"), nullptr, 0, nullptr);
    EXPECT_FLOAT_EQ(sensor->GetRadiusIn(), 5.0f);
    sensor->SetPlayerId(0);
    EXPECT_NE(instance->GetFlags2() & objINST2_HIDDEN_CAMERA0, 0u);
    EXPECT_NE(instance->GetFlags2() & objINST2_HIDDEN_CAMERA1, 0u);
    sensor->Update();
    EXPECT_EQ(sensor->GetState(), propDIST_SENSOR::STATE_UNDEFINED);
}

}   // namespace
