// The bleeding timer: the whole seconds it reports to the HUD as it counts
// down from a start time, the player each report names, its place among the
// "human" state types, and a restart that counts afresh.
#include "game/coop/dro_bleeding_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/body/bsm_state_registry.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/fsm_anim.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_param_types.h"
#include "engine/online/gs_player_list.h"
#include "game/coop/dro_qte.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/ps_parse.h"

namespace {

// {seconds left, player_id} of each "asBleedingTimeLeft" heard.
struct BLEEDING_REPORT {
    int seconds;
    int player;
    // Lets whole vectors of reports be compared in one EXPECT_EQ, order and length included.
    bool operator==(const BLEEDING_REPORT&) const = default;
};
// The event handler is a plain function with no fixture to write to, so the reports go to a
// global. SetUp empties it and Run takes its contents away.
std::vector<BLEEDING_REPORT> gBleedingReports;

void BleedingHeard(const dsEVENT* event)
{
    // A parameter that is missing leaves -1 here, and a wrong count or order below turns the
    // seconds into -2. No expected list holds either value, so a malformed event fails the
    // comparison instead of passing unseen.
    int seconds = -1;
    int player = -1;
    if (const dsDATA* value = event->FindParam(dsSTRID("bleedingTimeLeft")))
        value->GetInt(seconds, 1);
    if (const dsDATA* value = event->FindParam(dsSTRID("player_id")))
        value->GetInt(player, 1);
    // The two travel in this order.
    if (event->paramCount != 2 || event->params[0].name != dsSTRID("bleedingTimeLeft"))
        seconds = -2;
    gBleedingReports.push_back({seconds, player});
}

// Subscribes a recorder to the timer's event and runs timers by hand, without a state machine
// around them. The player list is emptied before and after each test, since the ids reported
// depend on the order of its entries.
class BleedingTimer : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        // The event manager may exist already. It is created only when absent, and m_ownEvents
        // makes TearDown destroy only what this fixture created.
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        m_event = dsEVENT_MGR::RegisterEventByText("asBleedingTimeLeft");
        ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(m_event, &BleedingHeard, 0));
        gBleedingReports.clear();
        gsGetPlayerList().Clear();
    }
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        // Unsubscribing needs the manager, so it comes before the Destroy below.
        dsEVENT_MGR::Unsubscribe(m_event, &BleedingHeard, 0);
        EntityTest::TearDown();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
        fsmLibrary().Clear();
    }

    // The reports of a timer of the description, entered and stepped by
    // `dt` for `steps` steps, told of `player` (none: null).
    std::vector<BLEEDING_REPORT> Run(const char* keys, entENTITY* player, float dt = 0.25f, int steps = 40)
    {
        // Declared before the timer, which is given its address, so the description is destroyed
        // after the timer.
        qteBLEEDING_TIMER_DESC desc;
        desc.Load(tvxtest::ParseSection(keys), "bleeding");
        qteBLEEDING_TIMER timer;
        timer.SetDescription(&desc);
        // The player is handed over before Enter, so it is known before the first report can go
        // out.
        if (player)
            timer.HandleEvent(fsmGetEntHolderEventId(), player);
        timer.Enter();
        // The default 40 steps of 0.25 s cover 10 s, twice the longest start time used here, so
        // the lists also show that nothing follows the 0.
        for (int i = 0; i < steps; ++i) {
            timer.Update(dt);
            timer.Poll();
        }
        std::vector<BLEEDING_REPORT> heard;
        // The swap leaves the global list empty, so the next Run in the same test starts from
        // nothing.
        heard.swap(gBleedingReports);
        return heard;
    }

    int32_t m_event = -1;
    bool m_ownEvents = false;
};

