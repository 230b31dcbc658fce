// Clips and their reserves: reloads from the reserve, charges, the no-clip
// and unlimited kinds, amounts set and added past the capacity, the shared
// default clip, and a weapon's ammunition by attack with its save data.
#include <gtest/gtest.h>

#include "engine/attack/wpn_clip.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// Each test builds its clips through Clip(), which writes the reserve amount anew for every clip,
// so no case depends on what an earlier one left in the storage.
class WpnClip : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only "t_ammo" gives an initial clip amount; "t_free" omits it so that InitAmount has to
        // fall back to a reload.
        m_types.ReadParams(m_loader.ParseText(dsSTRING("t_ammo = {\nammoMax = 30\nammoInitialClip = 4 }\n"
                                                       "t_free = {\nammoMax = 30 }\n"),
                                              "x", "", "mem"));
        m_storage = dsREF_PTR<wpnAMMO_STORAGE>(new wpnAMMO_STORAGE());
        m_storage->Init(&m_types);
    }
    // A clip of the capacity holding `ammo`, its reserve of "t_ammo" at
    // `reserve` (none below 0).
    dsREF_PTR<wpnCLIP> Clip(float capacity, float ammo, float reserve, const char* keys = "")
    {
        dsREF_PTR<wpnCLIP_DESC> desc(new wpnCLIP_DESC());
        desc->ReadParams(m_loader.ParseText(dsSTRING(keys), "x", "", "mem"));
        // Set after the keys are read, so the argument wins over a capacity given in them.
        desc->capacity = capacity;
        if (desc->ammoType.IsEmpty())
            desc->ammoType = dsSTRID("t_ammo");
        dsREF_PTR<wpnCLIP> clip(new wpnCLIP());
        clip->Bind(desc.Get());
        // Written directly instead of through SetAmount, which ignores negative amounts; a test
        // can so start from -1.
        clip->ammo = ammo;
        // A negative reserve leaves the clip without a storage, which is a different case from a
        // reserve holding 0.
        if (reserve >= 0.0f) {
            clip->SetReserveStorage(m_storage.Get());
            if (wpnAMMO_RESERVE* entry = clip->GetReserve())
                entry->amount = reserve;
        }
        return clip;
    }
    // -1 stands for a clip with no reserve entry, so it can't be mistaken for an empty reserve.
    float Reserve(const wpnCLIP& clip) const { return clip.GetReserve() ? clip.GetReserve()->amount : -1.0f; }

    psLOADER m_loader;
    wpnAMMO_STORAGE_PARAMS m_types;
    // Declared after m_types, whose address Init receives, so this reference is dropped before the
    // types are destroyed.
    dsREF_PTR<wpnAMMO_STORAGE> m_storage;
};

TEST_F(WpnClip, ReloadTakesWhatFitsFromTheReserve)
{
    struct CASE {
        float ammo, reserve;
        float ammoAfter, reserveAfter;
    };
    // With room for 7, a reserve of 4 is used up (3 + 4 = 7), while one of 20 gives 7 and keeps
    // 13. A full clip takes nothing, yet the reload is still counted.
    const CASE cases[] = {{3.0f, 4.0f, 7.0f, 0.0f}, {3.0f, 20.0f, 10.0f, 13.0f}, {10.0f, 5.0f, 10.0f, 5.0f}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.reserve);
        dsREF_PTR<wpnCLIP> clip = Clip(10.0f, c.ammo, c.reserve);
        clip->Reload();
        EXPECT_EQ(clip->ammo, c.ammoAfter);
        EXPECT_EQ(Reserve(*clip), c.reserveAfter);
        EXPECT_EQ(clip->GetReloads(), 1);
    }
    // Without a reserve a reload fills the clip.
    dsREF_PTR<wpnCLIP> alone = Clip(10.0f, 3.0f, -1.0f);
    alone->Reload();
    EXPECT_EQ(alone->ammo, 10.0f);
}

TEST_F(WpnClip, AChargeTakesTheCostOrEmptiesTheClip)
{
    struct CASE {
        float cost, after;
        bool result;
    };
    // From a clip of 5, a cost of 2 leaves 3. Costs of 7 and 12 exceed what is held, but they take
    // the 5 and still succeed; a negative cost also empties the clip.
    const CASE cases[] = {{12.0f, 0.0f, true}, {-1.0f, 0.0f, true}, {7.0f, 0.0f, true}, {2.0f, 3.0f, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.cost);
        dsREF_PTR<wpnCLIP> clip = Clip(10.0f, 5.0f, 0.0f);
        EXPECT_EQ(clip->Charge(c.cost), c.result);
        EXPECT_EQ(clip->ammo, c.after);
    }
    // A clip already below 0 refuses the charge and keeps its amount.
    dsREF_PTR<wpnCLIP> below = Clip(10.0f, -1.0f, 0.0f);
    EXPECT_FALSE(below->Charge(1.0f));
    EXPECT_EQ(below->ammo, -1.0f);
}

