// The fireable property and the simple rigid-body health "main_rb": hits
// of any type leave "main_rb" as it was and fire no hit handler, while the
// fireable itself takes them; the fireable's keys, "impMaxImpact" and
// their inheritance; which hits count; the receiver list; what OnHit is
// told and the revitalisation's event; the one registration of "main_rb".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/attack/gm_shared_init.h"
#include "engine/attack/prop_fireable.h"
#include "engine/damage/dmg_damage.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

const char* const kHitHandler = "var hits : int\n"
                                "override OnHit(*)\n  hits := hits + 1\nend\n";

std::vector<std::string>* gFireableLog = nullptr;
void KeepFireableLog(const char* text)
{
    if (gFireableLog && text)
        gFireableLog->push_back(text);
}

class PropFireable : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        dmgREGISTRY::Get().Clear();
        dmgREGISTRY::Get().AddType("default");
        ASSERT_TRUE(atkRegisterRbProperty());
        m_entity = Make("entity", "crate");
        ASSERT_NE(m_entity, nullptr);
    }
    void TearDown() override
    {
        gFireableLog = nullptr;
        osSetLogOutputHook(nullptr);
        delete m_property;
        delete m_entity;
        m_objects.clear();
        dmgREGISTRY::Get().Clear();
        EntityTest::TearDown();
    }
    // A property of the class on the entity, with the hit handler bound.
    propFIREABLE* Property(const char* cls)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc(cls);
        EXPECT_NE(entry, nullptr) << cls;
        propGetBrand()->ParseDescTree(entry);
        delete m_property;
        m_property = dynamic_cast<propFIREABLE*>(propCreateObject(entry));
        auto* desc = dynamic_cast<propFIREABLE_DESC*>(entry->prototype.Get());
        m_property->SetDesc(desc);
        m_property->Attach(m_entity, propCREATE_CONTEXT{});
        EXPECT_TRUE(desc->BuildClass(false, false));
        const sslCLASS_REF klass = sys->CreateClass(desc->GetClass());
        EXPECT_TRUE(klass.ParseScript(m_handlers, "test").IsOk());
        const sslOBJ_REF object = sys->CreateObject(klass, cls, m_property);
        m_property->SetSslObj(object);
        m_objects.push_back(object);
        EXPECT_TRUE(m_property->Init());
        return m_property;
    }
    int Hits()
    {
        dsDATA value;
        if (!m_property->GetSslObj().GetVarByName(dsSTRID("hits"), value).IsOk())
            return -1;
        return value.AsInt();
    }
    psSECTION Section(const char* text) { return m_loader.ParseText(dsSTRING(text), "x", "", "mem"); }

    psLOADER m_loader;
    const char* m_handlers = kHitHandler;
    entENTITY* m_entity = nullptr;
    propFIREABLE* m_property = nullptr;
    std::vector<sslOBJ_REF> m_objects;
};

TEST_F(PropFireable, HitsOfAnyTypeLeaveASimpleRigidBodyAsItWas)
{
    const dmgTYPE* fire = dmgREGISTRY::Get().AddType("fire");
    const dmgTYPE* types[] = {nullptr, fire, dmgREGISTRY::Get().AddType("explosion")};
    // The fireable itself takes the hit and raises OnHit.
    Property("main");
    m_property->TakeDamage(dmgDAMAGE(fire, 30.0f));
    EXPECT_FLOAT_EQ(m_property->GetHealth(), 70.0f);
    EXPECT_EQ(Hits(), 1);

    Property("main_rb");
    EXPECT_EQ(propFindFireable(m_property), m_property);   // still found as the fireable
    for (const dmgTYPE* type : types) {
        dmgDAMAGE damage(type, 500.0f);
        damage.params.isDirectHit = 1;
        m_property->TakeDamage(damage);
        m_property->RedeliverHit(damage);
    }
    EXPECT_FLOAT_EQ(m_property->GetHealth(), m_property->GetMaxHealth());
    EXPECT_EQ(m_property->GetHealthState(), 0u);
    EXPECT_EQ(Hits(), 0);
    EXPECT_STREQ(m_property->GetDamageProfileName(), "Damage_base");
}

TEST_F(PropFireable, TheMaximumImpactIsReadAndInherited)
{
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("main_rb");
    ASSERT_NE(entry, nullptr);
    propRB_DESC plain;
    plain.ReadParams(Section("other = 1"), "test");
    EXPECT_FLOAT_EQ(plain.impMaxImpact, 2000000.0f);

    propRB_DESC parent;
    parent.ReadParams(Section("impMaxImpact = 350"), "test");
    EXPECT_FLOAT_EQ(parent.impMaxImpact, 350.0f);
    // A derived class starts from its parent's copy and lacks the key.
    propRB_DESC child;
    entry->copyFunc(&child, &parent);
    child.ReadParams(Section("other = 2"), "test");
    EXPECT_FLOAT_EQ(child.impMaxImpact, 350.0f);
}

