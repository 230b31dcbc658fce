/*
 * Checks that grouping keyed fields into structures does not change what reaches a bit stream. The
 * usual method is to write the same fields twice, once bare and once between BeginWriteStruct and
 * EndWriteStruct, compare bit position and bytes, and then read the values back in the order they
 * were written. Two small packer kinds defined here cover structures whose fields are gathered
 * first and written at the end. Other tests cover failed reads, several threads, the statistics
 * capacity and long sequences of keys. The tests share one registry instance, so they use separate
 * structure names, and the depth counters must be back at 0 once every structure is closed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/ds/ds_types_scalar.h"
#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_structure_packer.h"

namespace {

using mp::PACKER_REGISTRY;

// The second argument is the same for every call, so one name gives the same key on the write
// side, on the read side and in FindPacker. Reusing a structure name in a new test would also
// reuse whatever packer the registry already holds for it.
dsSTRID StructKey(const char* name) { return mp::PackerKey(name, "mp_structure_packer_test"); }

// One record: a text, a bool, an int and a float field, with raw bits
// before, between and after them.
void WriteRecord(ds::BIT_STREAM& s)
{
    // The raw writes take 3, 7 and 1 bits and carry no key. They push the keyed fields off byte
    // boundaries, so a structure that aligned its fields or moved raw bits would give different
    // bytes.
    s.Write(0x5, 3);
    PACKER_REGISTRY::PackStringField(StructKey("REC::name"), s, dsSTRING("crate"));
    PACKER_REGISTRY::PackBoolField(StructKey("REC::flag"), s, true);
    s.Write(0x2A, 7);
    PACKER_REGISTRY::PackIntField(StructKey("REC::count"), s, -12345);
    // The float goes through a free function that takes value, stream, key, while the registry
    // calls take key, stream, value.
    mpPackFloatField(2.5f, s, StructKey("REC::scale"));
    s.Write(1, 1);
}

// Mirrors WriteRecord step by step with the same widths and keys. Each step is joined with &&, so
// the first failed read or wrong value stops further reading and the result is false. The caller
// learns that the record differs, not which field did.
bool ReadRecord(ds::BIT_STREAM& s)
{
    uint32_t raw = 0;
    dsSTRING name;
    bool flag = false;
    int32_t count = 0;
    float scale = 0;
    bool ok = s.Read(raw, 3) && raw == 0x5;
    ok = ok && PACKER_REGISTRY::UnpackStringField(StructKey("REC::name"), s, name) && name == dsSTRING("crate");
    ok = ok && PACKER_REGISTRY::UnpackBoolField(StructKey("REC::flag"), s, flag) && flag;
    ok = ok && s.Read(raw, 7) && raw == 0x2A;
    ok = ok && PACKER_REGISTRY::UnpackIntField(StructKey("REC::count"), s, count) && count == -12345;
    // 2.5 has an exact binary form, so comparing with == is sound as long as the bits come back
    // unchanged.
    ok = ok && mpUnpackFloatField(s, StructKey("REC::scale"), scale) && scale == 2.5f;
    ok = ok && s.Read(raw, 1) && raw == 1;
    return ok;
}

// Copies whole bytes, including a partly used last one. Equal bytes alone do not prove equal
// length: 9 bits and 16 bits both fill two bytes. That is why the callers compare GetBitPos before
// they compare the bytes.
std::vector<uint8_t> StreamBytes(const ds::BIT_STREAM& s) { return {s.GetData(), s.GetData() + s.GetByteSize()}; }

// Runs with byte swapping off and on, and the writers and the reader must be given the same
// setting. After the loop the registry is asked which packer served the key REC, for which this
// test registered none itself.
TEST(MpStructurePacker, ARecordGivesTheSameBitsWithAndWithoutADefaultStructure)
{
    for (const bool swap : {false, true}) {
        ds::BIT_STREAM bare(64);
        bare.SetByteSwap(swap);
        bare.Write(0x3, 2);   // the structure starts off a byte boundary
        WriteRecord(bare);

        ds::BIT_STREAM wrapped(64);
        wrapped.SetByteSwap(swap);
        wrapped.Write(0x3, 2);
        PACKER_REGISTRY::BeginWriteStruct(StructKey("REC"), wrapped);
        EXPECT_EQ(PACKER_REGISTRY::GetWriteDepth(), 1);
        WriteRecord(wrapped);
        PACKER_REGISTRY::EndWriteStruct(StructKey("REC"), wrapped);
        EXPECT_EQ(PACKER_REGISTRY::GetWriteDepth(), 0);

        // ASSERT leaves the test here, because comparing bytes or reading back from streams of
        // different lengths would only add misleading failures.
        ASSERT_EQ(wrapped.GetBitPos(), bare.GetBitPos());
        EXPECT_EQ(StreamBytes(wrapped), StreamBytes(bare));

        ds::BIT_STREAM in(wrapped.GetData(), wrapped.GetByteSize());
        in.SetByteSwap(swap);
        uint32_t lead = 0;
        // The two lead bits lie before the structure, so they have to be consumed first for
        // BeginReadStruct to start at the same bit as BeginWriteStruct did.
        in.Read(lead, 2);
        ASSERT_TRUE(PACKER_REGISTRY::BeginReadStruct(StructKey("REC"), in));
        EXPECT_TRUE(ReadRecord(in));
        EXPECT_TRUE(PACKER_REGISTRY::EndReadStruct(StructKey("REC"), in));
        EXPECT_EQ(PACKER_REGISTRY::GetReadDepth(), 0);
    }
    // The structure's packer is the default kind, registered under its key.
    mp::PACKER* packer = PACKER_REGISTRY::Instance().FindPacker(StructKey("REC"));
    ASSERT_NE(packer, nullptr);
    EXPECT_STREQ(packer->FactoryId().GetStr(), "mp::STRUCTURE_PACKER_SIMPLE");
    EXPECT_TRUE(packer->IsActive());
}

// Begin followed directly by End must add no header, padding or end mark: the position stays at 5.
TEST(MpStructurePacker, AnEmptyStructureLeavesTheStreamUnchanged)
{
    ds::BIT_STREAM out(8);
    out.Write(0x15, 5);
    PACKER_REGISTRY::BeginWriteStruct(StructKey("EMPTY"), out);
    PACKER_REGISTRY::EndWriteStruct(StructKey("EMPTY"), out);
    EXPECT_EQ(out.GetBitPos(), 5u);
    // 0x15 is 10101 in binary. The first five bits written land in the low bits of byte 0, and the
    // mask 0x1F leaves the three unwritten high bits out of the comparison.
    EXPECT_EQ(out.GetData()[0] & 0x1F, 0x15);
    // A packed-structure value under the structure's key, outside its
    // structure, writes nothing either.
    PACKER_REGISTRY::Pack<mpPACKED_STRUCTURE>(StructKey("EMPTY"), out, mpPACKED_STRUCTURE());
    EXPECT_EQ(out.GetBitPos(), 5u);
}

// Puts INNER inside OUTER with raw bits before, inside and after it, so both the switch to the
// inner structure and the return to the outer one must keep the order of keyed and raw data.
TEST(MpStructurePacker, NestedStructuresWithDirectBitsReadBack)
{
    // One lambda writes both variants, so the fields cannot drift apart: the flag adds or leaves
    // out just the Begin and End calls.
    const auto write = [](ds::BIT_STREAM& s, bool structures) {
        if (structures)
            PACKER_REGISTRY::BeginWriteStruct(StructKey("OUTER"), s);
        PACKER_REGISTRY::PackIntField(StructKey("OUTER::a"), s, 11);
        s.Write(0x3, 2);
        if (structures)
            PACKER_REGISTRY::BeginWriteStruct(StructKey("INNER"), s);
        PACKER_REGISTRY::PackBoolField(StructKey("INNER::b"), s, true);
        s.Write(0x9, 4);
        PACKER_REGISTRY::PackStringField(StructKey("INNER::c"), s, dsSTRING("in"));
        if (structures)
            PACKER_REGISTRY::EndWriteStruct(StructKey("INNER"), s);
        s.Write(0x1, 1);
        PACKER_REGISTRY::PackIntField(StructKey("OUTER::d"), s, -4);
        if (structures)
            PACKER_REGISTRY::EndWriteStruct(StructKey("OUTER"), s);
    };
    ds::BIT_STREAM bare(64);
    write(bare, false);
    ds::BIT_STREAM nested(64);
    write(nested, true);
    ASSERT_EQ(nested.GetBitPos(), bare.GetBitPos());
    EXPECT_EQ(StreamBytes(nested), StreamBytes(bare));

    // The read calls follow the write order exactly, raw bits included. The raw widths 2, 4 and 1
    // must match too, since the stream is read by position and a wrong width would shift
    // everything after it.
    ds::BIT_STREAM in(nested.GetData(), nested.GetByteSize());
    int32_t a = 0, d = 0;
    bool b = false;
    dsSTRING c;
    uint32_t raw = 0;
    ASSERT_TRUE(PACKER_REGISTRY::BeginReadStruct(StructKey("OUTER"), in));
    EXPECT_TRUE(PACKER_REGISTRY::UnpackIntField(StructKey("OUTER::a"), in, a));
    EXPECT_TRUE(in.Read(raw, 2));
    EXPECT_EQ(raw, 3u);
    ASSERT_TRUE(PACKER_REGISTRY::BeginReadStruct(StructKey("INNER"), in));
    EXPECT_EQ(PACKER_REGISTRY::GetReadDepth(), 2);
    EXPECT_TRUE(PACKER_REGISTRY::UnpackBoolField(StructKey("INNER::b"), in, b));
    EXPECT_TRUE(in.Read(raw, 4));
    EXPECT_EQ(raw, 9u);
    EXPECT_TRUE(PACKER_REGISTRY::UnpackStringField(StructKey("INNER::c"), in, c));
    EXPECT_TRUE(PACKER_REGISTRY::EndReadStruct(StructKey("INNER"), in));
    EXPECT_TRUE(in.Read(raw, 1));
    EXPECT_TRUE(PACKER_REGISTRY::UnpackIntField(StructKey("OUTER::d"), in, d));
    EXPECT_TRUE(PACKER_REGISTRY::EndReadStruct(StructKey("OUTER"), in));
    EXPECT_EQ(a, 11);
    EXPECT_TRUE(b);
    EXPECT_STREQ(c.CStr(), "in");
    EXPECT_EQ(d, -4);
}

// Opens SELF inside SELF, so the second Begin meets its own key while it is still open, and then
// folds FOLDED into the inner SELF. Neither may disturb the three int fields.
TEST(MpStructurePacker, AStructureNestedUnderItsOwnKeyAndAFoldedOneKeepTheirBits)
{
    ds::BIT_STREAM bare(32);
    ds::BIT_STREAM nested(32);
    // Both streams go through the same body, and comparing the pointer with the address of nested
    // decides whether structures are used on this turn.
    for (ds::BIT_STREAM* s : {&bare, &nested}) {
        const bool structures = s == &nested;
        if (structures)
            PACKER_REGISTRY::BeginWriteStruct(StructKey("SELF"), *s);
        PACKER_REGISTRY::PackIntField(StructKey("SELF::x"), *s, 1);
        if (structures) {
            PACKER_REGISTRY::BeginWriteStruct(StructKey("SELF"), *s);           // the same key again
            PACKER_REGISTRY::BeginWriteStruct(StructKey("FOLDED"), *s, true);   // joins the open one
            // Two real opens of SELF count, the folded Begin does not: 1 + 1 + 0 = 2.
            EXPECT_EQ(PACKER_REGISTRY::GetWriteDepth(), 2);
        }
        PACKER_REGISTRY::PackIntField(StructKey("SELF::y"), *s, 2);
        if (structures) {
            // A folded Begin still needs its own End. The Ends run in reverse order of the Begins,
            // here the fold first and then the inner SELF, which leaves the outer SELF open for
            // the field z.
            PACKER_REGISTRY::EndWriteStruct(StructKey("FOLDED"), *s);
            PACKER_REGISTRY::EndWriteStruct(StructKey("SELF"), *s);
        }
        PACKER_REGISTRY::PackIntField(StructKey("SELF::z"), *s, 3);
        if (structures)
            PACKER_REGISTRY::EndWriteStruct(StructKey("SELF"), *s);
    }
    EXPECT_EQ(PACKER_REGISTRY::GetWriteDepth(), 0);
    // Three ints of 32 bits each make 96, so the three structures added nothing.
    ASSERT_EQ(nested.GetBitPos(), 96u);
    EXPECT_EQ(StreamBytes(nested), StreamBytes(bare));
}

// A read that runs out of data must close whatever read structures the thread has open, because a
// caller that gives up early does not reach its EndReadStruct.
TEST(MpStructurePacker, AFailedReadClosesTheThreadsReadStructures)
{
    ds::BIT_STREAM out(8);
    PACKER_REGISTRY::BeginWriteStruct(StructKey("CUT"), out);
    PACKER_REGISTRY::PackIntField(StructKey("CUT::a"), out, 5);
    PACKER_REGISTRY::EndWriteStruct(StructKey("CUT"), out);
    // The int takes 4 bytes and the reader gets 2, so UnpackIntField runs past the end. The
    // variable starts at 9 to show that a failed unpack sets it to 0 and does not leave the old
    // value.
    ds::BIT_STREAM in(out.GetData(), 2);   // half of the int
    ASSERT_TRUE(PACKER_REGISTRY::BeginReadStruct(StructKey("CUT"), in));
    int32_t a = 9;
    EXPECT_FALSE(PACKER_REGISTRY::UnpackIntField(StructKey("CUT::a"), in, a));
    EXPECT_EQ(a, 0);
    // The reader gives up without its End: nothing stays open, and a late
    // End is refused.
    EXPECT_EQ(PACKER_REGISTRY::GetReadDepth(), 0);
    EXPECT_FALSE(PACKER_REGISTRY::EndReadStruct(StructKey("CUT"), in));
    // The stream has already failed, so a new Begin on it is refused as well, and the refusal must
    // not leave the depth raised.
    EXPECT_FALSE(PACKER_REGISTRY::BeginReadStruct(StructKey("CUT"), in));
    EXPECT_EQ(PACKER_REGISTRY::GetReadDepth(), 0);
    // Another thread can open structures: the read lock was given back.
    std::thread other([] {
        // The int 7 with its low byte first. Key and field are the same as in the failed read, so
        // this also shows that the packer is usable again.
        const uint8_t bytes[4] = {7, 0, 0, 0};
        ds::BIT_STREAM s(bytes, 4);
        int32_t v = 0;
        EXPECT_TRUE(PACKER_REGISTRY::BeginReadStruct(StructKey("CUT"), s));
        EXPECT_TRUE(PACKER_REGISTRY::UnpackIntField(StructKey("CUT::a"), s, v));
        EXPECT_TRUE(PACKER_REGISTRY::EndReadStruct(StructKey("CUT"), s));
        EXPECT_EQ(v, 7);
    });
    // If the failed read had kept the read lock, the other thread would wait in BeginReadStruct
    // and this join would not return.
    other.join();
}

// The thread's int field must go straight into its own stream although MINE is open on the main
// thread.
TEST(MpStructurePacker, AFieldOutsideAStructureNeverJoinsAnotherThreadsStructure)
{
    ds::BIT_STREAM mine(16);
    PACKER_REGISTRY::BeginWriteStruct(StructKey("MINE"), mine);
    std::thread other([] {
        ds::BIT_STREAM theirs(8);
        // The value has four different bytes, so the check that byte 0 is 4 also proves that the
        // low byte comes first.
        PACKER_REGISTRY::PackIntField(StructKey("THEIRS::a"), theirs, 0x01020304);
        EXPECT_EQ(theirs.GetBitPos(), 32u);
        EXPECT_EQ(theirs.GetData()[0], 4);
    });
    // The join takes place while MINE is still open. It can return only because a field outside a
    // structure does not wait for the open structure to close.
    other.join();
    PACKER_REGISTRY::PackIntField(StructKey("MINE::a"), mine, 1);
    PACKER_REGISTRY::EndWriteStruct(StructKey("MINE"), mine);
    // Just the 32 bits of MINE::a: nothing of the other thread's field ended up here.
    EXPECT_EQ(mine.GetBitPos(), 32u);
}

// A buffered kind that gathers its fields in its field stream and finishes
// inline, as the default kind would without writing in place.
class GATHERING_PACKER final : public mp::STRUCTURE_PACKER_BUFFERED {
public:
    // The id names the kind. The tests register finished instances under a structure key, so they
    // do not look this kind up by its id.
    void GetFactoryId(dsSTRID& out) const override { out = dsSTRID("test::GATHERING"); }
    float GetRating() const override { return 1.0f; }
    void WriteStructure(ds::BIT_STREAM& target, const dsVECTOR<dsDATA>&) override
    {
        // Goes back to the bit where the structure began and writes the gathered stream from
        // there. In the test one bit precedes the structure, so the copy must start at bit 1 and
        // not at a byte boundary. The values argument is left unnamed because the field stream
        // already holds the content.
        target.SetBitPos(m_startBit);
        target.WriteStream(m_fieldStream);
    }
    bool ReadStructure(ds::BIT_STREAM& stream, dsVECTOR<dsDATA>&) override
    {
        // No values are filled in, in contrast to BLOCK_PACKER, which fills the vector and sets
        // m_replay to 1. The result only reports whether the stream has overflowed.
        m_replay = 0;
        return !stream.IsOverflow();
    }
};

// A block kind: the int fields as one block (a count, then each value),
// replayed to the reader.
class BLOCK_PACKER final : public mp::STRUCTURE_PACKER_BUFFERED {
public:
    void GetFactoryId(dsSTRID& out) const override { out = dsSTRID("test::BLOCK"); }
    float GetRating() const override { return 1.0f; }
    bool IsBlockMode() const override { return true; }
    void WriteStructure(ds::BIT_STREAM& target, const dsVECTOR<dsDATA>& values) override
    {
        // The count takes 8 bits, which can express up to 255 values. There is no SetBitPos here:
        // the block starts at the target's current position.
        target.Write(uint32_t(values.Count()), 8);
        for (const dsDATA& v : values)
            target.Write(uint32_t(v.AsInt()), 32);
    }
    bool ReadStructure(ds::BIT_STREAM& stream, dsVECTOR<dsDATA>& values) override
    {
        // Clears the vector first, so values from an earlier structure cannot be replayed.
        values.Clear();
        uint32_t count = 0;
        // A stream that ends inside the count or inside a value gives false before m_replay is
        // set, so a partly read block is not marked for replay.
        if (!stream.Read(count, 8))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t v = 0;
            if (!stream.Read(v, 32))
                return false;
            // Undoes the cast made on writing: -2 travels as 0xFFFFFFFE and becomes -2 again
            // through int.
            values.Push(dsDATA(int(v)));
        }
        m_replay = 1;
        return true;
    }
};

// Contrasts the two buffered kinds: gathered fields must match the bare bits exactly, while a
// block changes the layout on purpose and must still hand the reader its values in calling order.
TEST(MpStructurePacker, AGatheringKindGivesTheInlineBitsAndABlockKindPutsItsBlockFirst)
{
    // The shared pointer takes ownership. The raw pointer is kept to query the packer later, so it
    // relies on the registry holding on to the instance.
    auto* gathering = new GATHERING_PACKER();
    gathering->Activate();
    PACKER_REGISTRY::Instance().RegisterPacker(StructKey("GATHERED"), dsSHARED_PTR<mp::PACKER>(gathering));
    ds::BIT_STREAM bare(64);
    bare.Write(1, 1);
    WriteRecord(bare);
    ds::BIT_STREAM gathered(64);
    gathered.Write(1, 1);
    PACKER_REGISTRY::BeginWriteStruct(StructKey("GATHERED"), gathered);
    WriteRecord(gathered);
    PACKER_REGISTRY::EndWriteStruct(StructKey("GATHERED"), gathered);
    // Counts the four keyed fields of the record (name, flag, count, scale). The three raw writes
    // are not counted.
    EXPECT_EQ(gathering->GetWrittenCount(), 4);
    ASSERT_EQ(gathered.GetBitPos(), bare.GetBitPos());
    EXPECT_EQ(StreamBytes(gathered), StreamBytes(bare));

    auto* block = new BLOCK_PACKER();
    block->Activate();
    PACKER_REGISTRY::Instance().RegisterPacker(StructKey("BLOCK"), dsSHARED_PTR<mp::PACKER>(block));
    ds::BIT_STREAM out(64);
    out.Write(0x3, 2);
    PACKER_REGISTRY::BeginWriteStruct(StructKey("BLOCK"), out);
    PACKER_REGISTRY::PackIntField(StructKey("BLOCK::a"), out, 7);
    out.Write(0x5, 3);   // a direct bit pattern: after the block
    PACKER_REGISTRY::PackIntField(StructKey("BLOCK::b"), out, -2);
    PACKER_REGISTRY::EndWriteStruct(StructKey("BLOCK"), out);
    // 2 lead bits, 8 for the count, 2 x 32 for the values and 3 direct bits make 77.
    ASSERT_EQ(out.GetBitPos(), 2u + 8u + 64u + 3u);

    ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
    uint32_t raw = 0;
    in.Read(raw, 2);
    ASSERT_TRUE(PACKER_REGISTRY::BeginReadStruct(StructKey("BLOCK"), in));
    int32_t a = 0, b = 0;
    EXPECT_TRUE(PACKER_REGISTRY::UnpackIntField(StructKey("BLOCK::a"), in, a));
    // The direct bits sit after both ints in the stream, yet are read between them. This works
    // because BeginReadStruct has consumed the whole block: a and b are answered from its values,
    // and the raw read continues right behind it.
    EXPECT_TRUE(in.Read(raw, 3));
    EXPECT_EQ(raw, 5u);
    EXPECT_TRUE(PACKER_REGISTRY::UnpackIntField(StructKey("BLOCK::b"), in, b));
    EXPECT_TRUE(PACKER_REGISTRY::EndReadStruct(StructKey("BLOCK"), in));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, -2);
}

// Pins the limit: 256 distinct values still fit, and one more turns the key into overflow.
TEST(MpStructurePacker, AKeyWhoseStatisticsHoldMoreValuesThanTheCapacityIsOverflow)
{
    const dsSTRID key = StructKey("STATS");
    dsSTATISTICS_REGISTRY& statistics = dsSTATISTICS_REGISTRY::Instance();
    dsSTATISTICS<int32_t>* counts = statistics.GetOrCreateTyped<int32_t>(dsSTATISTICS_ID(key));
    ASSERT_NE(counts, nullptr);
    // Adds 0 to 255, which makes 256 distinct values.
    for (int32_t v = 0; v < 256; ++v)
        counts->Add(v);

    mp::STRUCTURE_PACKER_SIMPLE atCapacity;
    atCapacity.SetName(key);
    EXPECT_FALSE(atCapacity.IsOverflow());
    EXPECT_TRUE(atCapacity.HasStatistics());
    EXPECT_EQ(atCapacity.GetStatisticsId(), key);

    counts->Add(256);   // 257 distinct values
    // A fresh packer is named after the extra value was added, so the check concerns the state
    // found at SetName and not a change in an existing packer.
    mp::STRUCTURE_PACKER_SIMPLE over;
    over.SetName(key);
    EXPECT_TRUE(over.IsOverflow());
    EXPECT_FALSE(over.HasStatistics());
    // The statistics registry outlives the test, so the entry is released to keep the 257 values
    // from staying under this key.
    statistics.Release(dsSTATISTICS_ID(key));
}

}   // namespace

// Threads writing and reading records in structures at once, each in its
// own stream: the write and read locks keep the shared structure packer to
// one thread at a time, the stateless field packers need none, and every
// thread's bytes equal those of one thread alone.
TEST(MpStructurePacker, ThreadsPackingRecordsAtOnceGiveTheBitsOfOneThread)
{
    constexpr int kRecordsEach = 300;
    constexpr int kThreads = 4;
    const dsSTRID key = StructKey("THREADED");
    auto writeAll = [key](ds::BIT_STREAM& s) {
        for (int i = 0; i < kRecordsEach; ++i) {
            PACKER_REGISTRY::BeginWriteStruct(key, s);
            WriteRecord(s);
            // The running index makes each record different, so a lost, repeated or swapped record
            // shows up in both the bytes and the read back.
            PACKER_REGISTRY::PackIntField(StructKey("THREADED::i"), s, i);
            PACKER_REGISTRY::EndWriteStruct(key, s);
        }
    };
    // The reference is written on the main thread before the others start, so it is free of any
    // interference.
    ds::BIT_STREAM reference(64);
    writeAll(reference);
    const std::vector<uint8_t> expected = StreamBytes(reference);

    // Both vectors get their full size before the threads start. Each thread touches only its own
    // element and nothing is reallocated, so they need no lock.
    std::vector<std::vector<uint8_t>> written(kThreads);
    std::vector<int> readBack(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            ds::BIT_STREAM out(64);
            writeAll(out);
            written[size_t(t)] = StreamBytes(out);
            // Reads from the reference and not from the thread's own output, so a writing error
            // does not show up as a reading error too. expected is only read, so the threads can
            // share it.
            ds::BIT_STREAM in(expected.data(), uint32_t(expected.size()));
            for (int i = 0; i < kRecordsEach; ++i) {
                // Starts at -1, which no record index equals, so a record counts only when its
                // index was really read.
                int32_t index = -1;
                const bool ok = PACKER_REGISTRY::BeginReadStruct(key, in) && ReadRecord(in) &&
                                PACKER_REGISTRY::UnpackIntField(StructKey("THREADED::i"), in, index) &&
                                PACKER_REGISTRY::EndReadStruct(key, in);
                if (ok && index == i)
                    ++readBack[size_t(t)];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(written[size_t(t)], expected);
        EXPECT_EQ(readBack[size_t(t)], kRecordsEach);
    }
    EXPECT_EQ(PACKER_REGISTRY::GetWriteDepth(), 0);
    EXPECT_EQ(PACKER_REGISTRY::GetReadDepth(), 0);
}

namespace {

// A step of a sequence of keyed records: open (or fold into the open one),
// close, an int field or a bool field under a key. The int key "drop" has
// a null packer, and so has the bool key "flag": inside a structure the
// flag is dropped, outside one it goes without its key (one bit).
struct RECORD_STEP {
    char op;   // 'B' open, 'F' fold, 'E' close, 'i' int field, 'b' bool field
    const char* key;
    // The value of a field, 0 or 1 for a bool since it is written as a single bit. Open, fold and
    // close steps do not use it.
    int32_t value;
};

// Adds a prefix of its own, so "a" becomes "SEQ::a" and the short names of the sequences stay
// apart from the keys of the other tests.
dsSTRID SequenceKey(const char* name) { return StructKey((std::string("SEQ::") + name).c_str()); }

}   // namespace

// Keyed fields and structures that open without state answer as the keyed
// look-up whatever the order of their keys: the same bits as the fields
// written bare (a dropped field writes nothing), the same values read back
// and the same depth after every step.
TEST(MpStructurePacker, KeyedRecordsInEveryKeyOrderGiveTheBitsOfTheirFields)
{
    mp::PACKER_FACTORY* nullInt = PACKER_REGISTRY::Instance().FindFactory(dsSTRID("mp::PACKER_NULL_INT32"));
    ASSERT_NE(nullInt, nullptr);
    mp::PACKER_FACTORY* nullBool = PACKER_REGISTRY::Instance().FindFactory(dsSTRID("mp::PACKER_NULL_bool"));
    ASSERT_NE(nullBool, nullptr);
    // The registry outlives one run of the test, so a repeated run in the same process finds
    // "drop" and skips both registrations. One check is enough because the two keys are registered
    // together.
    if (!PACKER_REGISTRY::Instance().FindPacker(SequenceKey("drop"))) {
        PACKER_REGISTRY::Instance().RegisterPacker(SequenceKey("drop"), dsSHARED_PTR<mp::PACKER>(nullInt->Create()));
        PACKER_REGISTRY::Instance().RegisterPacker(SequenceKey("flag"), dsSHARED_PTR<mp::PACKER>(nullBool->Create()));
    }
    // Opens S and R in turn until 20 are open, then closes them with a flag after each close. All
    // closes name S although half of the opens were R, so a close must act on the innermost
    // structure. After close i the depth is 19 - i, so only the last flag lies outside and is
    // written: 32 bits for the int plus 1 gives 33.
    std::vector<RECORD_STEP> deep;
    for (int i = 0; i < 20; ++i)
        deep.push_back({'B', i % 2 ? "R" : "S", 0});
    deep.push_back({'i', "a", 20});
    for (int i = 0; i < 20; ++i) {
        deep.push_back({'E', "S", 0});
        deep.push_back({'b', "flag", i % 2});
    }
    // The sequences repeat, swap, add and double keys against the order met before. In "a
    // structure nested and reopened" the eight ints give 256 bits and the one flag outside a
    // structure gives 1, so 257 in total.
    const struct {
        const char* name;
        std::vector<RECORD_STEP> steps;
    } cases[] = {
        {"keys in the remembered order",
         {{'B', "R", 0},
          {'i', "a", 1},
          {'i', "b", 2},
          {'i', "c", 3},
          {'E', "R", 0},
          {'B', "R", 0},
          {'i', "a", 4},
          {'i', "b", 5},
          {'i', "c", 6},
          {'E', "R", 0}}},
        {"keys out of order",
         {{'B', "R", 0},
          {'i', "a", 1},
          {'i', "b", 2},
          {'i', "c", 3},
          {'E', "R", 0},
          {'B', "R", 0},
          {'i', "c", 4},
          {'i', "a", 5},
          {'i', "b", 6},
          {'E', "R", 0},
          {'B', "R", 0},
          {'i', "b", 7},
          {'i', "drop", 8},
          {'i', "a", 9},
          {'E', "R", 0}}},
        {"a new key",
         {{'B', "R", 0},
          {'i', "a", 1},
          {'i', "b", 2},
          {'E', "R", 0},
          {'B', "R", 0},
          {'i', "a", 3},
          {'i', "new", 4},
          {'i', "b", 5},
          {'E', "R", 0}}},
        {"a key twice",
         {{'B', "R", 0},
          {'i', "a", 1},
          {'i', "a", 2},
          {'i', "b", 3},
          {'E', "R", 0},
          {'B', "R", 0},
          {'i', "drop", 4},
          {'i', "drop", 5},
          {'i', "b", 6},
          {'E', "R", 0}}},
        {"a structure nested and reopened",
         {{'B', "R", 0},    {'i', "a", 1}, {'B', "S", 0},    {'i', "b", 2}, {'E', "S", 0}, {'i', "c", 3},
          {'B', "S", 0},    {'i', "a", 4}, {'E', "S", 0},    {'E', "R", 0}, {'B', "S", 0}, {'i', "b", 5},
          {'F', "R", 0},    {'i', "c", 6}, {'E', "R", 0},    {'i', "a", 7}, {'E', "S", 0}, {'i', "c", 8},
          {'b', "flag", 1}, {'B', "S", 0}, {'b', "flag", 1}, {'E', "S", 0}}},
        {"structures twenty deep", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int pass = 0; pass < 3; ++pass) {   // the first pass meets keys it does not remember
            // Streams and depth lists are new in each pass while the registry carries over, so the
            // later passes run the same steps with keys it has already met.
            ds::BIT_STREAM bare(256);
            ds::BIT_STREAM out(256);
            // The depth each step leaves: opens count, folds into an open
            // structure do not.
            std::vector<int> depths;
            // A stack with one entry per open or fold, telling whether it really raised the depth.
            // An 'E' step does not say which of the two it closes, so the entry on top decides.
            std::vector<bool> real;
            int depth = 0;
            for (const RECORD_STEP& step : c.steps) {
                const dsSTRID key = SequenceKey(step.key);
                if (step.op == 'B' || step.op == 'F') {
                    // A fold with nothing to join has to open a structure itself, so it counts as
                    // an open at depth 0.
                    const bool opens = step.op == 'B' || depth == 0;
                    PACKER_REGISTRY::BeginWriteStruct(key, out, step.op == 'F');
                    real.push_back(opens);
                    depth += opens;
                } else if (step.op == 'E') {
                    PACKER_REGISTRY::EndWriteStruct(key, out);
                    depth -= real.back();
                    real.pop_back();
                } else if (step.op == 'b') {
                    PACKER_REGISTRY::PackBoolField(key, out, step.value != 0);
                    // Follows the null bool packer: a flag inside a structure adds nothing to the
                    // expected bits, and one outside adds its single bit.
                    if (depth == 0)
                        bare.Write(uint32_t(step.value), 1);
                } else {
                    PACKER_REGISTRY::PackIntField(key, out, step.value);
                    if (std::string(step.key) != "drop")
                        bare.Write(uint32_t(step.value), 32);
                }
                // Kept for the read loop, which must pass through the same depths and needs them
                // to know which flags were written.
                depths.push_back(depth);
                EXPECT_EQ(PACKER_REGISTRY::GetWriteDepth(), depth);
            }
            EXPECT_EQ(PACKER_REGISTRY::GetWriteDepth(), 0);
            ASSERT_EQ(out.GetBitPos(), bare.GetBitPos());
            EXPECT_EQ(StreamBytes(out), StreamBytes(bare));

            ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
            for (size_t i = 0; i < c.steps.size(); ++i) {
                const RECORD_STEP& step = c.steps[i];
                const dsSTRID key = SequenceKey(step.key);
                if (step.op == 'B' || step.op == 'F') {
                    EXPECT_TRUE(PACKER_REGISTRY::BeginReadStruct(key, in, step.op == 'F')) << i;
                } else if (step.op == 'E') {
                    EXPECT_TRUE(PACKER_REGISTRY::EndReadStruct(key, in)) << i;
                } else if (step.op == 'b') {
                    // Starts as true, so a dropped flag passes only if the unpack call sets it to
                    // false. Unpacking a dropped field still returns true, since nothing is
                    // missing from the stream.
                    bool flag = true;
                    EXPECT_TRUE(PACKER_REGISTRY::UnpackBoolField(key, in, flag)) << i;
                    EXPECT_EQ(flag, depths[i] == 0 && step.value != 0) << i;
                } else {
                    // Starts at -1 for the same reason: "drop" must come back as 0 and not as
                    // whatever the variable held.
                    int32_t v = -1;
                    EXPECT_TRUE(PACKER_REGISTRY::UnpackIntField(key, in, v)) << i;
                    EXPECT_EQ(v, std::string(step.key) == "drop" ? 0 : step.value) << i;
                }
                EXPECT_EQ(PACKER_REGISTRY::GetReadDepth(), depths[i]) << i;
            }
            // The reader must have used exactly the bits written. Matching values alone would not
            // show bits left over at the end.
            EXPECT_EQ(in.GetBitPos(), out.GetBitPos());
            // With no structure open, a further End is refused.
            EXPECT_FALSE(PACKER_REGISTRY::EndReadStruct(SequenceKey("R"), in));
        }
    }
}
