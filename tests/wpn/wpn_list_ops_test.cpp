// The weapon-list operations scripts call: upgrade grades and modifiers,
// removal, throwing, the slot queries, storage amounts and the slot tag.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/m3d/m3d_rand.h"
#include "tests/wpn/wpn_list_test_support.h"

namespace {

using namespace wpn_test;

// These cases call the list's script-facing operations on a live wpnLIST, then read the outcome
// back through its slots, upgrade states, ammunition storage and recorded events. The table below
// gives no slot a default weapon, so List() creates the three weapons itself and hangs them in
// back, belt and hip, while right_hand starts empty. The rifle has two grades beyond its base
// class; dropper and keeper share one class and differ in their slot and in isDrop. Pointers to a
// weapon are compared to tell whether it was kept or made anew.
const char kOpsList[] = "slots {\n"
                        " right_hand { objName = { default = \"hand\"\n aim = \"hand_aim\" }\n isActive = true }\n"
                        " back { objName = \"spine\" }\n"
                        " belt { objName = \"waist\" }\n"
                        " hip { objName = \"hip\" }\n"
                        "}\n"
                        "weapons {\n"
                        " rifle { class_name = \"rifle_cls\"\n slotActive = \"right_hand\"\n"
                        "  slotTakeOff = [\"back\"]\n grades = [\"rifle_g1\", \"rifle_g2\"] }\n"
                        " dropper { class_name = \"drop_cls\"\n slotActive = \"right_hand\"\n"
                        "  slotTakeOff = [\"belt\"] }\n"
                        " keeper { class_name = \"drop_cls\"\n slotActive = \"right_hand\"\n isDrop = false\n"
                        "  slotTakeOff = [\"hip\"] }\n"
                        "}\n"
                        "ammo_storage {\n bullets { ammoMax = 50 }\n}\n";

class WpnListOps : public WpnList {
protected:
    void SetUp() override
    {
        // The base fixture prepares first; the class added below comes on top of what it sets up.
        WpnList::SetUp();
        Template("drop_cls_tpl");
        // This class has an itemClass, which lets a throw get as far as the drop, and a
        // wpnlistType, which the slot queries look for. The rifle's class has neither, so it
        // covers the opposite outcome.
        Derive("drop_cls", "entity",
               WeaponClass("drop_cls", "heavy_gun", 0, " itemClass = \"item_cls\"\n wpnlistType = \"heavy\"\n"));
    }

    // Makes a new owner on each call, so a case that empties slots in a loop starts every pass
    // with three weapons again. The result is null when the owner could not be made, and callers
    // assert on that before using it.
    wpnLIST* List()
    {
        // The counter goes up before it is used, giving hero1, hero2 and so on, so several owners
        // in one test have different names.
        wpnLIST* list = Owner(kOpsList, "", ("hero" + std::to_string(++m_heroes)).c_str());
        if (list)
            for (const char* entry : {"back:rifle", "belt:dropper", "hip:keeper"}) {
                // Each entry is split at its colon: "back:rifle" has it at 4, giving the slot
                // "back" and, from position 5, the kind "rifle".
                const std::string text(entry);
                const size_t colon = text.find(':');
                // Creating a weapon does not put it in a slot, so the two calls belong together.
                // Grade -1 keeps the kind's current grade, which is 0 on a new list.
                list->SetSlotWeapon(list->FindSlotIndex(dsSTRID(text.substr(0, colon).c_str())),
                                    list->CreateWeaponOfKind(
                                        list->GetParams().FindWeapon(dsSTRID(text.substr(colon + 1).c_str())), -1));
            }
        return list;
    }

