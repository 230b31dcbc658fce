// The fireable property and the simple rigid-body health "main_rb": hits
// of any type leave "main_rb" as it was and fire no hit handler, while the
// fireable itself takes them; "impMaxImpact" and its inheritance; the one
// registration of "main_rb".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/gm_shared_init.h"
#include "engine/attack/prop_fireable.h"
#include "engine/damage/dmg_damage.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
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
        EXPECT_TRUE(klass.ParseScript(kHitHandler, "test").IsOk());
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
        damage.isDirectHit = 1;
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

}   // namespace
