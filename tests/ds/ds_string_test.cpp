/*
 * Exercises the copy-on-write string template, largely through its narrow form dsSTRING, and the
 * formatting, padding and concatenation helpers that work on it. The checks look past the text to
 * the block beneath: equal CStr() addresses show two live strings sharing a block, GetRefCount()
 * shows how many hold it, and Capacity() shows how large it was made. Two empty states are kept
 * apart: the immortal shared empty block, recognised by OnSharedEmpty, and a private block of
 * length 0 that still has its capacity. Many tests loop over a table of cases, with SCOPED_TRACE
 * naming the row that failed.
 */
#include <barrier>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_string.h"
#include "tests/support/self_assign.h"

namespace {

// Usable during static initialisation: the empty string is a constant.
constinit dsSTRING g_constantEmpty;

// True when `s` sits on the immortal shared empty block of its type.
template <class CH>
bool OnSharedEmpty(const dsTSTRING<CH>& s)
{
    // The address ties the string to the empty block of its own character type. The count must
    // read the fixed dsSTRING_EMPTY_COUNT, because holders of this block aren't counted.
    return s.IsSharedEmpty() && s.CStr() == dsTSTRING<CH>::SharedEmptyText() &&
           s.GetRefCount() == dsSTRING_EMPTY_COUNT && s.Length() == 0 && s.Capacity() == 0;
}

// Copies Length() characters instead of stopping at a zero, so a wrong length or a stray zero
// inside the text shows up as a mismatch.
std::string StdText(const dsSTRING& s) { return std::string(s.CStr(), size_t(s.Length())); }

}   // namespace

// --- construction -----------------------------------------------------------------

