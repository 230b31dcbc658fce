// The exact bytes of a few records on the wire. Peers and stored packer
// statistics rely on them, so a change to how the registry, the plans, the
// default forms or the bit stream write must leave every byte in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/ds/ds_startup.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_pack_plan.h"
#include "engine/mp/mp_packer_registry.h"

namespace {

using mp::PACKER_REGISTRY;

// Gives two lowercase hex digits for each byte, then a slash and the bit position. The position
// tells apart streams whose last bytes look alike: 654 bits fill 81 whole bytes and 6 bits of the
// 82nd, and the hex alone would not show how many of those last bits were written.
std::string WireHex(const ds::BIT_STREAM& s)
{
    std::string hex;
    char two[3];
    for (uint32_t i = 0; i < s.GetByteSize(); ++i) {
        std::snprintf(two, sizeof two, "%02x", s.GetData()[i]);
        hex += two;
    }
    return hex + "/" + std::to_string(s.GetBitPos());
}

struct WIRE_SYNC_RECORD {
    int32_t netId = 0;
    dsSTRID name;
    float x = 0, y = 0, z = 0;
    int32_t health = 0;
    int32_t ammo = 0;
    bool alive = false;
};

// The member initialisers call Key as soon as an object is made, so an object is to be made only
// after the registry is set up; WireKeys sees to that. The empty suffix gives the key of the
// record itself, "WIRE_BYTES_REC", and "::x" gives "WIRE_BYTES_REC::x".
struct WIRE_KEYS {
    dsSTRID record = Key("");
    dsSTRID name = Key("::name");
    dsSTRID x = Key("::x");
    dsSTRID y = Key("::y");
    dsSTRID z = Key("::z");
    dsSTRID health = Key("::health");
    dsSTRID ammo = Key("::ammo");
    dsSTRID alive = Key("::alive");
    static dsSTRID Key(const char* field)
    {
        return mp::PackerKey((std::string("WIRE_BYTES_REC") + field).c_str(), "mp_pack_wire_bytes_test");
    }
};

// The static's initialiser runs once, on the first call, and does the setup in order: data
// runtime, registry, event domain records, then the keys. A test that needs no key still calls
// this first, for the setup alone.
const WIRE_KEYS& WireKeys()
{
    static const WIRE_KEYS keys = [] {
        dsDataRuntimeInit();
        PACKER_REGISTRY::Instance().Init();
        mpRegisterEventDomainRecords();
        return WIRE_KEYS();
    }();
    return keys;
}

// Values chosen at the edges of their types: an entity id with the top bit set, the none id, a
// default name, negative zero, 0.1 which has no exact binary form, and the largest and smallest
// int. The smallest is spelled -2147483647 - 1 because 2147483648 does not fit an int literal.
// Changing a value here changes both expected texts below.
const WIRE_SYNC_RECORD kWireRecords[] = {
    {(1 << 16) | 5, dsSTRID("walker"), 5.0f, 2.5f, -5.0f, 95, 5, true},
    {int32_t(0x80000000u | 70000), dsSTRID(), -0.0f, 1e30f, 3.25f, -1, 2147483647, false},
    {mpENTITY_ID_NONE, dsSTRID("a"), 0.1f, 0.0f, -1.5f, 0, -2147483647 - 1, true},
};

// The order of these calls is the order on the wire and has to match the order of the fields in
// the plan below. The entity id goes first and has no key of its own. Note that mpPackFloatField
// takes the value before the stream and the key last, unlike the registry's calls.
void WireWriteKeyed(ds::BIT_STREAM& out, const WIRE_SYNC_RECORD& r)
{
    const WIRE_KEYS& k = WireKeys();
    PACKER_REGISTRY::BeginWriteStruct(k.record, out);
    mpWriteEntityId(out, r.netId);
    PACKER_REGISTRY::PackStrId(k.name, out, r.name);
    mpPackFloatField(r.x, out, k.x);
    mpPackFloatField(r.y, out, k.y);
    mpPackFloatField(r.z, out, k.z);
    PACKER_REGISTRY::PackIntField(k.health, out, r.health);
    PACKER_REGISTRY::PackIntField(k.ammo, out, r.ammo);
    PACKER_REGISTRY::PackBoolField(k.alive, out, r.alive);
    PACKER_REGISTRY::EndWriteStruct(k.record, out);
}

// The plan takes the keyless entity id through this pair of functions; both have to handle the
// same bits, or the fields after the id would be read from the wrong place.
void WireWriteId(ds::BIT_STREAM& s, const WIRE_SYNC_RECORD& r) { mpWriteEntityId(s, r.netId); }
bool WireReadId(ds::BIT_STREAM& s, WIRE_SYNC_RECORD& r) { return mpReadEntityId(s, r.netId); }

// The records, written keyed and through a plan, one after another from
// an odd bit so that no field starts on a byte.
TEST(MpPackWireBytes, SyncRecordsKeyedAndPlannedKeepTheirBytes)
{
    const WIRE_KEYS& k = WireKeys();
    mp::PACK_PLAN<WIRE_SYNC_RECORD> plan(k.record);
    plan.Bits(&WireWriteId, &WireReadId)
        .Field(&WIRE_SYNC_RECORD::name, k.name)
        .Field(&WIRE_SYNC_RECORD::x, k.x)
        .Field(&WIRE_SYNC_RECORD::y, k.y)
        .Field(&WIRE_SYNC_RECORD::z, k.z)
        .Field(&WIRE_SYNC_RECORD::health, k.health)
        .Field(&WIRE_SYNC_RECORD::ammo, k.ammo)
        .Field(&WIRE_SYNC_RECORD::alive, k.alive);
    const std::string expected =
        "01500010c000e02e8c6dad4c0e0000140800000408000014f80b0000a0000000a0e022020000000000002acb27c501004001fdff"
        "ffffffffffff290020ac9999b907000000000000f8170000000000000030/654";
    // Both byte orders compare the keyed path with the plan; the fixed text is checked just for
    // the unswapped one, since the swapped text has a test of its own.
    for (bool swap : {false, true}) {
        ds::BIT_STREAM keyed(256);
        ds::BIT_STREAM planned(256);
        keyed.SetByteSwap(swap);
        planned.SetByteSwap(swap);
        keyed.Write(1, 3);
        planned.Write(1, 3);
        for (const WIRE_SYNC_RECORD& r : kWireRecords)
            WireWriteKeyed(keyed, r);
        plan.WriteAll(planned, kWireRecords, std::size(kWireRecords));
        EXPECT_EQ(WireHex(keyed), WireHex(planned)) << "swap " << swap;
        if (!swap) {
            EXPECT_EQ(WireHex(keyed), expected);
        }
    }
}

// The swapped form of the same records: 16- and 32-bit values reversed.
TEST(MpPackWireBytes, SwappedSyncRecordsKeepTheirBytes)
{
    // Writing keyed is enough here, because the test above already holds the plan to the same
    // bytes under swap. The position is 654 in both texts: swapping reorders the bytes of a value
    // but does not change how many bits it takes.
    ds::BIT_STREAM keyed(256);
    keyed.SetByteSwap(true);
    keyed.Write(1, 3);
    for (const WIRE_SYNC_RECORD& r : kWireRecords)
        WireWriteKeyed(keyed, r);
    EXPECT_EQ(WireHex(keyed),
              "0150001000c0e02e8c6dad4c0e0814000008040000181400000000e00b0000a0a0e02202000000020000c425c9"
              "2b03410100fcfffffffffdffff0b2020ac8799b919000000e0171800000000000010000020/654");
}

// Builds an event with a fixed listener and message id. The pairs are index and value, so {{5, 1}}
// sets increments[5] to 1 and leaves the others at their defaults. WireKeys has to run before
// mpEventDomainIds is asked for the id.
DOMAIN_EVENT WireEvent(int sender, std::initializer_list<std::pair<int, uint16_t>> increments, dsDATA data)
{
    (void)WireKeys();
    DOMAIN_EVENT e;
    e.listenerId = 3;
    e.id = mpEventDomainIds().msgEvent;
    e.data = data;
    e.sender = sender;
    for (const auto& [index, value] : increments)
        e.increments[index] = value;
    return e;
}

// The event domain's records in each of their forms, one after another.
TEST(MpPackWireBytes, DomainRecordsKeepTheirBytes)
{
    (void)WireKeys();
    struct CASE {
        const char* what;
        DOMAIN_EVENT event;
        const char* bytes;
    };
    DOMAIN_EVENT six = WireEvent(2, {{0, 1}, {3, 2}, {7, 3}, {12, 4}, {20, 5}, {31, 65535}}, dsDATA(-7));
    // The label names the form the event should take. One increment, at the sender's own index,
    // needs no list; three set increments go out packed in 280 bits; six make the event write the
    // whole array, and 32 values of 16 bits account for 512 of its 704 bits.
    const CASE cases[] = {
        {"only origin", WireEvent(5, {{5, 1}}, dsDATA(41)), "60000000000240dbdc59915d991b9d010000400a00004041/191"},
        {"packed", WireEvent(31, {{0, 9}, {31, 1}, {30, 700}}, dsDATA::FromString(dsSTRING("boom"))),
         "60000000000240dbdc59915d991bdd020000000200b1b7b7b60f07400280e715f80100/280"},
        {"all 32", six,
         "60000000000240dbdc59915d991b9d01000040feffffbf000100000000000200000000000000030000000000000000000400000000"
         "000000000000000000000005000000000000000000000000000000000000000000ffff/704"},
        {"no data, sender -1", WireEvent(-1, {}, dsDATA()), "60000000000240dbdc59915d991bddffffffffbf00/168"},
    };
    for (const CASE& c : cases) {
        ds::BIT_STREAM out(1024);
        out.Write(0, 5);
        c.event.Write(out);
        EXPECT_EQ(WireHex(out), c.bytes) << c.what;
        // The reader gets whole bytes, so it may see padding after the record: 191 bits arrive as
        // 24 bytes, or 192 bits. It has to skip the same 5 leading bits the writer put in front.
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        uint32_t lead = 0;
        ASSERT_TRUE(in.Read(lead, 5));
        DOMAIN_EVENT back;
        ASSERT_TRUE(back.Read(in)) << c.what;
        EXPECT_TRUE(back == c.event) << c.what;
    }

    // These messages follow one another in one stream without alignment, so a message that grows
    // by one bit shifts all that come after it. They are checked as written and not read back
    // here.
    ds::BIT_STREAM out(1024);
    out.Write(0, 1);
    CLIENT_REF_MSG{-1}.Write(out);
    CLIENT_REF_MSG{200}.Write(out);
    CLIENT_ONLINE_STATE{1, 4}.Write(out);
    CLIENT_ONLINE_STATE{2, 4}.Write(out);
    SYNC_START_MSG start;
    // Sets bits 0, 2 and 63, so both ends of the 64-bit mask are covered.
    start.joinMask = 0x8000000000000005ull;
    start.execIds.Push(7);
    start.execIds.Push(65535);
    start.eventExecId = 300;
    start.Write(out);
    MIGRATE_MSG{0x0123456789ABCDEFull}.Write(out);
    MIGRATION_STATE{1, 513}.Write(out);
    HOST_REQ{1}.Write(out);
    EXPECT_EQ(WireHex(out), "fe910304080a000000000000005902040e00feffdf9b5713cf8a4602060804/243");
}

}   // namespace

