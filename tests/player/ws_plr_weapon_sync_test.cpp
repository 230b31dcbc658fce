// The player weapon's synchronisation over a host and a client world in one
// loopback session: the spread's wire form, the pellets every receiver
// makes from the seed, the sender's ownership of a pointer's holder,
// truncated and random messages, and one golden byte form per message.
#include "engine/player/ws_plr_weapon_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/wpn/wpn_list.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Sends buckshots and sniper pointers from a host to a client inside one process and checks what
// arrives. The receiving code reports to a TARGETS object installed as the global handler; it
// answers who owns a holder and how many pellets an attack has, and records what it is told to do.
// A message is sent under a machine scope and handled when the session is pumped, so a test sets
// the answers in TARGETS before the pump. The wire tests work without a session on bit streams,
// where writer and reader must use the same box.
constexpr int32_t kHolderNetId = 40;

// A weapon list that knows one weapon by id.
class ONE_WEAPON_LIST final : public wpnLIST_BASE {
public:
    // Id 3 is the weapon the messages name; another id, such as the 4 used below, gives null and
    // stands for an unknown weapon.
    wpnWEAPON* FindWeaponById(int32_t id) override { return id == 3 ? &weapon : nullptr; }
    wpnWEAPON weapon;
};

// One call of the handler. The applying field keeps the state of the global flag during the call,
// as it has changed again by the time the test looks.
struct POINTER_SEEN {
    wpnWEAPON* weapon;
    m3dV point;
    bool visible;
    bool applying;
};

class TARGETS final : public wsPLR_WEAPON_SYNC_TARGETS {
public:
    // The receiver compares this with the client a message came from; the host joins as 0, so the
    // default lets its messages through.
    int32_t GetOwnerClient(const entENTITY&) override { return owner; }
    void ApplyPointer(wpnWEAPON& weapon, const m3dV& point, bool visible) override
    {
        // The flag is read while the handler runs, before the attempt to send.
        pointers.push_back({&weapon, point, visible, wsIsApplyingSniperPointer()});
        // A start or stop inside the handler sends nothing back.
        sentBack = SendSniperPointer(kHolderNetId, 3, point, visible);
    }
    // Names other than shotgun get 0, which the receiver treats as an attack without pellets.
    int32_t GetPelletCount(dsSTRID name) override { return name == dsSTRID("shotgun") ? pelletLimit : 0; }
    void FirePellet(const MP_BUCKSHOT_REC& record, const m3dV& direction) override
    {
        pellets.push_back(direction);
        lastRecord = record;
    }

    int32_t owner = 0;
    int32_t pelletLimit = 8;
    std::vector<POINTER_SEEN> pointers;
    std::vector<m3dV> pellets;
    MP_BUCKSHOT_REC lastRecord;
    bool sentBack = false;
};

// Copies the stream in whole bytes; the last one may be only partly used when the message does not
// end on a byte boundary.
std::vector<uint8_t> Bytes(const ds::BIT_STREAM& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
}

class WeaponSync : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(wpnRegisterWeapon());
        ASSERT_TRUE(wpnRegisterListClasses());
        static dsCLASS_MASK listMask;
        RegisterKindClass<wpnLIST_BASE_DESC, ONE_WEAPON_LIST>("t_one_weapon_list", "wpn_list_base", propGetBrand(),
                                                              listMask, &propGetKindMask(propKIND_WPN_LIST_BASE));
        // Derived after the list class is registered, because the definition names that class as
        // its type.
        Derive("t_holder", "entity", "properties {\n weapons { type = \"t_one_weapon_list\" }\n}\n");
        wsSetPlrWeaponSyncTargets(&m_targets);
        // The host joins as client 0 and the client as 1; the ownership checks rely on the 0.
        ASSERT_TRUE(m_session.Join(m_host, 0, true));
        ASSERT_TRUE(m_session.Join(m_client, 1, false));
    }
    void TearDown() override
    {
        // The handler is taken out before the machines leave and the entities go, so nothing can
        // reach m_targets during the teardown.
        wsSetPlrWeaponSyncTargets(nullptr);
        m_session.Leave(m_client);
        m_session.Leave(m_host);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        EntityTest::TearDown();
    }
    // The holder on the machine, registered under the holder's id.
    entENTITY* Holder(mpMACHINE& machine, const char* name)
    {
        // The scope selects the machine whose entity map the holder is registered in; a message
        // handled on another machine does not find it there.
        mpMACHINE_SCOPE scope(machine);
        entENTITY* entity = StartEntity("t_holder", name);
        EXPECT_NE(entity, nullptr);
        // The map is given a plain pointer, so the record is owned here. Holding it by unique_ptr
        // keeps its address fixed when the vector grows.
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = kHolderNetId;
        m_records.back()->entity = entity;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
        return entity;
    }
    // A buckshot from the host, pumped to the client.
    void SendFromHost(const MP_BUCKSHOT_REC& record)
    {
        {
            // The host is current just for the send; the scope closes before the pump.
            mpMACHINE_SCOPE scope(m_host);
            EXPECT_TRUE(SendBuckshot(record));
        }
        m_session.Pump();
    }

    TARGETS m_targets;
    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_host;
    mpMACHINE m_client;
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
};

