// The weapon list: reading a class's slots and kinds, the slots after a
// reset, the events it fires, destruction and "self" weapons, upgrade
// grades, weapon and item creation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/wpn_module.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/wpn/wpn_list.h"
#include "tests/wpn/wpn_list_test_support.h"

namespace {

using namespace wpn_test;

// The two slots and three kinds most cases use: a pistol for the holster,
// a rifle for the back, both used in the right hand.
const char kSlots[] = "slots {\n"
                      " holster { objName = \"hip\"\n defaultWpn = \"pistol\" }\n"
                      " right_hand { objName = \"hand\"\n isActive = true }\n"
                      " back { objName = \"spine\" }\n"
                      "}\n";
// Order counts here: pistol is kind 0 and rifle kind 1, the indices that cases pass to
// CreateWeaponOfKind. The rifle's two grades plus its own class make three records, 0 to 2.
const char kKinds[] = "weapons {\n"
                      " pistol { class_name = \"pistol_cls\"\n slotActive = \"right_hand\"\n"
                      "  slotTakeOff = [\"holster\"] }\n"
                      " rifle { class_name = \"rifle_cls\"\n slotActive = \"right_hand\"\n"
                      "  slotTakeOff = [\"back\"]\n grades = [\"rifle_g1\", \"rifle_g2\"] }\n"
                      "}\n";

// Each row reads one class text and checks one kind and one slot in the parameters that result,
// after unknown names and unfitting defaults have been mended.
TEST_F(WpnList, ReadingMendsSlotsKindsAndDefaults)
{
    struct CASE {
        const char* what;
        std::string text;
        const char* kind;         // checked kind
        const char* active;       // its slotActive after reading
        const char* takeOff;      // its take-off slots, joined by ","
        const char* slot;         // checked slot
        const char* defaultWpn;   // its default weapon ("none")
        int upgrade;              // its default upgrade
    };
    // Shared by the rows on default weapons: the rifle is used in "hand" and carried on "back", so
    // those are the two slots it fits.
    const std::string rifle = "weapons {\n rifle { class_name = \"rifle_cls\"\n slotActive = \"hand\"\n"
                              "  slotTakeOff = [\"back\"]\n grades = [\"g1\", \"g2\"] }\n}\n";
    // An active slot accepts as its default only a kind whose slotActive names it; another slot
    // needs to be among the kind's take-off slots. With two grades, a defaultUpgrade of 2 selects
    // the last record, while 3 and -2 both become -1. Many rows write the weapons before the
    // slots, so the mending must not depend on their order in the text.
    const CASE cases[] = {
        {"an unknown active slot becomes the last slot",
         "weapons {\n gun { slotActive = \"tail\" }\n}\nslots {\n a { }\n b { }\n}\n", "gun", "b", "noslot", "a",
         "none", -1},
        {"take-off slots naming only unknown slots become noslot",
         "weapons {\n gun { slotActive = \"a\"\n slotTakeOff = [\"x\", \"y\"] }\n}\nslots {\n a { }\n}\n", "gun", "a",
         "noslot", "a", "none", -1},
        {"a list with noslot keeps its unknown slots",
         "weapons {\n gun { slotActive = \"a\"\n slotTakeOff = [\"x\", \"noslot\"] }\n}\nslots {\n a { }\n}\n", "gun",
         "a", "x,noslot", "a", "none", -1},
        {"unknown take-off slots are dropped",
         "weapons {\n gun { slotActive = \"a\"\n slotTakeOff = [\"x\", \"b\"] }\n}\nslots {\n a { }\n b { }\n}\n",
         "gun", "a", "b", "a", "none", -1},
        {"an upgrade equal to the grades' count is kept",
         rifle + "slots {\n hand { isActive = true\n defaultWpn = \"rifle\"\n defaultUpgrade = 2 }\n back { }\n}\n",
         "rifle", "hand", "back", "hand", "rifle", 2},
        {"one more gives none",
         rifle + "slots {\n hand { isActive = true\n defaultWpn = \"rifle\"\n defaultUpgrade = 3 }\n back { }\n}\n",
         "rifle", "hand", "back", "hand", "rifle", -1},
        {"-2 gives none",
         rifle + "slots {\n hand { isActive = true\n defaultWpn = \"rifle\"\n defaultUpgrade = -2 }\n back { }\n}\n",
         "rifle", "hand", "back", "hand", "rifle", -1},
        {"an active slot refuses a kind used in another slot",
         rifle + "slots {\n hand { isActive = true }\n other { isActive = true\n defaultWpn = \"rifle\" }\n"
                 " back { }\n}\n",
         "rifle", "hand", "back", "other", "none", -1},
        {"a take-off slot takes a kind carried there",
         rifle + "slots {\n hand { isActive = true }\n back { defaultWpn = \"rifle\"\n defaultUpgrade = 1 }\n}\n",
         "rifle", "hand", "back", "back", "rifle", 1},
        {"a take-off slot refuses a kind carried elsewhere",
         rifle + "slots {\n hand { isActive = true }\n back { }\n belt { defaultWpn = \"rifle\" }\n}\n", "rifle",
         "hand", "back", "belt", "none", -1},
        {"predefineSlots sets a fitting default and skips unknown slots",
         rifle + "slots {\n hand { isActive = true }\n back { }\n}\npredefineSlots {\n back = \"rifle\"\n"
                 " nowhere = \"rifle\"\n}\n",
         "rifle", "hand", "back", "back", "rifle", -1},
    };
    for (const CASE& c : cases) {
        // Starts as false, so only a reading that reports success gets past the assertion.
        bool ok = false;
        const WPN_LIST_PARAMS params = Read(c.text, &ok);
        ASSERT_TRUE(ok) << c.what;
        const int32_t kind = params.FindWeapon(dsSTRID(c.kind));
        // A name that is not found gives a negative index. It must be caught here, because the
        // cast to size_t below would turn -1 into a huge index.
        ASSERT_GE(kind, 0) << c.what;
        const WPN_TYPE_DESC& desc = params.weapons[size_t(kind)];
        EXPECT_STREQ(desc.slotActive.GetStr(), c.active) << c.what;
        std::string takeOff;
        // Joins the slots in their order, so ["x", "noslot"] becomes "x,noslot" and one comparison
        // checks both content and order.
        for (const dsSTRID slot : desc.slotTakeOff)
            takeOff += (takeOff.empty() ? "" : ",") + std::string(slot.GetStr());
        EXPECT_EQ(takeOff, c.takeOff) << c.what;
        const int32_t slot = params.FindSlot(dsSTRID(c.slot));
        ASSERT_GE(slot, 0) << c.what;
        const WPN_SLOT_DESC& slotDesc = params.slots[size_t(slot)];
        // The default is stored as an index into the weapons table, with a negative value for
        // none, so it is checked before it is used.
        EXPECT_STREQ(slotDesc.defaultWeapon >= 0 ? params.weapons[size_t(slotDesc.defaultWeapon)].name.GetStr()
                                                 : "none",
                     c.defaultWpn)
            << c.what;
        // -1 means that no upgrade was chosen, which differs from 0, the kind's base record.
        EXPECT_EQ(slotDesc.defaultUpgrade, c.upgrade) << c.what;
    }
}

TEST_F(WpnList, AClassWithoutSlotsIsRefusedAndItsListDoesNotStart)
{
    // Starts as true, so the refusal has to be written by the reading itself.
    bool ok = true;
    Read("weapons {\n gun { class_name = \"pistol_cls\" }\n}\n", &ok);
    EXPECT_FALSE(ok);
    Derive("slotless", "entity", "properties {\n weapons {\n type = \"wpn_list\"\n isNoSync = true\n }\n}\n");
    // A list that cannot start takes its whole entity with it: the start returns null.
    EXPECT_EQ(StartEntity("slotless", "slotless_1"), nullptr);
}

TEST_F(WpnList, TheFirstResetTakesTheFirstSlotALaterOneTheRightHand)
{
    wpnLIST* list = Owner(std::string(kSlots) + kKinds);
    ASSERT_NE(list, nullptr);
    // The first reset: the slot vector was empty, so the table's first slot.
    EXPECT_STREQ(list->GetCurrentSlot().GetStr(), "holster");
    // The holster leads the table, which is why it is current after the first reset although
    // right_hand is the active slot.
    ASSERT_EQ(list->GetSlots().size(), 3u);
    wpnWEAPON* pistol = list->FindSlotWeapon(dsSTRID("holster"));
    ASSERT_NE(pistol, nullptr);
    EXPECT_STREQ(pistol->GetListName().GetStr(), "pistol");
    EXPECT_EQ(pistol->GetWeaponId(), -1);   // not synchronised
    EXPECT_EQ(pistol->GetAmmoStorage(), list->GetAmmoStorage());
    // The current weapon is whatever the current slot holds, here the holster's default pistol.
    EXPECT_EQ(list->GetCurrentWeapon(), pistol);
    // Its entity follows the owner at the slot's node.
    auto* entity = dynamic_cast<entENTITY*>(pistol->GetOwner());
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetFollowLink().GetFollowedEntity(), m_owner);
    // The weapon entity's name is the owner's name followed by the class name: "hero_1" and
    // "pistol_cls".
    EXPECT_STREQ(entity->GetName().CStr(), "hero_1pistol_cls");

