// The destroyable property: its explosive goes off once in the update in
// which its health dies, not again, not when it went off already, and
// never without an explosive.
#include "engine/attack/prop_destroyable.h"

#include <gtest/gtest.h>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/attack/prop_fireable.h"
#include "engine/damage/dmg_damage.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Stands in for a real explosive behind the propEXPLOSIVE interface. It counts every call and does
// not guard against a second one, so a count of 1 shows that the destroyable itself held back.
class COUNTING_EXPLOSIVE final : public propBASE, public propEXPLOSIVE {
public:
    void Explode(iaIACTOR* killer) override
    {
        ++explosions;
        lastKiller = killer;
        exploded = true;
    }
    bool HasExploded() const override { return exploded; }

    int explosions = 0;
    // Starts as an address no actor has, so finding null here later proves that Explode ran and
    // was handed a null killer.
    iaIACTOR* lastKiller = reinterpret_cast<iaIACTOR*>(1);
    bool exploded = false;
};

class EXPLOSIVE_DESC final : public propDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return propGetKindMask(propKIND_EXPLOSIVE); }
};

// Builds the property tree by hand, without an entity: the destroyable is the root and the health
// and explosive are its children.
class PropDestroyable : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        dmgREGISTRY::Get().Clear();
        dmgREGISTRY::Get().AddType("default");
        ASSERT_TRUE(atkRegisterFireable());
        ASSERT_TRUE(destroyableRegister());
        RegisterKindClass<EXPLOSIVE_DESC, COUNTING_EXPLOSIVE>(
            "t_explosive", "prop_base", propGetBrand(), propGetKindMask(propKIND_EXPLOSIVE), &propDESC::s_classMask);
        apSetState(APP_LEVEL_RUNNING);
    }
    void TearDown() override
    {
        apClearState(APP_LEVEL_RUNNING);
        // Only the root is deleted, as the other two were appended to it. If SetUp failed before a
        // barrel was made, this is a null pointer and the delete does nothing.
        delete m_barrel;
        dmgREGISTRY::Get().Clear();
        EntityTest::TearDown();
    }
    propBASE* Make(const char* cls)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc(cls);
        EXPECT_NE(entry, nullptr) << cls;
        // The description tree is parsed before the object is created, so the prototype handed
        // over by SetDesc already holds its keys.
        propGetBrand()->ParseDescTree(entry);
        propBASE* property = propCreateObject(entry);
        property->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        return property;
    }
    // A barrel of 10 health, with an explosive when asked.
    void Barrel(bool withExplosive)
    {
        // Written to the shared "main" description, not to one object, so it must happen before
        // the health is made and initialised from it.
        dynamic_cast<propFIREABLE_DESC*>(propGetBrand()->FindDesc("main")->prototype.Get())->baseHealth = 10.0f;
        m_barrel = dynamic_cast<propDESTROYABLE*>(Make("prop_destroyable"));
        ASSERT_NE(m_barrel, nullptr);
        m_health = dynamic_cast<propFIREABLE*>(Make("main"));
        m_barrel->AppendPlain(m_health);
        if (withExplosive) {
            m_explosive = dynamic_cast<COUNTING_EXPLOSIVE*>(Make("t_explosive"));
            m_barrel->AppendPlain(m_explosive);
        }
        // Init runs last, when the children are in place for the barrel to find.
        ASSERT_TRUE(m_barrel->Init());
    }

    propDESTROYABLE* m_barrel = nullptr;
    propFIREABLE* m_health = nullptr;
    COUNTING_EXPLOSIVE* m_explosive = nullptr;
};

// Of 10 health, 4 damage leaves 6 and the first update does nothing. Another 6 brings it to
// exactly 0, which counts as dead.
TEST_F(PropDestroyable, TheExplosiveGoesOffOnceInTheUpdateTheHealthDies)
{
    Barrel(true);
    m_health->TakeDamage(dmgDAMAGE(nullptr, 4.0f));
    m_barrel->Update();
    EXPECT_EQ(m_explosive->explosions, 0);
    m_health->TakeDamage(dmgDAMAGE(nullptr, 6.0f));
    ASSERT_TRUE(m_health->IsDead());
    m_barrel->Update();
    EXPECT_EQ(m_explosive->explosions, 1);
    EXPECT_EQ(m_explosive->lastKiller, nullptr);
    // Neither later frames nor a revival and a second death set it off again.
    m_barrel->Update();
    m_health->Revitalize();
    // 20 damage against 10 health makes a certain second death after the revival.
    m_health->TakeDamage(dmgDAMAGE(nullptr, 20.0f));
    m_barrel->Update();
    EXPECT_EQ(m_explosive->explosions, 1);
}

TEST_F(PropDestroyable, AnExplosiveThatWentOffAlreadyIsLeftAlone)
{
    Barrel(true);
    // Sets the flag without calling Explode, so the counter stays at 0 unless the destroyable
    // makes a call of its own.
    m_explosive->exploded = true;
    m_health->TakeDamage(dmgDAMAGE(nullptr, 10.0f));
    m_barrel->Update();
    EXPECT_EQ(m_explosive->explosions, 0);
}

TEST_F(PropDestroyable, WithoutAnExplosiveTheHealthStillDies)
{
    // m_explosive stays null in this test, so the update has to cope with a tree that holds only
    // the health.
    Barrel(false);
    m_health->TakeDamage(dmgDAMAGE(nullptr, 10.0f));
    m_barrel->Update();
    EXPECT_TRUE(m_health->IsDead());
    EXPECT_EQ(propFindExplosive(m_barrel), nullptr);
}

}   // namespace
