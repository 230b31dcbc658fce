// The smart objects' multiplayer records: their fields in order, the client
// byte, the lists with their lengths, and readers given cut or lying input.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/smart/smt_mp_records.h"

namespace {

// The tests spell out expected streams by hand, so each field name here has to match the one its
// record packs with. All of them share the "smt_obj" group.
dsSTRID Key(const char* field) { return mp::PackerKey(field, "smt_obj"); }

// The bytes a writer leaves.
std::string Bytes(const std::function<void(ds::BIT_STREAM&)>& write)
{
    // The result holds whole bytes: when a record ends inside a byte, the rest of that byte is
    // part of the string too. Two streams compare equal only if both were written field for field
    // the same way.
    ds::BIT_STREAM stream(16);
    write(stream);
    EXPECT_FALSE(stream.IsOverflow());
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetByteSize());
}

// The two ownership entries cover both forms of a client id, none (-1) and a real one (3), with
// unit states that differ, so swapped entries or swapped fields show up when the record is read
// back.
MP_SYNC_STATE_SMT_SINGLE Single(int32_t user, int32_t state)
{
    MP_SYNC_STATE_SMT_SINGLE single;
    single.user = user;
    single.countStreamingPreload = 2;
    single.logic.stateSync = state;
    single.actionOwnership.Push({-1, 4});
    single.actionOwnership.Push({3, 1});
    return single;
}

TEST(SmtMpRecords, TheClientIdTravelsAsOneByte)
{
    // -1, which stands for no client, becomes 255 as an unsigned byte, and the reader has to turn
    // 255 back into -1 instead of handing out 255.
    const struct CASE {
        int32_t id;
        uint8_t byte;
    } cases[] = {{-1, 255}, {0, 0}, {63, 63}};
    for (const CASE& c : cases) {
        const std::string bytes = Bytes([&](ds::BIT_STREAM& s) { smtWriteClientId(s, c.id); });
        ASSERT_EQ(bytes.size(), 1u);
        EXPECT_EQ(uint8_t(bytes[0]), c.byte);
        ds::BIT_STREAM reader(bytes.data(), 1);
        // No case expects 7, so a reader that answers true without storing the id fails the
        // comparison below.
        int32_t read = 7;
        EXPECT_TRUE(smtReadClientId(reader, read));
        EXPECT_EQ(read, c.id);
    }
}

TEST(SmtMpRecords, EachRecordWritesItsFieldsInOrder)
{
    // Every field gets a value other than its neighbours', and the base fields (client id, then
    // place index) come before the record's own. Both sides go through the same packers, so this
    // pins the order and the keys of the fields, not how many bits each one takes.
    MP_DATA_SMT_USER user;
    user.clientId = 2;
    user.idxSubSmt = 1;
    user.user = 0x31;
    user.nameActionEnter = dsSTRID("pull");
    user.isAbort = true;
    EXPECT_EQ(Bytes([&](ds::BIT_STREAM& s) { user.Write(s); }), Bytes([&](ds::BIT_STREAM& s) {
                  smtWriteClientId(s, 2);
                  mp::PACKER_REGISTRY::Pack(Key("MP_DATA_SMT_BASE::idxSubSmt"), s, 1);
                  mpWriteEntityId(s, 0x31);
                  mp::PACKER_REGISTRY::PackStrId(Key("MP_DATA_SMT_USER::nameActionEnter"), s, dsSTRID("pull"));
                  mp::PACKER_REGISTRY::PackBoolField(Key("MP_DATA_SMT_USER::isAbort"), s, true);
              }));

    // A single without a user writes the null id, and an empty ownership
    // list only its length 0.
    MP_SYNC_STATE_SMT_SINGLE empty;
    // The state is the one field set here. The zeros and the -1 expected below are therefore the
    // record's defaults, and an empty replicationInfo is written as a byte count of 0 with nothing
    // after it.
    empty.logic.stateSync = 5;
    EXPECT_EQ(Bytes([&](ds::BIT_STREAM& s) { empty.Write(s); }), Bytes([&](ds::BIT_STREAM& s) {
                  mp::PACKER_REGISTRY::Pack(Key("MP_SYNC_STATE_SMT_BASE::replicationInfo"), s, 0);
                  mpWriteEntityId(s, -1);
                  mp::PACKER_REGISTRY::Pack(Key("MP_SYNC_STATE_SMT_SINGLE::countStreamingPreload"), s, 0);
                  mp::PACKER_REGISTRY::Pack(Key("MP_SYNC_STATE_LOGIC_UNIT::stateSync"), s, 5);
                  mp::PACKER_REGISTRY::Pack(Key("mpSyncStateSmtSingleListActionOwnershipLength"), s, 0);
              }));

    // A group of three: its base, its logic state, 3 and the three singles.
    MP_SYNC_STATE_SMT_GROUP group;
    group.logic.stateSync = 9;
    // The loop gives the places users 0x40, 0x41 and 0x42 with states 0, 1 and 2, so a place that
    // is written twice or out of order changes the bytes.
    for (int32_t i = 0; i < 3; ++i)
        group.subSmt.Push(Single(0x40 + i, i));
    EXPECT_EQ(Bytes([&](ds::BIT_STREAM& s) { group.Write(s); }), Bytes([&](ds::BIT_STREAM& s) {
                  mp::PACKER_REGISTRY::Pack(Key("MP_SYNC_STATE_SMT_BASE::replicationInfo"), s, 0);
                  mp::PACKER_REGISTRY::Pack(Key("MP_SYNC_STATE_LOGIC_UNIT::stateSync"), s, 9);
                  mp::PACKER_REGISTRY::Pack(Key("mpSyncStateSmtGroupInfoSubSmtLength"), s, 3);
                  // The places follow the length with nothing between them. Each is a complete
                  // single record, with a replicationInfo and an ownership length of its own.
                  for (int32_t i = 0; i < 3; ++i)
                      Single(0x40 + i, i).Write(s);
              }));
}

