/*
 * Pins the byte layouts that the typed reads and writes of fioFILE produce, and what the reads do
 * with records that are cut, oversized or inconsistent. A round trip passes a writing lambda to
 * Written, which returns the bytes of a memory file, and gives those bytes to a READER, whose
 * error flag is checked after the reads. Malformed input is put together from Le32, Text and Cat,
 * or for splines from the chunk helpers. Many cases run once plain and once with fioFLAG_SWAP,
 * with the same flag given to writer and reader. Two tests also go through real files in a
 * temporary directory, to compare disk reads with memory reads and to meet a true end of file.
 */
#include "engine/fio/fio_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_poly.h"
#include "engine/m3d/m3d_quant.h"
#include "engine/m3d/m3d_sphere.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/os/os_heap.h"

namespace {

using BYTES = std::vector<uint8_t>;

// The bytes that `write` leaves in a memory file opened with `flags`.
BYTES Written(const std::function<void(fioFILE&)>& write, uint32_t flags = 0)
{
    fioFILE_MEM f;
    // EXPECT is used here because an ASSERT macro returns without a value, which a function
    // returning BYTES cannot do. A failed open is therefore reported, but the function carries on.
    EXPECT_TRUE(f.OpenWrite(0, fioFLAG_WRITE | flags));
    write(f);
    EXPECT_TRUE(f.Close());   // patches chunk ends when asked; the bytes stay
    // The bytes are copied out while f still exists, and after Close, so chunk ends patched there
    // are part of the result.
    return BYTES(f.GetBuffer(), f.GetBuffer() + f.GetSize());
}

// A memory file reading its own copy of some bytes.
class READER {
public:
    // The argument is moved into the member before the constructor body runs, so the pointer
    // passed to OpenBuffer is into this object's own vector and not into the parameter.
    explicit READER(BYTES data, uint32_t flags = 0) : bytes(std::move(data))
    {
        // An empty vector may return either null or some other pointer from data(), so the empty
        // case passes null explicitly with size 0.
        file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ | flags);
    }
    bool ReadError() const { return (file.GetFlags() & fioFLAG_READ_ERROR) != 0; }

    // Declared before file, so it is constructed first and destroyed last: the buffer the file was
    // opened on exists for as long as the file object does.
    BYTES bytes;
    fioFILE_MEM file;
};

// Low byte first, whatever the host's order: Le32(-3) is FD FF FF FF. It describes what a file
// without fioFLAG_SWAP holds.
BYTES Le32(int32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)}; }