TEST_F(WpnClip, NoClipAndUnlimitedClips)
{
    dsREF_PTR<wpnCLIP> noClip = Clip(10.0f, 0.0f, 25.0f, "isNoClip = true");
    EXPECT_TRUE(noClip->IsOutOfAmmo());
    // The entry holds 25, but a no-clip clip reports a reserve of 0 and its reload leaves the
    // entry alone.
    EXPECT_EQ(noClip->GetReserveAmount(), 0.0f);
    EXPECT_TRUE(noClip->CannotReload());
    noClip->Reload();
    EXPECT_EQ(noClip->ammo, 0.0f);
    EXPECT_EQ(Reserve(*noClip), 25.0f);

    dsREF_PTR<wpnCLIP> unlimited = Clip(10.0f, 4.0f, 3.0f, "isUnlimitedAmmo = true");
    EXPECT_EQ(unlimited->GetReserveAmount(), wpnCLIP::UNLIMITED_RESERVE);
    // The clip's 4 on top of the 2000000 that the unlimited reserve counts for; a float holds
    // whole numbers of this size exactly, so the comparison can be exact.
    EXPECT_EQ(unlimited->GetTotal(), 2000004.0f);
    unlimited->Charge(4.0f);
    EXPECT_EQ(unlimited->ammo, 0.0f);
    // Empty but not out of ammo, since a reload can always refill it; that reload fills the clip
    // without drawing on the entry's 3.
    EXPECT_FALSE(unlimited->IsOutOfAmmo());
    unlimited->Reload();
    EXPECT_EQ(unlimited->ammo, 10.0f);
    EXPECT_EQ(Reserve(*unlimited), 3.0f);

    wpnCLIP* shared = wpnDefaultClip();
    EXPECT_TRUE(shared->unlimited);
    EXPECT_TRUE(shared->IsNoClip());
    shared->SetReserveStorage(m_storage.Get());   // "ammo_default" never has one
    EXPECT_EQ(shared->GetReserve(), nullptr);
    EXPECT_FALSE(shared->IsOutOfAmmo());
}

TEST_F(WpnClip, AmountsPastTheCapacityGoToTheReserve)
{
    dsREF_PTR<wpnCLIP> set = Clip(10.0f, 3.0f, 5.0f);
    // Of the 15, 7 fill the clip from 3 to 10 and the other 8 go to the reserve, 5 + 8 = 13.
    set->SetAmount(15.0f);
    EXPECT_EQ(set->ammo, 10.0f);
    EXPECT_EQ(Reserve(*set), 13.0f);   // + 8
    // A negative amount is ignored, whereas one within the capacity replaces what the clip holds.
    set->SetAmount(-2.0f);
    EXPECT_EQ(set->ammo, 10.0f);
    set->SetAmount(4.0f);
    EXPECT_EQ(set->ammo, 4.0f);

    dsREF_PTR<wpnCLIP> add = Clip(10.0f, 6.0f, 28.0f);   // room for 2 in the reserve
    // The result is what found no room: of 8, 4 fill the clip, 2 bring the reserve to its maximum
    // of 30 and 2 come back.
    EXPECT_EQ(add->AddToClip(8.0f), 2.0f);
    EXPECT_EQ(add->ammo, 10.0f);
    EXPECT_EQ(Reserve(*add), 30.0f);
    EXPECT_EQ(Clip(10.0f, 0.0f, -1.0f)->AddToReserve(5.0f), 5.0f);   // no reserve: nothing taken

    dsREF_PTR<wpnCLIP> take = Clip(10.0f, 0.0f, 6.0f);
    // All or nothing: asking for 7 of 6 takes none, asking for exactly 6 empties the reserve.
    take->TakeFromReserve(7.0f);
    EXPECT_EQ(Reserve(*take), 6.0f);
    take->TakeFromReserve(6.0f);
    EXPECT_EQ(Reserve(*take), 0.0f);

    dsREF_PTR<wpnCLIP> init = Clip(10.0f, 0.0f, 20.0f);
    init->InitAmount();   // the type's initial clip amount
    EXPECT_EQ(init->ammo, 4.0f);
    dsREF_PTR<wpnCLIP> reload = Clip(10.0f, 0.0f, 20.0f, "ammoType = \"t_free\"");
    reload->InitAmount();   // none given: a reload
    EXPECT_EQ(reload->ammo, 10.0f);
    EXPECT_EQ(Reserve(*reload), 10.0f);

    EXPECT_EQ(Clip(0.0f, 0.0f, 0.0f)->GetSpentFraction(), 0.0f);   // never a division by 0
    // 6 of 10 are gone, hence 0.6.
    EXPECT_EQ(Clip(10.0f, 4.0f, 0.0f)->GetSpentFraction(), 0.6f);
}

