// The weapon-list controller: requests queued and run one per ready frame,
// the checks against the slots, the events its machine receives with their
// translation, "reset", the flag and the list's "list_changed".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/wpn/wpn_list_ctrl_test_support.h"

namespace {

using namespace wpn_test;

// Entries are tried in order, and the first one whose given slot names match decides alone, even
// when it lacks the event asked for. "later" repeats the key of "from_back" and so is never
// reached, and "anywhere" serves only a rifle that is not in "back". The pistol's "pistol_away" is
// itself a key of the rifle's first entry, which lets a change be translated twice.
const char kTranslator[] = "translator {\n"
                           " rifle {\n"
                           "  from_back { slotNameFrom = \"back\"\n"
                           "   events { switch = \"switch_rifle_back\"\n pistol_away = \"rifle_over_pistol\" } }\n"
                           "  later { slotNameFrom = \"back\"\n events { switch = \"never_this\" } }\n"
                           "  empty { }\n"
                           "  anywhere { events { throw = \"throw_rifle\" }\n bodyEvents { grab = \"grab_rifle\" } }\n"
                           " }\n"
                           " pistol {\n"
                           "  away { slotNameFrom = \"right_hand\"\n slotNameTo = \"holster\"\n"
                           "   events { change = \"pistol_away\" } }\n"
                           " }\n"
                           "}\n";

TEST_F(WpnListCtrl, TwoRequestsInOneFrameRunOnTwoReadyFramesInArrivalOrder)
{
    ASSERT_NE(List({"holster:pistol", "back:rifle"}), nullptr);
    ASSERT_NE(Controller(kTranslator), nullptr);
    Names({"switch__holster__right_hand", "switch__back__right_hand", "switch_rifle_back", "switch"});
    // Both requests are in the queue before the first frame. Each frame takes one and sends two
    // events: the action joined with its slots, then the translated action. The pistol has no
    // entry for "switch", so the plain name is sent.
    Request("on_switch", "holster", "right_hand");
    Request("on_switch", "back", "right_hand");
    EXPECT_EQ(Frame(), (EVENTS_SEEN{"switch__holster__right_hand", "switch"}));
    // The record stays current after its frame, so the machine's states can still read which slots
    // are meant.
    EXPECT_EQ(m_controller->GetEventInfo().slotNameFrom, dsSTRID("holster"));
    // The second translated for the rifle, by the first entry that matches.
    EXPECT_EQ(Frame(), (EVENTS_SEEN{"switch__back__right_hand", "switch_rifle_back"}));
    EXPECT_EQ(Frame(), EVENTS_SEEN{});
}

TEST_F(WpnListCtrl, ARequestWaitsForTheMachineAndTheListChangesOnceWhenAllIsDone)
{
    ASSERT_NE(List({"holster:pistol"}), nullptr);
    ASSERT_NE(Controller(), nullptr);
    Names({"switch__holster__right_hand", "switch"});
    // While the machine is not ready the request stays queued, and the list is not yet marked as
    // in use.
    m_machine->ready = false;
    Request("on_switch", "holster", "right_hand");
    EXPECT_EQ(Frame(), EVENTS_SEEN{});
    EXPECT_FALSE(InUse());
    m_machine->ready = true;
    EXPECT_EQ(Frame(), (EVENTS_SEEN{"switch__holster__right_hand", "switch"}));
    EXPECT_TRUE(InUse());
    // The machine performs the switch: not ready meanwhile.
    m_machine->ready = false;
    // Forgets what was recorded so far, so the count at the end covers only the time since the
    // switch began.
    m_events.Clear();
    Frame();
    Frame();
    EXPECT_TRUE(InUse());
    EXPECT_TRUE(m_events.lists.empty());
    EXPECT_EQ(m_controller->GetEventInfo().slotNameTo, dsSTRID("right_hand"));
    m_machine->ready = true;
    // Two frames are run although the work is already done, to show that the change is announced
    // once and not again on each idle frame.
    Frame();
    Frame();
    EXPECT_FALSE(InUse());
    EXPECT_EQ(m_events.lists.size(), 1u);
    EXPECT_TRUE(m_controller->GetEventInfo().slotNameFrom.IsEmpty());
}

TEST_F(WpnListCtrl, AChangeSwitchesPutsAwayOrThrowsWhatIsHeld)
{
    Names({"switch__holster__right_hand", "switch", "change__back__holster", "rifle_over_pistol", "throw__right_hand__",
           "switch__back__right_hand", "switch_rifle_back"});
    struct CASE {
        const char* what;
        std::initializer_list<const char*> weapons;
        const char* slot;
        // The events expected of each frame in turn. An empty set is a frame that sends nothing,
        // not a frame that is skipped.
        std::vector<EVENTS_SEEN> frames;
    };
    // In the put-away case "change" first becomes "pistol_away" by the pistol's entry for
    // right_hand to holster, then "rifle_over_pistol" by the rifle's entry for "back". In the
    // throw case the holster is taken, so the first frame only queues a throw and a switch, which
    // run on the next two frames.
    const CASE cases[] = {
        {"an empty hand: a switch into it", {"holster:pistol"}, "holster", {{"switch__holster__right_hand", "switch"}}},
        {"a held pistol with a free holster: put away, translated for both",
         {"right_hand:pistol", "back:rifle"},
         "back",
         {{"change__back__holster", "rifle_over_pistol"}}},
        {"a held pistol without a free holster: thrown, then the switch",
         {"right_hand:pistol", "holster:pistol"},
         "holster",
         {EVENTS_SEEN{}, {"throw__right_hand__", "throw"}, {"switch__holster__right_hand", "switch"}}},
        {"the active slot itself", {"right_hand:pistol", "back:rifle"}, "right_hand", {EVENTS_SEEN{}}},
        {"an empty slot", {"right_hand:pistol"}, "back", {EVENTS_SEEN{}}},
        {"an unknown slot", {"holster:pistol"}, "pocket", {EVENTS_SEEN{}}},
    };
    // Each case gets a new list and a new controller, so no queue or held weapon carries over.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(List(c.weapons), nullptr);
        ASSERT_NE(Controller(kTranslator), nullptr);
        Request("on_change", c.slot);
        for (size_t f = 0; f < c.frames.size(); ++f) {
            EXPECT_EQ(Frame(), c.frames[f]) << "frame " << f;
            // What the machine's states do for a throw: the hand is emptied.
            if (c.frames[f].size() == 2 && c.frames[f][0] == "throw__right_hand__") {
                // The list gets a copy, so its handlers cannot alter the controller's current
                // record through the pointer. Firing this is what lets the switch of the next
                // frame pass its check for an empty hand.
                WPN_LIST_EVENT_INFO throwing = m_controller->GetEventInfo();
                m_list->Fire(wpnListEventId("on_throw_action"), &throwing);
                EXPECT_EQ(m_list->FindSlotWeapon(dsSTRID("right_hand")), nullptr);
            }
        }
        // One frame beyond the expected ones shows that nothing was left in the queue.
        EXPECT_EQ(Frame(), EVENTS_SEEN{});
    }
}