BYTES Cat(std::initializer_list<BYTES> parts)
{
    BYTES out;
    for (const BYTES& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The length comes from strlen, so text with a zero inside it has to be spelled out as BYTES
// instead.
BYTES Text(const char* s, bool terminator) { return BYTES(s, s + strlen(s) + (terminator ? 1 : 0)); }

}   // namespace

// --- packed integers ---------------------------------------------------------------

TEST(fioPackedInt, ShortestFormsHaveTheirExactBytesAndReadBack)
{
    // The leading bits of the first byte choose the length: 0 gives one byte with 6 magnitude
    // bits, 10 two bytes with 13, 110 three with 20, 1110 four with 27. The next bit is the sign
    // and the magnitude follows, high byte first. So -63 is 0x40 + 0x3F = 0x7F, and 64, one too
    // large for 6 bits, becomes 80 40.
    const struct {
        int32_t value;
        // Past 27 bits the first byte is 0xF0, or 0xF4 for a negative value, with four magnitude
        // bytes behind it. INT32_MIN has the magnitude 2^31, which that form does not accept, so
        // it gets the single byte 0xF8. The values in the table sit on both sides of the form
        // limits, where a wrong comparison would show.
        BYTES bytes;
    } cases[] = {
        {0, {0x00}},
        {63, {0x3F}},
        {-63, {0x7F}},
        {64, {0x80, 0x40}},
        {8191, {0x9F, 0xFF}},
        {8192, {0xC0, 0x20, 0x00}},
        {-1, {0x41}},
        {-8192, {0xD0, 0x20, 0x00}},
        {1048575, {0xCF, 0xFF, 0xFF}},
        {1048576, {0xE0, 0x10, 0x00, 0x00}},
        {134217727, {0xE7, 0xFF, 0xFF, 0xFF}},
        {134217728, {0xF0, 0x08, 0x00, 0x00, 0x00}},
        {INT32_MAX, {0xF0, 0x7F, 0xFF, 0xFF, 0xFF}},
        {-INT32_MAX, {0xF4, 0x7F, 0xFF, 0xFF, 0xFF}},
        {INT32_MIN, {0xF8}},
    };
    for (const auto& c : cases) {
        // The payload is a byte string: a byte-swapped file stores the same.
        for (uint32_t flags : {0u, fioFLAG_SWAP}) {
            BYTES got = Written([&](fioFILE& f) { f.WritePackedInt(c.value); }, flags);
            EXPECT_EQ(got, c.bytes) << c.value;
            READER r(got, flags);
            // 12345 is none of the table's values, so a read that returned true without storing
            // anything would be noticed, even for the value 0.
            int32_t back = 12345;
            EXPECT_TRUE(r.file.ReadPackedInt(back));
            EXPECT_EQ(back, c.value);
            EXPECT_TRUE(r.file.IsEof());
            EXPECT_FALSE(r.ReadError());
        }
    }
}

TEST(fioPackedInt, SixteenBitValuesWidenAndCut)
{
    // -5 is the sign bit plus 5, 0x45. The unsigned 65535 must widen without sign extension: it is
    // above 8191 and takes the three-byte form C0 FF FF, where a sign-extended value would be -1
    // and give the single byte 0x41.
    BYTES got = Written([](fioFILE& f) {
        f.WritePackedInt(int16_t(-5));
        f.WritePackedInt(uint16_t(65535));
    });
    EXPECT_EQ(got, (BYTES{0x45, 0xC0, 0xFF, 0xFF}));
    READER r(got);
    int16_t s = 0;
    uint16_t u = 0;
    EXPECT_TRUE(r.file.ReadPackedInt(s));
    EXPECT_EQ(s, -5);
    EXPECT_TRUE(r.file.ReadPackedInt(u));
    EXPECT_EQ(u, 65535);
    // The same 65535 read into a signed 16-bit target is cut to -1.
    READER again(BYTES{0xC0, 0xFF, 0xFF});
    EXPECT_TRUE(again.file.ReadPackedInt(s));
    EXPECT_EQ(s, -1);
}

TEST(fioPackedInt, BadOrCutRecordsFailAndLeaveTheTarget)
{
    // The cases cover first bytes that belong to no form, a magnitude with its top bit set, and
    // forms whose later bytes are absent: the five-byte case has two of its four magnitude bytes.
    const struct {
        const char* what;
        BYTES bytes;
        bool flagged;
    } cases[] = {
        {"no form starts with 0xF9", {0xF9, 0, 0, 0, 0}, true},
        {"no form starts with 0xFF", {0xFF}, true},
        {"magnitude beyond 2^31 - 1", {0xF0, 0x80, 0x00, 0x00, 0x00}, true},
        {"two-byte form cut", {0x80}, true},
        {"five-byte form cut", {0xF0, 0x01, 0x02}, true},
        {"empty file", {}, true},
    };
    for (const auto& c : cases) {
        READER r(c.bytes);
        // The target starts at 777 so that a partly decoded value written before the failure was
        // noticed would show up below.
        int32_t value = 777;
        EXPECT_FALSE(r.file.ReadPackedInt(value)) << c.what;
        EXPECT_EQ(value, 777) << c.what;
        EXPECT_EQ(r.ReadError(), c.flagged) << c.what;
    }
}

// --- strings -----------------------------------------------------------------------

TEST(fioCString, LongStringIsCutAndConsumedToItsTerminator)
{
    // The return value counts the bytes consumed from the file, terminator included, and not the
    // characters kept: 7 for "abcdef" though just "abc" fits. Consuming the rest is what lets the
    // next call start at "xy".
    READER r(Cat({Text("abcdef", true), Text("xy", true)}));
    char buffer[4];
    EXPECT_EQ(r.file.ReadCString(buffer, 4), 7);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(r.file.GetPosition(), 7);
    EXPECT_EQ(r.file.ReadCString(buffer, 4), 3);
    EXPECT_STREQ(buffer, "xy");
    EXPECT_FALSE(r.ReadError());

    // Exactly filling the buffer, and a one-byte buffer.
    READER exact(Cat({Text("abc", true), Text("zz", true)}));
    // Three characters and the terminator fill four bytes exactly, so nothing is dropped, and the
    // file must stand at "zz" and not at a terminator left behind.
    EXPECT_EQ(exact.file.ReadCString(buffer, 4), 4);
    EXPECT_STREQ(buffer, "abc");
    // One byte has room for the terminator alone; the string "zz" and its zero are still consumed,
    // 3 bytes in total.
    EXPECT_EQ(exact.file.ReadCString(buffer, 1), 3);
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(exact.ReadError());

    // Size below 1 reads nothing.
    READER none(Text("q", true));
    // With size 0 there is no room even for a terminator, so the call neither writes to the buffer
    // nor moves the file.
    EXPECT_EQ(none.file.ReadCString(buffer, 0), 0);
    EXPECT_EQ(none.file.GetPosition(), 0);
}

TEST(fioCString, StringCutByTheEndOfTheFileIsFlagged)
{
    READER r(Text("abc", false));
    char buffer[16];
    // Filling the buffer with 'x' makes sure that the terminator EXPECT_STREQ finds was written by
    // the read and was not there by chance.
    memset(buffer, 'x', sizeof buffer);
    // The result is 3 because no terminator was there to count; the same text with its terminator
    // gives 4. The characters are kept, and the read error flag is what reports the cut.
    EXPECT_EQ(r.file.ReadCString(buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_TRUE(r.ReadError());
}

TEST(fioCString, WriteCStringAndDupRoundTrip)
{
    // A null pointer and an empty string both write a lone zero byte, so a reader cannot tell them
    // apart.
    BYTES got = Written([](fioFILE& f) {
        f.WriteCString("hello");
        f.WriteCString(nullptr);
        f.WriteCString("");
    });
    EXPECT_EQ(got, Cat({Text("hello", true), BYTES{0, 0}}));
    READER r(got);
    char* dup = r.file.ReadCStringDup();
    EXPECT_STREQ(dup, "hello");
    // The duplicate belongs to the caller and is released with dsFree, not with free or delete.
    dsFree(dup);
}

TEST(fioString, LengthPrefixedStringsRoundTripInBothByteOrders)
{
    for (uint32_t flags : {0u, fioFLAG_SWAP}) {
        dsSTRING text("tower");
        // Three records follow each other, each a 4-byte length and then the characters without a
        // terminator. An explicit length cuts the text, so "abcdef" with 3 stores "abc", and a
        // null pointer stores length 0 whatever length is passed with it.
        BYTES got = Written(
            [&](fioFILE& f) {
                fioWriteString(&f, text);
                fioWriteString(&f, "abcdef", 3);
                fioWriteString(&f, nullptr, 9);
            },
            flags);
        // The length is a swapped element, the characters are not.
        BYTES length = flags ? BYTES{0, 0, 0, 5} : BYTES{5, 0, 0, 0};
        EXPECT_EQ(BYTES(got.begin(), got.begin() + 4), length);
        EXPECT_EQ(std::string(got.begin() + 4, got.begin() + 9), "tower");

        READER r(got, flags);
        dsSTRING back;
        // The free function returns the length it read while the member ReadString returns a bool;
        // both take the same record, so they can be mixed on one file. A length of 0 is a valid
        // result that empties the string, distinct from the -1 of a failure.
        EXPECT_EQ(fioReadString(&r.file, back), 5);
        EXPECT_EQ(back, "tower");
        EXPECT_TRUE(r.file.ReadString(back));
        EXPECT_EQ(back, "abc");
        EXPECT_EQ(fioReadString(&r.file, back), 0);
        EXPECT_TRUE(back.IsEmpty());
        EXPECT_TRUE(r.file.IsEof());
        EXPECT_FALSE(r.ReadError());
    }
}

TEST(fioString, LengthEndsAtTheFirstZeroButAllBytesAreConsumed)
{
    // The stored length is 5 but the string ends at the zero, so 2 is returned. The position must
    // still move to 4 + 5 = 9; stopping after "ab" would make the next call read its length from
    // the middle of this record.
    READER r(Cat({Le32(5), BYTES{'a', 'b', 0, 'c', 'd'}, Le32(1), BYTES{'z'}}));
    dsSTRING s;
    EXPECT_EQ(fioReadString(&r.file, s), 2);
    EXPECT_EQ(s, "ab");
    EXPECT_EQ(r.file.GetPosition(), 9);
    EXPECT_EQ(fioReadString(&r.file, s), 1);
    EXPECT_EQ(s, "z");
}

TEST(fioString, BadLengthsFailWithTheStringUnchanged)
{
    // The lengths are wrong in different ways: below zero, one more than the 3 bytes present, as
    // large as an int32_t can be, and a length field with two of its four bytes.
    const struct {
        const char* what;
        BYTES bytes;
    } cases[] = {
        {"negative", Cat({Le32(-3), Text("abc", false)})},
        {"beyond the file", Cat({Le32(4), Text("abc", false)})},
        {"huge", Cat({Le32(INT32_MAX), Text("abc", false)})},
        {"length cut", BYTES{5, 0}},
    };
    for (const auto& c : cases) {
        READER r(c.bytes);
        // The string starts out non-empty because a failed read must leave it alone; an empty one
        // could not show the difference.
        dsSTRING s("keep");
        EXPECT_EQ(fioReadString(&r.file, s), -1) << c.what;
        EXPECT_EQ(s, "keep") << c.what;
        EXPECT_TRUE(r.ReadError()) << c.what;
    }
}

TEST(fioLenString, KeepsWhatFitsAndConsumesTheWholeLength)
{
    // With 4 bytes of room, three characters and a terminator are kept, yet the position moves
    // over the length and the whole text, 4 + 10 = 14, which is where the second record begins.
    READER r(Cat({Le32(10), Text("0123456789", false), Le32(2), Text("ok", false)}));
    char buffer[4];
    EXPECT_TRUE(r.file.ReadLenString(buffer, 4));
    EXPECT_STREQ(buffer, "012");
    EXPECT_EQ(r.file.GetPosition(), 14);
    EXPECT_TRUE(r.file.ReadLenString(buffer, 4));
    EXPECT_STREQ(buffer, "ok");
    EXPECT_FALSE(r.ReadError());

    const BYTES bad[] = {Cat({Le32(-1), Text("abc", false)}), Cat({Le32(50), Text("abc", false)})};
    for (const BYTES& b : bad) {
        READER f(b);
        // Unlike fioReadString, a failed ReadLenString does change its target: the old text is
        // replaced by an empty string, so the buffer holds a valid string after either result.
        memcpy(buffer, "old", 4);
        EXPECT_FALSE(f.file.ReadLenString(buffer, 4));
        EXPECT_STREQ(buffer, "");
        EXPECT_TRUE(f.ReadError());
    }
}

TEST(fioToString, AppendsUpToTheTerminator)
{
    // The input holds three strings in a row: "def", an empty one, and "gh" with no terminator.
    // Text is added behind what the string already has, so the calls build on each other's
    // results.
    READER r(Cat({Text("def", true), BYTES{0}, Text("gh", false)}));
    dsSTRING s("abc");
    EXPECT_TRUE(r.file.ReadToString(s));
    EXPECT_EQ(s, "abcdef");
    // An immediate terminator leaves the string as it was.
    EXPECT_TRUE(r.file.ReadToString(s));
    EXPECT_EQ(s, "abcdef");
    EXPECT_FALSE(r.ReadError());
    // A string the end of the file cuts is kept and flagged.
    EXPECT_FALSE(r.file.ReadToString(s));
    EXPECT_EQ(s, "abcdefgh");
    EXPECT_TRUE(r.ReadError());

    // Longer than one run of the appender.
    std::string longText(1000, 'k');
    READER big(Text(longText.c_str(), true));
    dsSTRING l;
    EXPECT_TRUE(big.file.ReadToString(l));
    EXPECT_EQ(l.Length(), 1000);
    EXPECT_EQ(l.Capacity(), 1000);   // compacted
}

TEST(fioReadUntil, StopsAtTheCharacterAndTrims)
{
    // Blanks, tabs and newlines are stripped at both ends of a piece, while those inside it stay,
    // as in "name = value". The stop character is consumed but not stored. The old content of the
    // string is replaced, not appended to as ReadToString does.
    READER r(Text("  name = value ;\n\t rest\t\n;   ; \n tail ", false));
    dsSTRING s("old");
    EXPECT_TRUE(r.file.ReadUntil(s, ';'));
    EXPECT_EQ(s, "name = value");
    EXPECT_TRUE(r.file.ReadUntil(s, ';'));
    EXPECT_EQ(s, "rest");
    // An empty piece between two stops still counts as found, so true with an empty string differs
    // from the false at the end of the file. A loop over the pieces has to test the result and not
    // the text.
    EXPECT_TRUE(r.file.ReadUntil(s, ';'));   // stop found, empty text
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(r.file.ReadUntil(s, ';'));   // end of file with text
    EXPECT_EQ(s, "tail");
    // Running out of input is the normal way to finish here, so it gives false without setting the
    // read error flag.
    EXPECT_FALSE(r.file.ReadUntil(s, ';'));   // end of file, nothing left
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(r.ReadError());
}

TEST(fioWriteF, WritesTheFormattedTextWithoutTerminator)
{
    BYTES got = Written([](fioFILE& f) { f.WriteF("%s=%d;", "count", 42); });
    EXPECT_EQ(got, Text("count=42;", false));
}

// --- counts and arrays -------------------------------------------------------------

TEST(fioByteVector, RoundTripsAndRejectsBadCounts)
{
    // The record is a 4-byte count followed by the raw bytes, 7 bytes for this vector.
    dsVECTOR<uint8_t> v;
    for (uint8_t b : {9, 8, 7})
        v.Push(b);
    BYTES got = Written([&](fioFILE& f) { f.WriteByteVector(v); });
    EXPECT_EQ(got, Cat({Le32(3), BYTES{9, 8, 7}}));
    READER r(got);
    dsVECTOR<uint8_t> back;
    EXPECT_TRUE(r.file.ReadByteVector(back));
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back[2], 7);

    // A count of 0 succeeds without touching the vector, so its three items from the read above
    // stay. A caller that wants an empty vector has to clear it first.
    READER empty(Le32(0));
    EXPECT_TRUE(empty.file.ReadByteVector(back));   // count 0: unchanged
    EXPECT_EQ(back.Count(), 3);

    // Three bytes follow the count, so 4 is the smallest count that runs past the end. The vector
    // must keep its items, which shows that the count is checked before the contents are replaced.
    for (int32_t count : {-1, 4, INT32_MAX}) {
        READER bad(Cat({Le32(count), BYTES{1, 2, 3}}));
        EXPECT_FALSE(bad.file.ReadByteVector(back)) << count;
        EXPECT_EQ(back.Count(), 3) << count;
        EXPECT_EQ(back[0], 9) << count;
        EXPECT_TRUE(bad.ReadError()) << count;
    }
}

TEST(fioArray, ItemsAreSwappedFloatsAndCountsAreChecked)
{
    const m3dV points[2] = {{1.0f, 2.0f, 3.0f}, {-4.0f, 5.5f, 6.25f}};
    BYTES plain = Written([&](fioFILE& f) { f.WriteArray12(2, points); });
    BYTES swapped = Written([&](fioFILE& f) { f.WriteArray12(2, points); }, fioFLAG_SWAP);
    // The count takes 4 bytes and two items of three floats take 24. In the swapped file each
    // 4-byte word is reversed on its own, the count included, which the loop checks by comparing
    // byte j of a word with byte 3 - j.
    ASSERT_EQ(plain.size(), 4u + 24u);
    ASSERT_EQ(swapped.size(), plain.size());
    for (size_t i = 0; i < plain.size(); i += 4)
        for (size_t j = 0; j < 4; j++)
            EXPECT_EQ(swapped[i + j], plain[i + 3 - j]);

    READER r(swapped, fioFLAG_SWAP);
    int32_t count = 0;
    m3dV back[4] = {};
    // The last argument is the room in the caller's array, in items. It may be larger than the
    // stored count, which comes back through the first argument.
    EXPECT_TRUE(r.file.ReadArray12(count, back, 4));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(back[1].z, 6.25f);

    // Eight-byte items.
    const m3dV2 pair[3] = {{1, 2}, {3, 4}, {5, 6}};
    READER eight(Written([&](fioFILE& f) { f.WriteArray8(3, pair); }));
    m3dV2 back2[3] = {};
    EXPECT_TRUE(eight.file.ReadArray8(count, back2, 3));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(back2[2].v, 6.0f);

    // A count above the caller's room, negative, or beyond the file (which
    // holds four items).
    const struct {
        // 48 bytes hold four 12-byte items. Three would fit the file but not the room of 2; five
        // would fit the room of 8 but need 60 bytes. The two limits are thus tried separately.
        int32_t stored, capacity;
    } bad[] = {{3, 2}, {-1, 8}, {5, 8}};
    for (const auto& c : bad) {
        READER f(Cat({Le32(c.stored), BYTES(48, 0xAB)}));
        int32_t n = 99;
        m3dV out[8] = {};
        EXPECT_FALSE(f.file.ReadArray12(n, out, c.capacity)) << c.stored;
        // Neither the count nor the array changes on failure: n keeps 99 and the first item stays
        // zero, so no item was read before the count was refused.
        EXPECT_EQ(n, 99);
        EXPECT_EQ(out[0].x, 0.0f);
        EXPECT_TRUE(f.ReadError());
    }
}

TEST(fioMatrices, StoreFourRowsOfThreeAndRebuildTheLastColumn)
{
    // Each element gets a value of its own, such as 121 for matrix 1, row 2, column 1, so that
    // exchanged rows, columns or matrices cannot go unnoticed.
    m3dMATR m[2];
    for (int k = 0; k < 2; k++)
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                m[k].m[r][c] = float(k * 100 + r * 10 + c);
    BYTES got = Written([&](fioFILE& f) { f.WriteMatrices(m, 2); }, fioFLAG_SWAP);
    // Two matrices of four rows with three 4-byte floats each make 96 bytes, and no count is
    // stored: the reader has to know how many matrices to ask for.
    EXPECT_EQ(got.size(), 96u);
    READER r(got, fioFLAG_SWAP);
    m3dMATR back[2];
    EXPECT_TRUE(r.file.ReadMatrices(back, 2));
    for (int k = 0; k < 2; k++)
        for (int row = 0; row < 4; row++) {
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(back[k].m[row][c], m[k].m[row][c]);
            // The source has 3, 13, 23 and 33 in this column of the first matrix, and these are
            // lost. The reader fills in 0, 0, 0, 1, so a matrix survives the trip unchanged just
            // when its last column already has those values.
            EXPECT_EQ(back[k].m[row][3], row == 3 ? 1.0f : 0.0f);
        }
    EXPECT_FALSE(r.file.ReadMatrices(back, 1));   // nothing left
}

TEST(fioSmallInts, WidthsAndByteOrder)
{
    const uint8_t block[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t bytes[2] = {0xAA, 0xBB};
    const uint16_t words[2] = {0x1234, 0xABCD};
    BYTES got = Written(
        [&](fioFILE& f) {
            // Values too wide for their field lose their high bits: 0x1FF is stored as FF and
            // 0x12345 as 0x2345. The bytes of a U8 array keep their order in a swapped file, while
            // each U16 is reversed on its own.
            f.WriteU8(0x1FF);
            f.WriteU16(0x12345);
            f.WriteU8Array(bytes, 2);
            f.WriteU16Array(words, 2);
            f.WriteBlock16(block);
        },
        fioFLAG_SWAP);
    EXPECT_EQ(BYTES(got.begin(), got.begin() + 9), (BYTES{0xFF, 0x23, 0x45, 0xAA, 0xBB, 0x12, 0x34, 0xAB, 0xCD}));

    READER r(got, fioFLAG_SWAP);
    int32_t i = 0;
    int16_t s = 0;
    EXPECT_TRUE(r.file.ReadU8(i));
    EXPECT_EQ(i, 255);
    EXPECT_TRUE(r.file.ReadU16(i));
    EXPECT_EQ(i, 0x2345);
    EXPECT_TRUE(r.file.ReadU8(s));
    EXPECT_EQ(s, 0xAA);
    // The offset counts from the current position. The three reads above used 1 + 2 + 1 = 4 bytes,
    // and 5 more, the second array byte and the two words, lead to offset 9, where the 16-byte
    // block begins.
    r.file.Seek(5, 0);
    uint8_t back[16] = {};
    EXPECT_TRUE(r.file.ReadBlock16(back));
    EXPECT_EQ(memcmp(back, block, 16), 0);
    // The block ended at byte 25, the last of the file, so this read fails, and i keeps the value
    // from the last successful ReadU16.
    EXPECT_FALSE(r.file.ReadU8(i));
    EXPECT_EQ(i, 0x2345);
}

// --- quantised floats and directions -----------------------------------------------

TEST(fioQuantized, ByteThroughTheTable)
{
    // Encoding scales by 20 and decoding by 0.05, so 5.0 becomes code 100 and returns as 5.0.
    // Values outside the range are clamped instead of wrapping: -1 gives code 0 and 11 gives 200,
    // which decode to 0 and 10.
    m3dQUANT q;
    q.min = 0;
    q.max = 10;
    q.codeMin = 0;
    q.codeMax = 200;
    q.encodeOffset = 0;
    q.encodeScale = 20;
    q.decodeOffset = 0;
    q.decodeScale = 0.05f;
    BYTES got = Written([&](fioFILE& f) {
        f.WriteQuantized8(5.0f, q);
        f.WriteQuantized8(-1.0f, q);
        f.WriteQuantized8(11.0f, q);
        f.WriteQuantized16(7.5f, m3dPackTable[m3dPACK_LENGTH]);
    });
    EXPECT_EQ(BYTES(got.begin(), got.begin() + 3), (BYTES{100, 0, 200}));
    READER r(got);
    float v = 0;
    EXPECT_TRUE(r.file.ReadQuantized8(v, q));
    EXPECT_FLOAT_EQ(v, 5.0f);
    EXPECT_TRUE(r.file.ReadQuantized8(v, q));
    EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(r.file.ReadQuantized8(v, q));
    EXPECT_FLOAT_EQ(v, 10.0f);
    EXPECT_TRUE(r.file.ReadQuantized16(v, m3dPackTable[m3dPACK_LENGTH]));
    // The 16-bit code does not hold 7.5 exactly; the tolerance of 500 / 65535 is about 0.0076.
    EXPECT_NEAR(v, 7.5f, 500.0f / 65535.0f);
}

TEST(fioRanged, LinearCodesInEitherByteOrder)
{
    for (uint32_t flags : {0u, fioFLAG_SWAP}) {
        BYTES got = Written(
            [](fioFILE& f) {
                // The range is passed by the caller and is not stored, so the reader must use the
                // same limits. The upper limit itself maps to the highest code, here 255.
                f.WriteRanged8(1.0f, -1.0f, 1.0f);
                f.WriteRanged16(2.0f, 0.0f, 4.0f);
            },
            flags);
        // 2 of [0, 4] is code 32767 = 0x7FFF.
        EXPECT_EQ(got, flags ? (BYTES{255, 0x7F, 0xFF}) : (BYTES{255, 0xFF, 0x7F}));
        READER r(got, flags);
        float a = 0, b = 0;
        EXPECT_TRUE(r.file.ReadRanged8(a, -1.0f, 1.0f));
        EXPECT_TRUE(r.file.ReadRanged16(b, 0.0f, 4.0f));
        EXPECT_EQ(a, 1.0f);
        // Half of 65535 is 32767.5, and the code drops the fraction. Decoding gives 32767 / 65535
        // * 4, about 1.99997, which is why this value is compared with a tolerance while the upper
        // limit above is exact.
        EXPECT_NEAR(b, 2.0f, 1e-4f);
    }
}

TEST(fioDir, PackedDirectionsMatchThePackersAndSwapTheirWords)
{
    const m3dV dir = {0.3f, -0.5f, 0.81f};
    const m3dV vec = {120.0f, -40.0f, 3000.0f};
    uint8_t two[2], three[3], four[4];
    uint16_t six[3];
    // The expected codes come from the packing functions themselves, so the test checks how the
    // file lays them out; the accuracy of the codes is checked after reading back.
    m3dPackDir2(dir, two[0], two[1]);
    m3dPackDir3(dir, three);
    m3dPackVec4(dir * 20.0f, four);
    m3dPackVec6(vec, six);

    for (uint32_t flags : {0u, fioFLAG_SWAP}) {
        BYTES got = Written(
            [&](fioFILE& f) {
                f.WriteDir2(dir);
                f.WriteDir3(dir);
                f.WriteDir4(dir * 20.0f);
                f.WriteDir6(vec);
            },
            flags);
        ASSERT_EQ(got.size(), 2u + 3u + 4u + 6u);
        // The records start at offsets 0, 2, 5 and 9. The two- and three-byte directions are plain
        // bytes and look the same in both byte orders.
        EXPECT_EQ(BYTES(got.begin(), got.begin() + 5), (BYTES{two[0], two[1], three[0], three[1], three[2]}));
        EXPECT_EQ(got[5], four[0]);
        EXPECT_EQ(got[6], four[1]);
        // The length code and the six-byte words are 16-bit elements.
        const size_t lo = flags ? 1 : 0, hi = flags ? 0 : 1;
        EXPECT_EQ(got[7 + lo], four[2]);
        EXPECT_EQ(got[7 + hi], four[3]);
        for (int w = 0; w < 3; w++) {
            EXPECT_EQ(got[9 + 2 * w + lo], uint8_t(six[w]));
            EXPECT_EQ(got[9 + 2 * w + hi], uint8_t(six[w] >> 8));
        }

        READER r(got, flags);
        m3dV d2, d3, d4, d6;
        EXPECT_TRUE(r.file.ReadDir2(d2));
        EXPECT_TRUE(r.file.ReadDir3(d3));
        EXPECT_TRUE(r.file.ReadDir4(d4));
        EXPECT_TRUE(r.file.ReadDir6(d6));
        // dir is slightly shorter than 1 (its length is about 0.998), so it is normalised before
        // its angle to the decoded directions is measured.
        m3dV unit = dir;
        unit.Normalize();
        EXPECT_LT(m3dV::AngleDeg(unit, d2), 1.7f);
        EXPECT_LT(m3dV::AngleDeg(unit, d3), 0.11f);
        // The four-byte form keeps a length besides the direction, so the factor 20 must come back
        // as a length near 19.96, where the two- and three-byte forms are compared by angle alone.
        EXPECT_NEAR(d4.Length(), dir.Length() * 20.0f, 0.01f);
        EXPECT_NEAR(d6.x, vec.x, 0.1f);
        EXPECT_NEAR(d6.y, vec.y, 0.4f);
        EXPECT_NEAR(d6.z, vec.z, 0.1f);
        EXPECT_FALSE(r.file.ReadDir2(d2));
    }
}

// --- shapes ------------------------------------------------------------------------

TEST(fioShape, EachShapeRoundTripsAndChecksItsTag)
{
    const m3dBOX box = {{-1, -2, -3}, {4, 5, 6}};
    const m3dSPHERE sphere = {{7, 8, 9}, 2.5f};
    // The shape starts as zeros, and so does p below, because the later memcmp covers the whole
    // struct, unused points included. Points left unset would make equal polygons compare as
    // different.
    m3dPOLY2_SHAPE poly = {};
    poly.outline.count = 3;
    poly.outline.points[0] = {0, 0};
    poly.outline.points[1] = {1, 0};
    poly.outline.points[2] = {0, 1};
    poly.extra[0] = 0x11223344;
    poly.extra[1] = 0xFFFFFFFF;
    m3dOBOX obox = {{1, 2, 3}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {2, 3, 4}};

    for (uint32_t flags : {0u, fioFLAG_SWAP}) {
        BYTES got = Written(
            [&](fioFILE& f) {
                f.WriteBox(box);
                f.WritePolygon(poly);
                f.WriteSphere(sphere);
                f.WriteOrientedBox(obox);
            },
            flags);
        // Each record begins with a 4-byte tag. The polygon stores a count, just the 3 points in
        // use and 8 extra bytes, so its size depends on the count. The oriented box stores its
        // corner and nine floats, with no separate field for the sizes.
        EXPECT_EQ(got.size(), size_t(4 + 24) + (4 + 4 + 24 + 8) + (4 + 16) + (4 + 48));
        READER r(got, flags);
        m3dBOX b = {};
        m3dPOLY2_SHAPE p = {};
        m3dSPHERE s = {};
        m3dOBOX o = {};
        EXPECT_TRUE(r.file.ReadBox(b));
        EXPECT_EQ(memcmp(&b, &box, sizeof b), 0);
        EXPECT_TRUE(r.file.ReadPolygon(p));
        EXPECT_EQ(memcmp(&p, &poly, sizeof p), 0);
        EXPECT_TRUE(r.file.ReadSphere(s));
        EXPECT_EQ(memcmp(&s, &sphere, sizeof s), 0);
        EXPECT_TRUE(r.file.ReadOrientedBox(o));
        EXPECT_EQ(o.corner.x, 1.0f);
        // Size and axis are both worked out from one stored vector, so they are compared with a
        // tolerance, while box, polygon and sphere have to match bit for bit.
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(o.size[i], obox.size[i], 1e-5f);
            EXPECT_TRUE(m3dV::IsNear(o.axis[i], obox.axis[i], 1e-5f));
        }
        EXPECT_FALSE(r.ReadError());
    }

    // A reader given another shape answers false with only the tag read.
    BYTES sphereRecord = Written([&](fioFILE& f) { f.WriteSphere(sphere); });
    READER r(sphereRecord);
    m3dBOX untouched = box;
    // A different shape is not a read error, so the caller can tell it from a damaged file. The
    // tag has been consumed by then: trying another shape at the same place means seeking back 4
    // bytes first.
    EXPECT_FALSE(r.file.ReadBox(untouched));
    EXPECT_EQ(r.file.GetPosition(), 4);
    EXPECT_EQ(memcmp(&untouched, &box, sizeof box), 0);
    EXPECT_FALSE(r.ReadError());
}

TEST(fioShape, OrientedBoxAxesCarryTheSizes)
{
    // Stored axis vectors (0, 0, 3), (2, 0, 0) and a zero vector.
    float v[9] = {0, 0, 3, 2, 0, 0, 0, 0, 0};
    const BYTES axes(reinterpret_cast<uint8_t*>(v), reinterpret_cast<uint8_t*>(v + 9));
    // A record with a corner at the origin and the nine floats as axes. Each size is the length of
    // its vector, so (0, 0, 3) gives size 3 and the axis (0, 0, 1).
    READER r(Cat({Le32(fioSHAPE_ORIENTED_BOX), BYTES(12, 0), axes}));
    m3dOBOX o;
    ASSERT_TRUE(r.file.ReadOrientedBox(o));
    EXPECT_EQ(o.size[0], 3.0f);
    EXPECT_EQ(o.size[1], 2.0f);
    EXPECT_EQ(o.size[2], 0.0f);
    EXPECT_NEAR(o.axis[0].z, 1.0f, 1e-6f);
    EXPECT_NEAR(o.axis[1].x, 1.0f, 1e-6f);
    EXPECT_EQ(o.axis[2].y, 1.0f);   // too short to normalise: up

    // Writing multiplies each unit axis by its size. The record's layout is
    // fixed (tag, corner, nine floats); the axes were normalised on the way
    // in, so each float comes back within that error times the size.
    BYTES got = Written([&](fioFILE& f) { f.WriteOrientedBox(o); });
    ASSERT_EQ(got.size(), 16 + axes.size());
    EXPECT_EQ(BYTES(got.begin(), got.begin() + 16), Cat({Le32(fioSHAPE_ORIENTED_BOX), BYTES(12, 0)}));
    float back[9];
    memcpy(back, got.data() + 16, sizeof back);
    // The tolerance grows with the value and is 0 for the zeros, so these must come back exactly.
    // That includes the third vector: its axis is reported as up, but its size of 0 turns it back
    // into zeros.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(back[i], v[i], std::fabs(v[i]) * m3dRSQRT_ERROR) << i;
}

TEST(fioShape, PolygonCountsBeyondTheRecordAreRejected)
{
    for (int32_t count : {21, -1, 1000000}) {
        // There are bytes enough for 21 points and the extra data, so with 21 it is the limit on
        // the count that refuses the record and not the end of the file.
        BYTES bytes = Cat({Le32(fioSHAPE_POLYGON), Le32(count), BYTES(21 * 8 + 8, 0)});
        READER r(bytes);
        m3dPOLY2_SHAPE p = {};
        // The count is preset to 7 to show that a refused count is not stored in the shape.
        p.outline.count = 7;
        EXPECT_FALSE(r.file.ReadPolygon(p)) << count;
        EXPECT_EQ(p.outline.count, 7) << count;
        EXPECT_TRUE(r.ReadError()) << count;
    }
    // A record cut inside its points.
    READER cut(Cat({Le32(fioSHAPE_POLYGON), Le32(3), BYTES(20, 0)}));
    m3dPOLY2_SHAPE p = {};
    EXPECT_FALSE(cut.file.ReadPolygon(p));
    EXPECT_EQ(p.outline.count, 0);
    EXPECT_TRUE(cut.ReadError());
}

// --- splines ----------------------------------------------------------------------

namespace {

void ByteChunk(fioFILE& f, uint16_t id, uint8_t value)
{
    // The fioCHUNK given to BeginChunk has to go to the matching EndChunk, so it lives on the
    // stack for the length of the chunk. In the file a chunk is a 2-byte id, a 4-byte end position
    // and the payload, so this one takes 7 bytes.
    fioCHUNK c;
    f.BeginChunk(id, &c);
    f.Write(&value, 1);
    f.EndChunk(&c);
}

void IntChunk(fioFILE& f, uint16_t id, int32_t value)
{
    fioCHUNK c;
    f.BeginChunk(id, &c);
    f.WriteSwapped(&value, 4, 4);
    f.EndChunk(&c);
}

void FloatsChunk(fioFILE& f, uint16_t id, std::initializer_list<float> values)
{
    fioCHUNK c;
    f.BeginChunk(id, &c);
    for (float v : values)
        f.WriteSwapped(&v, 4, 4);
    f.EndChunk(&c);
}

// A hand-made spline record: its kind, flags, values and components, the
// key count and data size it declares, and the keys chunk's floats.
BYTES SplineRecord(int kind, int flags, int values, int components, int32_t keyCount, int32_t dataSize,
                   std::initializer_list<float> keys)
{
    // The chunk order and ids follow what WriteSpline produces, and the arguments go in unchecked,
    // so a caller can state a key count or data size that contradicts the keys. Without the patch
    // flag the end positions would not be filled in by Close.
    return Written(
        [&](fioFILE& f) {
            // The -1 in front separates this layout from the older one, whose first integer is the
            // kind itself and so is not negative.
            const int32_t marker = -1;
            f.WriteSwapped(&marker, 4, 4);
            ByteChunk(f, 240, kind);
            ByteChunk(f, 241, flags);
            ByteChunk(f, 242, values);
            ByteChunk(f, 243, components);
            IntChunk(f, 244, keyCount);
            IntChunk(f, 245, dataSize);
            FloatsChunk(f, 246, keys);
            f.WriteEndChunk();
        },
        fioFLAG_PATCH_CHUNKS);
}

// The same for a one-float curve (kind 0, one value).
BYTES LinearRecord(uint8_t flags, uint8_t components, int32_t keyCount, int32_t dataSize,
                   std::initializer_list<float> keys)
{
    return SplineRecord(0, flags, 1, components, keyCount, dataSize, keys);
}

}   // namespace

TEST(fioSpline, KindsRoundTripInBothByteOrders)
{
    m3dSPL_LINEAR1D line;
    line.SetKeyCount(3);
    line.SetKey(0, 0.0f, 1.0f);
    line.SetKey(1, 1.0f, 4.0f);
    line.SetKey(2, 3.0f, -2.0f);
    m3dSPL_QUAT turn;
    turn.SetKeyCount(2);
    turn.SetKey(0, 0.0f, m3dQUAT{1, 0, 0, 0});
    turn.SetKey(1, 2.0f, m3dQUAT{0.7071f, 0, 0.7071f, 0});
    m3dSPL_BEZIER3D path;
    path.SetKeyCount(2);
    path.SetKey(0, 0.0f, m3dV{0, 0, 0}, m3dV{-1, 0, 0}, m3dV{1, 0, 0});
    path.SetKey(1, 1.0f, m3dV{5, 5, 0}, m3dV{4, 5, 0}, m3dV{6, 5, 0});
    // A spline without keys has no data, so this one covers the record that ends after the data
    // size.
    m3dSPL_COLOR empty;
    const m3dSPL* splines[] = {&line, &turn, &path, &empty};

    for (uint32_t flags : {0u, fioFLAG_SWAP}) {
        for (const m3dSPL* spline : splines) {
            BYTES got = Written([&](fioFILE& f) { f.WriteSpline(spline); }, flags | fioFLAG_PATCH_CHUNKS);
            EXPECT_EQ(BYTES(got.begin(), got.begin() + 4), (BYTES{0xFF, 0xFF, 0xFF, 0xFF}));

            // The chunk ids, the key buffer only when there are keys.
            READER walk(got, flags);
            // Steps over the 4-byte marker; the first chunk starts right behind it.
            walk.file.Seek(4, 0);
            std::vector<int> ids;
            fioCHUNK c;
            // The limit on ids stops the walk if damaged chunk ends kept it going in circles, so
            // the test would fail and not hang.
            while (walk.file.HasMoreChunks(&c) && ids.size() < 10) {
                ids.push_back(c.id);
                walk.file.SkipChunk(&c);
            }
            std::vector<int> expected = {240, 241, 242, 243, 244, 245};
            if (spline->GetDataSize() > 0)
                expected.push_back(246);
            EXPECT_EQ(ids, expected);

            READER r(got, flags);
            m3dSPL* back = r.file.ReadSpline();
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->GetKind(), spline->GetKind());
            EXPECT_EQ(back->GetFlags(), spline->GetFlags());
            EXPECT_EQ(back->GetKeyCount(), spline->GetKeyCount());
            ASSERT_EQ(back->GetDataSize(), spline->GetDataSize());
            if (spline->GetDataSize() > 0) {
                // The size is tested first because a spline without keys need not have a buffer,
                // and memcmp must not be given a null pointer.
                EXPECT_EQ(memcmp(back->GetData(), spline->GetData(), size_t(spline->GetDataSize())), 0);
            }
            EXPECT_TRUE(r.file.IsEof());
            EXPECT_FALSE(r.ReadError());
            // ReadSpline passes ownership to the caller, who deletes the result.
            delete back;
        }
    }
}

TEST(fioSpline, NullSplineReadsBackAsNone)
{
    BYTES got = Written([](fioFILE& f) { f.WriteSpline(nullptr); }, fioFLAG_PATCH_CHUNKS);
    READER r(got);
    // Null is a valid answer here, so the result alone does not tell "no spline" from "bad
    // record"; the read error flag does. The record is consumed in full, and the file can be read
    // on behind it.
    EXPECT_EQ(r.file.ReadSpline(), nullptr);
    EXPECT_TRUE(r.file.IsEof());
    EXPECT_FALSE(r.ReadError());
}

TEST(fioSpline, OlderRecordStartsWithTheKind)
{
    auto f32 = [](float v) {
        BYTES b(4);
        memcpy(b.data(), &v, 4);
        return b;
    };
    // The layout is the kind, the key count, and then the keys as pairs of time and value, here
    // (0, 1) and (2, 5). Time 1 lies halfway, which gives 1 + 4 / 2 = 3.
    READER r(Cat({Le32(0), Le32(2), f32(0), f32(1), f32(2), f32(5)}));
    m3dSPL* s = r.file.ReadSpline();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetKind(), 0);
    ASSERT_EQ(s->GetKeyCount(), 2);
    float y = 0;
    s->Evaluate(1.0f, &y);
    EXPECT_FLOAT_EQ(y, 3.0f);
    delete s;

    const struct {
        const char* what;
        BYTES bytes;
    } bad[] = {
        {"unknown kind", Cat({Le32(9), Le32(0)})},
        {"negative count", Cat({Le32(0), Le32(-1)})},
        {"count beyond the file", Cat({Le32(0), Le32(INT32_MAX), f32(0), f32(1)})},
    };
    for (const auto& c : bad) {
        READER f(c.bytes);
        EXPECT_EQ(f.file.ReadSpline(), nullptr) << c.what;
        EXPECT_TRUE(f.ReadError()) << c.what;
    }
}

