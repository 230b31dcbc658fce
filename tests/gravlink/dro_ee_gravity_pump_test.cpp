// The gravity-link shots' end effects: the pump whatever the entities, the
// scattered copies of ruled entries, the radius and categories of the
// shooter's equipment, a weapon gone, the shock wave's modes and radius, a
// host's and a client's copy of one shot, and the cursor's refine filter
// that looks past what its own player holds.
#include "game/gravlink/dro_ee_gravity_pump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/pjl_base.h"
#include "engine/col/cdt_result.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravlink/prop_grap_mng.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace ee_grp_test {

// Every pump a body took: its name and amount.
std::vector<std::string> gPumped;
// Texts caught by the error hook. The tests look only at whether there are any, not at the
// wording.
std::vector<std::string> gErrors;
// A null text is kept as an empty string, so it still counts as an error.
void KeepError(const char* text) { gErrors.emplace_back(text ? text : ""); }

// Writes each pump into gPumped instead of moving, so a test can compare which objects were
// pumped, in what order and with which sign.
class PUMPED_BODY final : public gravBODY {
public:
    PUMPED_BODY(const char* name, droPHYS_CATEGORY* category) : m_name(name) { SetCategory(category); }
    void GetBounds(m3dOBOX& out) const override
    {
        // Three unit axes and two zero vectors make a box without size. The distances in the tests
        // can therefore be read from the x given to Place.
        out.Set({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f});
    }
    bool Pump(float amount, const m3dV&, iaIACTOR*) override
    {
        // The cast drops the fraction, so an amount of -10 on "guard" reads "guard -10". Direction
        // and actor are ignored.
        gPumped.push_back(m_name + " " + std::to_string(int(amount)));
        return true;
    }

private:
    std::string m_name;
};

// Returns a new object that the caller must put into a reference pointer, as SetUp does with
// m_crate and m_barrel.
droPHYS_CATEGORY* Category(const char* type)
{
    auto* category = new droPHYS_CATEGORY();
    category->typeName = dsSTRID(type);
    return category;
}

class EeGrp : public entity_test::EntityTest {
protected:
    // Starts the gravity level first, then registers the classes, then derives the test's own
    // descriptions. The model template has to be in the library before an entity is made from
    // them, since they name it in nameTpl.
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::StartGravityLevel(m_physics);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(phystest::BuildGrid(*m_scene));
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(pjlRegister());
        // End effects get a registry of their own here, and Effect looks class names up in it
        // rather than in the property registry.
        m_registry = new BRAND("end_effects", true);
        ASSERT_TRUE(eeRegisterClasses(m_registry));
        ASSERT_TRUE(droRegisterGravityPumpEffects(m_registry));
        objTEMPLATE* model = m_scene->AllocTemplate();
        model->SetName("grp_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("grp_tpl", "", psSECTION(), model);
        // Two classes that differ in name alone, so CountOfClass can tell scattered copies from
        // plain ones.
        Derive("fx_blob", "entity", "nameTpl = \"grp_tpl\"");
        Derive("fx_spark", "entity", "nameTpl = \"grp_tpl\"");
        Derive("t_pump_pjl", "pjl_base", "nameTpl = \"grp_tpl\"\ntimeLife = 3\n");
        m_crate = Category("crate");
        m_barrel = Category("barrel");
        m_savedRandom = m3dGlobalRand().state;
        // A fixed seed makes the scatter the same on every run. The state is saved first, because
        // the generator is global and TearDown has to give it back.
        m3dGlobalRand().state = 4242u;
        gPumped.clear();
        gErrors.clear();
        m_savedHook = osSetErrorOutputHook(&KeepError);
        // Creates the event manager only if there is none, and remembers having done so. TearDown
        // then destroys it only when this fixture made it.
        m_ownsEvents = !dsEVENT_MGR::IsCreated() && dsEVENT_MGR::Create();
    }
    // Global state is put back first: the error hook, the event manager and the random state. The
    // physics world goes last, after the base class has cleaned up the entities whose gravity
    // properties used it.
    void TearDown() override
    {
        osSetErrorOutputHook(m_savedHook);
        if (m_ownsEvents)
            dsEVENT_MGR::Destroy();
        m3dGlobalRand().state = m_savedRandom;
        lvlTEMPLATE_LIBRARY::Get().Clear();
        droReleaseGravity();
        droReleaseGravityDomains();
        EntityTest::TearDown();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }

    // Builds an effect from settings text the way a data file would describe it. The result is
    // null if no description comes out or it is not an end effect, so callers assert on it before
    // use.
    dsREF_PTR<eeBASE> Effect(const char* className, const std::string& text)
    {
        psLOADER loader;
        const psSECTION section = loader.ParseText(dsSTRING(text.c_str()), "default", "", "mem");
        const dsREF_PTR<dscDESC> desc = m_registry->InitDescByName(className, section, "test", nullptr);
        return dsREF_PTR<eeBASE>(dynamic_cast<eeBASE*>(desc.Get()));
    }
    // A pumpable gravity object at x with one body of the category.
    entENTITY* Place(const char* name, float x, droPHYS_CATEGORY* category)
    {
        entENTITY* entity = StartEntity("entity", name);
        entity->GetInstance()->SetGroups(cdtGROUP_DEFAULT);
        entity->GetInstance()->SetPosition({x, 0.0f, 0.0f});
        propGRAVITY* gravity = gravity_test::AddGravity(entity, {});
        gravity->Term();
        // Both directions are allowed, so one object serves the low and the high pump. The two
        // effects then differ by sign, radius and category, not by what the object permits.
        gravity->SetPumpableLow(true, false);
        gravity->SetPumpableHi(true, false);
        gravity->AddBody(new PUMPED_BODY(name, category));
        // The entity was moved after it was created, so the grid is refreshed for searches by
        // place to find it at x.
        m_scene->RefreshInstanceGrid();
        return entity;
    }
    // A projectile fired by `shooter` with `weapon`; `fromRecord`: the copy
    // another machine's launch record makes.
    entENTITY* Projectile(entENTITY* weapon, entENTITY* shooter, bool fromRecord = false)
    {
        pjlLAUNCH launch;
        launch.shooter = shooter;
        launch.sender = weapon;
        launch.direction = m3dV{1.0f, 0.0f, 0.0f};
        // An empty stream is enough: its presence marks the launch as coming from a record. It
        // must outlive the creation call below, hence its place outside the if.
        ds::BIT_STREAM rest(16);
        if (fromRecord)
            launch.creation = &rest;
        entINST_PARAMS params;
        params.name = dsSTRING("pjl_test");
        // The shot stands at height 5 while the hits lie near the ground. A crate at x = 2 is
        // about 5.4 from the shot but 2 from a hit at the origin, so pumping it within radius 3
        // shows that the hit point is the centre.
        params.matrix.SetTranslation(0.0f, 5.0f, 0.0f);
        // The launch data travels as the address of a local variable, so it is valid only until
        // this call returns.
        return entCreateEntity(objGetScene(), "t_pump_pjl", "", &params, reinterpret_cast<intptr_t>(&launch));
    }
    static cdtRESULT HitOn(entENTITY* entity, const m3dV& point)
    {
        // Cleared first, so that fields which Set is not given do not hold leftover stack values.
        cdtRESULT hit;
        hit.Clear();
        // A null entity gives a hit at a bare point. The tests use it when the outcome must depend
        // on the place alone and not on an object that was struck.
        hit.Set(entity ? entity->GetInstance() : nullptr, 0, 1.0f, point, -1, cdtHIT | cdtKIND_OBJECT);
        return hit;
    }
    // Gravity-link equipment on the entity, of one upgrade with the texts'
    // keys, set up.
    propGRAP_MNG* Equip(entENTITY* owner, const char* upgradeKeys)
    {
        EXPECT_TRUE(propRegisterFsm());
        EXPECT_TRUE(propRegisterGrapMng());
        dsREF_PTR<propGRAP_MNG_DESC> desc(new propGRAP_MNG_DESC());
        psLOADER loader;
        // The caller's keys are spliced into upgrade "a", which is also the default, so they are
        // in force without an upgrade event. Lines inside the keys need their own breaks, as in
        // "pumpRadiusLow = 5\n".
        desc->ReadParams(
            loader.ParseText(
                dsSTRING((std::string("defaultUpgrade = \"a\"\nupgrades {\n a { ") + upgradeKeys + " }\n}\n").c_str()),
                "x", "", "mem"),
            "test");
        // Keeps the description alive beyond this function. There is one such member, so a second
        // Equip in the same test would replace the reference.
        m_equipmentDesc = desc;
        auto* equipment = new propGRAP_MNG();
        equipment->SetDesc(desc.Get());
        equipment->Attach(owner, propCREATE_CONTEXT{});
        owner->GetContainer()->AppendPlain(equipment);
        // Runs last, when the description, the owner and the place in the container are all set.
        EXPECT_TRUE(equipment->Init());
        return equipment;
    }
    // Walks the scene's slots and compares the exact name of the description's entry, so an entity
    // of a derived class is not counted under its base. Empty slots and instances without an
    // entity are passed over. Entities pile up during a test, so callers compare a count before
    // with one after.
    int CountOfClass(const char* className) const
    {
        int count = 0;
        for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot)
            if (const objINSTANCE* instance = m_scene->GetInstance(slot))
                if (const entENTITY* entity = instance->GetEntity())
                    count += entity->GetDesc() && entity->GetDesc()->GetEntry() &&
                                     entity->GetDesc()->GetEntry()->name == className
                                 ? 1
                                 : 0;
        return count;
    }
    void SetMode(bool match, bool coop)
    {
        // Needs the event manager, which SetUp makes sure of. The values stay until the next call,
        // so a test that varies the mode sets both for each case.
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsMP", false), dsDATA(match));
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsCoop", false), dsDATA(coop));
    }

    droPHYS_SYSTEM m_physics;
    BRAND* m_registry = nullptr;
    dsREF_PTR<droPHYS_CATEGORY> m_crate;
    dsREF_PTR<droPHYS_CATEGORY> m_barrel;
    dsREF_PTR<propGRAP_MNG_DESC> m_equipmentDesc;
    uint32_t m_savedRandom = 0;
    osOUTPUT_HOOK m_savedHook = nullptr;
    bool m_ownsEvents = false;
};

