// Making end effects: the appearance tests, the entities, the scorch mark
// and the fright event, and the shared entities moved to each hit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/lvl_timer.h"
#include "engine/col/cdt_result.h"
#include "engine/ds/ds_event.h"
#include "engine/env/mat_database.h"
#include "engine/fx/ee_base.h"
#include "engine/fx/fx_decals.h"
#include "engine/fx/scr_registry.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_template.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/ai/ai_game_info_support.h"
#include "tests/fx/fx_lit_surface.h"
#include "tests/support/static_mesh_world.h"

namespace {

// The fixture installs Now as the source of lvlTIMER, so time stands still until a test assigns
// gNow. That makes the ages of past effects exact numbers, and lets a test move the clock
// backwards.
float gNow = 0.0f;
float Now() { return gNow; }

// Counts gsEndEffectCreated events through a plain function, as SubscribeFunction takes a function
// pointer. It is zeroed in SetUp and not between two creations of one test, so an unchanged count
// means that the later creation sent no event.
int gFrights = 0;
void CountFright(const dsEVENT*) { ++gFrights; }

std::vector<std::string> gDecals;
// Keeps the decal's name and drops its two vectors, because the scorch test asks just whether a
// mark was requested.
void KeepEffectDecal(const char* name, const m3dV&, const m3dV&) { gDecals.push_back(name); }

// A weapon property: what the blood test finds the attacker's character by.
class WEAPON_DESC : public propDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return propGetKindMask(propKIND_WEAPON); }
};