TEST_F(PropFireable, MainRbIsRegisteredOnceByTheSharedInitialisation)
{
    // The fixture registered it: the shared initialisation's second
    // registration is refused and reported.
    std::vector<std::string> lines;
    gFireableLog = &lines;
    osSetLogOutputHook(KeepFireableLog);
    EXPECT_FALSE(gmSharedInit("", ""));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "the property class main_rb is registered already; the second registration is refused");
    const BRAND_ENTRY* entry = propGetBrand()->FindDesc("main_rb");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->parent, nullptr);
    EXPECT_EQ(std::string(entry->parent->name.CStr()), "main");
}

TEST_F(PropFireable, TheFireableKeysAreReadFirstAndInherited)
{
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("main_rb");
    ASSERT_NE(entry, nullptr);
    propRB_DESC parent;
    parent.ReadParams(Section("hp = 250\nisInvulnerable = 1\nimpMaxImpact = 40\ndmg_obj = [\"lid\", \"door\"]"),
                      "test");
    EXPECT_FLOAT_EQ(parent.maxHealth, 250.0f);
    EXPECT_EQ(parent.flags & propFIREABLE_INVULNERABLE, propFIREABLE_INVULNERABLE);
    EXPECT_FLOAT_EQ(parent.impMaxImpact, 40.0f);
    ASSERT_EQ(parent.damageObjects.Count(), 2);
    EXPECT_STREQ(parent.damageObjects[1].CStr(), "door");

    // A derived class keeps what it lacks; a present list replaces the
    // whole list, and a false flag clears it.
    propRB_DESC child;
    entry->copyFunc(&child, &parent);
    child.ReadParams(Section("isInvulnerable = 0\ndmg_obj = [\"hinge\"]"), "test");
    EXPECT_FLOAT_EQ(child.maxHealth, 250.0f);
    EXPECT_EQ(child.flags & propFIREABLE_INVULNERABLE, 0u);
    EXPECT_FLOAT_EQ(child.impMaxImpact, 40.0f);
    ASSERT_EQ(child.damageObjects.Count(), 1);
    EXPECT_STREQ(child.damageObjects[0].CStr(), "hinge");
    propRB_DESC grandchild;
    entry->copyFunc(&grandchild, &child);
    grandchild.ReadParams(Section("other = 3"), "test");
    EXPECT_EQ(grandchild.damageObjects.Count(), 1);

    // The property starts from the class's health and flag.
    propFIREABLE_DESC* main = dynamic_cast<propFIREABLE_DESC*>(propGetBrand()->FindDesc("main")->prototype.Get());
    ASSERT_NE(main, nullptr);
    main->ReadParams(Section("hp = 40\nisInvulnerable = 1"), "test");
    Property("main");
    EXPECT_FLOAT_EQ(m_property->GetMaxHealth(), 40.0f);
    EXPECT_FLOAT_EQ(m_property->GetHealth(), 40.0f);
    EXPECT_TRUE(m_property->IsInvulnerable());
    m_property->TakeDamage(dmgDAMAGE(nullptr, 10.0f));
    EXPECT_FLOAT_EQ(m_property->GetHealth(), 40.0f) << "invulnerable";
}

TEST_F(PropFireable, AHitCountsOnlyOnADamageObjectWithStrengthWhileAlive)
{
    propFIREABLE_DESC* main = dynamic_cast<propFIREABLE_DESC*>(propGetBrand()->FindDesc("main")->prototype.Get());
    ASSERT_NE(main, nullptr);
    main->ReadParams(Section("dmg_obj = [\"lid\"]"), "test");
    dmgREGISTRY::Get().AddType("water");
    main->damageStrength.Set("water", 0.0f);
    Property("main");
    m3dOBJECT lid;
    lid.SetName("lid");
    m3dOBJECT box;
    box.SetName("box");
    const dmgTYPE* water = dmgREGISTRY::Get().AddType("water");
    struct CASE {
        const m3dOBJECT* object;
        const dmgTYPE* type;
        bool counts;
    };
    const CASE cases[] = {
        {&lid, nullptr, true},       // a named damage object
        {&box, nullptr, false},      // another object of the model
        {nullptr, nullptr, false},   // a hit that names no object
        {&lid, water, false},        // no strength for the type
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.object ? c.object->GetName() : "no object");
        dmgDAMAGE damage(c.type, 10.0f);
        damage.params.SetHitObject(c.object);
        EXPECT_EQ(m_property->CanBeHit(damage), c.counts);
        const float before = m_property->GetHealth();
        m_property->TakeDamage(damage);
        EXPECT_FLOAT_EQ(m_property->GetHealth(), c.counts ? before - 10.0f : before);
    }
    // Dying: nothing counts any more, until revitalized.
    dmgDAMAGE lethal(nullptr, 1000.0f);
    lethal.params.SetHitObject(&lid);
    m_property->TakeDamage(lethal);
    EXPECT_EQ(m_property->GetHealthState() & dmgHEALTH_DYING, dmgHEALTH_DYING);
    EXPECT_FALSE(m_property->CanBeHit(lethal));
    m_property->Revitalize();
    EXPECT_TRUE(m_property->CanBeHit(lethal));
    // Without names every object counts, a hit naming none too.
    main->damageObjects.Clear();
    EXPECT_TRUE(m_property->IsDamageObject(nullptr));
    EXPECT_TRUE(m_property->IsDamageObject(&box));
}

