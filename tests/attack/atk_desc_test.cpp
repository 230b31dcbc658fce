// Attack descriptors: the spread leaves a shot alone below 1e-6 and casts
// no aim ray, tilts it within the cone otherwise and aims again for an
// instant dispatcher; the trail rule by distance and by frequency, the
// counter's wrap to 0; a derived attack keeps its template's dispatcher
// unless it names another, and one naming an unknown dispatcher has none.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/atk_melee.h"
#include "engine/damage/dsp_desc.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

struct SEEN {
    m3dV direction;
    m3dV aimPoint;
    bool hideTrail;
};
std::vector<SEEN>* gSeen = nullptr;

// A dispatcher that records each shot and reports instant hits.
class RECORDING_DISPATCHER final : public dspDESC {
public:
    void Dispatch(atkSHOT_CONTEXT& context) override
    {
        if (gSeen)
            gSeen->push_back(SEEN{context.direction, context.aimResult.point, context.hideTrail});
    }
    void FillInfo(atkDISPATCH_INFO& info) const override { info.flags |= atkDISPATCH_INFO::INSTANT; }
};

class AtkDesc : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSeen = &m_seen;
        RegisterClass<RECORDING_DISPATCHER>("t_rec", "dsp_base", dspCreateDispatcherRegistry());
        ASSERT_TRUE(atkRegisterAttacks());
    }
    void TearDown() override
    {
        atkUnregisterAttacks();
        dspDestroyDispatcherRegistry();
        gSeen = nullptr;
    }
    dsREF_PTR<atkDESC> Attack(const char* text, const atkDESC* templateDesc = nullptr)
    {
        const psSECTION section = m_loader.ParseText(dsSTRING(text), "x", "", "mem");
        return atkCreateAttack("atk_base", section, templateDesc);
    }
    // A shot from the origin along +x whose aim point is `distance` away.
    static atkSHOT_CONTEXT Shot(float distance)
    {
        atkSHOT_CONTEXT shot;
        shot.direction = m3dV{1.0f, 0.0f, 0.0f};
        shot.aimResult.SetPoint(m3dV{distance, 0.0f, 0.0f});
        return shot;
    }

    psLOADER m_loader;
    std::vector<SEEN> m_seen;
};

TEST_F(AtkDesc, NoSpreadKeepsTheDirectionAndCastsNoAimRay)
{
    for (const float spread : {0.0f, 1e-7f, -1e-7f}) {
        SCOPED_TRACE(spread);
        m_seen.clear();
        dsREF_PTR<atkDESC> attack = Attack("dispatcher = \"t_rec\"");
        ASSERT_TRUE(attack);
        attack->spreadAngle = spread;
        attack->Attack(Shot(50.0f));
        ASSERT_EQ(m_seen.size(), 1u);
        EXPECT_EQ(m_seen[0].direction.x, 1.0f);
        EXPECT_EQ(m_seen[0].direction.y, 0.0f);
        EXPECT_EQ(m_seen[0].aimPoint.x, 50.0f);   // the caller's aim, not a new ray's
    }
}

