// Input contexts' command tables and the input actions over them.
#include <gtest/gtest.h>

#include "engine/input/gsi_context.h"
#include "engine/input/inp_action.h"

namespace {

// Checks the path from a command's state word to an action's answer. A test writes state bits
// straight into the records that AddCmd returns, Bind ties an action to those records by name,
// Update takes a reading of them, and IsOn answers from that reading. ClearCmds drops the reading
// alone, while ConsumeCmds also changes the command record held by the context. The list tests
// keep actions under their names and route the same calls to them.
TEST(GsiContext, CommandsAreFoundByNameAndKeepTheirRecords)
{
    gsiCONTEXT context;
    gsiCOMMAND* use = context.AddCmd(dsSTRID("use"));
    gsiCOMMAND* fire = context.AddCmd(dsSTRID("fire"));
    ASSERT_NE(use, nullptr);
    ASSERT_NE(fire, nullptr);
    // Adding more commands moves no record, and a name is added once.
    for (int i = 0; i < 40; ++i)
        context.AddCmd(dsSTRID(("cmd" + std::to_string(i)).c_str()));
    EXPECT_EQ(context.AddCmd(dsSTRID("use")), use);
    EXPECT_EQ(context.GetCmd(dsSTRID("fire")), fire);
    // 2 named commands plus 40 from the loop make 42; the repeated "use" returned its old record
    // and added none.
    EXPECT_EQ(context.CmdCount(), 42);
    EXPECT_EQ(context.AddCmd(dsSTRID()), nullptr);
    // The table stays in name-id order, so bisection finds every name.
    for (int i = 0; i < context.CmdCount(); ++i)
        EXPECT_EQ(context.GetCmd(context.GetCmdAt(i)->name), context.GetCmdAt(i));
}

TEST(GsiContext, IsCmdJustOnReadsBitTwoAndLooksTextUpWithoutInterning)
{
    gsiCONTEXT context;
    gsiCOMMAND* shot = context.AddCmd(dsSTRID("screenshot"));
    shot->state = gsiCMD_ON;
    EXPECT_FALSE(context.IsCmdJustOn("screenshot"));
    EXPECT_TRUE(context.IsCmdOn(dsSTRID("screenshot")));
    shot->state = gsiCMD_ON | gsiCMD_JUST_ON;
    EXPECT_TRUE(context.IsCmdJustOn("screenshot"));
    EXPECT_TRUE(context.IsCmdJustOn(dsSTRID("screenshot")));
    EXPECT_FALSE(context.IsCmdJustOff(dsSTRID("screenshot")));

    // A command the context lacks, and a text nobody interned, answer false
    // (and the text stays uninterned).
    EXPECT_FALSE(context.IsCmdJustOn("inp_test_never_interned_name"));
    // The second argument asks for a lookup without interning. The plain constructor would add the
    // text itself and make this check meaningless.
    EXPECT_FALSE(dsSTRID("inp_test_never_interned_name", true).IsValid());
    // Unlike the text above, "jump" gets interned here, so this covers a valid id for which the
    // context has no command.
    EXPECT_FALSE(context.IsCmdJustOn(dsSTRID("jump")));
    EXPECT_EQ(context.GetCmdValue(dsSTRID("jump")), 0.0f);
}

TEST(InpActionSimple, ModesReadTheStateWord)
{
    // Each mode has one state that satisfies it and one that doesn't. MODE_OFF wants ON clear, so
    // a zero word passes; JUST_OFF alone doesn't satisfy MODE_ON.
    struct CASE {
        inpACTION_SIMPLE::MODE mode;
        uint32_t state;
        bool on;
    };
    // clang-format off
    const CASE cases[] = {
        {inpACTION_SIMPLE::MODE_ON,       gsiCMD_ON,                  true},
        {inpACTION_SIMPLE::MODE_ON,       gsiCMD_JUST_OFF,            false},
        {inpACTION_SIMPLE::MODE_OFF,      0,                          true},
        {inpACTION_SIMPLE::MODE_OFF,      gsiCMD_ON,                  false},
        {inpACTION_SIMPLE::MODE_JUST_ON,  gsiCMD_ON | gsiCMD_JUST_ON, true},
        {inpACTION_SIMPLE::MODE_JUST_ON,  gsiCMD_ON,                  false},
        {inpACTION_SIMPLE::MODE_JUST_OFF, gsiCMD_JUST_OFF,            true},
        {inpACTION_SIMPLE::MODE_JUST_OFF, gsiCMD_JUST_ON,             false},
    };
    // clang-format on
    const dsSTRID use("use");
    for (const CASE& c : cases) {
        gsiCONTEXT context;
        context.AddCmd(use)->state = c.state;
        inpACTION_SIMPLE action(dsSTRID("act"), c.mode);
        action.Bind(context, &use, 1);
        action.Update(0.1f);
        EXPECT_EQ(action.IsOn(&use, 1), c.on) << "mode " << c.mode << " state " << c.state;
    }

    inpACTION_SIMPLE::MODE mode = inpACTION_SIMPLE::MODE_ON;
    EXPECT_TRUE(inpACTION_SIMPLE::ModeFromName("just_off", mode));
    EXPECT_EQ(mode, inpACTION_SIMPLE::MODE_JUST_OFF);
    EXPECT_FALSE(inpACTION_SIMPLE::ModeFromName("pressed", mode));
    // A name that isn't a mode returns false and leaves the output as it was: still JUST_OFF from
    // the successful call.
    EXPECT_EQ(mode, inpACTION_SIMPLE::MODE_JUST_OFF);
}

TEST(InpActionSimple, BindSkipsUnknownNamesAndBindsANameOnce)
{
    gsiCONTEXT context;
    context.AddCmd(dsSTRID("use"))->state = gsiCMD_ON | gsiCMD_JUST_ON;
    context.AddCmd(dsSTRID("fire"));
    const dsSTRID names[] = {dsSTRID("use"), dsSTRID("missing"), dsSTRID("fire"), dsSTRID("use")};
    inpACTION_SIMPLE action(dsSTRID("act"));
    action.Bind(context, names, 4);
    // Four names give two entries: "missing" has no command in the context and the second "use" is
    // already bound.
    EXPECT_EQ(action.EntryCount(), 2);
    EXPECT_EQ(action.FindEntry(dsSTRID("missing")), -1);
    action.Update(0.1f);
    // Any listed command on; an unbound name is skipped; no names: off.
    EXPECT_TRUE(action.IsOn(names + 1, 3));
    // From names + 1, a count of 3 covers missing, fire and use, and use is on; a count of 2 stops
    // at fire, which is off.
    EXPECT_FALSE(action.IsOn(names + 1, 2));
    EXPECT_FALSE(action.IsOn(names, 0));
}

TEST(InpActionSimple, ClearForgetsTheResultAndReleaseConsumesThePress)
{
    const dsSTRID use("use");
    gsiCONTEXT context;
    gsiCOMMAND* command = context.AddCmd(use);
    command->state = gsiCMD_ON | gsiCMD_JUST_ON | gsiCMD_WAS_ON | gsiCMD_DISABLED;
    command->value = 0.75f;
    command->time = 3.0f;
    inpACTION_SIMPLE action(dsSTRID("act"));
    action.Bind(context, &use, 1);

    action.Update(0.1f);
    action.ClearCmds(&use, 1);
    EXPECT_FALSE(action.IsOn(&use, 1));
    // Clearing touches the action's reading alone. The shared record keeps its state and value,
    // which is why the next Update turns the action on again.
    EXPECT_EQ(command->state, uint32_t{gsiCMD_ON | gsiCMD_JUST_ON | gsiCMD_WAS_ON | gsiCMD_DISABLED});
    EXPECT_EQ(command->value, 0.75f);
    // The next update reads the command again.
    action.Update(0.1f);
    EXPECT_TRUE(action.IsOn(&use, 1));

    action.ConsumeCmds(&use, 1);
    EXPECT_FALSE(action.IsOn(&use, 1));
    // ON and JUST_ON go, SUPPRESSED comes in because the command was held, and WAS_ON and DISABLED
    // stay. Value and time drop to 0.
    EXPECT_EQ(command->state, uint32_t{gsiCMD_SUPPRESSED | gsiCMD_WAS_ON | gsiCMD_DISABLED});
    EXPECT_EQ(command->value, 0.0f);
    EXPECT_EQ(command->time, 0.0f);
}

TEST(GsiCommand, ConsumeKeepsBitsSevenToNineAndMarksAHeldCommand)
{
    // The SUPPRESSED mark depends on ON in the old word: ON with JUST_ON becomes SUPPRESSED, but
    // SUPPRESSED with WAS_ON becomes WAS_ON, since an earlier mark isn't carried over. From a word
    // with all bits set, SUPPRESSED and the kept mask remain.
    struct CASE {
        uint32_t before;
        uint32_t after;
    };
    // clang-format off
    const CASE cases[] = {
        {gsiCMD_ON | gsiCMD_JUST_ON | gsiCMD_ON_BY_MOUSE_MOTION, gsiCMD_SUPPRESSED},
        {gsiCMD_JUST_OFF | gsiCMD_NO_RELEASE,                    gsiCMD_NO_RELEASE},
        {gsiCMD_SUPPRESSED | gsiCMD_WAS_ON,                      gsiCMD_WAS_ON},
        {0xFFFFFFFFu,                                            gsiCMD_SUPPRESSED | gsiCMD_KEPT_ON_CONSUME},
    };
    // clang-format on
    for (const CASE& c : cases) {
        gsiCOMMAND command;
        command.state = c.before;
        command.Consume();
        EXPECT_EQ(command.state, c.after) << std::hex << c.before;
    }
}

TEST(InpAction, TheBaseKindIsNeverOnAndDoesNothing)
{
    const dsSTRID use("use");
    gsiCONTEXT context;
    gsiCOMMAND* command = context.AddCmd(use);
    // The command is on, so the false answer below comes from the base class and not from the
    // state.
    command->state = gsiCMD_ON | gsiCMD_JUST_ON;
    inpACTION action(dsSTRID("base"));
    action.Bind(context, &use, 1);
    action.Update(0.1f);
    EXPECT_FALSE(action.IsOn(&use, 1));
    action.ConsumeCmds(&use, 1);
    EXPECT_EQ(command->state, uint32_t{gsiCMD_ON | gsiCMD_JUST_ON});
}

TEST(InpActionList, ActionsAreKeptOncePerNameAndFoundByBisection)
{
    const dsSTRID use("use");
    gsiCONTEXT context;
    context.AddCmd(use)->state = gsiCMD_ON | gsiCMD_JUST_ON;
    inpACTION_LIST list;
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(list.Add(new inpACTION(dsSTRID(("other" + std::to_string(i)).c_str()))));
    // The list owns what it accepts; this pointer is kept to compare with Get and mustn't be
    // deleted here.
    auto* simple = new inpACTION_SIMPLE(dsSTRID(inpACTION_SIMPLE_CLASS));
    simple->Bind(context, &use, 1);
    ASSERT_TRUE(list.Add(simple));
    // A second action of a name is refused (and deleted); the first stays.
    EXPECT_FALSE(list.Add(new inpACTION(dsSTRID(inpACTION_SIMPLE_CLASS))));
    EXPECT_FALSE(list.Add(nullptr));
    // 20 others plus the simple action; neither the duplicate nor the null counts.
    EXPECT_EQ(list.Count(), 21);
    EXPECT_EQ(list.Get(dsSTRID(inpACTION_SIMPLE_CLASS)), simple);
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.Find(list.GetAt(i)->GetName()), i);
    EXPECT_EQ(list.Find(dsSTRID("absent")), -1);

    list.Update(0.1f);
    EXPECT_TRUE(list.IsActionOn(dsSTRID(inpACTION_SIMPLE_CLASS), &use, 1));
    EXPECT_FALSE(list.IsActionOn(dsSTRID("absent"), &use, 1));
    list.ClearAction(dsSTRID("absent"), &use, 1);
    list.ConsumeAction(dsSTRID(inpACTION_SIMPLE_CLASS), &use, 1);
    EXPECT_FALSE(list.IsActionOn(dsSTRID(inpACTION_SIMPLE_CLASS), &use, 1));
    // The consume went through the action to the context's own record, not just to the action's
    // reading.
    EXPECT_TRUE(context.GetCmd(use)->state & gsiCMD_SUPPRESSED);
}

}   // namespace
