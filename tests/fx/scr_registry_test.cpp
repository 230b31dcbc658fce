// Decal types of the registry "scorch_marks", their scorch requests and the
// end effects' material table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/env/mat_database.h"
#include "engine/fx/fx_decals.h"
#include "engine/fx/scr_registry.h"
#include "engine/fx/sfx_scorch_config.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_loader.h"
#include "tests/support/source_path.h"

namespace {

// The loader is a local that is gone on return, so callers work with the returned section alone.
// The name defaults to "t" for texts whose name does not matter to the test.
psSECTION Parse(const std::string& text, const char* name = "t")
{
    psLOADER loader;
    return loader.ParseText(dsSTRING(text.c_str()), name, "", "mem");
}

// The observer is a plain function and cannot capture a test's locals, so the placed names are
// gathered at file level. The vector outlives a single test, which is why it has to be emptied
// before use.
std::vector<std::string> gPlaced;
void KeepDecal(const char* name, const m3dV&, const m3dV&) { gPlaced.push_back(name); }

class ScrRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_registry = scrCreateRegistry();
        ASSERT_NE(m_registry, nullptr);
        // The random generator is global and one test writes a seed into it. Its state is kept
        // here and put back in TearDown, so later tests do not depend on which test ran before.
        m_savedRandom = m3dGlobalRand().state;
        gPlaced.clear();
        fxSetDecalObserver(&KeepDecal);
    }
    // Observer, cameras and registry are all global state. GoogleTest calls this even after a
    // failed ASSERT in the test body, so nothing set up here leaks into the next test.
    void TearDown() override
    {
        fxSetDecalObserver(nullptr);
        gsClearCameras();
        scrDeleteRegistry();
        m3dGlobalRand().state = m_savedRandom;
    }

    // Derives a type straight from "scr_base" and returns what the registry finds under that name,
    // not a separately built object. The reference may be empty, so tests that read its fields
    // assert it first.
    dsREF_PTR<scrBASE> Type(const char* name, const std::string& text)
    {
        m_registry->DeriveDesc(name, "scr_base", Parse(text, name));
        return m_registry->FindType(name);
    }
    // A camera at the distance from the origin, with the window width.
    void AddCamera(float distance, float windowWidth = 0.0f)
    {
        m3dCAMERA* camera = gsGetCamera(gsAddCamera());
        camera->SetPosition(distance, 0.0f, 0.0f);
        // A width of 0 means "leave the camera's own window", so callers that do not care about
        // zoom pass the distance only.
        if (windowWidth > 0.0f)
            camera->SetWindowWidth(windowWidth);
    }
    // Builds the smallest request that is accepted: a cleared hit flagged as a hit on a face.
    // Rotation, direction and size factor keep their defaults, so whatever Prepare returns for
    // them comes from the type or the hit.
    static scrREQUEST Request(const char* type)
    {
        scrREQUEST request;
        request.typeName = dsSTRING(type);
        request.hit.Clear();
        request.hit.flags = cdtHIT | cdtKIND_FACE;
        return request;
    }

    // Not owned through this pointer: scrDeleteRegistry in TearDown frees the registry, and the
    // pointer must not be used after that.
    scrSCORCH_MARKS* m_registry = nullptr;
    uint32_t m_savedRandom = 0;
};

TEST_F(ScrRegistryTest, TheBaseHasItsDefaults)
{
    // The name is asked for in capitals although types are derived from "scr_base": the lookup
    // ignores letter case.
    const dsREF_PTR<scrBASE> base = m_registry->FindType("SCR_BASE");
    ASSERT_TRUE(base);
    // A negative limit means no limit. The type "anywhere" in the distance test inherits it and
    // still gets its mark with the camera 1000 away.
    EXPECT_EQ(base->distanceLimit, -1.0f);
    EXPECT_EQ(base->classId, dsSTRID("none"));
    EXPECT_EQ(base->blend, 2);
    EXPECT_EQ(base->isFilterByMaterial, 1);
    EXPECT_EQ(base->detailDensity, 2.0f);
    EXPECT_TRUE(base->textureNames.empty());
    EXPECT_FALSE(base->fadeCurve);
}

