// The game-information property made from class data: found by the
// game-information search of its entity, for both of its class names, and
// holding its owner's team.
#include <gtest/gtest.h>

#include "engine/actor/prop_game_info.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class PropGameInfo : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterGameInfo());
    }
};

TEST_F(PropGameInfo, AnEntitysPropertyIsFoundByItsSearchAndKeepsItsTeam)
{
    for (const char* type : {"game_info", "plr_game_info"}) {
        SCOPED_TRACE(type);
        const std::string cls = std::string("with_") + type;
        Derive(cls.c_str(), "entity", std::string("properties {\n info {\n  type = \"") + type + "\"\n }\n}\n");
        entENTITY* entity = StartEntity(cls.c_str(), cls.c_str());
        ASSERT_NE(entity, nullptr);
        propGAME_INFO* info = propGetGameInfo(entity);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetTeam(), dsSTRID("NEUTRAL"));
        info->SetTeam(dsSTRID("PLAYERS"));
        EXPECT_EQ(propGetGameInfo(entity)->GetTeam(), dsSTRID("PLAYERS"));
    }
    Derive("without_info", "entity", "");
    entENTITY* plain = StartEntity("without_info", "plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(propGetGameInfo(plain), nullptr);
}

}   // namespace
