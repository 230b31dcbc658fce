// The use processor with the usable property and the use-action base:
// passes, the winner of a pass, inputs, use-property flags, hints and
// their pulse, and a player opening a door end to end.
#include "engine/fsm/use_processor.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/fsm_conductor.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_holder.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_action.h"
#include "engine/fsm/use_usable_system.h"
#include "engine/input/gsi_context.h"
#include "engine/input/inp_action.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/online/gs_player_list.h"
#include "engine/smart/ctrl_fsm.h"
#include "engine/smart/so_registration.h"
#include "engine/smart/use_usable_prop.h"
#include "tests/fsm/use_test_support.h"

namespace {

using usetest::EVENTS;
using usetest::UsableDoorClass;
using usetest::USER_ROOT;

// A machine property that reports fixed use-property flags.
class REPORTING_FSM : public propFSM {
public:
    // The flags are or-ed in, so bits already collected from elsewhere survive. An assignment here
    // would wipe them and break the test that mixes the machine's flags with those of the
    // processor.
    void ReportFlags(STRID_FLAGS& flags) override { flags |= reported; }
    STRID_FLAGS reported;
};

// A use action whose CanUse answers gCanUse.
bool gCanUse = true;
class GUARDED_ACTION : public useACTION_BASE {
public:
    // The answer comes from a global because the action objects are created from class text by
    // name, so the test holds no pointer to them. It is read at each call, so a change takes
    // effect at the next pass.
    bool CanUse(useUSER* /*user*/, ctrlBASE* /*controller*/) override { return gCanUse; }
};

// Keeps three of the six parameters of a notice: those at positions 0, 1 and 5. Priority and the
// two hint parameters are dropped.
struct NOTICE {
    bool available;
    std::string name;
    int playerId;
};
// Grows by one entry per event and is emptied in SetUp. The first hint shown adds two entries:
// index 0 withdraws the empty hint and index 1 announces the new one.
std::vector<NOTICE> gUseNotices;
// Holds the parameter names of the latest notice only, since the callback clears it first.
std::vector<std::string> gUseNoticeParams;

// Subscribed as a plain function without an object, so it hands its results to the tests through
// the two globals above.
void OnUseNotice(const dsEVENT* event)
{
    gUseNoticeParams.clear();
    for (int32_t i = 0; i < event->paramCount; ++i)
        gUseNoticeParams.emplace_back(event->params[i].name.GetStr());
    // A failed ASSERT returns from this function, so params[5] is not read from a shorter list.
    // The names are collected before it and stay available to a test that compares them.
    ASSERT_EQ(event->paramCount, 6);
    gUseNotices.push_back(
        {event->params[0].value.AsBool(), event->params[1].value.AsStrId().GetStr(), event->params[5].value.AsInt()});
}

class UseProcessor : public usetest::UseTest {
protected:
    void SetUp() override
    {
        UseTest::SetUp();
        gUseNotices.clear();
        // The manager has to exist before the event name can be registered and the callback
        // subscribed to the resulting id.
        ASSERT_TRUE(dsEVENT_MGR::Create());
        ASSERT_TRUE(
            dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText(useHINT_EVENT_NAME), OnUseNotice, 0));
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the entities and their processors end while the event manager
        // still exists, and the manager goes last.
        UseTest::TearDown();
        dsEVENT_MGR::Destroy();
    }
};

// Shared trigger text: one action that sends "open" to the user's machine when "use" is on and
// offers the hint "open_door". It has no isPostExecution key, so it is not one of the queued
// actions that compete for a single winner.
const char kOpenAction[] = " open { type = \"use_action_base\"\n nameEvent = [\"open\"]\n nameHint = \"open_door\"\n"
                           " input { nameCmd = [\"use\"] } }\n";

TEST_F(UseProcessor, APlayerOpensADoorAndSeesItsHint)
{
    // The controller class is registered first, because the door's class text names it as the type
    // of its controller.
    ControllerClass("door_ctrl", kOpenAction);
    usePROCESSOR* processor = StartUser("hero", true);
    ASSERT_NE(processor, nullptr);
    ASSERT_NE(StartDoor("door", UsableDoorClass("door_ctrl")), nullptr);
    ASSERT_EQ(useUSABLE_SYSTEM::Get()->Count(), 1);
    USER_ROOT* root = UserRoot();
    ASSERT_NE(root, nullptr);
    // Starting the user may already have sent events to its root. Clearing them lets the
    // comparisons below see just what the frames deliver.
    root->events.clear();

    // Nothing pressed: no event, but the hint of the usable door shows.
    SetUse(false);
    // The default frame time of 0.35 s is longer than the longest UI pulse of 0.3 s, so a single
    // frame is enough for a player's hint to appear.
    Frame(processor);
    EXPECT_EQ(root->events, EVENTS{});
    ASSERT_EQ(gUseNotices.size(), 2u);   // the empty hint withdrawn, the door's announced
    EXPECT_TRUE(gUseNotices[1].available);
    EXPECT_EQ(gUseNotices[1].name, "open_door");
    EXPECT_EQ(gUseNotices[1].playerId, 0);
    EXPECT_EQ(gUseNoticeParams,
              (std::vector<std::string>{"available", "actionString", "priority", "param1", "param2", "player_id"}));
    EXPECT_EQ(processor->GetCurrentHint().name, dsSTRID("open_door"));

    // "use" on: the machine receives "open" in that frame; the shown hint
    // is sent again by nobody.
    SetUse(true);
    Frame(processor);
    EXPECT_EQ(root->events, EVENTS{"open"});
    // Still the two notices of the first frame: the same hint is offered again, compares equal to
    // the shown one and sends nothing.
    EXPECT_EQ(gUseNotices.size(), 2u);
    // The global usable is unbound again after the frame.
    auto* usable = dynamic_cast<propUSABLE*>(useUSABLE_SYSTEM::Get()->GetAt(0));
    ASSERT_NE(usable, nullptr);
    // The player's walk binds a usable of the program-wide list to the processor's context just
    // for its passes. A parent left behind would keep the door tied to this user.
    EXPECT_EQ(usable->GetBoundParent(), nullptr);
}