TEST_F(WpnClip, TheDescriptionsThrownRangeFollowsTheCapacity)
{
    dsREF_PTR<wpnCLIP_DESC> desc(new wpnCLIP_DESC());
    // No thrown range is given, so it is derived from the capacity: 20 yields 10 to 20.
    desc->ReadParams(m_loader.ParseText(dsSTRING("ammoClipMax = 20\nammoType = \"t_ammo\"\n"), "x", "", "mem"));
    EXPECT_EQ(desc->capacity, 20.0f);
    EXPECT_EQ(desc->thrownMin, 10.0f);
    EXPECT_EQ(desc->thrownMax, 20.0f);
    EXPECT_STREQ(desc->ammoType.GetStr(), "t_ammo");
    dsREF_PTR<wpnCLIP> clip(new wpnCLIP());
    clip->Bind(desc.Get());
    // Repeated because only the range is fixed, both ends included, not the amount of a single
    // call.
    for (int i = 0; i < 20; ++i) {
        const float thrown = clip->GetThrownAmount();
        EXPECT_GE(thrown, 10.0f);
        EXPECT_LE(thrown, 20.0f);
    }
}

TEST_F(WpnClip, AWeaponsAmmunitionByAttackAndItsSaveData)
{
    wpnWEAPON weapon;
    dsREF_PTR<wpnCLIP> first = Clip(10.0f, 6.0f, 28.0f);
    dsREF_PTR<wpnCLIP> second = Clip(5.0f, 2.0f, -1.0f, "isNoClip = true");
    // The weapon refers to these same clips, so later changes through first and second are seen by
    // it, and its restores are seen here.
    weapon.GetAttacks().SetAttack(0, wpnATTACK(first));
    weapon.GetAttacks().SetAttack(1, wpnATTACK(second));
    // The clip's 6 plus the reserve's 28; GetWpnClip leaves the reserve out.
    EXPECT_EQ(weapon.GetWpnAmmo(0), 34);
    EXPECT_EQ(weapon.GetWpnClip(1), 2);
    EXPECT_EQ(weapon.GetWpnClipMax(1), 5);
    // Returns the amount taken, the opposite of AddToClip, which returns the amount left over.
    EXPECT_EQ(weapon.AddAmmo(0, 8.0f), 6);   // 4 into the clip, 2 into the reserve
    EXPECT_TRUE(weapon.IsAmmoClipFull(0));
    // An index outside the list.
    for (const int32_t bad : {-1, 2, 1000}) {
        // With two attacks set, 2 is the first index past the end. Amounts read as 0, the clip
        // counts as full and a subtraction succeeds, so a caller needs no check of its own.
        SCOPED_TRACE(bad);
        EXPECT_EQ(weapon.GetWpnAmmo(bad), 0);
        EXPECT_EQ(weapon.GetWpnClip(bad), 0);
        EXPECT_EQ(weapon.GetWpnClipMax(bad), 0);
        EXPECT_TRUE(weapon.IsAmmoClipFull(bad));
        EXPECT_TRUE(weapon.SubtractAmmo(bad, 1.0f));
        EXPECT_EQ(weapon.AddAmmo(bad, 1.0f), 0);
    }
    EXPECT_FALSE(weapon.IsEmpty());
    EXPECT_TRUE(weapon.SubtractAmmo(1, 2.0f));
    // The first clip still holds 10 with 30 in reserve; one attack out of ammo is enough here for
    // the weapon to count as empty.
    EXPECT_TRUE(weapon.IsEmpty());   // the no-clip clip holds nothing

    dsVECTOR_PARAM_LIST saved;
    // Entries are named by attack index and hold the amounts at this point, 10 and 0.
    weapon.SaveClips(saved);
    ASSERT_EQ(saved.Count(), 2);
    EXPECT_STREQ(saved.Items()[1].name.GetStr(), "clip_1");
    // Both amounts are moved away from the saved ones, so the restore has to bring each back, even
    // the 0.
    first->ammo = 1.0f;
    second->ammo = 4.0f;
    weapon.RestoreClips(saved);
    EXPECT_EQ(first->ammo, 10.0f);
    EXPECT_EQ(second->ammo, 0.0f);
    // An entry without "ammo" leaves its clip.
    dsVECTOR_PARAM_LIST partial;
    partial.AddRefParams(dsSTRID("clip_0"), dsVECTOR_PARAM_LIST::REF::Create());
    first->ammo = 3.0f;
    weapon.RestoreClips(partial);
    EXPECT_EQ(first->ammo, 3.0f);

    // The reserves travel in the storage's own save data.
    dsVECTOR_PARAM_LIST reserves;
    m_storage->Save(reserves);
    // Zeroed so that the 30 can only come from the load, which must reach the entry the clip uses.
    first->GetReserve()->amount = 0.0f;
    m_storage->Load(reserves);
    EXPECT_EQ(first->GetReserve()->amount, 30.0f);
}

}   // namespace