TEST_F(EeGrp, TheLowAndHighPumpsRunWhetherOrNotTheEffectMakesAnything)
{
    entENTITY* guard = Place("guard", 0.0f, m_crate.Get());
    entENTITY* gun = StartEntity("entity", "gun");
    // The gun is both weapon and shooter here. It carries no equipment, so the pump runs with its
    // default radius and categories.
    entENTITY* shot = Projectile(gun, gun);
    ASSERT_NE(shot, nullptr);
    struct CASE {
        const char* className;
        const char* keys;
        bool makes;
        const char* pumped;
    };
    // Three cases make nothing, each by another road: an unknown class, an entry whose appearance
    // frequency is 0, and an empty class name. The pump must come out the same, -10 for ee_grp_zg
    // and 10 for ee_grp_hg.
    const CASE cases[] = {
        {"ee_grp_zg", "nameClass = \"fx_spark\"", true, "guard -10"},
        {"ee_grp_zg", "nameClass = \"no_such_class\"", false, "guard -10"},
        {"ee_grp_zg", "entities = { a = { nameClass = \"fx_spark\"; freqAppear = 0 } }", false, "guard -10"},
        {"ee_grp_hg", "nameClass = \"fx_spark\"", true, "guard 10"},
        {"ee_grp_hg", "nameClass = \"\"", false, "guard 10"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + c.keys);
        gPumped.clear();
        dsREF_PTR<eeBASE> effect = Effect(c.className, c.keys);
        ASSERT_TRUE(effect);
        entENTITY* made = effect->Create(HitOn(guard, {0.0f, 0.0f, 0.0f}), shot, nullptr, nullptr, 0.0f, nullptr);
        EXPECT_EQ(made != nullptr, c.makes);
        EXPECT_EQ(gPumped, std::vector<std::string>{c.pumped});
    }
}