TEST(SmtMpRecords, RecordsReadBackWhole)
{
    MP_SYNC_STATE_SMT_GROUP group;
    // With one entry in the list, the byte count in front of it is not 0 and the reader has to
    // take in the payload before it gets to the logic state. If it consumed too much or too
    // little, every check below would go wrong.
    group.replicationInfo.AddInt(dsSTRID("lever"), 7);
    group.logic.stateSync = 9;
    for (int32_t i = 0; i < 3; ++i)
        group.subSmt.Push(Single(0x40 + i, i));
    ds::BIT_STREAM stream(16);
    group.Write(stream);
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    MP_SYNC_STATE_SMT_GROUP read;
    ASSERT_TRUE(read.Read(reader));
    EXPECT_EQ(read.logic.stateSync, 9);
    ASSERT_EQ(read.subSmt.Count(), 3);
    // The last place is checked because it comes after two complete singles: 0x40 + 2 gives 0x42,
    // and its state is 2. A wrong length in an earlier place would shift these values.
    EXPECT_EQ(read.subSmt[2].user, 0x42);
    EXPECT_EQ(read.subSmt[2].logic.stateSync, 2);
    EXPECT_EQ(read.subSmt[1].countStreamingPreload, 2);
    ASSERT_EQ(read.subSmt[0].actionOwnership.Count(), 2);
    // This -1 has been through the client byte as 255, so it also checks that ownership entries
    // use the same mapping as the records' own client ids.
    EXPECT_EQ(read.subSmt[0].actionOwnership[0].clientId, -1);
    EXPECT_EQ(read.subSmt[0].actionOwnership[0].unitState, 4);
    EXPECT_EQ(read.subSmt[0].actionOwnership[1].clientId, 3);
    const dsDATA* lever = read.replicationInfo.Find(dsSTRID("lever"));
    ASSERT_NE(lever, nullptr);
    EXPECT_EQ(lever->AsInt(), 7);

    MP_DATA_SMT_SSL_EVENT event;
    // A client id of -1 and a place index of 0 are legal values, and the name and the parameter
    // list behind them vary in length. The reader must find the end of the name to reach the
    // parameters.
    event.clientId = -1;
    event.idxSubSmt = 0;
    event.name = dsSTRID("OnPulled");
    event.params.AddInt(dsSTRID("times"), 3);
    ds::BIT_STREAM eventStream(16);
    event.Write(eventStream);
    ds::BIT_STREAM eventReader(eventStream.GetData(), eventStream.GetByteSize());
    MP_DATA_SMT_SSL_EVENT readEvent;
    ASSERT_TRUE(readEvent.Read(eventReader));
    EXPECT_EQ(readEvent.clientId, -1);
    EXPECT_EQ(readEvent.name, dsSTRID("OnPulled"));
    const dsDATA* times = readEvent.params.Find(dsSTRID("times"));
    ASSERT_NE(times, nullptr);
    EXPECT_EQ(times->AsInt(), 3);
}

