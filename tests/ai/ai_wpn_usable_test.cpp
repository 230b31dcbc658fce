// The AI weapon usage description: strikes with their defaults, inheritance
// by "parent", the attack index, global sparse ids, the aim angle, the
// sniper timings, the trajectory sub-sections and the derived switches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/prop_base.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

class AiWpnUsable : public actor_test::IaActorTest {
protected:
    aiWPN_USABLE_DESC& Read(const char* text)
    {
        // Global sparse ids are counted across descriptions, so without this reset the ids a test
        // expects would depend on what was read before.
        aiResetGlobalSparseIds();
        const psSECTION section = psLOADER::Get()->ParseText(dsSTRING(text), "root", "", "mem");
        // Strikes of an earlier text are dropped here, so a reference got from Strike() must not
        // be used after the next Read().
        m_desc = aiWPN_USABLE_DESC();
        m_desc.ReadStrikes(section, "test_rifle");
        return m_desc;
    }
    const aiSTRIKE_DESC& Strike(const char* name)
    {
        const int32_t at = m_desc.FindStrike(dsSTRID(name));
        // A missing name fails the test but does not end it: the first strike is returned in its
        // place. At least one strike must therefore have been read.
        EXPECT_GE(at, 0) << name;
        return m_desc.GetStrikes()[at < 0 ? 0 : at];
    }
    // The program is evaluated against exactly these tags; a name that is not listed counts as
    // absent.
    static bool Holds(const aiCONDITION& program, std::initializer_list<const char*> names)
    {
        aiSTRIKE_TAGS tags;
        for (const char* name : names)
            tags.Add(dsSTRID(name));
        return program.Evaluate(tags);
    }
    aiWPN_USABLE_DESC m_desc;
};

TEST_F(AiWpnUsable, AnEmptyStrikeHasEveryDefault)
{
    Read("strikes { plain { } }");
    ASSERT_EQ(m_desc.GetStrikes().Count(), 1);
    const aiSTRIKE_DESC& s = Strike("plain");
    // Without keys of their own, both the event and the filter come from the strike's name.
    EXPECT_EQ(s.eventCtrl, dsSTRID("plain"));
    EXPECT_TRUE(Holds(s.filter, {"plain"}));
    EXPECT_FALSE(Holds(s.filter, {"single"}));
    EXPECT_EQ(s.attackIndex, -1);
    EXPECT_EQ(s.typeSparse, 0);
    EXPECT_EQ(s.globalSparseId, -1);
    EXPECT_EQ(s.typeIsAimedCheck, 4);
    // The range test excludes its ends, so a minimum just below zero still lets a target at
    // distance 0 through.
    EXPECT_FLOAT_EQ(s.distMinUsing, -0.000001f);
    EXPECT_FLOAT_EQ(s.distMaxUsing, 2000000.0f);
    EXPECT_FLOAT_EQ(s.heightDiffMax, 400.0f);
    EXPECT_FLOAT_EQ(s.coeffAim, 0.95f);
    EXPECT_FLOAT_EQ(s.coeffExagP, -888.0f);
    EXPECT_FLOAT_EQ(s.heightMax, -1.0f);
    EXPECT_TRUE(s.LowTrajectory);
    EXPECT_TRUE(s.avoidShootingFriends);
    EXPECT_FALSE(s.isStayOnly);
    EXPECT_EQ(s.multiStrikeCount, -1);
    EXPECT_EQ(s.timeShooting.count, 0);
    for (const char* side : {"front", "back", "left", "right", "up", "down"})
        EXPECT_TRUE(Holds(s.acceptVolumes, {side})) << side;
    EXPECT_FALSE(Holds(s.acceptVolumes, {"inside"}));
}