TEST_F(EeGrp, RuledEntriesScatterTheirCopiesAndOthersArePlain)
{
    entENTITY* gun = StartEntity("entity", "gun");
    entENTITY* shot = Projectile(gun, gun);
    ASSERT_NE(shot, nullptr);
    struct CASE {
        const char* keys;
        int blobs;
        bool warned;
    };
    // Scattering needs both a positive radius and a positive count. A zero in either quietly gives
    // the one plain copy, a negative value gives the same with a warning, and 100000 is cut to
    // eeGRP_MAX_BLOBS, also with a warning.
    const CASE cases[] = {
        {"genRadius = 1.5; numBlobs = 4", 4, false}, {"genRadius = 0; numBlobs = 4", 1, false},
        {"genRadius = 1.5; numBlobs = 0", 1, false}, {"genRadius = -1; numBlobs = 4", 1, true},
        {"genRadius = 1.5; numBlobs = -3", 1, true}, {"genRadius = 1.5; numBlobs = 100000", eeGRP_MAX_BLOBS, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.keys);
        gErrors.clear();
        // Copies from earlier cases are still in the scene, so what counts is the difference.
        const int before = CountOfClass("fx_blob");
        const int sparks = CountOfClass("fx_spark");
        dsREF_PTR<eeBASE> effect =
            Effect("ee_grp_zg", std::string("isAlignNormal = false\nentities = { b = { nameClass = \"fx_blob\"; ") +
                                    c.keys + " }; s = { nameClass = \"fx_spark\" } }");
        ASSERT_TRUE(effect);
        // Checked before Create, so the warning has to come from reading the settings and not from
        // making the copies.
        EXPECT_EQ(gErrors.empty(), !c.warned);
        effect->Create(HitOn(nullptr, {10.0f, 0.0f, 10.0f}), shot, nullptr, nullptr, 0.0f, nullptr);
        EXPECT_EQ(CountOfClass("fx_blob") - before, c.blobs);
        EXPECT_EQ(CountOfClass("fx_spark") - sparks, 1) << "an entry without a rule is made once";
    }
    // The copies lie level around the placement, within the radius.
    dsREF_PTR<eeBASE> effect =
        Effect("ee_grp_zg",
               "isAlignNormal = false\nentities = { b = { nameClass = \"fx_blob\"; genRadius = 2; numBlobs = 8 } }");
    // Remembers who was there before, so that whatever is new afterwards must be a copy. A null
    // from an instance without an entity may get in, which does no harm, as the loop below skips
    // those.
    std::set<const entENTITY*> earlier;
    for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot)
        if (const objINSTANCE* instance = m_scene->GetInstance(slot))
            earlier.insert(instance->GetEntity());
    effect->Create(HitOn(nullptr, {-20.0f, 1.0f, 0.0f}), shot, nullptr, nullptr, 0.0f, nullptr);
    int copies = 0;
    for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot) {
        objINSTANCE* instance = m_scene->GetInstance(slot);
        entENTITY* entity = instance ? instance->GetEntity() : nullptr;
        if (!entity || earlier.count(entity))
            continue;
        m3dV at;
        instance->GetPos(at);
        EXPECT_NEAR(at.y, 1.0f, 0.02f);
        // The centre is x = -20, so adding 20 gives the offset from it. The small extra allows for
        // rounding at the rim of the radius of 2.
        EXPECT_LT(std::hypot(at.x + 20.0f, at.z), 2.0f + 1e-3f);
        ++copies;
    }
    EXPECT_EQ(copies, 8);
}

