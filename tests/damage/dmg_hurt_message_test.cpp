// The compact damage and the hit and health records on the wire: a dead
// hit entity, the two amount packers, unknown types and ids, and streams
// that are short or carry fields out of range.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <list>
#include <string>

#include "engine/damage/dmg_damage.h"
#include "engine/damage/dmg_hurt_message.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_entity_id.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

using entity_test::EntityTest;

// Sends compact damage, hurt and health records through bit streams and checks what arrives. The
// fixture fills the type registry with "flame" and "bullet" under the default type; tests that
// need network ids also put entity records in the entity map before packing, because entities
// travel as ids. RoundTrip writes a record to one stream and reads it back from a second one over
// the same bytes. The registry and the map are shared by the whole process, so teardown empties
// both.
class DmgHurtMessage : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        dmgREGISTRY& registry = dmgREGISTRY::Get();
        registry.Clear();
        m_flame = registry.AddChildType("flame", registry.DefaultType());
        m_bullet = registry.AddChildType("bullet", registry.DefaultType());
    }
    void TearDown() override
    {
        // The map was given the addresses of elements of m_records, so it is emptied while the
        // list still exists.
        mpENTITY_MAP::Get().Clear();
        dmgREGISTRY::Get().Clear();
        EntityTest::TearDown();
    }
    entENTITY* Registered(int32_t id)
    {
        entENTITY* entity = StartEntity("entity", ("net_" + std::to_string(id)).c_str());
        // The record is only kept here; the map learns of it in RegisterAll, so a test must call
        // that before it packs or resolves an id.
        m_records.push_back(mpSYNC_RECORD{id, entity, nullptr});
        return entity;
    }
    void RegisterAll()
    {
        for (mpSYNC_RECORD& record : m_records)
            EXPECT_TRUE(mpENTITY_MAP::Get().Register(&record));
    }
    template <class RECORD>
    static bool RoundTrip(const RECORD& sent, RECORD& out, uint32_t* bits = nullptr)
    {
        ds::BIT_STREAM writer(64);
        sent.Write(writer);
        if (bits)
            *bits = writer.GetBitPos();
        // The reader is given whole bytes, so a few padding bits may follow the last field. The
        // result is Read's verdict alone.
        ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
        return out.Read(reader);
    }

    const dmgTYPE* m_flame = nullptr;
    const dmgTYPE* m_bullet = nullptr;
    // A list, because its elements keep their addresses when more are added, and Register takes
    // those addresses.
    std::list<mpSYNC_RECORD> m_records;
};

TEST_F(DmgHurtMessage, ADeadHitEntityLeavesNoEntityBoneOrPart)
{
    entENTITY* victim = StartEntity("entity", "victim");
    entENTITY* gunner = StartEntity("entity", "gunner");
    ASSERT_TRUE(victim && gunner);
    dmgDAMAGE damage(m_bullet, 20.0f);
    // The hit is given as the victim's instance, not as an entity; the compact copy finds the
    // entity from it.
    damage.params.Set(m3dV{1.0f, 2.0f, 3.0f}, victim->GetInstance(), nullptr);
    damage.params.shooter.Set(gunner);
    damage.params.sender.Set(gunner);
    damage.params.typeGun = dsSTRID("hurt_test_rifle");
    damage.params.isDirectHit = true;
    const dmgSIMPLE_DAMAGE alive(damage);
    EXPECT_EQ(alive.hitEntity.Get(), victim);

    // The same damage is copied a second time with only this flag changed, so each difference
    // between the two copies comes from the flag.
    victim->SetFlags(iaFLAG_DEAD);
    const dmgSIMPLE_DAMAGE dead(damage);
    EXPECT_EQ(dead.hitEntity.Get(), nullptr);
    EXPECT_EQ(dead.boneId, -1);
    EXPECT_EQ(dead.partIndex, -1);
    EXPECT_EQ(dead.amount, 20.0f);
    EXPECT_EQ(dead.type, m_bullet);
    EXPECT_EQ(dead.shooter.Get(), gunner);
    EXPECT_EQ(dead.sender.Get(), gunner);
    EXPECT_EQ(dead.typeGun, dsSTRID("hurt_test_rifle"));
    EXPECT_TRUE(dead.isDirectHit);
    victim->ClearFlags(iaFLAG_DEAD);
}

TEST_F(DmgHurtMessage, EachAmountPackerReadsBackWhatItWrote)
{
    entENTITY* shooter = Registered(0x020001);
    RegisterAll();
    for (const dmgTYPE* type : {m_flame, m_bullet}) {
        SCOPED_TRACE(type->GetName().CStr());
        dmgSIMPLE_DAMAGE sent;
        sent.type = type;
        // 17.25 is 69 quarters, which a float holds exactly, so the value read back can be
        // compared without a tolerance.
        sent.amount = 17.25f;
        sent.shooter.Set(shooter);
        sent.boneId = 4;
        sent.partIndex = 2;
        sent.isDirectHit = true;
        sent.typeGun = dsSTRID("hurt_test_gun");
        // PrepareWire must run before Write: it fills the name and id fields from the type and
        // entity references. The empty sender becomes -1.
        sent.PrepareWire();
        EXPECT_EQ(sent.dmgTypeName, type->name);
        EXPECT_EQ(sent.shooterId, 0x020001);
        EXPECT_EQ(sent.senderId, -1);
        dmgSIMPLE_DAMAGE back;
        ASSERT_TRUE(RoundTrip(sent, back));
        // The reverse step, after Read: the name becomes a type pointer again and the id an
        // entity, while -1 leaves the sender null.
        back.ResolveWire();
        EXPECT_EQ(back.amount, 17.25f);
        EXPECT_EQ(back.type, type);
        EXPECT_EQ(back.shooter.Get(), shooter);
        EXPECT_TRUE(back.sender.IsNull());
        EXPECT_EQ(back.boneId, 4);
        EXPECT_EQ(back.partIndex, 2);
        EXPECT_TRUE(back.isDirectHit);
        EXPECT_EQ(back.typeGun, dsSTRID("hurt_test_gun"));
    }
}