TEST(fioSpline, KeysWithoutTimesGetTheirImplicitTimes)
{
    // Three floats in 12 bytes are values alone, 4 bytes a key where a key with its time takes 8.
    // The reader supplies the times 0, 2 and 4, and GetKey returns time and value as for a spline
    // that stored both.
    READER r(LinearRecord(m3dSPL::FLAG_NO_TIMES | m3dSPL::FLAG_TIME_STEP_2, 1, 3, 12, {7, 8, 9}));
    m3dSPL* s = r.file.ReadSpline();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetKeyCount(), 3);
    for (int i = 0; i < 3; i++) {
        float key[2];
        s->GetKey(i, key);
        EXPECT_EQ(key[0], 2.0f * i);
        EXPECT_EQ(key[1], 7.0f + i);
    }
    delete s;
}

TEST(fioSpline, RecordsThatDoNotFitTheirKindGiveNoSpline)
{
    // Many of these records agree with themselves in part, so that one check alone has to refuse
    // them. Two components make one 12-byte key, which fits the size but not kind 0. A million
    // keys match the stated 8000000 bytes, but the chunk holds 8.
    const struct {
        const char* what;
        BYTES bytes;
    } cases[] = {
        {"components of another kind", LinearRecord(0, 2, 1, 12, {0, 1, 2})},
        {"data size not the keys' size", LinearRecord(0, 1, 3, 8, {0, 1})},
        {"key count beyond the buffer", LinearRecord(0, 1, 1000000, 8000000, {0, 1})},
        {"packed keys with chunk size 0", LinearRecord(m3dSPL::FLAG_PACKED, 1, 1, 8, {0, 1})},
        {"data size grown after the keys", Written(
                                               [](fioFILE& f) {
                                                   const int32_t marker = -1;
                                                   f.WriteSwapped(&marker, 4, 4);
                                                   ByteChunk(f, 240, 0);
                                                   ByteChunk(f, 242, 1);
                                                   ByteChunk(f, 243, 1);
                                                   IntChunk(f, 244, 4);
                                                   IntChunk(f, 245, 16);
                                                   FloatsChunk(f, 246, {0, 1, 1, 2});
                                                   // The size is given again after the keys were read.
                                                   // Four keys of 8 bytes do need 32, so the final
                                                   // header looks right, but the buffer was filled with
                                                   // 16 bytes; accepting it would let the spline read
                                                   // past its keys.
                                                   IntChunk(f, 245, 32);
                                                   f.WriteEndChunk();
                                               },
                                               fioFLAG_PATCH_CHUNKS)},
        {"kind unknown", Written(
                             [](fioFILE& f) {
                                 const int32_t marker = -1;
                                 f.WriteSwapped(&marker, 4, 4);
                                 ByteChunk(f, 240, 77);
                                 f.WriteEndChunk();
                             },
                             fioFLAG_PATCH_CHUNKS)},
        {"chunk end pointing back", Written([](fioFILE& f) {
             const int32_t marker = -1;
             f.WriteSwapped(&marker, 4, 4);
             const uint16_t id = 500;
             // The chunk header is written by hand to get an end that does not lie ahead. A loop
             // that jumped to it would meet the same chunk again and not come to an end.
             const int32_t end = 4;   // its own start
             f.WriteSwapped(&id, 2, 2);
             f.WriteSwapped(&end, 4, 4);
             f.WriteEndChunk();
         })},
    };
    for (const auto& c : cases) {
        READER r(c.bytes);
        EXPECT_EQ(r.file.ReadSpline(), nullptr) << c.what;
        EXPECT_TRUE(r.ReadError()) << c.what;
    }
}

