#include <algorithm>
#include <barrier>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_worker.h"

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

namespace {

using tvxtest::WORKER;

// Ids made before main runs: the default one must not need the table.
const dsSTRID g_staticNull;
const dsSTRID g_staticName("strid_test_static_name");

std::string Numbered(const char* prefix, int i) { return std::string(prefix) + std::to_string(i); }

}   // namespace

TEST(dsSTRID, EveryFormOfEmptyTextIsTheNullId)
{
    const dsSTRING emptyString;
    const dsSTRING emptyFromText("");
    const struct {
        const char* what;
        dsSTRID id;
    } cases[] = {
        {"default", dsSTRID()},
        {"static default", g_staticNull},
        {"empty text", dsSTRID("")},
        {"null text", dsSTRID(static_cast<const char*>(nullptr))},
        {"empty text, lookup only", dsSTRID("", true)},
        {"empty string", dsSTRID(emptyString)},
        {"string of length 0", dsSTRID(emptyFromText)},
        {"interned empty text", dsSTRID_TABLE::Get().Intern("")},
        {"found empty text", dsSTRID_TABLE::Get().Find("")},
        {"first id of the table", dsSTRID_TABLE::Get().GetAt(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.id == dsSTRID());
        EXPECT_FALSE(c.id.IsValid());
        EXPECT_TRUE(c.id.IsEmpty());
        EXPECT_STREQ(c.id.GetStr(), "");
        EXPECT_EQ(c.id.GetStr(), dsSTRID_NULL_TEXT);
        EXPECT_TRUE(c.id.EqualsText(""));
        EXPECT_TRUE(c.id.EqualsText(nullptr));
        EXPECT_TRUE(c.id.EqualsString(emptyString));
        EXPECT_TRUE(dsStrIdToString(c.id).IsSharedEmpty());
    }
}

TEST(dsSTRID, EqualTextsShareOneIdAndCaseMatters)
{
    char buffer[] = "StrIdAlpha";
    const dsSTRID a("StrIdAlpha");
    const dsSTRID b(buffer);
    const dsSTRID c(dsSTRING("StrIdAlpha"));
    EXPECT_TRUE(a.IsValid());
    EXPECT_FALSE(a.IsEmpty());
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == c);
    EXPECT_NE(a.GetStr(), static_cast<const char*>(buffer));   // the table keeps its own copy
    buffer[0] = 'X';
    EXPECT_STREQ(a.GetStr(), "StrIdAlpha");

    for (const char* variant : {"stridalpha", "STRIDALPHA", "StrIdAlph", "StrIdAlpha ", "StrIdAlphA"}) {
        SCOPED_TRACE(variant);
        dsSTRID other(variant);
        EXPECT_TRUE(other != a);
        EXPECT_STREQ(other.GetStr(), variant);
        EXPECT_TRUE(a.DiffersText(variant));
        EXPECT_TRUE(a.DiffersString(dsSTRING(variant)));
    }
    EXPECT_TRUE(a.EqualsText("StrIdAlpha"));
    EXPECT_TRUE(a.DiffersText(nullptr));
    EXPECT_TRUE(a.EqualsString(dsSTRING("StrIdAlpha")));
    // A string with a zero byte after the same characters is another text.
    dsSTRING withZero("StrIdAlpha.x");
    *withZero.WritableAt(10) = 0;
    ASSERT_EQ(withZero.Length(), 12);
    EXPECT_TRUE(a.DiffersString(withZero));

    EXPECT_TRUE(g_staticName == dsSTRID("strid_test_static_name"));
    EXPECT_STREQ(dsStrIdToString(a).CStr(), "StrIdAlpha");
}

