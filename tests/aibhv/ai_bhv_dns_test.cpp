// The dynamic search: waits and walks in turn, back to the first point
// between the others, a search of one point that keeps waiting, and two
// searchers around one place sharing a point through the AI system.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_state.h"
#include "engine/ai/ai_system.h"
#include "engine/aibhv/ai_bhv_dns.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

using cover_test::COVER_UNIT;
using cover_test::HOOK_STACK;

// Runs the search by hand against a stack that logs pushes instead of starting them, so a test
// calls OnTop or UpdateBackground and reads which wait or walk was asked for. Searcher builds a
// unit, its stack and its search as one record and starts the search from the unit's state. Two
// searchers never meet directly: they trade points through the AI system, which the fixture
// installs before a test builds its searchers and removes only after they are gone.
class NAME_STACK : public HOOK_STACK {
public:
    using HOOK_STACK::HOOK_STACK;
    bool PushByParams(bhvPARAMS& params, bool major, const char* name) override
    {
        (void)major;
        // A null name is logged as an empty string, because std::string cannot be built from a
        // null pointer.
        names.push_back(name ? name : "");
        kinds.push_back(params.kind);
        return true;
    }
    std::vector<std::string> names;
    std::vector<int32_t> kinds;
};

// Members are destroyed in reverse order, so the search goes before the stack and the unit whose
// raw pointers it was given.
struct SEARCHER {
    std::unique_ptr<COVER_UNIT> unit;
    std::unique_ptr<NAME_STACK> stack;
    std::unique_ptr<bhvDNS> search;
};

class AiBhvDns : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_system = new aiSYSTEM();
        aiSetSystem(m_system);
        m_searchers.reserve(4);   // the references Searcher hands out stay valid
    }
    void TearDown() override
    {
        // The searchers end while the AI system is still installed, so their destructors can still
        // reach it.
        m_searchers.clear();
        aiSetSystem(nullptr);
        delete m_system;
        IaActorTest::TearDown();
    }
    // The state is filled before ApplyParams starts the search from it. One test may ask for at
    // most four searchers: a fifth would make the vector move its records and leave earlier
    // references dangling.
    SEARCHER& Searcher(int32_t points, const m3dV& enemyAt)
    {
        SEARCHER s;
        s.unit = std::make_unique<COVER_UNIT>();
        aiSTATE& state = s.unit->GetState();
        state.dnsPoints = points;
        state.dnsDistMin = 2.0f;
        state.dnsDistMax = 4.0f;
        state.enemy.origin = enemyAt;
        s.stack = std::make_unique<NAME_STACK>(s.unit.get());
        s.search = std::make_unique<bhvDNS>(s.unit.get());
        s.search->kind = bhvDNS_KIND;
        // The size is read before the push, so the ids run 1, 2 and so on, and two searchers never
        // share one.
        s.search->id = int32_t(m_searchers.size()) + 1;
        s.search->SetStack(s.stack.get());
        s.search->ApplyParams(s.search->GetDefaultParams());
        m_searchers.push_back(std::move(s));
        return m_searchers.back();
    }

    aiSYSTEM* m_system = nullptr;
    std::vector<SEARCHER> m_searchers;
};

TEST_F(AiBhvDns, ASearchOfOnePointWalksThereOnceAndThenKeepsWaiting)
{
    SEARCHER& s = Searcher(0, {4.0f, 0.0f, 1.0f});
    // Asking for zero points still leaves one, and it is the enemy's position.
    ASSERT_EQ(s.search->Points().Count(), 1);
    EXPECT_NEAR(s.search->Points()[0].x, 4.0f, 1e-6f);
    for (int i = 0; i < 5; ++i)
        s.search->OnTop();
    EXPECT_EQ(s.stack->names,
              (std::vector<std::string>{"DynamicSNS", "@via_DNS@", "DynamicSNS", "DynamicSNS", "DynamicSNS"}));
    EXPECT_EQ(s.stack->kinds[0], bhvSNS_KIND);
    EXPECT_EQ(s.stack->kinds[1], bhvPATH_KIND);
    EXPECT_EQ(s.search->LastIndex(), 0);
    EXPECT_EQ(s.search->Phase(), bhvDNS::WAITING);
    EXPECT_TRUE(s.search->IsOpen());
}

TEST_F(AiBhvDns, TwoSearchersAroundOnePlaceShareAPointAndWalksAlternateWithTheFirst)
{
    SEARCHER& giver = Searcher(3, {0.0f, 0.0f, 0.0f});
    SEARCHER& taker = Searcher(2, {1.0f, 0.0f, 0.0f});
    // The order matters here: the taker asks first and is left waiting, the giver then serves it,
    // and the taker's second update picks the point up.
    taker.search->UpdateBackground();   // nothing to take: it waits
    EXPECT_EQ(m_system->GetSearchPoints().WaitingCount(), 1);
    giver.search->UpdateBackground();   // one candidate made and handed over
    EXPECT_FALSE(giver.search->Enabled());
    taker.search->UpdateBackground();
    ASSERT_EQ(taker.search->Points().Count(), 2);
    // The shared point is the taker's second, yet it is measured from the giver's first, since it
    // was made around the giver's place with the distances 2 to 4.
    const float distance = (taker.search->Points()[1] - giver.search->Points()[0]).Length();
    EXPECT_GE(distance, 2.0f - 1e-3f);
    EXPECT_LE(distance, 4.0f + 1e-3f);

    // Walks: the first point, another, the first again.
    std::vector<int32_t> walked;
    // Six returns to the top hold three walks, as a wait lies between them; only the walks are
    // noted.
    for (int i = 0; i < 6; ++i) {
        taker.search->OnTop();
        if (taker.stack->names.back() == "@via_DNS@")
            walked.push_back(taker.search->LastIndex());
    }
    EXPECT_EQ(walked, (std::vector<int32_t>{0, 1, 0}));
}

TEST_F(AiBhvDns, TheFactoryMakesTheClassForKind13)
{
    COVER_UNIT unit;
    std::unique_ptr<bhvBASE> made(bhvCreateBuiltIn(bhvDNS_KIND, &unit));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->DescTypeName(), "d_dns");
}

}   // namespace
