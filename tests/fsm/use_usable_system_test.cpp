// The program-wide usable list: one entry per usable, removal that keeps
// the order, dead usables that read as empty entries, and the level end
// that empties the list.
#include "engine/fsm/use_usable_system.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class FakeUsable : public useUSABLE {
public:
    bool Evaluate() override { return true; }
    void SetUser(iaIACTOR*) override {}
    bool IsUseInClientMode() const override { return false; }
    void Reset(bool) override {}
    void Attach(iaIACTOR*) override {}
    void Bind(ctrlCONTEXT*) override {}
    void Unbind() override {}
    void ExecuteMarked() override {}
    void ProcessMarked() override {}
    void UpdateControllers() override {}
    void UpdateFlags() override {}
    const dsWEAK_REF<iaIACTOR>* GetHolderRef() const override { return nullptr; }
    ctrlCONTEXT* GetBoundParent() const override { return nullptr; }
};

TEST(UseUsableSystem, AddingTwiceKeepsOneEntryAndRemovalKeepsOrder)
{
    useUSABLE_SYSTEM system;
    EXPECT_EQ(useUSABLE_SYSTEM::Get(), &system);
    FakeUsable a, b, c, d;
    system.AddUsable(&a);
    system.AddUsable(&b);
    system.AddUsable(&a);
    system.AddUsable(nullptr);
    system.AddUsable(&c);
    system.AddUsable(&d);
    ASSERT_EQ(system.Count(), 4);

    system.RemoveUsable(&b);
    ASSERT_EQ(system.Count(), 3);
    EXPECT_EQ(system.GetAt(0), &a);
    EXPECT_EQ(system.GetAt(1), &c);
    EXPECT_EQ(system.GetAt(2), &d);

    // Removing one that is not there changes nothing.
    system.RemoveUsable(&b);
    EXPECT_EQ(system.Count(), 3);
    EXPECT_EQ(system.GetAt(3), nullptr);
    EXPECT_EQ(system.GetAt(-1), nullptr);
}

TEST(UseUsableSystem, DeadUsableStaysAsEmptyEntryUntilRemoved)
{
    useUSABLE_SYSTEM system;
    FakeUsable kept;
    auto gone = std::make_unique<FakeUsable>();
    system.AddUsable(gone.get());
    system.AddUsable(&kept);
    gone.reset();

    ASSERT_EQ(system.Count(), 2);
    EXPECT_FALSE(system.IsEntryAlive(0));
    EXPECT_EQ(system.GetAt(1), &kept);

    // A new usable is never taken for the dead entry, even at its address.
    auto fresh = std::make_unique<FakeUsable>();
    system.AddUsable(fresh.get());
    EXPECT_EQ(system.Count(), 3);

    system.RemoveAt(0);
    EXPECT_EQ(system.GetAt(0), &kept);
    EXPECT_EQ(system.GetAt(1), fresh.get());
}

TEST(UseUsableSystem, LevelEndEmptiesTheListOtherMessagesGoToTheBase)
{
    useUSABLE_SYSTEM system;
    FakeUsable a, b;
    system.AddUsable(&a);
    system.AddUsable(&b);

    EXPECT_EQ(system.DefaultMessage(iaMSG_UPDATE, 0, nullptr), iaREPLY_CONTINUE);
    EXPECT_EQ(system.Count(), 2);

    EXPECT_EQ(system.DefaultMessage(iaMSG_LEVEL_ENDED, 0, nullptr), iaREPLY_CONTINUE);
    EXPECT_EQ(system.Count(), 0);

    iaMODE_CHANGE_DATA change{{iaMSG_DATA_TAG, 0, sizeof(iaMODE_CHANGE_DATA)}, 0, 0x2};
    EXPECT_EQ(system.DefaultMessage(iaMSG_MODE_CHANGE, reinterpret_cast<intptr_t>(&change), nullptr), iaREPLY_DONE);

    // The list takes usables again in the next level.
    system.AddUsable(&b);
    EXPECT_EQ(system.GetAt(0), &b);
}

}   // namespace
