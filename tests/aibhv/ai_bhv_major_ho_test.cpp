// The major hideout behaviour: one cover push, the finish after it ends,
// the skipped check and the second push behind an approach walk after a
// failure, and no step while the body is out of control.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_node_claims.h"
#include "engine/ai/ai_system.h"
#include "engine/aibhv/ai_bhv_major_ho.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_shape.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

using cover_test::COVER_UNIT;
using cover_test::HOOK_STACK;

// One push request as the behaviour made it, copied by value so that a test can read it after the
// call has returned.
struct MAJOR_PUSH {
    std::string name;
    int32_t kind;
    bool major;
    std::vector<int32_t> linked;
};

// A stack that only records: it makes no entry and starts no behaviour, so the tests themselves
// play the end or the failure of what was pushed.
class MAJOR_STACK : public HOOK_STACK {
public:
    using HOOK_STACK::HOOK_STACK;
    // The answer is true whatever is asked, so the behaviour goes on as if its push had been
    // taken.
    bool PushByParams(bhvPARAMS& params, bool major, const char* name) override
    {
        std::vector<int32_t> linked(params.linkedIds.begin(), params.linkedIds.end());
        // A null name is stored as "", since a std::string cannot be built from a null pointer.
        pushes.push_back({name ? name : "", params.kind, major, linked});
        return true;
    }
    std::vector<MAJOR_PUSH> pushes;
};

