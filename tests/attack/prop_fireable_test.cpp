// The health property "main", the simple rigid-body health "main_rb" and
// the chain's "main_chain": hits of any type leave "main_rb" as it was,
// while "main" takes them and "main_chain" takes every one; the
// keys and their inheritance; which hits count; the hit targets; what the
// script events are told (OnHit, OnHpChanged, OnDeath, OnRevitalize);
// invulnerability, pellets, deaths, percentages, the level gate, the
// route by network roles and the report to the AI unit that dealt a hit;
// the scorch marks behind the entity; the one registration of "main_rb"; hit
// strength: its thresholds, sparse timer, tags, fade and script type.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_find.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_unit.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/dmg_damage_ref.h"
#include "engine/attack/dmg_hit_strength.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/attack/prop_chain_health.h"
#include "engine/attack/prop_fireable.h"
#include "engine/attack/wpn_module.h"
#include "engine/damage/dmg_damage.h"
#include "engine/damage/dmg_hurt_message.h"
#include "engine/fx/fx_decals.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_prim_list.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_log_output.h"
#include "engine/physactor/phys_chain.h"
#include "engine/props/prop_game_info.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// Counts and keeps what the health events are told.
const char* const kHitHandler = "var hits : int\nvar hpChanges : int\nvar deaths : int\nvar revived : int\n"
                                "var amount : float\nvar part : string\nvar capsule : string\nvar kind : string\n"
                                "var from : object\nvar got : dmgSIMPLE_DAMAGE\nvar hpNow : float\nvar lost : float\n"
                                "var deathType : string\n"
                                "override OnHit(*)\n  hits := hits + 1\n  amount := dmgAmount\n  part := objName\n"
                                "  capsule := capsuleID\n  kind := dmgType\n  from := sender\n  got := dmg\nend\n"
                                "override OnHpChanged(*)\n  hpChanges := hpChanges + 1\n  hpNow := hp\n"
                                "  lost := hpChanged\nend\n"
                                "override OnDeath(*)\n  deaths := deaths + 1\n  deathType := dmgType\nend\n"
                                "override OnRevitalize\n  revived := revived + 1\nend\n";

// Log hooks are plain functions and cannot capture a test's local vector, so the lines go through
// this pointer. While it is null, KeepFireableLog drops what it is given.
std::vector<std::string>* gFireableLog = nullptr;
void KeepFireableLog(const char* text)
{
    if (gFireableLog && text)
        gFireableLog->push_back(text);
}

// Fixture with one entity that has a model root. Property() builds a health property of a named
// class on it and binds the script in m_handlers, and Var() reads back what the script noted.
// Main() hands out the shared description of "main": health and the invulnerable flag are taken
// from it when Property() runs Init, so set them before that call, while values such as
// isAcceptInvulnerableDamage and the decal settings are read at the time of a hit and may be
// changed later.
class PropFireable : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        dmgREGISTRY::Get().Clear();
        dmgREGISTRY::Get().AddType("default");
        ASSERT_TRUE(atkRegisterRbProperty());
        // A fresh description holds 0 health, with which the first hit kills. With 100, a point of
        // damage is also one percent, so the tests can use the same figures for both.
        Main()->baseHealth = 100.0f;
        // Hits are ignored until the level runs, so without this state no test here could cause
        // damage.
        apSetState(APP_LEVEL_RUNNING);
        m_entity = Make("entity", "crate");
        ASSERT_NE(m_entity, nullptr);
        // The model: a root of the tests' objects.
        m_root = m3dOBJECT::Create();
        m_root->SetName("crate_root");
        // The instance is only lent this tree. The fixture keeps m_root and frees it itself, which
        // is why TearDown takes it back from the instance first.
        m_entity->GetInstance()->root = m_root;
    }
    void TearDown() override
    {
        apClearState(APP_LEVEL_RUNNING);
        gFireableLog = nullptr;
        osSetLogOutputHook(nullptr);
        // The property goes before the entity it is attached to. Deleting null is harmless, so
        // tests that never call Property need no special case.
        delete m_property;
        // GoogleTest runs TearDown even when an assertion in SetUp failed, so the entity may be
        // null here.
        if (m_entity && m_entity->GetInstance()) {
            m_entity->GetInstance()->SetPrimList(nullptr);
            // The instance must let go of the tree before DeleteTree frees it, or the entity
            // deleted two steps later would still point at freed objects.
            m_entity->GetInstance()->root = nullptr;
        }
        m3dOBJECT::DeleteTree(m_root);
        delete m_entity;
        // Drops the references to the script objects while the script system of the base fixture
        // is still there, so this has to stay ahead of EntityTest::TearDown.
        m_objects.clear();
        dmgREGISTRY::Get().Clear();
        EntityTest::TearDown();
    }
    // A property of the class on the entity, with the hit handler bound.
    propFIREABLE* Property(const char* cls)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc(cls);
        EXPECT_NE(entry, nullptr) << cls;
        // The entry's description tree has to be parsed before the prototype is used further down.
        propGetBrand()->ParseDescTree(entry);
        // A test may call Property several times. The earlier property is deleted here, so
        // pointers returned by earlier calls become invalid, and counters read through Var start
        // again with the new script object.
        delete m_property;
        m_property = dynamic_cast<propFIREABLE*>(propCreateObject(entry));
        auto* desc = dynamic_cast<propFIREABLE_DESC*>(entry->prototype.Get());
        // The property's script object is its own here: the natives find
        // the property as the object's native.
        desc->SetFlags(static_cast<uint8_t>(desc->GetFlags() & ~propFLAG_SHARES_OWNER_CLASS));
        // The order matters from here on: the description is set first, then the property is
        // attached, then the script class is built and an object made with the property as its
        // native. Init runs last and takes health and flags from the description.
        m_property->SetDesc(desc);
        m_property->Attach(m_entity, propCREATE_CONTEXT{});
        EXPECT_TRUE(desc->BuildClass(false, false));
        // The handlers are parsed into a new class derived from the description's own, so their
        // "override" lines have events to override and the description's class stays free of test
        // code.
        const sslCLASS_REF klass = sys->CreateClass(desc->GetClass());
        EXPECT_TRUE(klass.ParseScript(m_handlers, "test").IsOk());
        // Kept so that a test can create another object of this same class with a different
        // native, as WithoutHealthTheNativesAnswerNothing does.
        m_class = klass;
        const sslOBJ_REF object = sys->CreateObject(klass, cls, m_property);
        m_property->SetSslObj(object);
        // Holds a reference until TearDown, also for objects whose property has since been
        // replaced by another call.
        m_objects.push_back(object);
        EXPECT_TRUE(m_property->Init());
        return m_property;
    }
    // Returns the live prototype and not a copy, so a change here reaches the properties that use
    // it. The lookup result is used directly, which requires "main" to be registered already;
    // SetUp sees to that before its first call.
    static propFIREABLE_DESC* Main()
    {
        return dynamic_cast<propFIREABLE_DESC*>(propGetBrand()->FindDesc("main")->prototype.Get());
    }
    // Reads from the script object the property holds at this moment. After SetSslObj the same
    // name is looked up in the new object, so a test that wants the old one's values must keep its
    // own reference. An unknown name fails the test but does not stop it.
    dsDATA Var(const char* name)
    {
        dsDATA value;
        EXPECT_TRUE(m_property->GetSslObj().GetVarByName(dsSTRID(name), value).IsOk()) << name;
        return value;
    }
    int Hits() { return Var("hits").AsInt(); }
    psSECTION Section(const char* text) { return m_loader.ParseText(dsSTRING(text), "x", "", "mem"); }

    psLOADER m_loader;
    // The script Property() binds. A test that needs other handlers must replace it before calling
    // Property(); with kStrengthScript there is no "hits" variable, so Hits() cannot be used.
    const char* m_handlers = kHitHandler;
    entENTITY* m_entity = nullptr;
    m3dOBJECT* m_root = nullptr;
    // Owned by the fixture: deleted by the next Property() call or by TearDown, never by a test.
    propFIREABLE* m_property = nullptr;
    std::vector<sslOBJ_REF> m_objects;
    sslCLASS_REF m_class;
};

TEST_F(PropFireable, HitsOfAnyTypeLeaveASimpleRigidBodyAsItWas)
{
    const dmgTYPE* fire = dmgREGISTRY::Get().AddType("fire");
    // A null type stands for a hit without one and is part of the list, because an untyped hit
    // takes the default type and has to be ignored just the same.
    const dmgTYPE* types[] = {nullptr, fire, dmgREGISTRY::Get().AddType("explosion")};
    // The health property itself takes the hit and raises OnHit.
    Property("main");
    m_property->TakeDamage(dmgDAMAGE(fire, 30.0f));
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 70.0f);
    EXPECT_EQ(Hits(), 1);

    Property("main_rb");
    EXPECT_EQ(propFindFireable(m_property), m_property);   // still found as the health property
    for (const dmgTYPE* type : types) {
        dmgDAMAGE damage(type, 500.0f);
        damage.params.isDirectHit = 1;
        m_property->TakeDamage(damage);
    }
    // Runs a frame as well, so that an effect put off until Update, as the OnHit of shotgun
    // pellets is, would show in the checks below.
    m_property->Update();
    // Compared with the property's own maximum and not with 100, because the health comes from the
    // description of "main_rb" and not from the one SetUp changes.
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), m_property->GetMaxHealth());
    EXPECT_EQ(m_property->GetHealthState(), 0u);
    EXPECT_EQ(Hits(), 0);
}

TEST_F(PropFireable, TheMaximumImpactIsReadAndInherited)
{
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("main_rb");
    ASSERT_NE(entry, nullptr);
    propRB_DESC plain;
    // A section without the key must leave the constructor's default of 2000000 untouched.
    plain.ReadParams(Section("other = 1"), "test");
    EXPECT_FLOAT_EQ(plain.impMaxImpact, 2000000.0f);

    propRB_DESC parent;
    parent.ReadParams(Section("impMaxImpact = 350"), "test");
    EXPECT_FLOAT_EQ(parent.impMaxImpact, 350.0f);
    // A derived class starts from its parent's copy and lacks the key.
    propRB_DESC child;
    entry->copyFunc(&child, &parent);
    // The key is missing again, but this time the value present is the parent's 350. A reader that
    // wrote its default for missing keys would turn it back into 2000000.
    child.ReadParams(Section("other = 2"), "test");
    EXPECT_FLOAT_EQ(child.impMaxImpact, 350.0f);
}

TEST_F(PropFireable, MainRbIsRegisteredOnceByTheSharedInitialisation)
{
    // The fixture registered it: a second registration, run as a step of
    // the shared initialisation, is refused and reported, and the failing
    // step named.
    std::vector<std::string> lines;
    gFireableLog = &lines;
    osSetLogOutputHook(KeepFireableLog);
    // The step pairs a name with the function. The name is what the runner puts into its own
    // message, so it shows up in the second line below.
    const gmSTEP step[] = {{"atkRegisterRbProperty", &atkRegisterRbProperty}};
    EXPECT_FALSE(gmRunSteps(step, 1));
    // Two lines from two places: the registration reports the refused class, then gmRunSteps
    // reports the step that returned false.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "the property class main_rb is registered already; the second registration is refused");
    EXPECT_EQ(lines[1],
              "shared gameplay registration: the step atkRegisterRbProperty failed; the later steps do not run");
    const BRAND_ENTRY* entry = propGetBrand()->FindDesc("main_rb");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->parent, nullptr);
    EXPECT_EQ(std::string(entry->parent->name.CStr()), "main");
    // "main" is a synchronised property.
    ASSERT_NE(entry->parent->parent, nullptr);
    EXPECT_EQ(std::string(entry->parent->parent->name.CStr()), "prop_syncable");
}