TEST_F(EeGrp, ThePumpTakesTheShootersEquipmentOrThreeMetresOfEverything)
{
    // The two differ in both distance and category. Radius 3 from the origin reaches the crate at
    // 2 but not the barrel at 4.5.
    Place("crate_near", 2.0f, m_crate.Get());
    Place("barrel_far", 4.5f, m_barrel.Get());
    entENTITY* gun = StartEntity("entity", "gun");
    entENTITY* shooter = StartEntity("entity", "shooter");
    entENTITY* shot = Projectile(gun, shooter);
    ASSERT_NE(shot, nullptr);
    dsREF_PTR<eeBASE> low = Effect("ee_grp_zg", "nameClass = \"\"");
    dsREF_PTR<eeBASE> high = Effect("ee_grp_hg", "nameClass = \"\"");

    low->Create(HitOn(nullptr, {0.0f, 0.0f, 0.0f}), shot, nullptr, nullptr, 0.0f, nullptr);
    EXPECT_EQ(gPumped, std::vector<std::string>{"crate_near -10"}) << "radius 3, every category";

    // Added after the shot and the effects were made, so the settings have to be looked up when
    // the pump runs.
    Equip(shooter, "pumpLowCategory = [\"barrel\"]\npumpRadiusLow = 5\npumpHighCategory = [\"crate\"]\n"
                   "pumpRadiusHigh = 1");
    gPumped.clear();
    low->Create(HitOn(nullptr, {0.0f, 0.0f, 0.0f}), shot, nullptr, nullptr, 0.0f, nullptr);
    // Radius 5 covers both objects, and the crate at 2 is left out by its category alone.
    EXPECT_EQ(gPumped, std::vector<std::string>{"barrel_far -10"});
    gPumped.clear();
    high->Create(HitOn(nullptr, {0.0f, 0.0f, 0.0f}), shot, nullptr, nullptr, 0.0f, nullptr);
    EXPECT_TRUE(gPumped.empty()) << "radius 1 reaches neither";
    gPumped.clear();
    // From x = 1.5 the crate is 0.5 away, inside the radius of 1 that missed it from the origin,
    // where it was 2 away.
    high->Create(HitOn(nullptr, {1.5f, 0.0f, 0.0f}), shot, nullptr, nullptr, 0.0f, nullptr);
    EXPECT_EQ(gPumped, std::vector<std::string>{"crate_near 10"});
}

TEST_F(EeGrp, TheShooterIsNeverPumpedAndAShotWhoseWeaponIsGonePumpsNothing)
{
    entENTITY* guard = Place("guard", 0.0f, m_crate.Get());
    // At distance 1 and with the guard's category the shooter would qualify in every way, so its
    // absence from the list is due to its being the shooter.
    entENTITY* shooter = Place("shooter", 1.0f, m_crate.Get());
    entENTITY* gun = StartEntity("entity", "gun");
    entENTITY* shot = Projectile(gun, shooter);
    ASSERT_NE(shot, nullptr);
    dsREF_PTR<eeBASE> low = Effect("ee_grp_zg", "nameClass = \"fx_spark\"");
    low->Create(HitOn(guard, {0.0f, 0.0f, 0.0f}), shot, nullptr, nullptr, 0.0f, nullptr);
    EXPECT_EQ(gPumped, std::vector<std::string>{"guard -10"});

    gPumped.clear();
    // Removal and purge together take the gun away for good. The assertion after them makes sure
    // the shot really has lost its sender, as otherwise the empty pump list would prove nothing.
    iaMANAGER::Get().RemoveObject(gun, nullptr);
    iaMANAGER::Get().Purge();
    ASSERT_EQ(dynamic_cast<pjlBASE*>(shot)->GetSender(), nullptr);
    EXPECT_NE(low->Create(HitOn(guard, {0.0f, 0.0f, 0.0f}), shot, nullptr, nullptr, 0.0f, nullptr), nullptr)
        << "the ordinary effect stays";
    EXPECT_TRUE(gPumped.empty());
    // With no source at all the effect is still made, but there is nothing to pump on behalf of.
    EXPECT_EQ(low->Create(HitOn(guard, {0.0f, 0.0f, 0.0f}), nullptr, nullptr, nullptr, 0.0f, nullptr) != nullptr, true);
    EXPECT_TRUE(gPumped.empty()) << "no source, no pump";
}

