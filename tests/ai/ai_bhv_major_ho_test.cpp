// The major hideout behaviour: one cover push, the finish after it ends,
// the skipped check and the second push behind an approach walk after a
// failure, and no step while the body is out of control.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_bhv_major_ho.h"
#include "engine/ai/ai_system.h"
#include "engine/nav/nav_manager.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/ai/ai_bhv_cover_support.h"

namespace {

using cover_test::COVER_UNIT;
using cover_test::HOOK_STACK;

// These tests drive a bhvMAJOR_HO by hand, with a stack that records push requests instead of
// making behaviours. The fixture puts one active waypoint in a nav manager, makes its system the
// current one and gives the waypoint's index to the behaviour as its hideout. Each hold test then
// calls Check, OnTop or OnLinkedFailed itself and reads the recorded pushes and whether the
// behaviour is still open.
struct MAJOR_PUSH {
    std::string name;
    int32_t kind;
    bool major;
    std::vector<int32_t> linked;
};

class MAJOR_STACK : public HOOK_STACK {
public:
    using HOOK_STACK::HOOK_STACK;
    // Answers true though nothing is created, so the behaviour under test sees every push as
    // accepted. The ids are copied because params belongs to the caller, and a null name becomes
    // "" since std::string can't be built from null.
    bool PushByParams(bhvPARAMS& params, bool major, const char* name) override
    {
        std::vector<int32_t> linked(params.linkedIds.begin(), params.linkedIds.end());
        pushes.push_back({name ? name : "", params.kind, major, linked});
        return true;
    }
    std::vector<MAJOR_PUSH> pushes;
};

class AiBhvMajorHo : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_system = new aiSYSTEM();
        auto manager = std::make_unique<navMANAGER>();
        manager->Reset();
        navNODE node{dsSTRING("ho_far")};
        node.SetMatrixAtCenter({5.0f, 0.0f, 0.0f});
        node.flags = navNODE_ACTIVE;
        // The index has to be taken here: the move below leaves manager empty.
        m_hideout = manager->AddWaypoint(node);
        m_system->SetNavManager(std::move(manager));
        aiSetSystem(m_system);
        m_unit = std::make_unique<COVER_UNIT>();
        m_stack = std::make_unique<MAJOR_STACK>(m_unit.get());
        m_major = std::make_unique<bhvMAJOR_HO>(m_unit.get());
        // No stack made this behaviour, so its kind, id and stack are set by hand; 41 is the id
        // the first test looks for in the push's linked ids.
        m_major->kind = bhvMAJOR_HO_KIND;
        m_major->id = 41;
        m_major->SetStack(m_stack.get());
        m_major->SetName("hold");
        auto& params = static_cast<bhvHO_PARAMS&>(m_major->GetDefaultParams());
        params.hideoutId = int16_t(m_hideout);
        m_major->ApplyParams(params);
    }
    void TearDown() override
    {
        // Behaviour, stack and unit go in reverse order of creation, as the later ones were given
        // raw pointers to the earlier. The system is unset before its delete so that the global
        // never points to freed memory.
        m_major.reset();
        m_stack.reset();
        m_unit.reset();
        aiSetSystem(nullptr);
        delete m_system;
        IaActorTest::TearDown();
    }

    aiSYSTEM* m_system = nullptr;
    int32_t m_hideout = -1;
    std::unique_ptr<COVER_UNIT> m_unit;
    std::unique_ptr<MAJOR_STACK> m_stack;
    std::unique_ptr<bhvMAJOR_HO> m_major;
};

TEST_F(AiBhvMajorHo, TheCoverIsPushedOnceAndItsEndFinishesTheHold)
{
    EXPECT_TRUE(m_major->Check());
    ASSERT_EQ(m_stack->pushes.size(), 1u);
    EXPECT_EQ(m_stack->pushes[0].kind, bhvHO_KIND);
    EXPECT_EQ(m_stack->pushes[0].name, "sub bhv of hold");
    EXPECT_TRUE(m_stack->pushes[0].major);
    EXPECT_EQ(m_stack->pushes[0].linked, (std::vector<int32_t>{41}));
    EXPECT_EQ(m_major->SubRequest().hideoutId, m_hideout);
    // The cover behaviour ended: the next return to the top finishes.
    m_major->OnTop();
    EXPECT_FALSE(m_major->IsOpen());
    EXPECT_EQ(m_stack->pushes.size(), 1u);
}

TEST_F(AiBhvMajorHo, AFailureSkipsOneCheckThenPushesAgainBehindAnApproach)
{
    ASSERT_TRUE(m_major->Check());
    // The recording stack hands out no ids, so 7 matches no recorded push; the failure must count
    // all the same.
    m_major->OnLinkedFailed(7, bhvHO_KIND);
    EXPECT_TRUE(m_major->Check());   // skipped
    EXPECT_EQ(m_stack->pushes.size(), 1u);
    EXPECT_TRUE(m_major->Check());
    // One check adds two pushes, 1 to 3: the cover first, then the path that goes over it.
    ASSERT_EQ(m_stack->pushes.size(), 3u);
    EXPECT_EQ(m_stack->pushes[1].kind, bhvHO_KIND);
    EXPECT_EQ(m_stack->pushes[2].kind, bhvPATH_KIND);
    EXPECT_EQ(m_stack->pushes[2].name, "MoveToHO via MAJOR_HO");
    EXPECT_TRUE(m_major->IsOpen());
}

TEST_F(AiBhvMajorHo, AnUncontrolledBodyNeitherPushesNorFinishes)
{
    m_unit->body->flags.push_back("falling");
    // Three checks, so a push merely put off by one skipped check would still show.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(m_major->Check());
    EXPECT_TRUE(m_stack->pushes.empty());
    m_unit->body->flags = {"uncontrolled"};
    m_major->OnTop();
    EXPECT_TRUE(m_major->IsOpen());
    EXPECT_TRUE(m_stack->pushes.empty());
}

TEST_F(AiBhvMajorHo, TheFactoryMakesTheClassForKind15)
{
    std::unique_ptr<bhvBASE> made(bhvCreateBuiltIn(bhvMAJOR_HO_KIND, m_unit.get()));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->DescTypeName(), "d_simple");
    EXPECT_STREQ(made->Tag(), "undef");
}

}   // namespace