TEST_F(PropFireable, TheKeysAreReadAndInherited)
{
    const propFIREABLE_DESC fresh;
    EXPECT_EQ(fresh.baseHealth, 0.0f);
    EXPECT_EQ(fresh.isKeepEntAlive, 1);
    EXPECT_TRUE(fresh.isExplodeOnDeath);
    EXPECT_FLOAT_EQ(fresh.spreadAngle, 120.0f);
    EXPECT_FLOAT_EQ(fresh.maxDist, 5.0f);
    EXPECT_FLOAT_EQ(fresh.probability, 1.0f);

    BRAND_ENTRY* entry = propGetBrand()->FindDesc("main_rb");
    ASSERT_NE(entry, nullptr);
    propRB_DESC parent;
    // Each value differs from the default checked above (isExplodeOnDeath is true by default and 0
    // here, spreadAngle 120 against 30), so a key that was not read cannot pass unnoticed.
    parent.ReadParams(Section("hp = 250\nisInvulnerable = 1\nisAcceptInvulnerableDamage = 1\nisKeepEntAlive = 0\n"
                              "isRevitalize = 1\nisSendAllDmgSSL = 1\ncontactVelMax = 7\nisExplodeOnDeath = 0\n"
                              "objDetector = \"det\"\nimpMaxImpact = 40\ndmg_obj = [\"lid\", \"door\"]\n"
                              "shoot_through { spreadAngle = 30\n maxDist = 2\n probability = 0.5\n"
                              " dmgTypes = [\"bullet\"]\n scorchmarks = [\"hole\", \"null\"] }"),
                      "test");
    EXPECT_FLOAT_EQ(parent.baseHealth, 250.0f);
    EXPECT_TRUE(parent.isInvulnerable);
    EXPECT_TRUE(parent.isAcceptInvulnerableDamage);
    EXPECT_EQ(parent.isKeepEntAlive, 0);
    EXPECT_TRUE(parent.isRevitalize);
    EXPECT_TRUE(parent.isSendAllDmgSSL);
    EXPECT_FLOAT_EQ(parent.contactVelMax, 7.0f);
    EXPECT_FALSE(parent.isExplodeOnDeath);
    EXPECT_STREQ(parent.objDetector.CStr(), "det");
    EXPECT_FLOAT_EQ(parent.impMaxImpact, 40.0f);
    ASSERT_EQ(parent.damageObjects.Count(), 2);
    EXPECT_STREQ(parent.damageObjects[1].CStr(), "door");
    EXPECT_FLOAT_EQ(parent.spreadAngle, 30.0f);
    EXPECT_FLOAT_EQ(parent.maxDist, 2.0f);
    EXPECT_FLOAT_EQ(parent.probability, 0.5f);
    ASSERT_EQ(parent.decalDamageTypes.Count(), 1);
    ASSERT_EQ(parent.decalNames.Count(), 2);
    EXPECT_STREQ(parent.decalNames[1].CStr(), "null");

    // A derived class keeps what it lacks; a present list replaces the
    // whole list, and a false flag clears it.
    propRB_DESC child;
    entry->copyFunc(&child, &parent);
    // Shows three ways of merging with the parent's copy. The flag 0 overwrites 1, the one-name
    // list replaces both parent names, and the nested block is merged key by key: maxDist becomes
    // 9 while spreadAngle stays 30 and the two decal names remain.
    child.ReadParams(Section("isInvulnerable = 0\ndmg_obj = [\"hinge\"]\nshoot_through { maxDist = 9 }"), "test");
    EXPECT_FLOAT_EQ(child.baseHealth, 250.0f);
    EXPECT_FALSE(child.isInvulnerable);
    EXPECT_EQ(child.isKeepEntAlive, 0);
    EXPECT_FLOAT_EQ(child.impMaxImpact, 40.0f);
    ASSERT_EQ(child.damageObjects.Count(), 1);
    EXPECT_STREQ(child.damageObjects[0].CStr(), "hinge");
    EXPECT_FLOAT_EQ(child.spreadAngle, 30.0f);
    EXPECT_FLOAT_EQ(child.maxDist, 9.0f);
    EXPECT_EQ(child.decalNames.Count(), 2);

    // The property starts from the class's health and flags.
    Main()->ReadParams(Section("hp = 40\nisInvulnerable = 1\nisRevitalize = 1"), "test");
    Property("main");
    EXPECT_FLOAT_EQ(m_property->GetMaxHealth(), 40.0f);
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 40.0f);
    EXPECT_TRUE(m_property->IsInvulnerable());
    EXPECT_TRUE(m_property->IsRevitalizeMode());
    // Without isAcceptInvulnerableDamage the hit is turned away as a whole, so not even OnHit is
    // raised. AnInvulnerableEntityThatAcceptsHitsHearsThemAndLosesNothing covers the other
    // setting.
    m_property->TakeDamage(dmgDAMAGE(nullptr, 10.0f));
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 40.0f) << "invulnerable";
    EXPECT_EQ(Hits(), 0);
}

TEST_F(PropFireable, AHitObjectCountsOnlyWithStrengthWhileAlive)
{
    Main()->ReadParams(Section("dmg_obj = [\"lid\", \"gone\"]"), "test");
    const dmgTYPE* water = dmgREGISTRY::Get().AddType("water");
    // A strength of 0 makes hits of this type not count, even on an object that "dmg_obj" names.
    Main()->damageStrength.Set("water", 0.0f);
    // The model has a lid and a box; "gone" names nothing and is passed over.
    m3dOBJECT* root = m_root;
    m3dOBJECT* lid = m3dOBJECT::Create();
    lid->SetName("lid");
    // The children are hung on the model before Property() runs, so that they exist when the
    // property is attached and initialised.
    root->AddChild(lid);
    m3dOBJECT* box = m3dOBJECT::Create();
    box->SetName("box");
    root->AddChild(box);
    Property("main");
    struct CASE {
        m3dOBJECT* object;
        const dmgTYPE* type;
        bool counts;
    };
    const CASE cases[] = {
        {lid, nullptr, true},        // a named damage object
        {box, nullptr, false},       // another object of the model
        {nullptr, nullptr, false},   // a hit that names no object
        {lid, water, false},         // no strength for the type
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.object ? c.object->GetName() : "no object");
        entHIT_INFO hit;
        // The object may be null here. With a "dmg_obj" list set, a hit that names no object is
        // refused like one on an object outside the list.
        hit.SetHitObject(c.object);
        EXPECT_EQ(m_property->AcceptsHitObject(c.type, false, hit), c.counts);
    }
    // Dead: nothing counts any more, until revitalized.
    entHIT_INFO onLid;
    onLid.SetHitObject(lid);
    m_property->Die();
    EXPECT_TRUE(m_property->IsDead());
    EXPECT_FALSE(m_property->AcceptsHitObject(nullptr, false, onLid));
    // Revitalize clears the dead state and raises OnRevitalize, which the script counts. That the
    // lid counts again shows the list of damage objects survived the death.
    m_property->Revitalize();
    EXPECT_TRUE(m_property->AcceptsHitObject(nullptr, false, onLid));
    EXPECT_EQ(Var("revived").AsInt(), 1);
}

TEST_F(PropFireable, TheOwnerIsItsOwnHitTarget)
{
    Property("main");
    dmgCANDIDATE targets[2];
    // A marker value: if the call with no room wrote to the array after all, the 7 would be gone.
    targets[0].zoneFlag = 7;
    // The return value is the number of targets there are, not the number written, so it is 1 even
    // with room for none.
    EXPECT_EQ(m_property->CollectHitTargets(targets, 0), 1);   // nothing written without room
    EXPECT_EQ(targets[0].zoneFlag, 7);
    ASSERT_EQ(m_property->CollectHitTargets(targets, 2), 1);
    EXPECT_EQ(targets[0].zoneFlag, 0);
    EXPECT_EQ(targets[0].zone, m_entity->GetRootObject());
    EXPECT_EQ(targets[0].entity.Get(), m_entity);
}

TEST_F(PropFireable, TheDamageTableScalesEachHit)
{
    const dmgTYPE* bullet = dmgREGISTRY::Get().AddType("bullet");
    // An entry is a threshold followed by a factor, and the threshold is not subtracted: 40
    // reaches 10 and loses 40 * 0.5 = 20 health, 8 stays below 10 and loses nothing. The entry
    // under "lid" takes the place of the general one there, so 10 * 3 = 30.
    Main()->ReadParams(Section("dmg_sensitivity { bullet = [10, 0.5]\n lid { bullet = [0, 3] } }"), "test");
    Property("main");
    // This object never joins the model: the table is matched by the name of the object hit, so a
    // loose one called "lid" is enough.
    m3dOBJECT lid;
    lid.SetName("lid");
    struct CASE {
        float amount;
        const m3dOBJECT* object;
        float health;   // after the hit, from 100
        int recent;     // recent hits kept
    };
    const CASE cases[] = {
        {40.0f, nullptr, 80.0f, 1},   // half of it counts
        {8.0f, nullptr, 100.0f, 1},   // below the threshold: its impulse still counts
        {10.0f, &lid, 70.0f, 1},      // the lid's own entry
    };
    int recent = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.amount);
        // Restores full health so that the cases do not add up. It does not clear the recent hits,
        // which is why their expected number is summed over the loop: 1, 2, 3.
        m_property->Revitalize();
        dmgDAMAGE damage(bullet, c.amount);
        damage.params.SetHitObject(c.object);
        m_property->TakeDamage(damage);
        EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), c.health);
        recent += c.recent;
        EXPECT_EQ(m_property->CountRecentHits(), recent);
    }
    // Amount and impulse both scaled away: no trace at all.
    const int hits = Hits();
    dmgDAMAGE weak(bullet, 8.0f);
    // The impulse has to be cleared by hand. With the one a damage has by default, the 8-point hit
    // in the loop was still recorded although its amount came to nothing.
    weak.impulse = 0.0f;
    m_property->TakeDamage(weak);
    EXPECT_EQ(m_property->CountRecentHits(), recent);
    EXPECT_EQ(Hits(), hits);
}

TEST_F(PropFireable, OnHitNamesTheSenderTypeAmountAndTheHitAsACompactDamage)
{
    Property("main");
    // The sender needs a script object, because OnHit passes that object and not the entity. The
    // assertion below makes sure it has one before the two are compared.
    entENTITY* shooter = StartEntity("entity", "gunner");
    ASSERT_NE(shooter, nullptr);
    ASSERT_TRUE(static_cast<bool>(shooter->GetSslObj()));
    dmgDAMAGE damage(nullptr, 5.0f);
    damage.params.sender.Set(shooter);
    m_property->TakeDamage(damage);
    EXPECT_EQ(Hits(), 1);
    EXPECT_TRUE(dsDataToSslRef(Var("from")) == shooter->GetSslObj());
    EXPECT_STREQ(Var("kind").AsString().CStr(), "default");
    EXPECT_FLOAT_EQ(Var("amount").AsFloat(), 5.0f);
    // Neither an object nor a capsule was set on the hit, and the script gets empty strings for
    // both.
    EXPECT_STREQ(Var("part").AsString().CStr(), "");
    EXPECT_STREQ(Var("capsule").AsString().CStr(), "");
    // The hit as a compact damage of the script's own.
    const dmgSIMPLE_DAMAGE* got = dmgSimpleDamageOf(Var("got"));
    ASSERT_NE(got, nullptr);
    EXPECT_FLOAT_EQ(got->amount, 5.0f);
    // The hit was made with a null type. By the time the script sees it the default type has been
    // filled in, so handlers need not deal with a missing one.
    EXPECT_EQ(got->type, dmgREGISTRY::Get().DefaultType());
    EXPECT_EQ(got->sender.Get(), shooter);
    // OnHpChanged: the percentage left and the percent lost.
    EXPECT_EQ(Var("hpChanges").AsInt(), 1);
    // Of 100, a hit of 5 leaves 95 percent, and the second argument is the 5 percent lost, given
    // as a positive number.
    EXPECT_FLOAT_EQ(Var("hpNow").AsFloat(), 95.0f);
    EXPECT_FLOAT_EQ(Var("lost").AsFloat(), 5.0f);
}

