// The conductor registry and its composer state: the registry's kinds, the
// arming by a main-pass refresh, the two handlers of its event map and its
// controller entries.
#include "engine/fsm/fsm_conductor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "tests/fsm/ctrl_test_support.h"

namespace {

// A composer state that counts its resets through the virtual handler.
class COUNTING_COMPOSER : public fsmCOMPOSER_STATE {
public:
    // Only counts and does not call the base handler, so a "reset" entry never runs through this
    // class; tests that want one to run use fsmCOMPOSER_STATE itself.
    void OnReset() override { ++resets; }
    int resets = 0;
};

TEST(FsmConductor, TheRegistryHoldsTheCommonKindsAndTheComposerOnce)
{
    fsmSTATE_FACTORY& registry = GetConductorRegistry();
    EXPECT_EQ(&GetConductorRegistry(), &registry);
    EXPECT_EQ(registry.GetName(), dsSTRID("fsm_conductor"));
    for (const char* kind :
         {"base", "anim", "timer", "prop_list", "fsm_holder", "container", "esender", "logger", "composer_state"})
        EXPECT_TRUE(registry.HasKind(dsSTRID(kind))) << kind;
    // The loop above would pass with extra kinds present. Comparing the whole list also fixes the
    // count and the order of registration, with composer_state after the common kinds.
    std::vector<std::string> kinds;
    for (const dsSTRID& kind : registry.KindNames())
        kinds.emplace_back(kind.GetStr());
    EXPECT_EQ(kinds, (std::vector<std::string>{"base", "anim", "timer", "prop_list", "fsm_holder", "container",
                                               "esender", "logger", "composer_state"}));
    std::unique_ptr<fsmSTATE> state(registry.CreateState(dsSTRID("composer_state")));
    EXPECT_NE(dynamic_cast<fsmCOMPOSER_STATE*>(state.get()), nullptr);
    // A shut-down empties the library; the next request enters it again.
    fsmLibrary().RemoveFactory(&registry);
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("fsm_conductor")), nullptr);
    // Called for its effect on the library. The registry object is the same one as before, so
    // references taken earlier stay good.
    GetConductorRegistry();
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("fsm_conductor")), &registry);
}

TEST(FsmConductor, OnlyAMainPassRefreshArmsTheStateAndEnteringDisarmsIt)
{
    fsmCOMPOSER_DESC desc;
    COUNTING_COMPOSER state;
    state.InitFromDesc(&desc, &GetConductorRegistry());
    ctrlCONTEXT context;
    // The pass is a bit mask: 2 is the UI bit alone, and 1 | 2 further down adds the main bit.
    uint8_t pass = 2;
    // The context is given the address, not the value, so each later write to the local is what
    // the next Refresh sees.
    context.SetPassPtr(&pass);

    state.Refresh();
    state.Update(0.1f);
    EXPECT_FALSE(state.IsFinished()) << "unbound, nothing arms it";
    fsmCONDUCTOR_CONTEXT record{&context};
    state.HandleEvent(fsmGetSetCtrlContextEventId(), &record);
    EXPECT_EQ(state.GetCtrlContext(), &context);

    state.Refresh();
    state.Update(0.1f);
    EXPECT_FALSE(state.IsFinished()) << "a UI pass does not arm";
    // Both bits are set, so arming has to test for the main bit; comparing the whole mask with 1
    // would fail here.
    pass = 1 | 2;
    state.Refresh();
    // Arming and finishing are two steps: Refresh arms, and the state counts as finished only
    // after the next Update.
    EXPECT_TRUE(state.IsArmed());
    EXPECT_FALSE(state.IsFinished());
    state.Update(0.1f);
    EXPECT_TRUE(state.IsFinished());
    // Entering clears both the armed and the finished state, so a state entered again needs a new
    // main-pass refresh before it can finish.
    state.Enter();
    EXPECT_FALSE(state.IsArmed());
    EXPECT_FALSE(state.IsFinished());

    state.HandleEvent(fsmGetResetEventId(), nullptr);
    EXPECT_EQ(state.resets, 1) << "\"fsm__reset\" reaches the derived state's OnReset";
    // This test has no fixture, so it releases the event maps that HandleEvent made use of; the
    // fixture below does the same in TearDown.
    fsmReleaseEventMaps();
}

