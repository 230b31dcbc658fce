// The shared world's physics system: the layer matrix it sets as the world
// is made, the weight-class test over the class a subclass gives, the wake
// of a removed body, a breaking body, data archives and the level name of
// the collision statistics.
#include "engine/world/ws_phys_system.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/level/gs_level.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/phys/phys_body.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/cdt_stat.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// The 32 x 32 matrix the calls make: every layer of the one set with every
// layer of the other, both ways.
struct LAYERS {
    bool meet[32][32];
    LAYERS()
    {
        for (auto& row : meet)
            for (bool& cell : row)
                cell = false;
    }
    void Set(uint32_t a, uint32_t b, bool on)
    {
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j)
                if (((a >> i) & 1u) && ((b >> j) & 1u))
                    meet[i][j] = meet[j][i] = on;
    }
    bool AreEnabled(int a, int b) const { return meet[a][b]; }
};

// Keeps the layer matrix the system asks for; counts the world's set-ups.
class LAYER_SYSTEM final : public wsPHYS_SYSTEM {
public:
    void EnableLayerCollisions(uint32_t a, uint32_t b) override { layers.Set(a, b, true); }
    void DisableLayerCollisions(uint32_t a, uint32_t b) override { layers.Set(a, b, false); }
    void SetupCollisionLayers() override
    {
        ++setups;
        wsPHYS_SYSTEM::SetupCollisionLayers();
    }
    LAYERS layers;
    int setups = 0;
};

TEST(wsPhysSystem, TheLayerMatrixKeepsFiveAndTwentyNineToLayerZero)
{
    LAYER_SYSTEM system;
    // Made with the world.
    system.InitKit();
    system.CreateWorld(nullptr);
    EXPECT_EQ(system.setups, 1);
    system.DestroyWorld();

    const struct {
        int a, b;
        bool meet;
    } cases[] = {{0, 5, true},  {0, 24, true},  {0, 29, true},   {5, 0, true},   {29, 0, true},  {5, 5, false},
                 {5, 1, false}, {5, 31, false}, {29, 29, false}, {29, 6, false}, {5, 29, false}, {24, 24, false},
                 {24, 1, true}, {24, 31, true}, {1, 1, true},    {31, 31, true}, {0, 0, true},   {23, 25, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(system.layers.AreEnabled(c.a, c.b), c.meet) << c.a << " with " << c.b;
        EXPECT_EQ(system.layers.AreEnabled(c.b, c.a), c.meet) << c.b << " with " << c.a;
    }
}

// Answers the weight class the test sets.
class CLASS_SYSTEM final : public wsPHYS_SYSTEM {
public:
    int GetWeightClass(const physBODY_LINK*) override { return weightClass; }
    int weightClass = 0;
};

TEST(wsPhysSystem, TheWeightClassTestAsksTheSubclassesClass)
{
    CLASS_SYSTEM system;
    const struct {
        int weightClass, minimum, unknown, answer;
    } cases[] = {{0, 3, 1, 1}, {0, 3, 0, 0}, {5, 0, 1, 0},  {5, 5, 1, 0}, {3, 3, 0, 1},
                 {2, 3, 1, 0}, {4, 3, 0, 1}, {1, -1, 0, 1}, {4, 5, 1, 0}};
    for (const auto& c : cases) {
        system.weightClass = c.weightClass;
        EXPECT_EQ(system.IsWeightClassAtLeast(nullptr, c.minimum, c.unknown), c.answer)
            << c.weightClass << " >= " << c.minimum << " unknown " << c.unknown;
    }
}

class WsPhysSystemBodies : public entity_test::EntityTest {
protected:
    wsPHYS_SYSTEM m_system;
};

TEST_F(WsPhysSystemBodies, ABodyStaysAsleepOnlyForAnEntityOfTheFarm)
{
    EXPECT_FALSE(m_system.SkipWakeOnRemove(nullptr));
    physBODY loose(nullptr);
    EXPECT_FALSE(m_system.SkipWakeOnRemove(&loose)) << "no owner";
    physBODY scenery(NewInstance("scenery"));
    EXPECT_FALSE(m_system.SkipWakeOnRemove(&scenery)) << "no entity";
    entENTITY* entity = StartEntity("entity", "farmed");
    ASSERT_NE(entity, nullptr);
    physBODY owned(entity->GetInstance());
    EXPECT_FALSE(m_system.SkipWakeOnRemove(&owned));
    entity->SetEntityFlags(entFLAG_FARM_REGISTERED);
    EXPECT_TRUE(m_system.SkipWakeOnRemove(&owned));
}

TEST_F(WsPhysSystemBodies, ABreakWithoutEntityNodeOrDestructibleDoesNothing)
{
    m_system.OnBodyBreak(nullptr);
    physBODY loose(nullptr);
    m_system.OnBodyBreak(&loose);
    entENTITY* entity = StartEntity("entity", "plain");
    ASSERT_NE(entity, nullptr);
    physBODY owned(entity->GetInstance());
    m_system.OnBodyBreak(&owned);   // no node
    owned.GetLink().SetNode(0, entity->GetRootObject());
    m_system.OnBodyBreak(&owned);   // no destructible property
}

TEST(wsPhysSystem, DataArchivesFollowThePreloadManager)
{
    wsPHYS_SYSTEM system;
    ASSERT_EQ(gsGetPreloadMng(), nullptr);
    EXPECT_FALSE(system.UsesDataArchives());
    gsPRELOAD_MNG preload;
    gsSetPreloadMng(&preload);
    EXPECT_FALSE(system.UsesDataArchives());
    preload.useArc = true;
    EXPECT_TRUE(system.UsesDataArchives());
    gsSetPreloadMng(nullptr);
}

TEST(wsPhysSystem, TheCollisionStatisticsFollowTheLevelsName)
{
    wsPHYS_SYSTEM system;
    gsSetCurrentLevelName("levels/demo.lvl");
    system.BindLevelName();
    EXPECT_EQ(std::string(cdtGetStat().GetFilePath().CStr()), "levels/demo.cdt");
    // The text itself is bound: the next level's name is seen.
    const struct {
        const char* level;
        const char* file;
    } cases[] = {{"demo", "demo.cdt"}, {"a.b/level", "a.b/level.cdt"}, {"x/y.z.lvl", "x/y.z.cdt"}, {"", ""}};
    for (const auto& c : cases) {
        gsSetCurrentLevelName(c.level);
        EXPECT_EQ(std::string(cdtGetStat().GetFilePath().CStr()), c.file) << c.level;
    }
    cdtGetStat().BindLevelName(nullptr);
    EXPECT_EQ(std::string(cdtGetStat().GetFilePath().CStr()), "");
}

}   // namespace
