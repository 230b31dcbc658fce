// The weapon list's script functions: registered on the owner's class,
// reaching the list behind the calling object, their argument checks and
// result stores.
#include <gtest/gtest.h>

#include <string>

#include "engine/ds/ds_native.h"
#include "engine/ssl/ssl_native_list.h"
#include "tests/wpn/wpn_list_test_support.h"

namespace {

using namespace wpn_test;

const char kBindList[] = "slots {\n"
                         " right_hand { objName = \"hand\"\n isActive = true\n defaultWpn = \"rifle\" }\n"
                         " back { objName = \"spine\" }\n"
                         "}\n"
                         "weapons {\n"
                         " rifle { class_name = \"rifle_cls\"\n slotActive = \"right_hand\"\n"
                         "  slotTakeOff = [\"back\"] }\n"
                         "}\n"
                         "ammo_storage {\n bullets { ammoMax = 50 }\n}\n";

class WpnListBind : public WpnList {
protected:
    dsDATA Call(const sslOBJ_REF& object, const char* name, std::initializer_list<dsDATA> arguments = {})
    {
        std::vector<dsDATA> list(arguments);
        dsDATA result;
        EXPECT_TRUE(object.CallFuncByName(dsSTRID(name), list.data(), int(list.size()), &result).IsOk()) << name;
        return result;
    }
    // The actor-side callback of the function whose signature begins with
    // the name and "(".
    static sslCB_FUNC_EX Callback(const char* name)
    {
        const std::string prefix = std::string(name) + "(";
        for (const sslNATIVE_REC& record : wpnListScriptFunctions())
            if (std::string(record.signature.CStr()).rfind(prefix, 0) == 0)
                return record.first;
        return nullptr;
    }
    static float Bullets(const wpnLIST& list) { return list.GetAmmoStorage()->FindEntry(dsSTRID("bullets"))->amount; }
};

TEST_F(WpnListBind, ScriptsReachTheOwnersListThroughItsClass)
{
    wpnLIST* list = Owner(kBindList);
    ASSERT_NE(list, nullptr);
    const sslOBJ_REF hero = m_owner->GetSslObj();
    ASSERT_TRUE(hero);
    EXPECT_EQ(wpnListScriptFunctions().Count(), 36);
    for (int32_t i = 0; i < 36; ++i)
        EXPECT_GE(wpnListMemberIndex(i), 0) << wpnListScriptFunctions()[i].signature.CStr();

    // Extra arguments are ignored; the operation runs once.
    Call(hero, "DoPickAmmo", {dsDATA::FromString(dsSTRING("bullets")), dsDATA(int(5)), dsDATA(int(9))});
    EXPECT_FLOAT_EQ(Bullets(*list), 5.0f);
    Call(hero, "HideWeapon", {dsDATA(int(1)), dsDATA(int(2))});
    EXPECT_EQ(Call(hero, "DoPickAmmoCheck", {dsDATA::FromString(dsSTRING("bullets")), dsDATA(int(80))}).AsInt(), 45);

    // Object and string results.
    const sslOBJ_REF weapon = dsDataToSslRef(Call(hero, "GetCurWeapon"));
    ASSERT_TRUE(weapon);
    EXPECT_EQ(weapon.GetNative(), list->GetCurrentWeapon()->GetOwner());
    EXPECT_STREQ(Call(hero, "GetSlotByWeaponName", {dsDATA::FromString(dsSTRING("rifle"))}).AsString().CStr(),
                 "right_hand");
    // A left-out default comes from the signature.
    Call(hero, "CreateWeapon", {dsDATA::FromString(dsSTRING("rifle"))});
    EXPECT_NE(list->FindSlotWeapon(dsSTRID("back")), nullptr);   // moved out of the hand
}

TEST_F(WpnListBind, ACallbackRefusesTooFewArgumentsAndObjectsWithoutAList)
{
    wpnLIST* list = Owner(kBindList);
    ASSERT_NE(list, nullptr);
    const sslOBJ_REF hero = m_owner->GetSslObj();
    const sslCB_FUNC_EX create = Callback("CreateWeapon");
    const sslCB_FUNC_EX slotByName = Callback("GetSlotByWeaponName");
    ASSERT_NE(create, nullptr);
    ASSERT_NE(slotByName, nullptr);

    // Two of three values: nothing runs, the result keeps its value.
    wpnWEAPON* inHand = list->FindSlotWeapon(dsSTRID("right_hand"));
    dsDATA two[2] = {dsDATA::FromString(dsSTRING("rifle")), dsDATA::FromBool(false)};
    dsDATA result(int(7));
    ds_data_call::ClearLastDiagnostic();
    create(2, two, hero, &result, sslOBJ_REF());
    EXPECT_EQ(result.AsInt(), 7);
    EXPECT_EQ(list->FindSlotWeapon(dsSTRID("right_hand")), inHand);
    EXPECT_STREQ(ds_data_call::GetLastDiagnostic(), "Not enough arguments, 3 expected");

    // A string result replaces a value of another type.
    dsDATA name[1] = {dsDATA::FromString(dsSTRING("rifle"))};
    slotByName(1, name, hero, &result, sslOBJ_REF());
    EXPECT_STREQ(result.AsString().CStr(), "right_hand");

    // An entity without a weapon list: nothing, the result untouched.
    Derive("bystander", "entity", "properties {\n}\n");
    entENTITY* bystander = StartEntity("bystander", "bystander_1");
    ASSERT_NE(bystander, nullptr);
    dsDATA untouched(int(3));
    slotByName(1, name, bystander->GetSslObj(), &untouched, sslOBJ_REF());
    EXPECT_EQ(untouched.AsInt(), 3);
    slotByName(1, name, sslOBJ_REF(), &untouched, sslOBJ_REF());
    EXPECT_EQ(untouched.AsInt(), 3);
}

TEST_F(WpnListBind, AListUnderAnotherPropertyIsFoundDepthFirst)
{
    // A container holds one property per class: the second list sits in a
    // nested container, which the search enters before the owner's own.
    Derive("twin", "entity",
           std::string("properties {\n inner {\n type = \"prop_container\"\n properties {\n nested {\n"
                       " type = \"wpn_list\"\n") +
               kBindList + " }\n }\n }\n outer {\n type = \"wpn_list\"\n" + kBindList + " }\n}\n");
    entENTITY* twin = StartEntity("twin", "twin_1");
    ASSERT_NE(twin, nullptr);
    StartLevel();
    auto* nested = dynamic_cast<wpnLIST*>(propFindWpnListBase(twin->GetContainer()));
    ASSERT_NE(nested, nullptr);
    EXPECT_STREQ(nested->GetName().GetStr(), "nested");
    wpnLIST* outer = nullptr;
    for (propBASE* property : twin->GetContainer()->GetPlainProperties())
        if (auto* list = dynamic_cast<wpnLIST*>(property))
            outer = list;
    ASSERT_NE(outer, nullptr);
    Call(twin->GetSslObj(), "DoPickAmmo", {dsDATA::FromString(dsSTRING("bullets")), dsDATA(int(6))});
    EXPECT_FLOAT_EQ(Bullets(*nested), 6.0f);
    EXPECT_FLOAT_EQ(Bullets(*outer), 0.0f);
}

}   // namespace
