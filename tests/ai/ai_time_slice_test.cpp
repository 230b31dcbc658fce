// The AI manager's time slicing of optimisable units and the players'
// pressure on each unit.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/ai/ai_time_slice.h"
#include "engine/ai/ai_unit.h"
#include "tests/ai/ai_behav_support.h"

namespace {

// Drives the time slicer and the players' pressure by hand, one Update call standing for one
// frame, and reads the outcome from each unit's state. The slicer tests follow which unit is
// picked and which ones skip their full update. The pressure tests feed in player entries with
// fixed positions, or timed contributions with no players at all.
class PLAYER : public aiPLAYER_ENTRY {
public:
    explicit PLAYER(const m3dV& at) : m_at(at) {}
    m3dV GetPosition() const override { return m_at; }

private:
    m3dV m_at;
};

// The three containers run in parallel: index i is the same unit in each. The list holds raw
// pointers into m_entries, whose entries point at m_units, so both must outlive its use.
class AiTimeSlice : public bhv_test::BHV_FIXTURE {
protected:
    // Appends, so a second call continues the indices: three optimisable units and then one plain
    // unit make the plain one index 3.
    void Add(int n, bool optimizable)
    {
        for (int i = 0; i < n; ++i) {
            m_units.push_back(std::make_unique<bhv_test::EVENT_UNIT>());
            if (optimizable)
                m_units.back()->GetState().flags |= aiFLAG2_OPTIMIZABLE;
            m_entries.push_back(std::make_unique<aiUNIT_ENTRY>(m_units.back().get(), 0));
            m_list.Push(m_entries.back().get());
        }
    }
    bool Skips(int i) const { return (m_units[i]->GetState().aimWord & aiAIMWORD_SIMPLE) != 0; }

    std::vector<std::unique_ptr<bhv_test::EVENT_UNIT>> m_units;
    std::vector<std::unique_ptr<aiUNIT_ENTRY>> m_entries;
    dsVECTOR<aiUNIT_ENTRY*> m_list;
};

TEST_F(AiTimeSlice, OneOptimisableUnitAFrameTakesItsFullUpdateInTurn)
{
    Add(3, true);
    Add(1, false);
    aiTIME_SLICER slicer;
    // Six frames are two full rounds over three units: 0, 1, 2, 0, 1, 2.
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        slicer.Update(m_list);
        const int picked = frame % 3;
        EXPECT_EQ(slicer.GetPick(), m_units[picked].get());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Skips(i), i != picked) << i;
        EXPECT_FALSE(Skips(3));
    }
    // Three optimisable units give 1.3 and, after one dies, two give 1.2: a tenth more for each
    // one taking turns. The plain unit's factor is left at 0.
    EXPECT_NEAR(m_units[0]->GetState().timeSliceFactor, 1.3f, 1e-5f);
    EXPECT_EQ(m_units[3]->GetState().timeSliceFactor, 0.0f);
    // A dead unit is never picked and never skips.
    m_units[1]->GetState().conditionFlags |= aiFLAG_DEAD;
    // Set by hand so that the checks below show Update clearing the bit on a dead unit.
    m_units[1]->GetState().aimWord |= aiAIMWORD_SIMPLE;
    for (int frame = 0; frame < 4; ++frame) {
        slicer.Update(m_list);
        EXPECT_NE(slicer.GetPick(), m_units[1].get());
        EXPECT_FALSE(Skips(1));
    }
    EXPECT_NEAR(m_units[0]->GetState().timeSliceFactor, 1.2f, 1e-5f);
}

TEST_F(AiTimeSlice, WithoutOptimisableUnitsNobodyIsPicked)
{
    aiTIME_SLICER slicer;
    slicer.Update(m_list);
    EXPECT_EQ(slicer.GetPick(), nullptr);
    Add(2, false);
    slicer.Update(m_list);
    EXPECT_EQ(slicer.GetPick(), nullptr);
    EXPECT_FALSE(Skips(0));
}

TEST_F(AiTimeSlice, APlayerRightBehindAtSixGivesPressureTwo)
{
    Add(1, false);
    aiSTATE& state = m_units[0]->GetState();
    state.forward = {0.0f, 0.0f, 1.0f};
    aiPRESSURE pressure;
    dsVECTOR<aiPLAYER_ENTRY*> players;
    // With no players the pressure becomes 888, so the 2 expected later must come from the second
    // Update.
    pressure.Update(0.1f, m_list, players);
    EXPECT_FLOAT_EQ(state.pressure, 888.0f);
    PLAYER behind({0.0f, 0.0f, -6.0f});
    PLAYER far({0.0f, 0.0f, 50.0f});
    players.Push(&far);
    players.Push(&behind);
    pressure.Update(0.1f, m_list, players);
    EXPECT_NEAR(state.pressure, 2.0f, 1e-4f);
    EXPECT_TRUE(pressure.Test(*m_units[0]));
}

TEST_F(AiTimeSlice, ContributionsCountWhileTheirTimeLasts)
{
    Add(1, false);
    m_units[0]->GetState().pressure = 25.0f;
    aiPRESSURE pressure;
    const dsVECTOR<aiPLAYER_ENTRY*> players;
    pressure.Add(15.0f, 1.0f);
    pressure.Add(10.0f, 0.25f);
    // The empty unit list keeps Update from touching the pressure set by hand; only the
    // contributions age. After 0.1 they have 0.9 and 0.15 left, so both count: 15 + 10 = 25.
    pressure.Update(0.1f, dsVECTOR<aiUNIT_ENTRY*>(), players);
    EXPECT_FLOAT_EQ(pressure.GetSum(), 25.0f);
    EXPECT_FALSE(pressure.Test(*m_units[0]));
    m_units[0]->GetState().pressure = 15.0f;   // 0.7 * 25 <= 20
    EXPECT_TRUE(pressure.Test(*m_units[0]));
    // By now 0.6 has passed, more than the 0.25 of the second contribution, so only the 15
    // remains.
    pressure.Update(0.5f, dsVECTOR<aiUNIT_ENTRY*>(), players);
    EXPECT_FLOAT_EQ(pressure.GetSum(), 15.0f);
    m_units[0]->GetState().pressure = 25.0f;
    EXPECT_TRUE(pressure.Test(*m_units[0]));
}

}   // namespace