TEST_F(AtkDesc, ASpreadTiltsWithinTheConeAndAimsAgainForAnInstantDispatcher)
{
    dsREF_PTR<atkDESC> attack = Attack("dispatcher = \"t_rec\"\nspreadAngle = 10");
    ASSERT_TRUE(attack);
    const atkSHOT_CONTEXT shot = Shot(50.0f);
    for (int i = 0; i < 50; ++i)
        attack->Attack(shot);
    ASSERT_EQ(m_seen.size(), 50u);
    bool moved = false;
    for (const SEEN& seen : m_seen) {
        EXPECT_NEAR(seen.direction.Length(), 1.0f, 1e-4f);
        const float degrees = std::acos(std::fmin(1.0f, seen.direction.x)) * 57.29578f;
        EXPECT_LE(degrees, 10.01f);
        moved = moved || degrees > 0.01f;
        // Nothing in the world: the new aim point is the ray's end.
        EXPECT_NEAR((seen.aimPoint - seen.direction * 1000.0f).Length(), 0.0f, 1e-2f);
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(shot.direction.x, 1.0f);   // the caller's record is untouched
}

TEST_F(AtkDesc, TrailsHideByDistanceAndByFrequency)
{
    struct CASE {
        const char* text;
        float distance;
        const char* shown;   // per shot: 1 shows the trail
    };
    const CASE cases[] = {
        {"dispatcher = \"t_rec\"\nhiddenPjlFreq = 3", 10.0f, "101001001"},   // shots 1, 3, 6, 9
        {"dispatcher = \"t_rec\"", 10.0f, "111111111"},                      // frequency 0: distance only
        {"dispatcher = \"t_rec\"", 2.0f, "000000000"},                       // nearer than 3
        {"dispatcher = \"t_rec\"\nminDistShowTrails = 1000000000", 500.0f, "000000000"},
        {"dispatcher = \"t_rec\"\nhiddenPjlFreq = 3.7", 10.0f, "101001001"},   // a float value converts
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        m_seen.clear();
        dsREF_PTR<atkDESC> attack = Attack(c.text);
        ASSERT_TRUE(attack);
        std::string shown;
        for (size_t i = 0; i < std::string(c.shown).size(); ++i) {
            attack->Attack(Shot(c.distance));
            shown += m_seen.back().hideTrail ? '0' : '1';
        }
        EXPECT_EQ(shown, c.shown);
    }
    // A trail the caller hid stays hidden.
    m_seen.clear();
    atkSHOT_CONTEXT hidden = Shot(10.0f);
    hidden.hideTrail = true;
    Attack("dispatcher = \"t_rec\"")->Attack(hidden);
    EXPECT_TRUE(m_seen.back().hideTrail);
}

TEST_F(AtkDesc, TheCounterStartsAgainAtZeroAfterTheHundredThousandthShot)
{
    dsREF_PTR<atkDESC> attack = Attack("dispatcher = \"t_rec\"\nhiddenPjlFreq = 3");
    attack->shotCounter = 100000;
    attack->Attack(Shot(10.0f));
    EXPECT_EQ(attack->shotCounter, 0);
    attack->Attack(Shot(10.0f));   // counter 0
    attack->Attack(Shot(10.0f));   // counter 1
    ASSERT_EQ(m_seen.size(), 3u);
    EXPECT_FALSE(m_seen[1].hideTrail);
    EXPECT_FALSE(m_seen[2].hideTrail);
    EXPECT_EQ(attack->shotCounter, 2);
}

TEST_F(AtkDesc, ADerivedAttackKeepsItsTemplatesDispatcherUnlessItNamesAnother)
{
    dsREF_PTR<atkDESC> base = Attack("dispatcher = \"t_rec\"\nspreadAngle = 4\nshootAmmo = 2");
    ASSERT_TRUE(base && base->dispatcher);
    dsREF_PTR<atkDESC> derived = Attack("minDistShowTrails = 1", base.Get());
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->dispatcher.Get(), base->dispatcher.Get());   // one description per name
    EXPECT_EQ(derived->spreadAngle, 4.0f);
    EXPECT_EQ(derived->shootAmmo, 2.0f);
    atkDISPATCH_INFO info;
    EXPECT_TRUE(derived->GetDispatchInfo(info));
    EXPECT_TRUE(info.flags & atkDISPATCH_INFO::INSTANT);

    dsREF_PTR<atkDESC> unknown = Attack("dispatcher = \"no_such_dispatcher\"", base.Get());
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->dispatcher);
    atkDISPATCH_INFO untouched;
    untouched.speed = 7.0f;
    EXPECT_FALSE(unknown->GetDispatchInfo(untouched));
    EXPECT_EQ(untouched.speed, 7.0f);
    // Without a dispatcher the shot still counts.
    const size_t seen = m_seen.size();
    unknown->Attack(Shot(10.0f));
    EXPECT_EQ(unknown->shotCounter, 2);
    EXPECT_EQ(m_seen.size(), seen);
}

TEST_F(AtkDesc, TheRegistryMakesTheMeleeClassesUnderTheBase)
{
    BRAND* attacks = atkGetAttackRegistry();
    ASSERT_NE(attacks, nullptr);
    for (const char* name : {"atk_melee_base", "atk_melee"}) {
        BRAND_ENTRY* entry = attacks->FindDesc(name);
        ASSERT_NE(entry, nullptr) << name;
        ASSERT_NE(entry->parent, nullptr);
        EXPECT_STREQ(entry->parent->name.CStr(), "atk_base");
    }
    const psSECTION none;
    dsREF_PTR<atkDESC> melee = atkCreateAttack("atk_melee", none, nullptr);
    auto* made = dynamic_cast<atkMELEE*>(melee.Get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->coneAngle, 50.0f);
    EXPECT_FALSE(atkCreateAttack("no_such_attack", none, nullptr));
}

}   // namespace