TEST_F(EeGrp, TheShockWavePumpsWithItsOwnRadiusInSinglePlayerAndCoopOnly)
{
    Place("near", 2.0f, m_crate.Get());
    Place("far", 4.5f, m_barrel.Get());
    entENTITY* gun = StartEntity("entity", "gun");
    // Equipment on the shooter does not set the shock wave's radius.
    entENTITY* shooter = StartEntity("entity", "shooter");
    // A radius of 9 would take in the object at 4.5 as well. The first case expects "near" alone,
    // so the wave must be using its own 3.
    Equip(shooter, "pumpRadiusHigh = 9");
    entENTITY* shot = Projectile(gun, shooter);
    struct CASE {
        bool match;
        bool coop;
        const char* keys;
        std::vector<std::string> pumped;
        bool warned;
    };
    // A match without co-op is the one mode that pumps nothing. Radius 5 adds the object at 4.5,
    // while 0 and -2 each raise a warning and leave the default of 3 in force.
    const CASE cases[] = {
        {false, false, "", {"near 10"}, false},
        {true, true, "", {"near 10"}, false},
        {true, false, "", {}, false},
        {false, false, "radius = 5", {"near 10", "far 10"}, false},
        {false, false, "radius = 0", {"near 10"}, true},
        {false, false, "radius = -2", {"near 10"}, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + (c.match ? " match" : "") + (c.coop ? " coop" : ""));
        // The mode is set before the effect is built and run, so both see the values of this case.
        SetMode(c.match, c.coop);
        gPumped.clear();
        gErrors.clear();
        dsREF_PTR<eeBASE> wave = Effect("ee_grp_shockwave", std::string("nameClass = \"\"\n") + c.keys);
        ASSERT_TRUE(wave);
        EXPECT_EQ(gErrors.empty(), !c.warned);
        wave->Create(HitOn(nullptr, {0.0f, 0.0f, 0.0f}), shot, nullptr, nullptr, 0.0f, nullptr);
        EXPECT_EQ(gPumped, c.pumped);
    }
}

// A host and a client machine in one process: the shot the host fired, and
// the client's copy of it made from the host's launch record, each with the
// gun's network identity (the host's).
class EeGrpSession : public EeGrp {
protected:
    static constexpr int32_t kGunId = 0x00000021;   // made by client 0
    void SetUp() override
    {
        EeGrp::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(propRegisterSyncable());
        // The host joins as number 0, the number that made kGunId, and the client as 1. That is
        // why the gun counts as local on one side only.
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
    }
    // The machines leave in the reverse order of joining, before the base class takes the scene
    // and the event manager apart.
    void TearDown() override
    {
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        EeGrp::TearDown();
    }
    // The gun on the current machine, under kGunId.
    entENTITY* Gun(const char* name)
    {
        entENTITY* gun = StartEntity("entity", name);
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("prop_syncable_entity");
        propGetBrand()->ParseDescTree(entry);
        propBASE* syncable = propCreateObject(entry);
        syncable->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        syncable->Attach(gun, propCREATE_CONTEXT{});
        gun->GetContainer()->AppendPlain(syncable);
        // Each record is allocated on its own, because the map is given its address and a growing
        // vector would move records stored by value.
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = kGunId;
        m_records.back()->entity = gun;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
        return gun;
    }

    // Owns the records registered in the entity maps. As a member it outlasts TearDown, so they
    // still exist while the machines leave the session.
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
};

