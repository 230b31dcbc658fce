// Team and special constraints of character movement: the team rule the
// movers apply to their filters, team-only objects, the special-constraint
// flag and the two script functions.
#include "engine/physactor/cdt_char_constraints.h"

#include <gtest/gtest.h>

#include "engine/col/cdt_filter.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/ds/ds_data.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Checks character constraints at two levels: the filter and object rules directly, then named
// entities and the script calls that reach the same state. The two team ids are shared by the
// whole process; setup stores them, and applying a character's team to a filter compares against
// them. Setup therefore has to come before the filter is used, and the tests put both ids back to
// null when done. The special constraint is kept apart from this, as one bit in an instance's
// second flag word.
TEST(CdtCharConstraints, TeamGeometryBlocksOnlyItsTeam)
{
    cdtSetupTeamConstraints("blue", "red");
    cdtFILTER filter(0x404, 0xFFFE9277u, cdtTYPE_PLR_MOVE);
    m3dOBJECT team1;
    // Only the upper type word is set, so a match has to come from the team bits and not from the
    // player-move type in the filter's mask.
    team1.flags64[1] = cdtTYPE_HIGH_TEAM1_MOVE;
    m3dOBJECT team2;
    team2.flags64[1] = cdtTYPE_HIGH_TEAM2_MOVE;
    struct CASE {
        const char* team;
        bool blockedByTeam1;
        bool blockedByTeam2;
    };
    // One filter serves all the cases, so applying a team must also remove the bit of the one
    // before: after "blue", "red" has to stop accepting team 1's object. An unknown or empty name
    // leaves neither bit.
    const CASE cases[] = {{"blue", true, false}, {"red", false, true}, {"green", false, false}, {"", false, false}};
    for (const CASE& c : cases) {
        cdtApplyTeamBits(filter, dsSTRID(c.team));
        EXPECT_EQ(filter.AcceptObject(&team1), c.blockedByTeam1) << c.team;
        EXPECT_EQ(filter.AcceptObject(&team2), c.blockedByTeam2) << c.team;
        // The cast keeps the low 32 bits, showing that team bits go into the upper half and leave
        // the ordinary types alone.
        EXPECT_EQ(static_cast<uint32_t>(filter.typeMask), cdtTYPE_PLR_MOVE) << c.team;
    }

    // Before any setup both ids are null: a character without a team
    // matches team 1.
    cdtSetupTeamConstraints(nullptr, nullptr);
    EXPECT_EQ(cdtGetTeam1Id(), dsSTRID());
    // The null id equals both stored ids, yet only team 1's object is accepted: team 1 takes
    // precedence and the two bits are not combined.
    cdtApplyTeamBits(filter, dsSTRID());
    EXPECT_TRUE(filter.AcceptObject(&team1));
    EXPECT_FALSE(filter.AcceptObject(&team2));
}

TEST(CdtCharConstraints, TeamOnlyObjects)
{
    // One team bit makes an object team-only, but both together block either team and so count as
    // an ordinary blocker. An object with AI movement but no player movement counts as team-only
    // even without a team bit.
    struct CASE {
        uint32_t low;
        uint32_t high;
        bool teamOnly;
    };
    // clang-format off
    const CASE cases[] = {
        {cdtTYPE_PLR_MOVE, 0,                                                 false},
        {cdtTYPE_AI_MOVE,  0,                                                 true},
        {cdtTYPE_PLR_MOVE, cdtTYPE_HIGH_TEAM1_MOVE,                           true},
        {cdtTYPE_PLR_MOVE, cdtTYPE_HIGH_TEAM2_MOVE,                           true},
        {cdtTYPE_PLR_MOVE, cdtTYPE_HIGH_TEAM1_MOVE | cdtTYPE_HIGH_TEAM2_MOVE, false},
    };
    // clang-format on
    for (const CASE& c : cases) {
        m3dOBJECT object;
        object.flags64[0] = c.low;
        object.flags64[1] = c.high;
        EXPECT_EQ(cdtIsTeamOnlyObject(&object), c.teamOnly) << c.low << " " << c.high;
    }
    EXPECT_FALSE(cdtIsTeamOnlyObject(nullptr));
}

class CdtSpecialConstraint : public entity_test::EntityTest {};

TEST_F(CdtSpecialConstraint, SettingAndClearingRestoresTheFlagWordExactly)
{
    entENTITY* door = Make("entity", "door");
    ASSERT_NE(door, nullptr);
    objINSTANCE* instance = door->GetInstance();
    // Unrelated bits are set first, so code that overwrote the whole word instead of changing one
    // bit would be caught.
    instance->SetFlags2On(0x40 | 0x2000);
    const uint32_t before = instance->GetFlags2();
    // Groups and types are wide open, which leaves the mark as the only reason for this filter to
    // refuse the instance.
    cdtFILTER skipping(CDTQ_SKIP_MARKED, 0xFFFFFFFFu, cdtTYPE_MASK_ALL);
    instance->SetGroups(cdtGROUP_DEFAULT);
    EXPECT_TRUE(skipping.AcceptInstance(instance));

    EXPECT_TRUE(cdtSetSpecialConstraint("door", true));
    EXPECT_EQ(instance->GetFlags2(), before | cdtINST2_SPECIAL_CONSTRAINT);
    EXPECT_FALSE(skipping.AcceptInstance(instance));
    EXPECT_TRUE(cdtSetSpecialConstraint("door", false));
    EXPECT_EQ(instance->GetFlags2(), before);
    EXPECT_TRUE(skipping.AcceptInstance(instance));

    // Names that do not resolve change nothing.
    for (const char* name : {"window", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(cdtSetSpecialConstraint(name, true)) << (name ? name : "null");
    EXPECT_EQ(instance->GetFlags2(), before);
    delete door;
}

TEST_F(CdtSpecialConstraint, TheScriptFunctionsReachTheConstraints)
{
    ASSERT_TRUE(cdtRegisterConstraintScripts());
    // Registering a second time must succeed as well, so callers need not track whether it was
    // done.
    ASSERT_TRUE(cdtRegisterConstraintScripts());
    entENTITY* door = Make("entity", "gate");
    ASSERT_NE(door, nullptr);
    const sslCLASS_REF global = sys->GetGlobalObject().GetClass();
    // `FindMember` gives an index, so 0 is a valid find and only a negative value means the name
    // is absent.
    ASSERT_GE(global.FindMember(dsSTRID("SetupTeamConstraints")), 0);
    ASSERT_GE(global.FindMember(dsSTRID("SetSpecialConstraint")), 0);
    const sslOBJ_REF object = sys->GetGlobalObject();
    // Order matters: the first argument becomes team 1 and the second team 2.
    dsDATA teams[2] = {dsDATA::FromString(dsSTRING("alpha")), dsDATA::FromString(dsSTRING("beta"))};
    dsDATA result;
    ASSERT_TRUE(object.CallFuncByName(dsSTRID("SetupTeamConstraints"), teams, 2, &result).IsOk());
    dsDATA special[2] = {dsDATA::FromString(dsSTRING("gate")), dsDATA::FromBool(true)};
    ASSERT_TRUE(object.CallFuncByName(dsSTRID("SetSpecialConstraint"), special, 2, &result).IsOk());
    EXPECT_EQ(cdtGetTeam1Id(), dsSTRID("alpha"));
    EXPECT_EQ(cdtGetTeam2Id(), dsSTRID("beta"));
    EXPECT_TRUE(door->GetInstance()->GetFlags2() & cdtINST2_SPECIAL_CONSTRAINT);
    cdtSetupTeamConstraints(nullptr, nullptr);
    delete door;
}

}   // namespace