TEST_F(DmgHurtMessage, UnknownTypesAndIdsFallBack)
{
    entENTITY* kept = StartEntity("entity", "kept");
    HURT_MESSAGE message;
    message.dmgTypeName = dsSTRID("no_such_type");
    message.senderId = -1;
    message.shooterId = 0x030099;   // nobody's here
    message.amount = 5.0f;
    HURT_MESSAGE back;
    ASSERT_TRUE(RoundTrip(message, back));
    // Reading keeps a name the registry doesn't know; the fallback to the default type happens
    // only in ToSimpleDamage.
    EXPECT_EQ(back.dmgTypeName, dsSTRID("no_such_type"));
    dmgSIMPLE_DAMAGE damage;
    // The target starts with a type and a sender, so the checks can tell a field that is
    // overwritten from one that is left alone.
    damage.type = m_flame;
    damage.sender.Set(kept);
    HURT_MESSAGE::ToSimpleDamage(back, damage);
    EXPECT_EQ(damage.type, dmgREGISTRY::Get().DefaultType());
    EXPECT_EQ(damage.sender.Get(), kept);   // -1 leaves it as it was
    EXPECT_TRUE(damage.shooter.IsNull());
    EXPECT_EQ(damage.amount, 5.0f);

    // From a compact damage: the type's name and the ids.
    const HURT_MESSAGE made = HURT_MESSAGE::FromSimpleDamage(damage);
    EXPECT_EQ(made.dmgTypeName, dsSTRID("default"));
    // "kept" was started without a record in the entity map, so it has no id to send.
    EXPECT_EQ(made.senderId, -1);   // no synchronised id
}

TEST_F(DmgHurtMessage, ShortStreamsAndOutOfRangeFieldsAreRefused)
{
    HURT_MESSAGE message;
    message.dmgTypeName = dsSTRID("bullet");
    message.typeGun = dsSTRID("hurt_test_gun");
    message.amount = 3.0f;
    message.boneId = 2;
    message.partIndex = 1;
    ds::BIT_STREAM writer(64);
    message.Write(writer);
    // Tries each length from no bytes to one byte short. The 9.0 put in beforehand shows that a
    // failed Read leaves the amount untouched.
    for (uint32_t cut = 0; cut < writer.GetByteSize(); ++cut) {
        ds::BIT_STREAM reader(writer.GetData(), cut);
        HURT_MESSAGE back;
        back.amount = 9.0f;
        EXPECT_FALSE(back.Read(reader)) << "cut at " << cut;
        EXPECT_EQ(back.amount, 9.0f);
    }
    struct CASE {
        float amount;
        int32_t bone, part;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case spoils one field of a message that is otherwise good. For the bone and the part -1
    // still means none, so -2 is the first bad value below; 40000 is too large for a signed 16-bit
    // number.
    for (const CASE& c : {CASE{nan, 0, 0}, CASE{1.0f, -2, 0}, CASE{1.0f, 0, -2}, CASE{1.0f, 0, 40000}}) {
        HURT_MESSAGE bad = message;
        bad.amount = c.amount;
        bad.boneId = c.bone;
        bad.partIndex = c.part;
        HURT_MESSAGE back;
        EXPECT_FALSE(RoundTrip(bad, back)) << c.bone << " " << c.part;
    }

    // The health value: 32 bits, swapped on a swapping stream; not a
    // number is refused.
    for (bool swap : {false, true}) {
        ds::BIT_STREAM health(8);
        health.SetByteSwap(swap);
        HEALTH_MESSAGE{40.5f}.Write(health);
        EXPECT_EQ(health.GetBitPos(), 32u);
        ds::BIT_STREAM reader(health.GetData(), health.GetByteSize());
        // Both streams need the same swap setting, or the four bytes would be read in the wrong
        // order.
        reader.SetByteSwap(swap);
        HEALTH_MESSAGE back;
        ASSERT_TRUE(back.Read(reader));
        EXPECT_EQ(back.health, 40.5f);
    }
    HEALTH_MESSAGE back{7.0f};
    // Infinity is refused like a NaN, and the earlier 7.0 stays in place.
    EXPECT_FALSE(RoundTrip(HEALTH_MESSAGE{std::numeric_limits<float>::infinity()}, back));
    EXPECT_EQ(back.health, 7.0f);
    ds::BIT_STREAM empty(static_cast<const void*>(nullptr), 0);
    EXPECT_FALSE(back.Read(empty));
}

}   // namespace