TEST(dsSTRID, LookupOnlyNeverAdds)
{
    dsSTRID_TABLE& table = dsSTRID_TABLE::Get();
    static int run = 0;   // a text never seen before, even when the test repeats
    const std::string fresh = Numbered("strid_test_lookup_only_", run++);
    const char* text = fresh.c_str();
    const int before = table.GetCount();

    EXPECT_FALSE(dsSTRID(text, true).IsValid());
    EXPECT_FALSE(dsSTRID(dsSTRING(text), true).IsValid());
    EXPECT_FALSE(table.Find(text).IsValid());
    EXPECT_EQ(table.GetCount(), before);

    const dsSTRID added(text);
    EXPECT_TRUE(added.IsValid());
    EXPECT_EQ(table.GetCount(), before + 1);
    EXPECT_TRUE(table.GetAt(before) == added);
    EXPECT_TRUE(dsSTRID(text, true) == added);
    EXPECT_TRUE(dsSTRID(dsSTRING(text), true) == added);
    EXPECT_TRUE(table.Find(text) == added);
}

TEST(dsSTRID_TABLE, LongTextsGetBlocksOfTheirOwn)
{
    auto table = std::make_unique<dsSTRID_TABLE>();
    const dsSTRID first = table->Intern("short one");
    const int blocks = table->GetArenaBlockCount();

    // Texts whose size with the terminator reaches a block each get their own.
    const std::string atBlock(dsSTRID_ARENA_BLOCK - 1, 'b');
    const std::string long10k(10000, 'L');
    const dsSTRID idAtBlock = table->Intern(atBlock.c_str());
    const dsSTRID id10k = table->Intern(long10k.c_str());
    EXPECT_EQ(table->GetArenaBlockCount(), blocks + 2);
    EXPECT_EQ(idAtBlock.GetStr(), atBlock);
    EXPECT_EQ(id10k.GetStr(), long10k);
    EXPECT_TRUE(table->Intern(long10k.c_str()) == id10k);
    EXPECT_TRUE(table->Find(atBlock.c_str()) == idAtBlock);

    // Short texts keep filling the block they were filling.
    const dsSTRID second = table->Intern("short two");
    EXPECT_EQ(second.GetStr(), first.GetStr() + strlen("short one") + 1);
    EXPECT_EQ(table->GetArenaBlockCount(), blocks + 2);

    // The longest text that is not a block's size shares normal blocks.
    const std::string belowBlock(dsSTRID_ARENA_BLOCK - 2, 's');
    EXPECT_EQ(table->Intern(belowBlock.c_str()).GetStr(), belowBlock);
    EXPECT_EQ(table->GetArenaBlockCount(), blocks + 3);   // did not fit the first block
    table->DetachThread();
}

TEST(dsSTRID_TABLE, GrowthBeyondManyBlocksKeepsEveryText)
{
    // More text than 256 blocks of 8 KB, and more chunks of ids than the
    // chunk table starts with; every earlier text must stay where it was.
    auto table = std::make_unique<dsSTRID_TABLE>();
    const std::string padding(90, '.');
    auto text = [&](int i) { return Numbered(padding.c_str(), i); };
    const int n = 24000;
    std::vector<dsSTRID> ids;
    ids.reserve(n);
    for (int i = 0; i < n; ++i)
        ids.push_back(table->Intern(text(i).c_str()));
    EXPECT_GT(table->GetArenaBlockCount(), 256);
    ASSERT_EQ(table->GetCount(), n + 1);
    // The slots doubled as they filled and stay at most two thirds taken.
    const int slots = table->GetSlotCount();
    EXPECT_EQ(slots & (slots - 1), 0);
    EXPECT_LE(3 * n, 2 * slots);
    EXPECT_GT(3 * n, slots);
    // The only reader passed its quiescent point as it replaced the slots:
    // nothing replaced is kept waiting.
    EXPECT_EQ(table->GetDeferredFree().GetPendingCount(), 0);

    for (int i = 0; i < n; ++i) {
        const std::string t = text(i);
        ASSERT_EQ(ids[i].GetStr(), t);
        ASSERT_TRUE(table->Find(t.c_str()) == ids[i]);
        ASSERT_TRUE(table->GetAt(i + 1) == ids[i]);
    }
    EXPECT_FALSE(table->GetAt(n + 1).IsValid());
    EXPECT_FALSE(table->GetAt(-1).IsValid());
    table->DetachThread();
}

