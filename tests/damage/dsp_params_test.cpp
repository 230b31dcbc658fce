// Dispatch parameters: the wire form's rebuilt origin, the flag bits of
// the gun types, scale and radius, the direction of a hit at its own
// origin, the shooter and sender by id, and hostile streams.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/damage/dsp_params.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_entity_id.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

using entity_test::EntityTest;

constexpr float kPi = 3.14159265f;

class DspParams : public EntityTest {
protected:
    void TearDown() override
    {
        mpENTITY_MAP::Get().Clear();
        EntityTest::TearDown();
    }

    static dspPARAMS Shot(const m3dV& origin, const m3dV& hit)
    {
        dspPARAMS params;
        params.SetPoint(hit);
        params.origin = origin;
        params.direction = m3dV{0.0f, 0.0f, 1.0f};
        params.radius = -1.0f;
        return params;
    }

    // Writes the record (ids first) and reads it into `out`; the bits written.
    static uint32_t RoundTrip(dspPARAMS sent, dspPARAMS& out)
    {
        sent.ComputeNetIds();
        ds::BIT_STREAM writer(64);
        sent.Write(writer);
        EXPECT_FALSE(writer.IsOverflow());
        ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
        EXPECT_TRUE(out.Read(reader));
        out.ResolveNetIds();
        return writer.GetBitPos();
    }

    static uint32_t Bits(const dspPARAMS& params)
    {
        ds::BIT_STREAM writer(64);
        params.Write(writer);
        return writer.GetBitPos();
    }

    // An entity registered under the network id.
    entENTITY* Registered(int32_t id)
    {
        auto* entity = new entENTITY();
        EXPECT_TRUE(iaMANAGER::Get().StartObject(entity, 0));
        m_records.push_back(mpSYNC_RECORD{id, entity, nullptr});
        return entity;
    }
    void RegisterAll()
    {
        for (mpSYNC_RECORD& record : m_records)
            EXPECT_TRUE(mpENTITY_MAP::Get().Register(&record));
    }

    std::vector<mpSYNC_RECORD> m_records;
};

TEST_F(DspParams, TheOriginComesBackWithinTheQuantisation)
{
    struct CASE {
        m3dV origin, hit;
    };
    const CASE cases[] = {
        {{0.0f, 0.0f, 0.0f}, {10.0f, 5.0f, -3.0f}},
        {{100.0f, 2.0f, 50.0f}, {-200.0f, 30.0f, 400.0f}},   // 500 m and more: the raw distance
        {{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.5f}},            // straight along z
        {{5.0f, 5.0f, 5.0f}, {5.0f, -95.0f, 5.0f}},          // straight down
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hit.x << " " << c.hit.y << " " << c.hit.z);
        dspPARAMS back;
        RoundTrip(Shot(c.origin, c.hit), back);
        const m3dV hit = *back.GetPoint();
        const m3dV sent = c.hit - c.origin;
        const m3dV got = hit - back.origin;
        const float distance = sent.Length();
        // Distance within its step (or exact beyond 500 m), the direction
        // within half a polar step (pi/256) and an azimuth step (pi/128).
        EXPECT_NEAR(got.Length(), distance, distance > 500.0f ? 1e-3f : 0.0101f);
        const float cosine = (sent.x * got.x + sent.y * got.y + sent.z * got.z) / (distance * got.Length());
        EXPECT_LE(std::acos(std::fmin(1.0f, cosine)), kPi / 128.0f + kPi / 256.0f);
    }
}

TEST_F(DspParams, DefaultsCostOneFlagBitEach)
{
    dspPARAMS plain = Shot({0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f});
    plain.typeGun = dsSTRID("dsp_test_rifle");
    plain.typeToolGun = plain.typeGun;
    const uint32_t base = Bits(plain);

    dspPARAMS tool = plain;
    tool.typeToolGun = dsSTRID("dsp_test_tool");
    EXPECT_EQ(Bits(tool), base + 1 + 16 + 8 * 13);   // its text after the flag
    dspPARAMS scaled = plain;
    scaled.dmgScale = 2.5f;
    EXPECT_EQ(Bits(scaled), base + 32);
    dspPARAMS reaching = plain;
    reaching.radius = 4.0f;
    EXPECT_EQ(Bits(reaching), base + 32);

    dspPARAMS back;
    back.radius = 7.0f;   // a clear flag leaves the reader's own value
    RoundTrip(plain, back);
    EXPECT_EQ(back.typeGun, plain.typeGun);
    EXPECT_EQ(back.typeToolGun, plain.typeGun);
    EXPECT_EQ(back.dmgScale, 1.0f);
    EXPECT_EQ(back.radius, 7.0f);
    EXPECT_TRUE(back.isDirectHit);

    // Every sent field arrives; the unsent ones keep the reader's values.
    scaled.typeToolGun = tool.typeToolGun;
    scaled.radius = 4.0f;
    scaled.isDirectHit = false;
    scaled.direction = m3dV{0.6f, 0.0f, -0.8f};
    scaled.innerRadiusScale = 3.0f;
    scaled.hitFlag = true;
    dspPARAMS full;
    RoundTrip(scaled, full);
    EXPECT_EQ(full.typeToolGun, tool.typeToolGun);
    EXPECT_EQ(full.dmgScale, 2.5f);
    EXPECT_EQ(full.radius, 4.0f);
    EXPECT_FALSE(full.isDirectHit);
    EXPECT_NEAR(full.direction.x, 0.6f, 1.0f / 128.0f);
    EXPECT_NEAR(full.direction.z, -0.8f, 1.0f / 128.0f);
    EXPECT_EQ(full.innerRadiusScale, 1.0f);
    EXPECT_FALSE(full.hitFlag);
}