TEST_F(ScrRegistryTest, KeysSetTheirFieldsAndTheSectionOnesWin)
{
    // The text sets several keys that compete: distOff and degParams.end both write the distance
    // limit, 50 and then 80, and the later one stays.
    const dsREF_PTR<scrBASE> type = Type("hole", "distOff = 50\ndegParams = { start = 10; end = 80 }\n"
                                                 "texture = [\"a\", \"b\"]\nblend = \"add\"\nnext = \"soot\"\n"
                                                 "rotAngle = { value = 30; disp = 5; values = [10, 20] }\n"
                                                 "decalColor = [0, 255, 2, 0, 7]\nscale = { spline = [0, 1, 4, 0] }\n");
    ASSERT_TRUE(type);
    EXPECT_EQ(type->distanceLimit, 80.0f) << "degParams.end is read after distOff";
    EXPECT_EQ(type->degradationStart, 10.0f);
    EXPECT_EQ(type->textureNames.size(), 2u);
    EXPECT_EQ(type->blend, 3);
    EXPECT_STREQ(type->nextLayer.CStr(), "soot");
    EXPECT_EQ(type->rotationValues, (std::vector<float>{10.0f, 20.0f}));
    ASSERT_TRUE(type->animationCurve);
    // decalColor is read as pairs of time and value: (0, 255) and (2, 0) make two keys, and the 7
    // has no partner.
    EXPECT_EQ(type->animationCurve->GetKeyCount(), 2) << "an odd last number is ignored";
    // Time 1 lies halfway between 255 at 0 and 0 at 2, which gives 127.5.
    EXPECT_NEAR(type->animationCurve->Evaluate(1.0f), 127.5f, 1e-3f);
    ASSERT_TRUE(type->fadeCurve);
    // The scale spline falls from 1 at time 0 to 0 at time 4, so time 2 gives 0.5.
    EXPECT_NEAR(type->fadeCurve->Evaluate(2.0f), 0.5f, 1e-5f);

    // A derived type owns copies of its parent's curves; absent keys keep
    // the parent's values.
    m_registry->DeriveDesc("hole2", "hole", Parse("radiusMin = 0.5", "hole2"));
    const dsREF_PTR<scrBASE> child = m_registry->FindType("hole2");
    ASSERT_TRUE(child && child->animationCurve);
    // Different pointers show that the curve was copied: parent and child do not share one object.
    EXPECT_NE(child->animationCurve.get(), type->animationCurve.get());
    EXPECT_EQ(child->textureNames.size(), 2u);
    // 80 is the parent's value; the base type would have given -1.
    EXPECT_EQ(child->distanceLimit, 80.0f);
}

TEST_F(ScrRegistryTest, SizeWeightsAreNormalisedAndDrawnByWeight)
{
    const dsREF_PTR<scrBASE> type =
        Type("sized", "texture = [\"a\"]\ncreate_data = { a = { radRange = [1, 2] }; b = { radRange = [3, 4] }\n"
                      "c = { weight = 2; radRange = [5, 6] } }\n");
    ASSERT_TRUE(type);
    ASSERT_EQ(type->sizeEntries.size(), 3u);
    // An entry without a weight counts as 1, so the raw weights are 1, 1 and 2. The expected
    // values fit a sum of 4.0001, not 4: 1 / 4.0001 = 0.2499938 and 2 / 4.0001 = 0.4999875. The
    // tolerance of 1e-6 is tight enough to tell this from a plain 0.25.
    const float expected[3] = {0.2499938f, 0.2499938f, 0.4999875f};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(type->sizeEntries[size_t(i)].weight, expected[i], 1e-6f) << i;

    AddCamera(1.0f);
    // A fixed seed makes the draws repeat from run to run, so the statistical check below gives
    // the same result each time.
    m3dGlobalRand().state = 12345u;
    int third = 0;
    const int draws = 4000;
    for (int i = 0; i < draws; ++i) {
        scrREQUEST out;
        dsREF_PTR<scrBASE> used;
        ASSERT_TRUE(m_registry->Prepare(Request("sized"), out, used));
        ASSERT_GE(out.size, 1.0f);
        ASSERT_LE(out.size, 6.0f);
        // The three ranges do not overlap, so the size alone tells which entry was drawn: 5 or
        // more can only come from [5, 6].
        if (out.size >= 5.0f)
            ++third;
    }
    // The third entry holds half of the weight, so about 2000 of the 4000 draws are expected; 1800
    // to 2200 pass.
    EXPECT_NEAR(double(third) / draws, 0.5, 0.05);
}