TEST_F(PropFireable, AnotherScriptObjectHearsTheEventsOfItsOwnClass)
{
    Property("main");
    m_property->TakeDamage(dmgDAMAGE(nullptr, 10.0f));
    EXPECT_EQ(Hits(), 1);
    // A class of its own, whose events sit at other places than in the
    // property's class.
    const sslCLASS_REF other = sys->CreateClass(sslCLASS_REF());
    // Declared first to shift the others: OnHpChanged and OnHit come after it here. If events were
    // raised by the places remembered from the property's own class, OnFirst or the wrong handler
    // would run, and the counters below would show it.
    ASSERT_TRUE(other.AddEvent("OnFirst", nullptr, nullptr).IsOk());
    ASSERT_TRUE(other.AddEvent("OnHpChanged(hp : float, hpChanged : float)", nullptr, nullptr).IsOk());
    ASSERT_TRUE(other
                    .AddEvent("OnHit(sender : object, dmgType : string, dmgAmount: float, objName : string, "
                              "health : float, distance : float, capsuleID : string, dmg : dmgSIMPLE_DAMAGE)",
                              nullptr, nullptr)
                    .IsOk());
    ASSERT_TRUE(other
                    .ParseScript("var hits : int\nvar hpChanges : int\nvar first : int\n"
                                 "override OnFirst\n  first := first + 1\nend\n"
                                 "override OnHit(*)\n  hits := hits + 1\nend\n"
                                 "override OnHpChanged(*)\n  hpChanges := hpChanges + 1\nend\n",
                                 "test")
                    .IsOk());
    // Keeps the old script object reachable, since Var() reads from the new one once SetSslObj has
    // run.
    const sslOBJ_REF first = m_property->GetSslObj();
    const sslOBJ_REF object = sys->CreateObject(other, "other", m_property);
    m_property->SetSslObj(object);
    m_objects.push_back(object);
    m_property->TakeDamage(dmgDAMAGE(nullptr, 10.0f));
    EXPECT_EQ(Hits(), 1);
    EXPECT_EQ(Var("hpChanges").AsInt(), 1);
    EXPECT_EQ(Var("first").AsInt(), 0);
    // The first object heard nothing more.
    dsDATA before;
    ASSERT_TRUE(first.GetVarByName(dsSTRID("hits"), before).IsOk());
    EXPECT_EQ(before.AsInt(), 1);
}

TEST_F(PropFireable, ACapsuleRaisesOnHitOncePerFrameUnderItsObjectsName)
{
    // Capsules on "arm" and on "arm_$px" (named after its parent), both
    // children of the model root.
    m3dOBJECT* root = m_root;
    objINSTANCE* instance = m_entity->GetInstance();
    m3dOBJECT* arm = m3dOBJECT::Create();
    arm->SetName("arm");
    root->AddChild(arm);
    m3dOBJECT* plug = m3dOBJECT::Create();
    plug->SetName("arm_$px");
    arm->AddChild(plug);
    m3dOBJECT* bare = m3dOBJECT::Create();
    bare->SetName("arm_$p");
    arm->AddChild(bare);
    // Numbering comes first: the object table is built from it, and the capsules below copy
    // nodeIndex to say which object they sit on.
    m3dOBJECT::Renumber(root, 0);
    instance->BuildObjectTable(false);
    objPRIM prims[3];
    const m3dOBJECT* nodes[3] = {arm, plug, bare};
    auto* table = new objPRIM_LIST;
    for (int i = 0; i < 3; ++i) {
        // Capsule i belongs to nodes[i], so boneId 0 is "arm", 1 is "arm_$px" and 2 is "arm_$p".
        prims[i].node = int16_t(nodes[i]->nodeIndex);
        table->Add(&prims[i]);
    }
    // The list is handed to the instance and not deleted by the test. TearDown takes it away again
    // with SetPrimList(nullptr).
    instance->SetPrimList(table);
    Property("main");
    struct CASE {
        int32_t bone;
        const char* objName;
        int hits;   // OnHit so far
    };
    const CASE cases[] = {
        {1, "arm", 1},      // parent name + "_$p" + more: the parent's name
        {1, "arm", 1},      // the same capsule again this frame: no OnHit
        {2, "arm_$p", 2},   // exactly "_$p": its own name
        {0, "arm", 3},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.bone);
        dmgSIMPLE_DAMAGE damage;
        damage.amount = 1.0f;
        // The capsule number means something only together with the entity whose capsule list it
        // refers to, so both are set.
        damage.hitEntity.Set(m_entity);
        damage.boneId = c.bone;
        m_property->ApplyDamage(damage);
        // A repeated capsule keeps the count at 1, yet its damage is still taken: the once-a-frame
        // rule covers the event and not the health.
        EXPECT_EQ(Hits(), c.hits);
        EXPECT_STREQ(Var("part").AsString().CStr(), c.objName);
    }
    // Health falls with each of them; the next frame hears capsule 1 again.
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 96.0f);
    // Ends the frame and with it the memory of which capsules have been heard, so capsule 1 raises
    // the fourth OnHit.
    m_property->Update();
    dmgSIMPLE_DAMAGE again;
    again.hitEntity.Set(m_entity);
    again.boneId = 1;
    m_property->ApplyDamage(again);
    EXPECT_EQ(Hits(), 4);
}

TEST_F(PropFireable, WithoutHpTheFirstHitKills)
{
    Main()->baseHealth = 0.0f;
    Property("main");
    // With a maximum of 0 a percentage has no meaning, and the answer is 0.
    EXPECT_EQ(m_property->GetHealth(), 0);
    // The health goes from 0 to -0.5. An entity without "hp" is therefore alive until something
    // hits it, however weakly.
    m_property->TakeDamage(dmgDAMAGE(nullptr, 0.5f));
    EXPECT_TRUE(m_property->IsDead());
    EXPECT_EQ(Var("deaths").AsInt(), 1);
    EXPECT_EQ(m_property->GetHealth(), 0);
    // A dead entity still takes hits, without a second death.
    m_property->TakeDamage(dmgDAMAGE(nullptr, 0.5f));
    EXPECT_EQ(Hits(), 2);
    EXPECT_EQ(Var("deaths").AsInt(), 1);
    // Two hits of 0.5 give -1: the absolute health is not held at 0 and goes on falling after
    // death, while GetHealth still answers 0 percent.
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), -1.0f);
}

TEST_F(PropFireable, AnInvulnerableEntityThatAcceptsHitsHearsThemAndLosesNothing)
{
    // Set before Property(), because the property takes its own copy of this flag at Init. The one
    // in the next line is looked up at each hit, as the change further down shows.
    Main()->isInvulnerable = true;
    Main()->isAcceptInvulnerableDamage = true;
    Property("main");
    m_property->TakeDamage(dmgDAMAGE(nullptr, 500.0f));
    EXPECT_EQ(Hits(), 1);
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 100.0f);
    EXPECT_EQ(Var("hpChanges").AsInt(), 0);
    EXPECT_FALSE(m_property->IsDead());
    // Without "isAcceptInvulnerableDamage", and while blocked, nothing.
    Main()->isAcceptInvulnerableDamage = false;
    m_property->TakeDamage(dmgDAMAGE(nullptr, 500.0f));
    // Lifts the invulnerability so that the block set next is the one thing left that can refuse
    // the hit.
    m_property->SetInvulnerable(false);
    m_property->SetDamageBlocked(true);
    m_property->TakeDamage(dmgDAMAGE(nullptr, 500.0f));
    EXPECT_EQ(Hits(), 1);
    // The accepted hit was recorded although it cost no health, and the two refused ones left no
    // record.
    EXPECT_EQ(m_property->CountRecentHits(), 1);
}

// The physics side of the decal tests: every ray meets face 0 of a wall
// cube one metre along; the ray and its filter are kept.
class WALL_WORLD final : public physWORLD {
public:
    // Stands in for the physics ray. The reported point is from + dir, which is one metre along
    // for a direction of length 1. The query is noted before the result is decided, so a test can
    // tell "no ray was cast" from "the ray met nothing".
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result) override
    {
        ++rays;
        lastFrom = from;
        lastLength = length;
        lastIgnored = filter ? filter->ignoredInstance : nullptr;
        result.Set(wall, 0, 1.0f, from + dir, 0, cdtHIT | cdtKIND_FACE);
        return wall != nullptr;
    }
    // The other queries find nothing. The decal tests rely on rays alone.
    bool SweepSphere(const m3dV&, float, const m3dV&, cdtFILTER*, cdtSWEEP_RESULT&) override { return false; }
    bool ClosestPoint(const m3dV&, float, cdtFILTER*, cdtRESULT&) override { return false; }
    bool SphereOverlap(const m3dV&, float, cdtFILTER*) override { return false; }

    // Without a wall each ray misses.
    objINSTANCE* wall = nullptr;
    // Counted since a test last set it to 0; nothing else resets it.
    int rays = 0;
    m3dV lastFrom{};
    float lastLength = 0.0f;
    const objINSTANCE* lastIgnored = nullptr;
};

// Where the decal observer writes, for the same reason as gFireableLog: the observer is a plain
// function. Null means nothing is kept.
std::vector<std::string>* gDecals = nullptr;
// Keeps the decal's name and marks it when the normal is not of length 1. A test that compares
// with the bare name therefore checks the normal too, without a separate assertion.
void KeepDecal(const char* name, const m3dV&, const m3dV& normal)
{
    if (gDecals)
        gDecals->push_back(std::string(name) + (std::fabs(normal.Length() - 1.0f) < 1e-4f ? "" : " (not unit)"));
}

// Adds a wall for the scorch-mark rays to meet and an observer that lists the marks made. The
// physics world, the observer and the lists in the shared description outlive a single test, so
// TearDown puts each of them back before the base fixture ends.
class PropFireableDecals : public PropFireable {
protected:
    void SetUp() override
    {
        // The base comes first: Main(), the damage registry and the entity used below are set up
        // there.
        PropFireable::SetUp();
        m_wall = NewInstance("wall");
        m3dOBJECT* cube = m3dOBJECT::Create();
        // The object table is built from the node numbers, so the cube, the only object in the
        // tree, gets its number by hand before BuildObjectTable.
        cube->nodeIndex = 0;
        phystest::FillCube(*cube, m3dV{0.0f, 0.0f, 1.0f});
        m_wall->AdoptTree(cube);
        m_wall->BuildObjectTable(false);
        m_world.wall = m_wall;
        objSetPhysWorld(&m_world);
        gDecals = &m_decals;
        fxSetDecalObserver(&KeepDecal);
        Main()->decalDamageTypes.Clear();
        Main()->decalDamageTypes.Push(dsSTRING("fire"));
        Main()->decalNames.Clear();
        Main()->decalNames.Push(dsSTRING("scorch_a"));
        // A chance of 1 makes the marks certain, so the tests can count them exactly.
        Main()->probability = 1.0f;
        Main()->maxDist = 5.0f;
        m_fire = dmgREGISTRY::Get().AddType("fire");
        // Not in the list of types itself, only a child of "fire", to test that the list covers
        // child types.
        m_flame = dmgREGISTRY::Get().AddChildType("flame", m_fire);
    }
    void TearDown() override
    {
        // The observer and the world point into this fixture, so they are cleared before its
        // members go away.
        fxSetDecalObserver(nullptr);
        gDecals = nullptr;
        objSetPhysWorld(nullptr);
        Main()->decalDamageTypes.Clear();
        Main()->decalNames.Clear();
        PropFireable::TearDown();
    }
    // A hit of the type shot from (0, 0, -3) toward the crate.
    static dmgDAMAGE Shot(const dmgTYPE* type, const char* gun = nullptr)
    {
        // Costs one point of health, so even the 20 shots of the longest test leave the crate
        // alive. Without a gun name typeGun stays unset and the shot is not limited like shotgun
        // pellets.
        dmgDAMAGE hit(type, 1.0f);
        hit.params.origin = m3dV{0.0f, 0.0f, -3.0f};
        hit.params.direction = m3dV{0.0f, 0.0f, 1.0f};
        if (gun)
            hit.params.typeGun = dsSTRID(gun);
        return hit;
    }

