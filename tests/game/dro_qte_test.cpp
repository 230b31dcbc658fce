// The quick-time event state types: their registration, the balance, the
// multi-tap and the spring stepped under a recording parent, the sync
// record on a swapping stream, and a run of a description at 30 steps a
// second.
#include "game/coop/dro_qte.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/use_action_axis.h"
#include "engine/os/os_stand_in.h"
#include "game/coop/dro_qte_balk.h"
#include "game/coop/dro_qte_multitap.h"
#include "game/coop/dro_qte_run.h"
#include "game/coop/dro_qte_spring.h"
#include "tests/support/ps_parse.h"

namespace {

using NAMES = std::vector<std::string>;

// The parent of the state under test: notes every event that reaches it
// (the blend weights apart) and asks its answering states for queries.
class QTE_RECORDER final : public fsmSTATE {
public:
    QTE_RECORDER() { UseEventHook(); }
    void HandleEventId(fsmEVENT_ID eventId) override { names.push_back(eventId.GetStr()); }
    bool Query(int16_t queryType, void* result) override
    {
        // The call stands to the left of ||, so each answering state is asked even after one has
        // answered. With an empty list the answer is false, which is how a test plays a machine
        // without properties.
        bool answered = false;
        for (fsmSTATE* state : answering)
            answered = state->Query(queryType, result) || answered;
        return answered;
    }
    NAMES Take()
    {
        // The swap leaves `names` empty, so successive calls cut the events into steps. Weights
        // and values are not touched; tests read values.back() or clear the weights themselves.
        NAMES taken;
        taken.swap(names);
        return taken;
    }

    NAMES names;
    // The last block of blend weights received; a new block replaces it.
    std::vector<float> weights;
    std::vector<float> values;   // float data of the events noted
    // Not owned: the states have to outlive the queries sent through this parent.
    std::vector<fsmSTATE*> answering;

protected:
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override
    {
        // `data` is untyped, so it is cast only for ids known to carry floats. Weights and
        // fractions return early and leave no name, which keeps the per-step output out of the
        // lists that tests compare; a tap velocity leaves both its name and its value.
        if (eventId == bsmGetAnimMultiseqUpdateEventId()) {
            const auto* block = static_cast<const dsVECTOR<float>*>(data);
            weights.assign(block->begin(), block->end());
            return;
        }
        if (eventId == fsmGetAnimSetFractionEventId()) {
            values.push_back(*static_cast<const float*>(data));
            return;
        }
        names.push_back(eventId.GetStr());
        if (eventId == qteEventId(qteEVENT::MULTITAP_TAP_VELOCITY))
            values.push_back(*static_cast<const float*>(data));
    }
};

// A state of `kind` with its description read from `keys`, under a
// recorder.
template <class STATE, class DESC>
struct QTE_RIG {
    // The state keeps pointers to the description and the parent inside this same object, so a rig
    // must stay where it was built.
    explicit QTE_RIG(const char* keys)
    {
        desc.Load(tvxtest::ParseSection(keys), "qte");
        state.SetDescription(&desc);
        state.SetParent(&parent);
    }
    // Members are destroyed in reverse order, the parent first. Detaching it here keeps the state
    // from pointing at a destroyed parent while it is destroyed in turn.
    ~QTE_RIG() { state.SetParent(nullptr); }
    DESC desc;
    STATE state;
    QTE_RECORDER parent;
};

class Qte : public ::testing::Test {
protected:
    // The library is shared by the whole process, so it is emptied to keep one test's
    // registrations out of the next.
    void TearDown() override { fsmLibrary().Clear(); }
};

// --- registration ----------------------------------------------------------------------------

TEST_F(Qte, RegistrationFillsHumanAndTheQteRegistryOnceEach)
{
    // The base and human kinds go in first; the qte kinds are then appended to the human registry,
    // which the order checks below rely on.
    fsmRegisterFsmTypes();
    bfsmRegisterHumanStateTypes(bfsmHumanStateRegistry());
    ASSERT_TRUE(qteRegisterStateTypes());
    const int once = bfsmHumanStateRegistry().KindCount();
    ASSERT_TRUE(qteRegisterStateTypes());   // again: the later callbacks, one entry each
    EXPECT_EQ(bfsmHumanStateRegistry().KindCount(), once);
    const std::vector<dsSTRID> human = bfsmHumanStateRegistry().KindNames();
    const auto balk = std::find(human.begin(), human.end(), dsSTRID("qte_balk"));
    ASSERT_NE(balk, human.end());
    // Guards the two reads at balk + 1 and balk + 2, which would otherwise run past the end of the
    // list.
    ASSERT_GE(std::distance(balk, human.end()), 3);
    EXPECT_EQ(*(balk + 1), dsSTRID("qte_balk_props"));
    EXPECT_EQ(*(balk + 2), dsSTRID("qte_multitap"));
    EXPECT_GE(std::distance(human.begin(), balk), bfsmCOMMON_STATE_TYPE_COUNT + 2);

    const std::vector<dsSTRID> qte = qteRegistry().KindNames();
    // The list is compared by index, so order counts as well as content. The spring and the skip
    // state are found here, while the balance and the multi-tap belong to "human"; a description
    // has to name the matching factory.
    const NAMES expected{"base",      "anim",    "timer",  "prop_list",  "fsm_holder",
                         "container", "esender", "logger", "qte_spring", "qte_skip_sync"};
    ASSERT_EQ(qte.size(), expected.size());
    for (size_t i = 0; i < qte.size(); ++i)
        EXPECT_STREQ(qte[i].GetStr(), expected[i].c_str());
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("qte")), &qteRegistry());
    for (const osSTAND_IN* stand = osFirstStandIn(); stand; stand = stand->Next())
        EXPECT_STRNE(stand->Name(), "qteRegister");
}