TEST_F(ScrRegistryTest, TheSizeFactorScalesOnlyTheRadiusRange)
{
    // Minimum and maximum are equal, so the size is not random and the effect of the factor can be
    // checked exactly.
    Type("plain", "texture = [\"a\"]\nradiusMin = 0.5\nradiusMax = 0.5\n");
    Type("entries", "texture = [\"a\"]\ncreate_data = { a = { radRange = [0.5, 0.5] } }\n");
    AddCamera(1.0f);
    const struct {
        const char* type;
        float size;
    } cases[] = {{"plain", 1.0f}, {"entries", 0.5f}};
    for (const auto& c : cases) {
        scrREQUEST request = Request(c.type);
        // With a factor of 2 the radius range gives 0.5 x 2 = 1, while the size entry stays at
        // 0.5.
        request.sizeFactor = 2.0f;
        scrREQUEST out;
        dsREF_PTR<scrBASE> used;
        ASSERT_TRUE(m_registry->Prepare(request, out, used)) << c.type;
        EXPECT_NEAR(out.size, c.size, 1e-6f) << c.type;
        // The prepared request carries a neutral factor in both cases, whether or not it was
        // applied, so multiplying by it again would not change the size.
        EXPECT_EQ(out.sizeFactor, 1.0f) << c.type;
    }
}

TEST_F(ScrRegistryTest, TheDistanceLimitAsksEveryCameraWithItsZoom)
{
    Type("near", "texture = [\"a\"]\ndistOff = 20\n");
    Type("anywhere", "texture = [\"a\"]\n");
    // The default camera's window: zoom = near / width x 1.6782.
    m3dCAMERA probe;
    const float plainWidth = probe.GetWindowRect()[2];
    const float nearDistance = probe.GetNear();
    // With a limit of 20 the cases fit distance / zoom: 30 / 1.4 = 21.4 is too far, 30 / 1.6 =
    // 18.75 is near enough, and so is 10 / 1.
    const struct {
        const char* type;
        float distance;
        float zoom;   // 0: the default camera
        bool made;
    } cases[] = {
        {"anywhere", 1000.0f, 0.0f, true},
        {"near", 30.0f, 1.4f, false},
        {"near", 30.0f, 1.6f, true},
        {"near", 10.0f, 1.0f, true},
    };
    for (const auto& c : cases) {
        // The cameras of the case before must go, or one of them could be near enough and decide
        // this case.
        gsClearCameras();
        // This is the zoom formula solved for the width: a larger zoom needs a narrower window. A
        // zoom of 0 cannot be divided by and selects the default width.
        AddCamera(c.distance, c.zoom > 0.0f ? nearDistance * 1.6782f / c.zoom : plainWidth);
        EXPECT_EQ(m_registry->CreateScorch(Request(c.type)), c.made) << c.type << " at " << c.distance;
    }
    gsClearCameras();
    EXPECT_FALSE(m_registry->CreateScorch(Request("anywhere"))) << "no camera: nothing is made";
}

// Each case breaks one condition of an otherwise usable request, with a camera close by, so a
// refusal can be traced to that condition.
TEST_F(ScrRegistryTest, RefusedRequestsMakeNothing)
{
    Type("bare", "radiusMin = 0.1\n");
    Type("good", "texture = [\"a\"]\n");
    AddCamera(1.0f);
    scrREQUEST notFace = Request("good");
    notFace.hit.flags = cdtHIT | cdtKIND_PRIMITIVE;
    scrREQUEST noHit = Request("good");
    noHit.hit.flags = cdtKIND_FACE;
    const struct {
        const char* what;
        scrREQUEST request;
    } cases[] = {{"unknown type", Request("nothing")},
                 {"type without textures", Request("bare")},
                 {"not a face", notFace},
                 {"no hit", noHit}};
    for (const auto& c : cases)
        EXPECT_FALSE(m_registry->CreateScorch(c.request)) << c.what;
    EXPECT_TRUE(gPlaced.empty());
    // The accepted request shows that the setup itself works, and that a type registered as "good"
    // is found as "GOOD".
    EXPECT_TRUE(m_registry->CreateScorch(Request("GOOD")));
    // The observer receives the name as the request spelled it, not as it was registered.
    EXPECT_EQ(gPlaced, (std::vector<std::string>{"GOOD"}));
}

