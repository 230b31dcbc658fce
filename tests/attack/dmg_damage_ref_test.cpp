// The damage record and the id set as scripts see them ("dmgDAMAGE",
// "strid_flags"): members, references that go away, read-only values,
// argument counts, and the conversions between rows 29 and 30.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/attack/dmg_damage_ref.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/ds/ds_native.h"
#include "engine/ds/ds_optable.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Exercises the damage and id set types the way a script reaches them: through the value's type,
// with a member's name, the value's word and an array of arguments. Small helpers build the
// arguments and make the call, and the tests then compare the result with the native object behind
// the value. The damage registry is global; SetUp clears it and adds "bullet" under the default
// type, and TearDown clears it again, so pointers to types hold only within one test.
dsDATA Text(const char* text) { return dsDATA::FromString(dsSTRING(text)); }

class DmgDamageRef : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        dmgREGISTRY& registry = dmgREGISTRY::Get();
        registry.Clear();
        m_bullet = registry.AddChildType("bullet", registry.DefaultType());
    }
    void TearDown() override
    {
        dmgREGISTRY::Get().Clear();
        EntityTest::TearDown();
    }
    // Returns false for an unknown member and for a changing call on a read-only value. A call
    // with too few arguments is not judged by this result but by the last diagnostic.
    static bool Call(dsDATA& value, const char* name, std::initializer_list<dsDATA> arguments, dsDATA* result = nullptr)
    {
        // The elements of an initializer_list are const, so they are copied to get an array that
        // can be passed as writable.
        std::vector<dsDATA> array(arguments);
        dsDATA ignored;
        return value.GetType()->CallFunction(dsSTRID(name), value.Word(), array.data(), int(array.size()),
                                             result ? result : &ignored);
    }
    static dsDATA Object(entENTITY* entity)
    {
        dsDATA object;
        // A null entity becomes an empty reference, which is how the tests pass a script's null.
        dsDataFromObjectRef(object, entity ? entity->GetSslObj() : sslOBJ_REF());
        return object;
    }

    const dmgTYPE* m_bullet = nullptr;
};

