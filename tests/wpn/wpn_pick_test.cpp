// Weapon pick-up: where a picked weapon goes and which carried weapons
// move or are thrown; ammunition pick-up; creation of a carried kind; the
// developer commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/attack/atk_desc.h"
#include "engine/ds/ds_event.h"
#include "engine/online/gs_player_list.h"
#include "tests/wpn/wpn_list_test_support.h"

namespace {

using namespace wpn_test;

// A right hand with three places on the body. The launcher lives in the
// hand only; the smg and the rifle share the back, the shotgun fits the
// back and the belt.
const char kPickList[] = "slots {\n"
                         " right_hand { objName = \"hand\"\n isActive = true }\n"
                         " holster { objName = \"hip\" }\n"
                         " back { objName = \"spine\" }\n"
                         " belt { objName = \"waist\" }\n"
                         "}\n"
                         "weapons {\n"
                         " pistol { class_name = \"pistol_cls\"\n slotActive = \"right_hand\"\n"
                         "  slotTakeOff = [\"holster\"] }\n"
                         " rifle { class_name = \"rifle_cls\"\n slotActive = \"right_hand\"\n"
                         "  slotTakeOff = [\"back\"]\n grades = [\"rifle_g1\", \"rifle_g2\"] }\n"
                         " smg { class_name = \"smg_cls\"\n slotActive = \"right_hand\"\n"
                         "  slotTakeOff = [\"back\"] }\n"
                         " shotgun { class_name = \"shotgun_cls\"\n slotActive = \"right_hand\"\n"
                         "  slotTakeOff = [\"back\", \"belt\"] }\n"
                         " launcher { class_name = \"launcher_cls\"\n slotActive = \"right_hand\"\n"
                         "  slotTakeOff = [\"noslot\"] }\n"
                         "}\n"
                         "ammo_storage {\n bullets { ammoMax = 50\n ammoInitial = 10 }\n"
                         " shells { ammoMax = 8.5 }\n}\n";

const char* const kSlotOrder[] = {"right_hand", "holster", "back", "belt"};

class WpnPick : public WpnList {
protected:
    void SetUp() override
    {
        WpnList::SetUp();
        for (const char* cls : {"smg_cls", "launcher_cls"})
            Template((std::string(cls) + "_tpl").c_str());
        Derive("smg_cls", "entity", WeaponClass("smg_cls", "smg"));
        Derive("launcher_cls", "entity", WeaponClass("launcher_cls", "launcher"));
    }

    // A fresh list holding "SLOT=KIND ..." (no defaults).
    wpnLIST* Holding(const std::string& layout)
    {
        wpnLIST* list = Owner(kPickList, "", ("hero" + std::to_string(++m_heroes)).c_str());
        if (!list)
            return nullptr;
        size_t at = 0;
        while (at < layout.size()) {
            size_t end = layout.find(' ', at);
            if (end == std::string::npos)
                end = layout.size();
            const std::string entry = layout.substr(at, end - at);
            const size_t eq = entry.find('=');
            if (eq != std::string::npos) {
                const int32_t slot = list->FindSlotIndex(dsSTRID(entry.substr(0, eq).c_str()));
                const int32_t kind = list->GetParams().FindWeapon(dsSTRID(entry.substr(eq + 1).c_str()));
                list->SetSlotWeapon(slot, list->CreateWeaponOfKind(kind, -1));
            }
            at = end + 1;
        }
        return list;
    }

    // "SLOT=KIND ..." of the slots that hold a weapon, in kSlotOrder.
    static std::string Layout(const wpnLIST& list)
    {
        std::string out;
        for (const char* slot : kSlotOrder)
            if (const wpnWEAPON* weapon = list.FindSlotWeapon(dsSTRID(slot)))
                out += (out.empty() ? "" : " ") + std::string(slot) + "=" + weapon->GetListName().GetStr();
        return out;
    }

    static dsVECTOR_PARAM_LIST::REF Pick(const char* type, bool intoActive)
    {
        dsVECTOR_PARAM_LIST::REF params = dsVECTOR_PARAM_LIST::REF::Create();
        params->Add(dsSTRID("type"), dsDATA::FromString(dsSTRING(type)));
        params->AddBool(dsSTRID("isPickInActiveSlot"), intoActive);
        return params;
    }