    // Drops what the start recorded, so the five events counted below belong to the second reset
    // alone.
    m_events.Clear();
    list->ResetToDefault();
    EXPECT_STREQ(list->GetCurrentSlot().GetStr(), "right_hand");
    EXPECT_EQ(list->GetCurrentWeapon(), nullptr);   // the right hand holds nothing
    wpnWEAPON* fresh = list->FindSlotWeapon(dsSTRID("holster"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, pistol);   // the old one was destroyed, a new one made
    // wpn_deleted (an emptied slot fires nothing), wpn_created,
    // wpn_deactivate (the new pistol), cur_wpn_changed, reset.
    ASSERT_EQ(m_events.args.size(), 5u);
    EXPECT_EQ(m_events.args[0].weapon, pistol);
    EXPECT_EQ(m_events.args[1].weapon, fresh);
    EXPECT_EQ(m_events.args[2].weapon, fresh);
    // The event that reports the new current weapon carries null, because right_hand has become
    // current and is empty.
    EXPECT_EQ(m_events.args[3].weapon, nullptr);
    // The old entity is only queued for termination. No frame has run since the reset, so its
    // flags can still be read.
    EXPECT_TRUE(entity->GetFlags() & iaFLAG_TERM_QUEUED);
}

TEST_F(WpnList, TheListChangedEventListsHeldAndForcedKinds)
{
    // The rifle is named twice to show that it is listed once; "none" adds no row at all.
    wpnLIST* list = Owner(std::string(kSlots) + kKinds + "wpnShowUIForced = [\"rifle\", \"rifle\", \"none\"]\n");
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(m_events.lists.empty());
    // The pistol in its holster, then the unheld forced rifle once, with
    // its first take-off slot and no ammunition.
    const std::vector<WPN_LIST_INFO>& first = m_events.lists.back();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_STREQ(first[0].hudType.GetStr(), "pistol");
    EXPECT_STREQ(first[0].slotName.GetStr(), "holster");
    // A held weapon reports -1 here, while the forced rifle that nobody holds reports 0 further
    // down.
    EXPECT_EQ(first[0].totalAmmo, -1.0f);
    EXPECT_STREQ(first[1].hudType.GetStr(), "rifle");
    EXPECT_STREQ(first[1].slotName.GetStr(), "back");
    EXPECT_EQ(first[1].totalAmmo, 0.0f);
    EXPECT_EQ(first[1].clipAmmo, 0.0f);

    // The rifle held in the right hand: listed once, under its free back
    // slot; the pistol moved to the hand instead is listed under the null id
    // once its only take-off slot is taken.
    wpnWEAPON* rifle = list->CreateWeaponOfKind(1, -1);
    ASSERT_NE(rifle, nullptr);
    // The new rifle belongs to no slot until this call, and the list event goes by the slots.
    list->SetSlotWeapon(list->FindSlotIndex(dsSTRID("right_hand")), rifle);
    list->FireListChanged();
    // Taken as a copy, since firing the next event adds another list to the recorder.
    std::vector<WPN_LIST_INFO> held = m_events.lists.back();
    // Still two rows: the rifle is held now, so being forced adds nothing. It is reported under
    // back, where it would be put away, and not under the hand that holds it.
    ASSERT_EQ(held.size(), 2u);
    EXPECT_STREQ(held[1].hudType.GetStr(), "rifle");
    EXPECT_STREQ(held[1].slotName.GetStr(), "back");
    EXPECT_EQ(held[1].totalAmmo, -1.0f);

    wpnWEAPON* second = list->CreateWeaponOfKind(0, -1);
    // This pistol takes the rifle's place in the hand, so the rifle is unheld again and returns as
    // a forced row. The first pistol still fills the holster, the second one's only take-off slot,
    // which leaves the second without a slot name.
    list->SetSlotWeapon(list->FindSlotIndex(dsSTRID("right_hand")), second);
    list->FireListChanged();
    held = m_events.lists.back();
    ASSERT_EQ(held.size(), 3u);   // holster pistol, hand pistol, forced rifle
    EXPECT_STREQ(held[1].hudType.GetStr(), "pistol");
    EXPECT_TRUE(held[1].slotName.IsEmpty());
}

TEST_F(WpnList, MovesNeedASourceWeaponAndAnEmptyDestination)
{
    wpnLIST* list = Owner(std::string(kSlots) + kKinds);
    ASSERT_NE(list, nullptr);
    wpnWEAPON* pistol = list->FindSlotWeapon(dsSTRID("holster"));
    // The rows share one list and run in order. Only the third moves anything: from then on the
    // pistol is in the hand and the holster is empty.
    const struct {
        const char* from;
        const char* to;
        bool moves;
    } cases[] = {{"right_hand", "back", false},   // nothing to move
                 {"holster", "nowhere", false},   // not a slot
                 {"holster", "right_hand", true},
                 {"back", "right_hand", false}};   // the hand is taken
    for (const auto& c : cases) {
        m_events.Clear();
        list->MoveSlotWeapon(WPN_LIST_EVENT_INFO{dsSTRID(c.from), dsSTRID(c.to), true});
        // A refused move fires no event, so an empty record is enough to tell that nothing moved.
        EXPECT_EQ(!m_events.args.empty(), c.moves) << c.from << " -> " << c.to;
    }
    // The same pointer is found in the new slot: a move carries the weapon over and does not make
    // another.
    EXPECT_EQ(list->FindSlotWeapon(dsSTRID("right_hand")), pistol);
    EXPECT_EQ(list->FindSlotWeapon(dsSTRID("holster")), nullptr);
    // deactivate (emptied holster fires nothing), activate, cur_wpn_changed
    // with the move's flag. The current slot stays the holster: empty now.
    list->MoveSlotWeapon(WPN_LIST_EVENT_INFO{dsSTRID("right_hand"), dsSTRID("holster"), true});
    // Calling back() on an empty record would be undefined, hence the assertion first.
    ASSERT_FALSE(m_events.args.empty());
    EXPECT_TRUE(m_events.args.back().flag);
    EXPECT_EQ(m_events.args.back().weapon, pistol);

    WPN_LIST_EVENT_INFO pair{dsSTRID("holster"), dsSTRID("__active_slot__"), false};
    // The placeholder is replaced in the pair that was passed in. The pistol is back in the
    // holster, so "__active_slot__" becomes right_hand, its slotActive and the only active slot of
    // this table.
    list->ResolveSlotPair(pair);
    EXPECT_STREQ(pair.slotNameTo.GetStr(), "right_hand");
}

TEST_F(WpnList, CyclingAndTheBestTakeOffWeaponFollowTheTableAndThePriority)
{
    // Every weapon starts in its own take-off slot and the hand is empty. The kinds are ordered
    // pistol, rifle, shotgun, and cycling steps through that order.
    const std::string text = std::string("slots {\n holster { defaultWpn = \"pistol\" }\n"
                                         " right_hand { isActive = true }\n back { defaultWpn = \"rifle\" }\n"
                                         " belt { defaultWpn = \"shotgun\" }\n}\n") +
                             "weapons {\n pistol { class_name = \"pistol_cls\"\n slotActive = \"right_hand\"\n"
                             "  slotTakeOff = [\"holster\"] }\n"
                             " rifle { class_name = \"rifle_cls\"\n slotActive = \"right_hand\"\n"
                             "  slotTakeOff = [\"back\"] }\n"
                             " shotgun { class_name = \"shotgun_cls\"\n slotActive = \"right_hand\"\n"
                             "  slotTakeOff = [\"belt\"] }\n}\n";
    wpnLIST* list = Owner(text);
    ASSERT_NE(list, nullptr);
    // The shotgun's priority 7 beats the others' 0.
    EXPECT_STREQ(list->FindBestTakeOffWeapon().GetStr(), "belt");
    // The pistol in the hand: the next kind is the rifle, the previous the
    // shotgun; from an empty hand the first kind is the pistol either way.
    const struct {
        bool pistolInHand;
        // 1 asks for the next kind in the table and -1 for the one before.
        int32_t step;
        // The answer is the slot where the offered weapon hangs, not the weapon's name.
        const char* slot;
    } cases[] = {{false, 1, "holster"}, {false, -1, "holster"}, {true, 1, "back"}, {true, -1, "belt"}};
    // Stepping wraps round: from the pistol, kind 0, a step of -1 leads to kind 2, the shotgun on
    // the belt.
    for (const auto& c : cases) {
        // Moves the pistol only when the hand differs from what the row wants. The first two rows
        // find it empty and move nothing, the third draws the pistol from the holster and the
        // fourth leaves it in the hand.
        if (c.pistolInHand != (list->FindSlotWeapon(dsSTRID("right_hand")) != nullptr))
            list->MoveSlotWeapon(c.pistolInHand
                                     ? WPN_LIST_EVENT_INFO{dsSTRID("holster"), dsSTRID("right_hand"), false}
                                     : WPN_LIST_EVENT_INFO{dsSTRID("right_hand"), dsSTRID("holster"), false});
        const dsSTRID found = list->FindCycledWeaponSlot(dsSTRID("right_hand"), c.step);
        EXPECT_STREQ(found.IsEmpty() ? "" : found.GetStr(), c.slot) << c.pistolInHand << c.step;
    }
    // A slot that is not in the table gives an empty id.
    EXPECT_TRUE(list->FindCycledWeaponSlot(dsSTRID("nowhere"), 1).IsEmpty());
    // A kind used in another active slot is never offered.
    EXPECT_TRUE(list->FindCycledWeaponSlot(dsSTRID("back"), 1).IsEmpty());
}

TEST_F(WpnList, ASelfWeaponSurvivesDestructionButItsSlotEmpties)
{
    // The fists kind has no class_name: its slot is "self", and its weapon is one the owner
    // already has. Both reserves have a maximum, but only the shells have an initial amount.
    const std::string text = "slots {\n self { isActive = true\n defaultWpn = \"fists\" }\n back { }\n}\n"
                             "weapons {\n fists { slotActive = \"self\"\n slotTakeOff = [\"self\"] }\n}\n"
                             "ammo_storage {\n bullets { ammoMax = 50 }\n shells { ammoMax = 8\n"
                             " ammoInitial = 4 }\n}\n";
    // The second argument gives the owner a weapon property of its own, which the list then uses
    // for the "self" slot.
    wpnLIST* list = Owner(text, std::string(" wpn_self {\n type = \"weapon\"\n ") + kMachine + " }\n");
    ASSERT_NE(list, nullptr);
    auto* own = dynamic_cast<wpnWEAPON*>(propFindWeapon(m_owner->GetContainer()));
    ASSERT_NE(own, nullptr);
    // The "self" kind is the owner's own weapon and makes "self" current.
    EXPECT_EQ(list->FindSlotWeapon(dsSTRID("self")), own);
    EXPECT_STREQ(list->GetCurrentSlot().GetStr(), "self");

    // Resetting a hidden owner's list leaves the owner hidden.
    m_owner->Hide();
    list->ResetToDefault();
    EXPECT_TRUE(m_owner->GetEntityFlags() & entFLAG_HIDDEN);
    m_owner->Show();

    // Cleared so that the silence of DestroyWeapon can be seen: for a "self" weapon it fires
    // nothing and leaves the slot filled.
    m_events.Clear();
    list->DestroyWeapon(own);
    EXPECT_TRUE(m_events.args.empty());
    EXPECT_EQ(list->FindSlotWeapon(dsSTRID("self")), own);
    // Clearing the slot does let go of the weapon, but its entity is the list's owner itself.
    // Queuing that for termination would remove the hero along with the fists, so the flag must
    // stay unset.
    list->ClearSlot(list->FindSlotIndex(dsSTRID("self")));
    EXPECT_EQ(list->FindSlotWeapon(dsSTRID("self")), nullptr);
    EXPECT_FALSE(own->GetOwner()->GetFlags() & iaFLAG_TERM_QUEUED);
    list->ClearSlot(99);   // outside the slots: nothing

    // Every reserve is emptied when the list terminates, whatever its maximum.
    wpnAMMO_STORAGE* storage = list->GetAmmoStorage();
    ASSERT_NE(storage, nullptr);
    ASSERT_EQ(storage->GetCount(), 2);
    // Both reserves hold something before the list ends, 30 and 4, so the zeros read afterwards
    // are the work of Term.
    storage->FindEntry(dsSTRID("bullets"))->amount = 30.0f;
    storage->FindEntry(dsSTRID("shells"))->amount = 4.0f;
    // The extra reference keeps the storage alive past the list's end so that its amounts can
    // still be read; the Release below balances it.
    storage->AddRef();
    list->Term();
    for (int32_t i = 0; i < storage->GetCount(); ++i)
        EXPECT_EQ(storage->GetEntry(i)->amount, 0.0f);
    storage->Release();
}

TEST_F(WpnList, GradesAreFoundOnlyOnceBuiltAndOnlyInAFullList)
{
    wpnLIST* list = Owner(std::string(kSlots) + kKinds);
    ASSERT_NE(list, nullptr);
    // The reset created only a pistol, so the rifle has no upgrade state yet and the lookup gives
    // null instead of a default grade.
    EXPECT_EQ(list->FindCurrentGrade(dsSTRID("rifle")), nullptr);   // never upgraded
    EXPECT_EQ(wpnFindCurrentGrade(m_owner, dsSTRID("rifle")), nullptr);

    // The grade argument: -1, negative or beyond the records keeps the
    // current grade; 0 .. 2 set it.
    const struct {
        int32_t grade;
        const char* className;
    } cases[] = {{2, "rifle_g2"},  {-1, "rifle_g2"}, {-5, "rifle_g2"}, {3, "rifle_g2"},
                 {0, "rifle_cls"}, {1, "rifle_g1"},  {7, "rifle_g1"}};
    // The rows build on each other, because a grade once set stays current. 2 selects rifle_g2 and
    // -1, -5 and 3 keep it; 0 goes back to rifle_cls; 1 selects rifle_g1, which 7 then leaves in
    // place.
    for (const auto& c : cases) {
        wpnWEAPON* rifle = list->CreateWeaponOfKind(1, c.grade);
        ASSERT_NE(rifle, nullptr) << c.grade;
        auto* entity = dynamic_cast<entENTITY*>(rifle->GetOwner());
        EXPECT_STREQ(entity->GetCreatedClassName().CStr(), c.className) << c.grade;
        EXPECT_TRUE(entity->GetInstance()->GetFlags() & 0x8000u);
    }
    // The last valid grade asked for was 1, so its record is the one found, with the values it has
    // before any modifier is given: 1 for damage and -1 for the clip.
    const WPN_GRADE* grade = wpnFindCurrentGrade(m_owner, dsSTRID("rifle"));
    ASSERT_NE(grade, nullptr);
    EXPECT_STREQ(grade->className.CStr(), "rifle_g1");
    EXPECT_EQ(grade->damage, 1.0f);
    EXPECT_EQ(grade->clip, -1.0f);
    EXPECT_FALSE(grade->explodeOnCollision);
    // One state belongs to the pistol and one to the rifle. Creating seven rifles built only one
    // between them.
    EXPECT_EQ(list->GetUpgradeStates().size(), 2u);   // the reset made the pistol's

    // A machine holding only replicas has no grades for anything.
    Derive("remote_hero", "entity",
           "properties {\n weapons {\n type = \"wpn_list_mp\"\n" + std::string(kSlots) + kKinds + " }\n}\n");
    entENTITY* remote = StartEntity("remote_hero", "remote_1");
    ASSERT_NE(remote, nullptr);
    // The replica's list is found as a list base but not as a full list. Grades are looked up
    // through the full list, so the result is null although the class text names the rifle's
    // grades.
    EXPECT_NE(propFindWpnListBase(remote->GetContainer()), nullptr);
    EXPECT_EQ(wpnFindList(remote), nullptr);
    EXPECT_EQ(wpnFindCurrentGrade(remote, dsSTRID("rifle")), nullptr);
}

TEST_F(WpnList, TheDamageCodeReadsItemIdsAndGradesThroughTheList)
{
    wpnLIST* list = Owner(std::string(kSlots) + kKinds);
    ASSERT_NE(list, nullptr);
    // The lookup returns the list's wpnLIST_ITEMS base, whose address may differ from that of the
    // list object; the cast yields the matching pointer.
    EXPECT_EQ(wpnFindListItems(m_owner), static_cast<wpnLIST_ITEMS*>(list));
    wpnWEAPON* pistol = list->FindSlotWeapon(dsSTRID("holster"));
    ASSERT_NE(pistol, nullptr);
    auto* pistolEntity = dynamic_cast<entENTITY*>(pistol->GetOwner());
    EXPECT_EQ(list->GetItemId(pistolEntity), -1);   // not synchronised: no id
    // Sets by hand the id that this unsynchronised weapon lacks. From here 7 leads from the entity
    // to the id and back.
    pistol->SetWeaponId(7);
    EXPECT_EQ(list->GetItemId(pistolEntity), 7);
    // The owner is an entity but not one of the list's weapons, so it has no item id either.
    EXPECT_EQ(list->GetItemId(m_owner), -1);
    EXPECT_EQ(list->GetItemById(7), pistolEntity);
    EXPECT_EQ(list->GetItemById(8), nullptr);
    // -1 is the answer for "no id", and asking for it finds no entity.
    EXPECT_EQ(list->GetItemById(-1), nullptr);

    // Where wpnFindCurrentGrade gives null, this lookup gives a grade by value with a factor of 1,
    // so its callers need no null check.
    EXPECT_EQ(wpnFindGrade(m_owner, dsSTRID("rifle")).incSplashRadius, 1.0f);   // no grade yet
    list->GiveSplashRadiusUpgrade(dsSTRING("rifle"), 0.5f, 2.0f);
    // Looked up again because the earlier result was a value and does not follow later changes.
    // The inner radius is the first argument, 0.5, and the outer the second, 2.0; the spread was
    // not given and stays 1.
    const wpnGRADE grade = wpnFindGrade(m_owner, dsSTRID("rifle"));
    EXPECT_EQ(grade.incSplashRadiusInner, 0.5f);
    EXPECT_EQ(grade.incSplashRadius, 2.0f);
    EXPECT_EQ(grade.spread, 1.0f);
}

TEST_F(WpnList, AClassThatCannotBeMadeStopsBeingADefault)
{
    // The class name "-" cannot be made into an entity. The kind fits both slots, so both defaults
    // survive the reading and fail only when the reset tries to create them.
    const std::string text = "slots {\n right_hand { isActive = true\n defaultWpn = \"ghost\" }\n"
                             " back { defaultWpn = \"ghost\" }\n}\n"
                             "weapons {\n ghost { class_name = \"-\"\n slotActive = \"right_hand\"\n"
                             "  slotTakeOff = [\"back\"] }\n}\n";
    wpnLIST* list = Owner(text);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->FindSlotWeapon(dsSTRID("right_hand")), nullptr);
    // The failed creation writes -1 into the list's parameters, so neither slot has a default left
    // for a later reset.
    for (const WPN_SLOT_DESC& slot : list->GetParams().slots)
        EXPECT_EQ(slot.defaultWeapon, -1) << slot.name.GetStr();
    // The kind itself stays in the table. Asking for it directly still gives null, as does an
    // index past the table's end.
    EXPECT_EQ(list->CreateWeaponOfKind(0, -1), nullptr);
    EXPECT_EQ(list->CreateWeaponOfKind(5, -1), nullptr);   // no such kind
}

