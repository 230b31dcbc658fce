// The holder states: the base keeps an interaction another state installed,
// the line holder's limit and margin events, and the position record.
#include "engine/body/bsm_holders.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_part_set.h"
#include "engine/fsm/ctrl_context.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

// The line runs from x = 0 to x = 10 and every probe sits 3 off it in y, so the bits must follow
// the position along the line alone. Bit 1 marks the begin limit, 2 the end limit, 4 the stretch
// between the margins, and 8 accompanies either limit.
TEST(BsmLineInteraction, LimitBitsAlongTheLine)
{
    // The margins differ, 1 at the begin and 2 at the end, so swapping them would show: x = 1 and
    // x = 8 are the inner edges, and both still count as at the limit.
    const bfsmLINE_INTERACTION line({0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, true, 1.0f, 2.0f);
    struct CASE {
        float x;
        uint32_t bits;
    } const cases[] = {{-1.0f, 1 | 8}, {1.0f, 1 | 8}, {5.0f, 4}, {8.0f, 2 | 8}, {12.0f, 2 | 8}};
    for (const CASE& c : cases)
        EXPECT_EQ(line.GetLimitBits({c.x, 3.0f, 0.0f}), c.bits) << c.x;
    // Place clamps along the line and drops the offset across it: (12, 3, 0) becomes the end point
    // (10, 0, 0).
    const m3dV placed = line.Place({12.0f, 3.0f, 0.0f});
    EXPECT_FLOAT_EQ(placed.x, 10.0f);
    EXPECT_FLOAT_EQ(placed.y, 0.0f);
}

// Wires a line holder by hand to the records it reads and writes. The state is declared after the
// machine, context, data, mover and description it is given pointers to, so it is destroyed before
// them; keep that order.
class BsmLineHld : public ::testing::Test {
protected:
    void SetUp() override
    {
        // On the 0 to 10 line these margins put the begin limit at x up to 1 and the end limit
        // from x = 9, which is why the tests use 0.5, 5 and 9.5.
        desc.marginBegin = 1.0f;
        desc.marginEnd = 1.0f;
        desc.eventLimBegin = dsSTRID("test__at_begin");
        desc.eventLimEnd = dsSTRID("test__at_end");
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        state.SetBodyData(&data);
        state.SetMover(&mover);
        begin.SetPosition({0.0f, 0.0f, 0.0f});
        end.SetPosition({10.0f, 0.0f, 0.0f});
    }
    void TearDown() override { fsmReleaseEventMaps(); }
    // Only writes the body record the state was given; nothing is raised until the next Poll.
    void At(float x) { data.move.position = m3dV{x, 0.0f, 0.0f}; }

public:
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    bfsmMOVER mover{dsSHARED_PTR<bfsmPART_SET>()};
    bfsmLINE_HLD_DESC desc;
    bfsmLINE_HLD_STATE state;
    gsOBJ_PATH begin;
    gsOBJ_PATH end;
};

TEST_F(BsmLineHld, AnUnresolvedEndInstallsNothingAndRaisesNothing)
{
    state.SetPlacements(begin, gsOBJ_PATH());
    state.Enter();
    EXPECT_EQ(mover.interaction, nullptr);
    // x = 0 is the begin point itself, where a resolved line would report its begin limit, so the
    // empty event list shows the missing end silences the holder altogether.
    At(0.0f);
    EXPECT_FALSE(state.Poll());
    EXPECT_TRUE(machine.events.empty());
}

TEST_F(BsmLineHld, TheLimitsAndTheMarginSide)
{
    state.SetPlacements(begin, end);
    state.Enter();
    ASSERT_NE(mover.interaction, nullptr);
    At(5.0f);
    EXPECT_FALSE(state.Poll());
    // The second Poll at the same place adds nothing: the margin event comes when the side
    // changes, not on each call. Poll's result is false although the first call raised that event,
    // so it answers for the limits only.
    EXPECT_FALSE(state.Poll());
    EXPECT_EQ(machine.events, std::vector<std::string>{"line_hld__inside_margin"});
    machine.events.clear();
    At(9.5f);
    EXPECT_TRUE(state.Poll());
    // 9.5 lies past 10 - 1 = 9. The vector comparison fixes the order too: the limit's event comes
    // before the margin's.
    EXPECT_EQ(machine.events, (std::vector<std::string>{"test__at_end", "line_hld__outside_margin"}));
}

TEST_F(BsmLineHld, WithCheckDirTheStartLimitWantsTheFacingAway)
{
    desc.checkDir = true;
    state.SetPlacements(begin, end);
    state.Enter();
    // 0.5 is inside the begin margin. Facing +x, towards the end, holds back the begin event, yet
    // the margin event is still raised because it does not depend on the facing.
    At(0.5f);
    data.move.forward = m3dV{1.0f, 0.0f, 0.0f};
    EXPECT_FALSE(state.Poll());
    EXPECT_EQ(machine.events, std::vector<std::string>{"line_hld__outside_margin"});
    data.move.forward = m3dV{-1.0f, 0.0f, 0.0f};
    EXPECT_TRUE(state.Poll());
    // The list was not cleared after the first Poll, so only its last entry belongs to this one.
    EXPECT_EQ(machine.events.back(), "test__at_begin");
}

TEST_F(BsmLineHld, EachUpdateProjectsTheBodyOntoTheLine)
{
    state.SetPlacements(begin, end);
    state.Enter();
    data.move.position = m3dV{12.0f, 3.0f, 1.0f};
    state.Update(0.1f);
    EXPECT_NEAR(data.move.position.x, 10.0f, 1e-5f);
    EXPECT_NEAR(data.move.position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(data.move.position.z, 0.0f, 1e-5f);
    // Unprojected, or once another state holds the body, it stays.
    state.Exit();
    // Changed between Exit and Enter without another SetDescription: the state works from the
    // description it points to.
    desc.isProjected = false;
    state.Enter();
    data.move.position = m3dV{5.0f, 3.0f, 0.0f};
    state.Update(0.1f);
    EXPECT_FLOAT_EQ(data.move.position.y, 3.0f);
    desc.isProjected = true;
    state.Exit();
    state.Enter();
    // Projection is on again here, and the body still stands at y = 3. What stops the pull is that
    // the mover no longer holds the interaction this state installed.
    mover.interaction = std::make_shared<hoINTERACTION>();
    state.Update(0.1f);
    EXPECT_FLOAT_EQ(data.move.position.y, 3.0f);
}

TEST_F(BsmLineHld, LeavingKeepsAnInteractionAnotherStateInstalled)
{
    state.SetPlacements(begin, end);
    state.Enter();
    const auto other = std::make_shared<hoINTERACTION>();
    mover.interaction = other;
    // Exit compares the mover's interaction with its own before releasing it; resetting without
    // that check would drop the hold of a state that entered meanwhile.
    state.Exit();
    EXPECT_EQ(mover.interaction, other);
    // Its own is released to the empty interaction.
    state.Enter();
    state.Exit();
    EXPECT_EQ(mover.interaction, GetDefaultHoldTarget());
}

class BsmPosSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        state.SetBodyData(&data);
        state.SetMover(&mover);
    }
    void TearDown() override { fsmReleaseEventMaps(); }

public:
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    bfsmMOVER mover{dsSHARED_PTR<bfsmPART_SET>()};
    bfsmPOS_SYNC_DESC desc;
    bfsmPOS_SYNC_STATE state;
};

