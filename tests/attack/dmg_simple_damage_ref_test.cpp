// The compact damage as scripts see it ("dmgSIMPLE_DAMAGE"): its members,
// a read-only value, and the name the registration enters.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/attack/dmg_damage_ref.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/damage/dmg_damage.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

dsDATA Id(const char* name)
{
    dsDATA value;
    value.AssignStrId(dsSTRID(name));
    return value;
}

// An integer where a member expects an object reference; SetSourceEntity is called with it to show
// what a value of the wrong kind does.
dsDATA Four()
{
    dsDATA value;
    value.AssignInt(4);
    return value;
}

// The fixture puts the chain default > bullet > pistol into the global damage registry on top of
// the entity environment, so a test can use typed damage and live entities together.
class DmgSimpleDamageRef : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        dmgREGISTRY& registry = dmgREGISTRY::Get();
        // The registry is one shared object, so types entered before this test would otherwise
        // still be there.
        registry.Clear();
        // Each parent is entered before its child, because AddChildType takes the parent's
        // pointer.
        m_default = registry.AddType("default");
        m_bullet = registry.AddChildType("bullet", m_default);
        m_pistol = registry.AddChildType("pistol", m_bullet);
    }
    void TearDown() override
    {
        // From here on the fixture's type pointers must not be used. The registry goes first and
        // the entity environment last, the reverse of SetUp.
        dmgREGISTRY::Get().Clear();
        EntityTest::TearDown();
    }
    // Calls the member on the value; false when the call is refused.
    static bool Call(dsDATA& value, const char* name, std::initializer_list<dsDATA> arguments, dsDATA* result = nullptr)
    {
        // An initializer list gives only const elements, so they are copied into an array whose
        // data() can be passed on. An empty list passes a count of 0.
        std::vector<dsDATA> array(arguments);
        dsDATA ignored;
        // Callers that don't ask for a result still give the member a place to write one.
        return value.GetType()->CallFunction(dsSTRID(name), value.Word(), array.data(), int(array.size()),
                                             result ? result : &ignored);
    }

    const dmgTYPE* m_default = nullptr;
    const dmgTYPE* m_bullet = nullptr;
    const dmgTYPE* m_pistol = nullptr;
};

