// Controller triggers and conditions: pass filtering, breaks, post-execution
// records, "move2pass", "conditions", inherited child lists and lists that
// wait for multiplayer authority.
#include "engine/fsm/ctrl_desc.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_mp.h"
#include "engine/fsm/fsm_names.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "tests/fsm/ctrl_test_support.h"

namespace {

using ctrltest::ChildNames;
using ctrltest::gRuns;
using Strings = std::vector<std::string>;

// Fixture for triggers parsed from text and run against one context. A probe adds its name to
// gRuns when it executes, so a test reads from that list what ran and in which order. gRuns is
// global, so a test that processes several triggers clears it between them.
class CtrlTriggers : public ctrltest::CtrlTest {
protected:
    void SetUp() override
    {
        CtrlTest::SetUp();
        Register();
        // The context keeps the address of m_pass, so writing the member changes the current pass
        // without another call.
        m_context.SetPassPtr(&m_pass);
    }

    // Sets the pass and processes the trigger in it. The byte keeps this value afterwards, so a
    // direct Process call on a context that points to it runs in the same pass.
    bool ProcessIn(ctrlDESC& trigger, uint8_t passBits)
    {
        m_pass = passBits;
        return trigger.Process(m_context);
    }

    // Declared before the context that points to it, and therefore destroyed after it.
    uint8_t m_pass = ctrlPASS_MAIN;
    ctrlCONTEXT m_context;
};

TEST_F(CtrlTriggers, ListStopsAfterAFiredBreakChild)
{
    struct CASE {
        const char* firstChild;
        Strings runs;
    };
    // A break takes three things: isBreak, a child that belongs to the current pass, and an
    // Execute that answered true. The second row lacks the last of these, so b still runs.
    const CASE cases[] = {
        {"a { type = \"probe\"\n isBreak = true }", {"a"}},
        {"a { type = \"probe\"\n isBreak = true\n result = false }", {"a", "b"}},
        {"a { type = \"probe\" }", {"a", "b"}},
        // Not in the pass: it did not fire, so it cannot break.
        {"a { type = \"probe\"\n isBreak = true\n isMainPass = false\n isUiPass = true }", {"b"}},
    };
    for (const CASE& c : cases) {
        dsREF_PTR<ctrlDESC> list =
            Trigger(std::string("l { type = \"list\"\n triggers { ") + c.firstChild + "\n b { type = \"probe\" } } }");
        ASSERT_TRUE(list) << c.firstChild;
        gRuns.clear();
        // The list answers true in each row, even where its first child answered false or was
        // outside the pass.
        EXPECT_TRUE(ProcessIn(*list, ctrlPASS_MAIN)) << c.firstChild;
        EXPECT_EQ(gRuns, c.runs) << c.firstChild;
    }
}

TEST_F(CtrlTriggers, TriggerRunsOnlyInItsPasses)
{
    // processed is what Process returns and executed is whether the probe ran. They differ when
    // the probe runs and answers false.
    struct CASE {
        const char* keys;
        uint8_t pass;
        bool processed;
        bool executed;
    };
    // The post-execution bit does not count against a trigger: a default probe runs in main plus
    // post, but is refused in main plus UI, because UI is not one of its passes.
    const CASE cases[] = {
        {"", ctrlPASS_MAIN, true, true},
        {"", ctrlPASS_UI, false, false},
        {"", ctrlPASS_MAIN | ctrlPASS_POST, true, true},
        {"", ctrlPASS_MAIN | ctrlPASS_UI, false, false},   // every current bit must be one of its passes
        {"isUiPass = true", ctrlPASS_MAIN | ctrlPASS_UI, true, true},
        {"isMainPass = false\n isExcludedPass = true", ctrlPASS_EXCLUDED, true, true},
        {"isMainPass = false\n isModifyContextPass = true", ctrlPASS_MAIN, false, false},
        // An empty pass is in every trigger's passes.
        {"isMainPass = false", 0, true, true},
        // Execute's answer is Process's answer.
        {"result = false", ctrlPASS_MAIN, false, true},
    };
    for (const CASE& c : cases) {
        dsREF_PTR<ctrlDESC> trigger = Trigger(std::string("t { type = \"probe\"\n ") + c.keys + " }");
        ASSERT_TRUE(trigger) << c.keys;
        gRuns.clear();
        EXPECT_EQ(ProcessIn(*trigger, c.pass), c.processed) << c.keys << " in " << int(c.pass);
        EXPECT_EQ(gRuns.size(), c.executed ? 1u : 0u) << c.keys << " in " << int(c.pass);
    }
}

TEST_F(CtrlTriggers, PostExecutionTriggerIsQueuedWithItsPriority)
{
    ctrlPOST_LIST posts;
    // The context is given the address of this number further down, so that triggers are queued
    // first without and then with a context priority.
    int32_t contextPriority = 40;
    ASSERT_TRUE(m_context.SetValue(gCtrlKeyPostTriggers, &posts));

    dsREF_PTR<ctrlDESC> own = Trigger("own { type = \"probe\"\n isPostExecution = true\n postTriggerPriority = 7 }");
    dsREF_PTR<ctrlDESC> plain = Trigger("plain { type = \"probe\"\n isPostExecution = true }");
    dsREF_PTR<ctrlDESC> list = Trigger("l { type = \"list\"\n isPostExecution = true\n"
                                       " triggers { x { type = \"probe\" }\n y { type = \"probe\" } } }");
    ASSERT_TRUE(own && plain && list);

    // Queueing counts as success: Process answers true although nothing has executed, which the
    // empty gRuns below confirms.
    EXPECT_TRUE(ProcessIn(*own, ctrlPASS_MAIN));
    EXPECT_TRUE(ProcessIn(*plain, ctrlPASS_MAIN));   // no priority anywhere yet
    m_context.SetValue(gCtrlKeyPostTriggerPriority, &contextPriority);
    EXPECT_TRUE(ProcessIn(*plain, ctrlPASS_MAIN));
    EXPECT_TRUE(ProcessIn(*list, ctrlPASS_MAIN));
    EXPECT_TRUE(gRuns.empty());

    ASSERT_EQ(posts.Count(), 4);
    // The records follow the order of the calls. own brings its 7, the first plain finds no
    // priority at all, and the second plain and the list both take 40 from the context.
    const int32_t priorities[] = {7, ctrlPRIORITY_UNSET, 40, 40};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(posts[i].priority, priorities[i]) << i;
        EXPECT_EQ(posts[i].context, &m_context);
    }
    // A trigger records itself, unnamed; a list records its children.
    ASSERT_EQ(posts[0].elements.Count(), 1);
    EXPECT_EQ(posts[0].elements[0].element.Get(), own.Get());
    EXPECT_FALSE(posts[0].elements[0].name.IsValid());
    ASSERT_EQ(posts[3].elements.Count(), 2);
    EXPECT_STREQ(posts[3].elements[1].name.GetStr(), "y");