TEST_F(AiWpnUsable, KeysReadAsTheirRulesSay)
{
    Read("strikes {\n"
         " a { atkName = \"attack3x\"\n typeSparse = \"global\"\n angleAim = 60\n coeffAim = 0.1 }\n"
         " b { atkName = \"noDigits\"\n typeSparse = \"global\"\n Trajectory = \"splash\"\n AimPointType = "
         "\"nonsense\" }\n"
         " c { typeSparse = \"global\"\n Trajectory = \"nonsense\"\n timeShooting = 2\n timeThrow = [1, 3, 5] }\n"
         " d { parent = \"e\"\n distMaxUsing = 50 }\n"
         " e { parent = \"a\"\n distMaxUsing = 70\n eventCtrl = \"fire\" }\n"
         " f { grenade { heightMax = 3\n LowTrajectory = 1 }\n parabolic { LowTrajectory = 0 } }\n"
         "}");
    const aiSTRIKE_DESC& a = Strike("a");
    // The number inside "attack3x" is stored counted from zero: 3 becomes 2. A name without digits
    // gives -1.
    EXPECT_EQ(a.attackIndex, 2);
    // The angle is stored as its cosine: cos 60 degrees = 0.5.
    EXPECT_NEAR(a.coeffAim, 0.5f, 1e-6f);   // the angle wins over coeffAim
    EXPECT_EQ(Strike("b").attackIndex, -1);
    EXPECT_EQ(Strike("b").Trajectory, 1);
    EXPECT_EQ(Strike("b").AimPointType, 0);   // unknown names keep the value
    EXPECT_EQ(Strike("c").Trajectory, 0);
    // Ids are handed out in reading order to strikes of the global kind: "a" gets 0, "b" 1, "c" 2.
    // "d" is not global and takes none, so "e" gets 3.
    EXPECT_EQ(a.globalSparseId, 0);
    EXPECT_EQ(Strike("b").globalSparseId, 1);
    EXPECT_EQ(Strike("c").globalSparseId, 2);
    // A single number gives a count of 1. The list [1, 3, 5] gives a count of 2 with 1 and 3, and
    // its third value is dropped.
    EXPECT_EQ(Strike("c").timeShooting.count, 1);
    EXPECT_FLOAT_EQ(Strike("c").timeShooting.first, 2.0f);
    EXPECT_EQ(Strike("c").timeThrow.count, 2);
    EXPECT_FLOAT_EQ(Strike("c").timeThrow.second, 3.0f);

    // A parent read later gives nothing; one read earlier gives everything
    // but the name (its sparse kind draws a fresh id).
    const aiSTRIKE_DESC& d = Strike("d");
    // "d" names "e", which stands after it in the text, so "d" keeps the defaults for whatever it
    // does not set itself.
    EXPECT_EQ(d.attackIndex, -1);
    EXPECT_FLOAT_EQ(d.distMaxUsing, 50.0f);
    const aiSTRIKE_DESC& e = Strike("e");
    EXPECT_EQ(e.name, dsSTRID("e"));
    EXPECT_EQ(e.attackIndex, 2);
    EXPECT_EQ(e.globalSparseId, 3);
    EXPECT_EQ(e.eventCtrl, dsSTRID("fire"));
    EXPECT_FLOAT_EQ(e.distMaxUsing, 70.0f);
    // "a" has no filter key, so its filter had already been made from its name when "e" inherited
    // it; it is not made anew from the name "e".
    EXPECT_TRUE(Holds(e.filter, {"a"}));   // the parent's filter, its name

    EXPECT_FLOAT_EQ(Strike("f").heightMax, 3.0f);
    EXPECT_FALSE(Strike("f").LowTrajectory);   // parabolic overrides grenade
}

TEST_F(AiWpnUsable, AimingTimeCapsTheSniperTimeToHit)
{
    struct CASE {
        const char* keys;
        float timeToHit;
        float coils;
    };
    // The cap is the smaller of the two aiming times, whichever comes first. A time to hit of 2 is
    // cut to 1 and loses its coils, while 0.5 lies below the cap and keeps all 4.
    const CASE cases[] = {
        {"timeForAiming = [1, 3]\n sniper_timeToHit = 2\n sniper_coilsCount = 4", 1.0f, 0.0f},
        {"timeForAiming = [3, 1]\n sniper_timeToHit = 2\n sniper_coilsCount = 4", 1.0f, 0.0f},
        {"timeForAiming = [1, 3]\n sniper_timeToHit = 0.5\n sniper_coilsCount = 4", 0.5f, 4.0f},
        {"sniper { timeToHit = 2\n coilsCount = 4 }", 0.0f, 0.0f},   // no aiming time: 0
    };
    for (const CASE& c : cases) {
        Read((std::string("strikes { s { ") + c.keys + " } }").c_str());
        EXPECT_FLOAT_EQ(Strike("s").sniperTimeToHit, c.timeToHit) << c.keys;
        EXPECT_FLOAT_EQ(Strike("s").sniperCoils, c.coils) << c.keys;
    }
}

TEST_F(AiWpnUsable, TheFilterGivesTheSpecialAndMeleeSwitches)
{
    struct CASE {
        const char* strike;
        const char* filter;
        bool isSpecial;
        bool isNotMelee;
    };
    // An empty filter falls back to the strike's name, so the first row filters on "melee" and the
    // second on "sweep".
    const CASE cases[] = {
        {"melee", "", false, false},         {"sweep", "", true, true},
        {"x", "single | mini", false, true}, {"y", "!melee", true, true},   // fails wherever melee is
        {"bad", "(single", true, true},                                     // a broken filter holds nowhere
    };
    for (const CASE& c : cases) {
        Read((std::string("strikes { ") + c.strike + " { filter = \"" + c.filter + "\" } }").c_str());
        EXPECT_EQ(Strike(c.strike).isSpecial, c.isSpecial) << c.strike;
        EXPECT_EQ(Strike(c.strike).isNotMelee, c.isNotMelee) << c.strike;
    }
    // The description still holds the text of the last row, the one with the unclosed bracket.
    EXPECT_TRUE(Strike("bad").filter.HasFailed());
}

TEST_F(AiWpnUsable, RegistersUnderUsable)
{
    ASSERT_TRUE(aiRegisterWpnUsable());
    BRAND_KIND* brand = propGetBrand();
    ASSERT_NE(brand, nullptr);
    BRAND_ENTRY* entry = brand->FindDesc(aiWPN_USABLE_CLASS);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(brand->FindDesc(propUSABLE_CLASS), nullptr);
    // The class mask shows that the weapon description also counts as a plain usable one.
    EXPECT_EQ(aiWPN_USABLE_DESC::s_classMask.Includes(propUSABLE_DESC::s_classMask), 1);
}

}   // namespace