    int m_heroes = 0;
};

TEST_F(WpnPick, APickedWeaponFindsItsSlotAndDisplacesWhatMustGo)
{
    struct CASE {
        const char* what;
        const char* before;
        const char* pick;
        bool intoActive;
        const char* after;
        bool canPickAuto;         // IsCanPickWeaponAuto before the pick
        const char* wouldThrow;   // the kind GetWeaponPickSlot names ("" none)
    };
    const CASE cases[] = {
        {"a noslot pick moves the weapon in use to its free take-off slot", "right_hand=pistol", "launcher", false,
         "right_hand=launcher holster=pistol", true, ""},
        {"a noslot pick throws the weapon in use that has nowhere to go", "right_hand=pistol holster=pistol",
         "launcher", false, "right_hand=launcher holster=pistol", false, "pistol"},
        {"a pick into a take-off slot throws a noslot weapon in use", "right_hand=launcher", "rifle", false,
         "back=rifle", false, "launcher"},
        {"the only take-off slot's weapon with nowhere else to go is thrown", "right_hand=pistol back=rifle", "smg",
         false, "right_hand=pistol back=smg", false, "rifle"},
        {"so it is when the new weapon goes to the active slot", "back=rifle", "smg", true, "right_hand=smg", false,
         "rifle"},
        {"the weapon in use goes home when the pick takes the hand", "right_hand=pistol", "rifle", true,
         "right_hand=rifle holster=pistol", true, ""},
        {"a pick beside the weapon in use leaves it in the hand", "right_hand=pistol", "rifle", false,
         "right_hand=pistol back=rifle", true, ""},
        {"a weapon in the new kind's slot moves to another of its own", "right_hand=pistol back=shotgun", "rifle",
         false, "right_hand=pistol back=rifle belt=shotgun", true, ""},
        {"an empty hand takes the pick, its home still made free", "back=shotgun", "rifle", false,
         "right_hand=rifle belt=shotgun", true, ""},
        {"the weapon in use gives up its home to the pick and is thrown", "right_hand=rifle", "smg", false, "back=smg",
         false, "rifle"},
    };
    for (const CASE& c : cases) {
        wpnLIST* list = Holding(c.before);
        ASSERT_NE(list, nullptr) << c.what;
        ASSERT_EQ(Layout(*list), c.before) << c.what;
        EXPECT_EQ(list->IsCanPickWeaponAuto(dsSTRING(c.pick)), c.canPickAuto) << c.what;
        const sslOBJ_REF thrown = list->GetWeaponPickSlot(dsSTRING(c.pick), c.intoActive);
        const wpnLIST::PICK_PLAN probe{dsSTRID(c.pick), c.intoActive, {}, {}};
        wpnLIST::PICK_PLAN plan = probe;
        list->PlanPick(plan);
        if (*c.wouldThrow) {
            ASSERT_FALSE(plan.throwList.empty()) << c.what;
            const wpnWEAPON* victim = list->GetSlotWeapon(plan.throwList.front());
            ASSERT_NE(victim, nullptr) << c.what;
            EXPECT_STREQ(victim->GetListName().GetStr(), c.wouldThrow) << c.what;
            ASSERT_TRUE(thrown) << c.what;
            EXPECT_EQ(thrown.GetNative(), victim->GetOwner()) << c.what;
        } else {
            EXPECT_TRUE(plan.throwList.empty()) << c.what;
            EXPECT_FALSE(thrown) << c.what;
        }
        m_events.Clear();
        list->DoPickWeapon(Pick(c.pick, c.intoActive));
        EXPECT_EQ(Layout(*list), c.after) << c.what;
        // The last events: the list changed, then the current weapon.
        ASSERT_FALSE(m_events.lists.empty()) << c.what;
        ASSERT_FALSE(m_events.args.empty()) << c.what;
        EXPECT_EQ(m_events.args.back().weapon, list->GetCurrentWeapon()) << c.what;
    }
}

TEST_F(WpnPick, AnAutomaticPickRefusesACarriedKindAndUnknownNames)
{
    wpnLIST* list = Holding("holster=pistol");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->IsCanPickWeaponAuto(dsSTRING("pistol")));   // its wpnType is carried
    EXPECT_FALSE(list->IsCanPickWeaponAuto(dsSTRING("bazooka")));
    EXPECT_FALSE(list->GetWeaponPickSlot(dsSTRING("bazooka"), true));
    // An unknown or empty type picks nothing, and so does a missing list.
    list->DoPickWeapon(Pick("bazooka", true));
    list->DoPickWeapon(Pick("", true));
    list->DoPickWeapon(dsVECTOR_PARAM_LIST::REF());
    EXPECT_EQ(Layout(*list), "holster=pistol");
}