TEST_F(Qte, KindsShareOneTableAndAnswerTheUpdateQueryWithTheirRecord)
{
    qteBALK_DESC one;
    qteBALK_DESC two;
    // The same pointer is expected, not just equal content: the event table belongs to the kind
    // and not to each description.
    EXPECT_EQ(one.GetEventMap(), two.GetEventMap());
    // The balance and the spring answer the same update-collection query.
    qteBALK_STATE balk;
    balk.SetDescription(&one);
    balk.SetMotion(0.25f, -0.5f);
    qteSPRING_DESC springDesc;
    qteSPRING_STATE spring;
    spring.SetDescription(&springDesc);
    spring.SetMotion(1.5f, 2.0f);
    struct CASE {
        fsmSTATE* state;
        float position;
        float velocity;
    } const cases[] = {{&balk, 0.25f, -0.5f}, {&spring, 1.5f, 2.0f}};
    for (const CASE& c : cases) {
        // Both kinds fill the same record type, with the balance putting its tilt in `position`.
        // No Enter and no parent are needed to collect it.
        const std::unique_ptr<fsmSYNC_RECORD> record = fsmCollectUpdate(*c.state);
        const auto* sync = dynamic_cast<const qteSYNC_STATE*>(record.get());
        ASSERT_NE(sync, nullptr);
        EXPECT_EQ(sync->position, c.position);
        EXPECT_EQ(sync->velocity, c.velocity);
        // The empty record made for reading must be of the type that was collected, or one side
        // could not read what the other wrote.
        EXPECT_NE(dynamic_cast<qteSYNC_STATE*>(c.state->CreateUpdateRecord().get()), nullptr);
    }
}

// --- the record ----------------------------------------------------------------------------

