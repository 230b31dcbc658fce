// Node candidate queries: ranking with blocked sources and keep counts,
// picking through a test with the node's test point set for the call,
// the shared cost sort on both sides of its insertion limit, curves that
// stay close, and the node behind a point.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/nav/nav_candidates.h"
#include "tests/nav/nav_test_support.h"

namespace {

class NavCandidates : public nav_test::NavTest {
protected:
    void SetUp() override
    {
        NavTest::SetUp();
        for (int i = 0; i < 5; ++i)
            m_ids[i] = Waypoint(("c" + std::to_string(i)).c_str(), {float(i), 0.0f, 0.0f});
    }
    navCANDIDATE_LIST Sources(std::initializer_list<int> indices)
    {
        navCANDIDATE_LIST list;
        for (int i : indices)
            list.Push(navCANDIDATE_COST{uint16_t(m_ids[i]), 0.5f});
        return list;
    }

    int32_t m_ids[5] = {};
    navPOINT_DISTANCE m_fromFar{m3dV{10.0f, 0.0f, 0.0f}};
};

TEST_F(NavCandidates, OnlyUsableSourcesUnderTheLimitAreRankedWithTheirSourceCost)
{
    navCOST_VISITOR<navPOINT_DISTANCE> cost(m_fromFar);
    Node(m_ids[0]).flags |= navNODE_BLOCKED_A;
    Node(m_ids[1]).flags |= navNODE_DELETED;
    const navCANDIDATE_LIST blocked = Sources({0, 1});
    EXPECT_TRUE(navCollectCandidates(m_manager, cost, 1000.0f, blocked, true, 0).IsEmpty());

    const navCANDIDATE_LIST sources = Sources({2, 3, 4});
    // c4 is 36 away squared, c3 49, c2 64: a limit of 60 drops c2.
    const navCANDIDATE_LIST& ranked = navCollectCandidates(m_manager, cost, 60.0f, sources, true, 0);
    ASSERT_EQ(ranked.Count(), 2);
    EXPECT_EQ(ranked[0].id, m_ids[4]);
    EXPECT_NEAR(ranked[0].cost, 36.5f, 1e-3f);
    EXPECT_EQ(ranked[1].id, m_ids[3]);
    // Keep counts: 0 and one not below the size keep all, 1 cuts.
    EXPECT_EQ(navCollectCandidates(m_manager, cost, 1000.0f, sources, true, 3).Count(), 3);
    EXPECT_EQ(navCollectCandidates(m_manager, cost, 1000.0f, sources, true, 1).Count(), 1);
}

struct PICK_LOG {
    int calls = 0;
    int acceptFrom = 0;   // calls before this one refuse
    m3dV seenOffset;
    bool secondStageSeen = true;
};

bool PickTry(navNODE& node, const m3dV& costPoint, void* context)
{
    (void)costPoint;
    PICK_LOG& log = *static_cast<PICK_LOG*>(context);
    log.seenOffset = node.offset;
    log.secondStageSeen = (node.flags & navNODE_NO_SECOND_STAGE) != 0;
    return ++log.calls > log.acceptFrom;
}

TEST_F(NavCandidates, PickingTriesCheapestFirstWithTheTestPointSetForTheCall)
{
    navCOST_VISITOR<navPOINT_DISTANCE> cost(m_fromFar);
    const navCANDIDATE_LIST sources = Sources({0, 1, 2, 3, 4});
    // Costs above 99 are not ranked: c0 (100) is left out.
    PICK_LOG log;
    log.acceptFrom = 1;
    Node(m_ids[4]).flags |= navNODE_NO_SECOND_STAGE;
    EXPECT_EQ(navPickCandidates(m_manager, cost, m_fromFar.point, 2, {7.0f, 1.0f, 0.0f}, sources, &PickTry, &log), 2);
    EXPECT_EQ(log.calls, 3);
    EXPECT_FALSE(log.secondStageSeen);
    EXPECT_NEAR(log.seenOffset.y, 1.0f, 1e-6f);
    ASSERT_EQ(navSharedCandidates().Count(), 2);
    EXPECT_EQ(navSharedCandidates()[0].id, m_ids[3]);
    EXPECT_EQ(navSharedCandidates()[1].id, m_ids[2]);
    EXPECT_NEAR(Node(m_ids[4]).offset.y, 0.0f, 1e-6f);
    EXPECT_EQ(Node(m_ids[4]).flags & navNODE_NO_SECOND_STAGE, 0u);

    // At most three tries a wanted candidate; a negative count tries all.
    PICK_LOG refuse;
    refuse.acceptFrom = 100;
    EXPECT_EQ(navPickCandidates(m_manager, cost, m_fromFar.point, 1, {}, sources, &PickTry, &refuse), 0);
    EXPECT_EQ(refuse.calls, 3);
    refuse.calls = 0;
    EXPECT_EQ(navPickCandidates(m_manager, cost, m_fromFar.point, -1, {}, sources, &PickTry, &refuse), 0);
    EXPECT_EQ(refuse.calls, 4);
}

TEST(NavCostSort, BothSidesOfTheInsertionLimitGiveAscendingCosts)
{
    for (int n : {7, 100, 101, 513}) {
        navCANDIDATE_LIST list;
        std::srand(unsigned(n));
        for (int i = 0; i < n; ++i)
            list.Push(navCANDIDATE_COST{uint16_t(i), float(std::rand() % 50)});
        navSortByCost(list);
        for (int i = 1; i < n; ++i)
            if (list[i - 1].cost > list[i].cost) {
                ADD_FAILURE() << "out of order at " << i << " of " << n;
                break;
            }
    }
}

m3dSPL_LINEAR1D CandidateCurve(std::initializer_list<std::pair<float, float>> keys)
{
    m3dSPL_LINEAR1D curve;
    curve.SetKeyCount(int(keys.size()));
    int i = 0;
    for (const auto& key : keys)
        curve.SetKey(i++, key.first, key.second);
    return curve;
}

TEST(NavCurves, CloseCurvesAgreeAtEveryKeyOfEither)
{
    const m3dSPL_LINEAR1D a = CandidateCurve({{0.0f, 0.0f}, {10.0f, 10.0f}});
    const m3dSPL_LINEAR1D b = CandidateCurve({{0.0f, 0.5f}, {5.0f, 5.5f}, {10.0f, 9.5f}});
    const m3dSPL_LINEAR1D c = CandidateCurve({{0.0f, 0.0f}, {5.0f, 9.0f}, {10.0f, 10.0f}});
    EXPECT_TRUE(navCurvesStayClose(a, b, 0.75f));
    EXPECT_FALSE(navCurvesStayClose(a, b, 0.25f));
    EXPECT_FALSE(navCurvesStayClose(a, c, 1.0f));   // apart only at c's middle key
    EXPECT_FALSE(navCurvesStayClose(a, m3dSPL_LINEAR1D(), 100.0f));
}

TEST_F(NavCandidates, TheNodeBehindIsTheFirstOutsideTheCone)
{
    navCANDIDATE_SET set;
    for (int32_t id : m_ids)
        set.Add(int16_t(id));
    // Seen from x = 2 looking along +x, only nodes behind (x < 2) qualify.
    int16_t found = -1;
    ASSERT_TRUE(navFindNodeBehind(m_manager, set, {2.5f, 0.0f, 0.0f}, 1.0f, 3.0f, {2.0f, 0.0f, 0.0f},
                                  {1.0f, 0.0f, 0.0f}, 0.0f, found));
    EXPECT_EQ(found, m_ids[1]);
    EXPECT_FALSE(navFindNodeBehind(m_manager, set, {2.5f, 0.0f, 0.0f}, 1.0f, 3.0f, {-5.0f, 0.0f, 0.0f},
                                   {1.0f, 0.0f, 0.0f}, 0.0f, found));
    EXPECT_EQ(found, -1);
}

}   // namespace