TEST(dsSTRID_TABLE, SameTextFromTwoThreadsAtOnceIsOneId)
{
    // The global table, as the engine's threads use it.
    static int run = 0;   // texts never seen before, even when the test repeats
    const std::string prefix = Numbered("strid_test_race_", run++) + "_";
    const int n = 2000;
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i)
        texts.push_back(Numbered(prefix.c_str(), i));
    std::vector<dsSTRID> seen[2];
    std::latch start(2);
    auto intern = [&](int who) {
        start.arrive_and_wait();
        for (int i = 0; i < n; ++i)
            seen[who].push_back(dsSTRID(texts[i].c_str()));
        dsSTRID_TABLE::Get().DetachThread();
    };
    std::thread first(intern, 0), second(intern, 1);
    first.join();
    second.join();
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(seen[0][i] == seen[1][i]) << texts[i];
        ASSERT_EQ(seen[0][i].GetStr(), texts[i]);
    }
}

TEST(dsSTRID_TABLE, ReplacedSlotsWaitForTheOtherReadersUpdate)
{
    auto table = std::make_unique<dsSTRID_TABLE>();
    const dsDEFERRED_FREE& df = table->GetDeferredFree();
    const int first = table->GetSlotCount();
    ASSERT_EQ(first, dsSTRID_FIRST_SLOTS);
    std::vector<std::string> texts;
    auto internUpTo = [&](int count) {
        while (static_cast<int>(texts.size()) < count) {
            texts.push_back(Numbered("slot mate ", static_cast<int>(texts.size())));
            table->Intern(texts.back().c_str());
        }
    };

    WORKER a, b;
    EXPECT_TRUE(a.Get([&] { return table->AttachThread(); }));
    EXPECT_TRUE(b.Get([&] { return table->AttachThread(); }));

    // Two thirds of the slots fill in place; the next text doubles them and
    // retires the old array.
    a.Run([&] { internUpTo(first * 2 / 3); });
    EXPECT_EQ(table->GetSlotCount(), first);
    EXPECT_EQ(df.GetPendingCount(), 0);
    a.Run([&] { internUpTo(first * 2 / 3 + 1); });
    EXPECT_EQ(table->GetSlotCount(), 2 * first);
    EXPECT_EQ(df.GetPendingCount(), 1);

    a.Run([&] { table->Update(); });
    EXPECT_EQ(df.GetPendingCount(), 1);   // b may still hold it
    b.Run([&] { table->Update(); });
    EXPECT_EQ(df.GetPendingCount(), 0);

    // A reader that detaches no longer holds anything back.
    a.Run([&] { internUpTo(first * 4 / 3 + 1); });
    EXPECT_EQ(table->GetSlotCount(), 4 * first);
    EXPECT_EQ(df.GetPendingCount(), 1);
    b.Run([&] { table->DetachThread(); });
    a.Run([&] { table->Update(); });
    EXPECT_EQ(df.GetPendingCount(), 0);

    for (const std::string& t : texts)
        ASSERT_STREQ(a.Get([&] { return table->Find(t.c_str()); }).GetStr(), t.c_str());
    a.Run([&] { table->DetachThread(); });
}

// A text given by pointer and length: the bytes need no terminator of their
// own, a zero byte among them ends the text, and either form finds the id
// of the other.
TEST(dsSTRID_TABLE, TextsGivenByLengthMatchTerminatedTexts)
{
    auto table = std::make_unique<dsSTRID_TABLE>();
    const char line[] = "alpha.beta.gamma";
    const dsSTRID beta = table->Intern(line + 6, 4);
    EXPECT_STREQ(beta.GetStr(), "beta");
    EXPECT_TRUE(table->Find("beta") == beta);
    EXPECT_TRUE(table->Intern("beta") == beta);
    EXPECT_TRUE(table->Find(line + 6, 4) == beta);
    // A prefix or an extension of an interned text is another text.
    EXPECT_FALSE(table->Find(line + 6, 3).IsValid());
    EXPECT_FALSE(table->Find(line + 6, 5).IsValid());
    const dsSTRID alphaBeta = table->Intern(line, 10);
    EXPECT_STREQ(alphaBeta.GetStr(), "alpha.beta");
    EXPECT_FALSE(alphaBeta == table->Intern(line, 16));

    const char withZero[] = {'b', 'e', 't', 'a', 0, 'x'};
    EXPECT_TRUE(table->Intern(withZero, sizeof withZero) == beta);
    EXPECT_FALSE(table->Intern(line, 0).IsValid());
    EXPECT_FALSE(table->Find(nullptr, 4).IsValid());
    EXPECT_EQ(table->GetCount(), 4);   // "", "beta", "alpha.beta", the whole line
    table->DetachThread();
}

