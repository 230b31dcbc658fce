// The body's start-up names: each entry holds its own name, a name index is
// the same number however often it is made, and the move-animation sets
// keep their positions.
#include "engine/body/bsm_names.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/body/bsm_move_anim_sets.h"

namespace {

TEST(BsmNames, EveryEntryHoldsItsNameAndEachNameIndexIsOneNumber)
{
    int rows = 0;
#define CHECK_STRING_ID(Field, text)                                                                                   \
    EXPECT_EQ(gBfsmId##Field, dsSTRID(text)) << text;                                                                  \
    ++rows;
#define CHECK_NAME_INDEX(Field, text)                                                                                  \
    EXPECT_EQ(gBfsmName##Field.GetName(), dsSTRID(text)) << text;                                                      \
    EXPECT_EQ(gBfsmName##Field, fsmNAME_ID(text)) << text << ": made again, the same number";                          \
    EXPECT_NE(gBfsmName##Field.index, fsmNAME_ID::REFUSED) << text;                                                    \
    ++rows;
    BFSM_STRING_ID_ROWS(CHECK_STRING_ID)
    BFSM_NAME_INDEX_ROWS(CHECK_NAME_INDEX)
#undef CHECK_STRING_ID
#undef CHECK_NAME_INDEX
    EXPECT_GT(rows, 0);
    // One name, two kinds: the string id and the name index of "HOLSTER"
    // name the same text; the aiming mode "minizoom" is the state
    // machines' own flag.
    EXPECT_EQ(gBfsmNameHolster.GetName(), gBfsmIdHolster);
    EXPECT_EQ(gFsmNameMinizoom.GetName(), gBfsmIdMinizoom);
    EXPECT_EQ(gBfsmNameBodyMelee, fsmNAME_ID(dsSTRING("body_melee")));
}

TEST(BsmNames, MoveSetsWithoutStopsAnswerTheEmptyTextAndSprintRunsEveryWay)
{
    const struct {
        int32_t set;
        int32_t firstEmpty;   // the first empty position; 8: none
    } cases[] = {
        {bfsmMOVE_SET_RUN_AIM, 8},     {bfsmMOVE_SET_WALK_HOLSTER, 8},     {bfsmMOVE_SET_WALK, 5},
        {bfsmMOVE_SET_SPRINT, 5},      {bfsmMOVE_SET_RUN_HOLSTER_GRIP, 4}, {bfsmMOVE_SET_WALK_HOLSTER_GRIP, 4},
        {bfsmMOVE_SET_RUN_GRENADE, 4}, {bfsmMOVE_SET_WALK_GRENADE, 4},     {bfsmMOVE_SET_WALK_GRENADE_GRIP, 4},
        {bfsmMOVE_SET_RUN_WOUNDED, 4}, {bfsmMOVE_SET_WALK_WOUNDED, 4},
    };
    for (const auto& c : cases)
        for (int32_t p = 0; p < bfsmMOVE_POSITIONS; ++p)
            EXPECT_EQ(std::string(bfsmMoveAnimName(c.set, p)).empty(), p >= c.firstEmpty)
                << "set " << c.set << " position " << p;
    for (int32_t p = bfsmMOVE_FORWARD; p <= bfsmMOVE_RIGHT; ++p)
        EXPECT_STREQ(bfsmMoveAnimName(bfsmMOVE_SET_SPRINT, p), "RUN_SPRINT");
    EXPECT_STREQ(bfsmMoveAnimName(bfsmMOVE_SET_SPRINT, bfsmMOVE_STOP_OFFSET), "STOP_SPRINT");
    EXPECT_EQ(bfsmMOVE_SET_COUNT, 16);
}

}   // namespace
