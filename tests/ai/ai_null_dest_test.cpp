// The null path destination: a unit without a real destination names it
// "disabled" and finds it where the unit stands; the plain null form and
// the null distance query answer nothing.
#include <gtest/gtest.h>

#include "engine/ai/ai_unit.h"
#include "engine/nav/nav_path.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

class AiNullDest : public actor_test::IaActorTest {};

TEST_F(AiNullDest, AUnitWithoutADestinationNamesItDisabledAndItFollowsTheUnit)
{
    aiUNIT unit;
    ASSERT_NE(unit.destination, nullptr);
    dsSTRING name("stale");
    EXPECT_FALSE(unit.destination->Describe(name));
    EXPECT_STREQ(name.CStr(), "disabled");
    navPATH path;
    dsSTRING error;
    EXPECT_FALSE(unit.destination->BuildPath({1.0f, 0.0f, 0.0f}, path, false, error));
    EXPECT_STREQ(error.CStr(), "disabled");
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_EQ(unit.destination->NodeId(), -1);
    EXPECT_EQ(unit.destination->CandidateCount(), 0);
    EXPECT_FALSE(unit.destination->IsValid());

    unit.SetPosition({3.0f, 1.0f, -2.0f});
    EXPECT_NEAR(unit.destination->Position().x, 3.0f, 1e-6f);
    EXPECT_NEAR(unit.destination->Position().z, -2.0f, 1e-6f);

    const navPATH_DEST plain;
    EXPECT_NEAR(plain.Position().LengthSq(), 0.0f, 1e-12f);
    const navDIST_QUERY distance;
    EXPECT_FALSE(distance.IsNear({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}));
    EXPECT_NEAR(distance.Distance({0.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, 10.0f), 0.0f, 1e-12f);
}

}   // namespace