TEST_F(Qte, TheRecordKeepsItsBitsThroughASwappingStreamAndRefusesNonFinite)
{
    // The values are chosen for their bits: a tiny number, a negative zero and 1.1 (0x3f8ccccd)
    // must come through exactly. The last two cases put the bad number once in the position and
    // once in the velocity.
    struct CASE {
        float position;
        float velocity;
        bool swap;
        bool readable;
    } const cases[] = {
        {0.375f, -0.125f, false, true},
        {-1.0f, 1e-30f, true, true},
        {std::bit_cast<float>(0x3f8ccccdu), -0.0f, true, true},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, true, false},
        {0.5f, std::numeric_limits<float>::infinity(), false, false},
    };
    for (const CASE& c : cases) {
        ds::BIT_STREAM out(64);
        out.SetByteSwap(c.swap);
        qteSYNC_STATE sent;
        sent.position = c.position;
        sent.velocity = c.velocity;
        sent.Write(out);
        // Two floats of four bytes each. This holds for the NaN and infinity cases too: Write
        // refuses nothing, the check is made in Read.
        ASSERT_EQ(out.GetByteSize(), 8u);
        if (c.swap) {
            // The wire holds the other byte order.
            uint32_t first = 0;
            std::memcpy(&first, out.GetData(), 4);
            // For 0x3f8ccccd the first four bytes, loaded in this machine's order, give
            // 0xcdcc8c3f.
            EXPECT_EQ(first, __builtin_bswap32(std::bit_cast<uint32_t>(c.position)));
        }
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        in.SetByteSwap(c.swap);
        qteSYNC_STATE read;
        // Marker values: a refused read must leave both alone. In the case of 0.5 with an infinite
        // velocity the position is fine by itself and still must not be stored, so both numbers
        // have to be checked before either is kept.
        read.position = 7.0f;
        read.velocity = 8.0f;
        QTE_RECORDER owner;
        EXPECT_EQ(read.Read(in, owner), c.readable) << c.position << " " << c.velocity;
        if (c.readable) {
            // Compared as bits because == would take -0.0 for 0.0.
            EXPECT_EQ(std::bit_cast<uint32_t>(read.position), std::bit_cast<uint32_t>(c.position));
            EXPECT_EQ(std::bit_cast<uint32_t>(read.velocity), std::bit_cast<uint32_t>(c.velocity));
        } else {
            EXPECT_EQ(read.position, 7.0f);
            EXPECT_EQ(read.velocity, 8.0f);
        }
    }
    // A truncated record reads nothing.
    const uint8_t half[4] = {1, 2, 3, 4};
    ds::BIT_STREAM in(half, sizeof half);
    qteSYNC_STATE read;
    QTE_RECORDER owner;
    EXPECT_FALSE(read.Read(in, owner));
}

TEST_F(Qte, SkipSyncAnswersOnlyWhereTheStateIs)
{
    qteSKIP_SYNC_DESC desc;
    qteSKIP_SYNC_STATE skip;
    skip.SetDescription(&desc);
    QTE_RECORDER machine;
    // The question travels as a query to the machine, here the recorder, which passes it on to its
    // answering states. With none listed the answer is no.
    EXPECT_FALSE(fsmSkipsSync(machine));
    machine.answering.push_back(&skip);
    EXPECT_TRUE(fsmSkipsSync(machine));
}

// --- balance -------------------------------------------------------------------------------

using BALK_RIG = QTE_RIG<qteBALK_STATE, qteBALK_DESC>;

struct BALK_WITH_PROPS : BALK_RIG {
    // The balance itself gets an empty description; `keys` goes to the props state, which the
    // balance reaches by a query through its parent. The props state is therefore listed and
    // entered before the balance is. The events raised on entering are dropped, so a test begins
    // with an empty list.
    explicit BALK_WITH_PROPS(const char* keys) : BALK_RIG("")
    {
        props.Load(tvxtest::ParseSection(keys), "props");
        propsState.SetDescription(&props);
        parent.answering.push_back(&propsState);
        propsState.Enter();
        state.Enter();
        parent.Take();
    }
    qteBALK_PROPS_DESC props;
    qteBALK_PROPS_STATE propsState;
};

TEST_F(Qte, BalanceWeightsFollowTheTilt)
{
    // The five weights run from the minimum side through upright to the maximum side. They are not
    // evenly spaced over the tilt: even spacing would split 0.375 as 0.25 and 0.75, while equal
    // halves are expected, as with a fourth pose at 0.75.
    struct CASE {
        float tilt;
        std::vector<float> weights;
    } const cases[] = {
        {0.0f, {0, 0, 1, 0, 0}},
        {-1.0f, {1, 0, 0, 0, 0}},
        {0.375f, {0, 0, 0.5f, 0.5f, 0}},
        {1.0f, {0, 0, 0, 0, 1}},
    };
    for (const CASE& c : cases) {
        BALK_WITH_PROPS rig("");
        // While running, a step would first move the tilt and so change the weights under test.
        rig.state.OnOff();   // frozen: the weights of the tilt set
        rig.state.SetMotion(c.tilt, 0.0f);
        rig.state.Update(0.1f);
        ASSERT_EQ(rig.parent.weights.size(), 5u);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(rig.parent.weights[i], c.weights[i], 1e-6f) << c.tilt << " weight " << i;
        EXPECT_NEAR(rig.state.Balance().tilt, c.tilt, 1e-6f);
    }
}