TEST_F(ScrRegistryTest, ARotationOfZeroIsTheTypesChoice)
{
    Type("fixed", "texture = [\"a\", \"b\", \"c\"]\nrotAngle = { value = 30 }\n");
    Type("listed", "texture = [\"a\"]\nrotAngle = { value = 30; values = [90, 180] }\n");
    AddCamera(1.0f);
    scrREQUEST out;
    dsREF_PTR<scrBASE> used;
    ASSERT_TRUE(m_registry->Prepare(Request("fixed"), out, used));
    // Without a disp key there is no spread, so the angle is exactly the type's value.
    EXPECT_EQ(out.rotation, 30.0f);
    EXPECT_GE(out.textureIndex, 0);
    EXPECT_LE(out.textureIndex, 2);
    EXPECT_NEAR(out.direction.y, 1.0f, 1e-6f) << "no direction: the surface normal";
    scrREQUEST given = Request("fixed");
    // Any rotation other than 0 counts as the caller's own and wins over the type's 30.
    given.rotation = 12.0f;
    ASSERT_TRUE(m_registry->Prepare(given, out, used));
    EXPECT_EQ(out.rotation, 12.0f);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(m_registry->Prepare(Request("listed"), out, used));
        // A list of values replaces the single value, so 30 must not turn up. The loop does not
        // demand that both listed angles appear.
        EXPECT_TRUE(out.rotation == 90.0f || out.rotation == 180.0f) << out.rotation;
    }
}

TEST_F(ScrRegistryTest, TheFallbackIsARegisteredTypeAndAnUnknownOneKeepsTheOld)
{
    // "soft" is registered before "hard" names it, so the name can be resolved when "hard" is
    // derived.
    Type("soft", "texture = [\"s\"]\n");
    const dsREF_PTR<scrBASE> hard = Type("hard", "texture = [\"h\"]\ndefault = \"SOFT\"\n");
    ASSERT_TRUE(hard && hard->fallback);
    // Comparing pointers proves that the fallback is the registered type itself and not a copy.
    EXPECT_EQ(hard->fallback.Get(), m_registry->FindType("soft").Get());
    // "harder" starts with the fallback inherited from "hard". A name that is not registered
    // leaves it in place instead of clearing it.
    m_registry->DeriveDesc("harder", "hard", Parse("default = \"missing\"", "harder"));
    const dsREF_PTR<scrBASE> harder = m_registry->FindType("harder");
    ASSERT_TRUE(harder);
    EXPECT_EQ(harder->fallback.Get(), hard->fallback.Get());
    EXPECT_EQ(harder->textureNames.size(), 1u) << "an absent texture key keeps the names";
}

// The material database's answers for names: ids by CRC-32 of a few names.
int32_t MaterialOfHash(uint32_t hash)
{
    // The position in this array is the material id, so mtlWOOD is 1 and mtlMETAL is 2; the tests
    // below use that 2 directly. A hash that matches none gives -1.
    const char* names[] = {"mtlDEFAULT", "mtlWOOD", "mtlMETAL"};
    for (int i = 0; i < 3; ++i)
        if (sfxSCORCH_CONFIG::HashName(names[i]) == hash)
            return i;
    return -1;
}

