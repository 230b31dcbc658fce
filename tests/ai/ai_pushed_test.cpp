// An AI unit hears when a player's character pushes its character: the
// notice character collision's pushing calls for an ally-and-player pair.
#include <gtest/gtest.h>

#include "engine/ai/ai_unit.h"
#include "engine/col/cdt_result.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/physactor/cdt_char_push.h"

namespace {

class AiPushed : public testing::Test {
protected:
    void SetUp() override { aiInstallPushedNotice(); }
    void TearDown() override { cdtSetPushedNotice(nullptr); }

    // A push of `self` (team selfTeam) into a character at the origin owned
    // by `owner` (team otherTeam); whether it pushed.
    static bool Push(const char* selfTeam, const char* otherTeam, iaOBJECT* owner)
    {
        cdtPUSH_BODY other;
        other.team = dsSTRID(otherTeam);
        other.radius = 0.5f;
        other.height = 1.8f;
        other.owner = owner;
        cdtPUSH_BODY self = other;
        self.team = dsSTRID(selfTeam);
        self.owner = nullptr;
        m3dV position{0.5f, 0, 0};
        cdtRESULT hit;
        m3dRAND random{1u};
        return cdtPushPair(position, other, self, m3dV{0, 1, 0}, position, hit, random);
    }
};

TEST_F(AiPushed, AnAllyUnitPushedByAPlayerIsToldTheContact)
{
    aiUNIT ally;
    ASSERT_TRUE(Push("PLAYERS", "ALLY", &ally));
    EXPECT_EQ(ally.GetPlayerPushCount(), 1);
    EXPECT_NEAR(ally.GetLastPlayerPush().x, 0.4f, 1e-5f);   // its radius 0.5 x 0.8 toward the player
    EXPECT_NEAR(ally.GetLastPlayerPush().z, 0.0f, 1e-5f);
    // Not an ally-and-player pair: pushed, but nobody is told.
    ASSERT_TRUE(Push("ENEMY", "ALLY", &ally));
    EXPECT_EQ(ally.GetPlayerPushCount(), 1);
}

TEST_F(AiPushed, AnOwnerThatIsNoUnitIsNotTold)
{
    iaOBJECT notAUnit;
    EXPECT_TRUE(Push("ALLY", "PLAYERS", &notAUnit));
    EXPECT_TRUE(Push("ALLY", "PLAYERS", nullptr));
}

}   // namespace