// Uses the one attack name that TARGETS knows and points along +z, so that a pellet's angle from
// the axis can be read from its z alone.
MP_BUCKSHOT_REC Shotgun(uint8_t seed, uint8_t count, float spread)
{
    MP_BUCKSHOT_REC record;
    record.dspName = dsSTRID("shotgun");
    record.origin = {1.0f, 2.0f, 3.0f};
    record.direction = {0.0f, 0.0f, 1.0f};
    record.seed = seed;
    record.count = count;
    record.spread = spread;
    return record;
}

TEST_F(WeaponSync, TheSpreadTravelsInTenthsAndIsHeldToNinetyDegrees)
{
    struct CASE {
        float sent, received;
    };
    // The tenths are cut off and not rounded: 12.37 gives 123.7, goes out as 123 and arrives as
    // 12.3. Values outside 0 to 90 are held to the nearer end.
    for (const CASE& c : {CASE{12.37f, 12.3f}, CASE{95.0f, 90.0f}, CASE{-3.0f, 0.0f}, CASE{90.0f, 90.0f}}) {
        SCOPED_TRACE(c.sent);
        m_targets.pellets.clear();
        SendFromHost(Shotgun(1, 1, c.sent));
        // Exactly one pellet shows that this case's message has arrived, so lastRecord is not left
        // over from the case before.
        ASSERT_EQ(m_targets.pellets.size(), 1u);
        EXPECT_NEAR(m_targets.lastRecord.spread, c.received, 1e-4f);
        EXPECT_FALSE(m_targets.lastRecord.fromCamera);
        EXPECT_NEAR(m_targets.lastRecord.origin.y, 2.0f, 0.05f);
    }
    // A crafted 1023 tenths arrives as 90.
    ds::BIT_STREAM stream(64);
    MP_BUCKSHOT_REC record = Shotgun(1, 1, 0.0f);
    const m3dBOX box = wsBuckshotBox();
    // Writes the fields by hand in the order Read takes them: name, origin, two angles, spread,
    // seed, count. The reader has no other way to tell where a field starts.
    mp::PACKER_REGISTRY::PackStrId(mp::PackerKey("MP_BUCKSHOT_REC::dspName", "ws_plr_weapon_sync"), stream,
                                   record.dspName);
    stream.WriteRangedVector(record.origin, box);
    stream.WriteQuantized(0.5f, 0.0f, 3.14159265f);
    stream.WriteQuantized(0.5f, -3.14159265f, 3.14159265f);
    // A range of 0 to 900 needs 10 bits, and 10 bits can hold up to 1023, or 102.3 degrees. Write
    // would not produce that, so the limit has to be applied on reading as well.
    stream.Write(1023, ds::RangedBitCount(900));
    stream.Write(1, 8);
    stream.Write(1, 8);
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    MP_BUCKSHOT_REC read;
    ASSERT_TRUE(read.Read(reader, box));
    EXPECT_EQ(read.spread, 90.0f);
}