using ctrltest::gRuns;
using Strings = std::vector<std::string>;

// Runs composer states whose entries are "probe" controllers; each run adds the entry's name to
// gRuns, which the tests compare and clear between steps.
class FsmComposerEntries : public ctrltest::CtrlTest {
protected:
    void SetUp() override
    {
        CtrlTest::SetUp();
        Register();
        // The context reads the pass through this pointer, so a test picks the pass by assigning
        // m_pass.
        m_context.SetPassPtr(&m_pass);
    }
    void TearDown() override
    {
        fsmReleaseEventMaps();
        CtrlTest::TearDown();
    }
    // A state of a description read from the text, bound to the context.
    void Make(fsmCOMPOSER_DESC& desc, COUNTING_COMPOSER& state, const std::string& text)
    {
        // The description has to be loaded before the state is initialised from it. Callers
        // declare the description ahead of the state, so it is destroyed after it.
        desc.Load(Section(text), "test");
        state.InitFromDesc(&desc, &GetConductorRegistry());
        fsmCONDUCTOR_CONTEXT record{&m_context};
        // This event is what binds the context; until it arrives the state's entries do not run.
        state.HandleEvent(fsmGetSetCtrlContextEventId(), &record);
    }

    uint8_t m_pass = ctrlPASS_MAIN;
    ctrlCONTEXT m_context;
};

TEST_F(FsmComposerEntries, TheNamedEntriesRunInTheExcludedPassAndTheRestInTheStatesPasses)
{
    fsmCOMPOSER_DESC desc;
    COUNTING_COMPOSER state;
    // "enter", "exit" and "end" have fixed roles and "fire" is listed in eventTriggers. "aim" and
    // "hint" are neither, so they alone are left for Refresh to run.
    Make(desc, state,
         "s { eventTriggers = [\"fire\", \"nowhere\", \"end\"]\n triggers {\n"
         " enter { type = \"probe\" }\n exit { type = \"probe\" }\n end { type = \"probe\"\n result = false }\n"
         " fire { type = \"probe\" }\n aim { type = \"probe\" }\n"
         " hint { type = \"probe\"\n isUiPass = true\n isMainPass = false } } }");
    for (ctrlDESC* entry : {desc.GetEnter(), desc.GetExit(), desc.GetEnd()}) {
        ASSERT_NE(entry, nullptr);
        // The excluded pass matches neither the main nor the UI refresh, so these entries run only
        // when the state calls for them.
        EXPECT_EQ(entry->GetPasses(), ctrlPASS_EXCLUDED);
    }
    EXPECT_EQ(desc.GetReset(), nullptr);
    // Three names are listed but "nowhere" has no entry, which leaves "fire" at 0 and "end" at 1,
    // in the listed order.
    ASSERT_EQ(desc.GetTriggers().Count(), 2) << "unknown names are skipped";
    EXPECT_EQ(desc.GetTriggers()[0]->name, dsSTRID("fire"));
    EXPECT_EQ(desc.GetTriggers()[1].Get(), desc.GetEnd()) << "held twice";

    // The pass is main here, yet the excluded "enter" entry runs: the state switches the pass for
    // the call and puts it back afterwards.
    state.Enter();
    EXPECT_EQ(gRuns, Strings{"enter"});
    gRuns.clear();
    m_pass = ctrlPASS_UI;
    state.Refresh();
    EXPECT_EQ(gRuns, Strings{"hint"});
    gRuns.clear();
    // Besides running "aim", this main-pass refresh arms the state, without which the Update below
    // would not reach the "end" entry.
    m_pass = ctrlPASS_MAIN;
    state.Refresh();
    EXPECT_EQ(gRuns, Strings{"aim"}) << "the named entries stay out of the main pass";
    gRuns.clear();
    state.Update(0.1f);
    EXPECT_EQ(gRuns, Strings{"end"});
    EXPECT_FALSE(state.IsFinished()) << "the end entry answers false";
    EXPECT_EQ(m_pass, ctrlPASS_MAIN) << "the pass is restored";
    gRuns.clear();
    state.Exit();
    // The description has no "reset" entry and the counting override runs none, so "exit" stays
    // the only name recorded.
    state.HandleEvent(fsmGetResetEventId(), nullptr);
    EXPECT_EQ(gRuns, Strings{"exit"});
}

