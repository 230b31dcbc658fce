// The sound system's tables: the group work queue, the info table's search,
// the sorts, the sorted insertion, the preset search and the short name.
#include "engine/sound/snd_tables.h"

#include "platform/audio/plt_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

namespace {

// Carries only an id, which is enough for SortInfoTable and implFind to work on the rows.
struct INFO {
    dsSTRID id;
};

struct SOUND {
    float audibility;
    float GetAudibility() const { return audibility; }
};

// Makes distinct pointers out of small numbers for queue tests that compare them and never
// dereference them. Numbers start at 1, since Group(0) would be null, the same as what Pop returns
// on an empty queue.
pltAUDIO_EVENT_GROUP* Group(uintptr_t i) { return reinterpret_cast<pltAUDIO_EVENT_GROUP*>(i * 16); }

TEST(SoundTables, FindSearchesTheSortedInfoTable)
{
    // Three ids whose handles sort as 3, 7, 9 do.
    dsVECTOR<INFO> table;
    for (const char* name : {"snd_table_a", "snd_table_b", "snd_table_c", "snd_table_d", "snd_table_e"})
        table.Push({dsSTRID(name)});
    snd::SortInfoTable(table);
    // Strictly ascending order also proves that the five ids differ, which the misses below depend
    // on.
    for (int i = 0; i + 1 < table.Count(); ++i)
        ASSERT_TRUE(snd::SoundIdLess(table[i].id, table[i + 1].id));
    // Ranks 0, 2 and 4 go into the searched table, so ranks 1 and 3 are misses that fall between
    // two rows, not past an end.
    dsSTRID missing = table[1].id;
    dsVECTOR<INFO> three;
    three.Push(table[0]);
    three.Push(table[2]);
    three.Push(table[4]);
    EXPECT_EQ(1, snd::implFind(three, table[2].id));
    EXPECT_EQ(2, snd::implFind(three, table[4].id));
    EXPECT_EQ(0, snd::implFind(three, table[0].id));
    EXPECT_EQ(-1, snd::implFind(three, missing));
    EXPECT_EQ(-1, snd::implFind(three, table[3].id));
    EXPECT_EQ(-1, snd::implFind(three, dsSTRID("snd_table_z")));
    EXPECT_EQ(-1, snd::implFind(dsVECTOR<INFO>(), table[0].id));
    dsVECTOR<INFO> one;
    one.Push(table[3]);
    EXPECT_EQ(0, snd::implFind(one, table[3].id));
    // Off the sound thread while it runs: nothing found.
    snd::SetSoundThread(true);
    // Starts at 0, a valid index, so the -1 below can only come from the call.
    int32_t fromOther = 0;
    std::thread([&] { fromOther = snd::implFind(three, table[2].id); }).join();
    EXPECT_EQ(-1, fromOther);
    EXPECT_EQ(1, snd::implFind(three, table[2].id));
    // Switched off again so that the later tests do not run with the thread check on.
    snd::SetSoundThread(false);
}

TEST(SoundTables, InsertByAudibilityKeepsTheListLoudestFirst)
{
    SOUND a{0.9f}, b{0.5f}, c{0.7f}, d{0.5f};
    dsVECTOR<SOUND*> list;
    list.Push(&a);
    list.Push(&b);
    // 0.7 belongs between 0.9 and 0.5, hence index 1.
    EXPECT_EQ(1, snd::InsertByAudibility(list, &c));
    EXPECT_EQ(3, list.Count());
    EXPECT_EQ(&c, list[1]);
    dsVECTOR<SOUND*> two;
    two.Push(&a);
    two.Push(&b);
    // d ties with b at 0.5: the call returns index 1 and the count stays at 2, so an equal
    // audibility does not lengthen the list.
    EXPECT_EQ(1, snd::InsertByAudibility(two, &d));
    EXPECT_EQ(2, two.Count());
}

TEST(SoundTables, SortsOrderSmallAndLargeArraysAlike)
{
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int count : {0, 1, 2, 100, 101, 500}) {
        SCOPED_TRACE(count);
        // Sized once up front, because both lists keep pointers to the elements and a reallocation
        // would invalidate them.
        std::vector<SOUND> sounds(size_t(count) + 1);
        dsVECTOR<snd::CANDIDATE<SOUND>> pairs;
        dsVECTOR<SOUND*> audible;
        for (int i = 0; i < count; ++i) {
            // Few distinct values over up to 500 sounds force many ties.
            sounds[size_t(i)].audibility = float(random() % 20);
            pairs.Push({float(random() % 10), &sounds[size_t(i)]});
            audible.Push(&sounds[size_t(i)]);
        }
        snd::SortCandidates(pairs);
        snd::SortByAudibility(audible);
        for (int i = 0; i + 1 < count; ++i) {
            const auto& p = pairs[i];
            const auto& q = pairs[i + 1];
            // Equal keys are ordered by the sound's address. Each pair has its own sound, so the
            // order is strict, whereas equal audibilities below may come in either order.
            ASSERT_TRUE(p.key < q.key || (p.key == q.key && p.sound < q.sound)) << i;
            ASSERT_GE(audible[i]->audibility, audible[i + 1]->audibility) << i;
        }
    }
}

