// The fall state's script events and the lip-sync state's player on the
// face controller.
#include "engine/body/bsm_fall_lipsync.h"

#include <gtest/gtest.h>

#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_param_records.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_part_set.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_system.h"
#include "tests/body/bsm_layer_test_support.h"

namespace {

using FALL_RIG = bsm_test::STATE_RIG<bfsmFALL_STATE, bfsmBODY_STATE_DESC>;
using LIP_RIG = bsm_test::STATE_RIG<bfsmLIP_SYNC_STATE, bfsmLIP_SYNC_DESC>;

// A small script world for the fall state: a base class declares the two fall events and a derived
// class overrides them to count its calls, so the tests read from script variables what the state
// raised.
class BsmFallLipSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_system.Init();
        // The events are declared on the base before the derived script is parsed, because that
        // script overrides them and needs something to override.
        sslCLASS_REF base = m_system.CreateClass(sslCLASS_REF());
        ASSERT_EQ(base.AddEvent("OnStartFall()", nullptr, nullptr).code, 0);
        ASSERT_EQ(base.AddEvent("OnEndFall()", nullptr, nullptr).code, 0);
        m_cls = m_system.CreateClass(base);
        ASSERT_EQ(m_cls
                      .ParseScript("var starts : int\nvar ends : int\n"
                                   "override OnStartFall\n  starts := starts + 1\nend\n"
                                   "override OnEndFall\n  ends := ends + 1\nend\n",
                                   nullptr)
                      .code,
                  0);
        m_object = m_system.CreateObject(m_cls, "faller", nullptr);
    }
    // The object and class references are let go before the system is terminated. Their
    // destructors would run only after this function, when the system they came from has already
    // been shut down.
    void TearDown() override
    {
        m_system.RemoveObject(m_object);
        m_object.Release();
        m_cls.Release();
        m_system.Term();
        fsmReleaseEventMaps();
    }
    // Reads a counter from the fixture's object, whichever object the state currently holds. A
    // failed lookup marks the test as failed but does not stop it.
    int Count(const char* name)
    {
        dsDATA value;
        EXPECT_EQ(m_object.GetVarByName(dsSTRID(name), value).code, 0);
        return value.AsInt();
    }

    sslSystem m_system;
    sslCLASS_REF m_cls;
    sslOBJ_REF m_object;
};

TEST_F(BsmFallLipSync, AShortFallEndsAfterThreeTenthsAndOnEveryCheckUntilLeft)
{
    FALL_RIG rig("", {});
    // The mover has no part set; these tests use only its fall height and its face.
    bfsmMOVER mover{dsSHARED_PTR<bfsmPART_SET>()};
    rig.state.SetMover(&mover);
    rig.state.SetScriptObject(m_object);
    // Set before the entry, and low enough to count as a short fall; the 1.8 used further down
    // counts as high.
    mover.fallHeight = 0.5f;
    rig.state.Enter();
    EXPECT_EQ(Count("starts"), 1);
    // The fall is short, but it ends only once 0.3 s have passed.
    for (int frame = 0; frame < 2; ++frame) {
        // Two steps of 0.1 make 0.2 s, still under the limit; the third step after the loop
        // reaches 0.3 s and the next poll raises the end.
        rig.state.Update(0.1f);
        EXPECT_FALSE(rig.state.Poll());
        EXPECT_EQ(Count("ends"), 0) << frame;
    }
    rig.state.Update(0.1f);
    rig.state.Poll();
    EXPECT_EQ(Count("ends"), 1);
    // No time passes between these two polls: the end event is raised by the check itself and
    // nothing latches it, so a script must cope with repeats.
    rig.state.Poll();
    EXPECT_EQ(Count("ends"), 2) << "raised on every check";
    // Still high: not ended.
    mover.fallHeight = 1.8f;
    rig.state.Poll();
    EXPECT_EQ(Count("ends"), 2);
    EXPECT_TRUE(rig.machine.events.empty()) << "no body event";
    // A character whose script has no such events is left alone.
    sslOBJ_REF plain = m_system.CreateObject(m_system.CreateClass(sslCLASS_REF()), "plain", nullptr);
    // The plain class declares neither event, so the entry has to find that out and raise nothing.
    rig.state.SetScriptObject(plain);
    rig.state.Enter();
    EXPECT_EQ(Count("starts"), 1);
    m_system.RemoveObject(plain);
}

TEST_F(BsmFallLipSync, LeavingWhileALinePlaysClearsThePlayerAndTheFaceDropsIt)
{
    LIP_RIG rig("", {});
    bfsmMOVER mover{dsSHARED_PTR<bfsmPART_SET>()};
    rig.state.SetMover(&mover);
    rig.state.Enter();
    fsmLIPSYNC_PARAM line;
    // A sound that does not exist is enough: the fade and the place on the face do not wait for it
    // to be found.
    line.soundName = dsSTRING("bsm_test_no_such_line");
    rig.state.HandleEvent(bsmGetLipsyncStartEventId(), &line);
    EXPECT_EQ(rig.state.GetState(), animLIPSYNC_PLAYER::FADING_IN);
    EXPECT_TRUE(rig.state.IsOnFace());
    // The face holds the player interface, so the state is cast to that base before the addresses
    // are compared.
    EXPECT_EQ(mover.face.Get(), static_cast<bfsmFACE_PLAYER*>(&rig.state));
    rig.state.Update(0.2f);
    EXPECT_GT(rig.state.GetFade(), 0.0f);
    // Leaving skips the fade-out: the face is empty and both fade and time are back at zero at
    // once.
    rig.state.Exit();
    EXPECT_EQ(mover.face.Get(), nullptr);
    EXPECT_FLOAT_EQ(rig.state.GetFade(), 0.0f);
    EXPECT_FLOAT_EQ(rig.state.GetTime(), 0.0f);

    // "lipsync__stop" fades out; "lipsync__release" clears and lets go.
    rig.state.Enter();
    rig.state.HandleEvent(bsmGetLipsyncStartEventId(), &line);
    rig.state.HandleEvent(bsmGetLipsyncStopEventId(), nullptr);
    EXPECT_EQ(rig.state.GetState(), animLIPSYNC_PLAYER::FADING_OUT);
    rig.state.HandleEvent(bsmGetLipsyncReleaseEventId(), nullptr);
    EXPECT_EQ(mover.face.Get(), nullptr);
    // The release has just emptied the face, so a null parameter that was wrongly accepted would
    // show up as a player on it.
    rig.state.HandleEvent(bsmGetLipsyncStartEventId(), nullptr);
    EXPECT_EQ(mover.face.Get(), nullptr) << "a start without a line does nothing";
}

TEST_F(BsmFallLipSync, TheFaceForgetsAPlayerWhoseStateIsDestroyed)
{
    bfsmMOVER mover{dsSHARED_PTR<bfsmPART_SET>()};
    {
        // The inner scope destroys the state while the mover lives on and without a call to Exit,
        // so the face must not be left pointing at a dead player.
        LIP_RIG rig("", {});
        rig.state.SetMover(&mover);
        rig.state.Enter();
        fsmLIPSYNC_PARAM line;
        rig.state.HandleEvent(bsmGetLipsyncStartEventId(), &line);
        ASSERT_NE(mover.face.Get(), nullptr);
    }
    EXPECT_EQ(mover.face.Get(), nullptr);
}

}   // namespace