    // In a pass that includes post-execution the trigger runs.
    EXPECT_TRUE(ProcessIn(*own, ctrlPASS_MAIN | ctrlPASS_POST));
    EXPECT_EQ(gRuns, Strings{"own"});
    // Still four records: in the post-execution pass the trigger ran instead of being queued
    // again.
    EXPECT_EQ(posts.Count(), 4);

    // Without a list the trigger is dropped, and Process still answers true.
    m_context.ClearValue(gCtrlKeyPostTriggers);
    EXPECT_TRUE(ProcessIn(*plain, ctrlPASS_MAIN));
    EXPECT_EQ(posts.Count(), 4);
}

TEST_F(CtrlTriggers, Move2PassMovesTheWholeSubtree)
{
    dsREF_PTR<ctrlDESC> list =
        Trigger("l { type = \"list\"\n move2pass = \"UiPass\"\n triggers {\n"
                " a { type = \"probe\"\n isModifyContextPass = true }\n"
                " inner { type = \"list\"\n triggers { b { type = \"probe\"\n isBreak = true } } } } }");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->move2pass, ctrlPASS_UI);
    // CollectPasses adds bits to what it is given, so the byte must start at 0. That only UI comes
    // back shows that the move replaced the children's passes, a's modify-context bit included,
    // and did not add to them.
    uint8_t collected = 0;
    list->CollectPasses(collected);
    EXPECT_EQ(collected, ctrlPASS_UI);
    auto* asList = dynamic_cast<ctrlLIST_DESC*>(list.Get());
    ASSERT_NE(asList, nullptr);
    EXPECT_EQ(asList->children[0].element->GetPasses(), ctrlPASS_UI);
    ctrlDESC* inner = asList->children[1].element.Get();
    auto* innerList = dynamic_cast<ctrlLIST_DESC*>(inner);
    ASSERT_NE(innerList, nullptr);
    EXPECT_EQ(innerList->children[0].element->GetPasses(), ctrlPASS_UI);
    // The other bits of the flags stay.
    EXPECT_TRUE(innerList->children[0].element->IsBreak());

    // The main pass must run nothing, nested list included. gRuns is not cleared between the two
    // calls, so a probe that ran here would show up in the comparison below.
    EXPECT_FALSE(ProcessIn(*list, ctrlPASS_MAIN));
    EXPECT_TRUE(ProcessIn(*list, ctrlPASS_UI));
    EXPECT_EQ(gRuns, (Strings{"a", "b"}));
}