TEST_F(WpnListCtrl, ASwitchBehindAThrowThatDidNotEmptyTheHandIsDropped)
{
    // The same weapons as in the throw case above, but here nothing fires "on_throw_action", so
    // the pistol is still in the hand when the switch has its turn.
    ASSERT_NE(List({"right_hand:pistol", "holster:pistol"}), nullptr);
    ASSERT_NE(Controller(), nullptr);
    Names({"throw__right_hand__"});
    Request("on_change", "holster");
    // The change's own frame sends nothing: the throw and the switch are
    // pushed to run next.
    EXPECT_EQ(Frame(), EVENTS_SEEN{});
    EXPECT_EQ(m_controller->GetQueue().Count(), 2);
    EXPECT_EQ(Frame(), (EVENTS_SEEN{"throw__right_hand__", "throw"}));
    // The switch is taken from the queue, finds the hand full and is dropped. It is not put back
    // to wait, so the queue ends empty.
    EXPECT_EQ(Frame(), EVENTS_SEEN{});
    EXPECT_EQ(m_controller->GetQueue().Count(), 0);
}

TEST_F(WpnListCtrl, NextAndPreviousChangeToTheCycledWeaponOrDoNothing)
{
    Names({"change__back__holster"});
    // The held pistol is the only weapon, so there is none to cycle to. Both requests are used up
    // without an event.
    ASSERT_NE(List({"right_hand:pistol"}), nullptr);
    ASSERT_NE(Controller(), nullptr);
    Request("on_next", "right_hand");
    Request("on_prev", "right_hand");
    EXPECT_EQ(Frame(), EVENTS_SEEN{});
    EXPECT_EQ(Frame(), EVENTS_SEEN{});

    ASSERT_NE(List({"right_hand:pistol", "back:rifle"}), nullptr);
    ASSERT_NE(Controller(), nullptr);
    // The next weapon after the pistol is the rifle in "back", and the holster is free. The
    // request therefore ends as a direct change to "back" would, within the same frame. Without a
    // translator the action keeps its plain name.
    Request("on_next", "right_hand");
    EXPECT_EQ(Frame(), (EVENTS_SEEN{"change__back__holster", "change"}));
    // The target is where the held pistol is put away, not the slot the rifle goes to.
    EXPECT_EQ(m_controller->GetEventInfo().slotNameTo, dsSTRID("holster"));
}