// A conductor description class that drops the composer's reset handler.
fsmEVENT_MAP* gNoResetMap = nullptr;
class NO_RESET_DESC : public fsmCOMPOSER_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override
    {
        // The parent's handlers are already in the map when the lambda runs, which is why removing
        // the reset handler reports 1.
        return fsmBuildClassEventMap(gNoResetMap, &fsmCOMPOSER_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
            EXPECT_EQ(map.RemoveEventHandlers(fsmGetResetEventId()), 1);
        });
    }
};

TEST_F(FsmComposerEntries, AClassDroppingTheResetHandlerRunsNoResetEntry)
{
    const char* text = "s { triggers {\n reset { type = \"probe\" } } }";
    NO_RESET_DESC pruned;
    // The plain state, not the counting one, because its OnReset is what runs the "reset" entry.
    fsmCOMPOSER_STATE state;
    pruned.Load(Section(text), "test");
    state.InitFromDesc(&pruned, &GetConductorRegistry());
    fsmCONDUCTOR_CONTEXT record{&m_context};
    state.HandleEvent(fsmGetSetCtrlContextEventId(), &record);
    EXPECT_EQ(state.GetCtrlContext(), &m_context) << "the context handler is still inherited";
    state.HandleEvent(fsmGetResetEventId(), nullptr);
    EXPECT_TRUE(gRuns.empty());
    // A direct call does not go through the event map, so the entry runs although the event above
    // did nothing.
    state.OnReset();
    EXPECT_EQ(gRuns, Strings{"reset"}) << "the entry is there; only the event no longer reaches it";
}

TEST_F(FsmComposerEntries, AResetEntryRunsOnTheResetEventAndACopyHoldsEntriesOfItsOwn)
{
    fsmCOMPOSER_DESC desc;
    fsmCOMPOSER_STATE state;
    desc.Load(Section("s { eventTriggers = [\"fire\"]\n triggers {\n reset { type = \"probe\" }\n"
                      " end { type = \"probe\" }\n fire { type = \"probe\" } } }"),
              "test");
    state.InitFromDesc(&desc, &GetConductorRegistry());
    state.OnReset();
    EXPECT_TRUE(gRuns.empty()) << "no context, no entry runs";
    fsmCONDUCTOR_CONTEXT record{&m_context};
    state.HandleEvent(fsmGetSetCtrlContextEventId(), &record);
    state.HandleEvent(fsmGetResetEventId(), nullptr);
    EXPECT_EQ(gRuns, Strings{"reset"});
    state.Refresh();
    // With no result given, the "end" probe answers true and the armed state finishes; the earlier
    // test sets result = false and stays unfinished.
    state.Update(0.1f);
    EXPECT_TRUE(state.IsFinished()) << "the end entry answers true";

    fsmCOMPOSER_DESC copy;
    // The copy must own its entries, including those the trigger list points at; a shared pointer
    // there would lead back into the source description.
    fsmCOMPOSER_DESC::Copy(desc, copy);
    ASSERT_NE(copy.GetReset(), nullptr);
    EXPECT_NE(copy.GetReset(), desc.GetReset());
    EXPECT_EQ(copy.GetReset()->GetPasses(), ctrlPASS_EXCLUDED);
    // "end" is not listed in eventTriggers this time, so "fire" is the only trigger.
    ASSERT_EQ(copy.GetTriggers().Count(), 1);
    EXPECT_NE(copy.GetTriggers()[0].Get(), desc.GetTriggers()[0].Get());
    // A section without triggers keeps the inherited list.
    copy.Load(Section("s { }"), "test");
    EXPECT_NE(copy.GetEnd(), nullptr);
}

}   // namespace