// A record as written whose keys are followed by another chunk before the
// end marker is not taken whole: the chunk loop reads it, passing over the
// chunk.
TEST(fioSpline, ARecordWithMoreAfterItsKeysReadsThroughTheLoop)
{
    m3dSPL_LINEAR1D line;
    line.SetKeyCount(2);
    line.SetKey(0, 0.0f, 1.0f);
    line.SetKey(1, 1.0f, 3.0f);
    BYTES plain = Written([&](fioFILE& f) { f.WriteSpline(&line); }, fioFLAG_PATCH_CHUNKS);
    // The end marker's 6 bytes moved behind a chunk of 4 bytes, id 500.
    BYTES more(plain.begin(), plain.end() - 6);
    const int32_t at = int32_t(more.size());
    // Ends are positions in the file, not lengths. The added chunk has 6 header bytes and 4 of
    // payload and ends at at + 10; the end marker, id 1, follows it and ends at at + 16. F4 01 is
    // 500 with the low byte first.
    BYTES extra = Cat({BYTES{0xF4, 0x01}, Le32(at + 10), Le32(0)});
    more = Cat({more, extra, Cat({BYTES{1, 0}, Le32(at + 16)})});
    READER r(more);
    m3dSPL* back = r.file.ReadSpline();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(r.file.IsEof());
    float y = 0;
    back->Evaluate(0.5f, &y);
    EXPECT_FLOAT_EQ(y, 2.0f);
    delete back;
}

