/*
 * Tests the binary form of statistics records on files in memory, byte by byte where the layout
 * matters and by reading back elsewhere. A record holds the id, the type name, the number of
 * entries and then the values with their counts; a standalone file puts a version in front. The
 * writer takes an object from the registry, and the reader creates the object again or merges into
 * the registered one, so tests call ForgetObjects between the two when they need a fresh start.
 * The later tests feed cut, malformed and mismatched records and check that the registry stays as
 * it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/mp/ds_statistics_io.h"
#include "engine/mp/mp_packed_structure.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/net/net_message_id.h"
#include "tests/support/memory_file.h"
#include "tests/support/statistics_registry.h"

namespace {

using tvxtest::BYTES;
using tvxtest::IN_FILE;
using tvxtest::OUT_FILE;

class StatisticsIoTest : public tvxtest::STATISTICS_REGISTRY_TEST {
protected:
    template <class T>
    dsSTATISTICS<T>* Make(const char* id, std::initializer_list<std::pair<T, int32_t>> entries)
    {
        dsSTATISTICS<T>* s = registry.GetOrCreateTyped<T>(dsSTRID(id));
        for (const auto& [value, count] : entries) {
            s->Add(value, count);
        }
        return s;
    }

    template <class T>
    BYTES RecordOf(const char* id, std::initializer_list<std::pair<T, int32_t>> entries)
    {
        // The object stays registered after its bytes are returned. A test that wants the reader
        // to create it anew must call ForgetObjects first, or the record is merged into it.
        dsSTATISTICS<T>* s = Make<T>(id, entries);
        OUT_FILE out;
        mp::STATISTICS_WRITER writer(&out.file);
        EXPECT_TRUE(writer.WriteRecord(dsSTRID(id), *s));
        return out.Bytes();
    }

    // With wholeFile set, a successful read must also have used up all the bytes, which shows that
    // reader and writer agree on the record's length. Nothing more is checked after a failed read.
    bool ReadRecord(const BYTES& bytes, dsSTATISTICS_ID& id, bool wholeFile = true)
    {
        IN_FILE in(bytes);
        mp::STATISTICS_READER reader(&in.file);
        const bool ok = reader.ReadRecord(id);
        if (ok && wholeFile) {
            EXPECT_TRUE(in.file.IsEof());
        }
        return ok;
    }
};

void AppendInt(BYTES& b, int32_t v)
{
    unsigned char raw[4];
    // Copies the int in the machine's own byte order, which matches the unswapped files on a
    // little-endian machine.
    std::memcpy(raw, &v, 4);
    b.insert(b.end(), raw, raw + 4);
}

// The length comes first and no terminating zero follows: "int" becomes 4 + 3 = 7 bytes.
void AppendText(BYTES& b, const char* text)
{
    AppendInt(b, int32_t(std::strlen(text)));
    b.insert(b.end(), text, text + std::strlen(text));
}

}   // namespace

TEST(StatisticsCollection, SwitchIsOffWithoutConfiguration) { EXPECT_FALSE(dsIsStatisticsCollectionEnabled()); }

TEST_F(StatisticsIoTest, RecordLayoutAndReadBackIntoEmptyRegistry)
{
    const BYTES bytes = RecordOf<int32_t>("Unit::hp", {{7, 3}, {-1, 1}});

    // id, type name, count, then 2 x {int value, count}.
    ASSERT_EQ(bytes.size(), size_t(4 + 8 + 4 + 3 + 4 + 2 * 8));
    BYTES head;
    AppendText(head, "Unit::hp");
    AppendText(head, "int");
    AppendInt(head, 2);
    // Compares the 23 bytes before the entries. The entries themselves are checked after reading
    // back, so this test does not depend on their order.
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));

    ForgetObjects();
    dsSTATISTICS_ID id;
    ASSERT_TRUE(ReadRecord(bytes, id));
    EXPECT_TRUE(id == dsSTRID("Unit::hp"));
    // A dynamic_cast, because the registry hands out the base type; null would mean that the
    // object is missing or was created for another value type.
    auto* s = dynamic_cast<dsSTATISTICS<int32_t>*>(registry.Find(id));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->IsShared());
    EXPECT_EQ(s->GetRefCount(), 1);
    EXPECT_EQ(s->GetCount(), 2);
    EXPECT_EQ(s->GetValueCount(7), 3);
    EXPECT_EQ(s->GetValueCount(-1), 1);
}

// Counts add up when an id is already registered: 3 + 3 = 6 for the value 7 and 1 + 1 = 2 for -1.
TEST_F(StatisticsIoTest, ReadingARecordAgainMergesWithoutNewReference)
{
    const BYTES bytes = RecordOf<int32_t>("Unit::hp", {{7, 3}, {-1, 1}});
    ForgetObjects();
    dsSTATISTICS_ID id;
    ASSERT_TRUE(ReadRecord(bytes, id));
    dsSTATISTICS_BASE* first = registry.Find(id);
    ASSERT_TRUE(ReadRecord(bytes, id));
    auto* s = dynamic_cast<dsSTATISTICS<int32_t>*>(registry.Find(id));
    // Merging must keep the object itself, so pointers obtained earlier stay valid, and its
    // reference count must not grow with each record read.
    EXPECT_EQ(s, first);
    EXPECT_EQ(registry.GetObjectCount(), 1);
    EXPECT_EQ(s->GetRefCount(), 1);
    EXPECT_EQ(s->GetCount(), 2);
    EXPECT_EQ(s->GetValueCount(7), 6);
    EXPECT_EQ(s->GetValueCount(-1), 2);
}

TEST_F(StatisticsIoTest, EmptyStatisticsWriteCountZeroAndReadBackEmpty)
{
    const BYTES bytes = RecordOf<uint8_t>("Empty", {});
    EXPECT_EQ(bytes.size(), size_t(4 + 5 + 4 + 4 + 4));   // id, "byte", count 0
    ForgetObjects();
    dsSTATISTICS_ID id;
    ASSERT_TRUE(ReadRecord(bytes, id));
    ASSERT_NE(registry.Find(id), nullptr);
    EXPECT_EQ(registry.Find(id)->GetCount(), 0);
    // The type survives without any entry, because the record names it.
    EXPECT_EQ(registry.Find(id)->GetTypeName(), dsSTRID("byte"));
}

namespace {

// Writes `entries` as a record, reads it into an empty registry and checks
// the object's type and that every value came back with its count.
template <class T>
void ExpectRoundTrip(dsSTATISTICS_REGISTRY& registry, const char* typeName, const dsDATA_TYPE& dataType,
                     std::initializer_list<std::pair<T, int32_t>> entries)
{
    SCOPED_TRACE(typeName);
    // The type name also serves as the object's id. The entries passed in must have distinct
    // values, since equal ones would share a count and the number of values compared below would
    // be too small.
    dsSTATISTICS<T>* s = registry.GetOrCreateTyped<T>(dsSTRID(typeName));
    EXPECT_EQ(&s->GetDataType(), &dataType);
    EXPECT_EQ(s->GetTypeName(), dsSTRID(typeName));
    for (const auto& [value, count] : entries) {
        s->Add(value, count);
    }
    OUT_FILE out;
    mp::STATISTICS_WRITER writer(&out.file);
    ASSERT_TRUE(writer.WriteRecord(dsSTRID(typeName), *s));
    // From here on s points to a destroyed object; what was written lives on in the output file's
    // bytes. RegisterAll follows so that the reader again finds a factory for the type name.
    registry.DestroyAll();
    registry.RegisterAll();

    IN_FILE in(out.Bytes());
    mp::STATISTICS_READER reader(&in.file);
    dsSTATISTICS_ID id;
    ASSERT_TRUE(reader.ReadRecord(id));
    EXPECT_TRUE(in.file.IsEof());
    auto* read = dynamic_cast<dsSTATISTICS<T>*>(registry.Find(id));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetCount(), int(entries.size()));
    for (const auto& [value, count] : entries) {
        EXPECT_EQ(read->GetValueCount(value), count);
    }
}

}   // namespace

TEST_F(StatisticsIoTest, EveryValueTypeRoundTripsItsExtremes)
{
    // The lowest and highest values show whether a type's width and sign survive: a short read as
    // a word, for example, would turn -1 into 65535.
    ExpectRoundTrip<uint8_t>(registry, "byte", dsGetByteType(), {{0, 1}, {255, 2}});
    ExpectRoundTrip<int16_t>(registry, "short", dsGetShortType(), {{-1, 4}, {32767, 1}, {-32768, 9}});
    ExpectRoundTrip<uint16_t>(registry, "word", dsGetWordType(), {{65535, 4}, {1, 1}});
    ExpectRoundTrip<int32_t>(registry, "int", dsGetIntType(), {{INT32_MIN, 1}, {INT32_MAX, 2}});
    ExpectRoundTrip<uint32_t>(registry, "dword", dsGetDwordType(), {{0xFFFFFFFFu, 3}, {0, 1}});
    // The empty string is a value like the others and must keep its count of 5.
    ExpectRoundTrip<dsSTRING>(registry, "string", dsGetStringType(),
                              {{dsSTRING("alpha"), 2}, {dsSTRING(""), 5}, {dsSTRING("b c"), 1}});
    ExpectRoundTrip<dsSTRID>(registry, "str_id", dsGetStrIdType(), {{dsSTRID("Unit"), 7}, {dsSTRID("Building"), 1}});
    ExpectRoundTrip<mpDATA_TYPE_ID_EXTERNAL>(registry, "mpDATA_TYPE_ID_EXTERNAL", mpGetTypeIdExternalType(),
                                             {{mpDATA_TYPE_ID_EXTERNAL(dsTYPE_INDEX_INT), 3},
                                              {mpDATA_TYPE_ID_EXTERNAL(dsTYPE_INDEX_STRID), 1},
                                              {mpDATA_TYPE_ID_EXTERNAL(-1), 2}});

    mpPACKED_STRUCTURE_RECORD fields;
    fields.AddField(dsMakeIntData(5));
    fields.AddField(dsDATA(dsSTRING("wave")));
    const mpPACKED_STRUCTURE some = mpMakePackedStructure(&fields, false);
    const mpPACKED_STRUCTURE none = mpMakePackedStructure(nullptr, false);
    // Equal values would fall together into one entry and make the round trip fail for the wrong
    // reason, so their difference is made sure of first.
    ASSERT_FALSE(some == none);
    ExpectRoundTrip<mpPACKED_STRUCTURE>(registry, "mpPACKED_STRUCTURE", mpGetPackedStructureType(),
                                        {{some, 4}, {none, 1}});
}

TEST_F(StatisticsIoTest, MessageIdStatisticsRecordTheirIdsAsInts)
{
    // A message id has no typed-value form: its records carry the int32,
    // so the Huffman packers of message ids can be saved and read back.
    dsSTATISTICS<net::MESSAGE_ID>* s = registry.GetOrCreateTyped<net::MESSAGE_ID>(dsSTRID("relay"));
    s->Add(net::MESSAGE_ID(3), 2);
    // The end id is included next to an ordinary one, so that a special id is also seen to survive
    // the int form.
    s->Add(net::GetEndMessageId(), 1);
    OUT_FILE out;
    mp::STATISTICS_WRITER writer(&out.file);
    ASSERT_TRUE(writer.WriteRecord(dsSTRID("relay"), *s));
    const BYTES bytes = out.Bytes();
    ForgetObjects();
    dsSTATISTICS_ID id;
    ASSERT_TRUE(ReadRecord(bytes, id));
    auto* back = dynamic_cast<dsSTATISTICS<net::MESSAGE_ID>*>(registry.Find(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetCount(), 2);
    EXPECT_EQ(back->GetValueCount(net::MESSAGE_ID(3)), 2);
    EXPECT_EQ(back->GetValueCount(net::GetEndMessageId()), 1);
}

// The file holds the version and then record after record, with no number of records stored.
// ReadAll therefore has to go on until the bytes end, and must find objects of two different types
// here.
TEST_F(StatisticsIoTest, StandaloneFileStartsWithVersionAndHoldsRecords)
{
    dsSTATISTICS<uint16_t>* a = Make<uint16_t>("A", {{1, 1}, {2, 2}});
    dsSTATISTICS<dsSTRING>* b = Make<dsSTRING>("B", {{dsSTRING("x"), 3}});
    OUT_FILE out;
    mp::STATISTICS_WRITER writer(&out.file);
    ASSERT_TRUE(writer.WriteVersion());
    ASSERT_TRUE(writer.WriteRecord(dsSTRID("A"), *a));
    ASSERT_TRUE(writer.WriteRecord(dsSTRID("B"), *b));
    const BYTES bytes = out.Bytes();
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 3);
    // The OR is zero only if all three bytes are, so together with the line above this is version
    // 3 with its least significant byte first.
    EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);
    ForgetObjects();

    IN_FILE in(bytes);
    mp::STATISTICS_READER reader(&in.file);
    int32_t version = 0;
    ASSERT_TRUE(reader.ReadCount(version));
    EXPECT_TRUE(mp::STATISTICS_READER::CheckVersion(version));
    ASSERT_TRUE(reader.ReadAll());
    EXPECT_EQ(registry.GetObjectCount(), 2);
    EXPECT_EQ(registry.Find(dsSTRID("A"))->GetCount(), 2);
    EXPECT_EQ(registry.Find(dsSTRID("B"))->GetCount(), 1);

    // Covers the neighbours on both sides of 3, zero and a negative number: a version must match
    // exactly, a newer one is refused like an older one.
    for (int32_t other : {0, 2, 4, -3}) {
        EXPECT_FALSE(mp::STATISTICS_READER::CheckVersion(other)) << other;
    }
}

TEST_F(StatisticsIoTest, BigEndianFileRoundTrips)
{
    // Both numbers change when their bytes are swapped: the count 0x0102 would read as 0x0201 and
    // the value -2 as -257. A swap missed on one side would therefore show.
    dsSTATISTICS<int16_t>* s = Make<int16_t>("S", {{-2, 0x0102}});
    OUT_FILE out(fioFLAG_SWAP);
    mp::STATISTICS_WRITER writer(&out.file);
    ASSERT_TRUE(writer.WriteVersion());
    ASSERT_TRUE(writer.WriteRecord(dsSTRID("S"), *s));
    const BYTES bytes = out.Bytes();
    EXPECT_EQ(bytes[3], 3);   // the version, most significant byte first
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2], 0);
    ForgetObjects();

    // The reader's file needs the same flag as the writer's, since nothing in the bytes tells
    // their order.
    IN_FILE in(bytes, fioFLAG_SWAP);
    mp::STATISTICS_READER reader(&in.file);
    int32_t version = 0;
    ASSERT_TRUE(reader.ReadCount(version));
    EXPECT_EQ(version, 3);
    ASSERT_TRUE(reader.ReadAll());
    auto* read = dynamic_cast<dsSTATISTICS<int16_t>*>(registry.Find(dsSTRID("S")));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetValueCount(-2), 0x0102);
}

TEST_F(StatisticsIoTest, EveryTruncationFailsAndRegistersNothing)
{
    // The header takes 4 + 3 + 4 + 6 + 4 = 21 bytes. Shorter cuts end inside the id, the type name
    // or the count; from 21 on the header is whole and entries are missing.
    const BYTES whole = RecordOf<dsSTRING>("Cut", {{dsSTRING("one"), 1}, {dsSTRING("two"), 2}});
    for (size_t n = 0; n < whole.size(); ++n) {
        ForgetObjects();
        dsSTATISTICS_ID id;
        EXPECT_FALSE(ReadRecord(BYTES(whole.begin(), whole.begin() + n), id)) << n;
        // This holds even when the header and the first entry were read in full, so an object may
        // not be registered before its last entry has been read.
        EXPECT_EQ(registry.GetObjectCount(), 0) << n;
    }
}

TEST_F(StatisticsIoTest, MalformedRecordsFailWithoutRegistering)
{
    struct CASE {
        const char* what;
        const char* type;
        // The count the record claims, which the cases set against the entries that really follow.
        int32_t count;
        int entries;   // int entries actually present
    };
    const CASE cases[] = {
        {"count far beyond the bytes", "int", 0x7FFFFFFF, 1},
        {"count one beyond the entries", "int", 3, 2},
        {"negative count", "int", -1, 0},
        {"type without a factory", "float", 1, 1},
        {"unknown type, empty", "mpUNKNOWN", 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetObjects();
        BYTES b;
        // Builds the record by hand, as a writer would not produce these contradictions. The entry
        // values are 0, 1 and so on, with a count of 1 each.
        AppendText(b, "Bad");
        AppendText(b, c.type);
        AppendInt(b, c.count);
        for (int i = 0; i < c.entries; ++i) {
            AppendInt(b, i);
            AppendInt(b, 1);
        }
        dsSTATISTICS_ID id;
        EXPECT_FALSE(ReadRecord(b, id, false));
        EXPECT_EQ(registry.Find(dsSTRID("Bad")), nullptr);
    }
    // A string length beyond the bytes present.
    ForgetObjects();
    BYTES b;
    // A large positive length, so a check for negative numbers alone would not catch it. The
    // reader has to compare it with the one byte that follows.
    AppendInt(b, 0x7FFFFFF0);
    b.push_back('x');
    dsSTATISTICS_ID id;
    EXPECT_FALSE(ReadRecord(b, id, false));
    EXPECT_EQ(registry.GetObjectCount(), 0);
}

TEST_F(StatisticsIoTest, FailedReadLeavesRegisteredObjectUnchanged)
{
    dsSTATISTICS<int32_t>* known = Make<int32_t>("Known", {{7, 3}});

    // The entry that is present is complete and would raise the count of 7 from 3 to 8. The count
    // must still be 3 afterwards, so entries may not be merged one by one while the rest is
    // unread.
    BYTES cut;   // count 2, one entry present
    AppendText(cut, "Known");
    AppendText(cut, "int");
    AppendInt(cut, 2);
    AppendInt(cut, 7);
    AppendInt(cut, 5);
    // A dword record has the int record's value form, so only the type
    // name tells them apart.
    BYTES otherType = RecordOf<uint32_t>("Other", {{7, 1}});
    BYTES renamed;   // the dword record under the int object's id
    AppendText(renamed, "Known");
    // Skips the 4 length bytes and the 5 letters of "Other", which leaves the type name, the count
    // and the entry to follow the new id.
    renamed.insert(renamed.end(), otherType.begin() + 4 + 5, otherType.end());

    for (const BYTES* bytes : {&cut, &renamed}) {
        dsSTATISTICS_ID id;
        EXPECT_FALSE(ReadRecord(*bytes, id, false));
        // Compares pointers: the registered object must not have been replaced by a new one with
        // the same contents.
        ASSERT_EQ(registry.Find(dsSTRID("Known")), known);
        EXPECT_EQ(known->GetCount(), 1);
        EXPECT_EQ(known->GetValueCount(7), 3);
        EXPECT_EQ(known->GetRefCount(), 1);
    }
}

TEST_F(StatisticsIoTest, WriteRecordToUsesOnlyTheGivenFile)
{
    dsSTATISTICS<int32_t>* s = Make<int32_t>("To", {{1, 1}});
    OUT_FILE own;
    OUT_FILE other;
    mp::STATISTICS_WRITER writer(&own.file);
    ASSERT_TRUE(writer.WriteRecordTo(dsSTRID("To"), *s, &other.file));
    // The writer's own file must still be empty here, although the writer was made for it.
    EXPECT_EQ(own.file.GetSize(), 0);
    ASSERT_TRUE(writer.WriteRecord(dsSTRID("To"), *s));
    // Both ways of writing must give the same bytes, so the two functions cannot drift apart in
    // their format.
    EXPECT_EQ(own.Bytes(), other.Bytes());
}

TEST_F(StatisticsIoTest, WriteFailureIsReported)
{
    dsSTATISTICS<int32_t>* s = Make<int32_t>("Full", {{1, 1}, {2, 2}, {3, 3}});
    // Large enough for the header of 4 + 4 + 4 + 3 + 4 = 19 bytes but not for the three entries of
    // 8 bytes each. The failure thus comes up while entries are written, and WriteRecord must pass
    // it on.
    unsigned char small[20];
    fioFILE_MEM file;
    ASSERT_TRUE(file.OpenBuffer(small, int32_t(sizeof(small)), fioFLAG_WRITE));
    mp::STATISTICS_WRITER writer(&file);
    EXPECT_FALSE(writer.WriteRecord(dsSTRID("Full"), *s));
}
