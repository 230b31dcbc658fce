// Input contexts: chords turned into commands (key blocking across chord
// sizes, contexts and no-release commands), the edges of the state word,
// building from device classes and user sections, and the script type.
#include "engine/input/gsi_context.h"

#include <gtest/gtest.h>

#include "engine/ds/ds_native.h"
#include "engine/ds/ds_ref_vector.h"
#include "tests/input/gsi_test_support.h"

namespace {

using inptest::InputSystemTest;
using inptest::KeyboardClass;

// Tests compare State with a whole value, not bit by bit, so an extra edge or motion bit fails
// them as surely as a missing one.
constexpr uint32_t ON = gsiCMD_ON;
constexpr uint32_t JUST_ON = gsiCMD_JUST_ON;
constexpr uint32_t JUST_OFF = gsiCMD_JUST_OFF;
constexpr uint32_t MOUSE = gsiCMD_ON_BY_MOUSE_MOTION;

using inptest::kCtrl;
using inptest::kShift;
using inptest::kSpace;

// A keyboard class whose "general" default layout is `layout`.
std::string General(const std::string& layout, const std::string& extra = "")
{
    // The extra text lands inside the "general" section but before its layouts, so it can carry
    // context-level entries such as no_release_cmds. Commands within a layout are separated by
    // newlines.
    return KeyboardClass("inp_device_keyboard", "inp_device_base",
                         "general = {\n" + extra + "\nlayouts = { default = { " + layout + " } } }");
}

class ContextTest : public InputSystemTest {
protected:
    // Starts the system with one keyboard class and returns "general".
    gsiCONTEXT::REF StartGeneral(const std::string& layout, const std::string& extra = "")
    {
        // The class is registered before Start, so the returned context already has the commands
        // of its default layout.
        AddClasses({{"inp_device_keyboard", General(layout, extra)}});
        Start();
        return m_system->GetGeneralContext();
    }
};

// Two commands share a key: the two-key chord fires in pass 2 and blocks
// the key for the one-key chord, unless it is a no-release command.
TEST_F(ContextTest, ATwoKeyChordBlocksItsKeysForOneKeyChordsUnlessNoRelease)
{
    // `extra` is the context-level text of the case, `jump` the state expected of the one-key
    // command while both chords are held.
    struct CASE {
        const char* extra;
        uint32_t jump;
    };
    // The exemption belongs to the command with the larger chord: listing "slide" leaves the space
    // key free for "jump", so both turn on in the same frame.
    for (const CASE& c : {CASE{"", 0u}, CASE{"no_release_cmds = [\"slide\"]", ON | JUST_ON}}) {
        SCOPED_TRACE(c.extra);
        // kCtrl is 0x1D and kSpace is 0x39, so the two presses complete both chords at once and
        // only blocking can keep "jump" off.
        const gsiCONTEXT::REF general = StartGeneral("jump = \"{ 0x39 }\"\nslide = \"{ 0x1D 0x39 }\"", c.extra);
        m_fake->Key(kCtrl, true);
        m_fake->Key(kSpace, true);
        Frame();
        EXPECT_EQ(State(general, "slide"), ON | JUST_ON);
        EXPECT_EQ(State(general, "jump"), c.jump);
        // Both cases run inside one test, so the fixture is cycled by hand. The fake is replaced
        // and the system pointer cleared in between, so the second case reuses nothing from the
        // first. The last SetUp leaves a live system for the framework's own TearDown.
        TearDown();
        m_fake = new pltINPUT_FAKE;
        m_system = nullptr;
        SetUp();
    }
}

// Priority 0 is evaluated before 5 and takes the key; a later context's
// three-key chord is evaluated (pass 3) before an earlier context's one-key
// chord (pass 1).
TEST_F(ContextTest, EarlierContextsAndLargerChordsTakeTheKeysFirst)
{
    // All three chords contain 0x39, so at most one command can own the key in a frame. "ok" and
    // "jump" are equal in size and differ only by their context's priority.
    AddClasses({{"inp_device_keyboard",
                 KeyboardClass("inp_device_keyboard", "inp_device_base",
                               "ui = {\npriority = 0\nlayouts = { default = { ok = \"{ 0x39 }\"\n} } }\n"
                               "game = {\npriority = 5\nlayouts = { default = { jump = \"{ 0x39 }\"\n"
                               "roll = \"{ 0x1D 0x2A 0x39 }\"\n} } }")}});
    Start();
    // The text names "game" first, and it is also created and activated first, so a win by "ui"
    // can come only from its lower priority number.
    const char* user = "inp_device_keyboard = { contexts = { game = { layout = \"default\" }\n"
                       "ui = { layout = \"default\" } } }";
    const gsiCONTEXT::REF game = UserContext("game", user);
    const gsiCONTEXT::REF ui = UserContext("ui", user);
    game->Activate(true);
    ui->Activate(true);
    EXPECT_EQ(ui->GetPriority(), 0);
    EXPECT_EQ(game->GetPriority(), 5);

    // With space alone only the one-key chords are complete. Both belong to pass 1, where "ui"
    // comes first and takes the key, so "jump" reads 0.
    m_fake->Key(kSpace, true);
    Frame();
    EXPECT_EQ(State(ui, "ok"), ON | JUST_ON);
    EXPECT_EQ(State(game, "jump"), 0u);

    // Space is still held, so these two keys complete "roll". Chord size outranks context order:
    // pass 3 runs for every context before pass 1 runs for the first one.
    m_fake->Key(kCtrl, true);
    m_fake->Key(kShift, true);
    Frame();
    EXPECT_EQ(State(game, "roll"), ON | JUST_ON);
    // Blocked from pass 3 on: read as 0 now and before, so no release edge;
    // EndFrame reports the just off, the time kept from the press.
    EXPECT_EQ(State(ui, "ok"), JUST_OFF);
    EXPECT_FLOAT_EQ(ui->GetCmd("ok")->time, 0.1f);
}

// The command's time has two meanings: the level time of the press while it is on, and the length
// of the hold once it is released.
TEST_F(ContextTest, PressAndReleaseGiveOneFrameEdgesAndTheHeldTime)
{
    const gsiCONTEXT::REF general = StartGeneral("jump = \"{ 0x39 }\"");
    Frame();
    EXPECT_EQ(State(general, "jump"), 0u);
    m_fake->Key(kSpace, true);
    Frame(0.25f);
    EXPECT_EQ(State(general, "jump"), ON | JUST_ON);
    EXPECT_FLOAT_EQ(general->GetCmdValue(dsSTRID("jump")), 1.0f);
    // Read now, because the release overwrites this field with the held time.
    const float pressedAt = general->GetCmd("jump")->time;
    Frame(0.5f);
    Frame(0.25f);
    EXPECT_EQ(State(general, "jump"), ON);
    m_fake->Key(kSpace, false);
    Frame(0.5f);
    EXPECT_EQ(State(general, "jump"), JUST_OFF);
    // The hold is 0.5 + 0.25 + 0.5 = 1.25. The 0.25 frame of the press is not counted, as the
    // press is stamped with the level time after that step.
    EXPECT_NEAR(general->GetCmd("jump")->time, inptest::gLevelTime - pressedAt, 1e-5f);
    EXPECT_NEAR(general->GetCmd("jump")->time, 1.25f, 1e-5f);
    // One more frame without input clears the edge, so a reader that skips a frame misses it.
    Frame();
    EXPECT_EQ(State(general, "jump"), 0u);
}

TEST_F(ContextTest, ASuppressedCommandStaysOffWhileHeldAndGivesOneJustOff)
{
    const gsiCONTEXT::REF general = StartGeneral("jump = \"{ 0x39 }\"");
    m_fake->Key(kSpace, true);
    Frame();
    gsiCOMMAND* jump = general->GetCmd("jump");
    // Consume replaces the whole state word: both the on bit and its edge go at once, without
    // waiting for the next frame.
    jump->Consume();
    EXPECT_EQ(jump->state, gsiCMD_SUPPRESSED);
    // The key stays down for two frames. Without suppression the first of them would turn the
    // command on again.
    Frame();
    Frame();
    EXPECT_EQ(State(general, "jump"), 0u);
    m_fake->Key(kSpace, false);
    Frame();
    // The release edge arrives although the command has read as 0 since it was consumed, so code
    // waiting for a release still sees one. The same frame drops the suppressed bit.
    EXPECT_EQ(State(general, "jump"), JUST_OFF);
    EXPECT_EQ(jump->state & gsiCMD_SUPPRESSED, 0u);
    Frame();
    EXPECT_EQ(State(general, "jump"), 0u);
}

// The two ways of turning a held command off differ. Disabling works through the next frame and
// gives a release edge; deactivating the context clears the state inside the call and gives none.
TEST_F(ContextTest, DisablingAndDeactivatingTurnCommandsOff)
{
    const gsiCONTEXT::REF general = StartGeneral("jump = \"{ 0x39 }\"");
    m_fake->Key(kSpace, true);
    Frame();
    general->DisableCmd(dsSTRID("jump"), true);
    Frame();
    EXPECT_EQ(State(general, "jump"), JUST_OFF);
    Frame();
    EXPECT_EQ(State(general, "jump"), 0u);
    general->DisableCmd(dsSTRID("jump"), false);
    Frame();
    EXPECT_EQ(State(general, "jump"), ON);   // held meanwhile: no just on
    // A name that matches no command has to be accepted quietly; returning from the call is all
    // that is checked.
    general->DisableCmd(dsSTRID("nothing"), true);

    general->Activate(false);
    EXPECT_EQ(State(general, "jump"), 0u);   // off at once, no just off
    Frame();
    EXPECT_EQ(State(general, "jump"), 0u);
    // As after re-enabling, a key held through the inactive time turns the command on without a
    // press edge, so actions tied to JUST_ON do not fire.
    general->Activate(true);
    Frame();
    EXPECT_EQ(State(general, "jump"), ON);
}

// Only a command turned on by movement carries the motion bit. The button command is pressed in
// the same frame on the same device and must stay without it.
TEST_F(ContextTest, AMouseMotionKeyMarksTheCommand)
{
    AddClasses({{"inp_device_mouse",
                 KeyboardClass("inp_device_mouse", "inp_device_base",
                               "general = { layouts = { default = { turn = \"{ 0x20 }\"\nfire = \"{ 0x0 }\"\n} } }",
                               "mouse")}});
    Start();
    const gsiCONTEXT::REF general = m_system->GetGeneralContext();
    // The horizontal move of 40 drives key 0x20 and mouse button 0 is key 0x0, so one frame turns
    // both commands on.
    m_fake->MouseMove(40, 0);
    m_fake->MouseButton(0, true);
    Frame();
    EXPECT_EQ(State(general, "turn"), ON | JUST_ON | MOUSE);
    // A motion key's value is not limited to the 1.0 that a pressed key gives; it can grow with
    // the movement.
    EXPECT_GT(general->GetCmdValue(dsSTRID("turn")), 1.0f);
    EXPECT_EQ(State(general, "fire"), ON | JUST_ON);
}

TEST_F(ContextTest, InsertContextKeepsAscendingPriorityAndGoesBeforeAnEqualOne)
{
    gsiCONTEXT_LIST list;
    // These contexts are created bare, with only a priority, so the list functions are tested
    // without classes or a started system.
    auto make = [](int32_t priority) {
        gsiCONTEXT::REF context = gsiCONTEXT::REF::Create();
        context->SetPriority(priority);
        return context;
    };
    // The list grows as 5; then the equal 5 in front of it; then 9 at index 2; -3 at 0; and 7 at
    // 3, which leaves -3, equal, 5, 7, 9. The returned value is the index where the new context
    // landed.
    EXPECT_EQ(gsiInsertContext(list, make(5)), 0);
    const gsiCONTEXT::REF equal = make(5);
    EXPECT_EQ(gsiInsertContext(list, equal), 0);
    EXPECT_EQ(gsiInsertContext(list, make(9)), 2);
    EXPECT_EQ(gsiInsertContext(list, make(-3)), 0);
    EXPECT_EQ(gsiInsertContext(list, make(7)), 3);
    // The smallest possible start value lets the first context pass whatever its priority,
    // including the negative one.
    int32_t previous = INT32_MIN;
    for (const gsiCONTEXT::REF& context : list) {
        EXPECT_LE(previous, context->GetPriority());
        previous = context->GetPriority();
    }
    // The search goes by identity, not by priority: `equal` is found at 1, ahead of the other 5,
    // while a new context of priority 5 gives -1.
    EXPECT_EQ(gsiFindContext(list, equal.Get()), 1);
    EXPECT_EQ(gsiFindContext(list, make(5).Get()), -1);
}

TEST_F(ContextTest, DeviceBindingsIgnoreLetterCaseAndShareTheDescription)
{
    AddClasses({{"inp_device_keyboard", General("jump = \"{ 0x39 }\"")}});
    Start();
    const gsiBINDING_REF first = m_system->CreateDeviceBindingByName(dsSTRID("INP_Device_Keyboard"));
    const gsiBINDING_REF second = m_system->CreateDeviceBindingByName(dsSTRID("inp_device_keyboard"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Each call makes a binding of its own, but both point at the single description of the class,
    // so a change to the description would show through both.
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(first->description.Get(), second->description.Get());
    EXPECT_TRUE(first->description->nameDriver.EqualsText("keyboard"));
    // A binding made by name has its description but no device attached.
    EXPECT_EQ(first->device, nullptr);
    // A name without a class gives an empty reference, so callers must test the result before
    // using it.
    EXPECT_FALSE(m_system->CreateDeviceBindingByName(dsSTRID("inp_device_wheel")));
}

// The entries hold their bindings: a binding lives while a context does,
// and goes with the last holder.
TEST_F(ContextTest, ContextEntriesOwnTheirBindings)
{
    AddClasses({{"inp_device_keyboard", General("jump = \"{ 0x39 }\"")}});
    Start();
    const gsiCONTEXT::REF general = m_system->GetGeneralContext();
    ASSERT_EQ(general->GetDeviceCount(), 1);
    // A plain pointer, so that the test does not add a reference of its own: the count of 1 is the
    // context's entry alone.
    gsiDEVICE_BINDING* binding = general->GetDevice(0).binding.Get();
    EXPECT_EQ(binding->GetRefCount(), 1);
    const gsiCONTEXT::REF user =
        UserContext("general", "inp_device_keyboard = { contexts = { general = { layout = \"default\" } } }");
    ASSERT_EQ(user->GetDeviceCount(), 1);
    // The user context uses the same device class but holds its own binding instead of sharing the
    // one of the general context.
    EXPECT_EQ(user->GetDevice(0).binding->GetRefCount(), 1);
    // Shut-down empties the entries before the devices go.
    gsiDestroyInputSystem();
    m_system = nullptr;
    m_fake = nullptr;
    // The references held here keep both contexts alive past the system. They remain valid to
    // call, but are empty and inactive.
    EXPECT_EQ(general->GetDeviceCount(), 0);
    EXPECT_EQ(user->GetDeviceCount(), 0);
    EXPECT_FALSE(general->IsActive());
}

TEST_F(ContextTest, UserSectionsChooseLayoutsAndMergeCustomOnes)
{
    // "left" names only "fire", so combining it with "default" shows an override of one command.
    AddClasses({{"inp_device_keyboard",
                 KeyboardClass("inp_device_keyboard", "inp_device_base",
                               "game = { layouts = { default = { jump = \"{ 0x39 }\"\nfire = \"{ 0x1D }\"\n}\n"
                               "left = { fire = \"{ 0x2A }\"\n} } }")}});
    Start();
    // `entries` is the number of device entries the section should yield; `fireChord` is the
    // formatted text of the first chord of "fire".
    struct CASE {
        const char* section;
        int entries;
        const char* fireChord;   // null: no fire command in the entry
    };
    // In a list the later layout wins, so "left" turns 0x1D into 0x2A. A table in place of a name
    // is a custom layout. An unknown or absent layout still yields an entry, only without "fire";
    // a device without a class yields no entry at all.
    const CASE cases[] = {
        {"inp_device_keyboard = { contexts = { game = { layout = [\"default\", \"left\"] } } }", 1, " { 0x2A }"},
        {"inp_device_keyboard = { contexts = { game = { layout = \"default\" } } }", 1, " { 0x1D }"},
        {"inp_device_keyboard = { contexts = { game = { layout = { fire = \"{ 0x10 0x11 }\"\n} } } }", 1,
         " { 0x10 0x11 }"},
        {"inp_device_keyboard = { contexts = { game = { layout = \"missing\" } } }", 1, nullptr},
        {"inp_device_keyboard = { contexts = { game = { } } }", 1, nullptr},
        {"inp_device_wheel = { contexts = { game = { layout = \"default\" } } }", 0, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.section);
        const gsiCONTEXT::REF game = UserContext("game", c.section);
        ASSERT_EQ(game->GetDeviceCount(), c.entries);
        // Without entries there is no GetDevice(0) to look into, so the case ends here. The
        // queries must still answer: no commands, off, and 0.
        if (c.entries == 0) {
            EXPECT_EQ(game->CmdCount(), 0);
            EXPECT_FALSE(game->IsCmdOn(dsSTRID("fire")));
            EXPECT_EQ(game->GetCmdValue(dsSTRID("fire")), 0.0f);
            continue;
        }
        const gsiLAYOUT_CMDS& commands = game->GetDevice(0).commands;
        bool found = false;
        // `at` is the place of the command only when `found` is set, so it is used below only for
        // cases that expect a chord.
        const int32_t at = gsiSearchLayoutCmd(commands, dsSTRID("fire"), found);
        ASSERT_EQ(found, c.fireChord != nullptr);
        if (c.fireChord) {
            dsSTRING text;
            // Format starts its output with a space, which is why the expected texts do too.
            commands[at].chords[0].Format(text);
            EXPECT_STREQ(text.CStr(), c.fireChord);
        }
        // The context is taken out of the system so that the next case does not run beside an
        // earlier "game".
        m_system->RemoveContext(game);
    }
}

TEST_F(ContextTest, TheScriptTypeCallsTheContextsMethods)
{
    const gsiCONTEXT::REF general = StartGeneral("jump = \"{ 0x39 }\"");
    const dsDATA_TYPE& type = gsiGetRefContextType();
    EXPECT_STREQ(type.GetTypeName(), "\"refGSI_CONTEXT\"");
    EXPECT_EQ(type.GetTypeId(), 23);
    dsDATA value;
    value.AssignTyped(&type, &general);
    // Calls a method by name as a script would. The returned bool says only whether the type has
    // such a method: a call with too few arguments still returns true and leaves its complaint in
    // the diagnostic.
    auto call = [&](const char* name, std::vector<dsDATA> arguments, dsDATA* result) {
        return type.CallFunction(dsSTRID(name), value.Word(), arguments.data(), static_cast<int>(arguments.size()),
                                 result);
    };
    dsDATA result;
    ASSERT_TRUE(call("IsActive", {}, &result));
    EXPECT_TRUE(result.AsBool());
    // A null result pointer is allowed when the caller wants no value back.
    ASSERT_TRUE(call("Activate", {dsDATA::FromBool(false)}, nullptr));
    EXPECT_FALSE(general->IsActive());
    ASSERT_TRUE(call("GetDeviceCount", {}, &result));
    EXPECT_EQ(result.AsInt(), 1);

    dsDATA index;
    index.AssignInt(0);
    dsDATA name;
    name.AssignStrId(dsSTRID("general"));
    ASSERT_TRUE(call("GetDeviceLayouts", {index, name}, &result));
    dsREF_VECTOR::REF layouts = dsDataToRefVector(result);
    ASSERT_TRUE(layouts.Get());
    ASSERT_EQ(layouts->GetCount(), 1);
    EXPECT_TRUE(layouts->GetItem(0)->AsStrId().EqualsText("default"));
    // Index 1 is one past the only device. The script gets an empty vector, not a null one, so it
    // can loop over the result without a check.
    index.AssignInt(1);
    ASSERT_TRUE(call("GetDeviceLayouts", {index, name}, &result));
    EXPECT_EQ(dsDataToRefVector(result)->GetCount(), 0);

    // Too few arguments: reported, nothing done.
    ds_data_call::ClearLastDiagnostic();
    general->Activate(true);
    // DisableCmd takes a command name and a bool; here the bool is left out. The diagnostic was
    // cleared just before, so the text compared next must come from this call.
    ASSERT_TRUE(call("DisableCmd", {name}, nullptr));
    EXPECT_STREQ(ds_data_call::GetLastDiagnostic(), "Not enough arguments, 2 expected");
    dsDATA jump;
    jump.AssignStrId(dsSTRID("jump"));
    ASSERT_TRUE(call("DisableCmd", {jump, dsDATA::FromBool(true)}, nullptr));
    EXPECT_TRUE(general->GetCmd("jump")->state & gsiCMD_DISABLED);
    ASSERT_TRUE(call("GetFocusDeviceType", {}, &result));
    EXPECT_TRUE(result.AsStrId().IsEmpty());
    EXPECT_FALSE(call("NoSuchMethod", {}, &result));
}

}   // namespace

namespace {

// SetLayouts rebuilds the entries over the bindings they had and keeps the
// command records: a command only the new layout names gets none.
TEST_F(ContextTest, SetLayoutsChangesTheChordsButNotTheCommands)
{
    // "jump" moves from 0x39 to 0x1C between the layouts, and "wave" exists only in "other".
    AddClasses({{"inp_device_keyboard", KeyboardClass("inp_device_keyboard", "inp_device_base",
                                                      "game = { layouts = {\ndefault = {\njump = \"{ 0x39 }\"\n}\n"
                                                      "other = {\njump = \"{ 0x1C }\"\nwave = \"{ 0x11 }\"\n}\n} }")}});
    Start();
    const gsiCONTEXT::REF game =
        UserContext("game", "inp_device_keyboard = { contexts = { game = { layout = \"default\" } } }");
    game->Activate(true);
    // The address is kept to prove that the record itself survives SetLayouts, so pointers from
    // GetCmd stay usable across a layout change.
    gsiCOMMAND* jump = game->GetCmd("jump");
    ASSERT_NE(jump, nullptr);
    const psSECTION other = psLOADER::Get()->ParseText(
        dsSTRING("inp_device_keyboard = { contexts = { game = { layout = \"other\" } } }"), "user", "", "user.ps");
    game->SetLayouts(other);
    EXPECT_EQ(game->GetCmd("jump"), jump);
    EXPECT_EQ(game->GetCmd("wave"), nullptr);
    ASSERT_EQ(game->GetDeviceCount(), 1);
    // 0x39 is the old key of "jump" and must no longer work. 0x11 belongs to "wave", which has a
    // chord but no command record, so evaluating it must do no harm.
    m_fake->Key(kSpace, true);
    m_fake->Key(0x11, true);
    Frame();
    EXPECT_EQ(State(game, "jump"), 0u);
    m_fake->Key(0x1C, true);
    Frame();
    EXPECT_EQ(State(game, "jump"), ON | JUST_ON);

    // The controller-mapping texts read the first chord and its key names.
    gsiKEY_CHORD chord;
    dsVECTOR<dsWSTRING> names;
    inpDEVICE* device = nullptr;
    m_fake->SetKeyName(0x1C, "return");
    // Chord, names and device are outputs. The chord is the one from the new layout, and the name
    // given as "return" comes back in capitals.
    ASSERT_TRUE(game->FindCmdKeys(dsSTRID("keyboard"), "jump", chord, names, device));
    EXPECT_EQ(chord.count, 1);
    EXPECT_EQ(chord.keys[0], 0x1C);
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(inptest::Ascii(names[0]), "RETURN");
    EXPECT_EQ(device, m_system->GetInput()->GetDevice(0));
    // The lookup fails both for a device kind the context lacks and for a command it does not
    // know, so callers must check the result before reading the outputs.
    EXPECT_FALSE(game->FindCmdKeys(dsSTRID("mouse"), "jump", chord, names, device));
    EXPECT_FALSE(game->FindCmdKeys(dsSTRID("keyboard"), "crouch", chord, names, device));
    EXPECT_TRUE(game->HasDeviceKind(dsSTRID("keyboard")));
    EXPECT_FALSE(game->HasDeviceKind(dsSTRID("mouse")));
}

}   // namespace