// A record as written whose head puts one chunk's end elsewhere is not
// taken whole: the chunk loop reads it, to the same keys; and the record
// cut short anywhere gives no spline.
TEST(fioSpline, ARecordWithAnEndMovedReadsThroughTheLoopAndACutOneFails)
{
    m3dSPL_LINEAR3D path;
    path.SetKeyCount(3);
    path.SetKey(0, 0.0f, m3dV{0, 1, 2});
    path.SetKey(1, 1.0f, m3dV{3, 4, 5});
    path.SetKey(2, 4.0f, m3dV{6, 7, 8});
    // Trailing bytes keep a moved end of the keys chunk inside the file.
    const BYTES plain = Cat({Written([&](fioFILE& f) { f.WriteSpline(&path); }, fioFLAG_PATCH_CHUNKS), BYTES(4, 0)});
    // Where each head chunk's end lies, from the marker: kind, flags, value
    // count, components, key count, data size, keys.
    for (size_t endAt : {6, 13, 20, 27, 34, 44, 54}) {
        SCOPED_TRACE(endAt);
        BYTES moved = plain;
        // Adds one to the low byte of an end position, for example 11 to 12 for the kind. A reader
        // that jumped to the stored end would start one byte inside the next header, yet the keys
        // must come out the same.
        ++moved[endAt];
        READER r(moved);
        m3dSPL* back = r.file.ReadSpline();
        ASSERT_NE(back, nullptr);
        EXPECT_FALSE(r.ReadError());
        ASSERT_EQ(back->GetDataSize(), path.GetDataSize());
        EXPECT_EQ(memcmp(back->GetData(), path.GetData(), size_t(path.GetDataSize())), 0);
        float y[3];
        back->Evaluate(2.5f, y);
        // Time 2.5 is halfway between the keys at 1 and 4, whose second values are 4 and 7, hence
        // 5.5.
        EXPECT_FLOAT_EQ(y[1], 5.5f);
        delete back;
    }
    // The four trailing bytes are not part of the record, so the bound stops at one byte less than
    // the complete record, the longest prefix that must still fail.
    for (size_t n = 0; n + 4 < plain.size(); ++n) {
        READER r(BYTES(plain.begin(), plain.begin() + ptrdiff_t(n)));
        EXPECT_EQ(r.file.ReadSpline(), nullptr) << n;
    }
}