    // Each test gets its own fixture object, so the numbering starts again at hero1.
    int m_heroes = 0;
};

TEST_F(WpnListOps, AGradeIsSelectedOnlyWithinItsRecordsAndRemakesTheCarriedWeapon)
{
    wpnLIST* list = List();
    ASSERT_NE(list, nullptr);
    // A known kind without an upgrade reads as 0, its base record, while an unknown name reads as
    // -1.
    EXPECT_EQ(list->GetWeaponUpgradeId(dsSTRING("rifle")), 0);   // never upgraded
    EXPECT_EQ(list->GetWeaponUpgradeId(dsSTRING("bazooka")), -1);
    const wpnWEAPON* rifle = list->FindSlotWeapon(dsSTRID("back"));
    ASSERT_NE(rifle, nullptr);
    // The current grade, or one past the three records: nothing.
    for (const int grade : {0, -1, 3, 7}) {
        // The rifle has three records: 0 for its own class, 1 for rifle_g1 and 2 for rifle_g2.
        // Valid grades are thus 0 to 2.
        list->GiveWeaponUpgrade(dsSTRING("rifle"), grade);
        EXPECT_EQ(list->FindSlotWeapon(dsSTRID("back")), rifle) << grade;
        EXPECT_EQ(list->GetWeaponUpgradeId(dsSTRING("rifle")), 0) << grade;
    }
    // Another grade: a new weapon of that grade in the same slot.
    list->GiveWeaponUpgrade(dsSTRING("rifle"), 2);
    const wpnWEAPON* remade = list->FindSlotWeapon(dsSTRID("back"));
    ASSERT_NE(remade, nullptr);
    // The old pointer is only compared here, not read, because the list has already replaced that
    // weapon.
    EXPECT_NE(remade, rifle);
    EXPECT_STREQ(dynamic_cast<entENTITY*>(remade->GetOwner())->GetClassName().CStr(), "rifle_g2");
    EXPECT_EQ(list->GetWeaponUpgradeId(dsSTRING("rifle")), 2);
    // A kind not carried only changes its grade.
    list->RemoveWeaponByName(dsSTRING("rifle"));
    EXPECT_EQ(list->FindSlotWeapon(dsSTRID("back")), nullptr);
    list->GiveWeaponUpgrade(dsSTRING("rifle"), 1);
    // The grade belongs to the list and not to the weapon, so it outlives the removal and can
    // still change while the slot is empty.
    EXPECT_EQ(list->GetWeaponUpgradeId(dsSTRING("rifle")), 1);
    EXPECT_EQ(list->FindSlotWeapon(dsSTRID("back")), nullptr);
}

TEST_F(WpnListOps, AModifierStaysWithTheGradeThatWasCurrent)
{
    wpnLIST* list = List();
    ASSERT_NE(list, nullptr);
    // The lambdas below capture this string by reference, so it has to live as long as the table.
    const dsSTRING rifle("rifle");
    // Pairs the call that gives a modifier with the grade field it should end up in.
    struct CASE {
        const char* what;
        std::function<void(wpnLIST&, float)> give;
        std::function<float(const WPN_GRADE&)> read;
    };
    // GiveSplashRadiusUpgrade takes the inner radius first, then the outer. Both splash rows pass
    // 2.5 for the radius they check and 3.5 for the other, so swapped arguments would read 3.5.
    const CASE cases[] = {
        {"damage", [&](wpnLIST& l, float v) { l.GiveDamageUpgrade(rifle, v); },
         [](const WPN_GRADE& g) { return g.damage; }},
        {"zoom", [&](wpnLIST& l, float v) { l.GiveZoomUpgrade(rifle, v); }, [](const WPN_GRADE& g) { return g.zoom; }},
        {"projectile speed", [&](wpnLIST& l, float v) { l.GiveProjectileUpgrade(rifle, v); },
         [](const WPN_GRADE& g) { return g.projectileSpeed; }},
        {"spread", [&](wpnLIST& l, float v) { l.GiveSpreadUpgrade(rifle, v); },
         [](const WPN_GRADE& g) { return g.spread; }},
        {"splash radius", [&](wpnLIST& l, float v) { l.GiveSplashRadiusUpgrade(rifle, v + 1.0f, v); },
         [](const WPN_GRADE& g) { return g.splashRadius; }},
        {"inner splash radius", [&](wpnLIST& l, float v) { l.GiveSplashRadiusUpgrade(rifle, v, v + 1.0f); },
         [](const WPN_GRADE& g) { return g.splashRadiusInner; }},
    };
    const dsSTRID type("rifle");
    for (const CASE& c : cases) {
        // Each pass ends by going back to grade 0, so this call changes nothing and only fixes the
        // starting point.
        list->GiveWeaponUpgrade(rifle, 0);
        // Changing the grade remakes the weapon, so the pointer from an earlier pass cannot be
        // used again.
        const wpnWEAPON* carried = list->FindSlotWeapon(dsSTRID("back"));
        c.give(*list, 2.5f);
        EXPECT_EQ(list->FindSlotWeapon(dsSTRID("back")), carried) << c.what;   // not made anew
        // The reads below dereference the grade, so a null one ends the test here.
        ASSERT_NE(list->FindCurrentGrade(type), nullptr) << c.what;
        EXPECT_FLOAT_EQ(c.read(*list->FindCurrentGrade(type)), 2.5f) << c.what;
        list->GiveWeaponUpgrade(rifle, 1);
        // Grade 1 was not touched and still has its initial 1.0; returning to grade 0 brings the
        // 2.5 back.
        EXPECT_FLOAT_EQ(c.read(*list->FindCurrentGrade(type)), 1.0f) << c.what;
        list->GiveWeaponUpgrade(rifle, 0);
        EXPECT_FLOAT_EQ(c.read(*list->FindCurrentGrade(type)), 2.5f) << c.what;
    }
    list->GiveExplodeOnCDTUpgrade(rifle, true);
    list->GiveClipUpgrade(rifle, 5.0f);
    // The second call shows that the value is set and not added up: two gifts of 5 still read 5.
    list->GiveClipUpgrade(rifle, 5.0f);
    EXPECT_TRUE(list->FindCurrentGrade(type)->explodeOnCollision);
    EXPECT_FLOAT_EQ(list->FindCurrentGrade(type)->clip, 5.0f);
    // An unknown name builds no state.
    const size_t states = list->GetUpgradeStates().size();
    list->GiveDamageUpgrade(dsSTRING("bazooka"), 3.0f);
    EXPECT_EQ(list->GetUpgradeStates().size(), states);
}

TEST_F(WpnListOps, AThrownWeaponLeavesItsSlotWhetherOrNotItDrops)
{
    struct CASE {
        const char* slot;
        bool draws;   // reached the drop's random draw
    };
    const CASE cases[] = {
        {"back", false},   // no "itemClass"
        {"hip", false},    // its kind has isDrop false
        {"belt", true},
    };
    for (const CASE& c : cases) {
        // A fresh list for each slot, since the pass before has emptied one of its own.
        wpnLIST* list = List();
        ASSERT_NE(list, nullptr);
        // Seeded after the list is built, so only the throw can move the state away from 1234. A
        // changed state means that the drop's random draw was reached.
        m3dSharedRand().state = 1234u;
        list->ThrowWeapon(dsSTRING(c.slot), true);
        EXPECT_EQ(list->FindSlotWeapon(dsSTRID(c.slot)), nullptr) << c.slot;
        EXPECT_EQ(m3dSharedRand().state != 1234u, c.draws) << c.slot;
        // The other slots keep theirs.
        int held = 0;
        for (const WPN_SLOT& slot : list->GetSlots())
            held += slot.weapon.Get() ? 1 : 0;
        // Three weapons were hung and one was thrown, which leaves two.
        EXPECT_EQ(held, 2) << c.slot;
    }
    wpnLIST* list = List();
    ASSERT_NE(list, nullptr);
    list->ThrowWeapon(dsSTRING("right_hand"), false);   // empty: nothing
    list->ThrowWeapon(dsSTRING("nowhere"), false);
    // The reserve gets 20 first, so the zero checked at the end must come from ThrowAllWeapons,
    // which clears the ammunition along with the slots.
    list->GetAmmoStorage()->FindEntry(dsSTRID("bullets"))->amount = 20.0f;
    list->ThrowAllWeapons();
    for (const WPN_SLOT& slot : list->GetSlots())
        EXPECT_EQ(slot.weapon.Get(), nullptr) << slot.name.GetStr();
    EXPECT_FLOAT_EQ(list->GetAmmoStorage()->FindEntry(dsSTRID("bullets"))->amount, 0.0f);
}

TEST_F(WpnListOps, RemovalAndTheSlotQueries)
{
    wpnLIST* list = List();
    ASSERT_NE(list, nullptr);
    // Belt and hip both hold a "heavy" weapon; belt comes back, the earlier of the two in the
    // slots table.
    EXPECT_STREQ(list->GetSlotByWeaponType(dsSTRING("heavy")).CStr(), "belt");
    EXPECT_STREQ(list->GetSlotByWeaponName(dsSTRING("keeper")).CStr(), "hip");
    EXPECT_STREQ(list->GetWeaponTypeBySlot(dsSTRING("hip")).CStr(), "heavy");
    EXPECT_STREQ(list->GetWeaponTypeBySlot(dsSTRING("back")).CStr(), "");   // no wpnlistType
    EXPECT_STREQ(list->GetSlotByWeaponName(dsSTRING("bazooka")).CStr(), "");
    EXPECT_TRUE(list->IsWeaponExist(dsSTRING("heavy_gun")));
    EXPECT_FALSE(list->IsWeaponExist(dsSTRING("dropper")));   // a kind's name is not its type
    // The script call hands out the weapon's entity and not the weapon property itself, hence the
    // comparison with its owner. An empty slot gives a handle that tests false.
    EXPECT_EQ(list->GetWeapon(dsSTRING("back")).GetNative(), list->FindSlotWeapon(dsSTRID("back"))->GetOwner());
    EXPECT_FALSE(list->GetWeapon(dsSTRING("right_hand")));

    // Keeper and dropper are of the same class, yet removal goes by the kind's name: the hip
    // empties and the belt keeps its weapon.
    list->RemoveWeaponByName(dsSTRING("keeper"));
    EXPECT_EQ(list->FindSlotWeapon(dsSTRID("hip")), nullptr);
    EXPECT_STREQ(list->GetSlotByWeaponType(dsSTRING("heavy")).CStr(), "belt");
    list->RemoveWeapon(dsSTRING("belt"), true);
    // Belt held the last "heavy" weapon, so the query now finds no slot and returns an empty
    // string.
    EXPECT_STREQ(list->GetSlotByWeaponType(dsSTRING("heavy")).CStr(), "");
    ASSERT_FALSE(m_events.args.empty());
    list->RemoveWeapon(dsSTRING("nowhere"), false);
    list->GetAmmoStorage()->FindEntry(dsSTRID("bullets"))->amount = 20.0f;
    list->RemoveAllWeapons();
    EXPECT_EQ(list->FindSlotWeapon(dsSTRID("back")), nullptr);
    EXPECT_FLOAT_EQ(list->GetAmmoStorage()->FindEntry(dsSTRID("bullets"))->amount, 0.0f);
}

TEST_F(WpnListOps, StorageAmountsAndTheSlotTag)
{
    wpnLIST* list = List();
    ASSERT_NE(list, nullptr);
    // Points at the storage's own entry, so the checks below see any change the calls make to it.
    wpnAMMO_RESERVE* bullets = list->GetAmmoStorage()->FindEntry(dsSTRID("bullets"));
    bullets->amount = 4.0f;
    // No carried weapon uses the type: the amount stays, the event comes.
    for (const char* type : {"bullets", "arrows"}) {
        // Cleared on each pass so that the count covers one call. "arrows" is not in the
        // ammo_storage table, yet it fires its event just as "bullets" does.
        m_events.Clear();
        list->SetStorageAmmo(dsSTRING(type), 30);
        EXPECT_FLOAT_EQ(bullets->amount, 4.0f) << type;
        EXPECT_EQ(m_events.args.size(), 1u) << type;
    }

    // A new tag attaches every weapon again (each one re-placed).
    struct CASE {
        const char* tag;
        const char* stored;
        size_t placed;
    };
    // The rows run in order on one list, each starting from the tag the row before left. An empty
    // tag stands for "default": it does nothing in the second row, but in the last it replaces
    // "aim" and re-places all three weapons.
    const CASE cases[] = {
        {"default", "default", 0}, {"", "default", 0}, {"aim", "aim", 3}, {"aim", "aim", 0}, {"", "default", 3},
    };
    for (const CASE& c : cases) {
        m_events.Clear();
        list->SetSlotTag(dsSTRING(c.tag));
        EXPECT_STREQ(list->GetSlotTag().GetStr(), c.stored) << c.tag;
        EXPECT_EQ(m_events.args.size(), c.placed) << c.tag;   // wpn_deactivate per weapon
    }
}

}   // namespace