TEST_F(WeaponSync, EveryReceiverMakesTheSamePelletsFromTheSeedAndTheSharedGeneratorIsLeftAlone)
{
    // Taken before the first shot and compared after the draws below: pellets come from a
    // generator seeded by the message, so other users of the shared one see no change.
    const uint32_t shared = m3dGlobalRand().state;
    SendFromHost(Shotgun(7, 8, 10.0f));
    ASSERT_EQ(m_targets.pellets.size(), 8u);
    const std::vector<m3dV> first = m_targets.pellets;
    for (const m3dV& pellet : first) {
        EXPECT_NEAR(pellet.Length(), 1.0f, 1e-4f);
        // Since the shot flies along +z, the arc cosine of z is the angle from its axis, turned
        // into degrees by the factor. Rounding can bring z slightly above 1, where acos gives NaN,
        // hence the min.
        EXPECT_LE(std::acos(std::min(1.0f, pellet.z)) * 57.29578f, 10.0f + 1e-3f) << "within the spread";
    }
    // Again: the same eight, in the same order; and as a second receiver
    // draws them.
    m_targets.pellets.clear();
    SendFromHost(Shotgun(7, 8, 10.0f));
    ASSERT_EQ(m_targets.pellets.size(), 8u);
    dsVECTOR<m3dV> local;
    // Draws from the record as received, not as sent, because the direction and spread have been
    // rounded on the way and another receiver would start from the same rounded values.
    wsBuckshotDirections(m_targets.lastRecord, local);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(m_targets.pellets[i].x, first[i].x, 1e-6f);
        EXPECT_NEAR(m_targets.pellets[i].y, first[i].y, 1e-6f);
        EXPECT_NEAR(local[int32_t(i)].x, first[i].x, 1e-6f);
    }
    EXPECT_EQ(m3dGlobalRand().state, shared);

    // Count 0, an unknown attack: nothing. A count above the attack's: the
    // attack's.
    m_targets.pellets.clear();
    SendFromHost(Shotgun(7, 0, 10.0f));
    MP_BUCKSHOT_REC unknown = Shotgun(7, 8, 10.0f);
    unknown.dspName = dsSTRID("rifle");
    SendFromHost(unknown);
    EXPECT_TRUE(m_targets.pellets.empty());
    // 200 fits into the 8 bits of the count and so arrives as sent; it is the receiver that cuts
    // it to the 8 of the attack.
    SendFromHost(Shotgun(7, 200, 10.0f));
    EXPECT_EQ(m_targets.pellets.size(), 8u);

    // A direction too short: (0, 0, 1) arrives.
    m_targets.pellets.clear();
    MP_BUCKSHOT_REC none = Shotgun(7, 1, 0.0f);
    none.direction = {0.0f, 0.0f, 1e-8f};
    SendFromHost(none);
    EXPECT_NEAR(m_targets.lastRecord.direction.z, 1.0f, 1e-6f);
}

TEST_F(WeaponSync, APointerMovesOnlyForItsOwnersMessageAndSendsNothingBack)
{
    // The holder is registered on the client alone, the machine that has to find it by its id.
    Holder(m_client, "holder_client");
    {
        mpMACHINE_SCOPE scope(m_host);
        EXPECT_TRUE(SendSniperPointer(kHolderNetId, 3, {1.0f, 2.0f, 3.0f}, true));
    }
    m_session.Pump();
    // This count also shows that the handler ran, which the check on sentBack needs, as that field
    // starts out false.
    ASSERT_EQ(m_targets.pointers.size(), 1u);
    EXPECT_TRUE(m_targets.pointers[0].visible);
    EXPECT_TRUE(m_targets.pointers[0].applying);
    // The flag holds only while a message is applied; if it stayed set, later pointers of this
    // machine would not be sent.
    EXPECT_FALSE(wsIsApplyingSniperPointer());
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    EXPECT_FALSE(m_targets.sentBack) << "inside the handler nothing is sent";
    // No level: the point arrives as zero.
    EXPECT_EQ(m_targets.pointers[0].point.x, 0.0f);

    // Another client does not own the holder; an unknown weapon or holder.
    m_targets.owner = 5;
    {
        mpMACHINE_SCOPE scope(m_host);
        SendSniperPointer(kHolderNetId, 3, {0.0f, 0.0f, 0.0f}, false);
    }
    m_session.Pump();
    // Reset only after the pump, because ownership is asked when the message is handled. With the
    // owner right again, the next two messages can fail on the weapon id and the holder id alone.
    m_targets.owner = 0;
    {
        mpMACHINE_SCOPE scope(m_host);
        SendSniperPointer(kHolderNetId, 4, {0.0f, 0.0f, 0.0f}, false);
        SendSniperPointer(kHolderNetId + 1, 3, {0.0f, 0.0f, 0.0f}, false);
    }
    m_session.Pump();
    EXPECT_EQ(m_targets.pointers.size(), 1u);
}

TEST_F(WeaponSync, WithoutASessionNothingIsSentAndNothingEchoes)
{
    // Both machines leave early, so the sends below run with no session; TearDown calls Leave on
    // them once more.
    m_session.Leave(m_client);
    m_session.Leave(m_host);
    EXPECT_FALSE(SendBuckshot(Shotgun(7, 8, 10.0f)));
    EXPECT_FALSE(SendSniperPointer(kHolderNetId, 3, {0.0f, 0.0f, 0.0f}, true));
    EXPECT_TRUE(m_targets.pellets.empty());
    EXPECT_TRUE(m_targets.pointers.empty());
}