TEST_F(Qte, BalanceOvershootEndsAtTheSideOnceAndResetLeavesIt)
{
    // With coefForceTilt at 0 the lean adds nothing, so only the set velocity moves the tilt. A
    // step at 5 a second covers 0.5 and would take 0.95 to 1.45; it is held at 1 and the velocity
    // is dropped.
    BALK_WITH_PROPS rig("velMax = 10; tiltThresholdFall = 0.1; coefForceTilt = 0");
    rig.state.SetMotion(0.95f, 5.0f);
    rig.state.Update(0.1f);
    EXPECT_EQ(rig.state.Balance().tilt, 1.0f);
    EXPECT_EQ(rig.state.Balance().velocity, 0.0f);
    EXPECT_EQ(rig.parent.Take(), (NAMES{"qte_balk__balance_max"}));
    // The tilt is still at the side, but the event marks the change of zone and not the stay in
    // it.
    rig.state.Update(0.1f);
    EXPECT_TRUE(rig.parent.Take().empty());

    // Reset on the maximum side: off first, then the fresh values.
    rig.state.Reset();
    EXPECT_EQ(rig.parent.Take(), (NAMES{"qte_balk__balance_off"}));
    EXPECT_EQ(rig.state.Balance().tilt, 0.0f);
    // Only the size of the fresh velocity is fixed, so the sign is taken off before comparing.
    EXPECT_NEAR(std::fabs(rig.state.Balance().velocity), 0.1f, 1e-6f);
    // Inside, a reset raises nothing.
    rig.state.Reset();
    EXPECT_TRUE(rig.parent.Take().empty());
}

TEST_F(Qte, BalanceUprightBandAndInputs)
{
    // The lean is off, and a falloff coefficient of 1 leaves the velocity whole: the 2 set here is
    // still 2 when the input is added a step later.
    BALK_WITH_PROPS rig("velMax = 10; tiltThresholdUp = 0.2; coefForceTilt = 0; coefVelFalloff = 1");
    rig.state.SetMotion(0.1f, 2.0f);
    rig.state.Update(0.1f);   // 0.1 -> 0.3
    EXPECT_EQ(rig.parent.Take(), (NAMES{"qte_balk__up_off"}));
    // The input acts as an acceleration, -40 x 0.1 = -4 on the velocity of this step, and is
    // handed over by pointer as event data.
    float back = -40.0f;
    rig.state.OnInput(&back);
    rig.state.Update(0.1f);   // velocity 2 - 4 = -2: 0.3 -> 0.1
    EXPECT_NEAR(rig.state.Balance().tilt, 0.1f, 1e-5f);
    EXPECT_EQ(rig.parent.Take(), (NAMES{"qte_balk__up_on"}));
    EXPECT_NEAR(rig.state.Balance().calmTimer, 1.0f, 1e-6f);
    // Off: the tilt freezes, the weights still go out.
    rig.state.OnOff();
    // Cleared so that the five weights found afterwards must come from the step made while off.
    rig.parent.weights.clear();
    rig.state.Update(0.1f);
    EXPECT_NEAR(rig.state.Balance().tilt, 0.1f, 1e-5f);
    EXPECT_EQ(rig.parent.weights.size(), 5u);
}

