// The weapon-list controller operators: the slot record they resolve, the
// events and notifications they send, the HUD's next weapon and the
// ammunition condition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ds/ds_param_list.h"
#include "tests/wpn/wpn_list_ctrl_test_support.h"

namespace {

using namespace wpn_test;

// Only the rifle has an entry, and it asks only for the target "right_hand", so it matches from
// whichever slot the rifle comes.
const char kBodyEvents[] = "translator {\n rifle {\n"
                           "  hand { slotNameTo = \"right_hand\"\n bodyEvents { grab = \"grab_rifle\" } }\n"
                           " }\n}\n";

class WpnCtrlOps : public WpnListCtrl {
protected:
    // An operator description of the class read from the text.
    template <class DESC>
    dsREF_PTR<DESC> Op(const std::string& text)
    {
        // The fields are read straight from the parsed section, so an operator can be tested
        // without a state machine around it.
        dsREF_PTR<DESC> desc(new DESC());
        desc->DeclareFields(Section(text), "test");
        return desc;
    }
    // The context operators run in: below the controller's host.
    void Run()
    {
        // Keys missing from m_context are looked up in m_host, where the controller publishes its
        // objects. Tests call Run() again after making a new controller, because the current
        // record belongs to the controller.
        m_context.SetParent(&m_host);
        // The controller's current record.
        m_controller->FireActionEvents({dsSTRID("holster"), dsSTRID("right_hand"), false}, "none", dsSTRING());
    }