    WALL_WORLD m_world;
    objINSTANCE* m_wall = nullptr;
    std::vector<std::string> m_decals;
    const dmgTYPE* m_fire = nullptr;
    const dmgTYPE* m_flame = nullptr;
};

TEST_F(PropFireableDecals, AnInvulnerableEntityThatAcceptsHitsStillLeavesAScorchMarkBehindIt)
{
    Main()->isInvulnerable = true;
    Main()->isAcceptInvulnerableDamage = true;
    Property("main");
    // Two things are tested at once: the mark is left although no health is lost, and the type is
    // "flame", which is covered only through its parent "fire".
    m_property->TakeDamage(Shot(m_flame));
    EXPECT_EQ(Hits(), 1);
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 100.0f);
    ASSERT_EQ(m_decals, std::vector<std::string>{"scorch_a"}) << "a child type of a listed type counts";
    // From the shot's origin, as long as "maxDist", past the owner's own model.
    EXPECT_FLOAT_EQ(m_world.lastFrom.z, -3.0f);
    // The length is measured from the shot's origin and not from the crate, so of the 5 metres 3
    // are used up on the way to the entity at the origin of the world.
    EXPECT_FLOAT_EQ(m_world.lastLength, 5.0f);
    EXPECT_EQ(m_world.lastIgnored, m_entity->GetInstance());
}

TEST_F(PropFireableDecals, OnlyListedTypesWithAnOriginAndTheirChanceLeaveMarks)
{
    struct CASE {
        const char* what;
        float probability;
        bool listedType;
        bool origin;
        const char* name;
        int rays;
        size_t decals;
    };
    // The number of rays shows where a hit is turned away. The type, the chance and the missing
    // origin are checked before the ray, so those cases cast none; the name "null" is chosen after
    // the ray has met the wall, which gives one ray and no mark.
    const CASE cases[] = {
        {"a listed type", 1.0f, true, true, "scorch_a", 1, 1},
        {"a type not listed", 1.0f, false, true, "scorch_a", 0, 0},
        {"a chance of 0", 0.0f, true, true, "scorch_a", 0, 0},
        {"no origin (a scripted hit)", 1.0f, true, false, "scorch_a", 0, 0},
        {"the name \"null\"", 1.0f, true, true, "null", 1, 0},
    };
    Property("main");
    for (const CASE& c : cases) {
        // Changed after Property() was called, which works because the property reads the decal
        // settings from its description when the hit arrives.
        Main()->probability = c.probability;
        Main()->decalNames.Clear();
        Main()->decalNames.Push(dsSTRING(c.name));
        m_decals.clear();
        m_world.rays = 0;
        dmgDAMAGE hit = Shot(c.listedType ? m_fire : dmgREGISTRY::Get().DefaultType());
        if (!c.origin)
            hit.params.origin = m3dV{dspORIGIN_UNSET, dspORIGIN_UNSET, dspORIGIN_UNSET};
        m_property->TakeDamage(hit);
        EXPECT_EQ(m_world.rays, c.rays) << c.what;
        EXPECT_EQ(m_decals.size(), c.decals) << c.what;
    }
}

TEST_F(PropFireableDecals, ALocalPlayersShotLeavesNoMarkOnAnAlly)
{
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterGameInfo());
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("game_info");
    ASSERT_NE(entry, nullptr);
    propGetBrand()->ParseDescTree(entry);
    auto* info = dynamic_cast<propGAME_INFO*>(propCreateObject(entry));
    ASSERT_NE(info, nullptr);
    info->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    // From here on the entity's container holds the game info. The test does not delete it.
    m_entity->GetContainer()->AppendPlain(info);
    info->Attach(m_entity, propCREATE_CONTEXT());
    // Made with Make and owned by the test, unlike entities from StartEntity, which the tests here
    // do not delete.
    std::unique_ptr<entENTITY> player(Make("entity", "player"));
    ASSERT_NE(player, nullptr);
    Property("main");
    struct CASE {
        const char* team;
        bool localSender;
        size_t decals;
    };
    // The mark is left out only when both hold: the victim is on the ally team and the sender is a
    // local player. The second and third case each lack one of the two.
    const CASE cases[] = {{"ALLY", true, 0}, {"RED", true, 1}, {"ALLY", false, 1}};
    gsTEAMS::Get().Clear();
    for (const char* team : {"ALLY", "RED"})
        gsTEAMS::Get().AddTeam(dsSTRID(team));
    for (const CASE& c : cases) {
        info->SetTeam(dsSTRID(c.team));
        // Emptied for each case, so in the third one the same sender is no longer known as a local
        // player.
        gsGetPlayerList().Clear();
        if (c.localSender)
            gsGetPlayerList().AddEntity(player.get(), sslOBJ_REF(), true);
        m_decals.clear();
        dmgDAMAGE hit = Shot(m_fire);
        hit.params.sender.Set(player.get());
        m_property->TakeDamage(hit);
        EXPECT_EQ(m_decals.size(), c.decals) << c.team << (c.localSender ? ", a local player's shot" : "");
    }
    // The list was given the player's address. It is emptied before the player is freed at the end
    // of the test.
    gsGetPlayerList().Clear();
    gsTEAMS::Get().Clear();
}

TEST_F(PropFireableDecals, AHitOnTheOwnersWeaponPartLeavesNoMark)
{
    Property("main");
    objINSTANCE* instance = m_entity->GetInstance();
    m3dOBJECT* weapon = m3dOBJECT::Create();
    weapon->SetName("weapon");
    m_root->AddChild(weapon);
    m3dOBJECT* arm = m3dOBJECT::Create();
    arm->SetName("arm");
    m_root->AddChild(arm);
    struct CASE {
        m3dOBJECT* object;
        size_t decals;
    };
    for (const CASE& c : {CASE{weapon, 0}, CASE{arm, 1}}) {
        m_decals.clear();
        dmgDAMAGE hit = Shot(m_fire);
        hit.params.Set(m3dV{0.0f, 0.0f, 0.0f}, instance, c.object);
        // Makes sure the hit really names the object. Otherwise the arm case would leave its mark
        // merely because no object was known.
        ASSERT_EQ(hit.params.GetObject(), c.object);
        m_property->TakeDamage(hit);
        EXPECT_EQ(m_decals.size(), c.decals) << c.object->GetName();
    }
}

// The limit is per frame and for shotguns: three marks from the first eight pellets, three more
// after Update, then four from a rifle in that same frame although the pellets have used up their
// share, 3 + 3 + 4 = 10.
TEST_F(PropFireableDecals, ShotgunPelletsLeaveAtMostThreeMarksAFrame)
{
    Property("main");
    for (int i = 0; i < 8; ++i)
        m_property->TakeDamage(Shot(m_fire, "SHOTGUN"));
    EXPECT_EQ(m_decals.size(), 3u);
    m_property->Update();
    for (int i = 0; i < 8; ++i)
        m_property->TakeDamage(Shot(m_fire, "SHOTGUN_03"));
    EXPECT_EQ(m_decals.size(), 6u) << "the count starts again each frame";
    // Other guns are not counted.
    for (int i = 0; i < 4; ++i)
        m_property->TakeDamage(Shot(m_fire, "RIFLE"));
    EXPECT_EQ(m_decals.size(), 10u);
}

TEST_F(PropFireable, ShotgunPelletsOfAFrameMergeIntoOneOnHit)
{
    Property("main");
    for (int i = 0; i < 8; ++i) {
        // The amounts differ, 2 to 9, so that the merged amount of 44 cannot come from counting
        // one pellet eight times.
        dmgDAMAGE pellet(nullptr, 2.0f + float(i));
        // Alternates two shotgun names, which must end up in the same merged hit.
        pellet.params.typeGun = dsSTRID(i % 2 ? "SHOTGUN" : "SHOTGUN_03");
        m_property->TakeDamage(pellet);
    }
    // 2 + 3 + ... + 9 = 44, taken pellet by pellet.
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 56.0f);
    EXPECT_EQ(Var("hpChanges").AsInt(), 8);
    // OnHpChanged came at once for each pellet, but OnHit waits for Update. Code that reacts to
    // OnHit therefore sees the health already lowered by the whole shot.
    EXPECT_EQ(Hits(), 0);
    m_property->Update();
    EXPECT_EQ(Hits(), 1);
    EXPECT_FLOAT_EQ(Var("amount").AsFloat(), 44.0f);
    // The merged hit is used up by the first Update, and a frame without pellets raises nothing.
    m_property->Update();
    EXPECT_EQ(Hits(), 1);
}

TEST_F(PropFireable, HealthInPercentAndHitsByPercent)
{
    Property("main");
    // SetHealth speaks in percent of the maximum and raises nothing.
    m_property->SetInvulnerable(true);
    // The percentage is not limited to 100: 150 percent of 100 is stored as 150.
    m_property->SetHealth(150);
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 150.0f);
    EXPECT_EQ(m_property->GetHealth(), 150);
    EXPECT_FALSE(m_property->IsInvulnerable()) << "SetHealth ends invulnerability";
    EXPECT_EQ(Var("hpChanges").AsInt(), 0);
    struct CASE {
        float health;   // absolute, of 100
        int32_t percent;
    };
    // The percentage is rounded to the nearest whole number, 99.5 to 100 and 99.4 to 99, and does
    // not go below 0 however far the health has fallen.
    for (const CASE& c : {CASE{99.5f, 100}, CASE{99.4f, 99}, CASE{-20.0f, 0}, CASE{0.0f, 0}}) {
        m_property->SetHealth(0);
        m_property->Hit(0, dsSTRID());
        m_property->SetHealth(100);
        dmgSIMPLE_DAMAGE damage;
        damage.amount = 100.0f - c.health;
        // Returns to full health immediately before the damage, so the result depends on the
        // amount alone: 100 - 99.5 = 0.5 for the first case, 120 for the one that ends at -20.
        m_property->Revitalize();
        m_property->ApplyDamage(damage);
        EXPECT_EQ(m_property->GetHealth(), c.percent) << c.health;
    }
    // Hit: 250 percent takes the maximum with "default"; -5 nothing.
    m_property->Revitalize();
    // The percentage is limited to 100 here, unlike in SetHealth: the health ends at exactly 0 and
    // not at -150.
    m_property->Hit(250, dsSTRID(""));
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 0.0f);
    EXPECT_STREQ(Var("kind").AsString().CStr(), "default");
    m_property->Revitalize();
    m_property->Hit(-5, dsSTRID("unknown"));
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 100.0f);
    // SetMaxHealth: percent of the base, nothing while dead.
    m_property->SetMaxHealth(50.0f);
    EXPECT_FLOAT_EQ(m_property->GetMaxHealth(), 50.0f);
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 50.0f);
    m_property->Die();
    // Ignored because the entity is dead. Had it been applied, the maximum would be 200 percent of
    // 100 and not the 50 that remains.
    m_property->SetMaxHealth(200.0f);
    m_property->SetHealth(10);
    EXPECT_FLOAT_EQ(m_property->GetMaxHealth(), 50.0f);
}

