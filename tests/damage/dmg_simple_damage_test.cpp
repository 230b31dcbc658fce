// The compact copy of a damage: its new form, the copy of a damage record
// and the release of its weak references.
#include <gtest/gtest.h>

#include <optional>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/ds/ds_ref.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_prim_list.h"

namespace {

class DmgSimpleDamage : public ::testing::Test {
protected:
    void SetUp() override { dmgREGISTRY::Get().Clear(); }
    void TearDown() override { dmgREGISTRY::Get().Clear(); }
};

TEST_F(DmgSimpleDamage, ANewRecordHasTheDefaultTypeBoneZeroAndNoPart)
{
    const dmgSIMPLE_DAMAGE damage;
    ASSERT_NE(damage.type, nullptr);
    EXPECT_EQ(damage.type, dmgREGISTRY::Get().DefaultType());
    EXPECT_EQ(damage.amount, 0.0f);
    EXPECT_EQ(damage.boneId, 0);
    EXPECT_EQ(damage.partIndex, -1);
    EXPECT_FALSE(damage.isDirectHit);
    EXPECT_EQ(damage.typeGun, dsSTRID());
    EXPECT_TRUE(damage.hitEntity.IsNull());
    EXPECT_TRUE(damage.sender.IsNull());
    EXPECT_TRUE(damage.shooter.IsNull());
}

TEST_F(DmgSimpleDamage, FromADamageCopiesTheAmountTypeSourcesAndDirectHit)
{
    dmgREGISTRY::Get().AddType("default");
    const dmgTYPE* bullet = dmgREGISTRY::Get().AddType("bullet");
    entENTITY shooter;
    entENTITY sender;
    dmgDAMAGE damage(bullet, 35.0f);
    damage.params.isDirectHit = 1;
    damage.params.shooter.Set(&shooter);
    damage.params.sender.Set(&sender);

    // A record used before: FromDamage leaves nothing of its old hit.
    dmgSIMPLE_DAMAGE simple;
    simple.hitEntity.Set(&sender);
    simple.boneId = 4;
    simple.partIndex = 2;
    simple.typeGun = dsSTRID("dmg_simple_damage_test_gun");
    simple.FromDamage(damage);
    EXPECT_EQ(simple.amount, 35.0f);
    EXPECT_EQ(simple.type, bullet);
    EXPECT_TRUE(simple.isDirectHit);
    EXPECT_EQ(simple.shooter.Get(), &shooter);
    EXPECT_EQ(simple.sender.Get(), &sender);
    // The damage record names no hit entity, bone or part.
    EXPECT_TRUE(simple.hitEntity.IsNull());
    EXPECT_EQ(simple.boneId, -1);
    EXPECT_EQ(simple.partIndex, -1);
    EXPECT_EQ(simple.typeGun, dsSTRID());

    // The constructor form: the same, the references shared with the damage.
    const dmgSIMPLE_DAMAGE built(damage);
    EXPECT_EQ(built.amount, 35.0f);
    EXPECT_EQ(built.type, bullet);
    EXPECT_TRUE(built.shooter == damage.params.shooter);
    EXPECT_TRUE(built.sender == damage.params.sender);
    EXPECT_EQ(built.boneId, -1);
}

TEST_F(DmgSimpleDamage, ARecordFilledAgainNamesEachHitsSourcesAndNothingOlder)
{
    dmgREGISTRY::Get().AddType("default");
    entENTITY a;
    entENTITY b;
    const int32_t before = dsWeakBlocksInUse();
    struct CASE {
        entENTITY* shooter;
        entENTITY* sender;
    };
    dmgSIMPLE_DAMAGE simple;
    for (const CASE& c : {CASE{&a, &a}, CASE{&a, &b}, CASE{&a, &b}, CASE{nullptr, &b}, CASE{&b, nullptr}}) {
        dmgDAMAGE damage(nullptr, 1.0f);
        damage.params.shooter.Set(c.shooter);
        damage.params.sender.Set(c.sender);
        simple.FromDamage(damage);
        EXPECT_EQ(simple.shooter.Get(), c.shooter);
        EXPECT_EQ(simple.sender.Get(), c.sender);
        // The record shares the damage's references (one block an actor).
        EXPECT_TRUE(simple.shooter == damage.params.shooter);
        EXPECT_TRUE(simple.sender == damage.params.sender);
    }
    EXPECT_LE(dsWeakBlocksInUse(), before + 2);
}

TEST_F(DmgSimpleDamage, ReleasingNullReferencesTouchesNoBlockAndSetOnesFreeTheirs)
{
    const int32_t before = dsWeakBlocksInUse();
    {
        dmgSIMPLE_DAMAGE empty;
        const dmgSIMPLE_DAMAGE copy = empty;
        EXPECT_EQ(dsWeakBlocksInUse(), before);
    }
    EXPECT_EQ(dsWeakBlocksInUse(), before);

    // The actors outlive the records: the records' release frees the
    // blocks only with the last reference, the actors' own then.
    std::optional<iaIACTOR> hit;
    std::optional<iaIACTOR> shooter;
    hit.emplace();
    shooter.emplace();
    {
        dmgSIMPLE_DAMAGE damage;
        damage.hitEntity.Set(&*hit);
        damage.shooter.Set(&*shooter);
        damage.sender.Set(&*shooter);
        EXPECT_EQ(dsWeakBlocksInUse(), before + 2);
        {
            const dmgSIMPLE_DAMAGE copy = damage;
            EXPECT_EQ(copy.shooter.Get(), &*shooter);
        }
        EXPECT_EQ(damage.hitEntity.Get(), &*hit);
    }
    hit.reset();
    shooter.reset();
    EXPECT_EQ(dsWeakBlocksInUse(), before);
}

TEST_F(DmgSimpleDamage, TheBoneIsNamedByTheHitEntitysCollisionPartTable)
{
    // An instance whose collision part table holds "head" and "belly".
    objINSTANCE instance;
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName("root");
    instance.AdoptTree(root);
    instance.BuildObjectTable(false);
    objPRIM head;
    head.node = 0;
    head.zoneName = dsSTRID("head");
    objPRIM belly;
    belly.node = 0;
    belly.zoneName = dsSTRID("belly");
    auto* table = new objPRIM_LIST;
    table->Add(&head);
    table->Add(&belly);
    instance.SetPrimList(table);
    entENTITY hit;
    hit.SetInstance(&instance);

    dmgSIMPLE_DAMAGE damage;
    damage.hitEntity.Set(&hit);
    struct CASE {
        int32_t bone;
        const char* name;   // null: the null id
    };
    for (const CASE& c : {CASE{0, "head"}, CASE{1, "belly"}, CASE{2, nullptr}, CASE{-1, nullptr}}) {
        damage.boneId = c.bone;
        EXPECT_EQ(damage.GetBoneName(), c.name ? dsSTRID(c.name) : dsSTRID()) << c.bone;
    }
    // A dead hit entity, one without an instance and none name no bone.
    damage.boneId = 0;
    hit.SetFlags(iaFLAG_DEAD);
    EXPECT_EQ(damage.GetBoneName(), dsSTRID());
    hit.ClearFlags(iaFLAG_DEAD);
    hit.SetInstance(nullptr);
    EXPECT_EQ(damage.GetBoneName(), dsSTRID());
    hit.SetInstance(&instance);
    damage.hitEntity.Release();
    EXPECT_EQ(damage.GetBoneName(), dsSTRID());
    hit.SetInstance(nullptr);
}

}   // namespace