    // Lives for the whole test, so a value set in it stays until it is cleared or replaced.
    ctrlCONTEXT m_context;
};

TEST_F(WpnCtrlOps, TheNotifiedRecordTakesTheSectionThenTheEventParametersThenTheCurrentInfo)
{
    ASSERT_NE(List({"right_hand:pistol", "back:rifle"}), nullptr);
    ASSERT_NE(Controller(), nullptr);
    Run();
    dsVECTOR_PARAM_LIST params;
    params.AddStrId(dsSTRID("slotNameFrom"), dsSTRID("back"));
    struct CASE {
        const char* section;
        bool withParams;
        const char* from;
        const char* to;
    };
    // The current record is holster to right_hand. The parameters name only the source, so the
    // second row gives back to right_hand. In the third the section's "belt" beats the parameters'
    // "back". In the last "__active_slot__" becomes the active slot, right_hand.
    const CASE cases[] = {
        {"", false, "holster", "right_hand"},
        {"", true, "back", "right_hand"},
        {"slotNameFrom = \"belt\"\n", true, "belt", "right_hand"},
        {"slotNameTo = \"back\"\n", false, "holster", "back"},
        {"slotNameFrom = \"__active_slot__\"\n slotNameTo = \"holster\"\n", false, "right_hand", "holster"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.section);
        // The rows share one context, so a row without parameters has to clear the key, or "back"
        // from an earlier row would be its source.
        if (c.withParams)
            m_context.SetValue(gCtrlKeyParamList, &params);
        else
            m_context.ClearValue(gCtrlKeyParamList);
        auto op = Op<ctrlEVENT_CB_WPNLIST>(
            std::string("recipient = \"wpn_list_ctrl\"\n event = \"wpn_list__on_throw\"\n") + c.section);
        ASSERT_TRUE(op->Execute(m_context));
        // The event only queues a request. No frame is run here, so the resolved record can still
        // be read from the queue.
        ASSERT_EQ(m_controller->GetQueue().Count(), 1);
        const WPN_LIST_EVENT_INFO& queued = m_controller->GetQueue().At(0).record;
        EXPECT_EQ(queued.slotNameFrom, dsSTRID(c.from));
        EXPECT_EQ(queued.slotNameTo, dsSTRID(c.to));
        // Empties the queue, so that the next row again finds one entry and At(0) is its own.
        m_list->Fire(wpnListEventId("reset"), nullptr);
    }
    // A recipient that is no context key: never acts.
    EXPECT_FALSE(
        Op<ctrlEVENT_CB_WPNLIST>("recipient = \"not_a_context_key_here\"\n event = \"x\"\n")->Execute(m_context));
    // Without the controller's event info nothing resolves.
    ctrlCONTEXT alone;
    EXPECT_FALSE(Op<ctrlEVENT_CB_WPNLIST>("recipient = \"wpn_list_ctrl\"\n event = \"x\"\n")->Execute(alone));
}

TEST_F(WpnCtrlOps, TheSlotEventIsTheBodyEventOfThePrefixOrTheJoinedName)
{
    SCRIPTED_MACHINE machine;
    // The rifle's entry matches the target and turns "grab" into "grab_rifle". The pistol has no
    // entry, so prefix, source and target are joined with "__" into "grab__holster__right_hand".
    for (const char* weapon : {"holster:rifle", "holster:pistol"}) {
        SCOPED_TRACE(weapon);
        ASSERT_NE(List({weapon}), nullptr);
        ASSERT_NE(Controller(kBodyEvents), nullptr);
        Run();
        // A key every context has a slot for stands for the body.
        m_context.SetValue(gCtrlKeyBody, &machine);
        machine.events.clear();
        // The event list is filled in on purpose: with a prefix given, its "never_sent" must not
        // reach the machine.
        auto op = Op<ctrlEVENT_WPNLIST>("recipient = \"body\"\n eventPrefix = \"grab\"\n"
                                        " event = [\"never_sent\"]\n");
        EXPECT_TRUE(op->Execute(m_context));
        const std::string expected =
            std::string(weapon) == "holster:rifle" ? "grab_rifle" : "grab__holster__right_hand";
        EXPECT_EQ(machine.events, EVENTS_SEEN{expected});
    }
}

TEST_F(WpnCtrlOps, TheWeaponEventReachesTheWeaponAndLeavesNoWeaponKey)
{
    ASSERT_NE(List({"holster:pistol"}), nullptr);
    ASSERT_NE(Controller(), nullptr);
    Run();
    auto op = Op<ctrlEVENT_WPNLIST_WPN>("event = [\"wpn_test_poke\"]\n");
    // The section names no slot, so the source is the current record's "holster", where the pistol
    // is. The weapon key must be gone from the context again once the operator returns.
    EXPECT_TRUE(op->Execute(m_context));
    EXPECT_EQ(m_context.Lookup(gCtrlKeyWpn), nullptr);
    // An empty source slot: nothing to send to.
    EXPECT_FALSE(Op<ctrlEVENT_WPNLIST_WPN>("slotNameFrom = \"back\"\n event = [\"x\"]\n")->Execute(m_context));
}

TEST_F(WpnCtrlOps, TheAmmunitionConditionAndTheHudsNextWeapon)
{
    ASSERT_NE(List({"right_hand:pistol", "back:rifle"}), nullptr);
    ASSERT_NE(Controller(), nullptr);
    Run();
    // Neither slot holds a weapon: "pocket" is no slot of the list and "holster" is empty. The
    // condition is true for both.
    EXPECT_TRUE(Op<ctrlWPN_AMMO>("slotName = \"pocket\"\n")->Evaluate(m_context));
    EXPECT_TRUE(Op<ctrlWPN_AMMO>("slotName = \"holster\"\n")->Evaluate(m_context));

    EXPECT_FALSE(Op<ctrlUI_WPNLIST>("event = \"uiNext\"\n")->Execute(m_context)) << "no action";
    // Counting on from the pistol in the hand, the next weapon is the rifle, so its slot "back" is
    // written into the operator's own parameters.
    auto next = Op<ctrlUI_WPNLIST>("event = \"uiNext\"\n action = \"next\"\n slotNameFrom = \"right_hand\"\n");
    EXPECT_TRUE(next->Execute(m_context));
    ASSERT_NE(next->params.Find(dsSTRID("slotName")), nullptr);
    EXPECT_EQ(next->params.Find(dsSTRID("slotName"))->AsString(), dsSTRING("back"));

    ASSERT_NE(List({"right_hand:pistol"}), nullptr);
    ASSERT_NE(Controller(), nullptr);
    Run();
    EXPECT_FALSE(Op<ctrlWPN_AMMO>("slotName = \"any\"\n")->Evaluate(m_context)) << "no take-off weapon";
    // The same operator runs again with its earlier "back" still stored. With no next weapon it
    // must still fire and overwrite the slot with an empty string, or the old slot would be
    // reported.
    EXPECT_TRUE(next->Execute(m_context)) << "fired with no next weapon";
    ASSERT_NE(next->params.Find(dsSTRID("slotName")), nullptr);
    EXPECT_TRUE(next->params.Find(dsSTRID("slotName"))->AsString().IsEmpty());
}

}   // namespace