TEST_F(Qte, BalanceWithoutPropsMovesNothingAndClientModeFollowsVelocity)
{
    // This rig has no answering state, so the query for the properties fails. A step of 0.5 at 0.4
    // a second would otherwise bring the tilt to 0.7, and the hit would start its timer.
    BALK_RIG bare("");
    bare.state.Enter();
    bare.state.SetMotion(0.5f, 0.4f);
    bare.state.Update(0.5f);
    EXPECT_EQ(bare.state.Balance().tilt, 0.5f);
    bfsmHIT_RECORD hit;
    bare.state.OnHit(&hit);
    EXPECT_EQ(bare.state.Balance().hitTimer, 0.0f);

    // Client mode: the velocity alone, beyond the side, no zone events.
    BALK_WITH_PROPS rig("tiltThresholdFall = 0.1");
    rig.state.OnClientStart();
    qteSYNC_STATE record;
    // 0.9 + 1 x 0.5 = 1.4: the clamp at 1 seen above does not apply to a client, nor does the
    // threshold raise an event, since the host decides about the zones.
    record.position = 0.9f;
    record.velocity = 1.0f;
    rig.state.OnSyncUpdate(&record);
    rig.state.Update(0.5f);
    EXPECT_NEAR(rig.state.Balance().tilt, 1.4f, 1e-5f);
    EXPECT_TRUE(rig.parent.Take().empty());
    // A record that is not finite is refused: the state keeps its last one.
    record.position = std::numeric_limits<float>::quiet_NaN();
    rig.state.OnSyncUpdate(&record);
    EXPECT_NEAR(rig.state.Balance().tilt, 1.4f, 1e-5f);
    rig.state.OnClientStop();
    EXPECT_FALSE(rig.state.IsClient());
}

// --- multi-tap -----------------------------------------------------------------------------

using TAP_RIG = QTE_RIG<qteMULTITAP_STATE, qteMULTITAP_DESC>;

TEST_F(Qte, MultitapStartsOnTheStepAfterTheFirstTapAndEndsOnALongGap)
{
    // The times are sums of powers of two, so 0.25 + 0.25 is exactly 0.5 and the comparisons at
    // the limit are not blurred by rounding.
    TAP_RIG rig("maxTapInterval = 0.5; minTapInterval = 0.125");
    rig.state.Enter();
    rig.state.OnTap();
    EXPECT_EQ(rig.state.Phase(), qteMULTITAP_STATE::WARMUP);
    EXPECT_TRUE(rig.parent.Take().empty());   // the first tap reports no velocity
    rig.state.Update(0.25f);
    EXPECT_EQ(rig.parent.Take(), (NAMES{"qte_multitap__start"}));
    rig.state.Update(0.25f);
    rig.state.OnTap();   // exactly maxTapInterval after the first: velocity 0, still running
    EXPECT_EQ(rig.parent.Take(), (NAMES{"qte_multitap__tap_velocity"}));
    EXPECT_EQ(rig.parent.values.back(), 0.0f);
    rig.state.Update(0.25f);
    rig.state.OnTap();   // 0.25 later: half way from min to max
    // The velocity falls from 1 at the shortest gap to 0 at the longest: (0.5 - 0.25) / (0.5 -
    // 0.125) = 2/3. Take does not clear the values, hence back().
    EXPECT_NEAR(rig.parent.values.back(), 2.0f / 3.0f, 1e-5f);
    rig.state.Update(0.5f);
    EXPECT_EQ(rig.state.Phase(), qteMULTITAP_STATE::RUNNING);   // a gap of exactly the maximum
    rig.parent.Take();
    // The gap grows to 0.75, over the limit of 0.5, and only now is the end raised.
    rig.state.Update(0.25f);
    EXPECT_EQ(rig.parent.Take(), (NAMES{"qte_multitap__end"}));
    EXPECT_EQ(rig.state.Phase(), qteMULTITAP_STATE::IDLE);
}

TEST_F(Qte, MultitapCountReportsOnceAndOffStillCounts)
{
    TAP_RIG rig("countTap = 3");
    rig.state.Enter();
    int reached = 0;
    // Five taps against a count of three: the third reports, and the two after it must neither
    // report again nor take the count below 0.
    for (int i = 0; i < 5; ++i) {
        rig.state.OnTap();
        rig.state.Update(0.1f);
        for (const std::string& name : rig.parent.Take())
            reached += name == "qte_multitap__tap_count_reached";
    }
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(rig.state.TapsLeft(), 0);

    // Off: the taps still count down; on from off alone gives a fresh count.
    rig.state.OnOff();
    rig.state.OnOn();
    EXPECT_EQ(rig.state.TapsLeft(), 3);
    rig.state.OnOff();
    for (int i = 0; i < 3; ++i)
        rig.state.OnTap();
    // The list is complete: while off, the taps raise neither a start nor a velocity, only the
    // count that was reached.
    EXPECT_EQ(rig.parent.Take(), (NAMES{"qte_multitap__tap_count_reached"}));
    EXPECT_EQ(rig.state.Phase(), qteMULTITAP_STATE::OFF);
    // A warm-up whose gap grows too long goes idle silently.
    TAP_RIG warm("timeWarmup = 1; maxTapInterval = 0.3");
    warm.state.Enter();
    warm.state.OnTap();
    warm.state.OnOn();   // on while warming up changes nothing
    warm.state.Update(0.5f);
    EXPECT_EQ(warm.state.Phase(), qteMULTITAP_STATE::IDLE);
    EXPECT_TRUE(warm.parent.Take().empty());
}

