// The conductor registry and its composer state: the registry's kinds, the
// arming by a main-pass refresh and the two handlers of its event map.
#include "engine/fsm/fsm_conductor.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"

namespace {

// A composer state that counts its resets through the virtual handler.
class COUNTING_COMPOSER : public fsmCOMPOSER_STATE {
public:
    void OnReset() override { ++resets; }
    int resets = 0;
};

TEST(FsmConductor, TheRegistryHoldsTheCommonKindsAndTheComposerOnce)
{
    fsmSTATE_FACTORY& registry = GetConductorRegistry();
    EXPECT_EQ(&GetConductorRegistry(), &registry);
    EXPECT_EQ(registry.GetName(), dsSTRID("fsm_conductor"));
    for (const char* kind :
         {"base", "anim", "timer", "prop_list", "fsm_holder", "container", "esender", "logger", "composer_state"})
        EXPECT_TRUE(registry.HasKind(dsSTRID(kind))) << kind;
    std::unique_ptr<fsmSTATE> state(registry.CreateState(dsSTRID("composer_state")));
    EXPECT_NE(dynamic_cast<fsmCOMPOSER_STATE*>(state.get()), nullptr);
    // A shut-down empties the library; the next request enters it again.
    fsmLibrary().RemoveFactory(&registry);
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("fsm_conductor")), nullptr);
    GetConductorRegistry();
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("fsm_conductor")), &registry);
}

TEST(FsmConductor, OnlyAMainPassRefreshArmsTheStateAndEnteringDisarmsIt)
{
    fsmCOMPOSER_DESC desc;
    COUNTING_COMPOSER state;
    state.InitFromDesc(&desc, &GetConductorRegistry());
    ctrlCONTEXT context;
    uint8_t pass = 2;
    context.SetPassPtr(&pass);

    state.Refresh();
    state.Update(0.1f);
    EXPECT_FALSE(state.IsFinished()) << "unbound, nothing arms it";
    fsmCONDUCTOR_CONTEXT record{&context};
    state.HandleEvent(fsmGetSetCtrlContextEventId(), &record);
    EXPECT_EQ(state.GetCtrlContext(), &context);

    state.Refresh();
    state.Update(0.1f);
    EXPECT_FALSE(state.IsFinished()) << "a UI pass does not arm";
    pass = 1 | 2;
    state.Refresh();
    EXPECT_TRUE(state.IsArmed());
    EXPECT_FALSE(state.IsFinished());
    state.Update(0.1f);
    EXPECT_TRUE(state.IsFinished());
    state.Enter();
    EXPECT_FALSE(state.IsArmed());
    EXPECT_FALSE(state.IsFinished());

    state.HandleEvent(fsmGetResetEventId(), nullptr);
    EXPECT_EQ(state.resets, 1) << "\"fsm__reset\" reaches the derived state's OnReset";
    fsmReleaseEventMaps();
}

}   // namespace