TEST_F(UseProcessor, OnlyOneQueuedActionRunsAPassAndTheFirstWinsATie)
{
    // secondPriority is class text pasted into the second action, while the first keeps the
    // default priority. An empty text gives a tie, 5 lifts the second above the first and -5 puts
    // it below.
    struct CASE {
        const char* secondPriority;
        EVENTS expected;
    };
    const CASE cases[] = {
        {"", EVENTS{"first"}},
        {"postTriggerPriority = 5\n", EVENTS{"second"}},
        {"postTriggerPriority = -5\n", EVENTS{"first"}},
    };
    int n = 0;
    for (const CASE& c : cases) {
        // The fixture lives through the whole loop, so each case needs its own controller, user
        // and door names: "pair0", "user0" and "box0", then "pair1" and so on.
        const std::string ctrl = "pair" + std::to_string(n);
        const std::string suffix = std::to_string(n++);
        // isPostExecution queues both actions instead of running them on the spot, and both listen
        // to "use". Both therefore apply in the same frame and have to compete; without the key
        // each would send its own event.
        ControllerClass(ctrl.c_str(), std::string(" first { type = \"use_action_base\"\n isPostExecution = true\n"
                                                  " nameEvent = [\"first\"]\n input { nameCmd = [\"use\"] } }\n"
                                                  " second { type = \"use_action_base\"\n isPostExecution = true\n") +
                                          c.secondPriority +
                                          " nameEvent = [\"second\"]\n input { nameCmd = [\"use\"] } }\n");
        // StartUser also replaces m_user, so UserRoot() below reads the machine of this case's
        // user and not that of the previous one.
        usePROCESSOR* processor = StartUser(("user" + suffix).c_str(), false);
        ASSERT_NE(processor, nullptr);
        // A usable of the processor's own owner.
        entENTITY* door = StartDoor(("box" + suffix).c_str(), UsableDoorClass(ctrl.c_str()));
        ASSERT_NE(door, nullptr);
        auto* usable = dynamic_cast<propUSABLE*>(propFindByMask(door->GetContainer(), propUSABLE_DESC::s_classMask));
        ASSERT_NE(usable, nullptr);
        processor->AddUsable(usable);
        // Adding the same usable again changes nothing. The count must stay 1, or the controller
        // would be listed twice in the processor.
        processor->AddUsable(usable);
        EXPECT_EQ(processor->UsableCount(), 1);
        UserRoot()->events.clear();

        SetUse(true);
        Frame(processor);
        EXPECT_EQ(UserRoot()->events, c.expected) << c.secondPriority;
    }
}

TEST_F(UseProcessor, AnActionWithoutAnActiveInputDoesNotFire)
{
    // Three actions tell the cases apart: "open" has a normal input, "bare" has no input at all,
    // and "clear_only" listens to "use" but is marked isClearOnly. Just the first may send its
    // event.
    ControllerClass("quiet_ctrl", std::string(kOpenAction) +
                                      " bare { type = \"use_action_base\"\n nameEvent = [\"bare\"] }\n" +
                                      " clear_only { type = \"use_action_base\"\n nameEvent = [\"clear_only\"]\n"
                                      " input { nameCmd = [\"use\"]\n isClearOnly = true } }\n");
    usePROCESSOR* processor = StartUser("quiet_user", false);
    ASSERT_NE(processor, nullptr);
    ASSERT_NE(StartDoor("quiet_door", UsableDoorClass("quiet_ctrl")), nullptr);
    auto* usable = dynamic_cast<propUSABLE*>(useUSABLE_SYSTEM::Get()->GetAt(0));
    ASSERT_NE(usable, nullptr);
    // This user is not a player, so the usable is put into its processor's own list by hand rather
    // than found by the walk over the program-wide list.
    processor->AddUsable(usable);
    UserRoot()->events.clear();

    SetUse(false);
    Frame(processor);
    EXPECT_EQ(UserRoot()->events, EVENTS{});
    // With "use" on, only the action whose input is not clear-only fires.
    SetUse(true);
    Frame(processor);
    EXPECT_EQ(UserRoot()->events, EVENTS{"open"});
    // Without a table nothing is on.
    processor->GetUser().inputTable = nullptr;
    Frame(processor);
    // The list was not cleared after the previous frame and "use" is still on. One "open"
    // therefore means that this frame added none; a second one would show that the action fired
    // without an input table.
    EXPECT_EQ(UserRoot()->events, EVENTS{"open"});
}