// A file given a key block reads each record's keys into it while it has
// room, and the spline works on them there; a record that does not fit
// gets a buffer of its own, and the block's room past what was taken stays
// as it was.
TEST(fioSpline, KeysGoToTheFilesKeyBlock)
{
    m3dSPL_LINEAR3D path;
    path.SetKeyCount(2);
    path.SetKey(0, 0.0f, m3dV{0, 0, 0});
    path.SetKey(1, 2.0f, m3dV{2, 4, 6});
    const BYTES one = Written([&](fioFILE& f) { f.WriteSpline(&path); }, fioFLAG_PATCH_CHUNKS);
    READER r(Cat({one, one, one}));
    float storage[12];
    std::fill(std::begin(storage), std::end(storage), -7.0f);
    // A pair of pointers, the next free float and the end of the room. One record has two keys of
    // four floats; it takes 8 of the 10, and the 2 left over are too few for the second record.
    fioKEY_BLOCK block{storage, storage + 10};   // room for one record's 8 floats
    r.file.SetSplineKeyBlock(&block);
    m3dSPL* inBlock = r.file.ReadSpline();
    m3dSPL* own = r.file.ReadSpline();
    // Setting null takes the block away again, so the third record gets a buffer of its own
    // although the block object still exists.
    r.file.SetSplineKeyBlock(nullptr);
    m3dSPL* plain = r.file.ReadSpline();
    ASSERT_TRUE(inBlock && own && plain);
    EXPECT_FALSE(r.ReadError());
    // The spline uses the block's memory directly without a copy, so the storage has to exist for
    // as long as such a spline does.
    EXPECT_EQ(inBlock->GetData(), storage);
    EXPECT_EQ(block.next, storage + 8);
    EXPECT_NE(own->GetData(), storage + 8);
    // The second record must not leave part of its keys in the room it could not use, so the fill
    // value is still in place.
    EXPECT_EQ(storage[8], -7.0f);
    for (const m3dSPL* s : {inBlock, own, plain}) {
        m3dV v;
        s->Evaluate(1.0f, &v.x);
        EXPECT_EQ(v.x, 1.0f);
        EXPECT_EQ(v.y, 2.0f);
        EXPECT_EQ(v.z, 3.0f);
    }
    delete inBlock;
    delete own;
    delete plain;
    // Deleting a spline does not release or clear keys that lie in a block; the block's owner does
    // that. Float 4 is the time of the second key.
    EXPECT_EQ(storage[4], 2.0f);   // the keys stay where they were read
}