TEST_F(BsmPosSync, AZeroForwardMakesNoRecord)
{
    data.move.forward = m3dV{0.0f, 0.0f, 0.0f};
    EXPECT_EQ(state.MakeRecord(), nullptr);
    fsmUPDATE_COLLECTION collection;
    EXPECT_FALSE(state.OnCollectUpdate(&collection));
    // The forward need not be a unit vector: length 2 is accepted, and only the zero one, which
    // has no direction, prevents a record.
    data.move.forward = m3dV{0.0f, 0.0f, 2.0f};
    EXPECT_NE(state.MakeRecord(), nullptr);
}

TEST_F(BsmPosSync, TheRecordRoundTripsAndABadDirectionKeepsThePreviousOne)
{
    bfsmPOS_SYNC_REC sent;
    sent.position = m3dV{0.5f, -0.25f, 0.0f};
    sent.forward = m3dV{1.0f, 0.0f, 0.0f};
    ds::BIT_STREAM stream(64);
    sent.Write(stream);
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    bfsmPOS_SYNC_REC got;
    ASSERT_TRUE(got.Read(reader, state));
    EXPECT_NEAR(got.position.x, 0.5f, 1e-3f);
    EXPECT_NEAR(got.position.y, -0.25f, 1e-3f);
    // The direction gets a tolerance twenty times that of the position, as packing returns it less
    // exactly.
    EXPECT_NEAR(got.forward.x, 1.0f, 0.02f);

    bfsmPOS_SYNC_REC bad;
    bad.forward = m3dV{0.0f, 0.0f, 0.0f};
    bad.up = m3dV{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
    ds::BIT_STREAM badStream(64);
    bad.Write(badStream);
    ds::BIT_STREAM badReader(badStream.GetData(), badStream.GetByteSize());
    bfsmPOS_SYNC_REC kept;
    // The receiver's own values before Read are the fallback: this forward must survive the zero
    // one sent, and the default up (0, 1, 0) the NaN. Read still returns true, since a bad
    // direction spoils only itself, unlike a record cut short.
    kept.forward = m3dV{0.0f, 0.0f, -1.0f};
    ASSERT_TRUE(kept.Read(badReader, state));
    EXPECT_FLOAT_EQ(kept.forward.z, -1.0f);
    EXPECT_FLOAT_EQ(kept.up.y, 1.0f);

    // A truncated record is refused.
    ds::BIT_STREAM shortReader(stream.GetData(), 2);
    EXPECT_FALSE(got.Read(shortReader, state));
}

TEST_F(BsmPosSync, TheClientMarkMakesTheEntryHoldTheBody)
{
    state.Enter();
    EXPECT_EQ(state.GetInteraction(), nullptr);
    state.Exit();
    // The mark has to come before Enter, which decides there whether to create an interaction; the
    // unmarked entry above got none.
    state.OnClientMark();
    state.Enter();
    ASSERT_NE(state.GetInteraction(), nullptr);
    EXPECT_EQ(mover.interaction, state.GetInteraction());
    bfsmPOS_SYNC_REC record;
    record.position = m3dV{1.0f, 2.0f, 3.0f};
    record.forward = m3dV{1.0f, 0.0f, 0.0f};
    state.OnSyncUpdate(&record);
    EXPECT_FLOAT_EQ(data.states.aimDirection.x, 1.0f);
    // Row 3 of the matrix is the translation, so [3][2] is the record's z.
    EXPECT_FLOAT_EQ(data.states.placement.m[3][2], 3.0f);
    state.Exit();
    EXPECT_EQ(mover.interaction, GetDefaultHoldTarget());
}

TEST_F(BsmPosSync, EachUpdateHoldsTheBodyAtTheOwnersPlacement)
{
    for (const bool syncItrc : {false, true}) {
        desc.isSyncItrc = syncItrc;
        // A fresh state for each setting, so the client mark and the record of the first pass
        // cannot reach the second.
        bfsmPOS_SYNC_STATE follower;
        follower.SetDescription(&desc);
        follower.SetParent(&machine);
        follower.SetContext(&context);
        follower.SetBodyData(&data);
        follower.SetMover(&mover);
        follower.OnClientMark();
        follower.Enter();
        bfsmPOS_SYNC_REC record;
        record.position = m3dV{4.0f, 0.0f, -2.0f};
        record.forward = m3dV{1.0f, 0.0f, 0.0f};
        follower.OnSyncUpdate(&record);
        // The owner's placement stays the body's even when its own record
        // changes afterwards, with "isSyncItrc" through the interaction.
        data.states.placement.SetIdentity();
        follower.Update(0.1f);
        // With the published placement reset to identity, the two paths part: through the
        // interaction the body still goes to x = 4, while without it the body follows the
        // placement record and ends at 0.
        EXPECT_NEAR(data.move.position.x, syncItrc ? 4.0f : 0.0f, 1e-5f) << syncItrc;
        EXPECT_NEAR(data.move.forward.x, syncItrc ? 1.0f : 0.0f, 1e-5f) << syncItrc;
        follower.Exit();
        // Both passes share the body record, so it is put back to the origin facing +z; otherwise
        // a leftover pose could pass for a result.
        data.move.position = m3dV{0.0f, 0.0f, 0.0f};
        data.move.forward = m3dV{0.0f, 0.0f, 1.0f};
    }
}

}   // namespace