TEST_F(WpnList, AWeaponMadeForAnOwnerWithoutABodyHearsItsClassSuspensionHandler)
{
    // The script class counts its OnFarmRestore events in "told", so each weapon shows whether it
    // heard the handler.
    Template("told_gun_tpl");
    Derive("told_gun", "entity",
           WeaponClass("told_gun", "pistol") +
               "#ssl_begin\nvar told : int\noverride event OnFarmRestore\n  told := told + 1\nend\n#ssl_end\n");
    // The slot has no default weapon, so the list makes no weapon of this class before the test
    // does.
    const std::string text = "slots {\n right_hand { isActive = true }\n}\n"
                             "weapons {\n gun { class_name = \"told_gun\"\n slotActive = \"right_hand\" }\n}\n";
    wpnLIST* list = Owner(text);
    ASSERT_NE(list, nullptr);
    // The class names one of its events as that handler.
    BRAND_ENTRY* entry = iaGetActorBrand()->FindDesc("told_gun");
    ASSERT_NE(entry, nullptr);
    // The class's handlers are set on its prototype, seen here as an iactor.
    auto* desc = dynamic_cast<iactor*>(entry->prototype.Get());
    ASSERT_NE(desc, nullptr);
    // Made only to look up the index of OnFarmRestore in its script class. The handler is not set
    // at this point, so this weapon plays no part in the counts.
    wpnWEAPON* first = list->CreateWeaponOfKind(0, -1);
    ASSERT_NE(first, nullptr);
    auto* firstEntity = dynamic_cast<entENTITY*>(first->GetOwner());
    ASSERT_NE(firstEntity, nullptr);
    const int32_t member = firstEntity->GetSslObj().GetClass().FindMember(dsSTRID("OnFarmRestore"));
    ASSERT_GE(member, 0);
    // Set on the prototype and not on one entity, so weapons created from the class after this use
    // it.
    desc->SetHandler(iaHANDLER_SUSPEND_BIT_SET, member);
    // Kept so that the owner can have its instance back once the last pass has taken it away.
    objINSTANCE* body = m_owner->GetInstance();
    struct CASE {
        const char* owner;
        int told;
    };
    // The shown owner has to come first, because no later pass shows it again. Only that pass
    // expects silence; a hidden owner or one without an instance makes the new weapon hear the
    // event once.
    for (const CASE& c : {CASE{"shown", 0}, CASE{"hidden", 1}, CASE{"without an instance", 1}}) {
        // Adds the owner's state to any failure message of the pass, including those of the
        // assertions.
        SCOPED_TRACE(c.owner);
        if (std::string(c.owner) == "hidden")
            m_owner->Hide();
        if (std::string(c.owner) == "without an instance")
            m_owner->SetInstance(nullptr);
        wpnWEAPON* weapon = list->CreateWeaponOfKind(0, -1);
        ASSERT_NE(weapon, nullptr);
        auto* entity = dynamic_cast<entENTITY*>(weapon->GetOwner());
        ASSERT_NE(entity, nullptr);
        // Every pass reads a new weapon whose counter starts at 0, so 1 means one event for that
        // weapon and not a running total.
        EXPECT_EQ(IntVar(*entity, "told"), c.told);
    }
    m_owner->SetInstance(body);
    // -1 takes the handler off the prototype again, so the class ends the test without one.
    desc->SetHandler(iaHANDLER_SUSPEND_BIT_SET, -1);
}