// Every reader stops at the end of the stream: cut anywhere, each record
// kind answers false.
TEST(SmtMpRecords, EveryReaderStopsAtTheEndOfTheStream)
{
    // Records with lists or names are given some content, so that the cuts below also fall inside
    // a name, a parameter list, an ownership entry and a nested place, and not just between plain
    // numbers.
    MP_DATA_SMT_USER user;
    user.nameActionEnter = dsSTRID("pull");
    MP_DATA_SMT_LOGIC_SYNC logic;
    MP_DATA_SMT_SSL_EVENT event;
    event.name = dsSTRID("OnPulled");
    event.params.AddInt(dsSTRID("times"), 3);
    MP_SYNC_STATE_LOGIC_HOST host;
    MP_SYNC_STATE_SMT_SINGLE single = Single(0x31, 1);
    MP_SYNC_STATE_SMT_GROUP group;
    group.subSmt.Push(Single(0x32, 2));
    // The writers capture the records above by reference, so those must live as long as the table.
    // Each reader fills a new temporary, so nothing read at one cut is left over for the next.
    const struct CASE {
        const char* name;
        std::function<void(ds::BIT_STREAM&)> write;
        std::function<bool(ds::BIT_STREAM&)> read;
    } cases[] = {
        {"user", [&](ds::BIT_STREAM& s) { user.Write(s); },
         [](ds::BIT_STREAM& s) { return MP_DATA_SMT_USER().Read(s); }},
        {"logic", [&](ds::BIT_STREAM& s) { logic.Write(s); },
         [](ds::BIT_STREAM& s) { return MP_DATA_SMT_LOGIC_SYNC().Read(s); }},
        {"event", [&](ds::BIT_STREAM& s) { event.Write(s); },
         [](ds::BIT_STREAM& s) { return MP_DATA_SMT_SSL_EVENT().Read(s); }},
        {"host", [&](ds::BIT_STREAM& s) { host.Write(s); },
         [](ds::BIT_STREAM& s) { return MP_SYNC_STATE_LOGIC_HOST().Read(s); }},
        {"single", [&](ds::BIT_STREAM& s) { single.Write(s); },
         [](ds::BIT_STREAM& s) { return MP_SYNC_STATE_SMT_SINGLE().Read(s); }},
        {"group", [&](ds::BIT_STREAM& s) { group.Write(s); },
         [](ds::BIT_STREAM& s) { return MP_SYNC_STATE_SMT_GROUP().Read(s); }},
    };
    for (const CASE& c : cases) {
        ds::BIT_STREAM stream(16);
        c.write(stream);
        // With a size of 10 the loop below tries cuts 0 to 8, from an empty stream up to two bytes
        // short of the whole. Writing the condition as cut + 1 < size also avoids the wrap that
        // size - 1 would give on an unsigned 0.
        const uint32_t size = stream.GetByteSize();
        // The uncut record must read back first. Without this check a reader that refuses
        // everything would pass all the cuts.
        ds::BIT_STREAM whole(stream.GetData(), size);
        EXPECT_TRUE(c.read(whole)) << c.name;
        // Cut at a byte: the last byte may hold the final bits of the
        // record, so every cut shorter than it fails.
        for (uint32_t cut = 0; cut + 1 < size; ++cut) {
            ds::BIT_STREAM reader(stream.GetData(), cut);
            EXPECT_FALSE(c.read(reader)) << c.name << " cut at " << cut;
        }
    }
}

// A list length claiming more elements than the bits left is refused
// before anything is sized.
TEST(SmtMpRecords, AListClaimingMoreThanTheStreamHoldsIsDropped)
{
    // Two lengths are far too large and two miss by little. An ownership list of 2 needs two
    // entries of 8 + 32 bits but finds one, and a single place does not fit in the 40 bits that
    // follow. The small ones matter because a plain upper limit on the length would let them
    // through.
    const struct CASE {
        const char* name;
        int32_t length;
        bool group;
    } cases[] = {
        {"ownership", 0x7FFFFFFF, false},
        {"ownership", 2, false},
        {"places", 1 << 20, true},
        {"places", 1, true},
    };
    for (const CASE& c : cases) {
        ds::BIT_STREAM stream(16);
        mp::PACKER_REGISTRY::Pack(Key("MP_SYNC_STATE_SMT_BASE::replicationInfo"), stream, 0);
        // A group has no user and no preload count between its base and its logic state. The bytes
        // must match the reader's layout exactly, or the claimed length would be read as some
        // other field and the refusal would prove nothing.
        if (!c.group) {
            mpWriteEntityId(stream, -1);
            mp::PACKER_REGISTRY::Pack(Key("MP_SYNC_STATE_SMT_SINGLE::countStreamingPreload"), stream, 0);
        }
        mp::PACKER_REGISTRY::Pack(Key("MP_SYNC_STATE_LOGIC_UNIT::stateSync"), stream, 0);
        mp::PACKER_REGISTRY::Pack(
            Key(c.group ? "mpSyncStateSmtGroupInfoSubSmtLength" : "mpSyncStateSmtSingleListActionOwnershipLength"),
            stream, c.length);
        // One ownership entry's worth of bytes follows.
        stream.Write(0xFFu, 8);
        // Together with the 8 bits before it this makes one complete entry: client byte 255, which
        // is no client, and unit state 1.
        stream.Write(1u, 32);
        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        const bool read = c.group ? MP_SYNC_STATE_SMT_GROUP().Read(reader) : MP_SYNC_STATE_SMT_SINGLE().Read(reader);
        EXPECT_FALSE(read) << c.name << " " << c.length;
    }
    // A replication byte count beyond the stream is refused as well.
    ds::BIT_STREAM stream(16);
    // The count promises 1000 bytes and the stream ends right behind it, so the base record has to
    // refuse on its first field.
    mp::PACKER_REGISTRY::Pack(Key("MP_SYNC_STATE_SMT_BASE::replicationInfo"), stream, 1000);
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    EXPECT_FALSE(MP_SYNC_STATE_SMT_BASE().Read(reader));
}

}   // namespace
