// The time map: its neutral answers without providers, and how it
// combines the answers of the providers it holds.
#include "engine/env/env_time_map.h"

#include <gtest/gtest.h>

#include "tests/actor/ia_actor_test_support.h"

namespace {

// A provider answering fixed values and counting its claim queries.
class FIXED : public gsTIME_MAP_IFACE {
public:
    // The claim flag is set apart from the two numbers, so a test can mix claiming and silent
    // providers that give the same answers.
    FIXED(float factor, float value, bool claims) : m_factor(factor), m_value(value), m_claims(claims) {}
    float GetFactorA(const void*) override { return m_factor; }
    // Half of factor A, so a map that mixed up the two queries would give a visibly wrong result.
    float GetFactorB(const void*) override { return m_factor * 0.5f; }
    float GetPairFactor(const void*, const void*) override { return m_factor; }
    bool IsClaimed(const void*) override
    {
        // Counted even when the answer is false, so a test can tell a provider that declined from
        // one that was not asked.
        ++asked;
        return m_claims;
    }
    float GetPairValue(const void*, const void*) override { return m_value; }
    int asked = 0;

private:
    float m_factor;
    float m_value;
    bool m_claims;
};

class TimeMapTest : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        // A fatal failure in SetUp skips the test body, which is why the tests use m_map without a
        // null check.
        ASSERT_TRUE(gsTIME_MAP::Create());
        m_map = gsTIME_MAP::Get();
        ASSERT_NE(m_map, nullptr);
    }
    gsTIME_MAP* m_map = nullptr;
};

TEST_F(TimeMapTest, AnEmptyMapAnswersEveryQueryNeutrally)
{
    EXPECT_TRUE(gsTIME_MAP::Create()) << "a second call keeps the first";
    EXPECT_EQ(gsTIME_MAP::Get(), m_map);
    EXPECT_EQ(m_map->GetName(), gsTIME_MAP_CLASS);
    EXPECT_EQ(m_map->GetUpdatePriority(), gsTIME_MAP_PRIORITY);
    // The queries take untyped pointers, so the address of a plain int does as an object.
    int object = 0;
    EXPECT_EQ(m_map->GetProviderCount(), 0);
    EXPECT_EQ(m_map->GetFactorA(&object), 1.0f);
    EXPECT_EQ(m_map->GetFactorB(&object), 1.0f);
    EXPECT_EQ(m_map->GetPairFactor(&object, nullptr), 1.0f);
    EXPECT_FALSE(m_map->IsClaimed(&object));
    EXPECT_EQ(m_map->GetPairValue(&object, nullptr), -1.0f);
    EXPECT_FALSE(m_map->HasOffset());
    // Starts non-zero, so the zeros below prove that GetOffset writes its output even while
    // HasOffset is false.
    m3dV offset{1.0f, 2.0f, 3.0f};
    m_map->GetOffset(offset);
    EXPECT_EQ(offset.x, 0.0f);
    EXPECT_EQ(offset.y, 0.0f);
    EXPECT_EQ(offset.z, 0.0f);
    gsTIME_MAP::Destroy();
    // The null from Get is expected only after a frame has run since Destroy.
    RunFrame();
    EXPECT_EQ(gsTIME_MAP::Get(), nullptr);
}

TEST_F(TimeMapTest, ProvidersCombineInOrder)
{
    struct CASE {
        float factors[2];
        float values[2];
        float factorA, factorB, pairValue;
    };
    // Factors combine as the least, starting from 1, and pair values as the greatest, starting
    // from -1. In the first row factor B is the lesser of 0.25 and 0.4, and the pair value the
    // greater of -0.5 and 2.
    const CASE cases[] = {
        {{0.5f, 0.8f}, {-0.5f, 2.0f}, 0.5f, 0.25f, 2.0f},
        {{3.0f, 2.0f}, {-3.0f, -2.0f}, 1.0f, 1.0f, -1.0f},      // held to 1 and -1
        {{0.9f, -1.0f}, {-5e-7f, -0.5f}, -1.0f, -0.5f, 0.0f},   // just below 0 counts as 0
    };
    for (const CASE& c : cases) {
        // Neither provider claims, because a claim would force the pair value to 0 and hide how
        // the values combine.
        FIXED a(c.factors[0], c.values[0], false);
        FIXED b(c.factors[1], c.values[1], false);
        m_map->AddProvider(&a);
        m_map->AddProvider(&b);
        EXPECT_EQ(m_map->GetFactorA(nullptr), c.factorA) << c.factors[0];
        EXPECT_EQ(m_map->GetFactorB(nullptr), c.factorB) << c.factors[0];
        EXPECT_EQ(m_map->GetPairFactor(nullptr, nullptr), c.factorA) << c.factors[0];
        EXPECT_EQ(m_map->GetPairValue(nullptr, nullptr), c.pairValue) << c.values[0];
        // Both are taken out before they go out of scope at the end of the pass, and the next case
        // starts from an empty map.
        m_map->RemoveProvider(&a);
        m_map->RemoveProvider(&b);
        EXPECT_EQ(m_map->GetProviderCount(), 0);
    }
}

TEST_F(TimeMapTest, AClaimStopsTheQuestionAndZeroesThePairValue)
{
    FIXED first(1.0f, 0.5f, false);
    FIXED claims(1.0f, 0.5f, true);
    FIXED last(1.0f, 0.5f, false);
    for (FIXED* p : {&first, &claims, &last})
        m_map->AddProvider(p);
    EXPECT_TRUE(m_map->IsClaimed(nullptr));
    EXPECT_EQ(first.asked, 1);
    EXPECT_EQ(last.asked, 0) << "not asked after a claim";
    EXPECT_EQ(m_map->GetPairValue(nullptr, nullptr), 0.0f);
    // Removing takes the first occurrence only.
    m_map->AddProvider(&claims);
    // The list is first, claims, last, claims at this point, so one removal leaves three entries.
    m_map->RemoveProvider(&claims);
    EXPECT_EQ(m_map->GetProviderCount(), 3);
    EXPECT_TRUE(m_map->IsClaimed(nullptr)) << "the second occurrence stays";
    m_map->RemoveProvider(&claims);
    // The call before took the remaining occurrence; this one finds no match and must leave the
    // other two providers alone.
    m_map->RemoveProvider(&claims);
    EXPECT_FALSE(m_map->IsClaimed(nullptr));
    EXPECT_EQ(m_map->GetPairValue(nullptr, nullptr), 0.5f);
}

}   // namespace