TEST_F(WeaponSync, TruncatedAndRandomMessagesAreDroppedWhole)
{
    Holder(m_client, "holder_client");
    // The messages are applied directly, without a session, so the client must be current for the
    // holder to be found in its map.
    mpMACHINE_SCOPE scope(m_client);
    ds::BIT_STREAM buckshot(64);
    Shotgun(7, 8, 10.0f).Write(buckshot, wsBuckshotBox());
    const std::vector<uint8_t> full = Bytes(buckshot);
    // The whole message is accepted first, so the refusals below come from the missing bytes and
    // not from its content.
    ASSERT_TRUE(wsApplyBuckshot(full.data(), uint32_t(full.size())));
    // Every byte count short of the whole (the last byte holds the count's
    // top bits) makes no pellet.
    m_targets.pellets.clear();
    for (size_t n = 0; n < full.size(); ++n)
        EXPECT_FALSE(wsApplyBuckshot(full.data(), uint32_t(n))) << n;
    EXPECT_TRUE(m_targets.pellets.empty());

    ds::BIT_STREAM pointer(64);
    wsSNIPER_POINTER_REC record;
    record.holder = kHolderNetId;
    record.weapon = 3;
    record.visible = true;
    record.Write(pointer, wsSniperPointerBox());
    const std::vector<uint8_t> pointerBytes = Bytes(pointer);
    for (size_t n = 0; n < pointerBytes.size(); ++n)
        EXPECT_FALSE(wsApplySniperPointer(0, pointerBytes.data(), uint32_t(n))) << n;
    // Sender 0 is the holder's owner and weapon 3 exists, so the uncut message goes through.
    EXPECT_TRUE(wsApplySniperPointer(0, pointerBytes.data(), uint32_t(pointerBytes.size())));

    // Random bytes, seeded: never more pellets than the attack's, nothing
    // that is not finite.
    m3dRAND random{12345u};
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> bytes(size_t(random.NextIndex(40)));
        for (uint8_t& b : bytes)
            b = uint8_t(random.Step() >> 24);
        m_targets.pellets.clear();
        // The answers are not checked, since random bytes may happen to form a valid message; what
        // counts is that the results stay within bounds.
        wsApplyBuckshot(bytes.data(), uint32_t(bytes.size()));
        wsApplySniperPointer(0, bytes.data(), uint32_t(bytes.size()));
        EXPECT_LE(m_targets.pellets.size(), 8u);
        for (const m3dV& p : m_targets.pellets)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
}

TEST(WeaponSyncWire, OneGoldenByteFormPerMessage)
{
    // The box is set here and not taken from the level, because the coordinates are written
    // relative to it and the expected bytes depend on it.
    m3dBOX box;
    box.min = {-1000.0f, -1000.0f, -1000.0f};
    box.max = {1000.0f, 1000.0f, 1000.0f};
    ds::BIT_STREAM pointer(64);
    wsSNIPER_POINTER_REC record;
    record.holder = 5;
    record.weapon = 2;
    // Each coordinate is written as its share of the box in 16 bits: 500 lies at 1500 / 2000 =
    // 0.75, which is 0xc000, and -500 at 0.25, which is 0x4000.
    record.point = {0.0f, 500.0f, -500.0f};
    record.visible = true;
    record.Write(pointer, box);
    std::string pointerHex;
    for (uint8_t b : Bytes(pointer))
        pointerHex += "0123456789abcdef"[b >> 4], pointerHex += "0123456789abcdef"[b & 15];
    // Ids 5 and 2 in their compact forms, 0x8000 0xc000 0x4000, the bit.
    EXPECT_EQ(pointerHex, "000b0014000008000c0014");

    MP_BUCKSHOT_REC shot;
    shot.dspName = dsSTRID("sg");
    shot.origin = {0.0f, 0.0f, 0.0f};
    shot.direction = {0.0f, 0.0f, 1.0f};
    shot.spread = 12.37f;
    shot.seed = 7;
    shot.count = 8;
    ds::BIT_STREAM buckshot(64);
    shot.Write(buckshot, box);
    std::string buckshotHex;
    for (uint8_t b : Bytes(buckshot))
        buckshotHex += "0123456789abcdef"[b >> 4], buckshotHex += "0123456789abcdef"[b & 15];
    // "sg" as its full-form marker bit, length and bytes, the centre of the
    // box three times, polar 0 and azimuth 0 (0x8000), 123 tenths in 10
    // bits, seed 7, count 8.
    EXPECT_EQ(buckshotHex, "0400e6ce00000100010001000000f7384000");

    // A flat box writes 0 for its axis, without NaN.
    m3dBOX flat = box;
    // With min equal to max the share of the box would be a division by zero. The point's y of 500
    // cannot be expressed in such a box, and the reader gives back the box's own 5.
    flat.min.y = flat.max.y = 5.0f;
    ds::BIT_STREAM flatStream(64);
    record.Write(flatStream, flat);
    ds::BIT_STREAM reader(flatStream.GetData(), flatStream.GetByteSize());
    wsSNIPER_POINTER_REC back;
    ASSERT_TRUE(back.Read(reader, flat));
    EXPECT_EQ(back.point.y, 5.0f);
    EXPECT_EQ(back.holder, 5);
    EXPECT_EQ(back.weapon, 2);
    // The visible bit is written after the point, so reading it correctly shows that the flat axis
    // still takes up its place in the stream.
    EXPECT_TRUE(back.visible);
}

}   // namespace
