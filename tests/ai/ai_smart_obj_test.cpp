// The least smart object: its entries from the class, the permission bits,
// reservations, the single user, and the ways the AI reaches it.
#include <gtest/gtest.h>

#include "engine/smart/so_smart_prop.h"
#include "tests/ai/ai_smart_support.h"

namespace {

using smart_test::SMART_UNIT;

class AiSmartObj : public smart_test::SmartTest {};

smtENTRY_ID Entry(const char* name) { return smtENTRY_ID{dsSTRID(), dsSTRID(name)}; }

TEST_F(AiSmartObj, TheClassGivesTheEntriesAtTheirPlaces)
{
    entENTITY* bench = Place("bench", "bench", m3dV{10.0f, 0.0f, 0.0f});
    ASSERT_NE(bench, nullptr);
    dsSHARED_PTR<smtOBJ> smt;
    dsVECTOR<smtENTRY> entries;
    ASSERT_TRUE(smtFromInstance(bench->GetInstance(), smt, &entries));
    EXPECT_STREQ(smt->GetName().GetStr(), "bench_smt");
    ASSERT_EQ(entries.Count(), 2);
    EXPECT_STREQ(entries[0].id.name.GetStr(), "sit");
    EXPECT_FALSE(entries[0].id.group.IsValid());
    m3dV at;
    ASSERT_TRUE(entries[1].placement.GetPosition(at));
    EXPECT_NEAR(at.x, 15.0f, 1e-4f);
    EXPECT_NEAR(at.z, 0.0f, 1e-4f);
    EXPECT_TRUE(smt->TakesUsers());
    EXPECT_EQ(m_system.FindSmartObject("bench"), bench);

    // A class without a description makes no smart object (its property
    // refuses the entity's start); neither does nothing.
    Derive("plain_smt", "entity", "properties { smt { type = \"prop_smt\" } }\n");
    EXPECT_EQ(StartEntity("plain_smt", "plain"), nullptr);
    EXPECT_FALSE(smtFromInstance(nullptr, smt, nullptr));
    EXPECT_FALSE(smtDeathResolve(nullptr, smt));
    EXPECT_FALSE(smtFromScriptObject(sslOBJ_REF(), smt));
}

TEST_F(AiSmartObj, ThePermissionBitsCombine)
{
    entENTITY* bench = Place("bench", "bench", m3dV{});
    entENTITY* owner = Place("bench", "owner", m3dV{});
    const dsSHARED_PTR<smtOBJ> smt = smtFromActor(bench);
    ASSERT_TRUE(smt);
    SMART_UNIT unit;
    // 0x04 and 0x08 need both sides; 0x02 on either side binds to the owner.
    const struct CASE {
        uint8_t action;
        bool player;
        bool ownerSet;
        bool allowed;
    } cases[] = {
        {smtFLAGS_DEFAULT, false, false, true},
        {smtFLAGS_DEFAULT, true, false, true},
        {smtALLOW_AI, true, false, false},
        {smtALLOW_PLAYER, false, false, false},
        {smtFLAGS_DEFAULT, false, true, true},   // 0x02 nowhere: the owner does not matter
        {smtFLAGS_DEFAULT | smtUSE_OWNER_ENT, false, true, false},
    };
    for (const CASE& c : cases) {
        smt->SetOwner(c.ownerSet ? owner : nullptr);
        EXPECT_EQ(smt->MayEnter(&unit, c.action, c.player), c.allowed) << int(c.action) << c.player << c.ownerSet;
    }
    EXPECT_TRUE(smt->MayEnter(owner, smtFLAGS_DEFAULT | smtUSE_OWNER_ENT, false));

    // An object that refuses AI users takes none.
    Derive("player_bench", "entity",
           "properties { smt { type = \"prop_smt\" ; isAllowUserAi = 0 ; smt { action_list { enter = [ { name = "
           "\"sit\" } ] } } } }\n");
    const dsSHARED_PTR<smtOBJ> players = smtFromActor(Place("player_bench", "pb", m3dV{}));
    ASSERT_TRUE(players);
    EXPECT_FALSE(players->TakesUsers());
}

TEST_F(AiSmartObj, ReservationsAndTheSingleUser)
{
    entENTITY* bench = Place("bench", "bench", m3dV{});
    const dsSHARED_PTR<smtOBJ> smt = smtFromActor(bench);
    ASSERT_TRUE(smt);
    SMART_UNIT a, b;
    EXPECT_TRUE(smt->Reserve(Entry("sit"), &a));
    EXPECT_FALSE(smt->Reserve(Entry("sit"), &b));
    EXPECT_TRUE(smt->IsOccupied(Entry("sit"), &b));
    EXPECT_FALSE(smt->IsOccupied(Entry("sit"), &a));
    EXPECT_FALSE(smt->IsOccupied(Entry("lie"), &b));
    EXPECT_TRUE(smt->IsOccupied(Entry("none"), &a));   // unknown entries count as taken
    EXPECT_FALSE(smt->Reserve(Entry("none"), &a));

    // The attached user takes the object: every entry is occupied for others.
    ASSERT_TRUE(smt->AttachNow(&a, Entry("sit")));
    EXPECT_EQ(smt->GetUser(), &a);
    EXPECT_TRUE(smt->IsReservedFor(Entry("sit"), &a));
    EXPECT_TRUE(smt->IsOccupied(Entry("lie"), &b));
    EXPECT_FALSE(smt->AttachNow(&b, Entry("lie")));
    dsVECTOR<smtENTRY> free;
    smt->CollectEntries(free, true, &b);
    EXPECT_TRUE(free.IsEmpty());
    EXPECT_FALSE(smt->Detach(&b));
    EXPECT_TRUE(smt->Detach(&a));
    EXPECT_EQ(smt->GetUser(), nullptr);
    // Reservations are counted per user.
    EXPECT_TRUE(smt->Reserve(Entry("sit"), &a));
    smt->Unreserve(Entry("sit"), &a);
    EXPECT_TRUE(smt->IsReservedFor(Entry("sit"), &a));
    smt->Unreserve(Entry("sit"), &b);
    EXPECT_TRUE(smt->IsReservedFor(Entry("sit"), &a));
    smt->Unreserve(Entry("sit"), &a);
    EXPECT_FALSE(smt->IsReservedFor(Entry("sit"), &a));

    // A reserving user that is gone holds nothing.
    {
        SMART_UNIT gone;
        EXPECT_TRUE(smt->Reserve(Entry("lie"), &gone));
    }
    EXPECT_FALSE(smt->IsOccupied(Entry("lie"), &b));

    // Once the entity is gone the object refuses everything.
    smt->KeepActive(2.0f);
    smt->Update(0.5f);
    EXPECT_NEAR(smt->GetActiveTime(), 1.5f, 1e-5f);
    iaMANAGER::Get().RemoveObject(bench, nullptr);
    iaMANAGER::Get().Purge();
    EXPECT_FALSE(smt->IsValid());
    EXPECT_FALSE(smt->AttachNow(&a, Entry("sit")));
    EXPECT_TRUE(smt->IsOccupied(Entry("sit"), &a));
}

}   // namespace
