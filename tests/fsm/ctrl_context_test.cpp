// Controller contexts: values seen through the parent chain, flattened
// contexts, late keys, the shared pass byte and merged flags.
#include "engine/fsm/ctrl_context.h"

#include <gtest/gtest.h>

#include "engine/fsm/fsm_names.h"

namespace {

// Lookup results are compared by address, so these ints only serve as three distinct pointers;
// their numbers are never read.
int gCameraA = 1;
int gCameraB = 2;
int gPlayer = 3;

TEST(CtrlContext, ChildSeesParentValueUntilItSetsItsOwn)
{
    ctrlCONTEXT parent;
    ctrlCONTEXT child;
    child.SetParent(&parent);
    EXPECT_EQ(child.Lookup(gCtrlKeyCamera), nullptr);

    ASSERT_TRUE(parent.SetValue(gCtrlKeyCamera, &gCameraA));
    EXPECT_EQ(child.Lookup(gCtrlKeyCamera), &gCameraA);

    ASSERT_TRUE(child.SetValue(gCtrlKeyCamera, &gCameraB));
    EXPECT_EQ(child.Lookup(gCtrlKeyCamera), &gCameraB);
    EXPECT_EQ(parent.Lookup(gCtrlKeyCamera), &gCameraA);

    // Clearing the child's own value uncovers the parent's again; a null
    // value is refused and changes nothing.
    child.ClearValue(gCtrlKeyCamera);
    EXPECT_EQ(child.Lookup(gCtrlKeyCamera), &gCameraA);
    EXPECT_FALSE(parent.SetValue(gCtrlKeyCamera, nullptr));
    EXPECT_EQ(parent.Lookup(gCtrlKeyCamera), &gCameraA);
}

TEST(CtrlContext, ValuesComeFromTheNearestContextThatHasOne)
{
    ctrlCONTEXT root;
    ctrlCONTEXT middle;
    ctrlCONTEXT leaf;
    middle.SetParent(&root);
    leaf.SetParent(&middle);
    root.SetValue(gCtrlKeyCamera, &gCameraA);
    root.SetValue(gCtrlKeyPlayerId, &gPlayer);
    middle.SetValue(gCtrlKeyCamera, &gCameraB);

    // The leaf holds nothing of its own. The camera is taken from middle, which hides root's, the
    // player id comes from two levels up, and a key that no context in the chain holds gives null.
    EXPECT_EQ(leaf.Lookup(gCtrlKeyCamera), &gCameraB);
    EXPECT_EQ(leaf.Lookup(gCtrlKeyPlayerId), &gPlayer);
    EXPECT_EQ(leaf.Lookup(gCtrlKeyBodyFsm), nullptr);
    EXPECT_EQ(leaf.GetRoot(), &root);
}

TEST(CtrlContext, FlattenedContextKeepsWhatItSawAtItsLastRefresh)
{
    // An unflattened child asks up the chain at each lookup and sees a value published later. A
    // flattened one answers from its own copy, so the late camera stays hidden from it until
    // Refresh.
    struct CASE {
        bool flattened;
        bool refreshAfterPublishing;
        bool seesLateValue;
    };
    const CASE cases[] = {
        {false, false, true},
        {true, false, false},
        {true, true, true},
    };
    for (const CASE& c : cases) {
        ctrlCONTEXT parent;
        ctrlCONTEXT child;
        child.SetParent(&parent);
        parent.SetValue(gCtrlKeyPlayerId, &gPlayer);
        // The player id is published before this call and the camera after it. Flattening takes
        // over the parent's values without a Refresh, so only the camera can be missed.
        child.SetFlattened(c.flattened);
        EXPECT_EQ(child.Lookup(gCtrlKeyPlayerId), &gPlayer);   // inherited before the refresh

        parent.SetValue(gCtrlKeyCamera, &gCameraA);
        if (c.refreshAfterPublishing)
            child.Refresh(false);
        EXPECT_EQ(child.Lookup(gCtrlKeyCamera), c.seesLateValue ? &gCameraA : nullptr)
            << "flattened " << c.flattened << ", refreshed " << c.refreshAfterPublishing;
        // The child's own value wins either way.
        child.SetValue(gCtrlKeyCamera, &gCameraB);
        EXPECT_EQ(child.Lookup(gCtrlKeyCamera), &gCameraB);
    }
}

TEST(CtrlContext, RecursiveRefreshReachesValuesOfTheGrandparent)
{
    ctrlCONTEXT root;
    ctrlCONTEXT middle;
    ctrlCONTEXT leaf;
    middle.SetParent(&root);
    leaf.SetParent(&middle);
    middle.SetFlattened(true);
    leaf.SetFlattened(true);
    root.SetValue(gCtrlKeyCamera, &gCameraA);
    leaf.Refresh(false);   // the middle still holds its old copy
    EXPECT_EQ(leaf.Lookup(gCtrlKeyCamera), nullptr);
    // With true the parents are refreshed before the leaf copies, so the camera travels from root
    // to middle to leaf in one call. The other order would hand the leaf the middle's old, empty
    // slot.
    leaf.Refresh(true);
    EXPECT_EQ(leaf.Lookup(gCtrlKeyCamera), &gCameraA);
}

TEST(CtrlContext, KeyRegisteredAfterTheContextHasNoSlotThere)
{
    ctrlCONTEXT parent;
    ctrlCONTEXT early;
    early.SetParent(&parent);
    // The order is what is being tested: parent and early get their slots first, so a key
    // registered now has an index at or beyond their slot count. Registered above them, it would
    // have a slot in both.
    const ctrlCONTEXT_KEY late = ctrlCONTEXT_KEY::Registered(dsSTRID("ctrl_test_late_key"));
    ASSERT_NE(late.index, ctrlCONTEXT_KEY::NO_INDEX);
    ASSERT_GE(late.index, early.GetSlotCount());

    // A context made now has the slot; contexts made before refuse the key
    // and find nothing for it, even through a parent that has it.
    ctrlCONTEXT fresh;
    EXPECT_TRUE(fresh.SetValue(late, &gPlayer));
    EXPECT_EQ(fresh.Lookup(late), &gPlayer);
    EXPECT_FALSE(early.SetValue(late, &gPlayer));
    EXPECT_EQ(early.Lookup(late), nullptr);
    // With no slot for the key there is nothing to clear or copy. These two calls carry no
    // expectation; they only have to return.
    early.ClearValue(late);
    early.Refresh(true);

    ctrlCONTEXT child;
    child.SetParent(&early);
    EXPECT_TRUE(child.SetValue(late, &gPlayer));
    EXPECT_EQ(child.Lookup(late), &gPlayer);
    child.ClearValue(late);
    EXPECT_EQ(child.Lookup(late), nullptr);   // stops at the parent without a slot

    // Neither a key without an index nor a negative raw index may reach the slots: setting answers
    // false and looking up gives null.
    const ctrlCONTEXT_KEY refused{dsSTRID("never_registered"), ctrlCONTEXT_KEY::NO_INDEX};
    EXPECT_FALSE(fresh.SetValue(refused, &gPlayer));
    EXPECT_EQ(fresh.Lookup(refused), nullptr);
    EXPECT_EQ(fresh.Lookup(-1), nullptr);
}

TEST(CtrlContext, ChildSharesThePassByteAndKeepsItsValueWhenDetached)
{
    // The contexts point at this byte instead of copying it, so a later write shows through parent
    // and children alike. Declared first, it outlives them.
    uint8_t holderPass = 1;
    ctrlCONTEXT parent;
    parent.SetPassPtr(&holderPass);
    ctrlCONTEXT first;
    ctrlCONTEXT second;
    first.SetParent(&parent);
    second.SetParent(&parent);
    holderPass = 2;
    EXPECT_EQ(first.GetPass(), 2);

    first.DetachParent();
    EXPECT_EQ(first.GetParent(), nullptr);
    EXPECT_EQ(first.GetPass(), 2);
    // The first detach left 2 in the byte that detached contexts share, so this write no longer
    // reaches first. second still points here and carries the 16 over when it detaches.
    holderPass = 16;
    EXPECT_EQ(first.GetPass(), 2);   // no longer the holder's byte
    second.DetachParent();
    // Every detached context shares one byte: the last detach wrote it.
    EXPECT_EQ(first.GetPassPtr(), second.GetPassPtr());
    EXPECT_EQ(first.GetPass(), 16);
}

TEST(CtrlContext, ParentChainThatWouldLoopIsRefused)
{
    ctrlCONTEXT a;
    ctrlCONTEXT b;
    b.SetParent(&a);
    // a is already b's parent, so this link would close a ring in which the search for an absent
    // key finds no root to stop at. The call leaves a without a parent, and the lookup at the end
    // shows that the walk from b still ends.
    a.SetParent(&b);
    EXPECT_EQ(a.GetParent(), nullptr);
    a.SetParent(&a);
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(b.Lookup(gCtrlKeyCamera), nullptr);
}

TEST(CtrlContext, MergeFlagsTakesTheParentsAndAddsPendingOnce)
{
    ctrlCONTEXT parent;
    ctrlCONTEXT child;
    child.SetParent(&parent);
    // Each number marks its source: 3 is the parent's effective flag, 9 the child's old effective
    // one, 5 pending and 7 persistent.
    parent.GetEffectiveFlags().Set(3);
    child.GetEffectiveFlags().Set(9);   // replaced by the parent's
    child.GetPendingFlags().Set(5);
    child.GetPersistentFlags().Set(7);

    child.MergeFlags();
    for (int flag : {3, 5, 7})
        EXPECT_TRUE(child.GetEffectiveFlags().Test(flag)) << flag;
    EXPECT_FALSE(child.GetEffectiveFlags().Test(9));
    EXPECT_TRUE(child.GetPendingFlags().IsEmpty());

    // The second merge starts from the parent's flags again. Pending was emptied by the first, so
    // 5 disappears, while 7 returns because merging does not empty the persistent flags.
    child.MergeFlags();
    EXPECT_FALSE(child.GetEffectiveFlags().Test(5));
    EXPECT_TRUE(child.GetEffectiveFlags().Test(7));
}

}   // namespace
