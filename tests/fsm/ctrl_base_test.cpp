// Controllers and their classes: ".ctrl" class files with abstract
// templates, pass completion, the reset trigger, triggers run by name, and
// the enabled test over typeUsage, the holder and "condition".
#include "engine/fsm/ctrl_base.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_names.h"
#include "engine/smart/use_usable_holder.h"
#include "tests/fsm/ctrl_test_support.h"

namespace {

using ctrltest::ChildNames;
using ctrltest::gRuns;
using Strings = std::vector<std::string>;

// Records the parameter list a trigger sees while it runs.
dsPARAM_LIST_VIEW* gSeenParams = nullptr;

// Logs the pass next to the name, as in "fire@4", so a test can see in which pass a trigger ran
// and not merely that it ran. It also keeps the address of the parameter list, which a test
// compares with the list it handed in.
class PARAM_PROBE_DESC : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override
    {
        // The context stores untyped pointers, so the cast has to name the type under which the
        // list was published. The result is null when no list is published.
        gSeenParams = static_cast<dsPARAM_LIST_VIEW*>(context.Lookup(gCtrlKeyParamList));
        gRuns.push_back(std::string(name.GetStr()) + "@" + std::to_string(context.GetPass()));
        return true;
    }
};

// Gives each test an owner context whose pass is read through a pointer to m_pass: assigning
// m_pass changes the pass that attached controllers run in. The probe class is registered in SetUp
// because the class files written by the tests refer to it by name.
class Controllers : public ctrltest::CtrlTest {
protected:
    void SetUp() override
    {
        CtrlTest::SetUp();
        Register();
        RegisterClass<PARAM_PROBE_DESC>("param_probe", "base", ctrlGetTriggerBrand());
        m_ownerContext.SetPassPtr(&m_pass);
    }

    // A new controller of the class, attached to the owner's context.
    dsREF_PTR<ctrlBASE> Make(const char* className)
    {
        // An unknown class gives null, which is passed on unattached for the caller to check.
        dsREF_PTR<ctrlBASE> controller(ctrlCreateController(className));
        if (controller)
            controller->Attach(&m_ownerContext);
        return controller;
    }

    // Declared before the context that points to it, so it is destroyed after that context.
    uint8_t m_pass = ctrlPASS_MAIN;
    ctrlCONTEXT m_ownerContext;
};

TEST_F(Controllers, AbstractChildIsATemplateAndThenRemoved)
{
    // "x" names no type of its own: it takes the type and the passes from "tmpl", which exists
    // just long enough to be copied. "y" doesn't refer to the template and keeps the default main
    // pass.
    m_files.files["templated.ctrl"] =
        "templated { parentDesc = \"ctrl_plain\"\n triggers {\n"
        " tmpl { type = \"probe\"\n isAbstract = true\n isUiPass = true\n isMainPass = false }\n"
        " x { parent = \"tmpl\" }\n"
        " y { type = \"probe\" } } }";
    ctrlPLAIN_DESC* desc = PlainClass("templated");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(ChildNames(*desc->GetRoot()), (Strings{"x", "y"}));
    EXPECT_EQ(ctrlFindChild(*desc->GetRoot(), dsSTRID("x"))->GetPasses(), ctrlPASS_UI);
    // The union of the remaining children: UI from "x" and main from "y".
    EXPECT_EQ(desc->GetRoot()->GetPasses(), ctrlPASS_MAIN | ctrlPASS_UI);

    dsREF_PTR<ctrlBASE> controller = Make("templated");
    ASSERT_TRUE(controller);
    // Switches the owner's pass, which the controller sees through its parent context. "y" belongs
    // to the main pass alone and is skipped.
    m_pass = ctrlPASS_UI;
    controller->Process();
    EXPECT_EQ(gRuns, Strings{"x"});
}

TEST_F(Controllers, RootCollectsChildPassesButNeverPostExecution)
{
    // The class itself asks for the excluded pass, "a" for main and post-execution, "b" for the
    // modify pass alone. The root ends with main from "a" and modify from "b": neither the class's
    // own key nor post-execution shows up in it.
    m_files.files["collect.ctrl"] = "collect { parentDesc = \"ctrl_plain\"\n isExcludedPass = true\n triggers {\n"
                                    " a { type = \"probe\"\n isPostExecution = true }\n"
                                    " b { type = \"probe\"\n isMainPass = false\n isModifyContextPass = true } } }";
    ctrlPLAIN_DESC* desc = PlainClass("collect");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->GetRoot()->GetPasses(), ctrlPASS_MAIN | ctrlPASS_MODIFY);
}