TEST_F(DspParams, AHitAtItsOwnOriginTravelsUpwards)
{
    const m3dV at{3.0f, 4.0f, 5.0f};
    dspPARAMS params = Shot(at, at);
    ds::BIT_STREAM writer(64);
    params.Write(writer);
    // Past the hit record, the two empty ids (1 bit each) and the item bit.
    entHIT_INFO record;
    record.SetPoint(at);
    ds::BIT_STREAM recordOnly(64);
    record.Write(recordOnly);
    ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize(), recordOnly.GetBitPos() + 3);
    uint32_t polar = 0;
    uint32_t azimuth = 0;
    ASSERT_TRUE(reader.Read(polar, 8) && reader.Read(azimuth, 8));
    EXPECT_EQ(polar, 128u);     // pi/2 from the z axis
    EXPECT_EQ(azimuth, 192u);   // pi/2 about it: (0, 1, 0)
}

TEST_F(DspParams, ShooterAndSenderComeFromTheirIds)
{
    entENTITY* shooter = Registered(0x010005);
    entENTITY* sender = Registered(0x010006);
    RegisterAll();
    dspPARAMS params = Shot({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    params.shooter.Set(shooter);
    params.sender.Set(sender);
    dspPARAMS back;
    RoundTrip(params, back);
    EXPECT_EQ(back.shooterNetId, 0x010005);
    EXPECT_EQ(back.shooter.Get(), shooter);
    EXPECT_EQ(back.sender.Get(), sender);
    EXPECT_FALSE(back.isSenderItem);

    // No shooter (-1) and an id nobody here bears: neither reference.
    auto* stranger = new entENTITY();
    ASSERT_TRUE(iaMANAGER::Get().StartObject(stranger, 0));
    params.shooter.Release();
    params.sender.Set(stranger);   // no network id: -1 as well
    back.shooter.Set(shooter);
    back.sender.Set(sender);
    RoundTrip(params, back);
    EXPECT_EQ(back.shooterNetId, -1);
    EXPECT_EQ(back.shooter.Get(), nullptr);
    EXPECT_EQ(back.sender.Get(), nullptr);
    back.shooterNetId = 0x010077;
    back.ResolveNetIds();
    EXPECT_EQ(back.shooter.Get(), nullptr);
}

TEST_F(DspParams, ShortOrCorruptStreamsFailAndResetTheRecord)
{
    dspPARAMS params = Shot({0.0f, 0.0f, 0.0f}, {600.0f, 0.0f, 0.0f});
    params.typeGun = dsSTRID("dsp_test_rifle");
    params.typeToolGun = dsSTRID("dsp_test_tool");
    params.dmgScale = 2.0f;
    params.radius = 3.0f;
    params.ComputeNetIds();
    ds::BIT_STREAM writer(64);
    params.Write(writer);
    // Every stream one byte or more short of the record.
    for (uint32_t cut = 0; cut < writer.GetByteSize(); ++cut) {
        ds::BIT_STREAM reader(writer.GetData(), cut);
        dspPARAMS back;
        back.dmgScale = 9.0f;
        EXPECT_FALSE(back.Read(reader)) << "cut at " << cut;
        EXPECT_EQ(back.dmgScale, 1.0f);
        EXPECT_FALSE(back.IsValid());
    }
    // A raw distance so large that the origin would pass any float.
    {
        dspPARAMS far = Shot({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
        ds::BIT_STREAM bytes(64);
        far.Write(bytes);
        entHIT_INFO record;
        record.SetPoint(m3dV{1.0f, 0.0f, 0.0f});
        ds::BIT_STREAM recordOnly(64);
        record.Write(recordOnly);
        // The distance field follows the record, the ids, the item bit and
        // the 16 direction bits: a 0 marker and a raw 3e38.
        ds::BIT_STREAM patched(64);
        patched.WriteStream(recordOnly);
        patched.Write(0x7u, 3);   // two empty ids, no item
        patched.Write(0u, 16);    // along -z
        patched.Write(0u, 1);
        const float huge = 3e38f;
        uint32_t word = 0;
        std::memcpy(&word, &huge, sizeof word);
        patched.Write(word, 32);
        ds::BIT_STREAM tail(bytes.GetData(), bytes.GetByteSize(), recordOnly.GetBitPos() + 3 + 16 + 17);
        while (tail.GetBitPos() < bytes.GetBitPos()) {
            uint32_t bit = 0;
            tail.Read(bit, 1);
            patched.Write(bit, 1);
        }
        ds::BIT_STREAM reader(patched.GetData(), patched.GetByteSize());
        dspPARAMS back;
        EXPECT_FALSE(back.Read(reader));
    }
    // A scale that is not a number is refused.
    params.dmgScale = std::numeric_limits<float>::quiet_NaN();
    ds::BIT_STREAM bad(64);
    params.Write(bad);
    ds::BIT_STREAM reader(bad.GetData(), bad.GetByteSize());
    dspPARAMS back;
    EXPECT_FALSE(back.Read(reader));
}

}   // namespace