TEST_F(DmgDamageRef, ScriptsReadAndChangeTheDamage)
{
    entENTITY* gunner = StartEntity("entity", "gunner");
    entENTITY* crate = StartEntity("entity", "crate");
    ASSERT_TRUE(gunner && crate);
    dmgDAMAGE hit(m_bullet, 12.0f);
    dsDATA value = dmgMakeDamageValue(hit);
    // The damage's row, which the conversion test at the end pairs with row 29.
    ASSERT_EQ(value.GetType()->GetTypeId(), 30);
    dmgDAMAGE* held = dmgDamageOf(value);
    ASSERT_NE(held, nullptr);
    dsDATA result;
    ASSERT_TRUE(value.GetType()->GetProperty(dsSTRID("amount"), value.Word(), &result));
    EXPECT_FLOAT_EQ(result.AsFloat(), 12.0f);
    ASSERT_TRUE(Call(value, "Type", {}, &result));
    EXPECT_EQ(result.AsString(), dsSTRING("bullet"));
    ASSERT_TRUE(Call(value, "IsDirectHit", {}, &result));
    EXPECT_TRUE(result.AsBool());
    ASSERT_TRUE(Call(value, "Bone", {}, &result));
    EXPECT_EQ(result.AsString(), dsSTRING(""));
    ASSERT_TRUE(Call(value, "IsDerivedFrom", {Text("default")}, &result));
    EXPECT_TRUE(result.AsBool());
    // The letter case counts here: "Default" does not match "default", although SetType below
    // accepts "BULLET" for "bullet".
    ASSERT_TRUE(Call(value, "IsDerivedFrom", {Text("Default")}, &result));
    EXPECT_FALSE(result.AsBool());

    // SetType: any letter case finds it; unknown and empty names give "default".
    for (const char* name : {"nothing", ""}) {
        // Set back for each name; otherwise the second pass would start with the default type
        // already in place and prove nothing.
        held->type = m_bullet;
        ASSERT_TRUE(Call(value, "SetType", {Text(name)}));
        EXPECT_EQ(held->type, dmgREGISTRY::Get().DefaultType()) << name;
    }
    ASSERT_TRUE(Call(value, "SetType", {Text("BULLET")}));
    EXPECT_EQ(held->type, m_bullet);

    // Sources: SetSourceEntity(null) keeps the shooter, SetShooter(null)
    // clears it.
    ASSERT_TRUE(Call(value, "SetShooter", {Object(gunner)}));
    EXPECT_EQ(held->params.shooter.Get(), gunner);
    ASSERT_TRUE(Call(value, "SetSourceEntity", {Object(nullptr)}));
    EXPECT_EQ(held->params.shooter.Get(), gunner);
    ASSERT_TRUE(Call(value, "SetShooter", {Object(nullptr)}));
    EXPECT_EQ(held->params.shooter.Get(), nullptr);
    // Given an entity, SetSourceEntity does write the same shooter field that SetShooter sets;
    // only null is ignored.
    ASSERT_TRUE(Call(value, "SetSourceEntity", {Object(crate)}));
    EXPECT_EQ(held->params.shooter.Get(), crate);
    ASSERT_TRUE(Call(value, "SetSender", {Object(gunner)}));
    ASSERT_TRUE(Call(value, "GetSender", {}, &result));
    EXPECT_TRUE(dsDataToSslRef(result) == gunner->GetSslObj());
    // A shooter destroyed since reads as null.
    iaMANAGER::Get().RemoveObject(crate, nullptr);
    // The crate is gone after this, so its pointer must not be used below; the damage is asked for
    // its shooter instead.
    iaMANAGER::Get().Purge();
    ASSERT_TRUE(Call(value, "GetShooter", {}, &result));
    EXPECT_TRUE(dsDataToSslRef(result).IsNull());

    // Gun types; a call short of its argument calls nothing.
    ASSERT_TRUE(Call(value, "SetGunType", {Text("SHOTGUN")}));
    ASSERT_TRUE(Call(value, "GetGunType", {}, &result));
    EXPECT_EQ(result.AsString(), dsSTRING("SHOTGUN"));
    // Cleared first, so that the message read below can only come from the next call.
    ds_data_call::ClearLastDiagnostic();
    Call(value, "SetGunType", {});
    EXPECT_STREQ(ds_data_call::GetLastDiagnostic(), "Not enough arguments, 1 expected");
    // The value from the earlier call is still there, which shows that the short call never
    // reached the setter.
    EXPECT_EQ(held->params.typeGun, dsSTRID("SHOTGUN"));
    EXPECT_FALSE(Call(value, "NoSuchMember", {}));

    // ref_New: a fresh damage of the default type.
    ASSERT_TRUE(Call(value, "ref_New", {}, &result));
    // The new damage takes nothing from the value it was called on, which at this point holds 12
    // and "bullet".
    const dmgDAMAGE* made = dmgDamageOf(result);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type, dmgREGISTRY::Get().DefaultType());
    EXPECT_EQ(made->amount, 0.0f);
}

// "GetHitMaterial" names what the installed namer finds at the damage's
// hit, the namer seeing the damage's own hit record; without one "".
TEST_F(DmgDamageRef, TheHitMaterialComesFromTheInstalledNamer)
{
    dmgDAMAGE hit(m_bullet, 1.0f);
    // The y of 2 is what the namer below looks for, so the right answer shows that it was given
    // this damage's hit and not some other record.
    hit.params.Set(m3dV{1.0f, 2.0f, 3.0f}, nullptr, nullptr);
    dsDATA value = dmgMakeDamageValue(hit);
    dsDATA result;
    ASSERT_TRUE(Call(value, "GetHitMaterial", {}, &result));
    EXPECT_EQ(result.AsString(), dsSTRING(""));
    dmgSetHitMaterialNamer(
        [](const entHIT_INFO& at) { return dsSTRING(at.GetPoint()->y == 2.0f ? "mtlWOOD" : "wrong hit"); });
    ASSERT_TRUE(Call(value, "GetHitMaterial", {}, &result));
    // The namer is global, so it is taken out again before other tests run.
    dmgSetHitMaterialNamer(nullptr);
    EXPECT_EQ(result.AsString(), dsSTRING("mtlWOOD"));
}