TEST_F(CtrlTriggers, Move2PassNameThatIsNoPassClearsIt)
{
    struct CASE {
        const char* value;
        uint8_t move2pass;
    };
    // Pass names are matched with their case: "uipass" is not "UiPass" and gives 0.
    const CASE cases[] = {
        {"\"MainPass\"", ctrlPASS_MAIN},
        {"\"ExcludedPass\"", ctrlPASS_EXCLUDED},
        {"\"PostExecPass\"", ctrlPASS_POST},
        {"\"ModifyContextPass\"", ctrlPASS_MODIFY},
        {"\"uipass\"", 0},
        {"\"\"", 0},
    };
    // Each row is parsed as a copy of this base, which already moves to UI. A result of 0
    // therefore means that the key cleared the value, not that it was never set.
    dsREF_PTR<ctrlDESC> base = Trigger("t { type = \"probe\"\n move2pass = \"UiPass\" }");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->move2pass, ctrlPASS_UI);
    // A copy without the key keeps the template's value.
    EXPECT_EQ(Trigger("t { }", base.Get())->move2pass, ctrlPASS_UI);
    for (const CASE& c : cases)
        EXPECT_EQ(Trigger(std::string("t { move2pass = ") + c.value + " }", base.Get())->move2pass, c.move2pass)
            << c.value;
}

TEST_F(CtrlTriggers, ContainerConditionsFormAnAnd)
{
    struct CASE {
        const char* conditions;
        bool runs;
        // Class of the condition the container ends up with, or null for none. A "conditions"
        // block with a single child becomes that child, while two children or none give an "and".
        const char* conditionClass;
    };
    // An "and" without children is true and an "or" without children is false. This decides the
    // rows with skipped children: the last "or" has a true child, but it is outside the main pass,
    // so the operator answers as if it were empty.
    const CASE cases[] = {
        {"conditions { x { type = \"fixed\" }\n y { type = \"fixed\" } }", true, "and"},
        {"conditions { x { type = \"fixed\" }\n y { type = \"fixed\"\n value = false } }", false, "and"},
        {"conditions { y { type = \"fixed\"\n value = false } }", false, "fixed"},
        {"conditions { x { type = \"fixed\" } }", true, "fixed"},
        {"conditions { }", true, "and"},
        {"condition { type = \"or\" }", false, "or"},
        {"condition { type = \"and\" }", true, "and"},
        {"condition { type = \"or\"\n a { type = \"fixed\"\n value = false }\n b { type = \"fixed\" } }", true, "or"},
        // A condition outside the current pass does not block.
        {"condition { type = \"fixed\"\n value = false\n isMainPass = false }", true, "fixed"},
        // A child outside the current pass is skipped by its operator.
        {"condition { type = \"and\"\n a { type = \"fixed\"\n value = false\n isMainPass = false } }", true, "and"},
        {"condition { type = \"or\"\n a { type = \"fixed\"\n isMainPass = false } }", false, "or"},
        {"", true, nullptr},
    };
    for (const CASE& c : cases) {
        dsREF_PTR<ctrlDESC> container = Trigger(std::string("c { type = \"container\"\n ") + c.conditions +
                                                "\n triggers { t { type = \"probe\" } } }");
        auto* asContainer = dynamic_cast<ctrlCONTAINER_DESC*>(container.Get());
        ASSERT_NE(asContainer, nullptr) << c.conditions;
        if (c.conditionClass) {
            ASSERT_TRUE(asContainer->condition) << c.conditions;
        }
        // EXPECT_STREQ treats two null pointers as equal, so the row without a condition is
        // checked by the same line.
        EXPECT_STREQ(asContainer->condition ? asContainer->condition->GetClassName() : nullptr, c.conditionClass)
            << c.conditions;
        gRuns.clear();
        EXPECT_EQ(ProcessIn(*container, ctrlPASS_MAIN), c.runs) << c.conditions;
        EXPECT_EQ(gRuns.size(), c.runs ? 1u : 0u) << c.conditions;
    }
}