TEST_F(UseProcessor, PropertyFlagsTakeEffectAtTheNextUpdateAndKeepTheMachinesFlags)
{
    usePROCESSOR* processor = StartUser("flag_user", false);
    ASSERT_NE(processor, nullptr);
    // A stand-alone machine property takes the place of the user's own, so the test decides
    // exactly which flags the machine reports.
    REPORTING_FSM machine;
    // A flag is addressed by the index of its name in the shared name table, converted to the
    // unsigned bit number that Set takes.
    machine.reported.Set(static_cast<uint32_t>(fsmNameIndex(dsSTRID("use_test_dead"))));
    processor->GetUser().fsm = &machine;

    processor->SetProperty("use_test_crouch");
    // The two queries differ until the update: IsPropertySet reads the effective flags, while
    // IsPropertySetImm also sees a request that is still waiting.
    EXPECT_FALSE(processor->IsPropertySet("use_test_crouch"));
    EXPECT_TRUE(processor->IsPropertySetImm("use_test_crouch"));
    Frame(processor);
    EXPECT_TRUE(processor->IsPropertySet("use_test_crouch"));
    EXPECT_TRUE(processor->IsPropertySet("use_test_dead"));
    EXPECT_FALSE(processor->IsPropertySet("use_test_never_set"));

    // Drops what SetProperty asked for, but not what the machine reports: "use_test_dead" comes in
    // again through ReportFlags and is still set after the frame.
    processor->ClearAllProperties();
    Frame(processor);
    EXPECT_FALSE(processor->IsPropertySet("use_test_crouch"));
    EXPECT_TRUE(processor->IsPropertySet("use_test_dead"));

    processor->SetProperty("use_test_crouch");
    // Set and cleared before an update, the request cancels out, and the flag is in neither the
    // effective nor the waiting set afterwards.
    processor->ClearProperty("use_test_crouch");
    Frame(processor);
    EXPECT_FALSE(processor->IsPropertySetImm("use_test_crouch"));
    // The machine is a local of this test and the processor lives on until TearDown, so the
    // pointer has to be cleared before the machine goes out of scope.
    processor->GetUser().fsm = nullptr;
}

TEST_F(UseProcessor, AHintShowsOnlyWhenItsFlagsMatchAndStaysWhenNoActionWins)
{
    // The action has no input and no event, so the hint alone is under test: a hint needs no
    // pressed command. fsmPropExcl keeps the action from applying while "use_test_busy" is set.
    ControllerClass("busy_ctrl", " open { type = \"use_action_base\"\n nameHint = \"open_door\"\n"
                                 " fsmPropExcl = [\"use_test_busy\"] }\n");
    usePROCESSOR* processor = StartUser("busy_user", true);
    ASSERT_NE(processor, nullptr);
    ASSERT_NE(StartDoor("busy_door", UsableDoorClass("busy_ctrl")), nullptr);
    // The processor's own usable sees the flags of the update that set them
    // (a usable of the program-wide list sees them one update later). Held
    // by the user, it is no longer one of the list's.
    processor->AddUsable(useUSABLE_SYSTEM::Get()->GetAt(0));

    processor->SetProperty("use_test_busy");
    Frame(processor);
    Frame(processor);
    // No hint was shown before, so the excluded action leads to neither an announcement nor a
    // withdrawal, even over two frames.
    EXPECT_TRUE(gUseNotices.empty());
    EXPECT_FALSE(processor->GetCurrentHint().IsShown());

    processor->ClearProperty("use_test_busy");
    Frame(processor);
    ASSERT_EQ(gUseNotices.size(), 2u);
    EXPECT_EQ(gUseNotices[1].name, "open_door");

    // No action wins the UI pass now: the hint stays, nothing is sent.
    processor->SetProperty("use_test_busy");
    Frame(processor);
    Frame(processor);
    // A pass without a winner is not an empty offer. An empty offer would withdraw "open_door" and
    // raise the count to 3.
    EXPECT_EQ(gUseNotices.size(), 2u);
    EXPECT_EQ(processor->GetCurrentHint().name, dsSTRID("open_door"));
}