TEST_F(WpnListCtrl, TranslationTakesTheFirstMatchingEntryAndFallsBackToTheAction)
{
    ASSERT_NE(List({"back:rifle", "holster:pistol"}), nullptr);
    ASSERT_NE(Controller(kTranslator), nullptr);
    const ctrlWPN_LIST_DESC& desc = *m_controller->GetWpnDesc();
    ASSERT_NE(desc.translator.Find(dsSTRID("rifle")), nullptr);
    // The entry without keys added nothing.
    EXPECT_EQ(desc.translator.Find(dsSTRID("rifle"))->Count(), 3);
    struct CASE {
        const char* from;
        const char* to;
        const char* action;
        const char* expected;
    };
    // The second row is the telling one: "anywhere" does have a "throw", but "from_back" matches
    // first and ends the search, so the action comes back unchanged.
    const CASE cases[] = {
        {"back", "right_hand", "switch", "switch_rifle_back"},
        {"back", "right_hand", "throw", "throw"},        // the first match has no throw
        {"back", "right_hand", "change", "change"},      // nor a change
        {"holster", "right_hand", "switch", "switch"},   // the pistol's only entry needs the hand
        {"right_hand", "holster", "change", "change"},   // an empty hand: no weapon
        {"pocket", "right_hand", "switch", "switch"},    // no slot
    };
    for (const CASE& c : cases)
        EXPECT_EQ(
            std::string(m_controller->Translate({dsSTRID(c.from), dsSTRID(c.to), false}, dsSTRING(c.action)).CStr()),
            c.expected)
            << c.from << " " << c.action;

    // Body events follow the same rule of the first match but have no fallback: the result stays
    // empty, and the caller can then build its own name. "grab" does exist under "anywhere",
    // behind the entry that matches.
    WPN_EVENT_QUERY query{dsSTRID("back"), dsSTRID("right_hand"), false, dsSTRING("grab"), dsSTRID()};
    m_controller->OnGetEventInfo(&query);
    EXPECT_TRUE(query.result.IsEmpty()) << "the first matching entry has no body events";
    // Now the weapon is the pistol, whose single entry wants the source "right_hand", so no entry
    // matches at all.
    query.slotNameFrom = dsSTRID("holster");
    m_controller->OnGetEventInfo(&query);
    EXPECT_TRUE(query.result.IsEmpty());
}

TEST_F(WpnListCtrl, ResetDiscardsTheQueueAndReportsTheCurrentWeapon)
{
    ASSERT_NE(List({"holster:pistol", "back:rifle"}), nullptr);
    ASSERT_NE(Controller(), nullptr);
    Request("on_switch", "holster", "right_hand");
    Request("on_switch", "back", "right_hand");
    ASSERT_EQ(m_controller->GetQueue().Count(), 2);
    // Taken before the reset, to show that the queue is emptied but keeps its storage.
    const int32_t capacity = m_controller->GetQueue().Capacity();
    m_events.Clear();
    m_list->Fire(wpnListEventId("reset"), nullptr);
    EXPECT_EQ(m_controller->GetQueue().Count(), 0);
    EXPECT_EQ(m_controller->GetQueue().Capacity(), capacity);
    // The list's own "reset" listener, then cur_wpn_changed with the
    // current slot's weapon.
    ASSERT_EQ(m_events.args.size(), 2u);
    EXPECT_EQ(m_events.args[1].weapon, m_list->GetCurrentWeapon());
    // The two discarded requests must not run later, even though the machine is given a frame.
    EXPECT_EQ(Frame(), EVENTS_SEEN{});
}