TEST_F(PropFireable, DieRaisesOnDeathOnceWithTheDefaultType)
{
    // A second type in the registry, so that "default" below is a choice and not the only possible
    // answer.
    dmgREGISTRY::Get().AddType("fire");
    Property("main");
    m_property->Die();
    EXPECT_TRUE(m_property->IsDead());
    EXPECT_EQ(Var("deaths").AsInt(), 1);
    EXPECT_STREQ(Var("deathType").AsString().CStr(), "default");
    m_property->Die();
    EXPECT_EQ(Var("deaths").AsInt(), 1);
    // Revived, it can die again; the switches survive both.
    m_property->SetFriendlyFire(true);
    m_property->Revitalize();
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 100.0f);
    EXPECT_TRUE(m_property->IsFriendlyFire());
    m_property->Die();
    EXPECT_EQ(Var("deaths").AsInt(), 2);
}

TEST_F(PropFireable, APendingDeathDiesOfTheLastHit)
{
    const dmgTYPE* fire = dmgREGISTRY::Get().AddType("fire");
    const dmgTYPE* frost = dmgREGISTRY::Get().AddType("frost");
    gsFRAME_STATE::SetGameTime(20.0f);
    Property("main");
    // Raises the pending flag directly, keeping the other flags, and lets Update carry out the
    // death. This is the way to a death that has no hit of its own at hand and has to take its
    // type from the last one received.
    const auto dieAtUpdate = [this] {
        m_property->SetFlags(m_property->GetFlags() | propFIREABLE_DEATH_PENDING);
        m_property->Update();
    };
    // The last hit of this frame, not the first.
    m_property->TakeDamage(dmgDAMAGE(frost, 5.0f));
    m_property->TakeDamage(dmgDAMAGE(fire, 5.0f));
    dieAtUpdate();
    EXPECT_EQ(Var("deaths").AsInt(), 1);
    EXPECT_STREQ(Var("deathType").AsString().CStr(), "fire");
    // Frames later, its recent hits pruned, the death still names it.
    m_property->Revitalize();
    // One second after the hits, past the half second for which recent hits are kept. The list is
    // then empty, so the type named below must have been kept apart from it.
    gsFRAME_STATE::SetGameTime(21.0f);
    m_property->Update();
    EXPECT_EQ(m_property->CountRecentHits(), 0);
    dieAtUpdate();
    EXPECT_EQ(Var("deaths").AsInt(), 2);
    EXPECT_STREQ(Var("deathType").AsString().CStr(), "fire");
    // A hit that grows the recent list past its room still counts as last.
    m_property->Revitalize();
    for (int i = 0; i < 9; ++i)
        m_property->TakeDamage(dmgDAMAGE(i < 8 ? fire : frost, 1.0f));
    dieAtUpdate();
    EXPECT_STREQ(Var("deathType").AsString().CStr(), "frost");
    // The game time is shared by all tests. It is put back so that later hits and pruning do not
    // start from this test's clock.
    gsFRAME_STATE::SetGameTime(0.0f);
}

// A health whose routed hits start more hits (as a handler hitting its
// own receiver does): `follow` names the types each type's hit starts,
// in order. It keeps what each OnDamage saw and the type it died of.
class HITTING_BACK final : public propFIREABLE {
public:
    // Runs in the middle of TakeDamage and may call it again. It needs a damage with a type, which
    // holds here because the hits in this test name registered types.
    void OnDamage(const dmgDAMAGE& damage) override
    {
        // The record of the hit now being routed. When a nested hit returns, the outer hit's
        // record has to be the current one again, and a wrong record would show as a mismatch in
        // type or amount.
        const dmgSIMPLE_DAMAGE* routed = RoutedHit();
        routedMatches = routedMatches && routed && routed->type == damage.type && routed->amount == damage.amount;
        const auto found = follow.find(damage.type->GetName().CStr());
        if (found == follow.end())
            return;
        // Copied because the erase in the next line destroys the stored list. Erasing before the
        // nested hits also keeps a type from starting its follow-ups twice, which ends the
        // recursion.
        const std::vector<const char*> next = found->second;
        follow.erase(found);
        for (const char* type : next)
            TakeDamage(dmgDAMAGE(dmgREGISTRY::Get().FindType(type), Amount(type)));
    }
    // Notes the type before the base class carries out the death, so the test can read it without
    // a script object.
    void DieFromDamage(const dmgSIMPLE_DAMAGE& damage) override
    {
        diedOf = damage.type ? damage.type->GetName().CStr() : "";
        propFIREABLE::DieFromDamage(damage);
    }
    // Each type its own amount, so the health shows which records counted.
    static float Amount(const char* type) { return float(std::string(type).size()); }
    // True while a hit is on its way through the property. It has to be false again once the
    // outermost TakeDamage has returned.
    bool Routing() const { return RoutedHit() != nullptr; }

    std::map<std::string, std::vector<const char*>> follow;
    // Starts true and stays false after a single mismatch, so the check after the run covers every
    // OnDamage, nested ones included.
    bool routedMatches = true;
    std::string diedOf;
};

TEST_F(PropFireable, AHitTakenWhileAnotherIsRoutedIsTheNewestHit)
{
    for (const char* type : {"fire", "frost", "ice", "mud"})
        dmgREGISTRY::Get().AddType(type);
    struct CASE {
        const char* name;
        std::map<std::string, std::vector<const char*>> follow;
        const char* newest;   // the type of the hit started last
        float lost;
    };
    // "Newest" goes by when a hit started and not by when it finished. In the chain "fire" is the
    // last to finish, but "ice" started last. In the third case "fire" starts "ice", which starts
    // "mud", and "frost" comes after both: 4 + 3 + 3 + 5 = 15 lost.
    const CASE cases[] = {
        {"a chain", {{"fire", {"frost"}}, {"frost", {"ice"}}}, "ice", 4 + 5 + 3},
        {"two after one", {{"fire", {"frost", "ice"}}}, "ice", 4 + 5 + 3},
        {"one of two starts another", {{"fire", {"ice", "frost"}}, {"ice", {"mud"}}}, "frost", 4 + 3 + 3 + 5},
        {"none", {}, "fire", 4},
    };
    // A description of the test's own, held by this reference for the whole loop, so the healths
    // made in it need neither a registered class nor an entity.
    const dsREF_PTR<propFIREABLE_DESC> desc(new propFIREABLE_DESC);
    // High enough that no case kills by damage. The death comes from the pending flag alone.
    desc->baseHealth = 1000.0f;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        HITTING_BACK health;
        health.SetDesc(desc.Get());
        ASSERT_TRUE(health.Init());
        health.follow = c.follow;
        health.TakeDamage(dmgDAMAGE(dmgREGISTRY::Get().FindType("fire"), HITTING_BACK::Amount("fire")));
        EXPECT_FALSE(health.Routing());
        EXPECT_TRUE(health.routedMatches) << "each OnDamage sees its own hit's record";
        EXPECT_FLOAT_EQ(health.GetHealthAbs(), 1000.0f - c.lost);
        health.SetFlags(health.GetFlags() | propFIREABLE_DEATH_PENDING);
        health.Update();
        EXPECT_EQ(health.diedOf, c.newest);
    }
}

// A health that counts its own health notices and adds a tenth to each
// loss: its class overrides one hit step.
class COUNTING_NOTICES final : public propFIREABLE {
public:
    // Takes another tenth of the loss and then lets the base class go on. SetHealthAbs raises no
    // notice itself; otherwise this would call itself again and the count would go past one for
    // each hit.
    void NotifyHealthChanged(float change) override
    {
        ++notices;
        SetHealthAbs(GetHealthAbs() - change * 0.1f);
        propFIREABLE::NotifyHealthChanged(change);
    }
    int notices = 0;
};

TEST_F(PropFireable, EachClassKnowsTheHitStepsItOverrides)
{
    // The result is a mask with one bit for each hit step the class overrides. 0 means that the
    // base class's steps serve unchanged.
    EXPECT_EQ(propFireableOwnSteps<propFIREABLE>(), 0u);
    EXPECT_EQ(propFireableOwnSteps<propCHAIN_FIREABLE>(), 0u);
    EXPECT_EQ(propFireableOwnSteps<propRB>(), propFIREABLE_STEP_APPLY);
    // The class overrides DieFromDamage too, but that is not one of the counted steps, so the mask
    // holds the OnDamage bit alone.
    EXPECT_EQ(propFireableOwnSteps<HITTING_BACK>(), propFIREABLE_STEP_ON_DAMAGE);
    EXPECT_EQ(propFireableOwnSteps<COUNTING_NOTICES>(), propFIREABLE_STEP_NOTIFY);
    // The registry makes its properties knowing their class's steps; one
    // made otherwise takes each step through its class.
    EXPECT_EQ(Property("main")->GetOwnSteps(), 0u);
    EXPECT_EQ(Property("main_rb")->GetOwnSteps(), propFIREABLE_STEP_APPLY);
    // A property made directly does not know its class, so all bits are set and each step goes
    // through the virtual call. That is right for any class, and the narrower masks above merely
    // spare calls that would reach the base class anyway.
    EXPECT_EQ(propFIREABLE().GetOwnSteps(), propFIREABLE_STEPS_ALL);
}

TEST_F(PropFireable, AClassThatOverridesAHitStepHasItCalledHoweverItIsMade)
{
    const dsREF_PTR<propFIREABLE_DESC> desc(new propFIREABLE_DESC);
    desc->baseHealth = 100.0f;
    // This one is made knowing its overrides, the next one without that knowledge. Both have to
    // call the override, or a hit would skip the subclass depending on how it was made.
    std::unique_ptr<COUNTING_NOTICES> made(propMakeFireable<COUNTING_NOTICES>());
    COUNTING_NOTICES plain;
    for (COUNTING_NOTICES* health : {made.get(), &plain}) {
        health->SetDesc(desc.Get());
        ASSERT_TRUE(health->Init());
        health->TakeDamage(dmgDAMAGE(nullptr, 10.0f));
        health->TakeDamage(dmgDAMAGE(nullptr, 20.0f));
        EXPECT_EQ(health->notices, 2);
        // The hits take 10 + 20 = 30 and the override a tenth more of each, 1 + 2, so 33 in all. A
        // result of 70 would mean that the override was passed over.
        EXPECT_FLOAT_EQ(health->GetHealthAbs(), 100.0f - 33.0f);
        EXPECT_EQ(health->CountRecentHits(), 2);
    }
}

// A description of another kind with a health description's size, its
// bytes past the plain description set, so that a health read from it as
// its own finds a health there.
class SAME_SIZE_DESC final : public propDESC {
public:
    // Any bytes but zero would do: read as a float, four of these give about 48.6, so a health
    // taken from here by mistake would differ from the 0 the test expects.
    SAME_SIZE_DESC() { std::memset(bytes, 0x42, sizeof(bytes)); }
    unsigned char bytes[sizeof(propFIREABLE_DESC) - sizeof(propDESC)];
};
// The sizes have to agree, because only then is the freed block a likely place for the next
// description. Members added to propFIREABLE_DESC are followed automatically through the array's
// size.
static_assert(sizeof(SAME_SIZE_DESC) == sizeof(propFIREABLE_DESC));