TEST_F(UseProcessor, OnlyAPlayerRunsTheUiPassAndTakesPriorityFortyOne)
{
    ControllerClass("hint_ctrl", kOpenAction);
    usePROCESSOR* processor = StartUser("npc", false);
    ASSERT_NE(processor, nullptr);
    EXPECT_NE(m_user->GetUpdatePriority(), usePROCESSOR::PLAYER_UPDATE_PRIORITY);
    EXPECT_EQ(gsGetPlayerList().IndexOfEntity(m_user), -1);
    // Kept aside because the second StartUser below points m_user at the player.
    entENTITY* npc = m_user;
    entENTITY* door = StartDoor("hint_door", UsableDoorClass("hint_ctrl"));
    ASSERT_NE(door, nullptr);
    auto* usable = dynamic_cast<propUSABLE*>(useUSABLE_SYSTEM::Get()->GetAt(0));
    processor->AddUsable(usable);
    // Five frames of 0.35 s make 1.75 s, several times the longest pulse. The exact comparison
    // with ACTIVE_MAIN fails if the UI bit turns up in one of them.
    for (int i = 0; i < 5; ++i) {
        Frame(processor);
        EXPECT_EQ(processor->GetActivePasses(), usePROCESSOR::ACTIVE_MAIN);
    }
    EXPECT_TRUE(gUseNotices.empty());

    usePROCESSOR* player = StartUser("player", true);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(m_user->GetUpdatePriority(), usePROCESSOR::PLAYER_UPDATE_PRIORITY);
    EXPECT_EQ(sysGetLocalPlayerIndex(m_user), 0);
    EXPECT_EQ(sysGetLocalPlayerIndex(npc), -1);
    // While the non-player holds the usable, the player's walk skips it. Removing it gives the
    // door back to the program-wide list, where the next frame of the player finds it.
    processor->RemoveUsable(usable);
    Frame(player);
    EXPECT_EQ(gUseNotices.size(), 2u);
}

TEST_F(UseProcessor, APlayersUiPassPulsesOnceEveryTwoToThreeTenthsOfASecond)
{
    usePROCESSOR* processor = StartUser("pulse_user", true);
    ASSERT_NE(processor, nullptr);
    for (uint32_t seed : {1u, 77u, 12345u}) {
        // The length of each pulse comes from this generator. Setting its state makes the run
        // repeatable, and three seeds try different sequences.
        processor->GetRandom().state = seed;
        const float dt = 0.01f;
        std::vector<int> uiFrames;
        // 400 frames of 0.01 s cover 4 s. With gaps of at most 0.31 s that gives at least twelve
        // pulses, enough for the check for more than ten.
        for (int frame = 0; frame < 400; ++frame) {
            Frame(processor, dt);
            // Tested as a bit, because the main pass can be active in the same frame.
            if (processor->GetActivePasses() & usePROCESSOR::ACTIVE_UI)
                uiFrames.push_back(frame);
        }
        ASSERT_GT(uiFrames.size(), 10u);
        for (size_t i = 1; i < uiFrames.size(); ++i) {
            // Frame numbers turned into seconds: pulses in frames 20 and 45 are 25 * 0.01 = 0.25 s
            // apart. The list starts empty for each seed, so no gap spans two seeds.
            const float gap = float(uiFrames[i] - uiFrames[i - 1]) * dt;
            EXPECT_GE(gap, 0.2f - 1e-4f) << seed;
            // A pulse that runs out inside a frame is noticed only when a frame is processed, so
            // the gap can exceed 0.3 s by up to one dt, here 0.31 s. The 1e-4 absorbs float
            // rounding.
            EXPECT_LE(gap, 0.3f + dt + 1e-4f) << seed;
        }
    }
}

TEST_F(UseProcessor, ScriptsReachTheFlagsOfTheEntitysProcessor)
{
    usePROCESSOR* processor = StartUser("script_user", false);
    ASSERT_NE(processor, nullptr);
    const sslOBJ_REF object = m_user->GetSslObj();
    ASSERT_TRUE(object);
    // Calls a script function of the entity by name and expects the call to succeed. With a null
    // flag the argument count is 0, as ClearAllProperties needs; for functions that answer
    // nothing, callers ignore the returned bool.
    auto call = [&](const char* function, const char* flag) {
        dsDATA argument = dsDATA::FromString(dsSTRING(flag));
        dsDATA result;
        EXPECT_TRUE(object.CallFuncByName(dsSTRID(function), &argument, flag ? 1 : 0, &result).IsOk()) << function;
        return result.AsBool();
    };
    call("SetProperty", "use_test_script");
    EXPECT_FALSE(call("IsPropertySet", "use_test_script"));
    EXPECT_TRUE(call("IsPropertySetImm", "use_test_script"));
    Frame(processor);
    EXPECT_TRUE(call("IsPropertySet", "use_test_script"));
    // Cleared, the flag stays effective until the next update.
    call("ClearAllProperties", nullptr);
    EXPECT_TRUE(call("IsPropertySetImm", "use_test_script"));
    Frame(processor);
    EXPECT_FALSE(call("IsPropertySetImm", "use_test_script"));
    dsDATA none;
    // The call itself must succeed although there is no object to return: the result converts to a
    // null reference.
    EXPECT_TRUE(object.CallFuncByName(dsSTRID("GetCurSmtObj"), nullptr, 0, &none).IsOk());
    EXPECT_FALSE(dsDataToSslRef(none));
}