TEST_F(WpnPick, CreatingACarriedKindOnlyMovesIt)
{
    wpnLIST* list = Holding("holster=pistol right_hand=rifle");
    ASSERT_NE(list, nullptr);
    wpnWEAPON* pistol = list->FindSlotWeapon(dsSTRID("holster"));
    int created = 0;
    list->Subscribe(
        wpnListEventId("wpn_created"), [](void* n, void*) { ++*static_cast<int*>(n); }, &created);
    // Into the hand: the rifle in use goes to its own free slot first.
    list->CreateWeapon(dsSTRING("pistol"), true, false);
    EXPECT_EQ(Layout(*list), "right_hand=pistol back=rifle");
    EXPECT_EQ(list->FindSlotWeapon(dsSTRID("right_hand")), pistol);
    // Already in its active slot: nothing.
    list->CreateWeapon(dsSTRING("pistol"), true, false);
    EXPECT_EQ(Layout(*list), "right_hand=pistol back=rifle");
    // Out of the hand, to its free take-off slot.
    list->CreateWeapon(dsSTRING("pistol"), false, false);
    EXPECT_EQ(Layout(*list), "holster=pistol back=rifle");
    EXPECT_EQ(list->FindSlotWeapon(dsSTRID("holster")), pistol);
    EXPECT_EQ(created, 0);

    // A weapon in use with no free slot of its own is not lost to make room.
    wpnLIST* full = Holding("holster=pistol right_hand=rifle back=smg");
    ASSERT_NE(full, nullptr);
    full->CreateWeapon(dsSTRING("pistol"), true, false);
    EXPECT_EQ(Layout(*full), "right_hand=rifle holster=pistol back=smg");

    // A new kind: a competitor is destroyed without a throw, or thrown.
    for (const bool throwIt : {false, true}) {
        wpnLIST* crowded = Holding("back=rifle");
        ASSERT_NE(crowded, nullptr);
        crowded->CreateWeapon(dsSTRING("smg"), false, throwIt);
        EXPECT_EQ(Layout(*crowded), "right_hand=smg") << throwIt;
    }
}

TEST_F(WpnPick, PickedAmmunitionFillsTheStorageWithinItsRoom)
{
    wpnLIST* list = Holding("");
    ASSERT_NE(list, nullptr);
    wpnAMMO_RESERVE* bullets = list->GetAmmoStorage()->FindEntry(dsSTRID("bullets"));
    wpnAMMO_RESERVE* shells = list->GetAmmoStorage()->FindEntry(dsSTRID("shells"));
    ASSERT_NE(bullets, nullptr);
    ASSERT_NE(shells, nullptr);
    struct CASE {
        const char* what;
        const char* type;
        float held;
        int amount;
        int check;      // DoPickAmmoCheck before the pick
        bool canPick;   // IsCanPickAmmo before the pick
        float after;    // the reserve after DoPickAmmo
    };
    const CASE cases[] = {
        {"within the room", "bullets", 10.0f, 15, 15, true, 25.0f},
        {"above it: the room, the reserve full", "bullets", 40.0f, 30, 10, true, 50.0f},
        {"a full reserve", "bullets", 50.0f, 5, 0, false, 50.0f},
        {"an empty reserve", "bullets", 0.0f, 7, 7, true, 7.0f},
        {"a negative amount takes nothing away", "bullets", 20.0f, -5, -5, true, 20.0f},
        {"the room's integer part", "shells", 2.0f, 100, 6, true, 8.5f},
    };
    for (const CASE& c : cases) {
        wpnAMMO_RESERVE* reserve = list->GetAmmoStorage()->FindEntry(dsSTRID(c.type));
        reserve->amount = c.held;
        EXPECT_EQ(list->DoPickAmmoCheck(dsSTRING(c.type), c.amount), c.check) << c.what;
        EXPECT_EQ(list->IsCanPickAmmo(dsSTRING(c.type)), c.canPick) << c.what;
        m_events.Clear();
        list->DoPickAmmo(dsSTRING(c.type), c.amount);
        EXPECT_FLOAT_EQ(reserve->amount, c.after) << c.what;
        EXPECT_EQ(m_events.args.size(), c.amount < 0 ? 0u : 1u) << c.what;   // cur_ammo_changed
    }
    EXPECT_EQ(list->DoPickAmmoCheck(dsSTRING("arrows"), 5), 0);
    EXPECT_FALSE(list->IsCanPickAmmo(dsSTRING("arrows")));
    m_events.Clear();
    list->DoPickAmmo(dsSTRING("arrows"), 5);
    EXPECT_EQ(m_events.args.size(), 1u);
}