namespace {

// String ids read back through the thread's remembered ids: the same text
// again, texts that share a prefix, a long text, a zero byte inside and a
// cut stream, with and without byte swap.
TEST(MpPackWireBytes, StrIdsReadBackThroughTheRememberedIds)
{
    (void)WireKeys();
    const std::string longText(300, 'q');
    // The order matters: "walke" comes right after "walker", and "walker" returns after shorter,
    // longer and empty texts, so a remembered id matched by prefix or by a stale length would give
    // the wrong text.
    const char* const texts[] = {"walker", "walke", "walker", "", "walkers", longText.c_str(), "walker", "a"};
    for (bool swap : {false, true}) {
        ds::BIT_STREAM out(2048);
        out.SetByteSwap(swap);
        out.Write(1, 3);
        for (const char* text : texts)
            mp::DEFAULT_FORM<dsSTRID>::Write(out, dsSTRID(text));
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        in.SetByteSwap(swap);
        uint32_t lead = 0;
        ASSERT_TRUE(in.Read(lead, 3));
        for (const char* text : texts) {
            // Starting from another id shows a read that returns true without setting its output,
            // which would otherwise go unnoticed for the empty text.
            dsSTRID back(dsSTRID("stale"));
            ASSERT_TRUE(mp::DEFAULT_FORM<dsSTRID>::Read(in, back)) << text;
            EXPECT_EQ(back, dsSTRID(text)) << text << " swap " << swap;
        }
    }

    // A zero byte ends the text; a stream cut inside the bytes reads the
    // null id and fails.
    ds::BIT_STREAM out(64);
    // The single 0 bit belongs to the string id's form: DEFAULT_FORM reads it itself, which is why
    // nothing skips it before the reads below.
    out.Write(0, 1);
    // The length is passed as 9, four letters, the zero byte and four more, so "post" is on the
    // wire too. The first read has to step over it to find "barrel".
    out.WriteString16("lamp\0post", 9);
    out.Write(0, 1);
    out.WriteString16("barrel", 6);
    // The stream ends with the 48 bits of "barrel", so dropping two bytes cuts into its text and
    // leaves the first string whole.
    ds::BIT_STREAM in(out.GetData(), out.GetByteSize() - 2);
    dsSTRID back;
    ASSERT_TRUE(mp::DEFAULT_FORM<dsSTRID>::Read(in, back));
    EXPECT_EQ(back, dsSTRID("lamp"));
    back = dsSTRID("stale");
    EXPECT_FALSE(mp::DEFAULT_FORM<dsSTRID>::Read(in, back));
    EXPECT_FALSE(back.IsValid());
    EXPECT_TRUE(in.IsOverflow());
}

}   // namespace