TEST_F(UseProcessor, HeldUsablesAreLeftToTheirHolderAndResetsReachTheOwnList)
{
    ControllerClass("walk_ctrl", kOpenAction);
    usePROCESSOR* npcProcessor = StartUser("holder", false);
    ASSERT_NE(npcProcessor, nullptr);
    ASSERT_NE(StartDoor("held_door", UsableDoorClass("walk_ctrl")), nullptr);
    ASSERT_NE(StartDoor("free_door", UsableDoorClass("walk_ctrl")), nullptr);
    ASSERT_EQ(useUSABLE_SYSTEM::Get()->Count(), 2);
    auto* held = dynamic_cast<propUSABLE*>(useUSABLE_SYSTEM::Get()->GetAt(0));
    ASSERT_NE(held, nullptr);
    npcProcessor->AddUsable(held);
    // Checked before the next StartUser, while m_user is still the holder.
    EXPECT_EQ(held->GetHolder(), m_user);

    // The player's walk passes the held door and still finds the free one.
    usePROCESSOR* player = StartUser("walker", true);
    ASSERT_NE(player, nullptr);
    UserRoot()->events.clear();
    SetUse(true);
    Frame(player);
    // Both doors run the same action, so a walk that also processed the held door would send
    // "open" twice.
    EXPECT_EQ(UserRoot()->events, EVENTS{"open"});
    // The held usable stays bound to its holder's context between frames, unlike a usable of the
    // program-wide list, which is bound only while a player's walk uses it.
    EXPECT_EQ(held->GetBoundParent(), &npcProcessor->GetContext());

    // The holder's candidate is marked; a reset of its machine, and the
    // cinematic mode turning on, reset it.
    Frame(npcProcessor);
    EXPECT_TRUE(held->IsMarked());
    auto* npcFsm = npcProcessor->GetUser().fsm;
    ASSERT_NE(npcFsm, nullptr);
    // The event goes through the holder's machine, not straight to the processor, so this also
    // proves that the processor listens to its user's machine.
    npcFsm->Notify(fsmGetResetEventId(), nullptr);
    EXPECT_FALSE(held->IsMarked());
    // Another frame marks the usable again; without it the second kind of reset would have nothing
    // to clear.
    Frame(npcProcessor);
    EXPECT_TRUE(held->IsMarked());
    // This call leaves the mark standing. The one below, with 0 as its first argument and the same
    // second argument, is the one that resets the usable.
    npcProcessor->ChangeSuspendMask(0x10, 0x10);
    EXPECT_TRUE(held->IsMarked());
    npcProcessor->ChangeSuspendMask(0, 0x10);
    EXPECT_FALSE(held->IsMarked());
}

TEST_F(UseProcessor, AnActionThatCannotBeUsedNeitherFiresNorShowsItsHint)
{
    // Has to come before the controller text, which names "guarded_action" as a type. Registered
    // on top of the use-action base class, it takes the same keys, such as nameEvent, nameHint and
    // input.
    RegisterClass<GUARDED_ACTION>("guarded_action", useACTION_BASE_CLASS, ctrlGetTriggerBrand());
    ControllerClass("guarded_ctrl", " open { type = \"guarded_action\"\n nameEvent = [\"open\"]\n"
                                    " nameHint = \"open_door\"\n input { nameCmd = [\"use\"] } }\n");
    usePROCESSOR* processor = StartUser("guarded_user", true);
    ASSERT_NE(processor, nullptr);
    ASSERT_NE(StartDoor("guarded_door", UsableDoorClass("guarded_ctrl")), nullptr);
    UserRoot()->events.clear();
    SetUse(true);

    gCanUse = false;
    Frame(processor);
    EXPECT_EQ(UserRoot()->events, EVENTS{});
    EXPECT_TRUE(gUseNotices.empty());

    // "use" is still on from before, so only the answer of CanUse changes. The action fires at the
    // next frame, which shows that an earlier refusal is not remembered. It also leaves the global
    // true for later tests.
    gCanUse = true;
    Frame(processor);
    EXPECT_EQ(UserRoot()->events, EVENTS{"open"});
    ASSERT_EQ(gUseNotices.size(), 2u);
    EXPECT_EQ(gUseNotices[1].name, "open_door");
}