// What an end-effect entity of class "fx_probe" saw while it was made, and
// the colour it was given.
struct EE_PROBE_SEEN {
    // Init fills kind, size, hadParams and hitInstance when a creation record exists, so their
    // zero values also stand for "no record". A test that makes several entities assigns a fresh
    // EE_PROBE_SEEN before each, since Init does not clear old values and colours keeps adding up.
    bool inEndEffectMode = false;
    int kind = 0;
    uint32_t size = 0;
    bool hadParams = false;
    objINSTANCE* hitInstance = nullptr;
    int colours = 0;
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
EE_PROBE_SEEN gProbe;

class EE_PROBE : public entENTITY {
public:
    // The record is there just while the entity is being made, and eeGetCreationRecord gives null
    // afterwards. The probe therefore copies the fields out here, and reduces params to a flag
    // instead of keeping the pointer.
    bool Init(intptr_t data) override
    {
        gProbe.inEndEffectMode = eeIsCreatingEndEffect();
        if (const eeCREATION_RECORD* record = eeGetCreationRecord()) {
            gProbe.kind = record->kind;
            gProbe.size = record->size;
            gProbe.hadParams = record->params != nullptr;
            gProbe.hitInstance = record->hitInstance;
        }
        return entENTITY::Init(data);
    }
    // Counting the calls separates an entity that was never tinted from one that was tinted black,
    // which the colour values alone could not do.
    void SetColor(float r, float g, float b, float a) override
    {
        ++gProbe.colours;
        const float c[4] = {r, g, b, a};
        for (int ch = 0; ch < 4; ++ch)
            gProbe.colour[ch] = c[ch];
        entENTITY::SetColor(r, g, b, a);
    }
};

// Every material name is the default material; hits have none.
int32_t DefaultOfEveryName(uint32_t) { return 0; }

// Runs eeBASE::Create against a real actor scene, with the outside influences replaced: the clock,
// the random state, the fright event and the decal output. Tests describe an effect as text, build
// it with Effect, feed it hits from At, and read the outcome from the returned entity, the
// appeared flag or the global recorders above. Most of what SetUp installs is global, so whatever
// is added there needs its counterpart in TearDown.
class EeCreate : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        // The base runs first because it provides m_scene, from which the template below is
        // allocated.
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        // The brand list deletes its brands when the actor fixture ends.
        m_registry = new BRAND("end_effects", true);
        ASSERT_TRUE(eeRegisterClasses(m_registry));
        objTEMPLATE* object = m_scene->AllocTemplate();
        object->SetName("fx_tpl");
        // fx_spark and fx_probe name their template through nameTpl = "fx_tpl", so the template
        // has to be in the library under that name before an effect makes either of them.
        lvlTEMPLATE_LIBRARY::Get().Add("fx_tpl", "", psSECTION(), object);
        Derive("fx_spark", "entity", "nameTpl = \"fx_tpl\"");
        BRAND_KIND* actors = iaGetActorBrand();
        // The actor brand may still hold the class from an earlier test, and the check keeps it
        // from being registered a second time.
        if (!actors->FindDesc("t_ee_probe"))
            BrandRegisterKindClass(actors, "t_ee_probe", "entity", &BrandCreateDesc<entity>, &BrandCopyDesc<entity>,
                                   &iaCreateActorObject<EE_PROBE>, entity::ClassMask(), &iactor::ClassMask());
        Derive("fx_probe", "t_ee_probe", "nameTpl = \"fx_tpl\"");
        gProbe = EE_PROBE_SEEN{};
        gNow = 0.0f;
        lvlTIMER::SetSource(&Now);
        // A fixed random state makes the measured appearance shares the same on every run. The old
        // state is put back in TearDown so that other tests are not affected.
        m_savedRandom = m3dGlobalRand().state;
        m3dGlobalRand().state = 777u;
        gFrights = 0;
        // The result is kept because TearDown destroys the manager only when this call returned
        // true. A manager that was there before is left alone.
        m_ownsEvents = dsEVENT_MGR::Create();
        dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText("gsEndEffectCreated"), &CountFright, 0);
        gDecals.clear();
        fxSetDecalObserver(&KeepEffectDecal);
    }
    void TearDown() override
    {
        // This is done before the manager may be destroyed, and is needed even if it is not: a
        // manager that lives on would keep calling CountFright.
        dsEVENT_MGR::Unsubscribe(dsEVENT_MGR::RegisterEventByText("gsEndEffectCreated"), &CountFright, 0);
        if (m_ownsEvents)
            dsEVENT_MGR::Destroy();
        fxSetDecalObserver(nullptr);
        matSetMaterialLookups(matLOOKUPS());
        scrDeleteRegistry();
        gsClearCameras();
        lvlTIMER::SetSource(nullptr);
        m3dGlobalRand().state = m_savedRandom;
        // The library entry refers to a template allocated from m_scene, so it is removed before
        // the base class takes its own state down.
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }

    // Parses the text as a section named "default" and lets the registry build an object of the
    // class from it. The cast gives null when no object was made or when it is not an eeBASE,
    // which is why the longer tests assert the pointer before using it.
    dsREF_PTR<eeBASE> Effect(const std::string& text, const char* className = "ee_base")
    {
        psLOADER loader;
        const psSECTION section = loader.ParseText(dsSTRING(text.c_str()), "default", "", "mem");
        const dsREF_PTR<dscDESC> desc = m_registry->InitDescByName(className, section, "test", nullptr);
        return dsREF_PTR<eeBASE>(dynamic_cast<eeBASE*>(desc.Get()));
    }
    // Builds a hit without an instance. Tests that need a struck entity set hit.instance
    // afterwards, and tests about faces pass their own flags in place of the object kind.
    static cdtRESULT At(const m3dV& point, uint32_t flags = cdtHIT | cdtKIND_OBJECT)
    {
        cdtRESULT hit;
        hit.Clear();
        hit.point = point;
        hit.flags = flags;
        return hit;
    }
    // How many of `tries` effects at the origin appear.
    int Appearances(eeBASE& effect, int tries)
    {
        int shown = 0;
        for (int i = 0; i < tries; ++i) {
            bool appeared = false;
            // The count rests on the last argument and not on the returned entity, because the
            // effects passed to this helper name no entity class.
            effect.Create(At(m3dV{0.0f, 0.0f, 0.0f}), nullptr, nullptr, nullptr, 0.0f, &appeared);
            shown += appeared ? 1 : 0;
        }
        return shown;
    }

    BRAND* m_registry = nullptr;
    bool m_ownsEvents = false;
    uint32_t m_savedRandom = 0;
};