TEST_F(BleedingTimer, ReportsEachWholeSecondCountedDown)
{
    entENTITY* walker = StartEntity("entity", "walker");
    ASSERT_NE(walker, nullptr);
    // The walker is the only listed player, so each expected report carries id 0.
    gsGetPlayerList().AddEntity(walker, walker->GetSslObj(), true);
    struct CASE {
        const char* what;
        const char* keys;
        std::vector<int> seconds;
    };
    const CASE cases[] = {
        {"5 s: 5 on the first step, 0 as it runs out", "timeActive = 5.0", {5, 4, 3, 2, 1, 0}},
        {"4.5 s: nothing until 4", "timeActive = 4.5", {4, 3, 2, 1, 0}},
        {"not started on activation: nothing", "timeActive = 5.0\nisStartOnActivate = false", {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BLEEDING_REPORT> expected;
        for (int s : c.seconds)
            expected.push_back({s, 0});
        EXPECT_EQ(Run(c.keys, walker), expected);
    }
    // Steps that do not fall on whole seconds report each second once.
    const std::vector<BLEEDING_REPORT> uneven = Run("timeActive = 3.0", walker, 0.3f, 20);
    // Steps of 0.3 s take the time left from 2.1 to 1.8 and never land on 2.0, yet 2 is reported,
    // and once only. The 20 steps make 6 s, well past the end.
    EXPECT_EQ(uneven, (std::vector<BLEEDING_REPORT>{{3, 0}, {2, 0}, {1, 0}, {0, 0}}));
}

TEST_F(BleedingTimer, NamesThePlayerByItsPlaceInThePlayerList)
{
    entENTITY* first = StartEntity("entity", "first");
    entENTITY* second = StartEntity("entity", "second");
    entENTITY* stranger = StartEntity("entity", "stranger");
    ASSERT_TRUE(first && second && stranger);
    gsGetPlayerList().AddEntity(first, first->GetSslObj(), true);
    gsGetPlayerList().AddEntity(second, second->GetSslObj(), false);
    struct CASE {
        const char* what;
        entENTITY* player;
        int id;
    };
    // An unlisted entity and no entity at all both give 0, the same id as the first listed player.
    // An id of 0 therefore does not prove that the player was found; only the second row shows a
    // real lookup.
    const CASE cases[] = {
        {"the first listed player", first, 0},
        {"the second listed player", second, 1},
        {"an entity not in the list", stranger, 0},
        {"no entity handed over", nullptr, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<BLEEDING_REPORT> heard = Run("timeActive = 1.0", c.player);
        EXPECT_EQ(heard, (std::vector<BLEEDING_REPORT>{{1, c.id}, {0, c.id}}));
    }
}

TEST_F(BleedingTimer, ARestartCountsFromItsNewTime)
{
    qteBLEEDING_TIMER_DESC desc;
    desc.Load(tvxtest::ParseSection("timeActive = 2.0"), "bleeding");
    qteBLEEDING_TIMER timer;
    timer.SetDescription(&desc);
    timer.Enter();
    // Ten steps of 0.5 s make 5 s against a start time of 2 s, so the timer has run out before the
    // restart reaches it.
    for (int i = 0; i < 10; ++i)
        timer.Update(0.5f);
    // Given 3 s by its restart command, it reports 3, 2, 1, 0 again.
    TIMER_PARAM restart;
    // The 3 s travel with the command and win over the 2 s of the description, which stays
    // unchanged.
    restart.time = 3.0f;
    timer.HandleEvent(fsmGetTimerRestartEventId(), &restart);
    for (int i = 0; i < 10; ++i)
        timer.Update(0.5f);
    std::vector<int> seconds;
    for (const BLEEDING_REPORT& report : gBleedingReports)
        seconds.push_back(report.seconds);
    // One list holds both runs: 2, 1, 0 from the description's time, then 3, 2, 1, 0 from the
    // restart. The event alone starts the second count, with no new Enter.
    EXPECT_EQ(seconds, (std::vector<int>{2, 1, 0, 3, 2, 1, 0}));
}

TEST_F(BleedingTimer, ComesAfterTheMultiTapAmongTheHumanStateTypes)
{
    fsmRegisterFsmTypes();
    bfsmRegisterHumanStateTypes(bfsmHumanStateRegistry());
    ASSERT_TRUE(qteRegisterStateTypes());
    // The names are expected in the order of registration, so this pins the place of the timer
    // directly behind qte_multitap and not merely its presence.
    const std::vector<dsSTRID> human = bfsmHumanStateRegistry().KindNames();
    const auto multitap = std::find(human.begin(), human.end(), dsSTRID("qte_multitap"));
    ASSERT_NE(multitap, human.end());
    // The multi-tap could be the last entry; this stops the test before the end iterator is read.
    ASSERT_NE(multitap + 1, human.end());
    EXPECT_EQ(*(multitap + 1), dsSTRID("bleeding_timer"));
    // A description of the kind reads the timer's keys.
    fsmSTATE_DESC* made = bfsmHumanStateRegistry().CreateDesc(dsSTRID("bleeding_timer"), nullptr);
    // The new description belongs to the caller, which deletes it below. The cast shows that the
    // name leads to the timer's own description type.
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<qteBLEEDING_TIMER_DESC*>(made), nullptr);
    delete made;
}

}   // namespace