TEST(SfxScorchConfig, RulesMatchMaterialsThenTheDefaultRuleThenNull)
{
    matLOOKUPS lookups;
    lookups.materialOfHash = &MaterialOfHash;
    matSetMaterialLookups(lookups);
    const struct {
        const char* table;
        const char* wood;
        const char* metal;
        // The index of the rule in its table, or -1 when no rule lists mtlDEFAULT. In the second
        // table rules 1 and 2 both list it and the first one is kept.
        int32_t defaultRule;
    } cases[] = {
        {"a = { material = [\"mtlWOOD\"]; scorchmark = \"splinter\" }", "splinter", "null", -1},
        {"a = { material = [\"mtlWOOD\"]; scorchmark = \"splinter\" }\n"
         "b = { material = [\"mtlMETAL\", \"mtlDEFAULT\"]; scorchmark = \"dent\" }\n"
         "c = { material = [\"mtlDEFAULT\"]; scorchmark = \"late\" }",
         "splinter", "dent", 1},
        {"", "null", "null", -1},
    };
    for (const auto& c : cases) {
        const dsREF_PTR<sfxSCORCH_CONFIG> table = sfxSCORCH_CONFIG::Create();
        table->Assign(Parse(c.table));
        EXPECT_EQ(table->GetTypeForName("mtlWOOD"), dsSTRID(c.wood)) << c.table;
        // Asks by material id where the line above asks by name, so both ways into the table are
        // covered.
        EXPECT_EQ(table->GetTypeForMaterial(2), dsSTRID(c.metal)) << c.table;
        EXPECT_EQ(table->GetDefaultRule(), c.defaultRule) << c.table;
    }
    // The lookups are global; empty ones are put back so that other tests do not see these three
    // materials.
    matSetMaterialLookups(matLOOKUPS());
}

TEST(SfxScorchConfig, AHitWhoseTypeIsNullAsksForNoMark)
{
    scrCreateRegistry();
    std::vector<std::string> placed;
    gPlaced.clear();
    fxSetDecalObserver(&KeepDecal);
    gsAddCamera();
    const dsREF_PTR<sfxSCORCH_CONFIG> table = sfxSCORCH_CONFIG::Create();
    table->Assign(Parse("a = { material = [\"mtlWOOD\"]; scorchmark = \"hole\" }"));
    cdtRESULT hit;
    hit.Clear();
    // The hit has both flags of a usable face hit and a camera exists, so neither of these is the
    // reason for the refusal.
    hit.flags = cdtHIT | cdtKIND_FACE;
    EXPECT_FALSE(table->CreateForHit(hit, nullptr));
    EXPECT_TRUE(gPlaced.empty());
    // This test has no fixture, so it undoes the global observer, cameras and registry by hand.
    fxSetDecalObserver(nullptr);
    gsClearCameras();
    scrDeleteRegistry();
}

// A surface that declares its marks through an end effect takes a mark only
// when the mark's class id is the decal type the effect's material table
// names: the demo's bullet hole must carry the name its wood effect gives
// it (with the default class "none" the floor refuses every hole).
TEST(SfxScorchConfig, TheDemosBulletHoleIsOfTheClassItsWoodEffectNames)
{
    // Reads a whole demo file from the source tree. A file that cannot be opened gives an empty
    // text, and the check for a null section then stops the test.
    const auto read = [](const char* name) {
        std::ifstream in(tvxtest::SourcePath((std::string("data/demo/") + name).c_str()));
        std::ostringstream text;
        text << in.rdbuf();
        return Parse(text.str(), name);
    };
    matLOOKUPS lookups;
    lookups.materialOfHash = &MaterialOfHash;
    // The lookups are in place before the table is assigned and asked, since "mtlWOOD" is turned
    // into an id through them.
    matSetMaterialLookups(lookups);
    scrSCORCH_MARKS* registry = scrCreateRegistry();
    const psSECTION effect = read("ee_bullet_wood.cls").GetSectionDef("ee_bullet_wood.scorch_marks");
    ASSERT_FALSE(effect.IsNull());
    const dsREF_PTR<sfxSCORCH_CONFIG> table = sfxSCORCH_CONFIG::Create();
    table->Assign(effect);
    const dsSTRID named = table->GetTypeForName("mtlWOOD");
    ASSERT_EQ(named, dsSTRID("bullet_hole"));
    registry->DeriveDesc("bullet_hole", "scr_base", read("bullet_hole.cls").GetSectionDef("bullet_hole"));
    const dsREF_PTR<scrBASE> type = registry->FindType("bullet_hole");
    ASSERT_TRUE(type);
    // The base type's class id is "none", so the match can only come from what the demo's own
    // decal file sets.
    EXPECT_EQ(type->classId, named) << "class id " << type->classId.GetStr();
    scrDeleteRegistry();
    matSetMaterialLookups(matLOOKUPS());
}

}   // namespace