TEST_F(PropFireable, ADescriptionReplacedAfterTheFirstIsFreedIsReadAsItsOwnKind)
{
    propFIREABLE health;
    {
        // The local reference ends with this block, which leaves the property holding the only
        // one.
        const dsREF_PTR<propFIREABLE_DESC> first(new propFIREABLE_DESC);
        first->baseHealth = 100.0f;
        health.SetDesc(first.Get());
        ASSERT_TRUE(health.Init());
        ASSERT_FLOAT_EQ(health.GetHealthAbs(), 100.0f);
    }
    // The property's reference is the first description's last: the
    // allocator may hand its block to the next description of its size.
    health.SetDesc(nullptr);
    const dsREF_PTR<SAME_SIZE_DESC> other(new SAME_SIZE_DESC);
    health.SetDesc(other.Get());
    health.Init();
    EXPECT_FLOAT_EQ(health.GetHealthAbs(), 0.0f) << "a description of another kind holds no health";
}

TEST_F(PropFireable, HitsBeforeTheLevelRunsAreIgnored)
{
    Property("main");
    // Cleared after Property(), so that the property itself is fully set up and the missing state
    // is the only reason the hit is ignored.
    apClearState(APP_LEVEL_RUNNING);
    m_property->TakeDamage(dmgDAMAGE(nullptr, 30.0f));
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 100.0f);
    EXPECT_EQ(m_property->CountRecentHits(), 0);
    EXPECT_EQ(Hits(), 0);
}

TEST_F(PropFireable, TheChainsHealthTakesEveryHitStandsAsOneTargetAndUsesUpItsHitsEachFrame)
{
    ASSERT_TRUE(chainRegister());
    EXPECT_FALSE(chainRegister());   // once
    // Property() also stores the pointer in m_property, so the fixture still owns the chain's
    // health and deletes it.
    auto* chain = dynamic_cast<propCHAIN_FIREABLE*>(Property("main_chain"));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(propFindFireable(chain), chain);
    ASSERT_NE(chain->GetTracker(), nullptr);
    EXPECT_EQ(chain->GetTracker()->object, m_entity->GetInstance());

    dmgCANDIDATE targets[2];
    EXPECT_EQ(chain->CollectHitTargets(targets, 2), 1);
    // Unlike the plain health, which offers the entity's root object with flag 0, the chain offers
    // the entity without any object and marks that with 2.
    EXPECT_EQ(targets[0].zoneFlag, 2);
    EXPECT_EQ(targets[0].zone, nullptr);
    EXPECT_EQ(targets[0].entity.Get(), m_entity);
    // Dead, or on an object "dmg_obj" would not name: still taken.
    chain->SetFlags(propFIREABLE_DEAD);
    entHIT_INFO elsewhere;
    elsewhere.SetHitObject(m_root);
    EXPECT_TRUE(chain->AcceptsHitObject(nullptr, true, elsewhere));
    chain->SetFlags(0);

    // The frame's hits go to the tracker at the Update, body or none; the
    // plain health keeps them until they are old.
    for (int i = 0; i < 3; ++i)
        chain->TakeDamage(dmgDAMAGE(nullptr, 5.0f));
    EXPECT_EQ(chain->CountRecentHits(), 3);
    chain->Update();
    // Three hits of 5 leave 85 health, and the list is empty after one Update without any time
    // having passed. The plain health would still hold all three.
    EXPECT_EQ(chain->CountRecentHits(), 0);
    EXPECT_FLOAT_EQ(chain->GetHealthAbs(), 85.0f);
    // Term gives up the tracker ahead of the deletion in TearDown, and GetTracker answers null
    // afterwards.
    chain->Term();
    EXPECT_EQ(chain->GetTracker(), nullptr);
}

TEST_F(PropFireable, RecentHitsArePrunedEveryHalfSecond)
{
    gsFRAME_STATE::SetGameTime(10.0f);
    Property("main");
    m_property->TakeDamage(dmgDAMAGE(nullptr, 1.0f));
    gsFRAME_STATE::SetGameTime(10.3f);
    m_property->TakeDamage(dmgDAMAGE(nullptr, 1.0f));
    m_property->Update();
    EXPECT_EQ(m_property->CountRecentHits(), 2);
    // At 10.6 the first hit is 0.6 s old and goes, while the second is 0.3 s old and stays. At
    // 10.3 neither was old enough.
    gsFRAME_STATE::SetGameTime(10.6f);
    m_property->Update();
    EXPECT_EQ(m_property->CountRecentHits(), 1);
    gsFRAME_STATE::SetGameTime(0.0f);
}

// A long run of mixed hits, frames and pellets ends in the same health and
// the same events however the hit path is arranged: 1,000 hits of 1 to 7
// (3,997 in all) on 3,000, every tenth a shotgun pellet, ten hits a frame
// and 0.3 s a frame, so pellets merge, recent hits are pruned and the
// entity dies part way and goes on taking hits.
TEST_F(PropFireable, ALongRunOfHitsEndsInTheSameHealthAndEvents)
{
    // Set before Property(), which copies it at Init.
    Main()->baseHealth = 3000.0f;
    Property("main");
    const dmgTYPE* fire = dmgREGISTRY::Get().AddType("fire");
    float clock = 10.0f;
    for (int i = 0; i < 1000; ++i) {
        // The amounts run 1 to 7 over and over: 142 full rounds of 28 are 3976, and the last six
        // hits add 21, which makes 3997. Every third hit has no type, so typed and default hits
        // are mixed.
        dmgDAMAGE hit(i % 3 ? fire : nullptr, 1.0f + float(i % 7));
        if (i % 10 == 9)
            hit.params.typeGun = dsSTRID("SHOTGUN");
        m_property->TakeDamage(hit);
        if (i % 10 == 9) {
            clock += 0.3f;
            gsFRAME_STATE::SetGameTime(clock);
            m_property->Update();
        }
    }
    // 3000 - 3997 = -997, which shows that hits after the death are still subtracted.
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), -997.0f);
    EXPECT_TRUE(m_property->IsDead());
    // Nine plain hits a frame, and each frame's pellet in one "OnHit" at
    // its Update; every hit changes the health.
    EXPECT_EQ(Hits(), 1000);
    EXPECT_EQ(Var("hpChanges").AsInt(), 1000);
    EXPECT_EQ(Var("deaths").AsInt(), 1);
    // The first 749 hits take 2996, the next two bring it to 2999, and the hit with i = 751 takes
    // 3. It kills, and since 751 is not divisible by 3 its type is "fire".
    EXPECT_STREQ(Var("deathType").AsString().CStr(), "fire");
    // The last two frames' hits are younger than half a second.
    EXPECT_EQ(m_property->CountRecentHits(), 20);
    gsFRAME_STATE::SetGameTime(0.0f);
}

TEST_F(PropFireable, TheRouteFollowsTheNetworkRoles)
{
    using R = propFIREABLE_ROUTE;
    struct CASE {
        int receiver;
        int attacker;
        R route;
    };
    // Receiver first, attacker second. The same attacker role can lead to different routes: 4 is
    // applied by receiver 0, dropped by 1, and sent by 2 only in one mode. An attacker role of 3
    // is dropped in each row that has it. The last row uses a role outside those of the other rows
    // and is dropped as well.
    const CASE cases[] = {
        {0, 0, R::APPLY},
        {0, 1, R::DROP},
        {0, 3, R::DROP},
        {0, 4, R::APPLY},
        {1, 0, R::FORWARD},
        {1, 3, R::DROP},
        {1, 4, R::DROP},
        {2, 2, R::EVENT},
        {2, 3, R::DROP},
        {2, 4, R::EVENT_IF_MODE_1},
        {2, 5, R::EVENT_IF_MODE_1},
        {3, 0, R::DROP},
        {0, 6, R::DROP},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(propFIREABLE::RouteOf(c.receiver, c.attacker), c.route) << c.receiver << " " << c.attacker;
    // Without network entities both roles are 0: applied here.
    Property("main");
    EXPECT_EQ(m_property->ReceiverRole(), 0);
    EXPECT_EQ(propFIREABLE::AttackerRole(dmgDAMAGE(nullptr, 1.0f)), 0);
}

// An AI unit that keeps the hits it is told it dealt.
class HEARING_UNIT final : public aiUNIT {
public:
    // Notes the report and does not call the base class, so no AI reaction mixes into the test.
    // The victim is kept as a bare pointer to compare with.
    void OnHitReport(iaIACTOR* victim, const dmgDAMAGE& damage, bool victimDead) override
    {
        heard.push_back({victim, damage.amount, victimDead});
    }
    struct HEARD {
        const iaIACTOR* victim;
        float amount;
        bool dead;
    };
    std::vector<HEARD> heard;
};

// The living unit that sent a hit, else the one that fired it, hears each
// hit that finds the entity alive, with whether it killed; a dead unit, an
// entity that is no unit and an anonymous hit tell nobody.
TEST_F(PropFireable, TheLivingUnitThatDealtAHitHearsItAndItsKill)
{
    HEARING_UNIT unit, other, dead;
    // The flag alone makes the unit count as dead. No hit on the unit itself is needed.
    dead.GetState().conditionFlags |= aiFLAG_DEAD;
    const std::unique_ptr<entENTITY> gun(Make("entity", "gun"));
    struct CASE {
        const char* what;
        entENTITY* sender;
        entENTITY* shooter;
        HEARING_UNIT* hears;
    };
    const CASE cases[] = {
        {"the unit's own hit", &unit, nullptr, &unit},
        {"the unit fired the gun that sent it", gun.get(), &unit, &unit},
        {"the sender before the shooter", &unit, &other, &unit},
        {"a dead sender, a living shooter", &dead, &unit, &unit},
        {"a dead unit", &dead, &dead, nullptr},
        {"no unit", gun.get(), gun.get(), nullptr},
        {"nobody", nullptr, nullptr, nullptr},
    };
    Property("main");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        for (HEARING_UNIT* u : {&unit, &other, &dead})
            u->heard.clear();
        // The case before ended with the entity dead, and a dead entity's hits are not reported.
        m_property->Revitalize();
        dmgDAMAGE hit(nullptr, 30.0f);
        hit.params.sender.Set(c.sender);
        hit.params.shooter.Set(c.shooter);
        m_property->TakeDamage(hit);
        // The first hit takes 100 to 70 and is reported as survived, this one takes it to -10 and
        // is reported as the kill.
        hit.amount = 80.0f;
        m_property->TakeDamage(hit);   // kills
        m_property->TakeDamage(hit);   // finds it dead: no report
        ASSERT_TRUE(m_property->IsDead());
        // Counts all three units together, so a report to the wrong unit fails the test even if
        // the right one also heard it.
        EXPECT_EQ(unit.heard.size() + other.heard.size() + dead.heard.size(), c.hears ? 2u : 0u);
        // The expectation above does not stop the test, so this guard keeps the indexing below
        // within the list when fewer reports came in.
        if (!c.hears || c.hears->heard.size() != 2)
            continue;
        const std::vector<HEARING_UNIT::HEARD>& heard = c.hears->heard;
        EXPECT_EQ(heard[0].victim, m_entity);
        EXPECT_FLOAT_EQ(heard[0].amount, 30.0f);
        EXPECT_FALSE(heard[0].dead);
        EXPECT_FLOAT_EQ(heard[1].amount, 80.0f);
        EXPECT_TRUE(heard[1].dead);
    }
}

