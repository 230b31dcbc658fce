// The melee points round a victim in wall cover on hand-made edges: the
// zero-gravity and record conditions, the centre on the twin (alone and
// clamped with clamp), the strict bounds of the sides and the inactive
// mover; GetMeleePoints without a victim.
#include "game/cover/dro_hideout_sys.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/cover/dro_cover_registration.h"
#include "game/cover/dro_ho_geom_db.h"
#include "game/cover/dro_ho_wln_hideout.h"
#include "game/cover/dro_wln_states_data.h"
#include "tests/actor/ia_actor_test_support.h"

namespace melee_points_test {

constexpr float kTol = 1e-4f;

// Edge m_e (length 4) with its twin m_t; the victim's mover on m_e.
class MeleePoints : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        ASSERT_TRUE(droRegisterCoverSystem());
        m_sys = droGetHideoutSys();
        ASSERT_NE(m_sys, nullptr);
        m3dMATR frame;
        frame.SetIdentity();
        for (hoEDGE_WLN* edge : {&m_e, &m_t}) {
            edge->SetLocalFrame(frame);
            edge->flags |= hoEDGE_VALID;
            edge->length = 4.0f;
        }
        m_e.twin = &m_t;
        m_t.twin = &m_e;
        // Every offset 0 unless a case sets it; every point used.
        m_victim.centerBodyOffset = m_victim.leftBodyOffset = m_victim.rightBodyOffset = 0.0f;
        m_attacker = m_victim;
        m_attacker.meleeUseCenterPoint = m_attacker.meleeUseLeftPoint = m_attacker.meleeUseRightPoint = true;
    }
    void TearDown() override
    {
        m_points = {};
        m_mover.reset();
        droReleaseCoverSystem();
        IaActorTest::TearDown();
    }
    // The victim's mover at the offset on m_e.
    hoMOVER& Victim(float offset, uint16_t flags = hoQF_ZERO_GRAVITY)
    {
        hoEDGE_QUERY query;
        query.flags = flags;
        auto* hideout = new hoEDGE_HIDEOUT_WLN(query);
        hideout->position.Set(&m_e, offset);
        m_mover = std::make_unique<droHO_MOVER>(hideout);
        m_mover->active = true;
        return *m_mover;
    }
    void Points(const hoMOVER& mover, bool clamp, const hoGEOM_REC* record = nullptr)
    {
        m_points = {};
        m_sys->MeleePointsAround(record, mover, m_victim, m_attacker, m_points, clamp);
    }
    const hoEDGE_REF& At(int32_t i) const { return m_points[i]->GetHideout()->position; }

    dro_hideout_sys* m_sys = nullptr;
    hoEDGE_WLN m_e{0, 1, 0};
    hoEDGE_WLN m_t{1, 0, 0};
    hoPARAMS m_victim;
    hoPARAMS m_attacker;
    std::unique_ptr<droHO_MOVER> m_mover;
    dsVECTOR<dsSHARED_PTR<hoMOVER>> m_points;
};

TEST_F(MeleePoints, CentreOnTheTwinThenLeftAndRightOnTheEdge)
{
    m_victim.centerBodyOffset = 0.2f;
    m_attacker.centerBodyOffset = 0.3f;
    m_victim.leftBodyOffset = -0.5f;
    m_attacker.rightBodyOffset = 0.25f;
    m_victim.rightBodyOffset = 0.5f;
    m_attacker.leftBodyOffset = -0.25f;
    Points(Victim(1.0f), false);
    ASSERT_EQ(m_points.Count(), 3);
    EXPECT_EQ(At(0).GetEdge(), &m_t);
    EXPECT_NEAR(At(0).GetDistance(), 2.5f, kTol);   // (4 - 1) - 0.2 - 0.3
    EXPECT_EQ(At(1).GetEdge(), &m_e);
    EXPECT_NEAR(At(1).GetDistance(), 0.25f, kTol);   // 1 - 0.5 - 0.25
    EXPECT_EQ(At(2).GetEdge(), &m_e);
    EXPECT_NEAR(At(2).GetDistance(), 1.75f, kTol);   // 1 + 0.5 + 0.25
    // Each switch leaves its point out.
    m_attacker.meleeUseCenterPoint = false;
    m_attacker.meleeUseLeftPoint = false;
    Points(*m_mover, false);
    ASSERT_EQ(m_points.Count(), 1);
    EXPECT_NEAR(At(0).GetDistance(), 1.75f, kTol);
}