TEST_F(DmgDamageRef, AReadOnlyValueRefusesWritesAndNonConstCalls)
{
    const dmgDAMAGE damage(m_bullet, 5.0f);
    dsDATA value = dmgLendDamageValue(damage);
    dsDATA amount = dsDATA::FromFloat(1.0f);
    EXPECT_FALSE(value.GetType()->SetProperty(dsSTRID("amount"), value.Word(), &amount));
    EXPECT_FALSE(Call(value, "SetType", {Text("default")}));
    dsDATA result;
    // Reading members stay callable on a read-only value; only those that change the damage are
    // refused.
    EXPECT_TRUE(Call(value, "Type", {}, &result));
    // Checked on the native damage itself, so a write that was refused but carried out anyway
    // would show.
    EXPECT_FLOAT_EQ(damage.amount, 5.0f);
    EXPECT_EQ(damage.type, m_bullet);
}

TEST_F(DmgDamageRef, IdSetsStayInOrderAndJoinTheirTexts)
{
    const dsSTRID a("dmg_flags_a");
    const dsSTRID b("dmg_flags_b");
    dsDATA value;
    dmgSTRID_FLAGS_REF handle = dmgSTRID_FLAGS_REF::Create();
    // The value and the handle refer to one set, which is why ids added through the value can be
    // counted through the handle.
    value.AssignTyped(&dmgGetRefStridFlagsType(), &handle);
    dsDATA result;
    ASSERT_TRUE(Call(value, "GetStr", {}, &result));
    EXPECT_EQ(result.AsString(), dsSTRING(""));
    // Out of order for one of the two possible orders, and with b given twice, so the count of 2
    // shows that a duplicate is not stored again.
    for (dsSTRID id : {b, a, b})
        ASSERT_TRUE(Call(value, "Set", {Text(id.GetStr())}));
    ASSERT_EQ(handle.Get()->ids.Count(), 2);
    // The expected order is worked out from the two GetStr results rather than from the order in
    // which the ids were added.
    const dsSTRID& first = a.GetStr() < b.GetStr() ? a : b;
    const dsSTRID& second = a.GetStr() < b.GetStr() ? b : a;
    ASSERT_TRUE(Call(value, "GetStr", {}, &result));
    EXPECT_EQ(result.AsString(), dsSTRING(first.GetStr()) + "__" + second.GetStr());
    ASSERT_TRUE(Call(value, "Is", {Text(a.GetStr())}, &result));
    EXPECT_TRUE(result.AsBool());
    ASSERT_TRUE(Call(value, "Clear", {Text(a.GetStr())}));
    ASSERT_TRUE(Call(value, "Is", {Text(a.GetStr())}, &result));
    EXPECT_FALSE(result.AsBool());
    ASSERT_TRUE(Call(value, "GetStr", {}, &result));
    // With a single id left the text has no "__", so the separator goes only between ids.
    EXPECT_EQ(result.AsString(), dsSTRING(b.GetStr()));
}

TEST_F(DmgDamageRef, TheRegistrationNamesTheTypesAndConvertsBetweenTheRows)
{
    // Registered twice on purpose: a second call must leave each name leading to the same type
    // object.
    atkRegisterDamageScriptTypes();
    atkRegisterDamageScriptTypes();
    EXPECT_EQ(sys->FindType("dmgDAMAGE"), &dmgGetRefDamageType());
    EXPECT_EQ(sys->FindType("strid_flags"), &dmgGetRefStridFlagsType());
    EXPECT_EQ(sys->FindType("dmgSIMPLE_DAMAGE"), &dmgGetRefSimpleDamageType());
    int source = 7;
    int target = 9;
    // Both directions in each of the five modes must have a function, ten lookups in all.
    for (int mode = 0; mode < 5; ++mode) {
        for (auto [from, to] : {std::pair{29, 30}, std::pair{30, 29}}) {
            dsCONVERT_FUNC convert = dsGetConversion(from, to, mode);
            ASSERT_NE(convert, nullptr) << from << " " << mode;
            // The result is nonzero although the target keeps its 9, so a nonzero result must not
            // be read as a value having been written.
            EXPECT_NE(convert(&source, &target), 0);
            EXPECT_EQ(target, 9);   // nothing written
        }
    }
}

}   // namespace
