// The burning property: the temperature warming while heated and cooling
// after, the start and end events on the owner at the threshold, the
// damage at its interval while above it (none exactly at it), the script
// function that heats, and a threshold of 0.
#include "engine/attack/prop_burning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/damage/dmg_dispatcher.h"
#include "engine/damage/dmg_type.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

std::vector<dspPARAMS>* gBurns = nullptr;

class BURN_RECORDER final : public dmgDISPATCHER {
public:
    bool Dispatch(dspPARAMS& params) override
    {
        if (gBurns)
            gBurns->push_back(params);
        return true;
    }
};

class PropBurning : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gBurns = &m_burns;
        dmgREGISTRY::Get().Clear();
        RegisterClass<BURN_RECORDER>("t_burn_record", "null", &dmgREGISTRY::Get().Dispatchers());
        ASSERT_TRUE(burningRegister());
        gsFRAME_STATE::SetFrameTime(0.25f);
    }
    void TearDown() override
    {
        gsFRAME_STATE::SetFrameTime(0.0f);
        dmgREGISTRY::Get().Clear();
        gBurns = nullptr;
        EntityTest::TearDown();
    }
    // A started entity whose burning has the keys and whose script counts
    // the two events.
    propBURNING* Burner(const char* keys)
    {
        const std::string cls = "t_burn" + std::to_string(++m_classes);
        const std::string owner = "t_burner" + std::to_string(m_classes);
        EXPECT_NE(
            propGetBrand()->DeriveDesc(cls.c_str(), "prop_burning", m_loader.ParseText(dsSTRING(keys), "x", "", "mem")),
            nullptr);
        Derive(owner.c_str(), "entity",
               "properties {\n b {\n  type = \"" + cls +
                   "\"\n }\n}\n#ssl_begin\nvar starts : int\nvar ends : int\n"
                   "override OnBurningStart\n  starts := starts + 1\nend\n"
                   "override OnBurningEnd\n  ends := ends + 1\nend\n#ssl_end\n");
        m_owner = StartEntity(owner.c_str(), "burner");
        EXPECT_NE(m_owner, nullptr);
        return dynamic_cast<propBURNING*>(propFindByMask(m_owner->GetContainer(), propBURNING_DESC::s_classMask));
    }
    int Var(const char* name)
    {
        dsDATA value;
        EXPECT_TRUE(m_owner->GetSslObj().GetVarByName(dsSTRID(name), value).IsOk()) << name;
        return value.AsInt();
    }
    void Heat()
    {
        ASSERT_TRUE(m_owner->GetSslObj().CallFuncByName(dsSTRID("SendDamageBurning"), nullptr, 0, nullptr).IsOk());
    }

    psLOADER m_loader;
    entENTITY* m_owner = nullptr;
    std::vector<dspPARAMS> m_burns;
    int m_classes = 0;
};

const char* const kKeys = "tMax = 100\ntBurning = 50\nspeedWarming = 100\nspeedCooling = 10\ndmgDelay = 1\n"
                          "damage = [{ dispatcher = \"t_burn_record\" }]\n";

TEST_F(PropBurning, HeatedItStartsBurningAtTheThresholdAndBurnsAtItsInterval)
{
    propBURNING* burning = Burner(kKeys);
    ASSERT_NE(burning, nullptr);
    struct FRAME {
        float temperature;
        int starts;
        size_t burns;
    };
    // Heated every frame of 0.25 s: 25 a frame up to 100; above 50 the
    // timer passes 1 s in the fifth frame (exactly 1 is not past it).
    const FRAME frames[] = {{25, 0, 0},  {50, 1, 0},  {75, 1, 0},  {100, 1, 0},
                            {100, 1, 0}, {100, 1, 0}, {100, 1, 1}, {100, 1, 1}};
    for (const FRAME& f : frames) {
        Heat();
        burning->Update();
        EXPECT_FLOAT_EQ(burning->GetTemperature(), f.temperature);
        EXPECT_EQ(Var("starts"), f.starts);
        EXPECT_EQ(m_burns.size(), f.burns);
    }
    // The damage starts at the owner with the owner as its shooter.
    ASSERT_FALSE(m_burns.empty());
    EXPECT_EQ(m_burns[0].shooter.Get(), m_owner);
    EXPECT_FLOAT_EQ(m_burns[0].radius, 1.0f);
    EXPECT_TRUE(m_burns[0].IsValid());

    // One last call heats two more frames, then it cools by 2.5 a frame and
    // ends in the frame it falls below 50.
    Heat();
    burning->Update();
    burning->Update();
    EXPECT_FLOAT_EQ(burning->GetTemperature(), 100.0f);
    int frames2 = 0;
    while (burning->GetTemperature() >= 50.0f && frames2 < 100) {
        EXPECT_EQ(Var("ends"), 0);
        burning->Update();
        ++frames2;
    }
    EXPECT_EQ(frames2, 21);
    EXPECT_EQ(Var("ends"), 1);
    EXPECT_EQ(Var("starts"), 1);
    for (int i = 0; i < 40; ++i)
        burning->Update();
    EXPECT_FLOAT_EQ(burning->GetTemperature(), 0.0f);
}

TEST_F(PropBurning, AtTheThresholdItStartsWithoutDamageAndAZeroThresholdNeverStarts)
{
    propBURNING* atThreshold = Burner("tMax = 50\ntBurning = 50\nspeedWarming = 200\ndmgDelay = 0\n"
                                      "damage = [{ dispatcher = \"t_burn_record\" }]\n");
    ASSERT_NE(atThreshold, nullptr);
    for (int i = 0; i < 4; ++i) {
        Heat();
        atThreshold->Update();
    }
    EXPECT_EQ(Var("starts"), 1);
    EXPECT_TRUE(m_burns.empty());

    propBURNING* zero = Burner("tMax = 10\ntBurning = 0\nspeedWarming = 10\ndmgDelay = 0\n"
                               "damage = [{ dispatcher = \"t_burn_record\" }]\n");
    ASSERT_NE(zero, nullptr);
    zero->SendDamageBurning(0.0f);
    zero->Update();
    EXPECT_EQ(Var("starts"), 0);
    EXPECT_EQ(m_burns.size(), 1u);
    // Without heat or a class maximum nothing happens.
    propBURNING* cold = Burner("");
    ASSERT_NE(cold, nullptr);
    cold->SendDamageBurning(0.0f);
    cold->Update();
    EXPECT_FLOAT_EQ(cold->GetTemperature(), 0.0f);
}

}   // namespace