// --- spring --------------------------------------------------------------------------------

using SPRING_RIG = QTE_RIG<qteSPRING_STATE, qteSPRING_DESC>;

TEST_F(Qte, SpringSettingsTakeMissingKeysFromCommonAndSkipOtherNames)
{
    SPRING_RIG rig("settings { COMMON { velMax = 2; posMax = 3; isCycled = true; posStart = 0.5 }"
                   " TAP { forceMax = 5 } OTHER { velMax = 9 } }");
    const qteSPRING_SETTINGS* common = rig.desc.Settings(qteSPRING_MODE::COMMON);
    const qteSPRING_SETTINGS* tap = rig.desc.Settings(qteSPRING_MODE::TAP);
    ASSERT_NE(common, nullptr);
    ASSERT_NE(tap, nullptr);
    // COMMON and TAP only: OTHER names no mode and is dropped with its keys.
    EXPECT_EQ(rig.desc.settings.size(), 2u);
    // A mode without a section gives null and not the common settings, so a caller has to handle
    // null.
    EXPECT_EQ(rig.desc.Settings(qteSPRING_MODE::AI), nullptr);
    EXPECT_EQ(common->posStart, 0.5f);
    EXPECT_EQ(common->velMax, 2.0f);   // the other section's key went nowhere
    EXPECT_EQ(tap->forceMax, 5.0f);
    EXPECT_EQ(tap->velMax, 2.0f);
    EXPECT_EQ(tap->posMax, 3.0f);
    EXPECT_TRUE(tap->isCycled);
    // `keys` lists what the section itself wrote, not the values filled in from COMMON.
    EXPECT_EQ(tap->keys, (std::vector<std::string>{"forceMax"}));
}

TEST_F(Qte, SpringBoundsAndDelays)
{
    // The first step raises one bound event; a delay of 0 follows it in
    // the same step; the delay comes once.
    SPRING_RIG rig("settings { COMMON { velMax = 1; boundMin = 0.1 } }");
    rig.state.Enter();
    EXPECT_EQ(rig.parent.Take(), (NAMES{"anim_manual__set_on"}));
    // The lists are compared in order: bound first, then its delay, then the velocity zone.
    rig.state.Update(0.1f);
    EXPECT_EQ(rig.parent.Take(),
              (NAMES{"qte_spring__bound_min", "qte_spring__bound_min_delay", "qte_spring__vel_threshold_higher"}));
    rig.state.Update(0.1f);
    EXPECT_TRUE(rig.parent.Take().empty());
    // The delay on start only: a later return to the minimum raises the
    // delay event at once.
    SPRING_RIG once("settings { COMMON { velMax = 1; posMax = 2; boundMin = 0.1; timeBoundMinDelay = 1;"
                    " isBoundMinDelayOnStartOnly = true } }");
    once.state.Enter();
    once.parent.Take();
    once.state.Update(0.1f);
    EXPECT_EQ(once.parent.Take(), (NAMES{"qte_spring__bound_min", "qte_spring__vel_threshold_higher"}));
    // SetMotion raises nothing itself; the zone change is found in the next Update. The velocity
    // zone stays the same here, so its event does not come back.
    once.state.SetMotion(0.5f, 0.0f);
    once.state.Update(0.1f);
    EXPECT_EQ(once.parent.Take(), (NAMES{"qte_spring__bound_middle"}));
    once.state.SetMotion(0.05f, 0.0f);
    once.state.Update(0.1f);
    EXPECT_EQ(once.parent.Take(), (NAMES{"qte_spring__bound_min", "qte_spring__bound_min_delay"}));
    // Pushed to the maximum by the AI force, with a delay there.
    SPRING_RIG ai("settings { COMMON { velMax = 10; forceMax = 100; timeBoundMaxDelay = 0.15; posStart = 0.5 } }");
    ai.state.Enter();
    ai.state.OnAiOn();
    ai.state.OnForceOn();   // ignored in AI mode
    EXPECT_EQ(ai.state.Mode(), qteSPRING_MODE::AI);
    ai.parent.Take();
    // The force drives the spring from 0.5 to the maximum, which is 1 where no posMax is given,
    // and it stops there.
    ai.state.Update(0.1f);
    EXPECT_EQ(ai.state.Position(), 1.0f);
    // Stopped at the end: a speed of 0 is at the margin of 0, the higher zone.
    EXPECT_EQ(ai.parent.Take(), (NAMES{"qte_spring__bound_max", "qte_spring__vel_threshold_higher"}));
    // The step that reached the maximum counts towards the delay: 0.1 + 0.1 = 0.2 passes 0.15,
    // where the second step alone would not.
    ai.state.Update(0.1f);
    EXPECT_EQ(ai.parent.Take(), (NAMES{"qte_spring__bound_max_delay"}));
    useAXIS_TWIST twist{10.0f, 1.0f};
    ai.state.OnTwist(&twist);   // a twist leaves AI mode
    EXPECT_EQ(ai.state.Mode(), qteSPRING_MODE::TWIST);
}