TEST_F(EeCreate, TheObjectsFrequencyCountsOnlyWithTheAppearanceTest)
{
    // The appearance test needs a camera that sees the spot. No distance is given in the cases
    // below, so the position of this one does not matter.
    gsAddCamera();
    const struct {
        const char* text;
        double share;
    } cases[] = {
        {"isTestAppear = true; freqAppear = 0.5", 0.5},
        {"freqAppear = 0.5", 1.0},
        {"isTestAppear = true; freqAppear = 0", 0.0},
    };
    for (const auto& c : cases) {
        dsREF_PTR<eeBASE> effect = Effect(c.text);
        ASSERT_TRUE(effect) << c.text;
        // With a share of 0.5 the standard deviation over 2000 tries is about 0.011, so the
        // tolerance of 0.05 is more than four deviations wide. The second case has the same
        // freqAppear but no isTestAppear, and appears every time.
        EXPECT_NEAR(Appearances(*effect, 2000) / 2000.0, c.share, 0.05) << c.text;
    }
    gsClearCameras();
    EXPECT_EQ(Appearances(*Effect("isTestAppear = true"), 10), 0) << "no camera sees it";
    EXPECT_EQ(Appearances(*Effect(""), 10), 10) << "without the test it needs no camera";
}

TEST_F(EeCreate, DistancesDecideWhichCamerasSeeIt)
{
    m3dCAMERA* camera = gsGetCamera(gsAddCamera());
    camera->SetPosition(0.0f, 0.0f, -50.0f);   // looking along -z, away from the origin
    // The frustum is built after the camera has its position, because the third case depends on
    // the origin lying outside the view.
    camera->Update();
    camera->BuildFrustum();
    // The camera is 50 from the origin, which lies behind it. A distNoAppear of 40 is exceeded, so
    // nothing appears. With 60 the distance passes, but 50 is beyond distAppearAlways = 10, so the
    // view decides and refuses. With distAppearAlways = 55 the effect is near enough to appear
    // without being in view.
    const struct {
        const char* text;
        bool shown;
    } cases[] = {
        {"isTestAppear = true", true},                                              // 0: every counting camera
        {"isTestAppear = true; distNoAppear = 40", false},                          // too far
        {"isTestAppear = true; distNoAppear = 60; distAppearAlways = 10", false},   // not in view
        {"isTestAppear = true; distNoAppear = 60; distAppearAlways = 55", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Appearances(*Effect(c.text), 1), c.shown ? 1 : 0) << c.text;
}

TEST_F(EeCreate, CrowdedEffectsWaitForTheirFilterTime)
{
    gsAddCamera();
    dsREF_PTR<eeBASE> effect =
        Effect("isTestAppear = true; freqAppear = 1; radNoAround = 3; filterTime = 2; maxNumberAround = 1");
    ASSERT_TRUE(effect);
    // One neighbour within 3 units and 2 seconds is allowed. At 0.5 there is one, so the effect
    // appears. At 1.0 there are two, at x = 0 and x = 1, so it does not. At 1.2 the spot x = 10
    // has none around it. At 3.6 the first two are 3.6 and 3.1 seconds old and no longer count.
    const struct {
        float time;
        float x;
        bool shown;
    } steps[] = {
        {0.0f, 0.0f, true}, {0.5f, 1.0f, true}, {1.0f, 0.5f, false}, {1.2f, 10.0f, true}, {3.6f, 0.0f, true},
    };
    for (const auto& s : steps) {
        gNow = s.time;
        bool appeared = false;
        effect->Create(At(m3dV{s.x, 0.0f, 0.0f}), nullptr, nullptr, nullptr, 0.0f, &appeared);
        EXPECT_EQ(appeared, s.shown) << "at " << s.time;
    }
    // Five attempts leave four records, so a refused effect is not remembered and does not prolong
    // the crowding.
    EXPECT_EQ(effect->GetHistory().size(), 4u);
    // The newest record is from 3.6 and is now 16.4 seconds old, so all four go and the one left
    // is the effect made here.
    gNow = 20.0f;
    Appearances(*effect, 1);
    EXPECT_EQ(effect->GetHistory().size(), 1u) << "records older than 13 s are dropped";
    // The record from 20 now lies in the future. If it stayed, its age would be negative and it
    // could block effects until the clock caught up.
    gNow = 1.0f;
    Appearances(*effect, 1);
    EXPECT_EQ(effect->GetHistory().size(), 1u) << "a timer that went back drops the later records";
}

TEST_F(EeCreate, EachEntryMakesItsEntityAndTheLastOneIsTheResult)
{
    dsREF_PTR<eeBASE> effect =
        Effect("entities = { a = { nameClass = \"no_such_class\" }; b = { nameClass = \"fx_spark\"; randRotY = { "
               "value = 90 } } }\nfrigt_player = { frightRadius = 5 }");
    ASSERT_TRUE(effect);
    const m3dV up{0.0f, 1.0f, 0.0f};
    // Entry a names an unknown class and makes nothing, while b makes its entity, and that is the
    // one returned.
    entENTITY* made = effect->Create(At(m3dV{1.0f, 2.0f, 3.0f}), nullptr, nullptr, &up, 2.0f, nullptr);
    ASSERT_NE(made, nullptr) << "a failing entry leaves the others running";
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // of the name.
    EXPECT_EQ(std::string(made->GetName().CStr()).rfind("ee_", 0), 0u) << made->GetName().CStr();
    // The same bit is checked in AnEndEffectClassIsMadeInEndEffectMode, where it is set for
    // entities made in that mode and clear for the others.
    EXPECT_NE(made->GetFlags() & 0x8000, 0u);
    m3dMATR world;
    made->GetInstance()->GetMatrix(world);
    // The hit is at y = 2 and the normal points straight up, so the expected height is 2 plus an
    // offset of 0.01.
    EXPECT_NEAR(world.m[3][1], 2.01f, 1e-4f) << "placed off the surface along its normal";
    EXPECT_EQ(gFrights, 1);

    // The first entry does make an entity, but the result follows the last one, whose freqAppear
    // of 0 stops it. An entry's own frequency applies without isTestAppear, unlike the frequency
    // of the whole object.
    dsREF_PTR<eeBASE> lastFails =
        Effect("entities = { a = { nameClass = \"fx_spark\" }; b = { nameClass = \"fx_spark\"; freqAppear = 0 } }\n"
               "frigt_player = { frightRadius = 5 }");
    EXPECT_EQ(lastFails->Create(At(m3dV{0.0f, 0.0f, 0.0f}), nullptr, nullptr, nullptr, 0.0f, nullptr), nullptr);
    EXPECT_EQ(gFrights, 1) << "no fright when the last entry made nothing";
    EXPECT_EQ(Effect("nameClass = \"\"")->Create(At(m3dV{}), nullptr, nullptr, nullptr, 0.0f, nullptr), nullptr);
}

TEST_F(EeCreate, TheScorchMarkIsAskedUnlessTheHitIsABoxFace)
{
    matLOOKUPS lookups;
    // Maps the rule's material name to 0, the default material. The hits carry no material of
    // their own, so this is the rule that applies to them.
    lookups.materialOfHash = &DefaultOfEveryName;
    matSetMaterialLookups(lookups);
    scrSCORCH_MARKS* marks = scrCreateRegistry();
    psLOADER loader;
    // The rule in the effect below refers to its mark by the name "hole", so a descriptor of that
    // name has to exist in the registry.
    marks->DeriveDesc("hole", "scr_base", loader.ParseText(dsSTRING("texture = [\"a\"]"), "hole", "", "mem"));
    gsAddCamera();
    dsREF_PTR<eeBASE> effect = Effect(
        "nameClass = \"fx_spark\"\nscorch_marks = { a = { material = [\"mtlDEFAULT\"]; scorchmark = \"hole\" } }");
    ASSERT_TRUE(effect);
    const struct {
        uint32_t flags;
        size_t decals;
    } cases[] = {{cdtHIT | cdtKIND_FACE, 1}, {cdtHIT | cdtKIND_FACE | cdtKIND_BOX_FACE, 0}};
    for (const auto& c : cases) {
        gDecals.clear();
        // The entity is made in both cases. The box-face flag suppresses the mark alone, not the
        // effect.
        EXPECT_NE(effect->Create(At(m3dV{}, c.flags), nullptr, nullptr, nullptr, 0.0f, nullptr), nullptr);
        EXPECT_EQ(gDecals.size(), c.decals) << std::hex << c.flags;
    }
}

TEST_F(EeCreate, SharedEntitiesAreMovedToTheNextHitNearby)
{
    dsREF_PTR<eeBASE> effect =
        Effect("entities_shared = { smoke = { nameClass = \"fx_spark\"; radius = 2 } }", "ee_shared");
    auto* shared = dynamic_cast<eeSHARED*>(effect.Get());
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->shared.size(), 1u);
    // Taken after the effect has been read, so the differences below count just the instances made
    // by Create.
    const int32_t before = m_scene->GetInstanceCount();
    effect->Create(At(m3dV{0.0f, 0.0f, 0.0f}), nullptr, nullptr, nullptr, 0.0f, nullptr);
    // This hit is 1 away from the entity of the first, within the radius of 2, so that entity is
    // reused. The later hit at x = 5 is 4 away from its new place and gets a second entity.
    effect->Create(At(m3dV{1.0f, 0.0f, 0.0f}), nullptr, nullptr, nullptr, 0.0f, nullptr);
    EXPECT_EQ(m_scene->GetInstanceCount(), before + 1) << "moved, not made again";
    entENTITY* smoke = shared->shared[0].made[0].Get();
    ASSERT_NE(smoke, nullptr);
    m3dV position;
    smoke->GetInstance()->GetPos(position);
    EXPECT_NEAR(position.x, 1.0f, 1e-5f);
    effect->Create(At(m3dV{5.0f, 0.0f, 0.0f}), nullptr, nullptr, nullptr, 0.0f, nullptr);
    EXPECT_EQ(m_scene->GetInstanceCount(), before + 2) << "out of reach: a new one";
    EXPECT_EQ(shared->shared[0].made.size(), 2u);
}