// A hash the caller computed gives the same ids as the plain forms, and a
// prefetch of any hash reads nothing.
TEST(dsSTRID_TABLE, HashedFormsAgreeWithThePlainOnes)
{
    auto table = std::make_unique<dsSTRID_TABLE>();
    const char line[] = "alpha.beta";
    const uint32_t hash = table->Hash(line + 6, 4);
    EXPECT_EQ(table->Hash("beta", 4), hash);
    table->Prefetch(hash);
    table->Prefetch(0xFFFFFFFFu);
    EXPECT_FALSE(table->Find(line + 6, 4, hash).IsValid());
    const dsSTRID beta = table->Intern(line + 6, 4, hash);
    EXPECT_STREQ(beta.GetStr(), "beta");
    EXPECT_TRUE(table->Intern("beta") == beta);
    EXPECT_TRUE(table->Find(line + 6, 4, hash) == beta);
    EXPECT_TRUE(table->Intern(line + 6, 4, hash) == beta);
    EXPECT_FALSE(table->Intern(line, 0, 0).IsValid());
    EXPECT_FALSE(table->Find(nullptr, 4, hash).IsValid());
    EXPECT_EQ(table->GetCount(), 2);
    EXPECT_EQ(table->Hash(line, 0), 0u);
    table->DetachThread();
}

// The hash reads exactly the bytes it is given, whatever their address: a
// text copied into a buffer of its own size at any offset hashes the same,
// and no byte after it counts. The copies are heap blocks of exactly the
// text's size, so a read past the end is caught by the address checker.
TEST(dsSTRID_TABLE, HashReadsExactlyTheGivenBytesAtAnyAddress)
{
    auto table = std::make_unique<dsSTRID_TABLE>();
    const std::string source = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_-.";
    for (size_t length = 1; length <= source.size(); ++length) {
        SCOPED_TRACE(length);
        const uint32_t hash = table->Hash(source.data(), length);
        for (size_t offset = 0; offset < 8; ++offset) {
            const auto copy = std::make_unique<char[]>(offset + length);
            std::memcpy(copy.get() + offset, source.data(), length);
            ASSERT_EQ(table->Hash(copy.get() + offset, length), hash) << "offset " << offset;
        }
        std::string longer = source.substr(0, length) + "!";
        EXPECT_EQ(table->Hash(longer.data(), length), hash);
        // The text's last byte counts, and so does its length.
        longer[length - 1] ^= 1;
        EXPECT_NE(table->Hash(longer.data(), length), hash);
        EXPECT_NE(table->Hash(source.data(), length + 1), hash);
    }
    table->DetachThread();
}