TEST_F(Qte, SpringOutputVelocityLimitAndTap)
{
    // Cycling keeps the part above the next lower whole number, so -0.25 becomes 0.75 and not
    // -0.25 or 0.25. Without it the position goes out as it is.
    struct CASE {
        float position;
        bool cycled;
        float output;
    } const cases[] = {{2.25f, true, 0.25f}, {-0.25f, true, 0.75f}, {2.25f, false, 2.25f}};
    for (const CASE& c : cases)
        EXPECT_NEAR(qteSPRING_STATE::CycledOutput(c.position, c.cycled), c.output, 1e-6f) << c.position;

    // The default velMax of 0: nothing ever moves.
    SPRING_RIG still("settings { COMMON { posStart = 0.5; forceDamp = 50 } }");
    still.state.Enter();
    for (int i = 0; i < 10; ++i)
        still.state.Update(0.1f);
    EXPECT_EQ(still.state.Position(), 0.5f);

    // Holding the tap with no energy lets the force fade; letting go zeroes it.
    SPRING_RIG tap("settings { COMMON { velMax = 1; forceMax = 4; coefForceFadein = 10; coefForceFadeout = 1;"
                   " energyMax = 0.1; energyConsumeRate = 1 } }");
    tap.state.Enter();
    tap.state.OnForceOn();
    tap.state.Update(0.05f);
    EXPECT_NEAR(tap.state.InputForce(), 0.5f, 1e-5f);
    tap.state.Update(0.1f);   // the energy runs out: the force fades
    EXPECT_NEAR(tap.state.InputForce(), 0.4f, 1e-5f);
    tap.state.OnForceOff();
    EXPECT_EQ(tap.state.InputForce(), 0.0f);

    // Client mode follows the record's velocity; the output goes out.
    SPRING_RIG client("settings { COMMON { velMax = 1; posMax = 5 } }");
    client.state.Enter();
    client.state.OnClientOn();
    qteSYNC_STATE record;
    // The received velocity of 2 is above velMax 1 and is still followed in full: 1 + 2 x 0.5 = 2.
    // The limit binds the spring's own simulation, not a client. Normalised over posMax that is 2
    // / 5 = 0.4.
    record.position = 1.0f;
    record.velocity = 2.0f;
    client.state.OnSyncUpdate(&record);
    client.state.Update(0.5f);
    EXPECT_NEAR(client.state.Position(), 2.0f, 1e-6f);
    ASSERT_FALSE(client.parent.values.empty());
    EXPECT_NEAR(client.parent.values.back(), 2.0f, 1e-6f);
    qteSPRING_PROGRESS progress;
    ASSERT_TRUE(client.state.Ask(progress));
    EXPECT_NEAR(progress.normalised, 0.4f, 1e-6f);
}

