// The body description's keys (capsule, nodes, ragdoll, foot, behaviour
// flags, the collision parameters' own section, the hideouts and the cover
// dimensions they give) and a body state's settings, read over inherited
// values.
#include <gtest/gtest.h>

#include <string>

#include "engine/body/bsm_body.h"
#include "engine/body/bsm_prop.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// Absolute tolerance for the cover dimensions. The other tests use EXPECT_FLOAT_EQ, whose
// tolerance scales with the value.
constexpr float kDescTol = 1e-5f;

// The script loader is a singleton that lives for one test: gtest runs SetUp before the test body
// and TearDown after it, so Section can be called only in between.
class BodyDescTest : public ::testing::Test {
protected:
    void SetUp() override { psLoaderCreate(); }
    void TearDown() override { psLoaderDestroy(); }

    // Parses a text into a section through the loader. Inheritance is imitated by reading two such
    // sections into the same object, the parent's first and the derived class's second.
    static psSECTION Section(const std::string& text)
    {
        return psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "body", "", "body.ps");
    }
};

TEST_F(BodyDescTest, TheDefaultsHoldUntilAKeyNamesAValue)
{
    // Read is not called on this object, so its values are the ones a key has to override.
    const bfsmBODY_PARAMS defaults;
    EXPECT_EQ(defaults.behaviour, 0);
    EXPECT_TRUE(defaults.aimPivot.IsEmpty());
    EXPECT_EQ(defaults.orgCdt, "CENTRE");
    EXPECT_STREQ(bfsmBODY_PARAMS::PIVOT_TURN_NODE, "PIVOT_TURN");
    EXPECT_FLOAT_EQ(defaults.accFoot, 0.000001f);
    EXPECT_FLOAT_EQ(defaults.coefDamagePhysDestr, 4.0f);
    EXPECT_FLOAT_EQ(defaults.capsule.hDown, -0.5f);
    EXPECT_FLOAT_EQ(defaults.capsule.hUp, 0.2125f);
    EXPECT_FLOAT_EQ(defaults.capsule.radiusSmall, -1.0f);
    EXPECT_FLOAT_EQ(defaults.capsule.radiusBig, -1.0f);
    EXPECT_EQ(defaults.refine[0], dsSTRID("refine_floor_ai"));
    EXPECT_EQ(defaults.refine[3], dsSTRID("refine_colorize_ai"));

    bfsmBODY_PARAMS params;
    // radCdt is given twice with different numbers, so the result tells which reading came last:
    // 0.7 among the body's keys, then 0.6 in cdtParams, which wins. The capsule names one value of
    // four, which shows that a nested section is read key by key and not replaced as a whole.
    params.Read(Section(R"(capsule { hDown = 0.5 }
        legLeft = "L_FOOT"; legRight = "R_FOOT"; orgCdt = "PELVIS"; aimPivot = "SPINE"
        nameRag = "human_rag"; accFoot = 0.05; coefDamagePhysDestr = 2
        PIVOT_TURN = "OTHER"; pivotTurn = "OTHER"
        radCdt = 0.7; cdtParams { radCdtSafe = 0.35; radCdt = 0.6 })"));
    // A capsule naming only its bottom keeps the other three.
    EXPECT_FLOAT_EQ(params.capsule.hDown, 0.5f);
    EXPECT_FLOAT_EQ(params.capsule.hUp, 0.2125f);
    EXPECT_FLOAT_EQ(params.capsule.radiusSmall, -1.0f);
    EXPECT_FLOAT_EQ(params.capsule.radiusBig, -1.0f);
    EXPECT_EQ(params.legLeft, "L_FOOT");
    EXPECT_EQ(params.legRight, "R_FOOT");
    EXPECT_EQ(params.orgCdt, "PELVIS");
    EXPECT_EQ(params.aimPivot, "SPINE");
    EXPECT_EQ(params.nameRag, "human_rag");
    EXPECT_FLOAT_EQ(params.accFoot, 0.05f);
    EXPECT_FLOAT_EQ(params.coefDamagePhysDestr, 2.0f);
    // The collision parameters' own section is read over the body's keys.
    EXPECT_FLOAT_EQ(params.cdt.radCdt, 0.6f);
    EXPECT_FLOAT_EQ(params.cdt.radCdtSafe, 0.35f);
}

// Each flag key owns one bit of the behaviour byte. Reading a key sets or clears its bit, and an
// absent key leaves the bit as the parent's reading made it.
TEST_F(BodyDescTest, ADerivedClassKeepsTheFlagsItDoesNotName)
{
    const struct {
        const char* what;
        const char* parent;
        const char* child;
        // The expected mask after both readings. In "one cleared" the parent gives 128 + 16 = 144
        // and the child's false takes 128 away, leaving 16. In "every key" seven keys give seven
        // bits: 0xF7 is 255 without 8, a bit that none of these keys sets.
        uint8_t behaviour;
    } cases[] = {
        {"nothing named", "isSpecAim = true; isNotHumanoid = true", "", 128 | 16},
        {"one cleared", "isSpecAim = true; isNotHumanoid = true", "isSpecAim = false", 16},
        {"one added", "isStrongRun = true", "isProcSpeedReduced = true", 64 | 2},
        {"every key", "",
         "isOffStartMove = 1; isProcSpeedReduced = 1; isPassAim2Dir = 1; isNotHumanoid = 1; isSlideMinizoom = 1;"
         "isStrongRun = 1; isSpecAim = 1",
         0xF7},
    };
    for (const auto& c : cases) {
        // A new object for each row, since a reading leaves the bits of unnamed keys alone and the
        // flags of one row would carry into the next.
        bfsmBODY_PARAMS params;
        params.Read(Section(c.parent));
        params.Read(Section(c.child));
        EXPECT_EQ(params.behaviour, c.behaviour) << c.what;
        // The other byte's keys are apart from these.
        EXPECT_EQ(params.flags, 0) << c.what;
    }
}

TEST_F(BodyDescTest, AStateSettingsNamePartsOverInheritedOnesAndEmptyMeansNone)
{
    bfsmBODY_SETTINGS settings;
    EXPECT_TRUE(settings.IsEmpty());
    EXPECT_EQ(settings.proc, dsSTRID("OFF"));
    EXPECT_FLOAT_EQ(settings.cdtSpherePos.y, 0.9f);

    // The short keys map to the part categories: anim to the animation, cdt to the collision, cs
    // to the movement and rag to the ragdoll.
    settings.Read(Section(R"(anim = "walk_set"; cdt = "cdt_stand"; cs = "cs_walk"; rag = "rag_soft"; proc = "ON")"));
    EXPECT_FALSE(settings.IsEmpty());
    EXPECT_EQ(settings.parts[bfsmPART_ANIM], dsSTRID("walk_set"));
    EXPECT_EQ(settings.parts[bfsmPART_COLLISION], dsSTRID("cdt_stand"));
    EXPECT_EQ(settings.parts[bfsmPART_MOVEMENT], dsSTRID("cs_walk"));
    EXPECT_EQ(settings.parts[bfsmPART_RAGDOLL], dsSTRID("rag_soft"));
    EXPECT_EQ(settings.proc, dsSTRID("ON"));

    // A derived state: "empty" takes the inherited set away, the others stay.
    settings.Read(Section(R"(anim = "empty"; isSetCdtSphere = true; cdtSpherePos = [0, 1.2, 0.1])"));
    // The word "empty" is not stored as a set's name: the part's identifier itself becomes empty,
    // as if no set had been named.
    EXPECT_TRUE(settings.parts[bfsmPART_ANIM].IsEmpty());
    EXPECT_EQ(settings.parts[bfsmPART_COLLISION], dsSTRID("cdt_stand"));
    EXPECT_TRUE(settings.isSetCdtSphere);
    // The list is read as x, y, z, so 1.2 replaces the default height of 0.9.
    EXPECT_FLOAT_EQ(settings.cdtSpherePos.y, 1.2f);
    EXPECT_FLOAT_EQ(settings.cdtSpherePos.z, 0.1f);

    // Starts from fresh settings, because the ones above still hold three parts and could not
    // become empty.
    bfsmBODY_SETTINGS cleared;
    cleared.Read(Section(R"(anim = "empty"; cdt = "empty")"));
    EXPECT_TRUE(cleared.IsEmpty()) << "no part named";
    cleared.Read(Section("isClear = true"));
    EXPECT_FALSE(cleared.IsEmpty()) << "a clear is something to apply";
}

TEST_F(BodyDescTest, TheBodysOwnHideoutsComeBeforeTheSystemsAndAreInheritedEntryByEntry)
{
    // No hideout system is installed: without an own entry, the defaults.
    const psSECTION section = Section(R"(
        hideouts {
            floor { cdtHeight = 1.25; egdeOffsetLeft = 0.3 }
            low { cdtRadius = 0.15 }
        }
    )");
    // The body is built from this description after its hideouts are read. The second reading at
    // the end of the test is checked on the description itself, not through the body.
    propBODY_FSM_DESC desc;
    desc.bodyParams.Read(section);
    ASSERT_EQ(desc.bodyParams.hideouts.Count(), 2);
    bfsmBODY body(desc, nullptr);
    struct CASE {
        const char* label;
        const char* kind;
        uint32_t flags;
        float coverHeight, edgeOffsetLeft, cornerRadiusLow;
    };
    // An entry's missing keys fall back to the defaults, not to another entry: "low" names only
    // its radius, so it gets 0.15 with the default 0.7 and 0.48, not the floor's 1.25 and 0.3.
    // Without a kind the floor entry is taken, unless the zero gravity flag asks for walls.
    const CASE cases[] = {
        {"floor by default", nullptr, 0, 1.25f, 0.3f, hoCORNER_RADIUS_LOW},
        {"a named kind", "low", 0, 0.7f, 0.48f, 0.15f},
        {"a kind the body lacks: the defaults", "high", 0, 0.7f, 0.48f, 0.3f},
        {"walls: wln, not the body's floor", nullptr, hoQF_ZERO_GRAVITY, 0.0f, 0.086f, 0.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        hoEDGE_QUERY query;
        query.flags = c.flags;
        if (c.kind)
            query.kindName = dsSTRID(c.kind);
        // The query carries data both ways: its flags and kindName choose the entry, and the
        // dimensions come back in it. No row sets hoQF_PLAYER beforehand, so the check below shows
        // that the call adds it.
        body.FillCoverParams(query, true);
        EXPECT_NEAR(query.coverHeight, c.coverHeight, kDescTol);
        EXPECT_NEAR(query.edgeOffsetLeft, c.edgeOffsetLeft, kDescTol);
        EXPECT_NEAR(query.cornerRadiusLow, c.cornerRadiusLow, kDescTol);
        EXPECT_NE(query.flags & hoQF_PLAYER, 0u);
    }
    // A derived class names one key of an inherited entry: the rest stays.
    desc.bodyParams.Read(Section("hideouts { floor { egdeOffsetLeft = 0.2 } }"));
    // Entries are matched by name. The second "floor" is merged into the first, so the count stays
    // 2 and the entry keeps index 0.
    ASSERT_EQ(desc.bodyParams.hideouts.Count(), 2);
    EXPECT_NEAR(desc.bodyParams.hideouts[0].coverHeight, 1.25f, kDescTol);
    // The one key named again goes from 0.3 to 0.2, while the height of 1.25 above comes from the
    // first reading.
    EXPECT_NEAR(desc.bodyParams.hideouts[0].edgeOffsetLeft, 0.2f, kDescTol);
}

}   // namespace