// Shows the order in which passes are settled: the keys of the trigger first, then the excluded
// pass for the child called "reset", then move2pass of the class over the children.
TEST_F(Controllers, ResetTriggerRunsInTheExcludedPassUnlessTheClassMovesIt)
{
    struct CASE {
        const char* classKeys;
        uint8_t resetPasses;
        uint8_t otherPasses;
        bool resetRunsOnReset;
    };
    // In the first case "reset" asks for the UI pass but ends in the excluded pass alone, while
    // "other", with the same key, keeps UI. In the second, move2pass puts both into main.
    const CASE cases[] = {
        {"", ctrlPASS_EXCLUDED, ctrlPASS_UI, true},
        // The class's move2pass comes last: the reset trigger ends in the
        // main pass, where the excluded-pass reset run no longer reaches it.
        {"move2pass = \"MainPass\"", ctrlPASS_MAIN, ctrlPASS_MAIN, false},
    };
    int n = 0;
    for (const CASE& c : cases) {
        // Each case gets a class name and file of its own, so the second doesn't meet the class
        // registered by the first.
        const std::string name = "resetting" + std::to_string(n++);
        m_files.files[name + ".ctrl"] = name + " { parentDesc = \"ctrl_plain\"\n " + c.classKeys +
                                        "\n triggers {\n reset { type = \"probe\"\n isUiPass = true }\n"
                                        " other { type = \"probe\"\n isUiPass = true\n isMainPass = false } } }";
        ctrlPLAIN_DESC* desc = PlainClass(name.c_str());
        ASSERT_NE(desc, nullptr) << c.classKeys;
        ASSERT_NE(desc->GetResetTrigger(), nullptr) << c.classKeys;
        EXPECT_EQ(desc->GetResetTrigger()->GetPasses(), c.resetPasses) << c.classKeys;
        EXPECT_EQ(ctrlFindChild(*desc->GetRoot(), dsSTRID("other"))->GetPasses(), c.otherPasses) << c.classKeys;

        dsREF_PTR<ctrlBASE> controller = Make(name.c_str());
        ASSERT_TRUE(controller);
        // The log is global and shared by the cases, so it is emptied before the one run that is
        // checked.
        gRuns.clear();
        controller->Reset(true);
        EXPECT_EQ(gRuns, c.resetRunsOnReset ? Strings{"reset"} : Strings{}) << c.classKeys;
    }
}

// The reset trigger runs when the caller forces it or when a request is waiting, and a run uses
// the request up.
TEST_F(Controllers, ResetRunsWhenForcedOrPending)
{
    m_files.files["resettable.ctrl"] = "resettable { parentDesc = \"ctrl_plain\"\n triggers {\n"
                                       " reset { type = \"param_probe\" }\n main { type = \"probe\" } } }";
    ASSERT_NE(PlainClass("resettable"), nullptr);
    dsREF_PTR<ctrlBASE> controller = Make("resettable");
    ASSERT_TRUE(controller);

    // Neither forced nor requested, so nothing runs.
    controller->Reset(false);
    EXPECT_TRUE(gRuns.empty());
    controller->RequestReset();
    controller->Reset(false);
    // The number after the name is the pass seen by the trigger, here the excluded one, although
    // the owner's context stays in the main pass.
    EXPECT_EQ(gRuns, Strings{"reset@4"});
    EXPECT_EQ(controller->GetState(), 0);
    // Adds no entry, since the request was used up by the run before. The two forced calls that
    // follow need no request and bring the log to three.
    controller->Reset(false);
    controller->Reset(true);
    controller->Reset(true);
    EXPECT_EQ(gRuns, (Strings{"reset@4", "reset@4", "reset@4"}));
    // The owner's pass is untouched by the runs; other events do nothing.
    EXPECT_EQ(controller->GetContext().GetPass(), ctrlPASS_MAIN);
    // An event the controller has no reset for: the count stays at three.
    controller->OnEvent(fsmGetAttachSubFsmEventId(), nullptr);
    EXPECT_EQ(gRuns.size(), 3u);
}