// A gun whose one attack draws on a clip of 6 "bullets" (reserve at most
// 50, 10 at the start), carried in the holster or the hand.
const char kClipList[] = "slots {\n right_hand { objName = \"hand\"\n isActive = true }\n"
                         " holster { objName = \"hip\" }\n}\n"
                         "weapons {\n gun { class_name = \"gun_cls\"\n slotActive = \"right_hand\"\n"
                         "  slotTakeOff = [\"holster\"] }\n}\n"
                         "ammo_storage {\n bullets { ammoMax = 50\n ammoInitial = 10 }\n}\n";

class WpnPickClips : public WpnPick {
protected:
    void SetUp() override
    {
        WpnPick::SetUp();
        ASSERT_TRUE(atkRegisterAttacks());
        Template("gun_cls_tpl");
        Derive("gun_cls", "entity",
               WeaponClass("gun_cls", "gun", 0,
                           "itemClass = \"gun_item\"\nshooter {\n attack_1 { clip = \"clip_1\" }\n"
                           " clip_1 { ammoClipMax = 6\n ammoType = \"bullets\" }\n }\n"));
        m_list = Owner(kClipList, "", "clip_hero");
        ASSERT_NE(m_list, nullptr);
        m_bullets = m_list->GetAmmoStorage()->FindEntry(dsSTRID("bullets"));
        ASSERT_NE(m_bullets, nullptr);
    }
    void TearDown() override
    {
        atkUnregisterAttacks();
        WpnPick::TearDown();
    }
    wpnCLIP* GunClip(const char* slot) const
    {
        const wpnWEAPON* gun = m_list->FindSlotWeapon(dsSTRID(slot));
        return gun ? gun->GetClip(0) : nullptr;
    }

    wpnLIST* m_list = nullptr;
    wpnAMMO_RESERVE* m_bullets = nullptr;
};

TEST_F(WpnPickClips, APickedWeaponsRoundsGoThroughItsClipAndReserve)
{
    m_bullets->amount = 2.0f;
    dsVECTOR_PARAM_LIST::REF params = Pick("gun", true);
    params->AddInt(dsSTRID("ammo"), 9);
    m_list->DoPickWeapon(params);
    wpnCLIP* clip = GunClip("right_hand");
    EXPECT_EQ(Layout(*m_list), "right_hand=gun");
    ASSERT_NE(clip, nullptr);
    // Made: the clip reloads the 2 of the reserve; the pick puts them back,
    // takes 9 (6 in the clip, 3 to the reserve) and reloads (already full).
    EXPECT_EQ(clip->ammo, 6.0f);
    EXPECT_EQ(m_bullets->amount, 5.0f);
}

TEST_F(WpnPickClips, CreatedWeaponsFillFromReservesAtTheirInitialAmounts)
{
    m_bullets->amount = 0.0f;
    m_list->CreateWeapon(dsSTRING("gun"), true, false);
    wpnCLIP* clip = GunClip("right_hand");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->ammo, 6.0f);
    EXPECT_EQ(m_bullets->amount, 4.0f);   // 10 at the start, 6 into the clip

    // The first rounds of an empty reserve reload empty clips carried in
    // take-off slots, not those in the hand.
    clip->ammo = 0.0f;
    m_bullets->amount = 0.0f;
    m_list->DoPickAmmo(dsSTRING("bullets"), 4);
    EXPECT_EQ(clip->ammo, 0.0f);
    EXPECT_EQ(m_bullets->amount, 4.0f);
    m_list->CreateWeapon(dsSTRING("gun"), false, false);   // to the holster
    ASSERT_EQ(GunClip("holster"), clip);
    m_bullets->amount = 0.0f;
    m_list->DoPickAmmo(dsSTRING("bullets"), 4);
    EXPECT_EQ(clip->ammo, 4.0f);
    EXPECT_EQ(m_bullets->amount, 0.0f);
}

TEST_F(WpnPickClips, StorageAmountsClipUpgradesAndThrownClips)
{
    // A type no carried weapon uses is not set.
    m_list->SetStorageAmmo(dsSTRING("bullets"), 30);
    EXPECT_EQ(m_bullets->amount, 0.0f);
    m_list->CreateWeapon(dsSTRING("gun"), true, false);
    wpnCLIP* clip = GunClip("right_hand");
    ASSERT_NE(clip, nullptr);
    const struct {
        int amount;
        float stored;
    } cases[] = {{30, 30.0f}, {70, 50.0f}, {-4, 0.0f}};
    for (const auto& c : cases) {
        m_list->SetStorageAmmo(dsSTRING("bullets"), c.amount);
        EXPECT_EQ(m_bullets->amount, c.stored) << c.amount;
    }

    // A clip upgrade grows the clip and reloads it from the reserve.
    m_bullets->amount = 5.0f;
    clip->ammo = 6.0f;
    m_events.Clear();
    m_list->GiveClipUpgrade(dsSTRING("gun"), 2.0f);
    EXPECT_EQ(clip->capacity, 8.0f);
    EXPECT_EQ(clip->ammo, 8.0f);
    EXPECT_EQ(m_bullets->amount, 3.0f);
    EXPECT_EQ(m_events.args.size(), 1u);   // cur_ammo_changed once

    // Thrown without keeping the clip: its rounds go back to the reserve.
    clip->ammo = 5.5f;
    dsREF_PTR<wpnCLIP> held(clip);
    m_list->ThrowFromSlot(dsSTRID("right_hand"), false, false);
    EXPECT_EQ(clip->ammo, 0.0f);
    EXPECT_EQ(m_bullets->amount, 8.0f);
    EXPECT_EQ(m_list->FindSlotWeapon(dsSTRID("right_hand")), nullptr);
}