TEST_F(CtrlTriggers, ContainerConditionIsInheritedReplacedOrRemoved)
{
    // The template is blocked by a false condition and has no children, so the answer of Process
    // alone tells whether a copy kept, edited or dropped that condition.
    dsREF_PTR<ctrlDESC> base = Trigger("c { type = \"container\"\n condition { type = \"fixed\"\n value = false } }");
    ASSERT_TRUE(base);
    struct CASE {
        const char* keys;
        bool runs;
    };
    const CASE cases[] = {
        {"", false},
        {"remove_condition = true", true},
        // The inherited condition is the template: its class stays.
        {"condition { value = true }", true},
        {"condition { type = \"or\" }", false},
        {"condition { type = \"and\"\n value = true }", true},
    };
    for (const CASE& c : cases) {
        dsREF_PTR<ctrlDESC> derived = Trigger(std::string("c { ") + c.keys + " }", base.Get());
        ASSERT_TRUE(derived) << c.keys;
        EXPECT_EQ(ProcessIn(*derived, ctrlPASS_MAIN), c.runs) << c.keys;
    }
}

TEST_F(CtrlTriggers, InheritedChildListsAreEditedByRemoveMoveAndParent)
{
    dsREF_PTR<ctrlDESC> base = Trigger("l { type = \"list\"\n triggers {\n"
                                       " a { type = \"probe\"\n isUiPass = true\n postTriggerPriority = 3 }\n"
                                       " b { type = \"probe\" }\n c { type = \"probe\" } } }");
    ASSERT_TRUE(base);
    struct CASE {
        const char* edits;
        Strings order;
    };
    // Editing an inherited child keeps its place, so b stays second. "move" sends a child to the
    // end, a new child is appended there, and removing a name that is not in the list changes
    // nothing.
    const CASE cases[] = {
        {"b { remove = true }", {"a", "c"}},
        {"nothing { remove = true }", {"a", "b", "c"}},
        {"a { move = true }", {"b", "c", "a"}},
        {"b { isBreak = false }", {"a", "b", "c"}},
        {"d { parent = \"a\" }", {"a", "b", "c", "d"}},
        // A new child whose class is not registered, or whose parent is
        // missing and whose name is no class, leaves the list as it was.
        {"e { type = \"no_such_class\" }", {"a", "b", "c"}},
        {"f { parent = \"missing\" }", {"a", "b", "c"}},
    };
    for (const CASE& c : cases) {
        dsREF_PTR<ctrlDESC> derived = Trigger(std::string("l { triggers { ") + c.edits + " } }", base.Get());
        auto* list = dynamic_cast<ctrlLIST_DESC*>(derived.Get());
        ASSERT_NE(list, nullptr) << c.edits;
        EXPECT_EQ(ChildNames(*list), c.order) << c.edits;
    }

    // "parent" = "a" makes "d" with a's class and settings.
    dsREF_PTR<ctrlDESC> derived = Trigger("l { triggers { d { parent = \"a\" } } }", base.Get());
    auto* list = dynamic_cast<ctrlLIST_DESC*>(derived.Get());
    ASSERT_NE(list, nullptr);
    const ctrlDESC* d = ctrlFindChild(*list, dsSTRID("d")).Get();
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->GetClassName(), "probe");
    // a's isUiPass is added to the default main pass, so d carries both bits. Only the name is d's
    // own.
    EXPECT_EQ(d->GetPasses(), ctrlPASS_MAIN | ctrlPASS_UI);
    EXPECT_EQ(d->postTriggerPriority, 3);
    EXPECT_EQ(d->name, dsSTRID("d"));
}