// Families of names that differ in a few bytes (numbered keys, numbers,
// paths, texts that differ in one byte at any place, long texts that differ
// only at the end, every short text of a small alphabet) spread as random
// values would: hardly any two of them share a hash, and both the bits a
// probe starts from and the bits kept in a slot fill their buckets evenly.
TEST(dsSTRID_TABLE, SimilarNamesSpreadEvenly)
{
    auto table = std::make_unique<dsSTRID_TABLE>();
    std::vector<std::string> names;
    for (int i = 0; i < 40000; ++i) {
        names.push_back(Numbered("key_", i));
        names.push_back(Numbered("", i + 1000000));
        names.push_back("entity/" + std::to_string(i) + "/name");
    }
    const std::string base(40, 'm');
    for (size_t at = 0; at < base.size(); ++at)
        for (int c = 'a'; c <= 'z'; ++c)
            if (c != 'm') {
                names.push_back(base);
                names.back()[at] = static_cast<char>(c);
            }
    for (int i = 0; i < 20000; ++i)
        names.push_back(std::string(100, 'p') + std::to_string(i));
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123_.";
    for (char a : alphabet) {
        names.emplace_back(1, a);
        for (char b : alphabet) {
            names.push_back(std::string{a, b});
            for (char c : alphabet)
                names.push_back(std::string{a, b, c});
        }
    }
    const size_t n = names.size();
    ASSERT_EQ(std::set<std::string>(names.begin(), names.end()).size(), n);

    std::vector<uint32_t> hashes;
    for (const std::string& name : names)
        hashes.push_back(table->Hash(name.data(), name.size()));
    // Random 32-bit values repeat about n^2 / 2^33 times (5 here).
    std::sort(hashes.begin(), hashes.end());
    const size_t repeats = hashes.size() - std::set<uint32_t>(hashes.begin(), hashes.end()).size();
    EXPECT_LE(repeats, 25u);

    // 2^16 buckets by the top and by the low 16 bits, filled by 2^16 names
    // taken evenly from every family: random values leave a share of 1/e
    // empty (0.368, within about 0.002) and none with more than about 9.
    constexpr size_t kBuckets = size_t(1) << 16;
    ASSERT_GT(n, kBuckets);
    for (int shift : {16, 0}) {
        SCOPED_TRACE(shift);
        std::vector<int> bucket(kBuckets);
        for (size_t i = 0; i < kBuckets; ++i) {
            const std::string& name = names[i * n / kBuckets];
            ++bucket[(table->Hash(name.data(), name.size()) >> shift) & (kBuckets - 1)];
        }
        const double empty = double(std::count(bucket.begin(), bucket.end(), 0)) / double(bucket.size());
        EXPECT_NEAR(empty, 0.368, 0.015);
        EXPECT_LE(*std::max_element(bucket.begin(), bucket.end()), 12);
    }
    table->DetachThread();
}

TEST(dsSTRID_TABLE, ReaderBeyondThirtyTwoLooksUpUnderTheLock)
{
    // 33 threads intern the same texts at once, each in its own order and
    // passing quiescent points as it goes; exactly one is refused a reader
    // bit and must still see and add texts correctly, also while the slots
    // are replaced by larger ones.
    auto table = std::make_unique<dsSTRID_TABLE>();
    // Enough texts that the slots double twice while the threads read.
    const int threads = dsDEFERRED_FREE_MAX_READERS + 1;
    const int n = dsSTRID_FIRST_SLOTS * 3 / 2;
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i)
        texts.push_back(Numbered("shared ", i));

    std::vector<std::vector<dsSTRID>> seen(threads, std::vector<dsSTRID>(n));
    std::vector<int> attached(threads);
    std::barrier sync(threads);
    auto body = [&](int who) {
        attached[who] = table->AttachThread();
        sync.arrive_and_wait();   // everyone has tried to attach
        for (int k = 0; k < n; ++k) {
            int i = (k + who * 37) % n;
            seen[who][i] = (k % 3 == 0) ? table->Intern(texts[i].c_str()) : table->Find(texts[i].c_str());
            if (!seen[who][i].IsValid())
                seen[who][i] = table->Intern(texts[i].c_str());
            if (k % 50 == 0)
                table->Update();
        }
        sync.arrive_and_wait();
        table->DetachThread();
    };
    std::vector<std::thread> pool;
    for (int who = 0; who < threads; ++who)
        pool.emplace_back(body, who);
    for (auto& t : pool)
        t.join();

    int refused = 0;
    for (int who = 0; who < threads; ++who)
        refused += attached[who] ? 0 : 1;
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(table->GetCount(), n + 1);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(seen[0][i].GetStr(), texts[i]);
        for (int who = 1; who < threads; ++who)
            ASSERT_TRUE(seen[who][i] == seen[0][i]) << "thread " << who << " text " << texts[i];
    }
    EXPECT_EQ(table->GetDeferredFree().GetReaderMask(), 0u);
}
