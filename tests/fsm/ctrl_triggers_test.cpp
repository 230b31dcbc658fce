// Trigger kinds of controllers: flags and where they land, state bits,
// events and goals, weapon commands, hints, the "hud" pipe, camera effects,
// and what missing context values make of them.
#include "engine/fsm/ctrl_triggers.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/use_action.h"
#include "engine/fsm/use_processor.h"
#include "engine/input/gsi_context.h"
#include "engine/input/gsi_declared_commands.h"
#include "engine/input/inp_action.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/online/gs_player_list.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ssl/ds_pipe.h"
#include "tests/fsm/ctrl_test_support.h"

namespace {

using Strings = std::vector<std::string>;

// A state that records the events it receives, with the goal lists of
// "fsm__enter".
class RECORDING_STATE : public fsmSTATE {
public:
    RECORDING_STATE() { UseEventHook(); }
    // Records the name of each event before looking at its data. The data pointer carries no type,
    // so the cast to fsmENTER_LIST is valid only after the id has been compared with the enter
    // event, and a null pointer is skipped.
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override
    {
        events.emplace_back(eventId.GetStr());
        if (eventId == fsmGetEnterEventId() && data) {
            const auto* list = static_cast<const fsmENTER_LIST*>(data);
            for (int i = 0; i < list->count; ++i)
                goals.emplace_back(list->names[i].GetStr());
        }
    }
    Strings events;
    Strings goals;
};

// The least an owner can be: it has no holder and hands out the context that the fixture gives it.
// Through it a trigger with the recipient "usable" finds its target, so SetOwner(nullptr) cuts
// that path off.
class OWNER : public ctrlOWNER {
public:
    const dsWEAK_REF<iaIACTOR>* GetHolderRef() const override { return nullptr; }
    ctrlCONTEXT* GetContext() override { return context; }
    ctrlCONTEXT* context = nullptr;
};

// Runs triggers in the controller's context at the bottom of a chain of three. Values that a test
// stores in the processor's context can be found from there through the parents, while values
// stored with Context() belong to the controller's own context.
class CtrlTriggerKinds : public ctrltest::CtrlTest {
protected:
    void SetUp() override
    {
        CtrlTest::SetUp();
        Register();
        ASSERT_TRUE(ctrlRegisterOperators());
        // A processor's context, a usable's context chained to it, and a
        // controller of the usable attached to that.
        m_processorContext.SetPassPtr(&m_pass);
        // The context is stored as a value in itself, so a trigger that runs further down the
        // chain can look up the "processor" recipient by key.
        m_processorContext.SetValue(gCtrlKeyUseProcessor, &m_processorContext);
        m_usableContext.SetParent(&m_processorContext);
        m_controller = dsREF_PTR<ctrlBASE>(ctrlCreateController("ctrl_plain"));
        ASSERT_TRUE(m_controller);
        m_owner.context = &m_usableContext;
        m_controller->SetOwner(&m_owner);
        m_controller->Attach(&m_usableContext);
    }
    void TearDown() override
    {
        // The controller goes first, while the owner and contexts it was tied to still exist and
        // before the base class unregisters the descriptions.
        m_controller.Release();
        // The player list is shared by the whole program, and a derived fixture adds a record that
        // points to its own actor. It has to be emptied before that actor is destroyed.
        gsGetPlayerList().Clear();
        CtrlTest::TearDown();
    }

    ctrlCONTEXT& Context() { return m_controller->GetContext(); }

    dsREF_PTR<ctrlDESC> Make(const std::string& text) { return Trigger(text); }
    // Creates a new description on each call, so nothing kept in a description carries over from
    // one Run to the next; a test that needs that uses Make and keeps the reference. A text that
    // yields no trigger is reported as a failure with its text and also returns false, so it
    // cannot pass unseen where false is expected.
    bool Run(const std::string& text)
    {
        dsREF_PTR<ctrlDESC> trigger = Trigger(text);
        EXPECT_TRUE(trigger) << text;
        return trigger && trigger->Execute(Context());
    }

