// The map every body state starts from: the root-frozen bit and the entity
// query reach states of every kind, and a kind's own map keeps them.
#include "engine/body/bsm_state_base.h"

#include <memory>

#include <gtest/gtest.h>

#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/fsm/fsm_factory.h"

namespace {

TEST(BsmStateBase, EveryBodyKindFreezesTheRootAndAnswersTheEntityQuery)
{
    // A factory of its own keeps the test away from the shared registries and from what other
    // tests did to them.
    fsmSTATE_FACTORY human("state_base_test_human");
    bfsmRegisterHumanStateTypes(human);
    for (const char* kind : {"floor", "floor_idle", "attack_sync", "turret_ctrl", "hit", "place_hld", "action"}) {
        SCOPED_TRACE(kind);
        const std::unique_ptr<fsmSTATE_DESC> desc(human.CreateDesc(dsSTRID(kind), nullptr));
        const std::unique_ptr<fsmSTATE> made(human.CreateState(dsSTRID(kind)));
        auto* state = dynamic_cast<bfsmBODY_STATE*>(made.get());
        ASSERT_NE(state, nullptr);
        state->SetDescription(desc.get());
        bfsmBODY_DATA data;
        // A bit that is already set shows that freezing adds its own bit and that unfreezing
        // clears no other.
        data.move.motionFlags = bfsmMOVE_GOAL;
        state->HandleEventId(bsmGetMoveFreezeRootEventId());
        // Until SetBodyData the state has no record to write to, and the event must pass without
        // effect.
        EXPECT_EQ(data.move.motionFlags, bfsmMOVE_GOAL) << "no record: nothing";
        state->SetBodyData(&data);
        state->HandleEventId(bsmGetMoveFreezeRootEventId());
        EXPECT_EQ(data.move.motionFlags, bfsmMOVE_GOAL | bfsmMOVE_FROZEN);
        state->HandleEventId(bsmGetMoveUnfreezeRootEventId());
        EXPECT_EQ(data.move.motionFlags, bfsmMOVE_GOAL);
        bfsmQUERY_BODY_ENTITY query;
        // The query is refused and its entity stays null, so a caller can rely on either.
        EXPECT_FALSE(state->Ask(query)) << "no body: no entity";
        EXPECT_EQ(query.entity, nullptr);
    }
    // The maps built for all these kinds are shared between states, so they are dropped once,
    // after the loop.
    fsmReleaseEventMaps();
}

}   // namespace
