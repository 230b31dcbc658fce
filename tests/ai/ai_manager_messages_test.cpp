// The AI manager hears of the world: notices reach the units' alerts as
// noises, moving objects warn the units in their way, and its spawn
// domains count the units attached to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Perception and alerts that note what reaches them.
class NOTING_PERCEPTION : public aiPERCEPTION_NULL {
public:
    using aiPERCEPTION_NULL::aiPERCEPTION_NULL;
    void FlyingObject(const m3dV& point) override { points.push_back(point); }
    std::vector<m3dV> points;
};

class NOTING_ALERTS : public aiISA {
public:
    using aiISA::aiISA;
    void OnNoise(const aiNOISE& noise) override { noises.push_back(noise); }
    std::vector<aiNOISE> noises;
};

class AiManagerHears : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        aiSetSystem(&m_system);
        m_system.ForceActive();
    }
    void TearDown() override
    {
        for (aiUNIT& unit : m_units)
            m_system.UnregisterUnit(&unit);
        aiSetSystem(nullptr);
        EntityTest::TearDown();
    }
    // Unit i, registered, at the position, with noting subsystems.
    aiUNIT& Unit(int i, const m3dV& at)
    {
        aiUNIT& unit = m_units[i];
        unit.GetState().position = at;
        unit.GetSubsystems().perc.Reset(new NOTING_PERCEPTION(&unit));
        unit.GetSubsystems().isa.Reset(new NOTING_ALERTS(&unit));
        m_system.RegisterUnit(&unit);
        return unit;
    }
    static NOTING_PERCEPTION& Perception(aiUNIT& unit)
    {
        return static_cast<NOTING_PERCEPTION&>(*unit.GetSubsystems().perc.Get());
    }
    static NOTING_ALERTS& Alerts(aiUNIT& unit) { return static_cast<NOTING_ALERTS&>(*unit.GetSubsystems().isa.Get()); }

    aiSYSTEM m_system;
    aiUNIT m_units[6];
};

// An object 1 m across moving along +z at 3 m/s sweeps 9 m ahead, and 1 m
// more on every side; the units inside hear where it is, the rest not.
TEST_F(AiManagerHears, AMovingObjectWarnsTheUnitsInItsSweptBox)
{
    m3dBOX box;
    box.Reset();
    box.AddPoint({-0.5f, -0.5f, -0.5f});
    box.AddPoint({0.5f, 0.5f, 0.5f});
    aiUNIT& ahead = Unit(0, {0.0f, 0.0f, 10.4f});
    aiUNIT& beyond = Unit(1, {0.0f, 0.0f, 10.6f});
    aiUNIT& aside = Unit(2, {1.6f, 0.0f, 5.0f});
    aiUNIT& behind = Unit(3, {0.0f, 0.0f, -1.4f});
    aiUNIT& dead = Unit(4, {0.0f, 0.0f, 2.0f});
    aiUNIT& itself = Unit(5, {0.0f, 0.0f, 0.0f});
    dead.GetState().conditionFlags |= aiFLAG_DEAD;
    const m3dV at{0.0f, 0.0f, 0.0f}, forward{0.0f, 0.0f, 1.0f};

    EXPECT_EQ(m_system.WarnUnitsOfMovingObject(&itself, at, forward, 2.99f, box), 0);
    EXPECT_EQ(m_system.WarnUnitsOfMovingObject(&itself, at, forward, 3.0f, box), 2);
    ASSERT_EQ(Perception(ahead).points.size(), 1u);
    EXPECT_FLOAT_EQ(Perception(ahead).points[0].z, 0.0f);
    EXPECT_EQ(Perception(behind).points.size(), 1u);
    for (aiUNIT* unit : {&beyond, &aside, &dead, &itself})
        EXPECT_TRUE(Perception(*unit).points.empty());
    // A box that is no box warns nobody.
    m3dBOX none;
    none.Reset();
    EXPECT_EQ(m_system.WarnUnitsOfMovingObject(nullptr, at, forward, 30.0f, none), 0);
}

// A notice reaches every registered unit's alerts but its sender's, as a
// noise of the sender's first sound word, with its name, class and text.
TEST_F(AiManagerHears, ANoticeIsANoiseToEveryUnitButItsSender)
{
    aiUNIT& sender = Unit(0, {0.0f, 0.0f, 0.0f});
    aiUNIT& listener = Unit(1, {3.0f, 0.0f, 0.0f});
    entNOTICE notice;
    notice.header = {iaMSG_DATA_TAG, 0, uint16_t(sizeof(entNOTICE))};
    notice.soundWords[0] = 2;
    notice.soundWords[1] = 7;
    notice.position[0] = 1.0f;
    notice.position[1] = 2.0f;
    notice.position[2] = 3.0f;
    notice.name = dsSTRING("door");
    notice.classText = dsSTRING("demo_door");
    notice.text = dsSTRING("slam");
    m_system.DefaultMessage(entMSG_NOTICE, reinterpret_cast<intptr_t>(&notice), &sender);
    EXPECT_TRUE(Alerts(sender).noises.empty());
    ASSERT_EQ(Alerts(listener).noises.size(), 1u);
    const aiNOISE& heard = Alerts(listener).noises[0];
    EXPECT_EQ(heard.loudness, 2);
    EXPECT_FLOAT_EQ(heard.position.y, 2.0f);
    EXPECT_EQ(std::string(heard.texts[0].CStr()) + "|" + heard.texts[1].CStr() + "|" + heard.texts[2].CStr(),
              "door|demo_door|slam");
    // Without a record, or with a record of another size, nothing is heard.
    m_system.DefaultMessage(entMSG_NOTICE, 0, nullptr);
    notice.header.size = 4;
    m_system.DefaultMessage(entMSG_NOTICE, reinterpret_cast<intptr_t>(&notice), &sender);
    EXPECT_EQ(Alerts(listener).noises.size(), 1u);
}

// A spawn domain's units are the agents that came from it and are not out
// of action.
TEST_F(AiManagerHears, TheUnitsAttachedToADomainAreItsLiveAgents)
{
    entENTITY domain, other;
    aiUNIT* units = m_units;
    for (int i = 0; i < 5; ++i)
        units[i].SetSpawnDomain(i == 3 ? &other : &domain);
    units[1].GetState().conditionFlags |= aiFLAG_DEAD;
    for (int i = 0; i < 4; ++i)   // the fifth is no agent
        m_system.EnsureAgent(&units[i]);
    EXPECT_EQ(m_system.CountUnitsAttachedTo(&domain), 2);
    EXPECT_EQ(m_system.CountUnitsAttachedTo(&other), 1);
    EXPECT_EQ(m_system.CountUnitsAttachedTo(nullptr), 0);
}

}   // namespace