TEST_F(EeCreate, BloodIsKeptOffTheFriendsOfTheLocalPlayerWhoCausedIt)
{
    RegisterKindClass<WEAPON_DESC, propBASE>("t_weapon", "prop_base", propGetBrand(), propGetKindMask(propKIND_WEAPON),
                                             &propDESC::s_classMask);
    // Teams and players live in global objects, so they are emptied both before the test fills
    // them and at its end.
    gsTEAMS::Get().Clear();
    gsGetPlayerList().Clear();
    entENTITY* shooter = Make("entity", "shooter");
    entENTITY* bystander = Make("entity", "bystander");
    ASSERT_NE(ai_test::GiveProperty(*shooter, "t_weapon"), nullptr);
    ai_test::GiveTeam(*shooter, "BLUE");
    ai_test::GiveTeam(*bystander, "RED");
    // The shooter alone is entered in the player list. The bystander is not, so hits it causes do
    // not count as the local player's.
    ASSERT_GE(gsGetPlayerList().AddEntity(shooter, sslOBJ_REF(), true), 0);
    const struct {
        const char* what;
        const char* team;   // the hit one's; "" for a target without a team
        int32_t relation;   // BLUE to RED
        bool shown;
    } cases[] = {
        {"a friend of the same team", "BLUE", 0, false},
        {"a stored friend", "RED", 2, false},
        {"an enemy", "RED", 1, true},
        {"the neutral team", "NEUTRAL", 0, true},
        {"no team", "", 0, true},
    };
    for (const auto& c : cases) {
        entENTITY* target = Make("entity", "target");
        if (*c.team)
            ai_test::GiveTeam(*target, c.team);
        // The relation is stored globally and has to be set again for each case. In this table 2
        // stands for friends and 1 for enemies. The first case stays hidden with relation 0,
        // because belonging to the same team is enough.
        gsTEAMS::Get().SetRelation(dsSTRID("BLUE"), dsSTRID("RED"), c.relation);
        dsREF_PTR<eeBASE> blood = Effect("", "ee_blood_base");
        cdtRESULT hit = At(m3dV{0.0f, 0.0f, 0.0f});
        // The target is reached through the instance of the hit, and its team is compared with
        // that of the shooter.
        hit.instance = target->GetInstance();
        bool appeared = false;
        blood->Create(hit, shooter, nullptr, nullptr, 0.0f, &appeared);
        EXPECT_EQ(appeared, c.shown) << c.what;
        // Not the local player's doing: the base test alone decides.
        blood->Create(hit, bystander, nullptr, nullptr, 0.0f, &appeared);
        EXPECT_TRUE(appeared) << c.what;
        delete target;
    }
    // The player list was given the shooter's pointer, so it is emptied before the entities are
    // deleted.
    gsGetPlayerList().Clear();
    gsTEAMS::Get().Clear();
    delete shooter;
    delete bystander;
}

