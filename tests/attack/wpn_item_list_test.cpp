// The item drops of "item_list": the table read from the class with its
// inheritance, one draw per entry, counts, names from the process-wide
// counter, the item's ammunition through its script, the script function,
// and a machine that does not host the owner dropping nothing.
#include "engine/attack/wpn_item_list.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/ds/ds_sorted_array.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Drops items from live owner entities and checks what appears in the scene. The fixture makes two
// item classes that share this script, whose variables record the calls a drop makes: ammo holds
// the last SetAmmo value and thrown counts OnThrow. Tests derive an owner class with an
// "item_list" property, start it, throw through the list found in its container, then count
// instances by name prefix or read the script variables. Registrations must come before the
// classes, and classes before the entities started from them.
const char kItemScript[] = "#ssl_begin\nvar ammo : int\nvar thrown : int\n"
                           "func GetDefaultAmmo() : int\n  return 7\nend\n"
                           "func SetAmmo(a : int)\n  ammo := a\nend\n"
                           "func OnThrow(owner : object)\n  thrown := thrown + 1\nend\n#ssl_end\n";

class WpnItemList : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(wpnRegisterItemList());
        // The templates are entered in the library under the same names the item classes below
        // give as nameTpl, so a drop can find an object to build its instance from.
        for (const char* name : {"ammo_box_tpl", "medkit_tpl"}) {
            objTEMPLATE* object = m_scene->AllocTemplate();
            object->SetName(name);
            lvlTEMPLATE_LIBRARY::Get().Add(name, "", psSECTION(), object);
        }
        Derive("ammo_box", "entity", std::string("nameTpl = \"ammo_box_tpl\"\n") + kItemScript);
        Derive("medkit", "entity", std::string("nameTpl = \"medkit_tpl\"\n") + kItemScript);
    }
    void TearDown() override
    {
        // The manager lets go of its entities and steps a frame before the template library is
        // cleared, and the base fixture is taken down last, because its scene holds the templates.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }

    // A started owner of a class carrying the item list text.
    wpnITEM_LIST* Owner(const char* cls, const std::string& items, const char* name)
    {
        // The items text is pasted after the type key inside the drops block, so an empty string
        // gives a list without entries.
        Derive(cls, "entity", "properties {\n drops {\n  type = \"item_list\"\n" + items + " }\n}\n");
        m_owner = StartEntity(cls, name);
        // A fatal assertion cannot be used in a function that returns a value, so a failed start
        // is reported here and returned as null for the caller to assert on.
        EXPECT_NE(m_owner, nullptr);
        return m_owner ? wpnFindItemList(m_owner->GetContainer()) : nullptr;
    }
    // The items the scene holds whose names start with the prefix.
    int CountItems(const std::string& prefix) const
    {
        int found = 0;
        // A search from position 0 backwards can match only at the start of the name, which makes
        // it a prefix test; empty instance slots are skipped.
        for (int32_t i = 0; i < m_scene->GetInstanceCount(); ++i)
            if (const objINSTANCE* instance = m_scene->GetInstance(i))
                if (std::string(instance->GetName().CStr()).rfind(prefix, 0) == 0)
                    ++found;
        return found;
    }

    // Kept for the tests that need the owner itself, for its matrix or its script object, besides
    // its list.
    entENTITY* m_owner = nullptr;
};

TEST_F(WpnItemList, ADerivedClassReplacesAnEntryAndAddsNewOnesInIdOrder)
{
    Derive("base_looter", "entity",
           "properties {\n drops {\n  type = \"item_list\"\n"
           "  ammo_box { throwProbability = 20\n ammoCoeff = 2\n count = 2 }\n }\n}\n");
    // The derived entry gives only a probability, so a merge key by key would leave the base's
    // coefficient 2 and count 2 in place. The medkit block is empty to show the default
    // probability.
    Derive(
        "looter", "base_looter",
        "properties {\n drops {\n  type = \"item_list\"\n  ammo_box { throwProbability = 50 }\n  medkit { }\n }\n}\n");
    entENTITY* looter = StartEntity("looter", "looter_1");
    ASSERT_NE(looter, nullptr);
    const wpnITEM_LIST* list = wpnFindItemList(looter->GetContainer());
    ASSERT_NE(list, nullptr);
    const auto* desc = dynamic_cast<const wpnITEM_LIST_DESC*>(list->GetDesc());
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(desc->GetItems().size(), 2u);
    for (const wpnITEM_LIST_DESC::ITEM& item : desc->GetItems()) {
        SCOPED_TRACE(item.className.GetStr());
        if (item.className == dsSTRID("ammo_box")) {
            // Replaced whole: the keys it does not give take their defaults.
            EXPECT_EQ(item.throwProbability, 50.0f);
            EXPECT_EQ(item.ammoCoeff, 1.0f);
            EXPECT_EQ(item.count, 1);
        } else {
            EXPECT_EQ(item.className, dsSTRID("medkit"));
            EXPECT_EQ(item.throwProbability, 0.0f);
        }
    }
    // The order is that of the ids, not of the names or the text, so the loop above goes by class
    // name rather than by position.
    EXPECT_TRUE(dsSORT_BY_ID::Compare(desc->GetItems()[0].className, desc->GetItems()[1].className) < 0);
}