TEST_F(UseProcessor, AUsablesConditionLockAndControllerListDecideWhetherItIsAvailable)
{
    ControllerClass("cond_ctrl", kOpenAction);
    // The condition names the flag by text, while the context stores it by the index of that name.
    const int flag = fsmNameIndex(dsSTRID("use_test_unlocked"));
    struct CASE {
        const char* keys;
        bool withFlag;
        bool available;
    };
    // clang-format off
    const CASE cases[] = {
        {"condition = \"use_test_unlocked\"\n", false, false},
        {"condition = \"use_test_unlocked\"\n", true,  true},
        // A text that does not compile is no condition.
        {"condition = \"(use_test_unlocked\"\n", false, true},
        {"condition = \"use_test_unlocked |\"\n", false, true},
        {"",                                          false, true},
    };
    // clang-format on
    int n = 0;
    for (const CASE& c : cases) {
        const std::string name = "cond_door" + std::to_string(n++);
        entENTITY* door = StartDoor(name.c_str(), UsableDoorClass("cond_ctrl", c.keys));
        ASSERT_NE(door, nullptr);
        auto* usable = dynamic_cast<propUSABLE*>(propFindByMask(door->GetContainer(), propUSABLE_DESC::s_classMask));
        ASSERT_NE(usable, nullptr);
        ASSERT_EQ(usable->ControllerCount(), 1);
        if (c.withFlag) {
            // Setting the persistent flag is not enough by itself: UpdateFlags has to run before
            // Evaluate, since the condition reads the flags the context has taken over.
            usable->GetUsableContext().GetPersistentFlags().Set(static_cast<uint32_t>(flag));
            usable->UpdateFlags();
        }
        EXPECT_EQ(usable->Evaluate(), c.available) << c.keys << c.withFlag;
        // A locked owner that nobody holds is never available.
        usable->Reset(true);
        door->SetLockCount(1);
        // The lock wins over the condition: this must be false in the cases that were available a
        // moment ago as well.
        EXPECT_FALSE(usable->Evaluate()) << c.keys;
        door->SetLockCount(0);
    }

    // A derived door drops an inherited controller; a usable without
    // controllers is available as it is.
    Derive("two_doors", "entity",
           "properties {\n usable {\n type = \"usable\"\n controllers {\n"
           " a { type = \"cond_ctrl\" }\n b { type = \"cond_ctrl\" } } } }\n");
    // Controllers are inherited by entry name, so this removes "b" and keeps "a": 2 - 1 = 1
    // controller. The class below removes both and ends with 0.
    Derive("one_door", "two_doors", "properties {\n usable {\n controllers {\n b { remove = true } } } }\n");
    Derive("no_door", "two_doors",
           "properties {\n usable {\n controllers {\n a { remove = true }\n b { remove = true } } } }\n");
    const struct {
        const char* cls;
        int controllers;
    } derived[] = {{"two_doors", 2}, {"one_door", 1}, {"no_door", 0}};
    for (const auto& d : derived) {
        entENTITY* door = StartEntity(d.cls, (std::string(d.cls) + "_1").c_str());
        ASSERT_NE(door, nullptr);
        auto* usable = dynamic_cast<propUSABLE*>(propFindByMask(door->GetContainer(), propUSABLE_DESC::s_classMask));
        ASSERT_NE(usable, nullptr);
        EXPECT_EQ(usable->ControllerCount(), d.controllers) << d.cls;
        EXPECT_TRUE(usable->Evaluate()) << d.cls;
    }
}

// A user's processor runs the usable it is given (a carried weapon's) in
// its own list; the external usable leaves the program-wide list meanwhile
// and comes back to it, once, when it has no user again.
TEST_F(UseProcessor, AUsableGivenAUserIsRunByTheUsersProcessorUntilItLosesTheUser)
{
    ControllerClass("carried_ctrl", kOpenAction);
    usePROCESSOR* processor = StartUser("carrier", false);
    ASSERT_NE(processor, nullptr);
    ASSERT_NE(StartDoor("carried", UsableDoorClass("carried_ctrl")), nullptr);
    ASSERT_EQ(useUSABLE_SYSTEM::Get()->Count(), 1);
    auto* usable = dynamic_cast<propUSABLE*>(useUSABLE_SYSTEM::Get()->GetAt(0));
    ASSERT_NE(usable, nullptr);
    // Counted before the usable is handed over, so the checks compare with own + 1 and do not
    // depend on what the processor already lists.
    const int32_t own = processor->UsableCount();

    // The second round repeats the same call and must change nothing: the count stays own + 1
    // rather than own + 2, and the binding holds.
    for (int twice = 0; twice < 2; ++twice) {
        usable->SetUser(m_user);
        EXPECT_EQ(usable->GetUser(), m_user);
        EXPECT_EQ(usable->GetHolder(), m_user);
        EXPECT_EQ(usable->GetBoundParent(), &processor->GetContext());
        EXPECT_EQ(processor->UsableCount(), own + 1);
        EXPECT_EQ(useUSABLE_SYSTEM::Get()->Count(), 0);
    }
    // The user's input reaches the usable's action through the processor.
    UserRoot()->events.clear();
    SetUse(true);
    Frame(processor);
    EXPECT_EQ(UserRoot()->events, EVENTS{"open"});

    // Taking the user away twice must not enter the usable into the program-wide list a second
    // time, so the count stays 1.
    for (int twice = 0; twice < 2; ++twice) {
        usable->SetUser(nullptr);
        EXPECT_EQ(usable->GetUser(), nullptr);
        EXPECT_EQ(usable->GetHolder(), nullptr);
        EXPECT_EQ(usable->GetBoundParent(), nullptr);
        EXPECT_EQ(processor->UsableCount(), own);
        EXPECT_EQ(useUSABLE_SYSTEM::Get()->Count(), 1);
    }
    UserRoot()->events.clear();
    // "use" is still on, yet nothing arrives: the usable has left the processor's own list, and
    // this user is no player, so it does not walk the program-wide list either.
    Frame(processor);
    EXPECT_TRUE(UserRoot()->events.empty());
}

