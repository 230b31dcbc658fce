// Property lookup by class: depth-first, children first, and the cached
// search with its per-container index.
#include <functional>
#include <memory>

#include "tests/actor/prop_test_support.h"

namespace {

using namespace prop_test;

// The trees of these tests are built by hand from the registered classes. No ".prop" file is
// needed, so Start can run in SetUp for every test.
class PropFind : public PropTest {
protected:
    void SetUp() override
    {
        PropTest::SetUp();
        Start();
    }

    // A container of class `cls` holding the given plain and named
    // properties (it owns them).
    propCONTAINER* Box(const char* cls, std::initializer_list<propBASE*> plain,
                       std::initializer_list<propBASE*> named = {})
    {
        // The cast is unchecked, so `cls` must be a container class such as "prop_container",
        // "t_fsm" or "t_fsm2".
        propCONTAINER* box = static_cast<propCONTAINER*>(Make(cls, cls));
        for (propBASE* p : plain)
            box->AppendPlain(p);
        for (propBASE* p : named)
            box->AppendNamed(p);
        return box;
    }
};

TEST_F(PropFind, DerivedClassesAreFoundBaseClassesAreNot)
{
    // "t_fsm2" lies under the searched class and "prop_container" above it. The base comes first
    // in the list, so a search that accepted base classes would return the wrong one.
    propBASE* derived = Make("t_fsm2", "derived");
    std::unique_ptr<propCONTAINER> root(Box("prop_container", {Make("prop_container", "base"), derived}));
    EXPECT_EQ(propFindFsm(root.get()), derived);
    EXPECT_EQ(propFindByKind<propKIND_FSM>(root.get()), derived);

    std::unique_ptr<propCONTAINER> onlyBase(Box("prop_container", {Make("t_a", "a"), Make("prop_container", "b")}));
    EXPECT_EQ(propFindFsm(onlyBase.get()), nullptr);
    // A class nobody registered (its mask is still empty) finds nothing.
    EXPECT_EQ(propFindExplosive(onlyBase.get()), nullptr);
    // A null root is a valid argument and gives null.
    EXPECT_EQ(propFindFsm(nullptr), nullptr);
}

// Each row builds a tree with more than one candidate, or with the match in a telling place, and
// names the one property the search must return.
TEST_F(PropFind, TheSearchIsDepthFirstChildrenFirst)
{
    // `build` returns the root, which the caller owns, and sets `expected` to a property inside
    // that tree, or to null.
    struct CASE {
        const char* what;
        std::function<propCONTAINER*(propBASE*& expected)> build;
    };
    const CASE cases[] = {
        {"a match under the first plain child beats a later plain child",
         [this](propBASE*& expected) {
             expected = Make("t_fsm", "nested");
             return Box("prop_container", {Make("t_a", "a"), Box("prop_container", {Make("t_c", "c"), expected}),
                                           Make("t_fsm", "later")});
         }},
        {"any plain match beats a named one",
         [this](propBASE*& expected) {
             expected = Make("t_fsm", "plain");
             return Box("prop_container", {Box("prop_container", {expected})}, {Make("t_fsm", "named")});
         }},
        {"named children are searched when no plain one matches",
         [this](propBASE*& expected) {
             expected = Make("t_fsm2", "deep");
             return Box("prop_container", {Make("t_a", "a")}, {Make("t_c", "c"), Box("prop_container", {expected})});
         }},
        {"a container matches itself only when no descendant does",
         [this](propBASE*& expected) {
             // The "t_fsm" box matches as well, but its child "t_fsm2" is found first, because a
             // container is tested after its descendants.
             propBASE* inner = Make("t_fsm2", "inner");
             expected = inner;
             return Box("prop_container", {Box("t_fsm", {Make("t_a", "a"), inner})});
         }},
        {"a matching container without matching descendants is the answer",
         [this](propBASE*& expected) {
             propCONTAINER* self = Box("t_fsm", {Make("t_a", "a")});
             expected = self;
             return Box("prop_container", {Make("t_c", "c"), self});
         }},
        {"the root itself",
         [this](propBASE*& expected) {
             propCONTAINER* self = Box("t_fsm2", {Make("t_a", "a")});
             expected = self;
             return self;
         }},
        {"an empty container gives null",
         [this](propBASE*& expected) {
             expected = nullptr;
             return Box("prop_container", {});
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        propBASE* expected = nullptr;
        // The tree must be built before the comparison, since `expected` is filled in through the
        // reference during this call.
        std::unique_ptr<propCONTAINER> root(c.build(expected));
        EXPECT_EQ(propFindFsm(root.get()), expected);
    }
}

TEST_F(PropFind, TheCachedSearchAnswersTheSameAgainAlsoWhenNested)
{
    // The path to the match is index 1 at each level: outer in root, middle in outer, gravity in
    // middle. "later" is a second match that must lose.
    propBASE* gravity = Make("t_grav", "g");
    propCONTAINER* middle = Box("prop_container", {Make("t_a", "x"), gravity});
    propCONTAINER* outer = Box("prop_container", {Make("t_c", "c"), middle, Make("t_grav", "later")});
    std::unique_ptr<propCONTAINER> root(Box("prop_container", {Make("t_a", "y"), outer}));

    // -100 means not searched yet, unlike -1, which records a search that found nothing.
    EXPECT_EQ(root->GetSearchCache(), -100);
    EXPECT_EQ(propFindFirstOfKindCached(root.get()), gravity);
    // Each container on the path stores the index of its own child that leads to the match, not a
    // position in the whole tree.
    EXPECT_EQ(root->GetSearchCache(), 1);
    EXPECT_EQ(outer->GetSearchCache(), 1);
    EXPECT_EQ(middle->GetSearchCache(), 1);
    EXPECT_EQ(propFindFirstOfKindCached(root.get()), gravity);
    // The inner container answers through its own cache too.
    EXPECT_EQ(propFindFirstOfKindCached(outer), gravity);
    // A property that is no container is tested itself: "g" is its own answer, and the "t_a" child
    // at index 0 gives null.
    EXPECT_EQ(propFindFirstOfKindCached(gravity), gravity);
    EXPECT_EQ(propFindFirstOfKindCached(root->GetPlainProperties()[0]), nullptr);
}

TEST_F(PropFind, TheCachedSearchSkipsNamedChildrenAndRemembersAMiss)
{
    std::unique_ptr<propCONTAINER> root(Box("prop_container", {Make("t_a", "a")}, {Make("t_grav", "named")}));
    EXPECT_EQ(propFindFirstOfKindCached(root.get()), nullptr);
    // The only match is in the named list, which this search does not enter, so the miss is stored
    // as -1 and answers later calls.
    EXPECT_EQ(root->GetSearchCache(), -1);
    // The tree of a container does not change after its creation; the miss
    // stays a miss.
    root->AppendPlain(Make("t_grav", "late"));
    EXPECT_EQ(propFindFirstOfKindCached(root.get()), nullptr);

    // A container is never the answer of the cached search.
    static dsCLASS_MASK& gravityMask = propGetKindMask(propKIND_GRAVITY);
    // Makes sure the class is registered, so that the miss below does not come from an empty mask.
    ASSERT_FALSE(gravityMask.IsEmpty());
    std::unique_ptr<propCONTAINER> empty(Box("prop_container", {}));
    EXPECT_EQ(propFindFirstOfKindCached(empty.get()), nullptr);
    EXPECT_EQ(empty->GetSearchCache(), -1);
}

// An index above 127 does not fit a signed 8-bit value: 200 would turn into -56 there, a negative
// number like the marks for a miss or no search.
TEST_F(PropFind, MoreThan127PlainChildrenKeepTheirIndexInTheCache)
{
    propCONTAINER* root = Box("prop_container", {});
    std::unique_ptr<propCONTAINER> owner(root);
    for (int i = 0; i < 200; ++i)
        root->AppendPlain(Make("t_a", "a"));
    propBASE* gravity = Make("t_grav", "g");
    root->AppendPlain(gravity);
    EXPECT_EQ(propFindFirstOfKindCached(root), gravity);
    // The 200 fillers take the indices 0 to 199, so the match is at 200. The second search then
    // has to find it again from that stored index.
    EXPECT_EQ(root->GetSearchCache(), 200);
    EXPECT_EQ(propFindFirstOfKindCached(root), gravity);
}

}   // namespace