class AiBhvMajorHo : public actor_test::IaActorTest {
protected:
    // The order matters: the waypoint goes in while the local pointer still owns the manager, and
    // the system is current before the unit and the behaviours are built.
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_system = new aiSYSTEM();
        auto manager = std::make_unique<navMANAGER>();
        manager->Reset();
        navNODE node{dsSTRING("ho_far")};
        node.SetMatrixAtCenter({5.0f, 0.0f, 0.0f});
        node.flags = navNODE_ACTIVE;
        m_hideout = manager->AddWaypoint(node);
        // The move leaves the local pointer empty; from here the manager is reached through
        // GetNavManager.
        m_system->SetNavManager(std::move(manager));
        aiSetSystem(m_system);
        m_unit = std::make_unique<COVER_UNIT>();
        m_stack = std::make_unique<MAJOR_STACK>(m_unit.get());
        m_major = std::make_unique<bhvMAJOR_HO>(m_unit.get());
        m_major->kind = bhvMAJOR_HO_KIND;
        // This id is what the linked list of a push is compared with.
        m_major->id = 41;
        // The behaviour is no entry of this stack, so the stack, kind, id and name are all given
        // by hand.
        m_major->SetStack(m_stack.get());
        m_major->SetName("hold");
        auto& params = static_cast<bhvHO_PARAMS&>(m_major->GetDefaultParams());
        params.hideoutId = int16_t(m_hideout);
        m_major->ApplyParams(params);
    }
    // The behaviour goes before the stack and the unit it was given by raw pointer, and the global
    // system pointer is cleared before its object is deleted.
    void TearDown() override
    {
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

// Check makes the push, linked back to id 41. As the recording stack runs nothing, the direct call
// of OnTop stands for the cover behaviour having gone.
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

// One push, none on the skipped check, then two at once: 1 + 0 + 2 = 3. The walk is pushed after
// the cover, so on a real stack it would lie on top and run first.
TEST_F(AiBhvMajorHo, AFailureSkipsOneCheckThenPushesAgainBehindAnApproach)
{
    ASSERT_TRUE(m_major->Check());
    m_major->OnLinkedFailed(7, bhvHO_KIND);
    EXPECT_TRUE(m_major->Check());   // skipped
    EXPECT_EQ(m_stack->pushes.size(), 1u);
    EXPECT_TRUE(m_major->Check());
    ASSERT_EQ(m_stack->pushes.size(), 3u);
    EXPECT_EQ(m_stack->pushes[1].kind, bhvHO_KIND);
    EXPECT_EQ(m_stack->pushes[2].kind, bhvPATH_KIND);
    EXPECT_EQ(m_stack->pushes[2].name, "MoveToHO via MAJOR_HO");
    EXPECT_TRUE(m_major->IsOpen());
}

TEST_F(AiBhvMajorHo, AnUncontrolledBodyNeitherPushesNorFinishes)
{
    m_unit->body->flags.push_back("falling");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(m_major->Check());
    EXPECT_TRUE(m_stack->pushes.empty());
    // The assignment drops "falling", so OnTop is tried under the other flag alone.
    m_unit->body->flags = {"uncontrolled"};
    m_major->OnTop();
    EXPECT_TRUE(m_major->IsOpen());
    EXPECT_TRUE(m_stack->pushes.empty());
}

// MoveToHO reserves the hideout for the walk: a major behaviour that ends
// before a cover behaviour holds the hideout lets it go; one held by a
// cover behaviour of the stack, or by another unit, stays held.
TEST_F(AiBhvMajorHo, ItsEndLetsGoOfTheUnitsHoldUnlessACoverBehaviourHoldsTheHideout)
{
    navNODE node{dsSTRING("ho_held")};
    m3dMATR at;
    at.SetIdentity();
    node.SetShape(new navSHAPE_OBJECT_DIR(navSHAPE_OBJECT(dsSTRING("ho_held"), at)));
    node.flags = navNODE_ACTIVE | navNODE_OBJECT_BOUND;
    const int32_t hideout = m_system->GetNavManager()->AddWaypoint(node);
    // Taken from the manager, because the later holds are checked on its stored node and not on
    // the local one.
    const navNODE& held = *m_system->GetNavManager()->GetNodeById(hideout);
    m_unit->navAgent->ownerId = 7;
    // A copy, not a reference as in SetUp, so the change of hideout does not touch the defaults of
    // m_major.
    bhvHO_PARAMS params = static_cast<bhvHO_PARAMS&>(m_major->GetDefaultParams());
    params.hideoutId = int16_t(hideout);
    // Each call ends a fresh behaviour that has pushed nothing; only the stack given to it and the
    // holder of the hideout differ between the cases.
    const auto ended = [&](bhvSTACK& stack) {
        bhvMAJOR_HO major(m_unit.get());
        major.kind = bhvMAJOR_HO_KIND;
        major.SetStack(&stack);
        major.ApplyParams(params);
        major.OnEnded();
    };

    ASSERT_TRUE(aiOccupyNode(hideout, 7));
    ended(*m_stack);
    EXPECT_FALSE(aiNodeHeldBy(held, 7));

    ASSERT_TRUE(aiOccupyNode(hideout, 8));
    ended(*m_stack);
    EXPECT_TRUE(aiNodeHeldBy(held, 8));
    // Unit 8 must let go here, or the cover behaviour below could not take the hideout for unit 7.
    aiReleaseNode(hideout, 8);

    // The recording stack makes no entries; this case needs a real cover behaviour among them.
    HOOK_STACK stack(m_unit.get());
    bhvHO_PARAMS cover = params;
    cover.kind = bhvHO_KIND;
    ASSERT_TRUE(stack.PushByParams(cover, false, "cover"));
    auto* ho = dynamic_cast<bhvHO*>(stack.Entry(stack.EntryCount() - 1));
    ASSERT_NE(ho, nullptr);
    // Reaching the top is what makes the cover behaviour take the hideout, as the next line
    // confirms.
    ho->OnTop();
    ASSERT_TRUE(aiNodeHeldBy(held, 7));
    ended(stack);
    EXPECT_TRUE(aiNodeHeldBy(held, 7));
}

TEST_F(AiBhvMajorHo, TheFactoryMakesTheClassForKind15)
{
    // The factory hands back a raw pointer, which the unique_ptr deletes.
    std::unique_ptr<bhvBASE> made(bhvCreateBuiltIn(bhvMAJOR_HO_KIND, m_unit.get()));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->DescTypeName(), "d_simple");
    EXPECT_STREQ(made->Tag(), "undef");
}

}   // namespace