// A trigger run by name goes through the excluded pass, so "fire" has to belong to that pass and
// needs no other. Its sibling isn't run along with it.
TEST_F(Controllers, RunTriggerRunsTheNamedChildWithItsParameters)
{
    m_files.files["named.ctrl"] = "named { parentDesc = \"ctrl_plain\"\n triggers {\n"
                                  " fire { type = \"param_probe\"\n isMainPass = false\n isExcludedPass = true }\n"
                                  " other { type = \"param_probe\" } } }";
    ASSERT_NE(PlainClass("named"), nullptr);
    dsREF_PTR<ctrlBASE> controller = Make("named");
    ASSERT_TRUE(controller);
    dsVECTOR_PARAM_LIST params;

    controller->RunTrigger("fire", &params);
    EXPECT_EQ(gRuns, Strings{"fire@4"});
    EXPECT_EQ(gSeenParams, &params);
    // The list is published for the length of the run and then withdrawn, so the context doesn't
    // keep a pointer to the caller's list.
    EXPECT_EQ(controller->GetContext().Lookup(gCtrlKeyParamList), nullptr);

    // An unknown name, an empty one and one that differs in case run nothing, and neither does a
    // null name. Names are compared with their case.
    for (const char* name : {"no_such_trigger", "", "Fire"})
        controller->RunTrigger(name, &params);
    controller->RunTrigger(nullptr, nullptr);
    EXPECT_EQ(gRuns.size(), 1u);
}

// A lookup climbs from the controller's context to the owner's and not the other way: the
// controller finds the owner's camera, while the owner doesn't find the controller.
TEST_F(Controllers, ControllerPublishesItselfAndSeesItsOwner)
{
    m_files.files["plain.ctrl"] = "plain { parentDesc = \"ctrl_plain\" }";
    ASSERT_NE(PlainClass("plain"), nullptr);
    // Just an address to look for; its value is never read.
    int camera = 0;
    m_ownerContext.SetValue(gCtrlKeyCamera, &camera);
    dsREF_PTR<ctrlBASE> controller = Make("plain");
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->GetContext().Lookup(gCtrlKeyCtrl), controller.Get());
    EXPECT_EQ(controller->GetContext().Lookup(gCtrlKeyCamera), &camera);
    EXPECT_EQ(m_ownerContext.Lookup(gCtrlKeyCtrl), nullptr);

    // Detached and flattened: nothing of the owner is seen any more.
    controller->GetContext().SetFlattened(true);
    // The value published by the controller itself survives this, as it lies in the controller's
    // own context.
    controller->Detach();
    EXPECT_EQ(controller->GetContext().Lookup(gCtrlKeyCamera), nullptr);
    EXPECT_EQ(controller->GetContext().Lookup(gCtrlKeyCtrl), controller.Get());

    // Observers of the controller see null once it is gone.
    dsWEAK_REF<ctrlBASE> observer(controller.Get());
    // Drops the last strong reference, which destroys the controller.
    controller.Release();
    EXPECT_EQ(observer.Get(), nullptr);
}

// "internal" needs a living holder, "external" needs that there is none, and "both" or no key
// accepts either. The condition is then a further requirement and can't switch on what the usage
// rules out.
TEST_F(Controllers, EnabledByUsageHolderAndCondition)
{
    // NO_OWNER leaves the controller without a usable, NEVER_HELD gives it a usable that no actor
    // took, and HOLDER_GONE one whose actor was destroyed while attached. The last counts as not
    // held, because the usable refers to its actor weakly.
    enum HOLDER { NO_OWNER, NEVER_HELD, HELD, HOLDER_GONE };
    struct CASE {
        const char* classKeys;
        HOLDER holder;
        bool enabled;
    };
    const CASE cases[] = {
        {"", NO_OWNER, true},
        {"", HELD, true},
        {"typeUsage = \"internal\"", NO_OWNER, false},
        {"typeUsage = \"internal\"", NEVER_HELD, false},
        {"typeUsage = \"internal\"", HOLDER_GONE, false},
        {"typeUsage = \"internal\"", HELD, true},
        {"typeUsage = \"external\"", HELD, false},
        {"typeUsage = \"external\"", HOLDER_GONE, true},
        {"typeUsage = \"external\"", NEVER_HELD, true},
        {"typeUsage = \"both\"", NEVER_HELD, true},
        // The condition counts only where the usage allows.
        {"typeUsage = \"internal\"\n condition = \"ctrl_test_on\"", HELD, true},
        {"typeUsage = \"internal\"\n condition = \"ctrl_test_off\"", HELD, false},
        {"condition = \"!ctrl_test_off & ctrl_test_on\"", NO_OWNER, true},
        {"condition = \"ctrl_test_on & ctrl_test_off\"", NO_OWNER, false},
        // A condition that does not compile keeps the controller off.
        {"condition = \"ctrl_test_on &\"", NO_OWNER, false},
        {"condition = \"(ctrl_test_on\"", NO_OWNER, false},
    };
    int n = 0;
    for (const CASE& c : cases) {
        const std::string name = "usage" + std::to_string(n++);
        m_files.files[name + ".ctrl"] = name + " { parentDesc = \"ctrl_base\"\n " + c.classKeys + " }";
        ASSERT_NE(ctrlRegisterClassFile(name.c_str()), nullptr) << c.classKeys;
        dsREF_PTR<ctrlBASE> controller = Make(name.c_str());
        ASSERT_TRUE(controller) << c.classKeys;
        // Sets one of the two flags; "ctrl_test_off" is never set and reads as false. So
        // "!ctrl_test_off & ctrl_test_on" comes to true and true, which enables the controller.
        controller->GetContext().GetEffectiveFlags().Set(fsmNAME_ID("ctrl_test_on").GetIndex());

        useUSABLE_HOLDER usable;
        // On the heap so that a case can destroy the actor while the usable still refers to it.
        auto actor = std::make_unique<iaIACTOR>();
        if (c.holder != NO_OWNER)
            controller->SetOwner(&usable);
        if (c.holder == HELD || c.holder == HOLDER_GONE)
            usable.Attach(actor.get());
        if (c.holder == HOLDER_GONE)
            actor.reset();
        EXPECT_EQ(controller->IsEnabled(), c.enabled) << c.classKeys << ", holder " << c.holder;
    }
}