TEST_F(PropFireable, TheStateCarriesTheBaseHealth)
{
    Property("main");
    ds::BIT_STREAM writer(64);
    HEALTH_MESSAGE{60.0f}.Write(writer);
    ds::BIT_STREAM stream(writer.GetData(), writer.GetByteSize());
    // The value read becomes the base, the maximum and the current health alike, and the change
    // from 100 to 60 raises one OnHpChanged.
    m_property->ReadState(stream);
    EXPECT_FLOAT_EQ(m_property->GetBaseHealth(), 60.0f);
    EXPECT_FLOAT_EQ(m_property->GetMaxHealth(), 60.0f);
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 60.0f);
    EXPECT_EQ(Var("hpChanges").AsInt(), 1);
    // And written back as it was read.
    ds::BIT_STREAM written(64);
    m_property->WriteState(written);
    ds::BIT_STREAM reader(written.GetData(), written.GetByteSize());
    HEALTH_MESSAGE back;
    ASSERT_TRUE(back.Read(reader));
    EXPECT_FLOAT_EQ(back.health, 60.0f);
    // A short stream changes nothing.
    ds::BIT_STREAM shortStream(written.GetData(), 3);
    m_property->ReadState(shortStream);
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 60.0f);
}

// Accepts every wound and keeps the tags it saw, and those OnHitStrength saw.
const char* const kStrengthScript =
    "var reactions : int\nvar tagsSeen : string\nvar heard : int\nvar afterTags : string\n"
    "func OnAcceptWound(hs : dmgHIT_STRENGTH, dmg : dmgSIMPLE_DAMAGE) : bool\n"
    "  reactions := reactions + 1\n  tagsSeen := hs.GetStr()\n  return true\nend\n"
    "func OnHitStrength(hs : dmgHIT_STRENGTH, dmg : dmgSIMPLE_DAMAGE) : bool\n"
    "  heard := heard + 1\n  afterTags := hs.GetStr()\n  return false\nend\n";

// Carries a type and an amount and nothing else. It is handed straight to ApplyDamage or Evaluate.
dmgSIMPLE_DAMAGE Wound(const dmgTYPE* type, float amount)
{
    dmgSIMPLE_DAMAGE damage;
    damage.type = type;
    damage.amount = amount;
    return damage;
}

TEST_F(PropFireable, HitStrengthReactsAtItsThresholdsAndKeepsTheRest)
{
    const dmgTYPE* bullet = dmgREGISTRY::Get().AddType("bullet");
    const dmgTYPE* fire = dmgREGISTRY::Get().AddType("fire");
    // "bullet" has no thresholds of its own and takes those of "common" through its parent. "fire"
    // is not mentioned, so "common" serves it directly.
    Main()->ReadParams(Section("hp = 1000\nhit_system { wound { hit_strength { common { a = [10]\n b = [30] }\n"
                               " bullet { parent = \"common\" } } } }"),
                       "test");
    // Has to come before Property(), which parses the script it finds here.
    m_handlers = kStrengthScript;
    Property("main");
    const dmgHIT_STRENGTH& strength = m_property->GetHitStrength();
    struct CASE {
        const dmgTYPE* type;
        float amount;
        int reactions;
        const char* tags;   // during the last reaction
        float value;        // afterwards
    };
    // Amounts add up, and a reaction takes off the lower bound it met: 12 - 10 = 2, then 2 + 12 -
    // 10 = 4. The change to "fire" drops those 4, and 35 - 30 leaves 5; carried over, they would
    // have left 9. When both thresholds are met, only the higher one reacts.
    const CASE cases[] = {
        {bullet, 12.0f, 1, "alive__a", 2.0f},
        {bullet, 12.0f, 2, "alive__a", 4.0f},
        {fire, 35.0f, 3, "alive__b", 5.0f},   // another type starts again: b only
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.amount);
        m_property->ApplyDamage(Wound(c.type, c.amount));
        EXPECT_EQ(Var("reactions").AsInt(), c.reactions);
        EXPECT_STREQ(Var("tagsSeen").AsString().CStr(), c.tags);
        EXPECT_FLOAT_EQ(strength.value, c.value);
    }
    EXPECT_EQ(Var("heard").AsInt(), 3);
    // The threshold's tags last for the reaction only. By the time OnHitStrength is called, "a" or
    // "b" is gone and "alive" remains.
    EXPECT_STREQ(Var("afterTags").AsString().CStr(), "alive");
    EXPECT_STREQ(strength.GetStr().CStr(), "alive");
    EXPECT_EQ(strength.type, dsSTRID("fire"));
}

TEST_F(PropFireable, AnInvulnerableEntityThatAcceptsHitsStillReactsWithAWound)
{
    const dmgTYPE* bullet = dmgREGISTRY::Get().AddType("bullet");
    Main()->ReadParams(Section("isInvulnerable = 1\nisAcceptInvulnerableDamage = 1\n"
                               "hit_system { wound { hit_strength { common { a = [10] } } } }"),
                       "test");
    m_handlers = kStrengthScript;
    Property("main");
    // Goes through TakeDamage and not ApplyDamage, because the check for invulnerability has to be
    // part of the test. The reaction uses the hit's amount, 12 against the threshold of 10, even
    // though no health is lost.
    m_property->TakeDamage(dmgDAMAGE(bullet, 12.0f));
    EXPECT_EQ(Var("reactions").AsInt(), 1);
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 100.0f);
    EXPECT_FALSE(m_property->IsDead());
}

TEST_F(PropFireable, TheSparseTimerHoldsBackAllButLowThresholds)
{
    const dmgTYPE* bullet = dmgREGISTRY::Get().AddType("bullet");
    // The key of a threshold is also its list of tags, divided at the double underscores. The tag
    // "low" is what exempts the first one from the sparse timer.
    Main()->ReadParams(Section("hp = 1000\nhit_system { wound { timeSparse = 1\n hit_strength { common {"
                               " small__low = [5]\n big__far = [20] } } } }"),
                       "test");
    m_handlers = kStrengthScript;
    Property("main");
    dmgHIT_STRENGTH& strength = m_property->GetHitStrength();
    m_property->ApplyDamage(Wound(bullet, 25.0f));
    EXPECT_STREQ(Var("tagsSeen").AsString().CStr(), "alive__big__far");
    // 25 meets both thresholds. The higher one reacts and takes its 20, and the reaction starts
    // the timer at the 1 second of timeSparse.
    EXPECT_FLOAT_EQ(strength.value, 5.0f);
    EXPECT_FLOAT_EQ(strength.sparseTimer, 1.0f);
    // The timer runs: "big" waits, "low" still reacts.
    m_property->ApplyDamage(Wound(bullet, 20.0f));
    EXPECT_EQ(Var("reactions").AsInt(), 2);
    EXPECT_STREQ(Var("tagsSeen").AsString().CStr(), "alive__small__low");
    EXPECT_FLOAT_EQ(strength.value, 20.0f);
    // It fades with the value: fadeSpeed 0.5 halves it each second.
    strength.Fade(1.0f);
    EXPECT_FLOAT_EQ(strength.value, 10.0f);
    EXPECT_EQ(strength.sparseTimer, 0.0f);
    // Halving would give 0.00075. The value is expected to be exactly 0, so a rest this small is
    // cut off and does not go on shrinking forever.
    strength.value = 0.0015f;
    strength.Fade(1.0f);
    EXPECT_EQ(strength.value, 0.0f);
}

TEST_F(PropFireable, ThresholdsTakeTheirBoundsInOrderAndTheirKeysTags)
{
    psLOADER loader;
    const psSECTION section =
        loader.ParseText(dsSTRING("swapped = [50, 20]\nopen = [\"-inf\", 5]\nx__y = [1]\n"), "x", "", "mem");
    dmgHIT_TYPE_SETTINGS settings;
    settings.Read(section);
    // In order of their lower bounds: the open one, then 1, then 20. The order in the text plays
    // no part.
    ASSERT_EQ(settings.thresholds.Count(), 3);
    // Sorted by lower bound.
    const dmgHIT_THRESHOLD& open = settings.thresholds[0];
    const dmgHIT_THRESHOLD& pair = settings.thresholds[1];
    const dmgHIT_THRESHOLD& swapped = settings.thresholds[2];
    // The text "-inf" is stored as a large negative number, so the comparisons need no special
    // case for it.
    EXPECT_FLOAT_EQ(open.lower, -2000000.0f);
    EXPECT_TRUE(open.Matches(-1000.0f));
    // The upper bound belongs to the range: 5 matches and 5.1 does not.
    EXPECT_TRUE(open.Matches(5.0f));
    EXPECT_FALSE(open.Matches(5.1f));
    EXPECT_FLOAT_EQ(swapped.lower, 20.0f);
    EXPECT_FLOAT_EQ(swapped.upper, 50.0f);
    EXPECT_TRUE(swapped.Matches(35.0f));
    EXPECT_FALSE(swapped.Matches(51.0f));
    // With a single number there is no upper bound, so 1000 still matches a threshold that starts
    // at 1.
    EXPECT_EQ(pair.boundCount, 1);
    EXPECT_TRUE(pair.Matches(1000.0f));
    ASSERT_EQ(pair.tags.Count(), 2);
    EXPECT_EQ(pair.tags[0], dsSTRID("x"));
    EXPECT_EQ(pair.tags[1], dsSTRID("y"));
    EXPECT_FLOAT_EQ(settings.fadeSpeed, 0.5f);
    EXPECT_FLOAT_EQ(settings.timeSparse, -1.0f);
    ASSERT_NE(settings.degradation.Get(), nullptr);
    // Without a curve in the section there is still one to evaluate, and its factor of 1 leaves
    // the damage as it is.
    EXPECT_FLOAT_EQ(settings.degradation->Evaluate(400.0f), 1.0f);
}

TEST_F(PropFireable, AHitsSideAndLifeGiveItsTags)
{
    struct CASE {
        float degrees;
        const char* side;
    };
    // The sign tells left from right and does not matter for front and back. 59 degrees is still
    // "back", and the change from the sides to "front" lies between 129 and 131.
    for (const CASE& c : {CASE{0.0f, "back"}, CASE{-59.0f, "back"}, CASE{90.0f, "right"}, CASE{-90.0f, "left"},
                          CASE{129.0f, "right"}, CASE{131.0f, "front"}, CASE{180.0f, "front"}})
        EXPECT_EQ(dmgHitSide(c.degrees), dsSTRID(c.side)) << c.degrees;
    // A dead victim's hit has no "alive"; without settings nothing happens.
    dmgHIT_SYSTEM_ENTRY entry;
    dmgHIT_TYPE_SETTINGS& common = entry.types.PushDefault();
    common.name = dsSTRID("common");
    dmgHIT_STRENGTH strength;
    // A tag from before, to show that an evaluation starts with an empty set of tags and does not
    // add to the old ones.
    strength.Set(dsSTRID("old"));
    strength.Evaluate(sslOBJ_REF(), nullptr, dsSTRID("OnAcceptDeath"), entry, Wound(nullptr, 3.0f), false, dsDATA());
    EXPECT_TRUE(strength.GetTags().IsEmpty());
    EXPECT_FLOAT_EQ(strength.value, 3.0f);
    strength.Evaluate(sslOBJ_REF(), nullptr, dsSTRID("OnAcceptWound"), entry, Wound(nullptr, 1.0f), true, dsDATA());
    EXPECT_TRUE(strength.Is(dsSTRID("alive")));
    entry.types.Clear();
    strength.Evaluate(sslOBJ_REF(), nullptr, dsSTRID("OnAcceptWound"), entry, Wound(nullptr, 1.0f), true, dsDATA());
    // The value would be 5 had the last hit been added to the 3 + 1 from before. Without any type
    // settings the call leaves it alone.
    EXPECT_FLOAT_EQ(strength.value, 4.0f);
}

