// The game's cover path: which hideout a refresh picks, and when it asks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/cover/ho_hideout_sys.h"
#include "game/cover/dro_ho_cover_path.h"

namespace {

// Answers the listed hideouts and remembers what it was asked.
class BETWEEN_SYS : public hideout_sys {
public:
    // Copied into the output on each call; left empty, it makes HideoutsBetween return false.
    std::vector<hoPATH_DATA> answer;
    int32_t asked = 0;
    // The start values differ from the 7 and 9 that Make passes, so a check for those fails if no
    // call was made.
    int32_t first = -1;
    int32_t second = -1;
    bool refresh = false;
    // Appends to out without clearing it, and keeps the arguments of the latest call only.
    bool HideoutsBetween(entENTITY*, entENTITY*, int32_t a, int32_t b, bool again,
                         std::vector<hoPATH_DATA>& out) override
    {
        ++asked;
        first = a;
        second = b;
        refresh = again;
        out.insert(out.end(), answer.begin(), answer.end());
        return !answer.empty();
    }
};

hoPATH_DATA CoverPathAt(const char* name, float x)
{
    hoPATH_DATA data;
    data.hideout = name;
    data.point = {x, 0.0f, 0.0f};
    return data;
}

// Owns the units and the system. The paths get plain pointers to them, so a path must not be
// refreshed after its fixture is gone.
struct CoverPathFixture : ::testing::Test {
    std::unique_ptr<entENTITY> mover = std::make_unique<entENTITY>();
    std::unique_ptr<entENTITY> target = std::make_unique<entENTITY>();
    BETWEEN_SYS system;

    droHO_COVER_PATH Make(uint32_t flags)
    {
        // The name "start" marks untouched data: no answer uses it, so finding it after a refresh
        // means nothing was picked.
        hoPATH base(CoverPathAt("start", 0.0f));
        base.flags = flags;
        droHO_COVER_PATH path(base, mover.get(), target.get(), 7, 9);
        path.SetSystem(&system);
        return path;
    }
};

}   // namespace

TEST_F(CoverPathFixture, TheNearestHideoutBetweenTheUnitsIsPicked)
{
    struct CASE {
        const char* what;
        std::vector<hoPATH_DATA> answer;
        const char* expected;
    };
    // Distance counts without its sign: -2 beats 5 and 30, and -3 ties with 3, where the order of
    // the answer decides.
    const CASE cases[] = {
        {"nearest wins", {CoverPathAt("far", 30.0f), CoverPathAt("near", -2.0f), CoverPathAt("mid", 5.0f)}, "near"},
        {"the first of equals stays", {CoverPathAt("left", -3.0f), CoverPathAt("right", 3.0f)}, "left"},
        {"beyond the farthest distance", {CoverPathAt("away", 2000.0f)}, "start"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        system.answer = c.answer;
        droHO_COVER_PATH path = Make(hoPATH_ACTIVE);
        path.Refresh();
        EXPECT_STREQ(path.data.hideout.CStr(), c.expected);
        EXPECT_EQ(path.TakePicked(), std::string(c.expected) != "start");
        EXPECT_FALSE(path.TakePicked());   // reading clears it
        // Holds for the 2000 case too: an answer that is too far away picks nothing, yet does not
        // count as having no hideout.
        EXPECT_FALSE(path.flags & hoPATH_NO_HIDEOUT);
    }
    EXPECT_EQ(system.first, 7);
    EXPECT_EQ(system.second, 9);
    EXPECT_TRUE(system.refresh);
}

TEST_F(CoverPathFixture, NoHideoutMarksThePathAndKeepsItsData)
{
    // The answer is still empty here, so the system returns false.
    droHO_COVER_PATH path = Make(hoPATH_ACTIVE);
    path.Refresh();
    EXPECT_TRUE(path.flags & hoPATH_NO_HIDEOUT);
    EXPECT_STREQ(path.data.hideout.CStr(), "start");
    EXPECT_FALSE(path.TakePicked());
}

// A fixed or inactive path, or one whose units are gone, asks nothing.
TEST_F(CoverPathFixture, OnlyAnActivePathWithBothUnitsAsks)
{
    // A usable answer, so that a path which wrongly asked would also change its hideout to "near".
    system.answer = {CoverPathAt("near", 1.0f)};
    struct CASE {
        const char* what;
        uint32_t flags;
        bool dropTarget;
    };
    // The case that drops the target has to stay last: the fixture's target is not made again for
    // later cases.
    const CASE cases[] = {
        {"fixed", hoPATH_ACTIVE | hoPATH_FIXED, false},
        {"inactive", 0, false},
        {"target gone", hoPATH_ACTIVE, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        droHO_COVER_PATH path = Make(c.flags);
        // Dropped only after Make, so the path was built with a live target and loses it before
        // the refresh.
        if (c.dropTarget)
            target.reset();
        system.asked = 0;
        path.Refresh();
        EXPECT_EQ(system.asked, 0);
        EXPECT_STREQ(path.data.hideout.CStr(), "start");
        EXPECT_EQ(path.Target(), target.get());   // null once the target is gone
    }
}
