// The place-checker use action: the reach against the distance of the
// usable's place record (the default only at the place, a distance equal to
// the reach included), no record no use, the record measured once a frame,
// and its place-check priority.
#include "engine/fsm/use_action_place_checker.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/ent_entity.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/ctrl_place_checker.h"
#include "engine/fsm/use_processor.h"
#include "engine/input/gsi_context.h"
#include "engine/input/inp_action.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "tests/fsm/ctrl_test_support.h"

namespace {

m3dMATR At(float x)
{
    m3dMATR m;
    m.SetTranslation(x, 0.0f, 0.0f);
    return m;
}

// Puts a door and a user on the x axis, with the door at 0, so the user's distance to the place is
// the absolute value of its x.
class UseActionPlaceChecker : public ctrltest::CtrlTest {
protected:
    void SetUp() override
    {
        CtrlTest::SetUp();
        Register();
        ASSERT_TRUE(ctrlRegisterOperators());
        ASSERT_TRUE(useRegisterPlaceCheckerAction());
        objSetScene(&m_scene);
        m_door = MakeEntity(0.0f);
        m_userEntity = MakeEntity(0.0f);
        m_user.owner = m_userEntity;
        m_doorContext.SetPassPtr(&m_pass);
        // The context holds plain pointers to m_user and m_pass, which are fixture members and so
        // last as long as it does.
        m_doorContext.SetValue(gCtrlKeyUser, &m_user);
        gsFRAME_STATE::SetFrameCounter(100);
    }
    void TearDown() override
    {
        // The controllers go first because the checker was given the door as its actor. The
        // entities are deleted next, while the scene that made their instances is still set.
        m_checker.Release();
        m_other.Release();
        for (entENTITY* entity : m_entities)
            delete entity;
        objSetScene(nullptr);
        gsFRAME_STATE::SetFrameCounter(0);
        CtrlTest::TearDown();
    }

    entENTITY* MakeEntity(float x)
    {
        objINSTANCE* instance = m_scene.CreateInstance(nullptr, nullptr);
        instance->SetMatrix(At(x));
        auto* entity = new entENTITY();
        entity->SetInstance(instance);
        m_entities.push_back(entity);
        return entity;
    }
    // The door's place checker publishes its record; another controller of
    // the door runs the actions.
    void AttachControllers(bool withChecker)
    {
        if (withChecker) {
            m_checker = dsREF_PTR<ctrlBASE>(ctrlCreateController("ctrl_place_checker"));
            ASSERT_TRUE(m_checker);
            m_checker->SetActor(m_door);
            ASSERT_TRUE(m_checker->Attach(&m_doorContext));
        }
        m_other = dsREF_PTR<ctrlBASE>(ctrlCreateController("ctrl_plain"));
        ASSERT_TRUE(m_other);
        m_other->Attach(&m_doorContext);
    }
    static dsREF_PTR<useACTION_PLACE_CHECKER> Action(const std::string& keys = "")
    {
        dsREF_PTR<ctrlDESC> trigger = Trigger("t { type = \"use_action_place_checker\"\n " + keys + " }");
        return dsREF_PTR<useACTION_PLACE_CHECKER>(dynamic_cast<useACTION_PLACE_CHECKER*>(trigger.Get()));
    }
    // Moving also starts a new frame. The distance is measured once a frame, so without the new
    // count the next CanUse would answer for the old position.
    void MoveUser(float x)
    {
        m_userEntity->GetInstance()->SetMatrix(At(x));
        gsFRAME_STATE::SetFrameCounter(gsFRAME_STATE::GetFrameCounter() + 1);
    }