TEST_F(EeGrpSession, TheHostsShotPumpsOnceOnTheHostAndTheClientNeitherPumpsNorScatters)
{
    entENTITY* guard = Place("guard", 0.0f, m_crate.Get());
    // One effect serves both sides, so any difference in the outcome comes from the machine and
    // the shot and not from the settings.
    dsREF_PTR<eeBASE> effect = Effect(
        "ee_grp_zg", "entities = { b = { nameClass = \"fx_blob\"; genRadius = 1; numBlobs = 3 }; s = { nameClass = "
                     "\"fx_spark\" } }");
    ASSERT_TRUE(effect);
    struct SIDE {
        mpMACHINE* machine;
        const char* gun;
        bool fromRecord;
        int blobs;
        std::vector<std::string> pumped;
    };
    const SIDE sides[] = {
        {&m_hostMachine, "gun@host", false, 3, {"guard -10"}},
        {&m_clientMachine, "gun@client", true, 0, {}},
    };
    for (const SIDE& side : sides) {
        SCOPED_TRACE(side.gun);
        // Everything down to the end of the loop body runs as this machine. The scope ends before
        // the next side starts.
        mpMACHINE_SCOPE scope(*side.machine);
        entENTITY* gun = Gun(side.gun);
        entENTITY* shot = Projectile(gun, gun, side.fromRecord);
        ASSERT_NE(shot, nullptr);
        // The shot and the gun are asked separately: the shot on the client was made from a launch
        // record, while the gun has nothing but its network identity to go by.
        EXPECT_EQ(eeGrpIsSourceLocal(shot), !side.fromRecord);
        EXPECT_EQ(eeGrpIsSourceLocal(gun), !side.fromRecord) << "the gun's identity is the host's";
        gPumped.clear();
        const int blobs = CountOfClass("fx_blob");
        const int sparks = CountOfClass("fx_spark");
        // The host scatters its three blobs and pumps the guard once. The client does neither, or
        // the guard would be pumped a second time for the same shot, but it still makes the plain
        // spark.
        effect->Create(HitOn(guard, {0.0f, 0.0f, 0.0f}), shot, nullptr, nullptr, 0.0f, nullptr);
        EXPECT_EQ(gPumped, side.pumped);
        EXPECT_EQ(CountOfClass("fx_blob") - blobs, side.blobs);
        EXPECT_EQ(CountOfClass("fx_spark") - sparks, 1) << "entries without a rule are made everywhere";
    }
}

TEST_F(EeGrp, TheRefineCursorFilterRefusesWhatItsOwnPlayerHolds)
{
    // Created by name through the registry, so the test covers the registration too. The caller
    // owns the result, hence the unique_ptr after the null check.
    cdtFILTER* made = cdtGetFilterRegistry().Create(dsSTRID(droREFINE_CURSOR_FILTER_NAME));
    ASSERT_NE(made, nullptr);
    std::unique_ptr<cdtFILTER> filter(made);
    ASSERT_NE(dynamic_cast<droREFINE_CURSOR_FILTER*>(filter.get()), nullptr);
    EXPECT_EQ(filter->groupMask, cdtCURSOR_GROUP_MASK);
    EXPECT_EQ(filter->typeMask, cdtCURSOR_TYPE_MASK);

    entENTITY* player = StartEntity("entity", "player");
    entENTITY* other = StartEntity("entity", "other");
    entENTITY* crate = Place("crate", 5.0f, m_crate.Get());
    entENTITY* plain = StartEntity("entity", "plain");
    plain->GetInstance()->SetGroups(cdtGROUP_DEFAULT);
    // This one field names the filter's player. It is refused itself, and it is also the holder
    // that an object's connected master is compared with.
    filter->ignoredInstance = player->GetInstance();
    propGRAVITY* gravity = droFindGravityProperty(crate);
    ASSERT_NE(gravity, nullptr);

    EXPECT_TRUE(filter->AcceptInstance(crate->GetInstance())) << "held by nobody";
    EXPECT_TRUE(filter->AcceptInstance(plain->GetInstance())) << "no gravity property";
    EXPECT_FALSE(filter->AcceptInstance(player->GetInstance())) << "the player itself";
    // Being held is not enough for a refusal. The holder has to be the filter's own player, so
    // another character's crate stays selectable.
    gravity->ConnectManipulator(other, gravity->GetBody0());
    ASSERT_EQ(gravity->GetConnectedMaster(), other);
    EXPECT_TRUE(filter->AcceptInstance(crate->GetInstance())) << "held by another character";
    // The first link is released before the player takes hold, so the body has one holder at a
    // time and the master read next is the player.
    gravity->DisconnectManipulatorLink(gravity->GetBody0());
    gravity->ConnectManipulator(player, gravity->GetBody0());
    ASSERT_EQ(gravity->GetConnectedMaster(), player);
    EXPECT_FALSE(filter->AcceptInstance(crate->GetInstance())) << "held by the filter's player";
    // Lets go again, so that no link between crate and player is left when the fixture is torn
    // down.
    gravity->DisconnectManipulatorLink(gravity->GetBody0());
}

}   // namespace ee_grp_test