    uint8_t m_pass = ctrlPASS_MAIN;
    OWNER m_owner;
    ctrlCONTEXT m_processorContext;
    ctrlCONTEXT m_usableContext;
    // Declared after the owner and the contexts, so it would be destroyed before them even without
    // the release in TearDown.
    dsREF_PTR<ctrlBASE> m_controller;
};

TEST_F(CtrlTriggerKinds, FlagsOfTheRunningContextChangeAtOnceTheOthersAtTheirMerge)
{
    const uint32_t flag = fsmNAME_ID("trg_flag").GetIndex();
    struct CASE {
        const char* recipient;
        ctrlCONTEXT* target;
        bool atOnce;
    };
    // "context" and "controller" name the same target here, and the difference is the timing: the
    // first changes the effective flags during the run, the second leaves the bit pending until
    // the merge.
    const CASE cases[] = {
        {"context", &Context(), true},       {"controller", &Context(), false},
        {"usable", &m_usableContext, false}, {"processor", &m_processorContext, false},
        {"", &m_usableContext, false},   // the default
    };
    for (const CASE& c : cases) {
        // Both sets of all three contexts are cleared for each case. Otherwise the effective bit
        // left by "context" would still be there for "controller", whose check expects it to be
        // absent until the merge.
        for (ctrlCONTEXT* context : {&Context(), &m_usableContext, &m_processorContext}) {
            context->GetEffectiveFlags().ClearAll();
            context->GetPendingFlags().ClearAll();
        }
        std::string text = "f { type = \"flags\"\n list = [ \"trg_flag\" ]\n";
        // For the empty string the recipient key is left out of the text altogether, which is what
        // brings the default into play.
        if (*c.recipient)
            text += std::string("recipient = \"") + c.recipient + "\"\n";
        EXPECT_TRUE(Run(text + "}")) << c.recipient;
        EXPECT_EQ(c.target->GetEffectiveFlags().Test(flag), c.atOnce) << c.recipient;
        if (c.atOnce)
            continue;
        // MergeFlags of the processor, then down the chain.
        m_processorContext.MergeFlags();
        m_usableContext.MergeFlags();
        Context().MergeFlags();
        EXPECT_TRUE(c.target->GetEffectiveFlags().Test(flag)) << c.recipient;
        // The merge moves the bit: it is now effective and no longer pending, so a further merge
        // would not find it waiting.
        EXPECT_FALSE(c.target->GetPendingFlags().Test(flag)) << c.recipient;
    }
}

TEST_F(CtrlTriggerKinds, FlagsWithoutOwnerOrProcessorDoNothing)
{
    m_controller->SetOwner(nullptr);
    // The trigger still answers true when this recipient cannot be found, unlike "event" or
    // "goal", which answer false without theirs.
    EXPECT_TRUE(Run("f { type = \"flags\"\n list = [ \"trg_flag\" ]\n recipient = \"usable\" }"));
    EXPECT_TRUE(m_usableContext.GetPendingFlags().IsEmpty());
    m_processorContext.ClearValue(gCtrlKeyUseProcessor);
    EXPECT_TRUE(Run("f { type = \"flags\"\n list = [ \"trg_flag\" ]\n recipient = \"processor\" }"));
    EXPECT_TRUE(m_processorContext.GetPendingFlags().IsEmpty());
    // Without a controller in the context the trigger fails.
    ctrlCONTEXT bare;
    // Made by hand because Run would execute it in the fixture's context, where a controller is
    // present.
    dsREF_PTR<ctrlDESC> trigger = Make("f { type = \"flags\"\n list = [ \"trg_flag\" ]\n recipient = \"context\" }");
    EXPECT_FALSE(trigger->Execute(bare));
}

TEST_F(CtrlTriggerKinds, ExtFlagsSetAndClearThePersistentFlags)
{
    const uint32_t a = fsmNAME_ID("ext_a").GetIndex();
    const uint32_t b = fsmNAME_ID("ext_b").GetIndex();
    // The texts in the loop name no recipient, and their flags land in the usable's context.
    STRID_FLAGS& persistent = m_usableContext.GetPersistentFlags();
    struct CASE {
        const char* action;
        bool a, b;
    };
    // The second "set" is needed before "remove": after "clear" the bits are already gone, and the
    // last case would pass without clearing anything.
    const CASE cases[] = {
        {"set", true, true},
        {"clear", false, false},
        {"set", true, true},
        {"remove", false, false},   // any other word clears
    };
    // A flag that no text lists. It has to survive each case, which would fail if an action
    // replaced or emptied the whole set instead of touching the listed bits.
    persistent.Set(fsmNAME_ID("ext_other").GetIndex());
    for (const CASE& c : cases) {
        EXPECT_TRUE(Run(std::string("e { type = \"ext_flags\"\n list = [ \"ext_a\", \"ext_b\" ]\n action = \"") +
                        c.action + "\" }"));
        EXPECT_EQ(persistent.Test(a), c.a) << c.action;
        EXPECT_EQ(persistent.Test(b), c.b) << c.action;
        EXPECT_TRUE(persistent.Test(fsmNAME_ID("ext_other").GetIndex())) << c.action;
    }
    // The running context's flags are out of its reach.
    EXPECT_TRUE(Run("e { type = \"ext_flags\"\n list = [ \"ext_a\" ]\n recipient = \"context\" }"));
    // The run reports success, yet neither set of the running context has changed.
    EXPECT_FALSE(Context().GetPersistentFlags().Test(a));
    EXPECT_FALSE(Context().GetEffectiveFlags().Test(a));
}

TEST_F(CtrlTriggerKinds, SmlStateSetsNamedBitsUpTo63)
{
    dsREF_PTR<iactor> desc(new iactor());
    iaIACTOR actor;
    actor.SetClassDesc(desc.Get());
    const int32_t open = desc->AddStateName("OPEN");
    // The value is the address of the actor's bits and not of the actor. The names are still
    // resolved through the actor's description, as the new name below shows.
    Context().SetValue(gCtrlKeyEntUsable, &actor.GetStateBits());
    EXPECT_TRUE(Run("s { type = \"sml_state\"\n recipient = \"ent_usable\"\n state = [ \"OPEN\", \"NEW\" ] }"));
    EXPECT_TRUE(actor.GetStateBits().Test(open));
    EXPECT_TRUE(actor.TestStateBit("NEW"));   // a new name is added and set

    // A name at position 64 or beyond has no bit.
    actor.GetStateBits().ClearAll();
    // Each filler is named after the position it takes, so no name repeats and the count grows
    // with every pass. The loop stops with positions 0 to 63 in use, which puts the next name at
    // 64.
    while (desc->GetStateNameCount() < 64)
        desc->AddStateName(("s" + std::to_string(desc->GetStateNameCount())).c_str());
    ASSERT_EQ(desc->AddStateName("FAR"), 64);
    EXPECT_TRUE(Run("s { type = \"sml_state\"\n recipient = \"ent_usable\"\n state = [ \"FAR\", \"FARTHER\" ] }"));
    EXPECT_FALSE(actor.GetStateBits().Any());
    // The trigger still added the unknown name, right after FAR at 64, although no bit could be
    // set for it.
    EXPECT_EQ(desc->FindStateName("FARTHER"), 65);

    // Without names: the bit numbers of "list_sml_state_ext".
    actor.GetStateBits().ClearAll();
    dsVECTOR<int32_t> numbers;
    numbers.Push(3);
    // Out of range on purpose. If 70 were wrapped at 64 it would set bit 6, so the checks below
    // compare whole words: the first must be exactly 8, which is bit 3 alone, and the second 0.
    numbers.Push(70);
    Context().SetValue(gCtrlKeyListSmlStateExt, &numbers);
    EXPECT_TRUE(Run("s { type = \"sml_state\"\n recipient = \"ent_usable\" }"));
    EXPECT_TRUE(actor.GetStateBits().Test(3));
    EXPECT_EQ(actor.GetStateBits().words[0], 1u << 3);
    EXPECT_EQ(actor.GetStateBits().words[1], 0u);
    actor.SetClassDesc(nullptr);
}

TEST_F(CtrlTriggerKinds, EventAndGoalReachTheRecipientState)
{
    RECORDING_STATE state;
    // Stored as a pointer to the base class, the type under which this recipient is handed over,
    // not as a RECORDING_STATE pointer.
    Context().SetValue(gCtrlKeyBodyFsm, static_cast<fsmSTATE*>(&state));
    EXPECT_TRUE(Run("e { type = \"event\"\n recipient = \"body_fsm\"\n event = [ \"open\", \"close\" ] }"));
    EXPECT_EQ(state.events, (Strings{"open", "close"}));

    state.events.clear();
    EXPECT_TRUE(Run("g { type = \"goal\"\n recipient = \"body_fsm\"\n goal = [ \"ajar\", \"open\" ] }"));
    // Two goals make a single enter event that carries the whole list, whereas the two names of
    // the "event" trigger above arrived as two events.
    EXPECT_EQ(state.events, (Strings{"fsm__enter"}));
    EXPECT_EQ(state.goals, (Strings{"ajar", "open"}));
}

TEST_F(CtrlTriggerKinds, WeaponCommandsReachTheHandlersWithTheAttack)
{
    struct SEEN {
        std::string command;
        int32_t attack;
    };
    // Static so that the handler can reach it without a capture, since its own arguments are taken
    // up by the command name and the attack data. A static outlives the test body, hence the clear
    // that follows.
    static std::vector<SEEN> seen;
    seen.clear();
    propFSM weapon;
    const auto handler = [](void* context, void* data) {
        // The attack number is copied out during the call, so nothing recorded here depends on the
        // data staying alive afterwards.
        seen.push_back({static_cast<const char*>(context), static_cast<wpnCMD_DATA*>(data)->attack});
    };
    static const char kShoot[] = "shoot";
    static const char kReload[] = "reload";
    // The context argument is a plain void pointer, which is why the const is cast away; the
    // handler turns it back into a const string and does not write to it.
    weapon.Subscribe(dsSTRID("shoot"), handler, const_cast<char*>(kShoot));
    weapon.Subscribe(dsSTRID("reload"), handler, const_cast<char*>(kReload));
    Context().SetValue(gCtrlKeyEntUsable, static_cast<propBASE*>(&weapon));

    // The commands are listed in the opposite order to the subscriptions, so the order seen below
    // is that of the list.
    EXPECT_TRUE(Run("w { type = \"wpn_cmd\"\n recipient = \"ent_usable\"\n event = [ \"reload\", \"shoot\" ]\n"
                    " attack = 2 }"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].command, "reload");
    EXPECT_EQ(seen[1].command, "shoot");
    EXPECT_EQ(seen[1].attack, 2);
}

TEST_F(CtrlTriggerKinds, ReleaseInputConsumesThePress)
{
    gsiCONTEXT input;
    gsiCOMMAND* use = input.AddCmd(dsSTRID("use"));
    inpACTION_LIST table;
    auto* action = new inpACTION_SIMPLE(dsSTRID("inp_action_simple"), inpACTION_SIMPLE::MODE_ON);
    const dsSTRID names[] = {dsSTRID("use")};
    action->Bind(input, names, 1);
    ASSERT_TRUE(table.Add(action));
    // A press made by hand: the command is down and went down just now. It must be set before
    // Update, from which the action takes its state.
    use->state = gsiCMD_ON | gsiCMD_JUST_ON;
    table.Update(0.0f);
    ASSERT_TRUE(table.IsActionOn(dsSTRID("inp_action_simple"), names, 1));

    // Without the table, or for another action, nothing happens: true.
    const char* text = "r { type = \"release_input\"\n nameAction = \"inp_action_simple\"\n nameCmd = \"use\" }";
    EXPECT_TRUE(Run(text));
    Context().SetValue(gCtrlKeyInputCtrl, &table);
    EXPECT_TRUE(Run("r { type = \"release_input\"\n nameAction = \"inp_action_other\"\n nameCmd = \"use\" }"));
    // A release that names another action leaves this press alone, so the change below comes from
    // the matching name.
    EXPECT_TRUE(table.IsActionOn(dsSTRID("inp_action_simple"), names, 1));

    EXPECT_TRUE(Run(text));
    // No Update lies between the trigger and this check: the action is off at once, and the
    // command itself is marked suppressed with its on bit removed.
    EXPECT_FALSE(table.IsActionOn(dsSTRID("inp_action_simple"), names, 1));
    EXPECT_TRUE(use->state & gsiCMD_SUPPRESSED);
    EXPECT_FALSE(use->state & gsiCMD_ON);
}

// The commands a release and a use action's inputs name are read of the
// device classes' input contexts: reading the description declares them.
TEST_F(CtrlTriggerKinds, InputTriggersDeclareTheCommandsTheyName)
{
    // The use action is registered by a call of its own, in addition to what the fixture
    // registers.
    ASSERT_TRUE(useRegisterActionBase());
    struct CASE {
        const char* text;
        std::vector<const char*> commands;
    };
    // The use action's "input" may be one section or a list of sections, and in both forms the
    // names of each section are declared.
    const CASE cases[] = {
        {"r { type = \"release_input\"\n nameAction = \"inp_action_simple\"\n nameCmd = \"ctd_release\" }",
         {"ctd_release"}},
        {"u { type = \"use_action_base\"\n input { nameCmd = [ \"ctd_use\", \"ctd_grab\" ] } }",
         {"ctd_use", "ctd_grab"}},
        {"u { type = \"use_action_base\"\n input = [ { nameCmd = [ \"ctd_first\" ] } { nameCmd = [ \"ctd_second\" ] } "
         "] }",
         {"ctd_first", "ctd_second"}},
    };
    for (const CASE& c : cases) {
        // Checked before the description exists, so that the later check proves that reading the
        // text declared the names. The names must therefore be used nowhere else.
        for (const char* command : c.commands)
            EXPECT_FALSE(gsiIsDeclaredCommand(dsSTRID(command))) << command;
        // Nothing is executed. The reference is dropped at the end of this statement, and the
        // declarations remain.
        ASSERT_TRUE(Make(c.text)) << c.text;
        for (const char* command : c.commands)
            EXPECT_TRUE(gsiIsDeclaredCommand(dsSTRID(command))) << command;
    }
}

TEST_F(CtrlTriggerKinds, MissingRecipientsMakeTriggersAnswerFalse)
{
    // The fixture stores no body_fsm, ent_usable, camera or current hint, so the lookups of these
    // texts come back empty. The second text does not even name a recipient.
    const char* texts[] = {
        "e { type = \"event\"\n recipient = \"body_fsm\"\n event = [ \"open\" ] }",
        "e { type = \"event\"\n event = [ \"open\" ] }",
        "w { type = \"wpn_cmd\"\n recipient = \"ent_usable\"\n event = [ \"shoot\" ] }",
        "s { type = \"sml_state\"\n recipient = \"ent_usable\"\n state = [ \"OPEN\" ] }",
        "s { type = \"ssl\"\n recipient = \"ent_usable\"\n func = \"Open\" }",
        "g { type = \"goal\"\n recipient = \"body_fsm\"\n goal = [ \"open\" ] }",
        "h { type = \"hint\"\n name = \"open_door\" }",
        "h { type = \"hint_base\" }",
        "x { type = \"set_effect\"\n cmd = \"start_motion_blur\" }",
    };
    for (const char* text : texts)
        EXPECT_FALSE(Run(text)) << text;
    // These need nothing.
    const char* always[] = {
        "l { type = \"log\"\n out = \"hello\" }",
        "d { type = \"dbg_show_flags\" }",
        "z { type = \"strm_notify_zoom\"\n isZooming = true }",
        "r { type = \"dbg_draw_text\"\n text = \"t=%t c=%c\" }",
    };
    for (const char* text : always)
        EXPECT_TRUE(Run(text)) << text;
}

TEST_F(CtrlTriggerKinds, DrawTextCountsAndFormats)
{
    // One description is kept and executed twice because the count lives in it; two calls of Run
    // would each start from a new count.
    dsREF_PTR<ctrlDESC> trigger = Make("r { type = \"dbg_draw_text\"\n text = \"c=%c, again %c\" }");
    auto* draw = dynamic_cast<ctrlTRIG_DBG_DRAW_TEXT*>(trigger.Get());
    ASSERT_NE(draw, nullptr);
    EXPECT_TRUE(draw->Execute(Context()));
    EXPECT_TRUE(draw->Execute(Context()));
    EXPECT_EQ(draw->executions, 2);
    // Each %c is replaced, not just the first, and both show the count after the second execution.
    EXPECT_STREQ(draw->Format().CStr(), "c=2, again 2");
}

// --- hints and the UI ---------------------------------------------------------------------

struct HINT_NOTICE {
    bool available;
    std::string name;
    int playerId;
};
// Global because the subscriber is a plain function with no object to keep its results in.
std::vector<HINT_NOTICE> gHintNotices;

// Reads the event's parameters by position: 0 is whether the hint is available, 1 its name and 5
// the player's id. A change in the order of the event's parameters has to be followed here.
void OnHint(const dsEVENT* event)
{
    const dsPARAM* p = event->params;
    gHintNotices.push_back({p[0].value.AsBool(), p[1].value.AsStrId().GetStr(), p[5].value.AsInt()});
}

class CtrlHintTriggers : public CtrlTriggerKinds {
protected:
    void SetUp() override
    {
        CtrlTriggerKinds::SetUp();
        ASSERT_TRUE(dsEVENT_MGR::Create());
        // Subscribed before a trigger can run, since the tests count every notice from the first
        // one on.
        ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText(useHINT_EVENT_NAME), OnHint, 0));
        gHintNotices.clear();
        gsPLAYER player;
        player.entity = &m_user;
        // The first record in the list, which is why the tests expect player id 0. The actor in
        // the record is the one stored as the user below, and that ties the user to the id.
        gsGetPlayerList().AddPlayerRecord(player);
        m_processorContext.SetValue(gCtrlKeyCurUiHint, &m_current);
        m_processorContext.SetValue(gCtrlKeyEntUser, static_cast<iaIACTOR*>(&m_user));
    }
    void TearDown() override
    {
        // The event manager goes before the base fixture, in the reverse of the order in which
        // they were set up.
        dsEVENT_MGR::Destroy();
        CtrlTriggerKinds::TearDown();
    }

    iaIACTOR m_user;
    useHINT m_current;
};