TEST(fioSpline, PackedKeysRoundTripInBothByteOrders)
{
    m3dSPL* turn = m3dSplCreate(7, 60);
    for (int i = 0; i < 60; i++)
        turn->SetKey(i, float(i), m3dQUAT{std::cos(0.05f * i), std::sin(0.05f * i), 0.25f, (i % 10) * 0.01f});
    turn->PackSpline(m3dSPL_PACK_PARAMS(m3dSPL_PACK_PARAMS::CHUNKS, 0.001f, 0.01f, 0.0f));
    // Packing has to have happened, otherwise the rest would test plain keys again without anyone
    // noticing.
    ASSERT_TRUE(turn->GetFlags() & m3dSPL::FLAG_PACKED);
    for (uint32_t flags : {0u, fioFLAG_SWAP}) {
        BYTES got = Written([&](fioFILE& f) { f.WriteSpline(turn); }, flags | fioFLAG_PATCH_CHUNKS);
        READER r(got, flags);
        m3dSPL* back = r.file.ReadSpline();
        ASSERT_NE(back, nullptr);
        EXPECT_FALSE(r.ReadError());
        EXPECT_EQ(back->GetFlags(), turn->GetFlags());
        EXPECT_EQ(back->GetKeyCount(), 60);
        ASSERT_EQ(back->GetDataSize(), turn->GetDataSize());
        EXPECT_EQ(memcmp(back->GetData(), turn->GetData(), size_t(turn->GetDataSize())), 0);
        float a[4], b[4];
        back->Evaluate(17.5f, a);
        // Both splines have the same packed bytes, so their values must agree to the last bit and
        // need no tolerance.
        turn->Evaluate(17.5f, b);
        EXPECT_EQ(memcmp(a, b, sizeof a), 0);
        delete back;
    }
    delete turn;
}

TEST(fioSpline, PackedRecordsMustAgreeWithTheirHeader)
{
    m3dSPL* line = m3dSplCreate(0, 30);
    for (int i = 0; i < 30; i++)
        line->SetKey(i, float(i), float(i % 9) * 3.0f);
    line->PackSpline(m3dSPL_PACK_PARAMS(m3dSPL_PACK_PARAMS::CHUNKS, 0.001f, 0.01f, 0.0f));
    ASSERT_TRUE(line->GetFlags() & m3dSPL::FLAG_PACKED);
    const int size = line->GetDataSize();
    // The packed buffer is copied before the spline that owns it is deleted; the cases below
    // change copies of these bytes.
    const BYTES packed(reinterpret_cast<const uint8_t*>(line->GetData()),
                       reinterpret_cast<const uint8_t*>(line->GetData()) + size);
    delete line;

    // Header values and key bytes are passed separately, so either can be made wrong while the
    // other stays right. The keys are written with an element size of 1 and so go out exactly as
    // given.
    auto record = [&](int keyCount, int dataSize, BYTES keys) {
        return Written(
            [&](fioFILE& f) {
                const int32_t marker = -1;
                f.WriteSwapped(&marker, 4, 4);
                ByteChunk(f, 240, 0);
                ByteChunk(f, 241, m3dSPL::FLAG_PACKED);
                ByteChunk(f, 242, 1);
                ByteChunk(f, 243, 1);
                IntChunk(f, 244, keyCount);
                IntChunk(f, 245, dataSize);
                fioCHUNK c;
                f.BeginChunk(246, &c);
                f.WriteSwapped(keys.data(), int32_t(keys.size()), 1);
                f.EndChunk(&c);
                f.WriteEndChunk();
            },
            fioFLAG_PATCH_CHUNKS);
    };
    auto patched = [&](size_t at, uint8_t value) {
        BYTES b = packed;
        b[at] = value;
        return b;
    };
    {
        // The unchanged record has to be accepted first. That shows the failures below come from
        // the one thing each case changes and not from the way the record is built.
        READER ok(record(30, size, packed));
        m3dSPL* s = ok.file.ReadSpline();
        ASSERT_NE(s, nullptr);
        delete s;
    }
    // Some cases change the header and some the packed bytes. In the last one the data size and
    // the chunk agree, both one byte shorter, so the fault has to be found in the packed contents
    // themselves.
    const struct {
        const char* what;
        BYTES bytes;
    } cases[] = {
        {"data size beyond the buffer", record(30, size + 4, packed)},
        {"key count beyond the chunk words", record(300, size, packed)},
        {"no keys", record(0, size, packed)},
        {"chunk size 0", record(30, size, patched(2, 0))},
        {"chunk offset past the end", record(30, size, patched(12 + 3, 0xff))},
        {"buffer cut short", record(30, size - 1, BYTES(packed.begin(), packed.end() - 1))},
    };
    for (const auto& c : cases) {
        READER r(c.bytes);
        EXPECT_EQ(r.file.ReadSpline(), nullptr) << c.what;
        EXPECT_TRUE(r.ReadError()) << c.what;
    }
}