TEST(SoundTables, QueueKeepsItsOrderAcrossGrowthAndWrap)
{
    snd::GROUP_QUEUE q;
    EXPECT_EQ(nullptr, q.Pop());
    uintptr_t next = 1, expect = 1;
    // Fill, drain some, fill past the end so the contents wrap, then grow.
    for (int round = 0; round < 40; ++round) {
        // Each round adds five and removes three, so the queue grows by two a round and holds 80
        // groups after 40 rounds.
        for (int i = 0; i < 5; ++i)
            q.Push(Group(next++));
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(Group(expect++), q.Pop());
    }
    while (q.Size() > 0)
        ASSERT_EQ(Group(expect++), q.Pop());
    EXPECT_EQ(next, expect);
    // Popping the last entry leaves both indices at 0.
    EXPECT_EQ(0, q.Head());
    EXPECT_EQ(0, q.Tail());

    // A full queue whose contents wrap: the push that grows it keeps them in order.
    snd::GROUP_QUEUE w;
    for (uintptr_t i = 1; i <= 6; ++i)
        w.Push(Group(i));
    // The steps below need six pushes to fill the queue exactly. Four pops then leave 5 and 6 at
    // the end, and 200 to 203 go into the freed slots at the front.
    int32_t capacity = w.Capacity();
    ASSERT_EQ(capacity, w.Size());
    for (int i = 0; i < capacity - 2; ++i)
        w.Pop();
    for (int i = 0; i < capacity - 2; ++i)
        w.Push(Group(200 + uintptr_t(i)));
    ASSERT_EQ(capacity, w.Size());
    // A full queue whose head is not at 0 must wrap.
    ASSERT_GT(w.Head(), 0);
    w.Push(Group(999));
    EXPECT_GT(w.Capacity(), capacity);
    EXPECT_EQ(Group(5), w.Pop());
    EXPECT_EQ(Group(6), w.Pop());
    for (int i = 0; i < capacity - 2; ++i)
        ASSERT_EQ(Group(200 + uintptr_t(i)), w.Pop());
    EXPECT_EQ(Group(999), w.Pop());
}

TEST(SoundTables, AppendSubgroupsWalksTheKitsGroups)
{
    pltAUDIO_FILE_CALLBACKS files = pltAudioDiskFileCallbacks();
    // Serves one project from memory. The text is static, so the handle can point straight at it
    // after open returns and close has nothing to free.
    files.open = [](const char* name, unsigned* size, void** handle, void**) {
        static const char kText[] = "sprj 1\nbank b\ngroup a\ngroup b\ngroup c in a\ngroup d in a\ngroup e in c\n";
        if (std::string(name) != "p.sprj")
            return pltAUDIO_ERR_FILE_NOT_FOUND;
        *size = sizeof kText - 1;
        *handle = const_cast<char*>(kText);
        return pltAUDIO_OK;
    };
    // Keeps no read position: each read copies from the first byte, so the text has to be fetched
    // in one go.
    files.read = [](void* handle, void* buffer, unsigned count, unsigned* got, void*) {
        std::memcpy(buffer, handle, count);
        *got = count;
        return pltAUDIO_OK;
    };
    files.close = [](void*, void*) { return pltAUDIO_OK; };
    pltAUDIO_EVENT_SYSTEM kit;
    ASSERT_EQ(pltAUDIO_OK, kit.GetSystemObject()->SetFileSystem(files));
    ASSERT_EQ(pltAUDIO_OK, kit.Init(4, pltAUDIO_OUTPUT_LOOPBACK));
    pltAUDIO_EVENT_PROJECT* project = nullptr;
    ASSERT_EQ(pltAUDIO_OK, kit.Load("p", &project)) << kit.LastError();
    snd::GROUP_QUEUE queue;
    ASSERT_TRUE(snd::AppendSubgroups(project, queue));
    std::string order;
    // Groups come out level by level: the project gives a and b, a appends c and d behind b, and c
    // appends e. Going depth first would give "acedb" instead.
    while (pltAUDIO_EVENT_GROUP* g = queue.Pop()) {
        order += g->Name();
        snd::AppendSubgroups(g, queue);
    }
    EXPECT_EQ("abcde", order);
    snd::SetSoundThread(true);
    // Starts true so that the refusal has to come from the call; the queue must stay empty too.
    bool fromOther = true;
    std::thread([&] { fromOther = snd::AppendSubgroups(project, queue); }).join();
    EXPECT_FALSE(fromOther);
    EXPECT_EQ(0, queue.Size());
    snd::SetSoundThread(false);
}

TEST(SoundTables, PresetNamesAndShortNames)
{
    dsVECTOR<dsSTRING> names;
    EXPECT_EQ(-1, snd::FindPresetIndex(names, "cave"));
    names.Push(dsSTRING("Stone Room"));
    names.Push(dsSTRING("Cave"));
    EXPECT_EQ(1, snd::FindPresetIndex(names, "cAVE"));
    EXPECT_EQ(0, snd::FindPresetIndex(names, "STONE ROOM"));
    // A prefix of a stored name is no match.
    EXPECT_EQ(-1, snd::FindPresetIndex(names, "Cav"));

    snd::SHORT_NAME name("short.sbnk");
    EXPECT_TRUE(name.IsInline());
    // 60 characters no longer fit inline, while the 59 assigned further down do.
    std::string longName(60, 'x');
    name.Assign(longName.c_str());
    EXPECT_FALSE(name.IsInline());
    EXPECT_EQ(longName, name.CStr());
    EXPECT_EQ(60, name.Length());
    // The copy must own its text, since the source is reassigned next and the copy still has to
    // read as 60 x's.
    snd::SHORT_NAME copy = name;
    name.Assign(std::string(59, 'y').c_str());
    EXPECT_TRUE(name.IsInline());
    EXPECT_EQ(longName, copy.CStr());
    // Assigns a short name over one that was too long to be inline.
    copy = name;
    EXPECT_EQ(std::string(59, 'y'), copy.CStr());
}

}   // namespace