TEST_F(WpnList, AnItemIsAnEntityOfItsClassNamedAfterItWithItsAmmunition)
{
    // SetAmmo stores its argument in a variable of the item's script, which is where the 17 passed
    // at creation can be read back.
    Derive("item_cls", "entity",
           "nameTpl = \"item_cls_tpl\"\n#ssl_begin\nvar ammo : int\nfunc SetAmmo(a : int)\n  ammo := a\nend\n"
           "#ssl_end\n");
    m3dMATR transform;
    transform.SetPosEulerScale(1.0f, 2.0f, 3.0f, 0.0f, 90.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    entENTITY* item = wpnCreateWeaponItem(transform, dsSTRING("item_cls"), 17, nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->GetCreatedClassName().CStr(), "item_cls");
    // The instance is named after the class with "_itm" added, so item_cls becomes item_cls_itm.
    EXPECT_STREQ(item->GetInstance()->GetName().CStr(), "item_cls_itm");
    EXPECT_EQ(IntVar(*item, "ammo"), 17);
    // Neither "-" nor a name that no class has makes an item; both give null.
    EXPECT_EQ(wpnCreateWeaponItem(transform, dsSTRING("-"), 1, nullptr), nullptr);
    EXPECT_EQ(wpnCreateWeaponItem(transform, dsSTRING("no_such_class"), 1, nullptr), nullptr);
}

TEST_F(WpnList, AnEntityWithoutAWeaponIsRemovedAgain)
{
    // The box is a plain entity class without a weapon property, so it can be created but yields
    // nothing for a slot to hold.
    Template("box_tpl");
    Derive("box", "entity", "nameTpl = \"box_tpl\"\n");
    const std::string text = "slots {\n right_hand { isActive = true }\n}\n"
                             "weapons {\n box { class_name = \"box\"\n slotActive = \"right_hand\" }\n}\n";
    wpnLIST* list = Owner(text);
    ASSERT_NE(list, nullptr);
    // Taken after the owner and its list exist, so the difference below comes from the box alone.
    const int32_t before = m_scene->GetInstanceCount();
    EXPECT_EQ(list->CreateWeaponOfKind(0, -1), nullptr);
    // The entity has to exist before it can be searched for a weapon. The call returns null, yet
    // the box still counts as an instance, because its removal waits for the frames run below.
    EXPECT_EQ(m_scene->GetInstanceCount(), before + 1);
    RunFrame();
    RunFrame();
    // After the two frames the count is back where it was, so a failed creation leaves nothing in
    // the scene.
    EXPECT_EQ(m_scene->GetInstanceCount(), before);
}

// The weapon lists' registration and the weapon module, as the shared
// gameplay registration runs them.
class WpnListRegistration : public entity_test::EntityTest {};

TEST_F(WpnListRegistration, TheListsAndTheWeaponModuleRegisterTheirClasses)
{
    // Asserted and not just expected: if either of these fails, the test ends before it tries the
    // weapon registrations.
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterFsm());
    EXPECT_TRUE(wpnRegisterListClasses());
    EXPECT_TRUE(wpnRegisterWeaponModule());
    // The weapon property and the three list classes must be found by the names that class texts
    // use as a type.
    for (const char* name : {"weapon", "wpn_list_base", "wpn_list", "wpn_list_mp"})
        EXPECT_NE(propGetBrand()->FindDesc(name), nullptr) << name;
    EXPECT_FALSE(propGetKindMask(propKIND_WPN_LIST).IsEmpty());
    // The full list's kind contains the base list's kind, so a full list also counts as a list
    // base.
    EXPECT_TRUE(propGetKindMask(propKIND_WPN_LIST).Includes(propGetKindMask(propKIND_WPN_LIST_BASE)));
    // Takes back the module's registration before the test ends.
    wpnUnregisterWeaponModule();
}

}   // namespace