TEST_F(CtrlTriggers, InheritedChildKeepsItsClassWhateverTypeSays)
{
    dsREF_PTR<ctrlDESC> base = Trigger("l { type = \"list\"\n triggers { a { type = \"probe\" } } }");
    // The block asks for class "list" but also sets a probe key. The class stays that of the
    // inherited child, and result is still read from the same block.
    dsREF_PTR<ctrlDESC> derived = Trigger("l { triggers { a { type = \"list\"\n result = false } } }", base.Get());
    auto* list = dynamic_cast<ctrlLIST_DESC*>(derived.Get());
    ASSERT_NE(list, nullptr);
    const ctrlDESC* a = ctrlFindChild(*list, dsSTRID("a")).Get();
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetClassName(), "probe");
    EXPECT_FALSE(dynamic_cast<const ctrltest::PROBE_DESC*>(a)->result);
    // isAbstract is never inherited.
    dsREF_PTR<ctrlDESC> abstract = Trigger("t { type = \"probe\"\n isAbstract = true }");
    EXPECT_TRUE(abstract->IsAbstract());
    EXPECT_FALSE(Trigger("t { }", abstract.Get())->IsAbstract());
}

TEST_F(CtrlTriggers, CompletingACopyLeavesTheTemplatesPassesAlone)
{
    dsREF_PTR<ctrlDESC> base = Trigger("l { type = \"list\"\n triggers { a { type = \"probe\" } } }");
    // The derived text does not mention a, yet the move has to change a's passes. That must happen
    // on the derived list's own copy of the child, or the template's a would leave the main pass
    // too.
    dsREF_PTR<ctrlDESC> derived = Trigger("l { move2pass = \"UiPass\" }", base.Get());
    uint8_t collected = 0;
    derived->CollectPasses(collected);
    EXPECT_EQ(collected, ctrlPASS_UI);
    auto* baseList = dynamic_cast<ctrlLIST_DESC*>(base.Get());
    EXPECT_EQ(baseList->children[0].element->GetPasses(), ctrlPASS_MAIN);
    EXPECT_EQ(baseList->GetPasses(), ctrlPASS_MAIN);
}

TEST_F(CtrlTriggers, ListFilesAddDataDefinedKinds)
{
    // SetUp has already registered the descriptions. They are taken back first so that the next
    // Register reads the list files placed here.
    ctrlUnregisterDescriptions();
    m_files.files["ctrl_triggers.fac"] =
        "list {\n"
        "  base { isCodeRegister = true }\n"
        "  ui_probe { parentDesc = \"probe\"\n isUiPass = true\n isMainPass = false }\n"
        "}\n";
    m_files.files["ctrl_conditions.fac"] = "list {\n"
                                           "  never { parentDesc = \"or\" }\n"
                                           "}\n";
    Register();
    // "ui_probe" names a parent registered only after the list was read.
    ctrlGetTriggerBrand()->RegisterListedClasses();
    dsREF_PTR<ctrlDESC> trigger = Trigger("t { type = \"ui_probe\" }");
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->GetPasses(), ctrlPASS_UI);
    dsREF_PTR<ctrlDESC> container =
        Trigger("c { type = \"container\"\n condition { type = \"never\" }\n triggers { t { type = \"probe\" } } }");
    ASSERT_TRUE(container);
    // "never" is an "or" without children, which is false, so the container is blocked.
    EXPECT_FALSE(ProcessIn(*container, ctrlPASS_MAIN));
}