TEST_F(PropFireable, ScriptsSeeTheHitStrengthsTagsAndValues)
{
    const dmgHIT_STRENGTH_REF handle = dmgHIT_STRENGTH_REF::Create();
    dmgHIT_STRENGTH& strength = *handle.Get();
    dsDATA value = dmgHitStrengthValue(handle);
    // The script value refers to the same object and not to a copy, which is what lets the test
    // change the C++ side and see it through the script and the other way round.
    ASSERT_EQ(dmgHitStrengthOf(value), &strength);
    const dsDATA_TYPE* type = value.GetType();
    // Calls a member function the way a script does, through the type's function table. A null tag
    // means a call without arguments, and a result nobody asked for goes into a local.
    auto call = [&](const char* name, const char* tag, dsDATA* result = nullptr) {
        dsDATA argument;
        argument.AssignStrId(dsSTRID(tag));
        dsDATA ignored;
        return type->CallFunction(dsSTRID(name), value.Word(), &argument, tag ? 1 : 0, result ? result : &ignored);
    };
    EXPECT_TRUE(call("Set", "b"));
    EXPECT_TRUE(call("Set", "a"));
    dsDATA result;
    EXPECT_TRUE(call("GetStr", nullptr, &result));
    // The tags are joined in the order they were set and not sorted.
    EXPECT_STREQ(result.AsString().CStr(), "b__a");
    EXPECT_TRUE(call("Is", "a", &result));
    EXPECT_TRUE(result.AsBool());
    EXPECT_TRUE(call("Clear", "b"));
    // Reset drops all tags and sets the one given. The "a" left after the Clear is gone from the
    // string below.
    EXPECT_TRUE(call("Reset", "c"));
    EXPECT_STREQ(strength.GetStr().CStr(), "c");
    strength.value = 7.5f;
    ASSERT_TRUE(type->GetProperty(dsSTRID("value"), value.Word(), &result));
    EXPECT_FLOAT_EQ(result.AsFloat(), 7.5f);
    dsDATA set = dsDATA::FromFloat(2.0f);
    EXPECT_TRUE(type->SetProperty(dsSTRID("degrade_value"), value.Word(), &set));
    EXPECT_FLOAT_EQ(strength.degradeValue, 2.0f);
    // An unknown name is answered with false, so a misspelt property in a script can be told from
    // one that holds 0.
    EXPECT_FALSE(type->GetProperty(dsSTRID("missing"), value.Word(), &result));
}

// A script that keeps the hit strength past its property still holds a
// live one: the value shares the property's handle.
TEST_F(PropFireable, AKeptHitStrengthOutlivesItsProperty)
{
    auto property = std::make_unique<propFIREABLE>();
    const dsDATA kept = dmgHitStrengthValue(property->GetHitStrengthRef());
    property->GetHitStrength().Set(dsSTRID("front"));
    // After this the script value holds the only handle. Had it pointed into the property, the
    // reads below would touch freed memory.
    property.reset();
    dmgHIT_STRENGTH* strength = dmgHitStrengthOf(kept);
    ASSERT_NE(strength, nullptr);
    EXPECT_TRUE(strength->Is(dsSTRID("front")));
    strength->Set(dsSTRID("back"));
    EXPECT_STREQ(strength->GetStr().CStr(), "front__back");
}

dsDATA Int(int value)
{
    dsDATA data;
    data.AssignInt(value);
    return data;
}

// Calls a native by name and expects the call to be accepted. A test that expects a refusal has to
// use CallFuncByName directly. After a failed call the result is an empty value, so later checks
// fail without stopping the test.
dsDATA CallNative(const sslOBJ_REF& object, const char* name, std::initializer_list<dsDATA> arguments = {})
{
    std::vector<dsDATA> list(arguments);
    dsDATA result;
    EXPECT_TRUE(object.CallFuncByName(dsSTRID(name), list.data(), int(list.size()), &result).IsOk()) << name;
    return result;
}

TEST_F(PropFireable, TheHealthNativesSpeakInPercent)
{
    // Fixes the number of natives: adding or removing one has to be matched here.
    EXPECT_EQ(propFIREABLE_DESC::CountNatives(), 27);
    Property("main");
    const sslOBJ_REF object = m_property->GetSslObj();
    CallNative(object, "SetHealthGod");
    EXPECT_TRUE(m_property->IsInvulnerable());
    EXPECT_TRUE(CallNative(object, "IsInvulnerable").AsBool());
    CallNative(object, "SetHealth", {Int(50)});
    EXPECT_FALSE(CallNative(object, "IsInvulnerable").AsBool()) << "SetHealth ends it";
    EXPECT_EQ(CallNative(object, "Hp").AsInt(), 50);
    EXPECT_EQ(CallNative(object, "GetHealth").AsInt(), 50);
    EXPECT_FLOAT_EQ(CallNative(object, "GetHealthAbs").AsFloat(), 50.0f);
    EXPECT_FLOAT_EQ(CallNative(object, "GetMaxHealth").AsFloat(), 100.0f);
    // Hit: a percentage of the maximum, of the named type.
    dsDATA none;
    none.AssignString(dsSTRING(""));
    // Takes 25 percent of the maximum and not of what is left: 50 - 25 = 25. The empty type name
    // stands for the default type.
    CallNative(object, "Hit", {Int(25), none});
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 25.0f);
    EXPECT_STREQ(Var("kind").AsString().CStr(), "default");
    // A call without a required argument is refused; a left-out default is
    // supplied.
    dsDATA ignored;
    // The call is refused before it reaches the property, so the maximum stays at 100.
    EXPECT_FALSE(object.CallFuncByName(dsSTRID("SetMaxHealth"), nullptr, 0, &ignored).IsOk());
    EXPECT_FLOAT_EQ(m_property->GetMaxHealth(), 100.0f);
    CallNative(object, "Hit", {Int(5)});
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 20.0f);
    // Without a damage table a hit anywhere counts in full.
    dsDATA head;
    head.AssignString(dsSTRING("HEAD"));
    EXPECT_EQ(CallNative(object, "HitCounts", {head, Int(10)}).AsInt(), 10);
    // The switches and death.
    CallNative(object, "SetFriendlyFire", {dsDATA::FromBool(true)});
    EXPECT_TRUE(CallNative(object, "IsFriendlyFire").AsBool());
    CallNative(object, "SetRevitalizeMode", {dsDATA::FromBool(true)});
    EXPECT_TRUE(CallNative(object, "IsRevitalizeMode").AsBool());
    EXPECT_FALSE(CallNative(object, "IsDead").AsBool());
    CallNative(object, "Die", {none});
    EXPECT_TRUE(CallNative(object, "IsDead").AsBool());
    CallNative(object, "Revitalize");
    EXPECT_FALSE(m_property->IsDead());
    EXPECT_EQ(Var("revived").AsInt(), 1);
    // The hit strength, and a damage handed over by reference.
    EXPECT_EQ(dmgHitStrengthOf(CallNative(object, "GetHitStrength")), &m_property->GetHitStrength());
    // Revitalize above brought the health back to 100, so the 10 points leave 90.
    CallNative(object, "AcceptDamage", {dmgMakeDamageValue(dmgDAMAGE(nullptr, 10.0f))});
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 90.0f);
}

TEST_F(PropFireable, WithoutHealthTheNativesAnswerNothing)
{
    Property("main");
    // The same natives on a script object whose native is no health property.
    propSYNCABLE plain;
    const sslOBJ_REF object = sys->CreateObject(m_class, "plain", &plain);
    m_objects.push_back(object);
    EXPECT_EQ(CallNative(object, "Hp").AsInt(), 0);
    EXPECT_FALSE(CallNative(object, "IsDead").AsBool());
    EXPECT_FLOAT_EQ(CallNative(object, "GetMaxHealth").AsFloat(), 0.0f);
    CallNative(object, "Die", {dsDATA::FromString(dsSTRING(""))});
    // The Die call went to the other object and must not reach the property made from the same
    // class.
    EXPECT_FALSE(m_property->IsDead());
}

TEST_F(PropFireable, PhysChainsAreNamedByACounterAfterTheirMaker)
{
    ASSERT_TRUE(physRegisterChain());
    ASSERT_TRUE(atkBindPhysChainFunctions());
    // The chain class's template.
    BRAND_ENTRY* chainEntry = iaGetActorBrand()->FindDesc("phys_chain");
    ASSERT_NE(chainEntry, nullptr);
    iaGetActorBrand()->ParseDescTree(chainEntry);
    auto* chain = dynamic_cast<entity*>(chainEntry->prototype.Get());
    ASSERT_NE(chain, nullptr);
    // Written into the class's prototype, so the chains created below find the template's name
    // without being given it.
    chain->DeclareFields(Section("nameTpl = \"rope_tpl\""), "test");
    objTEMPLATE* rope = m_scene->AllocTemplate();
    rope->SetName("rope_tpl");
    // Stored under the same name as in the field above, because the chain looks its model up by
    // that name.
    lvlTEMPLATE_LIBRARY::Get().Add("rope_tpl", "", psSECTION(), rope);
    entENTITY* maker = StartEntity("entity", "rope_maker");
    ASSERT_NE(maker, nullptr);
    const sslOBJ_REF global = sys->GetGlobalObject();
    ASSERT_FALSE(global.IsNull());
    dsDATA makerValue;
    dsDataFromObjectRef(makerValue, maker->GetSslObj());
    std::vector<std::string> names;
    // Two chains from the same maker, since the point is how the second name follows from the
    // first.
    for (int i = 0; i < 2; ++i) {
        dsDATA arguments[2] = {dsDATA::FromString(dsSTRING("phys_chain")), makerValue};
        dsDATA result;
        ASSERT_TRUE(global.CallFuncByName(dsSTRID("CreatePhysChain"), arguments, 2, &result).IsOk());
        const sslOBJ_REF created = dsDataToSslRef(result);
        ASSERT_TRUE(static_cast<bool>(created));
        // The native is first taken as the actor base it was stored as. Only from there can
        // dynamic_cast find out whether it is an entity.
        auto* entity = dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(created.GetNative()));
        ASSERT_NE(entity, nullptr);
        // Copied into a string of the test's own, because the entity is removed in the next line.
        names.push_back(entity->GetInstance()->GetName().CStr());
        iaMANAGER::Get().RemoveObject(entity, nullptr);
    }
    iaMANAGER::Get().Purge();
    int first = 0;
    int second = 0;
    ASSERT_EQ(std::sscanf(names[0].c_str(), "_created_entity_%d_rope_maker", &first), 1) << names[0];
    ASSERT_EQ(std::sscanf(names[1].c_str(), "_created_entity_%d_rope_maker", &second), 1) << names[1];
    // Only the difference is checked. The counter's first value depends on what has been created
    // before.
    EXPECT_EQ(second, first + 1);
    // A maker that is no entity makes nothing.
    dsDATA nobody;
    dsDataFromObjectRef(nobody, sslOBJ_REF());
    dsDATA arguments[2] = {dsDATA::FromString(dsSTRING("phys_chain")), nobody};
    dsDATA result;
    // The call is accepted although the maker is null, and the failure shows in the empty object
    // it returns.
    ASSERT_TRUE(global.CallFuncByName(dsSTRID("CreatePhysChain"), arguments, 2, &result).IsOk());
    EXPECT_FALSE(static_cast<bool>(dsDataToSslRef(result)));
    // The library is shared and still refers to this test's template, so it is emptied before the
    // next test.
    lvlTEMPLATE_LIBRARY::Get().Clear();
}

}   // namespace
