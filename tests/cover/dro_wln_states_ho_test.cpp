// The state "wln_ho" on a body: the hideout it holds (the body's shared
// cover on entry, the first of a "hideout__enter" list while valid), its
// side and the side's change record, raised once a change and only where
// the synchronisation runs, and applied from a peer without raising it
// again.
#include "game/cover/dro_wln_states_ho.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/body/bsm_body_data.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/cover/ho_interaction.h"
#include "engine/cover/ho_user.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_sync.h"
#include "game/cover/dro_wln_sync.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

class FAKE_COVER final : public hoINTERACTION {
public:
    bool IsValid() const override { return valid; }
    bool valid = true;
};

// A "wln_ho" made through the registry the game fills, on a body record
// under a machine stand-in.
struct WlnHoRig {
    WlnHoRig() : registry("wln_ho_test")
    {
        bfsmRegisterWlnStates(registry);
        desc.reset(registry.CreateDesc(dsSTRID("wln_ho"), nullptr));
        fsmSTATE* made = registry.CreateState(dsSTRID("wln_ho"));
        state.reset(dynamic_cast<bfsmWLN_HO_STATE*>(made));
        if (!state)
            delete made;
        if (state) {
            state->SetDescription(desc.get());
            state->SetParent(&machine);
            state->SetContext(&context);
            state->SetBodyData(&data);
        }
    }

    fsmSTATE_FACTORY registry;
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    std::unique_ptr<fsmSTATE_DESC> desc;
    std::unique_ptr<bfsmWLN_HO_STATE> state;
};

TEST(WlnHoState, EntryHoldsTheBodysCoverOnlyWhenItIsValid)
{
    WlnHoRig rig;
    ASSERT_TRUE(rig.state);
    auto cover = std::make_shared<FAKE_COVER>();
    rig.data.states.interactions.shared = cover;
    rig.state->Enter();
    EXPECT_EQ(rig.state->Held(), cover.get());
    EXPECT_EQ(rig.state->Side(), 0u);
    rig.state->Exit();
    EXPECT_EQ(rig.state->Held(), nullptr);

    cover->valid = false;
    rig.state->Enter();
    EXPECT_EQ(rig.state->Held(), nullptr);
}

TEST(WlnHoState, AHideoutEnterHoldsTheListsFirstValidUser)
{
    WlnHoRig rig;
    ASSERT_TRUE(rig.state);
    auto cover = std::make_shared<FAKE_COVER>();
    rig.data.states.interactions.shared = cover;
    rig.state->Enter();

    // No list, an empty one, or a user not in cover: what is held stays.
    rig.state->HandleEvent(bsmGetHideoutEnterEventId(), nullptr);
    hoHANDLE_LIST list;
    rig.state->HandleEvent(bsmGetHideoutEnterEventId(), &list);
    dsREF_PTR<hoUSER> user(new hoUSER(nullptr));
    list.users.Push(user);
    rig.state->HandleEvent(bsmGetHideoutEnterEventId(), &list);
    EXPECT_EQ(rig.state->Held(), cover.get());

    user->SetActive(true);
    user->SetState(hoUSER_STATE_IN_COVER);
    rig.state->HandleEvent(bsmGetHideoutEnterEventId(), &list);
    ASSERT_NE(rig.state->Held(), nullptr);
    EXPECT_NE(rig.state->Held(), cover.get());
    EXPECT_TRUE(rig.state->Held()->IsValid());
}

TEST(WlnHoState, ASideChangeRaisesOneRecordWhereTheSynchronisationRuns)
{
    WlnHoRig rig;
    ASSERT_TRUE(rig.state);
    rig.machine.ownsSync = true;
    rig.state->Enter();

    rig.state->HandleEvent(bsmGetMoveMoveLeftEventId(), nullptr);
    rig.state->HandleEvent(bsmGetMoveMoveLeftEventId(), nullptr);   // repeated: nothing
    EXPECT_EQ(rig.state->Side(), 1u);
    ASSERT_EQ(rig.machine.changes.size(), 1u);
    const auto* sent = dynamic_cast<const bfsmWLN_HO_SYNC*>(rig.machine.changes[0].get());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->side, 1u);

    rig.state->HandleEvent(bsmGetMoveMoveRightEventId(), nullptr);
    rig.state->HandleEvent(bsmGetMoveStayEventId(), nullptr);
    EXPECT_EQ(rig.state->Side(), 0u);
    EXPECT_EQ(rig.machine.changes.size(), 3u);

    // A machine that follows another changes side but raises nothing.
    rig.machine.ownsSync = false;
    rig.state->HandleEvent(bsmGetMoveMoveRightEventId(), nullptr);
    EXPECT_EQ(rig.state->Side(), 2u);
    EXPECT_EQ(rig.machine.changes.size(), 3u);
}

TEST(WlnHoState, AReceivedSideIsAppliedWithoutBeingSentBack)
{
    WlnHoRig rig;
    ASSERT_TRUE(rig.state);
    rig.machine.ownsSync = true;
    rig.state->Enter();
    std::unique_ptr<fsmSYNC_RECORD> record = rig.state->CreateChangeRecord();
    auto* side = dynamic_cast<bfsmWLN_HO_SYNC*>(record.get());
    ASSERT_NE(side, nullptr);
    side->side = 2;
    rig.state->HandleEvent(fsmGetChangeApplyEventId(), record.get());
    EXPECT_EQ(rig.state->Side(), 2u);
    side->side = 3;   // out of range: refused
    rig.state->HandleEvent(fsmGetChangeApplyEventId(), record.get());
    EXPECT_EQ(rig.state->Side(), 2u);
    EXPECT_TRUE(rig.machine.changes.empty());
}

}   // namespace