// A record in the writer's layout is read from memory in one step and
// from a disk file by the chunk loop: for each record below both give the
// same answer (no spline and a read error, or the same kind, flags, keys
// and values) and leave the file at the record's end.
TEST(fioSpline, RecordsAsWrittenReadTheSameFromMemoryAndFromDisk)
{
    const auto record = SplineRecord;
    // Besides regular records, the list has two keys at the same time, where the distance between
    // them is zero, and headers whose counts do not match the data. Sizes follow from the keys: 3
    // linear keys of 2 floats take 24 bytes, 2 rotation keys of 5 floats take 40.
    const struct {
        const char* what;
        BYTES bytes;
    } cases[] = {
        {"linear keys", record(0, 0, 1, 1, 3, 24, {0, 1, 2, 5, 6, -1})},
        {"one key", record(0, 0, 1, 1, 1, 8, {3, 4})},
        {"keys at one time", record(0, 0, 1, 1, 2, 16, {2, 1, 2, 5})},
        {"time step with stored times", record(0, m3dSPL::FLAG_TIME_STEP_2, 1, 1, 2, 16, {0, 1, 4, 3})},
        {"an unknown flag bit", record(0, 0x40, 1, 1, 2, 16, {0, 1, 4, 3})},
        {"no stored times", record(0, m3dSPL::FLAG_NO_TIMES, 1, 1, 3, 12, {7, 8, 9})},
        {"3D keys", record(2, 0, 3, 3, 2, 32, {0, 1, 2, 3, 2, 5, 6, 7})},
        {"a rotation", record(7, 0, 4, 4, 2, 40, {0, 1, 0, 0, 0, 1, 0, 1, 0, 0})},
        {"colour keys", record(8, 0, 4, 4, 1, 20, {0, 1, 0.5f, 0.25f, 1})},
        {"value count of another kind", record(0, 0, 3, 1, 2, 16, {0, 1, 2, 3})},
        {"components of another kind", record(2, 0, 3, 1, 4, 32, {0, 1, 2, 3, 4, 5, 6, 7})},
        {"key count short of the data", record(0, 0, 1, 1, 1, 16, {0, 1, 2, 3})},
        {"key count past the data", record(0, 0, 1, 1, 3, 16, {0, 1, 2, 3})},
        {"negative key count", record(0, 0, 1, 1, -2, 16, {0, 1, 2, 3})},
        {"a kind past the known ones", record(9, 0, 1, 1, 2, 16, {0, 1, 2, 3})},
        {"a kind far past them", record(200, 0, 1, 1, 2, 16, {0, 1, 2, 3})},
    };
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/tvx_fio_spline_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/s.bin";
    // The ASSERT macros inside return from this lambda and not from the test, so after a failure
    // the loops below go on to the next record.
    const auto same = [&](const BYTES& bytes) {
        {
            // The inner scope finishes and closes the output before the same path is opened for
            // reading. The file is written anew for each record.
            fioFILE_DISK out;
            ASSERT_TRUE(out.Open(path.c_str(), fioFLAG_WRITE, 0));
            out.WriteSwapped(bytes.data(), int32_t(bytes.size()), 1);
            ASSERT_TRUE(out.Close());
        }
        READER memory(bytes);
        fioFILE_DISK disk;
        ASSERT_TRUE(disk.Open(path.c_str(), fioFLAG_READ, 0));
        m3dSPL* fast = memory.file.ReadSpline();
        m3dSPL* general = disk.ReadSpline();
        EXPECT_EQ(memory.ReadError(), (disk.GetFlags() & fioFLAG_READ_ERROR) != 0);
        // Both sides must agree on whether there is a spline at all; the getters below are reached
        // when both have one.
        EXPECT_EQ(fast == nullptr, general == nullptr);
        if (fast && general) {
            EXPECT_EQ(memory.file.GetPosition(), disk.GetPosition());
            EXPECT_EQ(fast->GetKind(), general->GetKind());
            EXPECT_EQ(fast->GetFlags(), general->GetFlags());
            EXPECT_EQ(fast->GetKeyCount(), general->GetKeyCount());
            EXPECT_EQ(fast->GetDataSize(), general->GetDataSize());
            if (fast->GetDataSize() == general->GetDataSize()) {
                EXPECT_EQ(memcmp(fast->GetData(), general->GetData(), size_t(fast->GetDataSize())), 0);
            }
            // The times lie before the first key, on keys, between keys and past the last one, so
            // the behaviour outside the keys is compared too.
            for (float x : {-1.0f, 0.0f, 0.5f, 1.5f, 2.0f, 3.0f, 9.0f}) {
                // Both arrays start as zeros because kinds with fewer than four values leave the
                // rest alone, while memcmp compares all four floats.
                float a[4] = {}, b[4] = {};
                fast->Evaluate(x, a);
                general->Evaluate(x, b);
                EXPECT_EQ(memcmp(a, b, sizeof a), 0) << x;
            }
        }
        delete fast;
        delete general;
        disk.Close();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        same(c.bytes);
        READER memory(c.bytes);
        if (m3dSPL* s = memory.file.ReadSpline()) {
            EXPECT_TRUE(memory.file.IsEof());
            delete s;
        } else {
            EXPECT_TRUE(memory.ReadError());
        }
    }
    // Any one header byte of a record changed (a marker, an id, an end, a
    // value): the one-step read agrees with the chunk loop.
    ASSERT_STREQ(cases[6].what, "3D keys");
    const BYTES plain = cases[6].bytes;
    // 58 is where the keys begin: 4 marker bytes, four one-byte chunks of 7, two integer chunks of
    // 10, and the 6-byte header of the keys chunk.
    for (size_t i = 0; i < 58; ++i) {
        SCOPED_TRACE(i);
        BYTES changed = plain;
        changed[i] ^= 0x01;
        same(changed);
    }
    const std::string cmd = std::string("rm -rf '") + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
}

// --- through a disk file with read-ahead ------------------------------------------

TEST(fioTypedDisk, RecordsReadBackThroughTheReadAheadBlock)
{
    char dir[] = "/tmp/tvx_fio_typed_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/t.bin";
    {
        fioFILE_DISK f;
        ASSERT_TRUE(f.Open(path.c_str(), fioFLAG_WRITE | fioFLAG_SWAP, 0));
        f.WriteCString("first");
        fioWriteString(&f, "second", 6);
        for (int32_t v : {0, -70000, INT32_MIN, 134217728})
            f.WritePackedInt(v);
        f.WriteSphere({{1, 2, 3}, 4});
        fioWriteString(&f, "cut", 3);
        ASSERT_TRUE(f.Close());
    }
    // Truncate the last string so that its stored length runs past the end.
    ASSERT_EQ(truncate(path.c_str(), 0 + 6 + 10 + 1 + 3 + 1 + 5 + 20 + 4 + 1), 0);

    fioFILE_DISK f;
    ASSERT_TRUE(f.Open(path.c_str(), fioFLAG_READ | fioFLAG_SWAP, -1));
    char buffer[8];
    EXPECT_EQ(f.ReadCString(buffer, 8), 6);
    EXPECT_STREQ(buffer, "first");
    dsSTRING s;
    EXPECT_EQ(fioReadString(&f, s), 6);
    EXPECT_EQ(s, "second");
    for (int32_t v : {0, -70000, INT32_MIN, 134217728}) {
        int32_t back = 1;
        EXPECT_TRUE(f.ReadPackedInt(back));
        EXPECT_EQ(back, v);
    }
    m3dSPHERE sphere = {};
    EXPECT_TRUE(f.ReadSphere(sphere));
    EXPECT_EQ(sphere.radius, 4.0f);
    // Everything up to here lies before the cut, so the error flag set below belongs to the last
    // string alone.
    EXPECT_FALSE(f.HasError());
    // The length 3 is read intact but one character is left in the file. The result is -1, and s
    // still holds "second", the same outcome as for a memory file.
    EXPECT_EQ(fioReadString(&f, s), -1);
    EXPECT_EQ(s, "second");
    EXPECT_TRUE(f.GetFlags() & fioFLAG_READ_ERROR);
    f.Close();

    std::string cmd = std::string("rm -rf '") + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
}