TEST_F(MeleePoints, FloorCoverARecordMismatchOrAnInactiveMoverYieldNone)
{
    Points(Victim(1.0f, 0), false);
    EXPECT_TRUE(m_points.IsEmpty());
    hoGEOM_REC_WLN other;
    Points(Victim(1.0f), false, &other);
    EXPECT_TRUE(m_points.IsEmpty());
    Victim(1.0f).active = false;
    Points(*m_mover, false);
    EXPECT_TRUE(m_points.IsEmpty());
    dsVECTOR<dsSHARED_PTR<hoMOVER>> out;
    m_sys->GetMeleePoints(nullptr, nullptr, nullptr, out, false);
    EXPECT_TRUE(out.IsEmpty());
}

TEST_F(MeleePoints, ClampProposesTheCentreAloneEvenWhenItWasClamped)
{
    for (const float centreOffset : {0.5f, 3.5f}) {   // C = 2.5, then -0.5 clamped to 0
        m_victim.centerBodyOffset = centreOffset;
        m_victim.leftBodyOffset = 0.5f;
        Points(Victim(1.0f), true);
        ASSERT_EQ(m_points.Count(), 1) << centreOffset;
        EXPECT_EQ(At(0).GetEdge(), &m_t);
        EXPECT_NEAR(At(0).GetDistance(), centreOffset < 1.0f ? 2.5f : 0.0f, kTol);
    }
    // Without clamp the clamped-off centre is left out.
    Points(*m_mover, false);
    for (const dsSHARED_PTR<hoMOVER>& point : m_points)
        EXPECT_EQ(point->GetHideout()->position.GetEdge(), &m_e);
}

TEST_F(MeleePoints, SidesAreStrictlyInsideTheEdgeTheCentreMayLieOnItsEnd)
{
    struct CASE {
        float h, victimLeft, attackerRight;
        bool taken;
    };
    const CASE cases[] = {
        {1.0f, 0.0f, 1.0f, false},    // left exactly 0
        {3.0f, 1.0f, 0.0f, false},    // left exactly the length
        {3.0f, 0.5f, 0.0f, true},     // inside
        {0.5f, 0.0f, 0.75f, false},   // below 0
    };
    m_attacker.meleeUseCenterPoint = m_attacker.meleeUseRightPoint = false;
    for (const CASE& c : cases) {
        m_victim.leftBodyOffset = c.victimLeft;
        m_attacker.rightBodyOffset = c.attackerRight;
        Points(Victim(c.h), false);
        EXPECT_EQ(m_points.Count(), c.taken ? 1 : 0) << c.h << " " << c.victimLeft;
    }
    // A centre offset of exactly 0 is taken: (4 - 3) - 0.5 - 0.5.
    m_attacker.meleeUseLeftPoint = false;
    m_attacker.meleeUseCenterPoint = true;
    m_victim.centerBodyOffset = m_attacker.centerBodyOffset = 0.5f;
    Points(Victim(3.0f), false);
    ASSERT_EQ(m_points.Count(), 1);
    EXPECT_NEAR(At(0).GetDistance(), 0.0f, kTol);
    // Without a twin there is no centre.
    m_points = {};
    m_e.twin = nullptr;
    Points(*m_mover, false);
    EXPECT_TRUE(m_points.IsEmpty());
}

// The cover answer's current mover: the point of its third handle when
// that carries one, else of its first; none from other interactions.
TEST(DroHoInfo, TheCurrentMoverIsTheThirdHandlesPointElseTheFirsts)
{
    hoEDGE_QUERY query;
    const dsSHARED_PTR<hoMOVER> first(new droHO_MOVER(new hoEDGE_HIDEOUT_WLN(query)));
    const dsSHARED_PTR<hoMOVER> third(new droHO_MOVER(new hoEDGE_HIDEOUT_WLN(query)));
    droHO_INFO info;
    EXPECT_EQ(info.Current(), nullptr);
    info.info.current = std::make_shared<bfsmWLN_POINT_ITRC>(first);
    info.info.stored[1] = std::make_shared<hoINTERACTION>();
    EXPECT_EQ(info.Current(), first.Get());
    info.info.stored[1] = std::make_shared<bfsmWLN_POINT_ITRC>(third);
    EXPECT_EQ(info.Current(), third.Get());
    info.info.stored[1] = std::make_shared<bfsmWLN_POINT_ITRC>(dsSHARED_PTR<hoMOVER>());
    EXPECT_EQ(info.Current(), first.Get());
}

}   // namespace melee_points_test
