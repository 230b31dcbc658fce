// The state-machine controller "ctrl_fsm": a class under "ctrl_base" whose
// machine comes from "nameFsm" before "descFsm", is published as
// "wpn_ctrl", and takes the usable's events (with their parameters at
// once, without through its queue); named triggers are none of its.
#include "engine/smart/ctrl_fsm.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/ds/ds_param_list.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/fsm_conductor.h"
#include "engine/fsm/fsm_desc.h"
#include "tests/fsm/use_test_support.h"

namespace {

class CtrlFsm : public usetest::UseTest {
protected:
    // The usable's only controller on a new entity of the class.
    ctrlFSM* StartLever(const char* cls, const std::string& controllerKeys)
    {
        Derive(cls, "entity",
               ("properties {\n usable {\n type = \"usable\"\n controllers {\n lever { type = \"ctrl_fsm\"\n " +
                controllerKeys + " } } } }\n")
                   .c_str());
        m_lever = StartEntity(cls, cls);
        propUSABLE* usable = UsableOf(m_lever);
        if (!usable || usable->ControllerCount() != 1)
            return nullptr;
        return dynamic_cast<ctrlFSM*>(usable->GetController(0));
    }
    static usetest::USER_ROOT* RootOf(ctrlFSM* controller)
    {
        return dynamic_cast<usetest::USER_ROOT*>(controller->GetMachine());
    }

    entENTITY* m_lever = nullptr;
};

constexpr const char kInline[] = "descFsm {\n nameStateFactory = \"common\"\n states { UNDEF { type = \"base\" } } }";

TEST_F(CtrlFsm, IsAControllerBaseClassNotAPlainOne)
{
    BRAND_ENTRY* entry = ctrlGetControllerBrand()->FindDesc(ctrlFSM_CLASS);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->parent, nullptr);
    EXPECT_STREQ(entry->parent->name.CStr(), "ctrl_base");
}

TEST_F(CtrlFsm, NameFsmWinsOverDescFsmAndTheMachineIsPublished)
{
    m_files.files["use_test_lever_fsm"] =
        "nameStateFactory = \"common\"\nstates { idle { type = \"base\" }\n pulled { type = \"base\" } }\n";
    ctrlFSM* named = StartLever("named_lever", std::string("nameFsm = \"use_test_lever_fsm\"\n ") + kInline);
    ASSERT_NE(named, nullptr);
    ASSERT_NE(named->GetMachine(), nullptr);
    const fsmDESC_REF library = fsmLibrary().FindDesc(dsSTRID("use_test_lever_fsm"));
    ASSERT_FALSE(library.IsEmpty());
    EXPECT_EQ(named->GetMachine()->GetMachineDesc(), library.description.Get());
    EXPECT_EQ(named->GetContext().Lookup(gCtrlKeyWpnCtrl), named->GetMachine());

    // descFsm alone builds the machine in place.
    ctrlFSM* inline_ = StartLever("inline_lever", kInline);
    ASSERT_NE(inline_, nullptr);
    ASSERT_NE(inline_->GetMachine(), nullptr);
    EXPECT_NE(inline_->GetMachine()->GetMachineDesc(), library.description.Get());
    EXPECT_EQ(inline_->GetMachine()->GetMachineDesc()->FindState(dsSTRID("pulled")), -1);

    // Neither: no machine, and the usable does not keep the controller.
    Derive("bare_lever", "entity",
           "properties {\n usable {\n type = \"usable\"\n controllers {\n lever { type = \"ctrl_fsm\" } } } }\n");
    entENTITY* bare = StartEntity("bare_lever", "bare_lever");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(UsableOf(bare)->ControllerCount(), 0);
}

TEST_F(CtrlFsm, TheUsablesEventsGoToTheMachine)
{
    ctrlFSM* controller = StartLever("evented_lever", kInline);
    ASSERT_NE(controller, nullptr);
    usetest::USER_ROOT* root = RootOf(controller);
    ASSERT_NE(root, nullptr);
    void* seen = nullptr;
    root->onEvent = [&seen](fsmEVENT_ID eventId, void* data) {
        if (std::string(eventId.GetStr()) == "lever_test__pull")
            seen = data;
    };
    root->events.clear();
    propUSABLE* usable = UsableOf(m_lever);
    usable->PostEvent(dsSTRID("lever_test__pull"), nullptr);
    EXPECT_EQ(root->events, usetest::EVENTS{"lever_test__pull"});
    EXPECT_EQ(seen, nullptr);

    // With parameters the machine handles the event with them.
    dsVECTOR_PARAM_LIST params;
    dsPARAM_LIST_VIEW* view = &params;
    root->events.clear();
    usable->PostEvent(dsSTRID("lever_test__pull"), view);
    EXPECT_EQ(root->events, usetest::EVENTS{"lever_test__pull"});
    EXPECT_EQ(seen, view);

    // A named trigger is none of the controller's: nothing reaches the machine.
    root->events.clear();
    controller->RunTrigger("pull", nullptr);
    EXPECT_TRUE(root->events.empty());
}

// A conductor's machine follows the usable's events: each Execute advances
// it, and the state it reaches runs its entry in the controller's context.
TEST_F(CtrlFsm, TheMachineFollowsTheEventsAndRunsTheStatesEntries)
{
    GetConductorRegistry();
    ASSERT_TRUE(ctrlRegisterOperators());
    m_files.files["use_test_pull_fsm"] =
        "nameStateFactory = \"fsm_conductor\"\nstates {\n"
        " idle { type = \"composer_state\"\n links = [ { type = \"inst\"; state = \"pulling\" } ]\n"
        "  onEvent { lever_test__pull = \"pulling\" } }\n"
        " pulling { type = \"composer_state\"\n links = [ { type = \"inst\"; state = \"pulled\" } ]\n"
        "  onEvent { lever_test__released = \"pulled\" } }\n"
        " pulled { type = \"composer_state\"\n triggers { enter { type = \"flags\"\n recipient = \"controller\"\n"
        "  isMainPass = false\n isExcludedPass = true\n list = [\"lever_test_pulled\"] } } } }\n";
    ctrlFSM* controller = StartLever("pulled_lever", "nameFsm = \"use_test_pull_fsm\"");
    ASSERT_NE(controller, nullptr);
    fsmMACHINE* machine = controller->GetMachine();
    ASSERT_NE(machine, nullptr);
    const fsmDESC* desc = machine->GetMachineDesc();
    auto current = [&] {
        const int index = machine->GetCurrent();
        return index < 0 ? std::string("-") : std::string(desc->GetState(index).name.GetStr());
    };
    auto frame = [&] {
        gsFRAME_STATE::SetFrameTime(0.1f);
        controller->Execute();
    };
    const int pulled = fsmNameIndex(dsSTRID("lever_test_pulled"));
    propUSABLE* usable = UsableOf(m_lever);
    frame();
    EXPECT_EQ(current(), "idle");
    // Released before it was pulled: nothing.
    usable->PostEvent(dsSTRID("lever_test__released"));
    frame();
    EXPECT_EQ(current(), "idle");
    usable->PostEvent(dsSTRID("lever_test__pull"));
    frame();
    EXPECT_EQ(current(), "pulling");
    EXPECT_FALSE(controller->GetContext().GetPendingFlags().Test(uint32_t(pulled)));
    usable->PostEvent(dsSTRID("lever_test__released"));
    frame();
    EXPECT_EQ(current(), "pulled");
    EXPECT_TRUE(controller->GetContext().GetPendingFlags().Test(uint32_t(pulled)));
}

}   // namespace