// A state-machine controller tells its machine's states its context: a
// conductor state's own entries run in each pass the controller runs. With
// a container description the machine runs inside its holder, which the
// passes reach first.
TEST_F(UseProcessor, AStateMachineControllersConductorStateRunsItsEntriesInTheControllersContext)
{
    GetConductorRegistry();
    // The operators and the state-machine controller are registered before the class text is
    // loaded, as that text names its parent and trigger types as strings.
    ASSERT_TRUE(ctrlRegisterOperators());
    ASSERT_TRUE(soRegisterFsmController());
    usePROCESSOR* processor = StartUser("conductor_user", false);
    ASSERT_NE(processor, nullptr);
    // The container text is pasted into descFsm. Empty, it leaves the machine as the controller's
    // root; with an "fsm" block the root is a holder with the machine inside, which the held field
    // tells the checks below.
    const struct {
        const char* name;
        const char* container;
        bool held;
    } cases[] = {{"conducting", "", false}, {"conducting_held", "fsm { isSyncBySelf = true }\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written to the test's files directly, because ControllerClass would give it the parent
        // "ctrl_plain". The single state UNDEF carries a trigger that sets "use_test_conducted" on
        // the controller.
        m_files.files[std::string(c.name) + ".ctrl"] =
            std::string(c.name) + " { parentDesc = \"ctrl_fsm\"\n descFsm { nameStateFactory = \"fsm_conductor\"\n" +
            c.container +
            " states { UNDEF { type = \"composer_state\"\n triggers {\n"
            " mark { type = \"flags\"\n recipient = \"controller\"\n list = [\"use_test_conducted\"] } } } } } }";
        ASSERT_NE(ctrlRegisterClassFile(c.name), nullptr);
        const std::string owner_class = std::string(c.name) + "_owner";
        Derive(owner_class.c_str(), "entity",
               ("properties {\n usable {\n type = \"usable\"\n controllers {\n c { type = \"" + std::string(c.name) +
                "\" } } } }\n")
                   .c_str());
        entENTITY* owner = StartEntity(owner_class.c_str(), owner_class.c_str());
        ASSERT_NE(owner, nullptr);
        auto* usable = dynamic_cast<propUSABLE*>(propFindByMask(owner->GetContainer(), propUSABLE_DESC::s_classMask));
        ASSERT_NE(usable, nullptr);
        ASSERT_EQ(usable->ControllerCount(), 1);
        auto* controller = dynamic_cast<ctrlFSM*>(usable->GetController(0));
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(controller->GetMachine(), nullptr);
        // The cast gives null when the root is the bare machine, so the same line serves both
        // cases.
        auto* holder = dynamic_cast<fsmHOLDER*>(controller->GetRoot());
        EXPECT_EQ(holder != nullptr, c.held);
        if (holder) {
            EXPECT_EQ(holder->GetMachine(), controller->GetMachine());
            EXPECT_EQ(controller->GetMachine()->GetParent(), holder);
        }
        auto* state = dynamic_cast<fsmCOMPOSER_STATE*>(controller->GetMachine()->GetCurrentState());
        ASSERT_NE(state, nullptr);
        // The state must point at the controller's own context object. The flag checked below
        // lands there only because the state's entries run in that context.
        EXPECT_EQ(state->GetCtrlContext(), &controller->GetContext());
        usable->SetUser(m_user);
        const int flag = fsmNameIndex(dsSTRID("use_test_conducted"));
        EXPECT_FALSE(controller->GetContext().GetEffectiveFlags().Test(static_cast<uint32_t>(flag)));
        // The first frame's pass runs the state's trigger; the second gives the flag an update in
        // which to take effect.
        Frame(processor);
        Frame(processor);
        EXPECT_TRUE(controller->GetContext().GetEffectiveFlags().Test(static_cast<uint32_t>(flag)));
        // Takes the usable out of the processor's list, so the next case runs without the
        // controller of this one.
        usable->SetUser(nullptr);
    }
}

TEST_F(UseProcessor, APlayersProcessorListsItsOwnerAsALocalPlayerUntilItEnds)
{
    gsPLAYER_LIST& players = gsGetPlayerList();
    // An absent player is listed first on purpose. The local players must still get indices 0 and
    // 1, ahead of it, and the total is 3.
    players.AddAbsent();
    usePROCESSOR* processor = StartUser("listed", true);
    ASSERT_NE(processor, nullptr);
    entENTITY* first = m_user;
    ASSERT_NE(StartUser("listed_too", true), nullptr);
    entENTITY* second = m_user;
    // Local players come first, in the order they were listed.
    EXPECT_EQ(players.IndexOfEntity(first), 0);
    EXPECT_EQ(players.IndexOfEntity(second), 1);
    EXPECT_EQ(players.GetCount(), 3);
    EXPECT_EQ(sysGetLocalPlayerIndex(second), 1);
    EXPECT_TRUE(sysIsLocalPlayer(first));

    // Ending the entity makes its processor take it off the list. The second player moves from
    // index 1 to 0, and the count drops from 3 to 2: that player and the absent one.
    iaMANAGER::Get().RemoveObject(first, nullptr);
    EXPECT_EQ(players.IndexOfEntity(first), -1);
    EXPECT_EQ(sysGetLocalPlayerIndex(second), 0);
    EXPECT_EQ(players.GetCount(), 2);
}

// A use action that counts its starts and stops; CanUse as set.
class COUNTED_ACTION : public useACTION_BASE {
public:
    bool CanUse(useUSER* /*user*/, ctrlBASE* /*controller*/) override { return usable; }
    void OnStart(useUSER* /*user*/, ctrlBASE* /*controller*/) override { ++starts; }
    void OnStop(useUSER* /*user*/, ctrlBASE* /*controller*/) override { ++stops; }
    bool usable = true;
    int starts = 0;
    int stops = 0;
};

TEST_F(UseProcessor, AnActionStartsWhenItsUseBeginsAndStopsWhenItEnds)
{
    // User, controller and context are built by hand, without entities or a processor, so that
    // each call of Process and the pass it runs in are under the test's control.
    useUSER user;
    user.inputTable = &m_actions;
    ctrlBASE controller;
    uint8_t pass = ctrlPASS_MAIN;
    // On the heap so that the test can destroy it midway and see what happens to a use that is
    // still running.
    auto context = std::make_unique<ctrlCONTEXT>();
    // The context keeps a pointer, so assigning to pass switches the current pass for every
    // context that was given this address.
    context->SetPassPtr(&pass);
    // An action finds its user and controller under these two keys; they are what CanUse, OnStart
    // and OnStop receive.
    context->SetValue(gCtrlKeyUser, &user);
    context->SetValue(gCtrlKeyCtrl, &controller);
    // Builds in code what a class text would describe: the passes the action takes part in and one
    // simple input, not clear-only, bound to "use".
    auto make = [](uint8_t passes) {
        dsREF_PTR<COUNTED_ACTION> action(new COUNTED_ACTION());
        action->flags = passes;
        action->inputs.Push(useACTION_INPUT{dsSTRID(inpACTION_SIMPLE_CLASS), {}, false});
        action->inputs[0].commands.Push(dsSTRID("use"));
        return action;
    };
    const dsREF_PTR<COUNTED_ACTION> now = make(ctrlPASS_MAIN);
    const dsREF_PTR<COUNTED_ACTION> queued = make(ctrlPASS_MAIN | ctrlPASS_POST);
    // Plays one frame of a processor: the input is updated, both actions see the main pass, and
    // the queued one gets a post pass only if its main-pass call said that it applies.
    auto frame = [&](bool input) {
        SetUse(input);
        m_actions.Update(0.1f);
        pass = ctrlPASS_MAIN;
        now->Process(*context);
        const bool applies = queued->Process(*context);
        if (applies) {
            pass = ctrlPASS_POST;
            queued->Process(*context);
        }
    };
    // Held for three frames: one start each; released: one stop each.
    frame(true);
    frame(true);
    frame(true);
    EXPECT_EQ(now->starts, 1);
    EXPECT_EQ(queued->starts, 1);
    EXPECT_EQ(now->stops, 0);
    frame(false);
    frame(false);
    EXPECT_EQ(now->stops, 1);
    // No post pass follows a call that does not apply, so the queued action's stop has to come
    // from the main-pass call itself.
    EXPECT_EQ(queued->stops, 1);
    // Held again it starts again; unusable while held it stops.
    frame(true);
    EXPECT_EQ(now->starts, 2);
    EXPECT_EQ(queued->starts, 2);
    now->usable = false;
    frame(true);
    // The input is still on, but the action can no longer be used, so its use ends. The queued
    // action keeps its own answer and goes on, hence its single stop.
    EXPECT_EQ(now->stops, 2);
    EXPECT_EQ(queued->stops, 1);
    // Two contexts keep their own uses; a context that goes holds its
    // actions until then and stops nothing.
    ctrlCONTEXT other;
    other.SetPassPtr(&pass);
    other.SetValue(gCtrlKeyUser, &user);
    other.SetValue(gCtrlKeyCtrl, &controller);
    pass = ctrlPASS_MAIN;
    queued->Process(other);
    pass = ctrlPASS_POST;
    queued->Process(other);
    // The action is already in use in the first context, yet starts again here: 2 + 1 = 3. The
    // state of a use belongs to the context, not to the action.
    EXPECT_EQ(queued->starts, 3);
    // One reference is the test's own, and each of the two contexts holds one for its running use.
    EXPECT_EQ(queued->GetRefCount(), 3);
    // Destroying the context releases its reference, 3 - 1 = 2, without calling OnStop, so the
    // stop count remains 1.
    context.reset();
    EXPECT_EQ(queued->GetRefCount(), 2);
    EXPECT_EQ(queued->stops, 1);
}

}   // namespace