TEST_F(CtrlHintTriggers, HintShowsReplacesAndKeeps)
{
    EXPECT_TRUE(Run("h { type = \"hint\"\n name = \"open_door\"\n priority = 4 }"));
    // Showing one hint costs two notices, so the new hint is at index 1 and not 0.
    ASSERT_EQ(gHintNotices.size(), 2u);   // the empty hint withdrawn, the new one announced
    EXPECT_TRUE(gHintNotices[1].available);
    EXPECT_EQ(gHintNotices[1].name, "open_door");
    EXPECT_EQ(gHintNotices[1].playerId, 0);
    EXPECT_EQ(m_current.name, dsSTRID("open_door"));
    EXPECT_EQ(m_current.priority, 4);

    // The same hint again: nothing sent, still true.
    gHintNotices.clear();
    // The text leaves out the priority, and the repeat still counts as the same hint.
    EXPECT_TRUE(Run("h { type = \"hint\"\n name = \"open_door\" }"));
    EXPECT_TRUE(gHintNotices.empty());

    // "hint_base" hides the shown hint.
    EXPECT_TRUE(Run("h { type = \"hint_base\" }"));
    // Hiding sends one notice, the withdrawal, which carries the name of the hint that was shown.
    // Nothing is announced in its place.
    ASSERT_EQ(gHintNotices.size(), 1u);
    EXPECT_FALSE(gHintNotices[0].available);
    EXPECT_EQ(gHintNotices[0].name, "open_door");
    EXPECT_FALSE(m_current.IsShown());
}

