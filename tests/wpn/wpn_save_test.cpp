// Weapon-list save and load: the saved tree, the reuse of held weapons on
// load, the preload classes of the players' weapons, and saves that do not
// deserve trust.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ent_player_table.h"
#include "engine/ds/ds_ref_vector.h"
#include "tests/wpn/wpn_list_test_support.h"

namespace {

using namespace wpn_test;

// Each hero built from this text starts with a rifle in "back", through that slot's defaultWpn,
// and with "right_hand" and "belt" empty. The two kinds take off to different slots, the rifle to
// "back" and the shotgun to "belt", so one hero can hold both. The order of slots and ammo entries
// here is also the order the expected save texts rely on.
const char kSaveList[] = "slots {\n"
                         " right_hand { objName = \"hand\"\n isActive = true }\n"
                         " back { objName = \"spine\"\n defaultWpn = \"rifle\" }\n"
                         " belt { objName = \"waist\" }\n"
                         "}\n"
                         "weapons {\n"
                         " rifle { class_name = \"rifle_cls\"\n slotActive = \"right_hand\"\n"
                         "  slotTakeOff = [\"back\"] }\n"
                         " shotgun { class_name = \"shotgun_cls\"\n slotActive = \"right_hand\"\n"
                         "  slotTakeOff = [\"belt\"] }\n"
                         "}\n"
                         "ammo_storage {\n bullets { ammoMax = 50 }\n shells { ammoMax = 10 }\n}\n";

using PARAMS = dsVECTOR_PARAM_LIST::REF;

// The tree as text: KEY=VALUE, lists in braces, arrays in brackets.
std::string Text(const dsVECTOR_PARAM_LIST& list)
{
    std::string out;
    for (const dsPARAM& entry : list) {
        out += std::string(out.empty() ? "" : " ") + entry.name.GetStr() + "=";
        // Nested lists are tried first, then arrays, and what converts to neither is printed
        // through AsString. A list recurses, so an empty one prints as "{}", as in "shotgun={}".
        if (const PARAMS inner = dsDataToParams(entry.value); inner.Get()) {
            out += "{" + Text(*inner.Get()) + "}";
        } else if (const dsREF_VECTOR::REF array = dsDataToRefVector(entry.value); array.Get()) {
            out += "[";
            for (int32_t i = 0; i < array->GetCount(); ++i)
                out += std::string(i ? "," : "") + array->GetItem(i)->AsString().CStr();
            out += "]";
        } else {
            out += entry.value.AsString().CStr();
        }
    }
    return out;
}

// A tree from nested {key, value} pairs written as text-free builders.
PARAMS List(std::initializer_list<std::pair<const char*, PARAMS>> entries)
{
    PARAMS list = PARAMS::Create();
    // Entries go in as written, and that order matters to the load cases below, where an earlier
    // slot entry can free a weapon that a later one takes.
    for (const auto& [key, value] : entries)
        list->AddRefParams(dsSTRID(key), value);
    return list;
}

PARAMS Empty()
{
    // The same marker the saver writes for a slot without a weapon, so hand-made saves look like
    // real ones.
    PARAMS list = PARAMS::Create();
    list->AddBool(dsSTRID("isEmpty"), true);
    return list;
}

// {"wpnList": {"version": V, "slotInfo": slots}}
PARAMS Save(int version, const PARAMS& slots, const PARAMS& storage = PARAMS())
{
    PARAMS list = PARAMS::Create();
    list->AddInt(dsSTRID("version"), version);
    // A null storage leaves the key out altogether, so most cases load a save that says nothing
    // about ammo.
    if (storage.Get())
        list->AddRefParams(dsSTRID("ammoStorageParam"), storage);
    list->AddRefParams(dsSTRID("slotInfo"), slots);
    PARAMS root = PARAMS::Create();
    root->AddRefParams(dsSTRID("wpnList"), list);
    return root;
}

class WpnSave : public WpnList {
protected:
    void TearDown() override
    {
        // The table is reached through a static Get(), so owners entered by one test would still
        // be there for the next, and their weapon classes would turn up in its
        // "wpnClassesPreload".
        entPLAYER_TABLE::Get().Clear();
        WpnList::TearDown();
    }
    // The counter goes up before use, giving "hero1", "hero2" and so on, so two heroes in one test
    // never share a name. The temporary string lives until Owner returns, which is as long as its
    // c_str() is needed.
    wpnLIST* Hero() { return Owner(kSaveList, "", ("hero" + std::to_string(++m_heroes)).c_str()); }