TEST_F(DmgSimpleDamageRef, ScriptsReadAndChangeTheCompactDamage)
{
    entENTITY* gunner = StartEntity("entity", "gunner");
    ASSERT_NE(gunner, nullptr);
    dmgDAMAGE hit(m_pistol, 12.0f);
    hit.params.isDirectHit = 1;
    // Only the sender is set. GetSender must therefore answer the gunner and GetShooter a null
    // reference, which shows that the two are kept apart.
    hit.params.sender.Set(gunner);
    dsDATA value = dmgMakeSimpleDamageValue(dmgSIMPLE_DAMAGE(hit));
    ASSERT_EQ(value.GetType(), &dmgGetRefSimpleDamageType());
    EXPECT_EQ(value.GetType()->GetTypeId(), 29);
    // Points at the damage the value's members work on, so the checks below see what a script call
    // changed without going through the script side again.
    dmgSIMPLE_DAMAGE* held = dmgSimpleDamageOf(value);
    ASSERT_NE(held, nullptr);

    dsDATA result;
    ASSERT_TRUE(value.GetType()->GetProperty(dsSTRID("amount"), value.Word(), &result));
    EXPECT_FLOAT_EQ(result.AsFloat(), 12.0f);
    ASSERT_TRUE(Call(value, "Type", {}, &result));
    EXPECT_STREQ(result.AsStrId().GetStr(), "pistol");
    ASSERT_TRUE(Call(value, "IsDirectHit", {}, &result));
    EXPECT_EQ(result.AsInt(), 1);
    ASSERT_TRUE(Call(value, "GetSender", {}, &result));
    EXPECT_TRUE(dsDataToSslRef(result) == gunner->GetSslObj());
    ASSERT_TRUE(Call(value, "GetShooter", {}, &result));
    EXPECT_TRUE(dsDataToSslRef(result).IsNull());
    ASSERT_TRUE(Call(value, "Bone", {}, &result));
    EXPECT_FALSE(result.AsStrId().IsValid());

    // Derivation: the type and its ancestors, letter case counting.
    struct CASE {
        const char* name;
        bool derived;
    };
    // "fire" is not registered in this fixture and is answered with false. "Bullet" fails by its
    // case alone, whereas SetType below does find m_bullet under "BULLET".
    for (const CASE& c : {CASE{"pistol", true}, CASE{"bullet", true}, CASE{"default", true}, CASE{"Bullet", false},
                          CASE{"fire", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Call(value, "IsDerivedFrom", {Id(c.name)}, &result));
        EXPECT_EQ(result.AsBool(), c.derived);
    }

    dsDATA amount = dsDATA::FromFloat(3.0f);
    ASSERT_TRUE(value.GetType()->SetProperty(dsSTRID("amount"), value.Word(), &amount));
    EXPECT_FLOAT_EQ(held->amount, 3.0f);
    ASSERT_TRUE(Call(value, "SetType", {Id("BULLET")}));
    EXPECT_EQ(held->type, m_bullet);
    ASSERT_TRUE(Call(value, "SetType", {Id("nothing")}));
    EXPECT_EQ(held->type, m_default);   // an unknown name: the default type
    // The gun type is passed as a string, not as a string id, and is read back as an id with its
    // capitals kept.
    ASSERT_TRUE(Call(value, "SetGunType", {dsDATA::FromString(dsSTRING("SHOTGUN"))}));
    ASSERT_TRUE(Call(value, "GetGunType", {}, &result));
    EXPECT_STREQ(result.AsStrId().GetStr(), "SHOTGUN");
    // The source: an entity's object sets the shooter, anything else nothing.
    dsDATA object;
    dsDataFromObjectRef(object, gunner->GetSslObj());
    ASSERT_TRUE(Call(value, "SetSourceEntity", {object}));
    EXPECT_EQ(held->shooter.Get(), gunner);
    // Emptied first, so that the null below shows the integer put nothing there; a gunner left
    // from the call before would fail that check.
    held->shooter.Release();
    ASSERT_TRUE(Call(value, "SetSourceEntity", {Four()}));
    EXPECT_EQ(held->shooter.Get(), nullptr);
    // A method with an argument checks the count.
    ds_data_call::ClearLastDiagnostic();
    // The return value is left unchecked. What counts is the diagnostic, cleared just before, and
    // the type, still the default from the unknown name above.
    Call(value, "SetType", {});
    EXPECT_STREQ(ds_data_call::GetLastDiagnostic(), "Not enough arguments, 1 expected");
    EXPECT_EQ(held->type, m_default);
    EXPECT_FALSE(Call(value, "NoSuchMember", {}));
}

TEST_F(DmgSimpleDamageRef, AReadOnlyValueIsReadButNotChanged)
{
    dmgSIMPLE_DAMAGE damage(dmgDAMAGE(m_bullet, 5.0f));
    // The handle wraps the address of the local damage, so the damage must outlive the value made
    // from the handle.
    dmgSIMPLE_DAMAGE_REF handle = dmgSIMPLE_DAMAGE_REF::Wrap(&damage, dsREF_READ_ONLY);
    dsDATA value;
    value.AssignTyped(&dmgGetRefSimpleDamageType(), &handle);
    dsDATA result;
    EXPECT_TRUE(Call(value, "Type", {}, &result));
    EXPECT_STREQ(result.AsStrId().GetStr(), "bullet");
    // "pistol" is a registered type, so the refusal comes from the read-only flag and not from the
    // name.
    EXPECT_FALSE(Call(value, "SetType", {Id("pistol")}));
    dsDATA amount = dsDATA::FromFloat(1.0f);
    EXPECT_FALSE(value.GetType()->SetProperty(dsSTRID("amount"), value.Word(), &amount));
    EXPECT_EQ(damage.type, m_bullet);
    EXPECT_FLOAT_EQ(damage.amount, 5.0f);
}

TEST_F(DmgSimpleDamageRef, TheRegistrationNamesTheTypeForScriptsOnce)
{
    atkRegisterDamageScriptTypes();
    atkRegisterDamageScriptTypes();
    // Compares addresses: the name must lead to the very type object that the damage values
    // report, also after the second registration.
    EXPECT_EQ(sys->FindType("dmgSIMPLE_DAMAGE"), &dmgGetRefSimpleDamageType());
}

}   // namespace