// Attach replaces the former holder without a Detach in between, and attaching null has the same
// effect as detaching.
TEST_F(Controllers, UsableHolderFollowsAttachAndDetach)
{
    useUSABLE_HOLDER usable;
    iaIACTOR first;
    iaIACTOR second;
    EXPECT_EQ(usable.GetHolder(), nullptr);
    usable.Attach(&first);
    // A copy, so that it keeps the earlier state for the comparison after the second Attach.
    const dsWEAK_REF<iaIACTOR> before = *usable.GetHolderRef();
    usable.Attach(&first);   // the same actor: the same reference
    EXPECT_TRUE(*usable.GetHolderRef() == before);
    usable.Attach(&second);
    EXPECT_EQ(usable.GetHolder(), &second);
    usable.Attach(nullptr);
    EXPECT_EQ(usable.GetHolder(), nullptr);
    usable.Attach(&first);
    usable.Detach();
    // The reference object can still be asked for after Detach; it is merely null.
    EXPECT_TRUE(usable.GetHolderRef()->IsNull());
}

// A class carries the mask bits of its ancestors besides its own, so one test of the mask tells
// whether it descends from a given class.
TEST_F(Controllers, ClassRefCarriesTheClassMask)
{
    m_files.files["masked.ctrl"] = "masked { parentDesc = \"ctrl_plain\" }";
    ASSERT_NE(PlainClass("masked"), nullptr);
    ctrlCLASS_REF ref;
    ctrlSetClassRef(ref, ctrlFindClass("masked"));
    EXPECT_TRUE(ref.mask.Includes(ctrlGetPlainMask()));
    EXPECT_TRUE(ref.mask.Includes(ctrlGetBaseMask()));
    // The mask is replaced and not added to: the plain bits left by "masked" are gone.
    ctrlSetClassRef(ref, ctrlFindClass("ctrl_base"));
    EXPECT_FALSE(ref.mask.Includes(ctrlGetPlainMask()));
    // Setting null clears the class and the mask together, so no mask remains without a class.
    ctrlSetClassRef(ref, nullptr);
    EXPECT_FALSE(ref.desc);
    EXPECT_TRUE(ref.mask.IsEmpty());
}

// Covers an unknown parent, no parent key, text that breaks off, and a name with no file. A
// refused class leaves nothing behind to create a controller from, hence the second check.
TEST_F(Controllers, ClassFilesThatCannotMakeAControllerAreRefused)
{
    m_files.files["orphan.ctrl"] = "orphan { parentDesc = \"no_such_parent\" }";
    m_files.files["parentless.ctrl"] = "parentless { triggers { } }";
    m_files.files["broken.ctrl"] = "broken { parentDesc = ";
    for (const char* name : {"orphan", "parentless", "broken", "missing"}) {
        EXPECT_EQ(ctrlRegisterClassFile(name), nullptr) << name;
        EXPECT_EQ(ctrlCreateController(name), nullptr) << name;
    }
}

}   // namespace