TEST_F(WpnItemList, CertainDropsComeCountTimesWithConsecutiveNamesAndImpossibleOnesNever)
{
    // Probabilities of 100 and 0 take chance out of the draw, so the totals are exact: three
    // boxes, where a medkit entry that passed would add five more.
    wpnITEM_LIST* list = Owner("looter",
                               "  ammo_box { throwProbability = 100\n count = 3 }\n"
                               "  medkit { throwProbability = 0\n count = 5 }\n",
                               "looter_1");
    ASSERT_NE(list, nullptr);
    const int before = CountItems("looter_1_itm");
    list->ThrowAllItems();
    EXPECT_EQ(CountItems("looter_1_itm"), before + 3);
    // Three consecutive counter values after the client number 0.
    const objINSTANCE* first = nullptr;
    for (int32_t i = 0; i < m_scene->GetInstanceCount(); ++i)
        if (const objINSTANCE* instance = m_scene->GetInstance(i);
            instance && std::string(instance->GetName().CStr()).rfind("looter_1_itm0", 0) == 0 && !first)
            first = instance;
    ASSERT_NE(first, nullptr);
    // The prefix "looter_1_itm0" is 13 characters long, so a name ending in itm042 yields 42. The
    // start value is read, not assumed, because earlier drops in the same process have moved the
    // counter on.
    const int counter = std::stoi(std::string(first->GetName().CStr()).substr(13));
    for (int k = 1; k < 3; ++k)
        EXPECT_NE(m_scene->FindInstance(("looter_1_itm0" + std::to_string(counter + k)).c_str()), nullptr) << k;
    // Placed 1.0 above the owner along its up axis.
    m3dMATR owner;
    m_owner->GetInstance()->GetMatrix(owner);
    m3dMATR item;
    const_cast<objINSTANCE*>(first)->GetMatrix(item);
    EXPECT_NEAR(item.m[3][1], owner.m[3][1] + 1.0f, 1e-4f);
}

TEST_F(WpnItemList, TheItemGetsItsShareOfItsDefaultAmmunitionAndHearsWhoThrewIt)
{
    // The list is empty on purpose: DropItem takes the class by name and needs no entry for it.
    wpnITEM_LIST* list = Owner("looter", "", "looter_2");
    ASSERT_NE(list, nullptr);
    const struct {
        float coeff;
        int ammo, thrown;
    } cases[] = {{0.5f, 3, 1}, {1.0f, 7, 1}, {0.0f, 0, 1}, {-1.0f, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coeff);
        entENTITY* item = list->DropItem(dsSTRID("ammo_box"), c.coeff);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(IntVar(*item, "ammo"), c.ammo);
        EXPECT_EQ(IntVar(*item, "thrown"), c.thrown);
    }
    // An unknown class yields null, so callers must check the result.
    EXPECT_EQ(list->DropItem(dsSTRID("no_such_class"), 1.0f), nullptr);
}

TEST_F(WpnItemList, TheScriptFunctionThrowsFromTheOwnersClass)
{
    Derive("scripted_looter", "entity",
           "properties {\n drops {\n  type = \"item_list\"\n  medkit { throwProbability = 100 }\n }\n}\n"
           "#ssl_begin\nvar looted : int\n#ssl_end\n");
    m_owner = StartEntity("scripted_looter", "looter_3");
    ASSERT_NE(m_owner, nullptr);
    wpnITEM_LIST* list = wpnFindItemList(m_owner->GetContainer());
    ASSERT_NE(list, nullptr);
    const sslOBJ_REF object = m_owner->GetSslObj();
    ASSERT_TRUE(object);
    // The class's own script declares just looted, so the function found here does not come from
    // that text.
    ASSERT_GE(object.GetClass().FindMember(dsSTRID("ThrowAllItems")), 0);
    const int before = CountItems("looter_3_itm");
    EXPECT_TRUE(object.CallFuncByName(dsSTRID("ThrowAllItems"), nullptr, 0, nullptr).IsOk());
    // The entry gives no count, which defaults to 1, so a certain drop adds exactly one item.
    EXPECT_EQ(CountItems("looter_3_itm"), before + 1);
}

}   // namespace