TEST_F(CtrlHintTriggers, UiAlwaysReplacesThePlayerId)
{
    struct READER {
        bool Take(dsSTRID event, const dsPARAM_LIST_VIEW& parameters, bool /*isLast*/)
        {
            events.emplace_back(event.GetStr());
            const dsPARAM* entry = parameters.FindEntry(dsSTRID("player_id"));
            playerIds.push_back(entry ? entry->value.AsInt() : -100);
            // Counts the entries because FindEntry returns just one: an id added next to the
            // text's own would otherwise go unnoticed.
            int count = 0;
            for (const dsPARAM& p : parameters)
                count += p.name == dsSTRID("player_id") ? 1 : 0;
            idCounts.push_back(count);
            const dsPARAM* ammo = parameters.FindEntry(dsSTRID("ammo"));
            // -100 stands for a missing entry. It differs from -1, which is an id the tests really
            // expect when there is no user.
            ammos.push_back(ammo ? ammo->value.AsInt() : -100);
            return true;
        }
        Strings events;
        std::vector<int> playerIds, idCounts, ammos;
    };
    dsPipeMgrCreate();
    ASSERT_TRUE(dsGetPipeMgr()->CreatePipe(dsSTRID("hud")));
    READER reader;
    // The callback is created here and handed over with dsREF_OWNED, so the test does not delete
    // it.
    auto* callback = new dsPIPE_CLASS_FUNC_CB<READER>(&reader, &READER::Take);
    ASSERT_TRUE(dsGetPipeMgr()->RegisterReader(dsSTRID("hud"), dsPIPE_READER_REF::Wrap(callback, dsREF_OWNED)));

    EXPECT_TRUE(Run("u { type = \"ui\"\n event = \"uiShowUse\"\n params { player_id = 7\n ammo = 3 } }"));
    EXPECT_TRUE(Run("u { type = \"ui\"\n event = \"uiHideUse\" }"));
    m_processorContext.ClearValue(gCtrlKeyEntUser);
    EXPECT_TRUE(Run("u { type = \"ui\"\n event = \"uiHideUse\" }"));
    EXPECT_EQ(reader.events, (Strings{"uiShowUse", "uiHideUse", "uiHideUse"}));
    // The 7 written in the text gives way to the user's id 0, an event without parameters gets the
    // id added, and without a user the id is -1.
    EXPECT_EQ(reader.playerIds, (std::vector<int>{0, 0, -1}));
    EXPECT_EQ(reader.idCounts, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(reader.ammos, (std::vector<int>{3, -100, -100}));
    // Destroyed while the reader still exists, because the registered callback points to that
    // local object.
    dsPipeMgrDestroy();
}

// --- camera effects -------------------------------------------------------------------------

TEST_F(CtrlTriggerKinds, SetEffectWritesTheCamerasPostProcessingSlot)
{
    gsrPOSTPROC& store = gsrGetPostProc();
    store.Reset();
    m3dCAMERA camera;
    // Slot 1 and not 0, so that a write to the first slot by mistake would show.
    camera.postProcSlot = 1;
    Context().SetValue(gCtrlKeyCamera, &camera);

    // The zooming blur: the blend curve over the given time.
    EXPECT_TRUE(Run("x { type = \"set_effect\"\n cmd = \"start_zooming_dof\"\n time = 0.5\n blendSpl = \"0;0|1;1\" }"));
    gsrPP_BLUR_PARAMS blur;
    ASSERT_TRUE(store.GetRecord(1, blur));
    EXPECT_FLOAT_EQ(blur.curveDuration, 0.5f);
    ASSERT_NE(blur.curve.Get(), nullptr);
    EXPECT_EQ(store.GetFlags(PP_BLUR, 1), gsrPP_STATE_PENDING);
    EXPECT_EQ(store.GetFlags(PP_BLUR, 0), 0u);   // another camera's slot

    EXPECT_TRUE(Run("x { type = \"set_effect\"\n cmd = \"start_motion_blur\" }"));
    EXPECT_EQ(store.GetFlags(PP_MOTION_BLUR, 1), gsrPP_STATE_PENDING);
    EXPECT_TRUE(Run("x { type = \"set_effect\"\n cmd = \"start_scope_distort\" }"));
    EXPECT_EQ(store.GetFlags(PP_SCOPE_DISTORT, 1), gsrPP_STATE_PENDING);

    // A stop cancels the pending record and leaves the other kinds alone.
    EXPECT_TRUE(Run("x { type = \"set_effect\"\n cmd = \"stop_motion_blur\" }"));
    // Compared for equality, so the pending state must be gone and not merely joined by the
    // stopping one.
    EXPECT_EQ(store.GetFlags(PP_MOTION_BLUR, 1), gsrPP_STATE_STOPPING);
    EXPECT_EQ(store.GetFlags(PP_SCOPE_DISTORT, 1), gsrPP_STATE_PENDING);
    EXPECT_TRUE(Run("x { type = \"set_effect\"\n cmd = \"stop_scope_distort\" }"));
    EXPECT_EQ(store.GetFlags(PP_SCOPE_DISTORT, 1), gsrPP_STATE_STOPPING);

    // Any other command does nothing and succeeds; a camera without a slot
    // stores nothing.
    store.Reset();
    EXPECT_TRUE(Run("x { type = \"set_effect\"\n cmd = \"start_fireworks\" }"));
    camera.postProcSlot = -1;
    EXPECT_TRUE(Run("x { type = \"set_effect\"\n cmd = \"start_motion_blur\" }"));
    // Looks through each kind and slot, because a record stored for slot -1 could turn up
    // anywhere. The reset above makes sure that records of the earlier steps are not counted.
    for (int32_t k = 0; k < gsrPP_KIND_COUNT; ++k)
        for (int32_t slot = 0; slot < gsrPOSTPROC::SLOT_COUNT; ++slot)
            EXPECT_EQ(store.GetFlags(static_cast<gsrPP_KIND>(k), slot), 0u);
    // The store is shared by the whole program, so it is left empty for the tests that follow.
    store.Reset();
}

}   // namespace
