/*
 * Checks which devices, layouts and contexts the users get when the user input manager is created,
 * switched between global, single and split-screen input, or told of a configuration change. Each
 * test starts an input system over a list of fake devices, then calls Create, which equips the
 * global input at once, and compares what the manager left behind. Contexts are looked up by user
 * index and key, and pointer comparisons tell shared objects from separate ones. InputChanged
 * delivers pending events and resets its counter, so a bare call to it discards what earlier steps
 * fired before the step under test.
 */
#include "engine/input/gsi_user_input_mng.h"

#include "engine/scripts/ssl_init.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/cfg_user_vars.h"
#include "tests/input/gsi_user_test_support.h"

namespace inptest {
namespace {

using KINDS = std::vector<std::string>;

TEST_F(UserInputTest, GlobalInputAtCreationGivesThePrimaryUserFiveInactiveContexts)
{
    // The mouse stands between the two pads here but before both in the expected list, so keeping
    // the order of the devices would fail.
    StartWith({"keyboard", "gamepad_xenon", "mouse", "gamepad_ps3"});
    ASSERT_TRUE(sslUserInputMng::Create());
    EXPECT_EQ(InputChanged(), 1);
    // Paired by index with kUserContextKeys, so both lists must keep the same order.
    const char* names[] = {"game", "ui", "cinematic", "debug", "fly_camera"};
    for (int i = 0; i < 5; ++i) {
        const gsiCONTEXT::REF context = Context(0, kUserContextKeys[i]);
        ASSERT_TRUE(context.Get()) << kUserContextKeys[i];
        EXPECT_TRUE(context->GetName().EqualsText(names[i]));
        EXPECT_FALSE(context->IsActive());
        // Every device, in the order of the user input section; all five
        // share the same binding objects.
        EXPECT_EQ(Devices(context), (KINDS{"keyboard", "mouse", "gamepad_xenon", "gamepad_ps3"}));
        EXPECT_EQ(context->GetDevice(0).binding.Get(), Context(0, "input_ctx_game")->GetDevice(0).binding.Get());
    }
    // Five for four devices: there is one context per key, not per device. The common and general
    // contexts of the input system are left out of the count.
    EXPECT_EQ(RegisteredUserContexts(), 5);
    // A second Create changes nothing.
    ASSERT_TRUE(sslUserInputMng::Create());
    EXPECT_EQ(InputChanged(), 0);
    EXPECT_EQ(RegisteredUserContexts(), 5);
}

TEST_F(UserInputTest, WithoutDevicesOnlyGlobalInputEquipsAndFires)
{
    StartWith({});
    AddSecondUser();
    ASSERT_TRUE(sslUserInputMng::Create());
    EXPECT_EQ(InputChanged(), 1);
    for (const char* key : kUserContextKeys) {
        // A context without devices still exists, which differs from the null handles that the
        // other two modes leave below.
        ASSERT_TRUE(Context(0, key).Get()) << key;
        EXPECT_EQ(Context(0, key)->GetDeviceCount(), 0);
    }
    for (auto set : {&sslUserInputMng::SetSingleInput, &sslUserInputMng::SetSplitScreenInput}) {
        set();
        // The first pass also shows that the five global contexts are removed without an event;
        // the second starts with none registered.
        EXPECT_EQ(InputChanged(), 0);
        EXPECT_EQ(RegisteredUserContexts(), 0);
        for (const char* key : kUserContextKeys) {
            EXPECT_FALSE(Context(0, key).Get()) << key;
            EXPECT_FALSE(Context(1, key).Get()) << key;
        }
    }
}

TEST_F(UserInputTest, TheMouseAndKeyboardPairIsAllOrNothingAndOnePadOfAKindIsBound)
{
    // Two pads of one kind and a keyboard without a mouse. The keyboard is therefore missing from
    // the global and single input, although the device is there.
    StartWith({"gamepad_xenon", "keyboard", "gamepad_xenon"});
    AddSecondUser();
    ASSERT_TRUE(sslUserInputMng::Create());
    const gsiCONTEXT::REF global = Context(0, "input_ctx_game");
    EXPECT_EQ(Devices(global), KINDS{"gamepad_xenon"});
    // m_devices follows the order given to StartWith, so index 0 is the first pad and index 2 the
    // second. Their kinds are equal; only the pointer tells which one was bound.
    EXPECT_EQ(global->GetDevice(0).binding->device, m_devices[0]);

    sslUserInputMng::SetSingleInput();
    EXPECT_EQ(Devices(Context(0, "input_ctx_ui")), KINDS{"gamepad_xenon"});
    EXPECT_EQ(Context(0, "input_ctx_ui")->GetDevice(0).binding->device, m_devices[0]);

    // Split screen binds the keyboard alone for the primary, the first pad
    // for the secondary.
    InputChanged();
    sslUserInputMng::SetSplitScreenInput();
    EXPECT_EQ(InputChanged(), 1);
    EXPECT_EQ(Devices(Context(0, "input_ctx_game")), KINDS{"keyboard"});
    EXPECT_EQ(Devices(Context(1, "input_ctx_game")), KINDS{"gamepad_xenon"});
    EXPECT_EQ(Context(1, "input_ctx_game")->GetDevice(0).binding->device, m_devices[0]);
}

TEST_F(UserInputTest, SingleInputBindsEveryKindOnce)
{
    StartWith({"gamepad_ps3", "keyboard", "mouse", "gamepad_xenon", "keyboard", "mouse"});
    ASSERT_TRUE(sslUserInputMng::Create());
    InputChanged();
    sslUserInputMng::SetSingleInput();
    EXPECT_EQ(InputChanged(), 1);
    const gsiCONTEXT::REF game = Context(0, "input_ctx_game");
    EXPECT_EQ(Devices(game), (KINDS{"keyboard", "mouse", "gamepad_xenon", "gamepad_ps3"}));
    // Keyboards sit at indices 1 and 4 and mice at 2 and 5; the first of each kind wins.
    EXPECT_EQ(game->GetDevice(0).binding->device, m_devices[1]);
    EXPECT_EQ(game->GetDevice(1).binding->device, m_devices[2]);
}

TEST_F(UserInputTest, SplitScreenAssignments)
{
    // One device list and what split screen should make of it. The chord strings begin with a
    // space because that is how the chord formats itself.
    struct CASE {
        std::vector<const char*> devices;
        KINDS primary;
        KINDS secondary;
        const char* primaryJump;     // the game context's chord of "jump"
        const char* secondaryJump;   // of the secondary's, "" for none
        int events;
    };
    // The chord shows which section was taken: on the keyboard 0x39 comes from the default layout,
    // 0x1E from the primary split-screen layout and 0x1F from the secondary one. The pads have
    // only a default layout, with 0x8.
    const CASE cases[] = {
        // One keyboard, no pad: shared, with the split-screen sections.
        {{"keyboard", "mouse", "mouse"}, {"keyboard", "mouse"}, {"keyboard", "mouse"}, " { 0x1E }", " { 0x1F }", 1},
        // Two keyboards: one each, the ordinary sections.
        {{"keyboard", "keyboard", "mouse"}, {"keyboard", "mouse"}, {"keyboard"}, " { 0x39 }", " { 0x39 }", 1},
        // One keyboard and a pad.
        {{"gamepad_ps3", "keyboard"}, {"keyboard"}, {"gamepad_ps3"}, " { 0x39 }", " { 0x8 }", 1},
        // No keyboard, two pads.
        {{"gamepad_xenon", "gamepad_ps3"}, {"gamepad_xenon"}, {"gamepad_ps3"}, " { 0x8 }", " { 0x8 }", 1},
        // No keyboard, one pad: the secondary gets nothing, no event.
        {{"gamepad_xenon"}, {"gamepad_xenon"}, {}, " { 0x8 }", "", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.primaryJump + std::string(" / ") + c.secondaryJump + " " + std::to_string(c.devices.size()));
        // Restart also recreates the user manager, so the second user has to be added again for
        // each case.
        Restart();
        StartWith(c.devices);
        AddSecondUser();
        ASSERT_TRUE(sslUserInputMng::Create());
        InputChanged();
        sslUserInputMng::SetSplitScreenInput();
        // The event of Create was discarded just above, so this counts split screen alone.
        EXPECT_EQ(InputChanged(), c.events);
        EXPECT_EQ(Devices(Context(0, "input_ctx_game")), c.primary);
        EXPECT_EQ(Chord(Context(0, "input_ctx_game"), "jump"), c.primaryJump);
        EXPECT_EQ(Devices(Context(1, "input_ctx_game")), c.secondary);
        EXPECT_EQ(Chord(Context(1, "input_ctx_game"), "jump"), c.secondaryJump);
        // Only "game" takes a split-screen section.
        if (!c.secondary.empty()) {
            EXPECT_EQ(Devices(Context(1, "input_ctx_ui")), c.secondary);
        }
        // Five contexts for each user that got a device: 10 for two users, 5 when the secondary
        // has none.
        EXPECT_EQ(RegisteredUserContexts(), c.secondary.empty() ? 5 : 10);
    }
}

TEST_F(UserInputTest, SharedKeyboardUsersShareTheKeyboardDevice)
{
    StartWith({"keyboard"});
    AddSecondUser();
    ASSERT_TRUE(sslUserInputMng::Create());
    sslUserInputMng::SetSplitScreenInput();
    const gsiCONTEXT::REF primary = Context(0, "input_ctx_game");
    const gsiCONTEXT::REF secondary = Context(1, "input_ctx_game");
    ASSERT_TRUE(primary.Get() && secondary.Get());
    EXPECT_EQ(primary->GetDevice(0).binding->device, secondary->GetDevice(0).binding->device);
    // Two binding objects over one keyboard let the users have different layouts, 0x1E and 0x1F
    // for "jump", on the same device.
    EXPECT_NE(primary->GetDevice(0).binding.Get(), secondary->GetDevice(0).binding.Get());
}

TEST_F(UserInputTest, DebugModeMakesOnlyTheDebugContextActive)
{
    // Set before Create, so that it already holds when the contexts are made.
    dsEVENT_MGR::SetVar(m_debugVar, dsDATA::FromBool(true));
    StartWith({"keyboard", "mouse"});
    ASSERT_TRUE(sslUserInputMng::Create());
    for (const char* key : kUserContextKeys)
        EXPECT_EQ(Context(0, key)->IsActive(), std::string(key) == "input_ctx_debug") << key;
}

TEST_F(UserInputTest, CallingASetFunctionTwiceKeepsOneSetAndFreesTheFirst)
{
    StartWith({"keyboard", "mouse", "gamepad_xenon"});
    AddSecondUser();
    ASSERT_TRUE(sslUserInputMng::Create());
    // These two handles keep the first binding and context alive after the manager drops them, so
    // their state can still be examined.
    gsiBINDING_REF firstBinding = Context(0, "input_ctx_game")->GetDevice(0).binding;
    gsiCONTEXT::REF firstGame = Context(0, "input_ctx_game");
    // With debug mode off the context starts inactive; without this call the later check for
    // inactive would pass whatever the manager did.
    firstGame->Activate(true);
    for (auto set : {&sslUserInputMng::SetGlobalInput, &sslUserInputMng::SetGlobalInput,
                     &sslUserInputMng::SetSplitScreenInput, &sslUserInputMng::SetSplitScreenInput}) {
        set();
        // A set left behind by the previous call would show as a larger count, such as 10 instead
        // of 5 after a repeated global input.
        EXPECT_EQ(RegisteredUserContexts(), set == &sslUserInputMng::SetGlobalInput ? 5 : 10);
    }
    // The first set left the input system inactive and went with its last
    // handle; its bindings with it.
    EXPECT_FALSE(firstGame->IsActive());
    // The old context is still held here, so a new one cannot have reused its address.
    EXPECT_NE(Context(0, "input_ctx_game").Get(), firstGame.Get());
    firstGame.Release();
    // The one reference left is firstBinding itself; a context of the first set still alive would
    // add to it.
    EXPECT_EQ(firstBinding->GetRefCount(), 1);
}

// Fires "gsCfgVarChanged" for user 0 with the section, as a configuration
// write does.
void FireCfgVarChanged(const char* section)
{
    dsFIXED_PARAM_LIST<4> params;
    params.Add(dsSTRID("userID"), dsDATA(0));
    params.Add(dsSTRID("section"), dsDATA::FromString(dsSTRING(section)));
    params.Add(dsSTRID("fullName"), dsDATA::FromString(dsSTRING(section) + ".x"));
    params.Add(dsSTRID("value"), dsDATA(1));
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("gsCfgVarChanged"), &params);
    // Delivered before returning, so callers can check the layouts straight away.
    dsEVENT_MGR::ProcessEvents();
}

TEST_F(UserInputTest, AControlsChangeReselectsTheLayoutsOfEveryContextOfTheUser)
{
    StartWith({"keyboard", "mouse"});
    ASSERT_TRUE(sslUserInputMng::Create());
    const gsiCONTEXT::REF game = Context(0, "input_ctx_game");
    ASSERT_EQ(Chord(game, "jump"), " { 0x39 }");
    // In split screen the primary user's contexts take the primary
    // split-screen section once its "Controls" change.
    dsEVENT_MGR::SetVar(m_splitVar, dsDATA::FromBool(true));
    // Split screen is already on, yet the chord stays 0x39: the variable alone re-selects nothing,
    // and the section name must match exactly, including case.
    for (const char* other : {"controls", "CONTROLS", "Video", ""}) {
        FireCfgVarChanged(other);
        EXPECT_EQ(Chord(game, "jump"), " { 0x39 }") << other;
    }
    FireCfgVarChanged("Controls");
    EXPECT_EQ(Chord(game, "jump"), " { 0x1E }");
    // The same contexts, not new ones; every context of the user.
    EXPECT_EQ(Context(0, "input_ctx_game").Get(), game.Get());
    // Still five, so the change altered the layouts in place and registered nothing new.
    EXPECT_EQ(RegisteredUserContexts(), 5);

    // "gsUserConfigChanged" re-selects too: back to "Controls.input".
    dsEVENT_MGR::SetVar(m_splitVar, dsDATA::FromBool(false));
    sslUserMng::FireUserConfigChanged(0);
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(Chord(game, "jump"), " { 0x39 }");
}

TEST_F(UserInputTest, TheSecondaryUsersChangeReachesTheContextsItsListHolds)
{
    StartWith({"keyboard", "mouse"});
    AddSecondUser();
    ASSERT_TRUE(sslUserInputMng::Create());
    // A script kept the primary's "game" context in the secondary user's
    // data list under a key of its own.
    const gsiCONTEXT::REF game = Context(0, "input_ctx_game");
    dsDATA value;
    value.AssignTyped(&gsiGetRefContextType(), &game);
    // The key is not one of the manager's own, so the context can only be reached by going through
    // the values of the list.
    sslUserMng::Get()->GetUserDataList(1)->SetValue(dsSTRID("scripted"), value);
    const gsiCONTEXT::REF ui = Context(0, "input_ctx_ui");
    dsEVENT_MGR::SetVar(m_splitVar, dsDATA::FromBool(true));
    sslUserMng::FireUserConfigChanged(1);
    dsEVENT_MGR::ProcessEvents();
    // The secondary split-screen section, for what the list holds alone.
    EXPECT_EQ(Chord(game, "jump"), " { 0x1F }");
    // This context is only in the primary user's list. It keeps its "ok" command, and "jump" gives
    // an empty text because the "ui" records have no such command.
    EXPECT_EQ(Chord(ui, "ok"), " { 0x1C }");
    EXPECT_EQ(Chord(ui, "jump"), "");
}

TEST_F(UserInputTest, UserContextsOutsideTheUsersAreEmpty)
{
    StartWith({"keyboard", "mouse"});
    ASSERT_TRUE(sslUserInputMng::Create());
    EXPECT_TRUE(Context(0, "input_ctx_game").Get());
    // Only user 0 exists in this test, so 1 lies just past the end and -1 before the start.
    EXPECT_FALSE(Context(1, "input_ctx_game").Get());
    EXPECT_FALSE(Context(-1, "input_ctx_game").Get());
    EXPECT_FALSE(Context(0, "input_ctx_nothing").Get());
    // A value of another type under the key gives nothing either.
    sslUserMng::Get()->GetUserDataList(0)->SetValue(dsSTRID("input_ctx_other"), dsDATA(5));
    // The stored value is a number, so the lookup has to check the type before treating it as a
    // context handle.
    EXPECT_FALSE(Context(0, "input_ctx_other").Get());
    // A secondary index outside the users: split screen equips the primary
    // alone.
    sslUserInputMng::SetSplitScreenInput();
    EXPECT_EQ(RegisteredUserContexts(), 5);
}

TEST_F(UserInputTest, TheScriptClassAnswersTheCommonContextAndTheFocusDevice)
{
    sslSystem* scripts = sslGetSystem();
    scripts->Init();
    scripts->RegisterType(dsSTRID("refGSI_CONTEXT"), &gsiGetRefContextType());
    StartWith({"keyboard", "mouse"});
    ASSERT_TRUE(sslUserInputMng::Create());
    const sslOBJ_REF object = scripts->FindObject("sslUserInputMng");
    ASSERT_FALSE(object.IsNull());
    dsDATA result;
    ASSERT_TRUE(object.CallFuncByName(dsSTRID("GetDbgContext"), nullptr, 0, &result).IsOk());
    // This must hold before the cast below, which reads the raw data of the result as a context
    // handle.
    ASSERT_EQ(result.GetType(), &gsiGetRefContextType());
    const gsiCONTEXT::REF common = *static_cast<const gsiCONTEXT::REF*>(result.GetConstData());
    EXPECT_TRUE(common->GetName().EqualsText("common"));
    // Despite its name, GetDbgContext answers the input system's common context and not the user's
    // "debug" one.
    EXPECT_EQ(common.Get(), m_system->GetCommonContext().Get());
    ASSERT_TRUE(object.CallFuncByName(dsSTRID("GetGlobalFocusDevice"), nullptr, 0, &result).IsOk());
    EXPECT_STREQ(result.AsString().CStr(), "keyboard");
    InputChanged();
    ASSERT_TRUE(object.CallFuncByName(dsSTRID("SetSingleInput"), nullptr, 0, nullptr).IsOk());
    // One event, the same as when SetSingleInput is called directly from C++.
    EXPECT_EQ(InputChanged(), 1);
    // The object goes with the manager.
    sslUserInputMng::Destroy();
    // TearDown calls Destroy again after this, so a second call has to be harmless.
    EXPECT_TRUE(scripts->FindObject("sslUserInputMng").IsNull());
}

}   // namespace
}   // namespace inptest