TEST_F(PropFireable, TheOwnerIsListedAsAReceiverOfItsModel)
{
    Property("main");
    m3dOBJECT root;
    m_entity->GetInstance()->root = &root;
    dsVECTOR<propFIREABLE_RECEIVER> receivers;
    receivers.PushDefault().wholeEntity = true;   // earlier entries stay
    m_property->ListReceivers(receivers);
    ASSERT_EQ(receivers.Count(), 2);
    EXPECT_TRUE(receivers[0].wholeEntity);
    EXPECT_FALSE(receivers[1].wholeEntity);
    EXPECT_EQ(receivers[1].object, &root);
    EXPECT_EQ(receivers[1].entity.Get(), m_entity);
    m_entity->GetInstance()->root = nullptr;
}

TEST_F(PropFireable, TheDamageTableCountsEachHitOnTheHealth)
{
    const dmgTYPE* bullet = dmgREGISTRY::Get().AddType("bullet");
    propFIREABLE_DESC* main = dynamic_cast<propFIREABLE_DESC*>(propGetBrand()->FindDesc("main")->prototype.Get());
    ASSERT_NE(main, nullptr);
    main->ReadParams(Section("dmg_sensitivity { bullet = [10, 0.5]\n lid { bullet = [0, 3] } }"), "test");
    Property("main");
    m3dOBJECT lid;
    lid.SetName("lid");
    struct CASE {
        float amount;
        const m3dOBJECT* object;
        float health;   // after the hit, from 100
    };
    const CASE cases[] = {
        {40.0f, nullptr, 80.0f},   // half of it counts
        {8.0f, nullptr, 100.0f},   // below the threshold: nothing, yet a hit
        {10.0f, &lid, 70.0f},      // the lid's own entry
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.amount);
        m_property->Revitalize();
        dmgDAMAGE damage(bullet, c.amount);
        damage.params.SetHitObject(c.object);
        m_property->TakeDamage(damage);
        EXPECT_FLOAT_EQ(m_property->GetHealth(), c.health);
    }
}

TEST_F(PropFireable, OnHitNamesTheSenderTheObjectAndTheDistanceAndRevitalizeIsAnnounced)
{
    m_handlers = "var hits : int\nvar from : object\nvar part : string\nvar dist : float\nvar revived : int\n"
                 "var got : dmgSIMPLE_DAMAGE\n"
                 "override OnHit(*)\n  hits := hits + 1\n  from := sender\n  part := objName\n  dist := distance\n"
                 "  got := dmg\nend\n"
                 "override OnRevitalize\n  revived := revived + 1\nend\n";
    Property("main");
    // A started entity has its script object.
    entENTITY* shooter = StartEntity("entity", "gunner");
    ASSERT_NE(shooter, nullptr);
    ASSERT_TRUE(static_cast<bool>(shooter->GetSslObj()));
    m3dV at;
    shooter->GetInstance()->GetPos(at);
    m3dOBJECT lid;
    lid.SetName("lid");
    dmgDAMAGE damage(nullptr, 5.0f);
    damage.params.sender.Set(shooter);
    damage.params.SetHitObject(&lid);
    damage.params.CopyPoint(at + m3dV{3.0f, 4.0f, 0.0f});
    m_property->TakeDamage(damage);
    EXPECT_EQ(Hits(), 1);
    const sslOBJ_REF object = m_property->GetSslObj();
    dsDATA value;
    ASSERT_TRUE(object.GetVarByName(dsSTRID("from"), value).IsOk());
    EXPECT_TRUE(dsDataToSslRef(value) == shooter->GetSslObj());
    ASSERT_TRUE(object.GetVarByName(dsSTRID("part"), value).IsOk());
    EXPECT_STREQ(value.AsString().CStr(), "lid");
    ASSERT_TRUE(object.GetVarByName(dsSTRID("dist"), value).IsOk());
    EXPECT_NEAR(value.AsFloat(), 5.0f, 1e-4f);
    // The hit as a compact damage of the script's own.
    ASSERT_TRUE(object.GetVarByName(dsSTRID("got"), value).IsOk());
    const dmgSIMPLE_DAMAGE* got = dmgSimpleDamageOf(value);
    ASSERT_NE(got, nullptr);
    EXPECT_FLOAT_EQ(got->amount, 5.0f);
    EXPECT_EQ(got->type, dmgREGISTRY::Get().DefaultType());
    EXPECT_EQ(got->sender.Get(), shooter);
    m_property->Revitalize();
    ASSERT_TRUE(object.GetVarByName(dsSTRID("revived"), value).IsOk());
    EXPECT_EQ(value.AsInt(), 1);
}

}   // namespace