TEST_F(Qte, SpringTwistForceAndTheAdditionalReceiver)
{
    SPRING_RIG rig("settings { COMMON { velMax = 1; posMax = 2 } TWIST { forceMax = 4; twistPowerMin = 0.5;"
                   " twistAngularVelMin = 1; twistAngularVelMax = 10; twistAngularVelCoef = 0.1 } }");
    QTE_RECORDER other;
    // Set before Enter so that the receiver also gets the event raised on entering.
    rig.state.OnReceiver(&other);
    rig.state.Enter();
    EXPECT_EQ(other.Take(), (NAMES{"anim_manual__set_on"}));
    EXPECT_EQ(rig.parent.Take(), (NAMES{"anim_manual__set_on"}));
    // The cases build on each other: a twist gives an absolute angle, and the speed is the
    // previous angle less the new one over the step of 0.1 seconds. From 10 to 9.5 that is 5 a
    // second, so reordering the rows changes the expected forces.
    struct CASE {
        float angle;
        float power;
        float force;
    } const cases[] = {
        {10.0f, 1.0f, 0.0f},   // from 0: -100 a second, below the counted range
        {9.5f, 1.0f, 2.0f},    // 5 a second: 0.1 x 4 x 5
        {9.0f, 0.25f, 0.0f},   // too weak
        {8.0f, 1.0f, 0.0f},    // 10 a second: the upper end is not counted
    };
    for (const CASE& c : cases) {
        useAXIS_TWIST twist{c.angle, c.power};
        rig.state.OnTwist(&twist);
        rig.state.Update(0.1f);
        EXPECT_NEAR(rig.state.InputForce(), c.force, 1e-4f) << c.angle;
    }
    EXPECT_EQ(rig.state.Mode(), qteSPRING_MODE::TWIST);
    // The receiver hears what the machine hears; none set, it hears nothing more.
    EXPECT_EQ(other.Take(), rig.parent.Take());
    // Taken away before Exit, so the closing event reaches the parent alone.
    rig.state.OnReceiver(nullptr);
    rig.state.Exit();
    EXPECT_TRUE(other.Take().empty());
    EXPECT_EQ(rig.parent.Take(), (NAMES{"anim_manual__set_off"}));
}

// --- a run of a description ----------------------------------------------------------------

TEST_F(Qte, ARunOfAMultitapDescriptionReportsTheStartAndTheCountOnce)
{
    // Four taps, 0.2 seconds apart, go one past the count of three, to show that it is reported
    // once. The last falls at 0.6, which leaves 0.9 seconds of the run for the gap to grow too
    // long and raise the end.
    const psSECTION desc = tvxtest::ParseSection(
        "nameStateFactory = \"human\"\nstates { UNDEF { type = \"qte_multitap\"; countTap = 3 } }\n");
    std::vector<qteRUN_EVENT> events;
    for (int i = 0; i < 4; ++i)
        events.push_back({0.2f * float(i), "qte_multitap__tap"});
    std::vector<qteRUN_LINE> raised;
    std::string error;
    ASSERT_TRUE(qteRunDescription(desc, events, 1.5f, raised, error)) << error;
    NAMES names;
    // Tap velocities come with the later taps and would only clutter the sequence under test.
    for (const qteRUN_LINE& line : raised)
        if (line.name != "qte_multitap__tap_velocity")
            names.push_back(line.name);
    EXPECT_EQ(names, (NAMES{"qte_multitap__start", "qte_multitap__tap_count_reached", "qte_multitap__end"}));
    ASSERT_FALSE(raised.empty());
    // The tap at time 0 is in before the first step, so that step raises the start and stamps it
    // with the time of one step.
    EXPECT_NEAR(raised.front().time, qteRUN_STEP, 1e-4f);

    qteRUN_EVENT event;
    EXPECT_TRUE(qteParseRunEvent("qte_multitap__tap@0.25", event));
    EXPECT_EQ(event.name, "qte_multitap__tap");
    EXPECT_NEAR(event.time, 0.25f, 1e-6f);
    // In turn: no separator, no name, no time, no number, a negative time and a NaN. The last
    // needs a check of its own, since NaN < 0 is false.
    for (const char* bad : {"tap", "@1", "tap@", "tap@x", "tap@-1", "tap@nan"})
        EXPECT_FALSE(qteParseRunEvent(bad, event)) << bad;
}

}   // namespace