    objSCENE m_scene;
    std::vector<entENTITY*> m_entities;
    entENTITY* m_door = nullptr;
    entENTITY* m_userEntity = nullptr;
    useUSER m_user;
    uint8_t m_pass = ctrlPASS_MAIN;
    ctrlCONTEXT m_doorContext;
    dsREF_PTR<ctrlBASE> m_checker;
    dsREF_PTR<ctrlBASE> m_other;
};

TEST_F(UseActionPlaceChecker, TheReachBoundsTheDistanceToTheUsablesPlace)
{
    AttachControllers(true);
    // The limit is inclusive and has no sign: with a reach of 2, users at 2 and -2 can both use
    // the door, and one at 2.01 can't.
    const struct {
        const char* keys;
        float at;
        bool usable;
    } cases[] = {
        {"", 0.0f, true},         // the default reach: at the place
        {"", 0.0000005f, true},   // within 0.000001
        {"", 0.000002f, false},
        {"", 0.01f, false},
        {"placeChecker { distReach = 2 }", 2.0f, true},   // equal to the reach
        {"placeChecker { distReach = 2 }", -2.0f, true},
        {"placeChecker { distReach = 2 }", 2.01f, false},
    };
    for (const auto& c : cases) {
        dsREF_PTR<useACTION_PLACE_CHECKER> action = Action(c.keys);
        ASSERT_TRUE(action);
        MoveUser(c.at);
        EXPECT_EQ(action->CanUse(&m_user, m_other.Get()), c.usable) << c.keys << " at " << c.at;
        // The priority is 1 in every row, whether or not the user is within reach.
        EXPECT_EQ(action->GetHintPriority(&m_user, m_other.Get()), 1);
    }
}

TEST_F(UseActionPlaceChecker, WithoutAPlaceRecordItNeverFires)
{
    AttachControllers(false);
    dsREF_PTR<useACTION_PLACE_CHECKER> action = Action("nameEvent = [\"use\"]");
    ASSERT_TRUE(action);
    EXPECT_FALSE(action->CanUse(&m_user, m_other.Get()));
    // A use whose input is on does not fire either.
    gsiCONTEXT input;
    gsiCOMMAND* use = input.AddCmd(dsSTRID("use"));
    // The command is on and has just gone on, so the input side is satisfied and only the lack of
    // a place record can hold the use back.
    use->state = gsiCMD_ON | gsiCMD_JUST_ON;
    inpACTION_LIST actions;
    const dsSTRID name("use");
    // The action is registered under the same id that the use's input names below, which is how
    // the two are matched.
    auto* simple = new inpACTION_SIMPLE(dsSTRID(inpACTION_SIMPLE_CLASS), inpACTION_SIMPLE::MODE_ON);
    simple->Bind(input, &name, 1);
    actions.Add(simple);
    // The list has to be updated after the command is set, so that the simple action takes in its
    // state before Process asks for it.
    actions.Update(0.1f);
    m_user.inputTable = &actions;
    action->inputs.Push(useACTION_INPUT{dsSTRID(inpACTION_SIMPLE_CLASS), {}, false});
    action->inputs[0].commands.Push(name);
    EXPECT_FALSE(action->Process(m_other->GetContext()));
    // The list is local to this test while m_user belongs to the fixture, so the pointer is
    // cleared before the list goes away.
    m_user.inputTable = nullptr;
}

TEST_F(UseActionPlaceChecker, ThePlaceIsMeasuredOnceAFrame)
{
    AttachControllers(true);
    dsREF_PTR<useACTION_PLACE_CHECKER> action = Action();
    // This first call measures frame 100 with the user at the door, giving a distance of 0.
    EXPECT_TRUE(action->CanUse(&m_user, m_other.Get()));
    // Moved within the frame: the frame's distance stands.
    m_userEntity->GetInstance()->SetMatrix(At(5.0f));
    // The matrix was set directly, not through MoveUser, so the counter is still 100 and the
    // answer comes from the stored distance 0. Only in frame 101 is the 5 measured and the use
    // refused.
    EXPECT_TRUE(action->CanUse(&m_user, m_other.Get()));
    gsFRAME_STATE::SetFrameCounter(gsFRAME_STATE::GetFrameCounter() + 1);
    EXPECT_FALSE(action->CanUse(&m_user, m_other.Get()));
    // The record is read from the door's own context, where the checker publishes it, to show that
    // the new distance was stored there.
    auto* info = static_cast<ctrlPLACE_CHECKER_INFO*>(m_doorContext.GetOwnValue(gCtrlKeyPlaceCheckerInfo.index));
    ASSERT_NE(info, nullptr);
    EXPECT_NEAR(info->distance, 5.0f, 1e-5f);
}

}   // namespace