    int m_heroes = 0;
};

TEST_F(WpnSave, ASaveLoadedIntoAFreshListSavesTheSameTree)
{
    wpnLIST* list = Hero();
    ASSERT_NE(list, nullptr);
    list->CreateWeapon(dsSTRING("shotgun"), true, false);
    // 12.5 has an exact binary form, so the text comparison below sees "12.500000" with no
    // rounding.
    list->GetAmmoStorage()->FindEntry(dsSTRID("bullets"))->amount = 12.5f;
    PARAMS first = PARAMS::Create();
    list->SaveWpnList(first);
    // The shotgun came out in its active slot, "right_hand", while the rifle stayed in "back". The
    // preload array is empty although two weapons are held, because no owner was entered in the
    // player table.
    EXPECT_EQ(
        Text(*first.Get()),
        "wpnList={version=5 ammoStorageParam={reserveAmmoInfo={bullets={ammoLeftParam=12.500000} "
        "shells={ammoLeftParam=0.000000}}} slotInfo={right_hand={shotgun={}} back={rifle={}} belt={isEmpty=true}}} "
        "wpnClassesPreload=[]");

    // The second hero holds just the default rifle, so the load has to reuse one weapon and make
    // the other, the shotgun.
    wpnLIST* fresh = Hero();
    ASSERT_NE(fresh, nullptr);
    wpnWEAPON* held = fresh->FindSlotWeapon(dsSTRID("back"));
    fresh->LoadWpnList(first);
    EXPECT_EQ(fresh->FindSlotWeapon(dsSTRID("back")), held);   // reused, not made again
    ASSERT_NE(fresh->FindSlotWeapon(dsSTRID("right_hand")), nullptr);
    PARAMS second = PARAMS::Create();
    fresh->SaveWpnList(second);
    EXPECT_EQ(Text(*second.Get()), Text(*first.Get()));

    // All slots empty: one "isEmpty" each.
    fresh->RemoveAllWeapons();
    // The bullets were at 12.5 after the load, as the equal texts above show, so the zero expected
    // here means that RemoveAllWeapons empties the ammo storage as well as the slots.
    PARAMS emptied = PARAMS::Create();
    fresh->SaveWpnList(emptied);
    EXPECT_EQ(Text(*emptied.Get()),
              "wpnList={version=5 ammoStorageParam={reserveAmmoInfo={bullets={ammoLeftParam=0.000000} "
              "shells={ammoLeftParam=0.000000}}} slotInfo={right_hand={isEmpty=true} back={isEmpty=true} "
              "belt={isEmpty=true}}} wpnClassesPreload=[]");
}

TEST_F(WpnSave, AWeaponsClipsTravelInItsSlotEntry)
{
    wpnLIST* list = Hero();
    ASSERT_NE(list, nullptr);
    list->CreateWeapon(dsSTRING("shotgun"), true, false);
    wpnWEAPON* gun = list->FindSlotWeapon(dsSTRID("right_hand"));
    ASSERT_NE(gun, nullptr);
    // The clip goes into attack 0, which gives the key "clip_0" in the saved entry. Its 4 rounds
    // stay below the capacity of 8.
    dsREF_PTR<wpnCLIP_DESC> desc(new wpnCLIP_DESC());
    desc->capacity = 8.0f;
    dsREF_PTR<wpnCLIP> clip(new wpnCLIP());
    clip->Bind(desc.Get());
    clip->ammo = 4.0f;
    gun->GetAttacks().SetAttack(0, wpnATTACK(clip));
    PARAMS saved = PARAMS::Create();
    list->SaveWpnList(saved);
    EXPECT_NE(Text(*saved.Get()).find("right_hand={shotgun={clip_0={ammo=4.000000}}}"), std::string::npos);
    // Moving away from the saved 4 makes the load prove itself. The test's clip is the one inside
    // the held gun, so it returns to 4 only if the load writes into that same gun; a newly made
    // one would leave it at 1.
    clip->ammo = 1.0f;
    list->LoadWpnList(saved);
    EXPECT_EQ(list->FindSlotWeapon(dsSTRID("right_hand")), gun);
    EXPECT_EQ(clip->ammo, 4.0f);
}

TEST_F(WpnSave, ALoadReusesHeldWeaponsAndSkipsWhatItDoesNotKnow)
{
    const auto weapon = [](const char* kind) { return List({{kind, PARAMS::Create()}}); };
    // One bad and one good amount in the same storage: bullets at -4 and shells at 7, the latter
    // under the ammoMax of 10. This shows that a refused entry does not stop the one after it.
    PARAMS ammo = PARAMS::Create();
    ammo->AddRefParams(dsSTRID("reserveAmmoInfo"), List({{"bullets",
                                                          [] {
                                                              PARAMS p = PARAMS::Create();
                                                              p->Add(dsSTRID("ammoLeftParam"),
                                                                     dsDATA::FromFloat(-4.0f));
                                                              return p;
                                                          }()},
                                                         {"shells", [] {
                                                              PARAMS p = PARAMS::Create();
                                                              p->Add(dsSTRID("ammoLeftParam"), dsDATA::FromFloat(7.0f));
                                                              return p;
                                                          }()}}));
    struct CASE {
        const char* what;
        PARAMS save;
        const char* rifleIn;   // where the held rifle ends ("" nowhere, "-" kept where it was)
        const char* belt;      // the belt's kind afterwards ("" empty)
    };
    // Every case starts with the rifle in "back". In the fourth, the "back" entry empties that
    // slot before "right_hand" asks for a rifle, so the weapon must outlive its slot until the
    // later entries are read. In the last, the rifle under the unknown slot "tail" must not use up
    // the held one, and the unknown "bazooka" must not keep the second "belt" entry from filling
    // the slot.
    const CASE cases[] = {
        {"version 4 changes nothing", Save(4, List({{"back", Empty()}})), "back", ""},
        {"no version changes nothing", List({{"wpnList", List({{"slotInfo", List({{"back", Empty()}})}})}}), "back",
         ""},
        {"a kind held elsewhere is moved, not doubled", Save(5, List({{"right_hand", weapon("rifle")}})), "right_hand",
         ""},
        {"an emptied slot's weapon is reused by a later entry",
         Save(5, List({{"back", Empty()}, {"right_hand", weapon("rifle")}})), "right_hand", ""},
        {"a held weapon no entry reuses is destroyed", Save(5, List({{"belt", weapon("shotgun")}})), "", "shotgun"},
        {"unknown slots and kinds are skipped, the rest loads",
         Save(5,
              List({{"tail", weapon("rifle")},
                    {"belt", weapon("bazooka")},
                    {"back", weapon("rifle")},
                    {"belt", weapon("shotgun")}}),
              ammo),
         "back", "shotgun"},
    };
    for (const CASE& c : cases) {
        // A new hero for each case, so no weapon or ammo carries over from the case before.
        wpnLIST* list = Hero();
        ASSERT_NE(list, nullptr) << c.what;
        wpnWEAPON* rifle = list->FindSlotWeapon(dsSTRID("back"));
        ASSERT_NE(rifle, nullptr) << c.what;
        list->LoadWpnList(c.save);
        std::string rifleIn;
        int rifles = 0;
        for (const WPN_SLOT& slot : list->GetSlots()) {
            // Compares identity, not kind: a second rifle made by the load would not match. The
            // pointer is not followed after the load, since in one case the weapon is destroyed.
            // It was asserted non-null, so an empty slot cannot match it.
            if (slot.weapon.Get() == rifle)
                rifleIn = slot.name.GetStr();
            const wpnWEAPON* weapon = slot.weapon.Get();
            // Counts by kind, which catches a rifle made beside the held one. The check below
            // allows zero for the case where the rifle is gone.
            rifles += weapon && weapon->GetListName() == dsSTRID("rifle") ? 1 : 0;
        }
        EXPECT_EQ(rifleIn, c.rifleIn) << c.what;
        EXPECT_LE(rifles, 1) << c.what;
        const wpnWEAPON* belt = list->FindSlotWeapon(dsSTRID("belt"));
        EXPECT_STREQ(belt ? belt->GetListName().GetStr() : "", c.belt) << c.what;
    }
    // The negative amount was skipped, the other one taken.
    wpnLIST* list = Hero();
    ASSERT_NE(list, nullptr);
    // No list at all, or one without "wpnList": nothing.
    list->LoadWpnList(PARAMS());
    // Both calls must leave the rifle in place, unlike the later save with version 5 and an empty
    // "slotInfo", which clears the slots.
    list->LoadWpnList(PARAMS::Create());
    EXPECT_NE(list->FindSlotWeapon(dsSTRID("back")), nullptr);
    // Starting from 3 tells a skipped amount from a clamped one: a load that turned -4 into 0
    // would fail the check below.
    list->GetAmmoStorage()->FindEntry(dsSTRID("bullets"))->amount = 3.0f;
    list->LoadWpnList(Save(5, List({}), ammo));
    EXPECT_FLOAT_EQ(list->GetAmmoStorage()->FindEntry(dsSTRID("bullets"))->amount, 3.0f);
    EXPECT_FLOAT_EQ(list->GetAmmoStorage()->FindEntry(dsSTRID("shells"))->amount, 7.0f);
    // A slot the save does not name loses its weapon.
    EXPECT_EQ(list->FindSlotWeapon(dsSTRID("back")), nullptr);
}

TEST_F(WpnSave, ThePlayersWeaponClassesArePreloadedOnce)
{
    // Both heroes hold the default rifle, which gives the preload list its duplicate.
    wpnLIST* first = Hero();
    wpnLIST* second = Hero();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(entPLAYER_TABLE::Get().Add(first->GetOwner()), 0);
    EXPECT_EQ(entPLAYER_TABLE::Get().Add(second->GetOwner()), 1);
    EXPECT_EQ(entPLAYER_TABLE::Get().Add(first->GetOwner()), 0);   // entered once
    second->CreateWeapon(dsSTRING("shotgun"), true, false);
    PARAMS saved = PARAMS::Create();
    // Only the first hero's list is saved, yet the second's shotgun is expected in the result, so
    // the classes come from the players in the table and not from the list being saved.
    first->SaveWpnList(saved);
    const dsREF_VECTOR::REF preload = dsDataToRefVector(*saved->Find(dsSTRID("wpnClassesPreload")));
    ASSERT_NE(preload.Get(), nullptr);
    std::vector<std::string> names;
    for (int32_t i = 0; i < preload->GetCount(); ++i)
        names.emplace_back(preload->GetItem(i)->AsString().CStr());
    // The names are class_name values, not list names. "rifle_cls" comes first, from the first
    // player, and the second player's rifle adds nothing, so only "shotgun_cls" follows.
    EXPECT_EQ(names, (std::vector<std::string>{"rifle_cls", "shotgun_cls"}));
}

}   // namespace