// --- lists that wait for authority ---------------------------------------------------

class CtrlMpLists : public CtrlTriggers {
protected:
    void SetUp() override
    {
        CtrlTriggers::SetUp();
        // a breaks the list, so whenever the children do run, gRuns holds just "a". An empty gRuns
        // means that the list is still waiting or was dropped.
        m_list = Trigger("l { type = \"list\"\n isMP = true\n triggers {\n"
                         " a { type = \"probe\"\n isBreak = true }\n b { type = \"probe\" } } }");
        ASSERT_TRUE(m_list);
    }

    dsREF_PTR<ctrlDESC> m_list;
    ctrlMP_LIST m_pending;
    propSYNCABLE m_property;
};

TEST_F(CtrlMpLists, WithoutAPendingListChildrenRunAtOnce)
{
    // The property could be asked, but the context has no list to keep a waiting record in. The
    // children therefore run directly, and nothing subscribes to the notifier.
    m_context.SetValue(gCtrlKeyPropMpSync, &m_property);
    EXPECT_TRUE(ProcessIn(*m_list, ctrlPASS_MAIN));
    EXPECT_EQ(gRuns, Strings{"a"});
    EXPECT_EQ(m_property.GetAuthorityNotifier().GetHandlerCount(), 0);
}

TEST_F(CtrlMpLists, WithoutASyncablePropertyChildrenRunAtOnce)
{
    // The reverse case: a record could be kept, but there is neither a property in the context nor
    // a controller through which to find one. No record is left behind.
    m_context.SetValue(gCtrlKeyMpTriggers, &m_pending);
    EXPECT_TRUE(ProcessIn(*m_list, ctrlPASS_MAIN));
    EXPECT_EQ(gRuns, Strings{"a"});
    EXPECT_EQ(m_pending.Count(), 0);
}

TEST_F(CtrlMpLists, RecordRunsWhenAuthorityIsAccepted)
{
    // With both values present the list adds a record and asks the property, which accepts within
    // the same Process call. That is why gRuns is filled and the pending list empty again on
    // return.
    m_context.SetValue(gCtrlKeyMpTriggers, &m_pending);
    m_context.SetValue(gCtrlKeyPropMpSync, &m_property);
    EXPECT_TRUE(ProcessIn(*m_list, ctrlPASS_MAIN));
    EXPECT_EQ(gRuns, Strings{"a"});
    EXPECT_EQ(m_pending.Count(), 0);
    // Both subscriptions went with the record: a later notification
    // reaches nobody.
    EXPECT_EQ(m_property.GetAuthorityNotifier().GetHandlerCount(), 0);
    m_property.GetAuthorityNotifier().Notify(gFsmIdEvAcceptAuthority);
    EXPECT_EQ(gRuns, Strings{"a"});
}

TEST_F(CtrlMpLists, SyncablePropertyIsFoundInTheControllersActor)
{
    // The order matters: the classes are registered before the brand is searched for the entry,
    // and the entry's tree is parsed before an object is created from it and given the entry's
    // prototype as its description.
    ASSERT_TRUE(iaRegisterActorClasses());
    ASSERT_TRUE(propRegisterSyncable());
    BRAND_KIND* properties = propGetBrand();
    ASSERT_NE(properties, nullptr);
    BRAND_ENTRY* entry = properties->FindDesc("prop_syncable_entity");
    ASSERT_NE(entry, nullptr);
    properties->ParseDescTree(entry);

    for (const bool synchronised : {false, true}) {
        // Declared before the controller and the context of this round, so it is destroyed after
        // both.
        auto actor = std::make_unique<iaIACTOR>();
        ASSERT_NE(actor->GetContainer(), nullptr);
        propBASE* property = nullptr;
        if (synchronised) {
            property = propCreateObject(entry);
            ASSERT_NE(property, nullptr);
            property->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
            actor->GetContainer()->AppendPlain(property);
        }
        ctrlBASE controller;
        controller.SetActor(actor.get());
        ctrlCONTEXT context;
        context.SetPassPtr(&m_pass);
        context.SetValue(gCtrlKeyCtrl, static_cast<ctrlBASE*>(&controller));
        context.SetValue(gCtrlKeyMpTriggers, &m_pending);
        gRuns.clear();

        EXPECT_TRUE(m_list->Process(context));
        // Asked and accepted at once, or nobody to ask: the children run.
        EXPECT_EQ(gRuns, Strings{"a"}) << synchronised;
        // The test never puts the property into this context. Process finds it through the
        // controller's actor and publishes it under this key; in the round without a property the
        // lookup gives null.
        EXPECT_EQ(context.Lookup(gCtrlKeyPropMpSync), property) << synchronised;
        EXPECT_EQ(m_pending.Count(), 0);
        if (property) {
            EXPECT_EQ(static_cast<propSYNCABLE*>(property)->GetAuthorityNotifier().GetHandlerCount(), 0);
        }
    }
    BRAND_LIST::Destroy();
}