TEST(dsTSTRING, EmptyResultsShareTheImmortalEmptyBlock)
{
    struct CASE {
        const char* name;
        // A function, not a finished string, so that each row is built inside the loop, where
        // SCOPED_TRACE already names it for the checks within the lambdas.
        std::function<dsSTRING()> make;
    };
    const CASE cases[] = {
        {"default", [] { return dsSTRING(); }},
        {"empty text", [] { return dsSTRING(""); }},
        {"null text", [] { return dsSTRING(static_cast<const char*>(nullptr)); }},
        {"null text with extra room", [] { return dsSTRING(nullptr, -1, 10); }},
        {"capacity 0", [] { return dsSTRING(0); }},
        {"negative capacity", [] { return dsSTRING(-5); }},
        {"Substr n = 0", [] { return dsSTRING("hello").Substr(1, 0); }},
        {"Substr past the end", [] { return dsSTRING("hello").Substr(5, 2); }},
        {"Clear on a shared string",
         [] {
             dsSTRING a("text"), b(a);
             // b can't empty a block that a still reads, so it moves to the shared empty block; an
             // unshared string would keep its own.
             b.Clear();
             EXPECT_EQ(StdText(a), "text");
             return b;
         }},
        {"Erase(0, -1) on a shared string",
         [] {
             dsSTRING a("text"), b(a);
             b.Erase(0, -1);
             EXPECT_EQ(StdText(a), "text");
             // A count back at 1 shows that b gave up its reference as well as its text.
             EXPECT_EQ(a.GetRefCount(), 1);
             return b;
         }},
        {"Compact of a private empty block",
         [] {
             // Empty text with extra room makes a private block of capacity 10, and Compact has to
             // trade it for the shared one.
             dsSTRING s("", -1, 10);
             s.Compact();
             return s;
         }},
        {"Release",
         [] {
             dsSTRING s("text");
             s.Release();
             return s;
         }},
        {"assigning null text",
         [] {
             dsSTRING s("text");
             s = static_cast<const char*>(nullptr);
             return s;
         }},
        {"moved-from string",
         [] {
             dsSTRING a("text");
             dsSTRING b(static_cast<dsSTRING&&>(a));
             EXPECT_EQ(StdText(b), "text");
             return a;
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        dsSTRING s = c.make();
        EXPECT_TRUE(OnSharedEmpty(s));
        EXPECT_EQ(s.CStr()[0], '\0');
    }
}

TEST(dsTSTRING, InitTakesLengthExtraAndStopsAtZero)
{
    struct CASE {
        const char* name;
        const char* text;
        int length;
        int extra;
        const char* expected;
        int capacity;
    };
    // A length of -1 means up to the terminator, and a given length is an upper limit: copying
    // stops at the first zero even so. Capacity is the copied count plus the extra, as in 3 + 5 =
    // 8. With INT_MAX that sum would overflow, so the extra is dropped and the capacity stays 3.
    const CASE cases[] = {
        {"empty text with extra 10", "", -1, 10, "", 10},
        {"length 2 of three characters", "abc", 2, 0, "ab", 2},
        {"zero in second position", "a\0c", -1, 0, "a", 1},
        {"zero inside the given length", "a\0c", 3, 0, "a", 1},
        {"length beyond the text", "abc", 10, 0, "abc", 3},
        {"extra room", "abc", -1, 5, "abc", 8},
        {"negative extra counts as 0", "abc", -1, -4, "abc", 3},
        {"overflowing extra keeps the count alone", "abc", -1, INT_MAX, "abc", 3},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        dsSTRING s(c.text, c.length, c.extra);
        EXPECT_EQ(StdText(s), c.expected);
        EXPECT_EQ(s.Length(), int(strlen(c.expected)));
        EXPECT_EQ(s.Capacity(), c.capacity);
        EXPECT_EQ(s.GetRefCount(), 1);
        // This holds for the empty row too: asking for extra room gives a private block even when
        // there is no text.
        EXPECT_FALSE(s.IsSharedEmpty());
        EXPECT_EQ(s.CStr()[s.Length()], '\0');
    }

    dsSTRING roomy(10);
    EXPECT_EQ(roomy.Length(), 0);
    EXPECT_EQ(roomy.Capacity(), 10);
    EXPECT_EQ(roomy.GetRefCount(), 1);
}

TEST(dsTSTRING, InitFromOwnTextRebuildsSafely)
{
    dsSTRING s("hello world");
    // The source points into the block that Init is about to replace, so the characters must be
    // taken before that block is overwritten or freed. Offset 6 is the start of "world".
    s.Init(s.CStr() + 6, -1, 0);
    EXPECT_EQ(StdText(s), "world");
    s = s.CStr() + 1;
    EXPECT_EQ(StdText(s), "orld");
}

TEST(dsTSTRING, AllocAndAdoptBuffer)
{
    dsSTRING s("old");
    // The arguments are length, then capacity. The caller gets the string's own characters to
    // fill, and the length is already 3 before anything is written.
    char* chars = s.AllocBuffer(3, 10);
    memcpy(chars, "xyz", 3);
    EXPECT_EQ(StdText(s), "xyz");
    EXPECT_EQ(s.Capacity(), 10);
    chars = s.AllocBuffer(5, 2);
    EXPECT_EQ(chars, s.CStr());
    EXPECT_EQ(s.Capacity(), 5);   // never below the length

    dsSTRING owner("shared");
    auto* block = const_cast<dsSTRING_BLOCK*>(owner.GetBlock());
    // AdoptBuffer adds no reference of its own. Without this increment two strings would share a
    // block counted once, and the first to let go would free it under the other.
    ++block->count;   // the reference the adopting string takes over
    dsSTRING adopter;
    adopter.AdoptBuffer(block);
    EXPECT_EQ(adopter.CStr(), owner.CStr());
    EXPECT_EQ(owner.GetRefCount(), 2);
    // Adopting null lets go of the current block, which takes the owner's count from 2 back to 1.
    adopter.AdoptBuffer(nullptr);
    EXPECT_TRUE(OnSharedEmpty(adopter));
    EXPECT_EQ(owner.GetRefCount(), 1);
}

// --- sharing and copy-on-write ----------------------------------------------------

TEST(dsTSTRING, CopySharesTheBlockAndTheFirstWriteCopies)
{
    dsSTRING a("abc");
    dsSTRING b;
    b = a;
    EXPECT_EQ(a.CStr(), b.CStr());
    EXPECT_EQ(a.GetRefCount(), 2);

    // The block is shared at this point, so b must copy before it writes; the copy gives a back
    // its sole ownership.
    b.Append("def");
    EXPECT_EQ(StdText(a), "abc");
    EXPECT_EQ(StdText(b), "abcdef");
    EXPECT_NE(a.CStr(), b.CStr());
    EXPECT_EQ(a.GetRefCount(), 1);
    EXPECT_EQ(b.GetRefCount(), 1);

    tvxtest::SelfAssign(b);   // self-assignment keeps the block
    EXPECT_EQ(StdText(b), "abcdef");
    EXPECT_EQ(b.GetRefCount(), 1);

    dsSTRING c(a);
    // c already holds a's block, so CopyConstruct has to drop that reference first: a's count
    // falls from 2 to 1 while b's rises from 1 to 2.
    c.CopyConstruct(b);
    EXPECT_EQ(c.CStr(), b.CStr());
    EXPECT_EQ(a.GetRefCount(), 1);
    EXPECT_EQ(b.GetRefCount(), 2);

    // A move hands over c's reference without adding one, so b's block is still counted twice, now
    // for b and d.
    dsSTRING d(static_cast<dsSTRING&&>(c));
    EXPECT_EQ(b.GetRefCount(), 2);
    // Move assignment must also release what d held, which brings b's block back to 1.
    d = static_cast<dsSTRING&&>(a);
    EXPECT_EQ(StdText(d), "abc");
    EXPECT_EQ(b.GetRefCount(), 1);
}

TEST(dsTSTRING, SharedEmptyCountNeverChangesAndItsFirstWriteCopies)
{
    EXPECT_TRUE(OnSharedEmpty(g_constantEmpty));
    // Eight default strings, a copy and an assignment all sit on one block; if any of them were
    // counted, the number would move away from the constant.
    dsSTRING holders[8];
    dsSTRING copy(holders[0]);
    copy = holders[3];
    EXPECT_EQ(holders[0].GetRefCount(), dsSTRING_EMPTY_COUNT);

    dsSTRING s;
    s.AppendChar('x');
    EXPECT_EQ(StdText(s), "x");
    EXPECT_EQ(s.GetRefCount(), 1);
    EXPECT_TRUE(OnSharedEmpty(holders[0]));

    // Writers that must not touch the read-only empty block.
    dsSTRING e;
    // Each of these calls could write a terminator, a length or a character, so each must
    // recognise the shared empty block and leave it alone.
    e.ReleaseBuffer();
    e.Clear();
    e.Compact();
    e.MakeLower();
    e.Erase(0, -1);
    EXPECT_TRUE(OnSharedEmpty(e));
    EXPECT_EQ(e.InsertGap(0, 0), nullptr);
    // Position 0 equals the length here and is still valid: it is the terminator's place. As the
    // caller may write through the pointer, the string must first move to a block of its own.
    char* at = e.WritableAt(0);
    ASSERT_NE(at, nullptr);
    EXPECT_FALSE(e.IsSharedEmpty());
    EXPECT_EQ(*at, '\0');
}

// --- comparison and search ----------------------------------------------------------

TEST(dsTSTRING, ComparisonIsByteWiseOnUnsignedCharacters)
{
    struct CASE {
        const char* left;
        const char* right;
        int sign;
    };
    // "\xff" sorts after "a" because it counts as 255 against 97; as a signed character it would
    // be -1 and sort first. Null compares like empty text, and a prefix sorts before the longer
    // text.
    const CASE cases[] = {
        {"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1}, {"abc", "ab", 1},
        {"", "", 0},       {"a", nullptr, 1},  {"", nullptr, 0},  {"\xff", "a", 1},  {"A", "a", -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " vs " + (c.right ? c.right : "(null)"));
        dsSTRING left(c.left);
        int r = left.CompareCStr(c.right);
        // Only the sign of the result is promised, so it is reduced to -1, 0 or 1: for r = -5 this
        // gives 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        EXPECT_EQ(left.IsEqualCStr(c.right), c.sign == 0);
        dsSTRING right(c.right);
        int s = left.Compare(right);
        EXPECT_EQ((s > 0) - (s < 0), c.sign);
        EXPECT_EQ(left.IsEqual(right), c.sign == 0);
        EXPECT_EQ(left == right, c.sign == 0);
        EXPECT_EQ(left <= right, c.sign <= 0);
        EXPECT_EQ(left >= c.right, c.sign >= 0);
    }
}

TEST(dsTSTRING, FindSubstring)
{
    struct CASE {
        const char* pattern;
        int start;
        bool ignoreCase;
        int expected;
    };
    const dsSTRING s("abcde");
    // A start must lie from 0 to length - 1; outside that range the answer is -1 whatever the
    // pattern.
    const CASE cases[] = {
        {"de", 0, false, 3},      {"DE", 0, true, 3},      {"DE", 0, false, -1},
        {"de", 5, false, -1},    // start equal to the length
        {"def", 0, false, -1},   // first two characters match at 3, then the end
        {"", 2, false, 2},       // empty pattern found at start
        {"a", -1, false, -1},     {nullptr, 0, false, -1}, {"abcde", 0, false, 0},
        {"abcdef", 0, false, -1}, {"c", 3, false, -1},     {"c", 2, false, 2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pattern ? c.pattern : "(null)");
        EXPECT_EQ(s.FindSubstring(c.pattern, c.start, c.ignoreCase), c.expected);
    }
    EXPECT_TRUE(s.Contains("bcd"));
    EXPECT_FALSE(s.Contains("BCD"));
    EXPECT_FALSE(s.Contains(nullptr));
    // With length 0 no start is valid, so even the empty pattern, found at its start in "abcde",
    // is not found here.
    EXPECT_EQ(dsSTRING().FindSubstring("", 0), -1);
    // A first character that recurs in the text before the match, and a
    // match that starts where an earlier partial one ended.
    const dsSTRING repeats("aaabaab.vid.vid.mtl");
    // At 0 the third character fails ('a' against 'b'), and the match begins at 1, inside the
    // failed attempt. A search that skipped the characters already compared would miss it.
    EXPECT_EQ(repeats.FindSubstring("aab"), 1);
    EXPECT_EQ(repeats.FindSubstring("aab", 2), 4);
    // The attempt at 8 matches "vid." and fails at the next 'v'; the true match begins at 12, on
    // that very character.
    EXPECT_EQ(repeats.FindSubstring("vid.mtl"), 12);
    EXPECT_EQ(repeats.FindSubstring("vid.mtl", 13), -1);
    EXPECT_EQ(repeats.FindSubstring("VID.MTL", 0, true), 12);
}

TEST(dsTSTRING, ReverseFind)
{
    struct CASE {
        const char* pattern;
        int start;
        bool ignoreCase;
        int expected;
    };
    const dsSTRING s("abcabc");
    // The search runs downwards from start, and -1 means the last position where the pattern fits,
    // here 6 - 2 = 4. From 3, "bc" is tried at 3 and 2 and found at 1. Other negative starts, and
    // a start equal to the length, find nothing.
    const CASE cases[] = {
        {"bc", -1, false, 4},   // the last position where it fits
        {"abc", -1, false, 3}, {"c", -1, false, 5},      {"bc", 3, false, 1},
        {"BC", -1, true, 4},   {"x", -1, false, -1},     {"bc", -2, false, -1},
        {"bc", 6, false, -1},  {nullptr, -1, false, -1}, {"abcabcx", -1, false, -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pattern ? c.pattern : "(null)");
        EXPECT_EQ(s.ReverseFind(c.pattern, c.start, c.ignoreCase), c.expected);
    }
    EXPECT_EQ(dsSTRING().ReverseFind("", -1), -1);
}

// --- building and editing -------------------------------------------------------------

TEST(dsTSTRING, InsertGapGrowsToExactSize)
{
    // Unshared with room: in place.
    dsSTRING s("abef", -1, 10);
    const char* before = s.CStr();
    // InsertGap moves the tail and returns the place of the new characters, which the caller must
    // fill. The block has room for 4 + 10 = 14, so the address must not change.
    char* gap = s.InsertGap(2, 2);
    memcpy(gap, "cd", 2);
    EXPECT_EQ(StdText(s), "abcdef");
    EXPECT_EQ(s.CStr(), before);
    EXPECT_EQ(s.Capacity(), 14);

    // Unshared and too small: grows to exactly length + n.
    dsSTRING t("abc");
    // A block of capacity 3 can't hold 3 + 2 characters, so the string gets a new one of exactly
    // 5.
    memcpy(t.InsertGap(0, 2), "xy", 2);
    EXPECT_EQ(StdText(t), "xyabc");
    EXPECT_EQ(t.Capacity(), 5);

    // Shared: a new exact block; the other holder keeps the old text.
    dsSTRING u(t);
    memcpy(u.InsertGap(5, 3), "123", 3);
    EXPECT_EQ(StdText(u), "xyabc123");
    EXPECT_EQ(u.Capacity(), 8);
    EXPECT_EQ(StdText(t), "xyabc");
    EXPECT_EQ(t.GetRefCount(), 1);

    // Positions outside the string clamp to its ends.
    memcpy(u.InsertGap(-3, 1), "<", 1);
    // At this call the text is "<xyabc123", 9 characters long, so position 100 becomes 9 and the
    // gap opens at the end.
    memcpy(u.InsertGap(100, 1), ">", 1);
    EXPECT_EQ(StdText(u), "<xyabc123>");
}

TEST(dsTSTRING, InsertAppendAndConcat)
{
    dsSTRING s("abef");
    // The last argument limits how much is taken: the first two characters of "cdXX".
    s.Insert(2, "cdXX", 2);
    EXPECT_EQ(StdText(s), "abcdef");
    s.Insert(0, nullptr);
    s.Insert(0, "");
    EXPECT_EQ(StdText(s), "abcdef");
    s.AppendChar('g');
    // Appending a zero character adds nothing; counting it would leave a zero inside the text and
    // make the length 11 instead of 10.
    s.AppendChar('\0');
    s += "hi";
    s += dsSTRING("j");
    EXPECT_EQ(StdText(s), "abcdefghij");
    // Growth is to the exact size, so no spare capacity is left after an append that had to
    // reallocate.
    EXPECT_EQ(s.Capacity(), s.Length());

    const dsSTRING a("ab");
    EXPECT_EQ(StdText(dsSTRING::Concat(a, "cd")), "abcd");
    EXPECT_EQ(StdText(dsSTRING::Concat(a, 'c')), "abc");
    EXPECT_EQ(StdText(a + dsSTRING("xy")), "abxy");
    EXPECT_EQ(dsSTRING::Concat(a, nullptr).CStr(), a.CStr());   // nothing to add: shared
    EXPECT_EQ(dsSTRING::ConcatString(dsSTRING(), a).CStr(), a.CStr());
    EXPECT_EQ(StdText(a), "ab");
}

TEST(dsTSTRING, AppendAndInsertOfOwnText)
{
    dsSTRING s("abc");
    // The source is the string's own block, which is too small and gets replaced, so its text must
    // be read before the block is let go.
    s.Append(s);
    EXPECT_EQ(StdText(s), "abcabc");
    s.Append(s.CStr() + 4);
    EXPECT_EQ(StdText(s), "abcabcbc");
    // The source overlaps the part that shifts: "abc" goes in after the first 'a', giving "a" +
    // "abc" + "bcabcbc". Moving the tail before reading the source would corrupt it.
    s.Insert(1, s.CStr(), 3);
    EXPECT_EQ(StdText(s), "aabcbcabcbc");
    EXPECT_EQ(s.GetRefCount(), 1);
}

TEST(dsTSTRING, Erase)
{
    dsSTRING s("abcdef", -1, 4);
    const char* before = s.CStr();
    s.Erase(1, 2);
    EXPECT_EQ(StdText(s), "adef");
    EXPECT_EQ(s.CStr(), before);   // unshared: in place, capacity kept
    EXPECT_EQ(s.Capacity(), 10);
    // A count reaching beyond the end is cut to what is left, here the two characters after "ad".
    s.Erase(2, 100);
    EXPECT_EQ(StdText(s), "ad");
    // These three calls do nothing: a negative position, a position equal to the length, and a
    // count of 0. Unlike InsertGap, Erase does not clamp a negative position to 0.
    s.Erase(-1, 1);
    s.Erase(2, 1);
    s.Erase(0, 0);
    EXPECT_EQ(StdText(s), "ad");

    dsSTRING t(s);
    t.Erase(0, 1);
    EXPECT_EQ(StdText(t), "d");
    EXPECT_EQ(StdText(s), "ad");

    dsSTRING u(s);
    u.Erase(0, -1);   // all of a shared string: the shared empty block
    EXPECT_TRUE(OnSharedEmpty(u));
    s.Erase(0, -1);   // all of an unshared one: keeps its block
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.Capacity(), 10);
}

TEST(dsTSTRING, Substr)
{
    struct CASE {
        int position;
        int n;
        const char* expected;
    };
    const dsSTRING s("hello");
    // A count of -1 takes the rest, and one that is too large is cut at the end, so {3, 100} gives
    // "lo". A position that is negative or equal to the length gives empty text and isn't clamped.
    const CASE cases[] = {
        {1, 3, "ell"}, {1, -1, "ello"}, {3, 100, "lo"}, {4, 1, "o"}, {5, 1, ""}, {-1, 2, ""}, {0, 0, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(StdText(s.Substr(c.position, c.n)), c.expected);
    }
    // The whole text needs no copy, so the result shares the source's block.
    EXPECT_EQ(s.Substr(0, -1).CStr(), s.CStr());

    dsSTRING withZero("ab", -1, 4);
    memcpy(withZero.GetBuffer(5), "ab\0de", 5);   // length stays 2 until released
    // The length is found again by looking for the first zero, here at index 2, so "de" is no
    // longer part of the text.
    withZero.ReleaseBuffer();
    EXPECT_EQ(withZero.Length(), 2);
}

TEST(dsTSTRING, ClearKeepsAnUnsharedBlock)
{
    dsSTRING s("abc", -1, 5);
    const char* before = s.CStr();
    s.Clear();
    EXPECT_EQ(s.CStr(), before);
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.Capacity(), 8);
    EXPECT_EQ(s.CStr()[0], '\0');
}

TEST(dsTSTRING, CompactAndReserve)
{
    dsSTRING s("abc", -1, 7);
    s.Compact();
    EXPECT_EQ(StdText(s), "abc");
    EXPECT_EQ(s.Capacity(), 3);

    s.Reserve(20);
    EXPECT_EQ(s.Capacity(), 20);
    EXPECT_EQ(StdText(s), "abc");
    s.Reserve(5);   // already enough
    EXPECT_EQ(s.Capacity(), 20);

    dsSTRING shared(s);
    shared.Compact(true);   // keep shared: nothing happens
    EXPECT_EQ(shared.CStr(), s.CStr());
    // Without the flag, Compact gives a shared string its own block of exact size; the other
    // holder keeps the one with capacity 20.
    shared.Compact();
    EXPECT_NE(shared.CStr(), s.CStr());
    EXPECT_EQ(shared.Capacity(), 3);
    EXPECT_EQ(s.Capacity(), 20);

    dsSTRING other(shared);
    other.Reserve(2);   // a shared block is copied at max(n, length)
    EXPECT_NE(other.CStr(), shared.CStr());
    EXPECT_EQ(other.Capacity(), 3);
    EXPECT_EQ(StdText(other), "abc");
    // Reserve leaves the string with a block of its own even when the capacity was enough, so its
    // room can be written without touching the other holder.
    EXPECT_EQ(shared.GetRefCount(), 1);
}

TEST(dsTSTRING, GetBufferAndReleaseBuffer)
{
    dsSTRING s;
    // The empty string has to leave the shared block before it hands out a writable pointer. Until
    // ReleaseBuffer runs, the length knows nothing of what is written through it.
    char* buffer = s.GetBuffer(10);
    EXPECT_EQ(s.Capacity(), 10);
    EXPECT_EQ(s.GetRefCount(), 1);
    strcpy(buffer, "hi");
    s.ReleaseBuffer();
    EXPECT_EQ(StdText(s), "hi");

    // No zero within the capacity: the length becomes the capacity.
    buffer = s.GetBuffer(10);
    // Eleven characters cover the capacity of 10 and the terminator's place, so no zero is left to
    // find; ReleaseBuffer must stop at the capacity and put the terminator back at index 10.
    memset(buffer, 'x', 11);
    s.ReleaseBuffer();
    EXPECT_EQ(s.Length(), 10);
    EXPECT_EQ(s.CStr()[10], '\0');

    // A shorter request cuts the length; a shared block is copied first.
    dsSTRING t(s);
    buffer = t.GetBuffer(4);
    EXPECT_EQ(t.Length(), 4);
    EXPECT_EQ(t.Capacity(), 10);   // max(n, length)
    buffer[0] = 'y';
    t.ReleaseBuffer();
    EXPECT_EQ(StdText(t), "yxxx");
    EXPECT_EQ(StdText(s), "xxxxxxxxxx");

    // ReleaseBuffer leaves a shared block alone.
    dsSTRING u(t);
    // u and t share a block here; setting the length or terminator again would write to text that
    // t also holds.
    u.ReleaseBuffer();
    EXPECT_EQ(StdText(t), "yxxx");
}

TEST(dsTSTRING, WritableAtAndMakeLower)
{
    dsSTRING a("Hello");
    dsSTRING b(a);
    char* at = b.WritableAt(1);
    ASSERT_NE(at, nullptr);
    *at = 'A';
    EXPECT_EQ(StdText(a), "Hello");
    EXPECT_EQ(StdText(b), "HAllo");
    EXPECT_EQ(b.Capacity(), 5);
    // Valid positions run from 0 to the length, the terminator's place included; for "HAllo" 6 is
    // one too far.
    EXPECT_EQ(b.WritableAt(-1), nullptr);
    EXPECT_EQ(b.WritableAt(6), nullptr);

    dsSTRING c(a);
    // The block is shared with a, so lowering the letters in place would change a as well.
    c.MakeLower();
    EXPECT_EQ(StdText(c), "hello");
    EXPECT_EQ(StdText(a), "Hello");
}

// --- formatting ---------------------------------------------------------------------

TEST(dsTSTRING, FormatSizesAndTheCut)
{
    dsSTRING s;
    EXPECT_EQ(s.Format("%s-%d", "a", 7), 3);
    EXPECT_EQ(StdText(s), "a-7");
    // The capacities seen here are powers of two less one, leaving one character for the
    // terminator: 255 for 3 characters and 511 for 300.
    EXPECT_EQ(s.Capacity(), 255);

    std::string text300(300, 'q');
    dsSTRING t;
    t.Format("%s", text300.c_str());
    EXPECT_EQ(StdText(t), text300);
    EXPECT_EQ(t.Capacity(), 511);

    std::string text600k(600000, 'z');
    dsSTRING u;
    // Output is cut at 524287 characters, which is 2^19 - 1. The return value is the length
    // stored, not the 600000 that the full text would need.
    EXPECT_EQ(u.Format("%s", text600k.c_str()), 524287);
    EXPECT_EQ(u.Capacity(), 524287);
    EXPECT_EQ(StdText(u), text600k.substr(0, 524287));

    // Reformatting an unshared string reuses its block.
    const char* before = t.CStr();
    t.Format("%d", 42);
    EXPECT_EQ(StdText(t), "42");
    EXPECT_EQ(t.CStr(), before);

    // A zero character in the output ends the text.
    t.Format("ab%cde", 0);
    // The %c writes a zero at index 2, so the "de" behind it is lost.
    EXPECT_EQ(StdText(t), "ab");

    // A shared target is let go; the other holder keeps its text.
    dsSTRING v(t);
    v.Format("%s", "other");
    EXPECT_EQ(StdText(t), "ab");
    EXPECT_EQ(StdText(v), "other");
}

TEST(dsStrFormat, KeptResultsHoldTheirOwnTextsAndReleasedOnesAreReused)
{
    dsSTRING first = dsStrFormat("one %d", 1);
    // first still shares the scratch string's block, so this call must format into another one or
    // it would overwrite "one 1".
    dsSTRING second = dsStrFormat("two %d", 2);
    EXPECT_EQ(StdText(first), "one 1");
    EXPECT_EQ(StdText(second), "two 2");
    EXPECT_NE(first.CStr(), second.CStr());
    first.Release();
    second.Release();

    const char* block;
    {
        dsSTRING r = dsStrFormat("%s.%s", "Section", "key");
        EXPECT_EQ(StdText(r), "Section.key");
        // The count of 2 is what protects a kept result: the next call sees that the scratch block
        // is shared and leaves it alone.
        EXPECT_EQ(r.GetRefCount(), 2);   // the result and the scratch string
        block = r.CStr();
    }
    // r is gone, so the scratch string is the block's sole holder again and formats into it
    // without a new allocation.
    dsSTRING next = dsStrFormat("%d", 12345);
    EXPECT_EQ(StdText(next), "12345");
    EXPECT_EQ(next.CStr(), block);
}

TEST(dsStrFormat, ScratchStringsOfTwoThreadsAreIndependent)
{
    std::barrier sync(2);
    const char* blocks[2] = {};
    std::string texts[2];
    auto body = [&](int id) {
        dsSTRING mine = dsStrFormat("thread %d", id);
        blocks[id] = mine.CStr();
        // Waiting here keeps both blocks alive until both addresses are recorded. Otherwise one
        // thread could finish first, and its freed block could be given to the other, making the
        // addresses equal by chance.
        sync.arrive_and_wait();   // both results alive at once
        dsSTRING again = dsStrFormat("again %d", id);
        sync.arrive_and_wait();
        texts[id] = StdText(mine) + "|" + StdText(again);
    };
    std::thread a(body, 0), b(body, 1);
    a.join();
    b.join();
    EXPECT_EQ(texts[0], "thread 0|again 0");
    EXPECT_EQ(texts[1], "thread 1|again 1");
    EXPECT_NE(blocks[0], blocks[1]);
}

TEST(dsTSTRING, SharedEmptyStringsOnManyThreads)
{
    // Empty strings are made, copied and dropped on every thread at once;
    // the empty block is never written, so there is nothing to race on.
    constexpr int kThreads = 4;
    std::barrier sync(kThreads);
    std::vector<std::thread> threads;
    // Each thread writes just its own slot, and the slots are read after the joins, so no lock is
    // needed.
    int failures[kThreads] = {};
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads are already
        // running.
        threads.emplace_back([&, t] {
            sync.arrive_and_wait();
            for (int i = 0; i < 2000; ++i) {
                dsSTRING a;
                dsSTRING b(a);
                dsSTRING c("");
                c = b;
                c.Clear();
                dsSTRING d = dsSTRING("x").Substr(0, 0);
                if (!OnSharedEmpty(d) || !OnSharedEmpty(c))
                    ++failures[t];
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

// --- text utilities -------------------------------------------------------------------

TEST(dsStrFormat, SizeAndBitRate)
{
    struct SIZE_CASE {
        int64_t bytes;
        const char* expected;
    };
    // The change to Mb does not come at 1048576, which is still shown as "1024.0 Kb"; it lies
    // somewhere above 1048600 and at or below 1048674.
    const SIZE_CASE sizes[] = {
        {0, "0 bytes"},         {1023, "1023 bytes"},   {1024, "1.0 Kb"},    {1536, "1.5 Kb"},
        {1048576, "1024.0 Kb"}, {1048600, "1024.0 Kb"}, {1048674, "1.0 Mb"}, {5243370, "5.0 Mb"},
    };
    for (const SIZE_CASE& c : sizes) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(StdText(dsStrFormatSize(c.bytes)), c.expected);
    }

    struct RATE_CASE {
        double bytesPerSecond;
        const char* expected;
    };
    // The input is in bytes and the output in bits, with steps of 1000: 124 * 8 = 992 bps and 125
    // * 8 = 1.0 kbps. The unit is chosen before rounding, so 124999 gives 999.992 kbps and is
    // shown as "1000.0 kbps", not as 1.0 Mbps.
    const RATE_CASE rates[] = {
        {0, "0 bps"},         {124, "992 bps"},       {125, "1.0 kbps"}, {1500, "12.0 kbps"}, {124999, "1000.0 kbps"},
        {125000, "1.0 Mbps"}, {1250000, "10.0 Mbps"},
    };
    for (const RATE_CASE& c : rates) {
        SCOPED_TRACE(c.bytesPerSecond);
        EXPECT_EQ(StdText(dsStrFormatBitRate(c.bytesPerSecond)), c.expected);
    }
}

TEST(dsStrFourCC, RoundTripAndStopAtZero)
{
    struct CASE {
        uint32_t code;
        const char* text;
    };
    // The highest byte comes first: 0x52 is 'R' and 0x49 is 'I'. Text ends at the first zero byte,
    // so a leading zero gives empty text. The last literal is split because "\xffa" would read the
    // 'a' as another hex digit.
    const CASE cases[] = {
        {0x52494646u, "RIFF"},
        {0x41420000u, "AB"},
        {0x00414243u, ""},
        {0u, ""},
        {0xFF617A80u, "\xff"
                      "az\x80"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        dsSTRING s = dsStrFourCC(c.code);
        EXPECT_EQ(StdText(s), c.text);
        // The way back is checked for full four-character texts only: "AB" returns as 0x4142, in
        // the low bytes, not as 0x41420000.
        if ((c.code >> 24) != 0 && (c.code & 0xFF) != 0) {
            EXPECT_EQ(dsFourCCFromText(s.CStr()), c.code);
        }
    }
    EXPECT_EQ(dsFourCCFromText("ABCDE"), 0x41424344u);
    EXPECT_EQ(dsFourCCFromText("AB"), 0x4142u);
    EXPECT_EQ(dsFourCCFromText(nullptr), 0u);

    // The result shares the scratch string; a kept one survives the next call.
    dsSTRING kept = dsStrFourCC(0x61626364u);
    dsSTRING formatted = dsStrFormat("%d", 5);
    EXPECT_EQ(StdText(kept), "abcd");
    EXPECT_EQ(StdText(formatted), "5");
}

TEST(dsStrPad, WidthsAndEllipsis)
{
    struct CASE {
        const char* text;
        int width;
        bool ellipsis;
        const char* right;
        const char* left;
    };
    // Text that is too long is cut only on request, to width - 2 characters and two dots, and both
    // functions cut at the same end. A width of 1 has no room for the dots, so the text stays
    // whole.
    const CASE cases[] = {
        {"ab", 5, false, "ab   ", "   ab"},
        {"abcdef", 4, true, "ab..", "ab.."},
        {"abcdef", 4, false, "abcdef", "abcdef"},
        {"abcd", 4, true, "abcd", "abcd"},   // fits: not cut
        {"abc", 2, true, "..", ".."},
        {"abc", 1, true, "abc", "abc"},
        {"ab", 1, true, "ab", "ab"},
        {"", 3, false, "   ", "   "},
        {"abc", 0, false, "abc", "abc"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.text) + "/" + std::to_string(c.width));
        dsSTRING text(c.text);
        EXPECT_EQ(StdText(dsStrPadRight(text, c.width, c.ellipsis)), c.right);
        EXPECT_EQ(StdText(dsStrPadLeft(text, c.width, c.ellipsis)), c.left);
    }
    dsSTRING unchanged("abcdef");
    EXPECT_EQ(dsStrPadRight(unchanged, 3).CStr(), unchanged.CStr());
}

TEST(dsStrCountFormatSpecs, ConversionsAndLiterals)
{
    struct CASE {
        const char* format;
        int conversion;
        int expected;
    };
    // A conversion of -1 counts every specifier, and a letter counts those ending in it. "%%" is a
    // literal, so the 'd' in "%%d" is plain text, and a lone '%' at the end counts as nothing.
    // Precision and the 'l' in "%ld" are skipped to reach the letter.
    const CASE cases[] = {
        {"%d%%%s", -1, 2},      {"%d%%%s", 'd', 1},    {"%d%%%s", 's', 1}, {"%%d", -1, 0},   {"100%", -1, 0},
        {"%5.2f %-8s", 'f', 1}, {"%ld %s %d", 'd', 2}, {"plain", -1, 0},   {nullptr, -1, 0}, {"%s.%s", 's', 2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.format ? c.format : "(null)");
        EXPECT_EQ(dsStrCountFormatSpecs(c.format, c.conversion), c.expected);
    }
}

TEST(dsTSTRING, ArgReplacesTheLowestPlaceholder)
{
    struct CASE {
        const char* source;
        const char* text;
        int width;
        char fill;
        const char* expected;
    };
    // One call replaces all occurrences of the lowest number and leaves higher ones for later
    // calls. Two digits are read together, so "%10" is ten and not "%1" followed by a zero. A
    // positive width pads on the left, a negative one on the right, and longer text is not cut.
    const CASE cases[] = {
        {"%1 and %2", "x", 0, ' ', "x and %2"},
        {"%2 %1 %2", "y", 0, ' ', "%2 y %2"},
        {"%1%1", "ab", 0, ' ', "abab"},
        {"[%1]", "ab", 4, '*', "[**ab]"},
        {"[%1]", "ab", -4, '*', "[ab**]"},
        {"[%1]", "abcdef", 4, '*', "[abcdef]"},
        {"%10 %1", "z", 0, ' ', "%10 z"},
        {"%12 x %3", "q", 0, ' ', "%12 x q"},
        {"100% done %0", "!", 0, ' ', "100% done !"},
        {"%1", "", 3, '-', "---"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(StdText(dsSTRING::Arg(dsSTRING(c.source), dsSTRING(c.text), c.width, c.fill)), c.expected);
    }
    dsSTRING plain("no placeholders %");
    // With no placeholder to fill, the source's own block comes back instead of a copy.
    EXPECT_EQ(dsSTRING::Arg(plain, dsSTRING("x")).CStr(), plain.CStr());
}

TEST(dsStrConcat, OneAllocationOfTheTotalLength)
{
    dsSTRING tail("def");
    dsSTRING s = dsStrConcat("abc", tail);
    EXPECT_EQ(StdText(s), "abcdef");
    EXPECT_EQ(s.Capacity(), 6);
    EXPECT_EQ(s.GetRefCount(), 1);
    EXPECT_EQ(StdText(tail), "def");

    // When one side is null the result is the other string's block, shared; when both sides are
    // empty it is the shared empty block.
    EXPECT_EQ(dsStrConcat(nullptr, tail).CStr(), tail.CStr());
    EXPECT_EQ(StdText(dsStrConcat("abc", dsSTRING())), "abc");
    EXPECT_TRUE(OnSharedEmpty(dsStrConcat("", dsSTRING())));
    EXPECT_TRUE(OnSharedEmpty(dsStrConcat(nullptr, dsSTRING())));
    EXPECT_EQ(StdText("x." + tail), "x.def");
}

TEST(dsStrFromSourceFile, FileNamePart)
{
    struct CASE {
        const char* path;
        const char* expected;
    };
    // The name starts after the last backslash, slash or colon, whichever comes latest, so
    // "c:file.cpp" loses its drive and a path ending in a separator gives empty text.
    const CASE cases[] = {
        {"c:\\src\\ds\\ds_string.cpp", "ds_string.cpp"},
        {"src/ds/ds_data.cpp", "ds_data.cpp"},
        {"src\\mixed/last.cpp", "last.cpp"},
        {"c:file.cpp", "file.cpp"},
        {"plain.cpp", "plain.cpp"},
        {"dir\\", ""},
        {nullptr, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        EXPECT_EQ(StdText(dsStrFromSourceFile(c.path)), c.expected);
    }
}

// --- wide strings -----------------------------------------------------------------------

TEST(dsWSTRING, SameOperationsOnSixteenBitCharacters)
{
    dsWSTRING empty;
    EXPECT_TRUE(OnSharedEmpty(empty));
    EXPECT_TRUE(OnSharedEmpty(dsWSTRING(u"")));
    EXPECT_NE(static_cast<const void*>(dsWSTRING::SharedEmptyText()),
              static_cast<const void*>(dsSTRING::SharedEmptyText()));

    dsWSTRING s(u"hello");
    dsWSTRING copy(s);
    s.Append(u" w\u00f6rld");
    // The length counts 16-bit units, 5 + 6 = 11; the accented letter takes one of them.
    EXPECT_EQ(s.Length(), 11);
    EXPECT_TRUE(s == u"hello w\u00f6rld");
    EXPECT_TRUE(copy == u"hello");
    EXPECT_EQ(s.FindSubstring(u"w\u00f6rld"), 6);
    // The accented letter is the same in text and pattern, so this row tests case folding of the
    // plain letters only.
    EXPECT_EQ(s.FindSubstring(u"W\u00f6RLD", 0, true), 6);
    EXPECT_EQ(s.ReverseFind(u"l"), 9);
    EXPECT_TRUE(s.Substr(6, 2) == u"w\u00f6");
    s.AppendChar(u'!');
    s.Insert(0, u">");
    EXPECT_TRUE(s == u">hello w\u00f6rld!");
    EXPECT_TRUE(s < copy);   // '>' orders before 'h'
    EXPECT_TRUE(copy > u"hell");

    dsWSTRING joined = dsStrConcat(u"ab", dsWSTRING(u"cd"));
    EXPECT_TRUE(joined == u"abcd");
    // Capacity is counted in characters too, so four of them give 4, not 8 bytes.
    EXPECT_EQ(joined.Capacity(), 4);
    EXPECT_TRUE(dsWSTRING::Arg(dsWSTRING(u"<%1>"), dsWSTRING(u"\u00e9"), 3, u'.') == u"<..\u00e9>");
}

TEST(dsSTRING, ReplaceAllReplacesEveryOccurrenceWithoutOverlap)
{
    struct CASE {
        const char* text;
        const char* find;
        const char* replacement;
        int count;
        const char* expected;
    };
    // The search goes on behind each match and does not look at the inserted text. So "aaaa" holds
    // two matches of "aa", and replacing "a" by "aa" ends after three. An empty search text
    // matches nothing.
    const CASE cases[] = {
        {"a TROPHY_ID b TROPHY_ID", "TROPHY_ID", "kills", 2, "a kills b kills"},
        {"aaaa", "aa", "b", 2, "bb"},              // no overlap
        {"aaa", "a", "aa", 3, "aaaaaa"},           // goes on after a replacement
        {"Name name", "name", "x", 1, "Name x"},   // case-sensitive
        {"nothing", "zz", "y", 0, "nothing"},
        {"abc", "", "y", 0, "abc"},
        {"abc", "b", "", 1, "ac"},
        {"", "a", "b", 0, ""},
    };
    for (const CASE& c : cases) {
        dsSTRING s(c.text);
        EXPECT_EQ(s.ReplaceAll(c.find, c.replacement), c.count) << c.text << " / " << c.find;
        EXPECT_STREQ(s.CStr(), c.expected) << c.text << " / " << c.find;
    }
    // A shared copy keeps its text; a replacement taken from the string
    // itself is read before the string changes.
    dsSTRING s("xyx");
    const dsSTRING copy(s);
    // The replacement is the string's own "xyx": each 'x' becomes "xyx" around the 'y', giving 3 +
    // 1 + 3 = 7 characters.
    EXPECT_EQ(s.ReplaceAll("x", s.CStr()), 2);
    EXPECT_STREQ(s.CStr(), "xyxyxyx");
    EXPECT_STREQ(copy.CStr(), "xyx");
}