TEST_F(WpnListCtrl, TheQueueRingGrowsAndKeepsItsOrderAcrossTheEnd)
{
    ctrlWPN_LIST::ACTION_QUEUE queue;
    // The slot name only labels the entry so that the order can be read back. DoThrow is stored
    // but not called.
    const auto action = [](const char* slot) {
        return ctrlWPN_LIST::WPN_ACTION{&ctrlWPN_LIST::DoThrow, {dsSTRID(slot), dsSTRID(), false}};
    };
    ctrlWPN_LIST::WPN_ACTION out;
    queue.PushBack(action("a"));
    queue.PushBack(action("b"));
    // Taking "a" out moves the front of the ring off its first place. The later pushes then have
    // to wrap or grow with "b" still waiting, and "front" has to land before "b".
    ASSERT_TRUE(queue.PopFront(out));
    queue.PushBack(action("c"));
    queue.PushFront(action("front"));
    queue.PushBack(action("d"));
    std::vector<std::string> order;
    while (queue.PopFront(out))
        order.emplace_back(out.record.slotNameFrom.GetStr());
    EXPECT_EQ(order, (std::vector<std::string>{"front", "b", "c", "d"}));
    EXPECT_GE(queue.Capacity(), 4);
    // An empty queue answers false, which is also what ends the loop above.
    EXPECT_FALSE(queue.PopFront(out));
}

// A server-side synchronisation class of its own mask.
class SYNC_SERVER_DESC : public propSYNCABLE_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return mask; }
    // The registration below and GetClassMask() use this same object, so a description of this
    // class reports the mask it was registered with.
    static dsCLASS_MASK mask;
};
dsCLASS_MASK SYNC_SERVER_DESC::mask;

TEST_F(WpnListCtrl, InitPublishesItsObjectsAndSubscribesTheSyncServerOnlyWhenThereIsOne)
{
    RegisterKindClass<SYNC_SERVER_DESC, propSYNCABLE>("prop_sync_server", "prop_syncable", propGetBrand(),
                                                      SYNC_SERVER_DESC::mask, &propGetKindMask(propKIND_SYNCABLE));
    // Counts by really sending the event with an empty argument and taking what Notify returns, so
    // each use also runs the handlers.
    const auto handlers = [this](const char* event) {
        WPN_EVENT_ARG arg;
        return m_list->GetListenerTable().Notify(wpnListEventId(event).GetStr(), &arg);
    };
    ASSERT_NE(List({}), nullptr);
    // Other listeners may already be on this event, so the test compares the count before and
    // after the controller is made, not a fixed number.
    const int plain = handlers("cur_wpn_changed");
    ASSERT_NE(Controller(), nullptr);
    EXPECT_EQ(handlers("cur_wpn_changed"), plain);
    EXPECT_EQ(m_host.Lookup(gCtrlKeyWpnListProp), m_list);
    EXPECT_EQ(m_host.Lookup(gCtrlKeyWpnList), &m_list->GetListenerTable());
    EXPECT_EQ(m_host.Lookup(gCtrlKeyWpnListCtrl), &m_controller->GetTable());
    // The host holds the address of the controller's own record, not a copy, so operators that
    // read this key see the request being handled.
    EXPECT_EQ(m_host.Lookup(gCtrlKeyWpnListParam), &m_controller->GetEventInfo());
    EXPECT_EQ(handlers("on_switch_action"), 1);
    EXPECT_EQ(handlers("on_throw_action"), 1);

    ASSERT_NE(List({}, " sync { type = \"prop_sync_server\" }\n"), nullptr);
    const int before = handlers("cur_wpn_changed");
    ASSERT_NE(Controller(), nullptr);
    // One handler more than before, where the owner without a sync property gained none.
    EXPECT_EQ(handlers("cur_wpn_changed"), before + 1);
}

TEST_F(WpnListCtrl, AControllerWithoutAListOrAMachineDoesNotInitialise)
{
    Derive("nobody", "entity", "properties { }\n");
    // Replaces the owner with an entity that has no weapon list, which is the only thing missing
    // in this half.
    m_owner = StartEntity("nobody", "nobody_1");
    EXPECT_EQ(Controller(), nullptr);

    ASSERT_NE(List({}), nullptr);
    // Created directly, without the description that the fixture's helper supplies. The owner has
    // a list this time and is set as the actor before Attach, so the missing machine is what makes
    // it fail.
    dsREF_PTR<ctrlWPN_LIST> bare(static_cast<ctrlWPN_LIST*>(ctrlCreateController("ctrl_wpn_list")));
    ASSERT_NE(bare.Get(), nullptr);
    bare->SetActor(m_owner);
    EXPECT_FALSE(bare->Attach(&m_host)) << "a description without a machine";
}

}   // namespace