// Declines authority for every record that asks: an earlier subscriber of
// the same notification answers before the record's own handler runs.
void DeclineAll(void* notifier) { static_cast<mpAUTHORITY_NOTIFIER*>(notifier)->Notify(gFsmIdEvDeclineAuthority); }

TEST_F(CtrlMpLists, RecordIsDroppedWhenAuthorityIsDeclined)
{
    mpAUTHORITY_NOTIFIER& notifier = m_property.GetAuthorityNotifier();
    // The refuser has to subscribe before the list is processed. It then hears the accept
    // notification first and answers with a decline from inside it, which drops the record before
    // the record's own accept handler is reached.
    mpAUTHORITY_TOKEN refuser = notifier.Subscribe(gFsmIdEvAcceptAuthority, &notifier, &DeclineAll);
    m_context.SetValue(gCtrlKeyMpTriggers, &m_pending);
    m_context.SetValue(gCtrlKeyPropMpSync, &m_property);

    EXPECT_TRUE(ProcessIn(*m_list, ctrlPASS_MAIN));
    EXPECT_TRUE(gRuns.empty());
    EXPECT_EQ(m_pending.Count(), 0);
    EXPECT_EQ(notifier.GetHandlerCount(), 1);   // the refuser's own
    // Releasing the token ends the subscription. The count falls from 1 to 0, so the dropped
    // record left no handler of its own.
    refuser.Release();
    EXPECT_EQ(notifier.GetHandlerCount(), 0);
}

TEST_F(CtrlMpLists, PendingRecordsLeaveTheNotifierWithTheirList)
{
    mpAUTHORITY_NOTIFIER& notifier = m_property.GetAuthorityNotifier();
    // An accept handler subscribed before the record's: it ends the list of
    // pending records while the record still waits for its own handler.
    struct HOLD {
        // The handler below deletes this list during the notification, so the test itself never
        // frees it.
        ctrlMP_LIST* list;
        int seen;
    } hold{new ctrlMP_LIST(), 0};
    // The lambda captures nothing and so converts to a plain function pointer. What it needs
    // reaches it through the data pointer.
    mpAUTHORITY_TOKEN holder = notifier.Subscribe(gFsmIdEvAcceptAuthority, &hold, [](void* data) {
        HOLD* h = static_cast<HOLD*>(data);
        // The count has to be read before the delete. The 1 it stores proves that a record really
        // was waiting at that moment.
        h->seen = h->list->Count();
        delete h->list;
        h->list = nullptr;
    });
    m_context.SetValue(gCtrlKeyMpTriggers, hold.list);
    m_context.SetValue(gCtrlKeyPropMpSync, &m_property);
    EXPECT_TRUE(ProcessIn(*m_list, ctrlPASS_MAIN));
    EXPECT_EQ(hold.seen, 1);
    EXPECT_TRUE(gRuns.empty());
    // Only the holder's handler is left. Deleting the list released the record's subscriptions
    // while the notification was still under way, and the empty gRuns shows that the record's
    // children were not run afterwards.
    EXPECT_EQ(notifier.GetHandlerCount(), 1);
}

}   // namespace