int gAmmoShown = 0;
void CountAmmoShown(const dsEVENT*) { ++gAmmoShown; }

// A reload by a local player shows the reloaded type on the weapons of its
// list that draw it; anyone else's reload shows nothing.
TEST_F(WpnPickClips, AReloadByALocalPlayerShowsTheTypeOnItsListsWeapons)
{
    ASSERT_TRUE(dsEVENT_MGR::Create());
    ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText("uiAmmoChanged"), CountAmmoShown, 0));
    m_list->CreateWeapon(dsSTRING("gun"), true, false);
    wpnWEAPON* gun = m_list->FindSlotWeapon(dsSTRID("right_hand"));
    ASSERT_NE(gun, nullptr);
    gun->SetHolder(m_owner);

    gAmmoShown = 0;
    gun->SendWpnCmd("reload", 0);
    EXPECT_EQ(gAmmoShown, 0);   // not a player

    gsGetPlayerList().AddEntity(m_owner, sslOBJ_REF(), true);
    gun->SendWpnCmd("reload", 0);
    EXPECT_EQ(gAmmoShown, 1);
    gsGetPlayerList().Clear();
    dsEVENT_MGR::Destroy();
}

TEST_F(WpnPick, TheDeveloperCommandsReplaceAndRestockTheSlotWeapon)
{
    wpnLIST* list = Holding("right_hand=pistol");
    ASSERT_NE(list, nullptr);
    // Cycling the hand: the kinds after the pistol that the hand takes, in
    // table order, replacing the weapon there.
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        list->NextWeaponForSlot(dsSTRID("right_hand"));
        const wpnWEAPON* weapon = list->FindSlotWeapon(dsSTRID("right_hand"));
        seen.push_back(weapon ? weapon->GetListName().GetStr() : "-");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"rifle", "smg", "shotgun", "launcher", "pistol"}));
    // A name that is no slot, or a kind outside the table, does nothing.
    list->NextWeaponForSlot(dsSTRID("tail"));
    list->ReplaceSlotWeapon(99, dsSTRID("right_hand"));
    EXPECT_EQ(Layout(*list), "right_hand=pistol");
    m_events.Clear();
    list->RestockWeapons();
    ASSERT_EQ(m_events.args.size(), 1u);
    EXPECT_EQ(m_events.args[0].weapon, list->GetCurrentWeapon());

    // A restock fills the clips; infinite clips come and go back to their
    // descriptions'.
    wpnWEAPON* pistol = list->GetCurrentWeapon();
    ASSERT_NE(pistol, nullptr);
    dsREF_PTR<wpnCLIP_DESC> desc(new wpnCLIP_DESC());
    desc->capacity = 6.0f;
    dsREF_PTR<wpnCLIP> clip(new wpnCLIP());
    clip->Bind(desc.Get());
    pistol->GetAttacks().SetAttack(0, wpnATTACK(clip));
    list->RestockWeapons();
    EXPECT_EQ(clip->ammo, 6.0f);
    list->SetInfiniteClips(true);
    EXPECT_TRUE(clip->unlimited);
    list->SetInfiniteClips(false);
    EXPECT_FALSE(clip->unlimited);
    EXPECT_TRUE(wpnDefaultClip()->unlimited);
    // A refill fills the clips of the weapon of the type; a clip upgrade
    // grows them at once.
    const dsSTRING type(pistol->GetTypeName().GetStr());
    clip->ammo = 1.0f;
    list->RefillClip(type);
    EXPECT_EQ(clip->ammo, 6.0f);
    list->GiveClipUpgrade(dsSTRING(pistol->GetListName().GetStr()), 2.0f);
    EXPECT_EQ(clip->capacity, 8.0f);
}

}   // namespace