// The launcher lookup is a plain function and cannot carry state of its own, so the pair it
// answers for is kept in globals.
entENTITY* gShooter = nullptr;
entENTITY* gProjectile = nullptr;
entENTITY* ShooterOfProjectile(entENTITY* attacker) { return attacker == gProjectile ? gShooter : nullptr; }

TEST_F(EeCreate, BloodFromAProjectileAsksWhoLaunchedIt)
{
    gsTEAMS::Get().Clear();
    gsGetPlayerList().Clear();
    // The shooter gets no weapon property here. The projectile is passed as the attacker, and the
    // lookup is what leads from it to the shooter.
    gShooter = Make("entity", "shooter");
    gProjectile = Make("entity", "bolt");
    entENTITY* target = Make("entity", "target");
    ai_test::GiveTeam(*gShooter, "BLUE");
    ai_test::GiveTeam(*target, "BLUE");
    ASSERT_GE(gsGetPlayerList().AddEntity(gShooter, sslOBJ_REF(), true), 0);
    dsREF_PTR<eeBASE> blood = Effect("", "ee_blood_base");
    cdtRESULT hit = At(m3dV{0.0f, 0.0f, 0.0f});
    hit.instance = target->GetInstance();
    bool appeared = false;
    blood->Create(hit, gProjectile, nullptr, nullptr, 0.0f, &appeared);
    EXPECT_TRUE(appeared) << "without the lookup the projectile is nobody's";
    eeSetLauncherLookup(&ShooterOfProjectile);
    blood->Create(hit, gProjectile, nullptr, nullptr, 0.0f, &appeared);
    EXPECT_FALSE(appeared) << "launched by the local player, on a friend";
    // The lookup is global and hands out gShooter, so it is removed before that entity is deleted.
    eeSetLauncherLookup(nullptr);
    gsGetPlayerList().Clear();
    gsTEAMS::Get().Clear();
    for (entENTITY* entity : {gShooter, gProjectile, target})
        delete entity;
}

}   // namespace

