// The rigid-body description read from class sections: the defaults and
// the reading rules (squared distances, wind off without a force, the spin
// axis, the corpse name, keys writing one bit, the attach guard, the
// hit-weight names and appended lists).
#include "engine/physactor/phys_rb_desc.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// The section is returned by value after its loader has been destroyed, so a test can go on using
// it, even twice, without keeping a loader alive.
psSECTION Parse(const char* text)
{
    psLOADER loader;
    return loader.ParseText(dsSTRING(text), "x", "", "mem");
}

// Each call starts from a newly constructed description, so a value a case doesn't name in its
// text is the default, and no list or flag carries over from an earlier case.
physRB_HKX_DESC Read(const char* text)
{
    physRB_HKX_DESC desc;
    desc.Read(Parse(text));
    return desc;
}

// The flag enumerators are bit positions, not masks. The one is widened to 64 bits before the
// shift, so positions of 32 and up give a valid mask too.
constexpr uint64_t Bit(physRB_FLAG bit) { return uint64_t{1} << bit; }

// The tolerance is absolute. It lets the literal 3.14159 stand for pi, which is about 2.7e-6 away.
void ExpectV(const m3dV& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST(PhysRbDesc, NoKeysGiveTheDefaultsWithTheRulesApplied)
{
    // Empty text still goes through Read, so the values below are the constructor's defaults after
    // the reading rules have run on them, not the bare defaults.
    const physRB_HKX_DESC d = Read("");
    const physRB_PARAMS& p = d.params;
    // The whole flag word is compared, so a further flag that comes on by default fails here even
    // if no case mentions it.
    EXPECT_EQ(p.flags, Bit(physRB_MP_SYNC_UPDATE) | Bit(physRB_NO_ANGULAR_AXIS));
    ExpectV(p.angularAddExpl, 0.0f, 0.0f, 3.14159f);
    ExpectV(p.angularAddLin, 0.0f, 0.0f, 0.0f);
    // Compared exactly because -1 marks the distance as off. It can't come from squaring a
    // distance: a plain square of -1 would give 1 and switch the effect on at a range of 1.
    EXPECT_EQ(p.windActiveDistanceSq, -1.0f);
    EXPECT_EQ(p.swingDistanceSq, -1.0f);
    EXPECT_FLOAT_EQ(p.size2Hide, 0.75f);
    EXPECT_FLOAT_EQ(p.obbAddSize, 15.0f);
    EXPECT_FLOAT_EQ(p.timeLife, -1.0f);
    EXPECT_FLOAT_EQ(p.swingDamping, 0.1f);
    EXPECT_FLOAT_EQ(p.windPeriod, 1.0f);
    EXPECT_FLOAT_EQ(p.maxExplLin, 12.0f);
    EXPECT_FLOAT_EQ(p.minExplUp, 7.0f);
    EXPECT_FLOAT_EQ(p.maxDirectAng, 20.0f);
    EXPECT_EQ(p.minParts2ExplFilter, 5);
    EXPECT_EQ(p.fjConstraintsToBreakCount, 1);
    EXPECT_FALSE(p.collisionClass.IsValid());
    EXPECT_FLOAT_EQ(d.impactSoundSpeed, 3.0f);
    EXPECT_FLOAT_EQ(d.radialImpulse, -1.0f);
    // 0 is also what an unknown weight name gives in the cases below, so the field alone doesn't
    // tell a missing key from a misspelt one.
    EXPECT_EQ(d.hitMinObjType, 0);
    EXPECT_TRUE(d.corpseName.IsEmpty());
    EXPECT_EQ(d.watchOBBs.Count(), 0);
}

TEST(PhysRbDesc, ReadingRules)
{
    // The text is parsed and read afresh for each case, and check sees only the finished
    // description. The name appears in the failure output through the trace.
    struct CASE {
        const char* name;
        const char* text;
        std::function<void(const physRB_HKX_DESC&)> check;
    };
    const CASE cases[] = {
        {"swing distance squared", "motion { swingDistance = 5 }",
         [](const physRB_HKX_DESC& d) { EXPECT_FLOAT_EQ(d.params.swingDistanceSq, 25.0f); }},
        {"swing distance 0 off", "motion { swingDistance = 0 }",
         [](const physRB_HKX_DESC& d) { EXPECT_EQ(d.params.swingDistanceSq, -1.0f); }},
        {"swing distance negative off", "motion { swingDistance = -3 }",
         [](const physRB_HKX_DESC& d) { EXPECT_EQ(d.params.swingDistanceSq, -1.0f); }},
        {"wind distance default", "wind { windForceY = 2 }",
         [](const physRB_HKX_DESC& d) {
             // No distance is given, so the default applies and is stored squared: 30 * 30 = 900.
             // The force on y alone is enough to keep the wind on.
             EXPECT_FLOAT_EQ(d.params.windActiveDistanceSq, 900.0f);
             ExpectV(d.params.windForce, 0.0f, 2.0f, 0.0f);
         }},
        {"wind off without a force", "wind { windActiveDistance = 50 }",
         [](const physRB_HKX_DESC& d) { EXPECT_EQ(d.params.windActiveDistanceSq, -1.0f); }},
        {"axis y", "motion { addAngularAxis = \"y\"\n addAngularVelocityLin = 2 }",
         [](const physRB_HKX_DESC& d) {
             // The spin keys are single numbers that the axis turns into vectors: 2 about y
             // becomes (0, 2, 0).
             ExpectV(d.params.angularAddLin, 0.0f, 2.0f, 0.0f);
             // The explosion spin has no key here, yet its default moves from z to y, so the axis
             // is applied to defaults as well as to values read.
             ExpectV(d.params.angularAddExpl, 0.0f, 3.14159f, 0.0f);
             EXPECT_FALSE(d.params.Has(physRB_NO_ANGULAR_AXIS));
         }},
        {"axis upper-case X", "motion { addAngularAxis = \"X\"\n addAngularVelocityExpl = 2 }",
         [](const physRB_HKX_DESC& d) {
             // Axis names are case-sensitive. "X" matches none, so the spin of 2 stays on the
             // default z axis and the no-axis flag stays set.
             ExpectV(d.params.angularAddExpl, 0.0f, 0.0f, 2.0f);
             EXPECT_TRUE(d.params.Has(physRB_NO_ANGULAR_AXIS));
         }},
        {"corpse from the asset name alone", "subsystem { nameHKX = \"crate_hang\" }",
         [](const physRB_HKX_DESC& d) {
             // With only nameHKX given, its text becomes the corpse name and the flag records
             // where the name came from.
             EXPECT_STREQ(d.corpseName.CStr(), "crate_hang");
             EXPECT_TRUE(d.params.Has(physRB_CORPSE_FROM_HKX));
         }},
        {"corpse named both ways", "subsystem { nameCorpse = \"body\"\n nameHKX = \"crate_hang\" }",
         [](const physRB_HKX_DESC& d) {
             // With both keys the name is still the one from nameHKX; what nameCorpse changes is
             // that the flag stays clear.
             EXPECT_STREQ(d.corpseName.CStr(), "crate_hang");
             EXPECT_FALSE(d.params.Has(physRB_CORPSE_FROM_HKX));
         }},
        {"one bit, the later key wins",
         "animation { useHardFollow = true }\nrigid { noCollIfBothBodiesHasConstr = false }",
         [](const physRB_HKX_DESC& d) { EXPECT_FALSE(d.params.Has(physRB_NO_COLL_IF_BOTH_CONSTRAINED)); }},
        {"a flag key clears its bit", "isMPSyncUpdate = false\nisGib = true",
         [](const physRB_HKX_DESC& d) {
             // This bit is on by default, so a false key has to clear it actively; merely not
             // setting it would leave it on.
             EXPECT_FALSE(d.params.Has(physRB_MP_SYNC_UPDATE));
             EXPECT_TRUE(d.params.Has(physRB_GIB));
         }},
        {"attach target skipped", "attach { dontAttachOnInit = true\n attachToActor = \"hero\" }",
         [](const physRB_HKX_DESC& d) {
             // The guard in the same section keeps the target from being stored at all, so the
             // name stays empty rather than being kept for later use.
             EXPECT_TRUE(d.attachToActor.IsEmpty());
             EXPECT_TRUE(d.params.Has(physRB_DONT_ATTACH_ON_INIT));
         }},
        {"attach target read", "attach { attachToActor = \"hero\"\n bodyToAttach = [\"a\", \"b\"] }",
         [](const physRB_HKX_DESC& d) {
             EXPECT_STREQ(d.attachToActor.CStr(), "hero");
             // A failed ASSERT returns from this lambda only: a short list ends this case before
             // element 1 is read, and the remaining cases still run.
             ASSERT_EQ(d.bodyToAttach.Count(), 2);
             EXPECT_STREQ(d.bodyToAttach[1].CStr(), "b");
         }},
        {"hit weight by name", "events { hitMinObjType = \"heavyObj\" }",
         [](const physRB_HKX_DESC& d) { EXPECT_EQ(d.hitMinObjType, 4); }},
        {"hit weight name is exact", "events { hitMinObjType = \"Heavy\" }",
         [](const physRB_HKX_DESC& d) { EXPECT_EQ(d.hitMinObjType, 0); }},
        {"collision class interned", "rigid { collisionClass = \"debris\" }",
         [](const physRB_HKX_DESC& d) { EXPECT_EQ(d.params.collisionClass, dsSTRID("debris")); }},
        {"watched boxes appended, a number has no text", "destr { watchOBBs = [\"lid\", 3, \"door\"] }",
         [](const physRB_HKX_DESC& d) {
             // Three entries give two names. The number 3 is dropped without leaving an empty
             // slot, so "door" moves up from index 2 to index 1.
             ASSERT_EQ(d.watchOBBs.Count(), 2);
             EXPECT_STREQ(d.watchOBBs[1].CStr(), "door");
         }},
        {"melee pushes refused", "destr { noMeleePush = true }",
         [](const physRB_HKX_DESC& d) { EXPECT_TRUE(d.params.Has(physRB_NO_MELEE_PUSH)); }},
        {"term and hiding", "term { time = 4 }\nhiding { timeLife = 9\n hideWhenWatched = true }",
         [](const physRB_HKX_DESC& d) {
             // The two times come from different sections and land in separate fields, so neither
             // 4 nor 9 may overwrite the other.
             EXPECT_FLOAT_EQ(d.params.termTime, 4.0f);
             EXPECT_FLOAT_EQ(d.params.timeLife, 9.0f);
             EXPECT_TRUE(d.params.Has(physRB_HIDE_WHEN_WATCHED));
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(Read(c.text));
    }
}

TEST(PhysRbDesc, ListsAreAppendedWhenReadAgain)
{
    physRB_HKX_DESC d;
    const psSECTION s = Parse("destr { watchOBBs = [\"lid\"] }");
    // Read adds to the lists without emptying them, so one name read twice gives 1 + 1 = 2
    // entries. Code that reuses a description for a reload gets duplicates unless it starts from a
    // new one.
    d.Read(s);
    d.Read(s);
    EXPECT_EQ(d.watchOBBs.Count(), 2);
}

}   // namespace