namespace {

TEST_F(EeCreate, AnEndEffectClassIsMadeInEndEffectMode)
{
    objINSTANCE* crate = NewInstance("crate");
    // The empty flag shows the default: without isEndEffectClass an effect makes its entity in
    // end-effect mode, and just an explicit false turns that off.
    const struct {
        const char* flag;
        bool inMode;
    } cases[] = {{"", true}, {"isEndEffectClass = true", true}, {"isEndEffectClass = false", false}};
    for (const auto& c : cases) {
        gProbe = EE_PROBE_SEEN{};
        dsREF_PTR<eeBASE> effect = Effect(std::string("nameClass = \"fx_probe\"; ") + c.flag);
        ASSERT_TRUE(effect);
        cdtRESULT hit = At(m3dV{0.0f, 0.0f, 0.0f});
        hit.instance = crate;
        entENTITY* made = effect->Create(hit, nullptr, nullptr, nullptr, 0.0f, nullptr);
        ASSERT_NE(made, nullptr) << c.flag;
        EXPECT_EQ(gProbe.inEndEffectMode, c.inMode) << c.flag;
        EXPECT_EQ((made->GetFlags() & 0x8000) != 0, c.inMode) << c.flag;
        if (c.inMode) {
            EXPECT_EQ(gProbe.kind, 64);
            EXPECT_EQ(gProbe.size, 12u);
            EXPECT_TRUE(gProbe.hadParams);
            EXPECT_EQ(gProbe.hitInstance, crate) << "the record names what was hit";
        }
        // An entity created later for another purpose must not be taken for an end effect, so
        // neither the mode nor the record may outlast Create.
        EXPECT_FALSE(eeIsCreatingEndEffect()) << "the mode ends with the creation";
        EXPECT_EQ(eeGetCreationRecord(), nullptr);
    }
}

TEST_F(EeCreate, TheEntityTakesTheLightOfTheSpotItWasMadeOn)
{
    phystest::STATIC_MESH_WORLD world;
    // The world and the floor are local objects that are handed to global or scene state by
    // address. Both are taken out again at the end of the test, before they go out of scope.
    objSetPhysWorld(&world);
    fxLIT_FLOOR floor(0xFF808080u, 0x408080FFu);
    m_scene->staticObjects.Push(&floor.node);
    dsREF_PTR<eeBASE> effect = Effect("nameClass = \"fx_probe\"");
    ASSERT_TRUE(effect);
    cdtRESULT onFace;
    onFace.Set(nullptr, 0, 1.0f, m3dV{0.5f, 0.0f, 0.5f}, 0, cdtHIT | cdtKIND_FACE);
    const struct {
        const char* what;
        cdtRESULT hit;
        bool tinted;
    } cases[] = {
        {"a hit on the lightmapped face", onFace, true},
        {"a point 0.3 above it: the nearest surface", At(m3dV{0.5f, 0.3f, 0.5f}), true},
        {"a point 2 away: nothing lights it, its own colour stays", At(m3dV{0.5f, 2.0f, 0.5f}), false},
    };
    for (const auto& c : cases) {
        gProbe = EE_PROBE_SEEN{};
        ASSERT_NE(effect->Create(c.hit, nullptr, nullptr, nullptr, 0.0f, nullptr), nullptr) << c.what;
        // A spot without light must lead to no SetColor call at all, because a call with any
        // colour would replace the entity's own.
        EXPECT_EQ(gProbe.colours, c.tinted ? 1 : 0) << c.what;
        if (c.tinted) {
            // On the entity's 0..255 scale.
            EXPECT_NEAR(gProbe.colour[0], fxLIT_FLOOR_GREY * 255.0f, 1e-2f) << c.what;
            EXPECT_NEAR(gProbe.colour[3], 255.0f, 1e-2f) << c.what;
        }
    }

    // The physics of what was made is given the hit.
    int given = 0;
    // A lambda without captures can use static locals but not ordinary ones, so the counter and
    // the expected hit are reached through static pointers.
    static const cdtRESULT* gGivenHit = nullptr;
    static int* gGiven = nullptr;
    gGiven = &given;
    gGivenHit = &onFace;
    // The setter returns the receiver that was installed before, which is put back once the single
    // creation is done.
    const eePHYSICAL_HIT_RECEIVER installed = eeSetPhysicalHitReceiver([](entENTITY& entity, const cdtRESULT& hit) {
        EXPECT_EQ(hit.GetPoint()->x, gGivenHit->GetPoint()->x);
        EXPECT_STREQ(std::string(entity.GetName().CStr()).substr(0, 3).c_str(), "ee_");
        ++*gGiven;
    });
    effect->Create(onFace, nullptr, nullptr, nullptr, 0.0f, nullptr);
    eeSetPhysicalHitReceiver(installed);
    EXPECT_EQ(given, 1);
    m_scene->staticObjects.Clear();
    objSetPhysWorld(nullptr);
}

}   // namespace
