/*
 * Builds small archives on disk with the arctest helpers, opens them through the global manager
 * and checks what lookup, reading and release do. Control runs from the manager's Open, which
 * hands out a counted archive, to FindEntry, OpenEntry and a stream that loads on first read.
 * Reference counts are the shared state the tests watch: a stream holds the archive its data lies
 * in until it has loaded. Other tests cover parent archives, search folders, mounting, damaged
 * input and the manager's buffer pool.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/archive/arc_archive.h"
#include "engine/fio/fio_file_disk.h"
#include "tests/archive/arc_damage.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own and a newly created manager, so search paths, mounts and
// pooled buffers do not carry over from one test to the next.
class ArcArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test programs running at the same time out of each
        // other's files.
        m_dir = fs::temp_directory_path() / ("tvx_arc_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir / "one");
        fs::create_directories(m_dir / "two");
        arcCreateManager();
        m_manager = arcGetManager();
    }
    void TearDown() override
    {
        // The manager goes first, while the folder its archives came from still exists.
        arcDestroyManager();
        fs::remove_all(m_dir);
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    // Reads GetSize() bytes from the current position, so it needs a stream that has not been read
    // yet. An empty entry gives an empty string without calling Read.
    std::string Read(arcENTRY_STREAM* s)
    {
        std::string out(size_t(s->GetSize()), '\0');
        if (!out.empty()) {
            EXPECT_EQ(s->Read(out.data(), int32_t(out.size())), int32_t(out.size()));
        }
        return out;
    }

    fs::path m_dir;
    arcMANAGER* m_manager = nullptr;
};

TEST_F(ArcArchive, EntriesAreFoundByBucketAndNameAndReadBack)
{
    // Two equal names in one bucket: the writer refuses the second, so it
    // is renamed in the directory.
    ASSERT_TRUE(arctest::Save(arctest::Archive({{"Alpha", 3, "first entry"},
                                                {"beta", 3, std::string(70000, 'b')},
                                                {"alpha", 3, "second alpha"},
                                                {"gamma", 31, ""}}),
                              Path("a.q3darc")));
    arcARCHIVE* a = m_manager->Open(Path("a.q3darc").c_str());
    ASSERT_NE(a, nullptr);
    // The highest bucket used is 31, which makes 32 buckets.
    EXPECT_EQ(a->GetBucketCount(), 32);
    EXPECT_EQ(a->FindEntry(40, "alpha"), -1);     // bucket 40 of 32
    EXPECT_EQ(a->FindEntry(3, "ALPHA"), 0);       // the first of two equal names
    // 0x1203 keeps 0x03 after the mask, so it finds the same entry as bucket 3. The name alone is
    // not enough: bucket 4 misses it on the next check.
    EXPECT_EQ(a->FindEntry(0x1203, "beta"), 1);   // only the low 8 bits pick the bucket
    EXPECT_EQ(a->FindEntry(4, "beta"), -1);
    EXPECT_EQ(a->OpenEntry(-1), nullptr);

    arcENTRY_STREAM* s = a->OpenEntry(1);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->IsLoaded());
    EXPECT_EQ(s->GetSize(), 70000);
    // One reference is the caller's from Open, the other the stream's.
    EXPECT_EQ(a->GetRefs(), 2);   // the stream holds one
    EXPECT_EQ(Read(s), std::string(70000, 'b'));
    EXPECT_TRUE(s->IsLoaded());
    // Loading copied the data out, so the stream gave its reference back and only the caller's is
    // left.
    EXPECT_EQ(a->GetRefs(), 1);
    // The full read left the position at the end, 70000; moving back reads from the data already
    // loaded.
    s->SetPosition(5);
    char c = 0;
    EXPECT_EQ(s->Read(&c, 1), 1);
    EXPECT_EQ(c, 'b');
    arcCloseStream(s);

    // A zero-sized entry still opens and loads successfully; having no bytes is not an error.
    arcENTRY_STREAM* empty = a->OpenEntry(3);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetSize(), 0);
    EXPECT_TRUE(empty->Load());
    arcCloseStream(empty);
    arcCloseStream(nullptr);
    EXPECT_NE(a->FileOfEntry(0), nullptr);
    EXPECT_EQ(a->FileOfEntry(-1), nullptr);
    m_manager->Release(a);
}

TEST_F(ArcArchive, VersionOtherThanOneIsRefused)
{
    ASSERT_TRUE(arctest::Save(arctest::RewriteVersion(arctest::Archive({{"a", 0, "x"}}), 2), Path("v2.q3darc")));
    // The same rewrite keeping version 1 opens: only the number is refused.
    ASSERT_TRUE(arctest::Save(arctest::RewriteVersion(arctest::Archive({{"a", 0, "x"}}), 1), Path("v1.q3darc")));
    arcARCHIVE* one = m_manager->Open(Path("v1.q3darc").c_str());
    EXPECT_NE(one, nullptr);
    m_manager->Release(one);
    EXPECT_EQ(m_manager->Open(Path("v2.q3darc").c_str()), nullptr);
    EXPECT_EQ(m_manager->Open(Path("missing.q3darc").c_str()), nullptr);
}

TEST_F(ArcArchive, EntriesInTheParentAreFollowed)
{
    // The child names its parent "Base.q3darc" while the file is "base.q3darc" in folder "one", so
    // the lookup must both fold case and use the search path added below. The fourth field, true,
    // marks an entry whose data is in the parent.
    ASSERT_TRUE(arctest::Save(arctest::Archive({{"shared", 7, "from the parent"}}), Path("one/base.q3darc")));
    ASSERT_TRUE(arctest::Save(
        arctest::Archive({{"own", 7, "mine"}, {"shared", 7, "", true}, {"lost", 7, "", true}}, "Base.q3darc"),
        Path("child.q3darc")));

    m_manager->AddSearchPath(Path("one").c_str());
    arcARCHIVE* a = m_manager->Open(Path("child.q3darc").c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->GetParent(), nullptr);
    // "shared" is entry 0 of the parent although it is entry 1 of the child; parentIndex holds the
    // parent's numbering.
    EXPECT_EQ(a->GetEntries()[1].parentIndex, 0);
    EXPECT_EQ(a->GetEntries()[2].parentIndex, -1);   // the parent lacks it
    EXPECT_EQ(a->OpenEntry(2), nullptr);
    EXPECT_EQ(a->FileOfEntry(2), nullptr);
    EXPECT_EQ(a->FileOfEntry(1), a->GetParent()->FileOfEntry(0));

    arcENTRY_STREAM* s = a->OpenEntry(1);
    ASSERT_NE(s, nullptr);
    arcARCHIVE* parentArchive = a->GetParent();
    // The child holds one reference to its parent and the stream the other; the stream counts on
    // the archive that has the data, not on the one it was opened through.
    EXPECT_EQ(parentArchive->GetRefs(), 2);
    m_manager->Release(a);   // the stream keeps the parent alive
    EXPECT_EQ(Read(s), "from the parent");
    arcCloseStream(s);
}

TEST_F(ArcArchive, ParentNamesMustBeBareAndChainsFinite)
{
    ASSERT_TRUE(arctest::Save(arctest::Archive({{"x", 0, "x"}}), Path("one/base.q3darc")));
    m_manager->AddSearchPath(Path("one").c_str());
    // The refused paths with a forward slash lead to a file that exists, seen from the child's
    // folder, so it is the form of the name that is refused and not a missing file.
    struct CASE {
        const char* parent;
        bool opens;
    } cases[] = {{"base.q3darc", true},
                 {"../one/base.q3darc", false},
                 {"one/base.q3darc", false},
                 {"sub\\base.q3darc", false},
                 {"nothere.q3darc", false}};
    for (const CASE& c : cases) {
        ASSERT_TRUE(arctest::Save(arctest::Archive({}, c.parent), Path("child.q3darc")));
        arcARCHIVE* a = m_manager->Open(Path("child.q3darc").c_str());
        EXPECT_EQ(a != nullptr, c.opens) << c.parent;
        // Release accepts null here for the refused cases. An opened child has to be released
        // before the next round, since opening a path that is still open returns the existing
        // object and not the rewritten file.
        m_manager->Release(a);
    }

    // A loop: a -> b -> a.
    ASSERT_TRUE(arctest::Save(arctest::Archive({}, "loop_b.q3darc"), Path("one/loop_a.q3darc")));
    ASSERT_TRUE(arctest::Save(arctest::Archive({}, "loop_a.q3darc"), Path("one/loop_b.q3darc")));
    EXPECT_EQ(m_manager->Open("loop_a.q3darc"), nullptr);
    // A chain of ten is deeper than allowed; the last eight open.
    for (int i = 0; i < 10; ++i) {
        // chain9 has no parent, so chain0 has nine archives above it and chain1 has eight. Eight
        // is accepted and nine is not.
        const std::string parent = i + 1 < 10 ? "chain" + std::to_string(i + 1) + ".q3darc" : std::string();
        ASSERT_TRUE(arctest::Save(arctest::Archive({}, parent), Path("one/chain" + std::to_string(i) + ".q3darc")));
    }
    EXPECT_EQ(m_manager->Open("chain0.q3darc"), nullptr);
    arcARCHIVE* ok = m_manager->Open("chain1.q3darc");
    EXPECT_NE(ok, nullptr);
    m_manager->Release(ok);
}

TEST_F(ArcArchive, SearchFoldersAreTriedAfterTheDirectOpen)
{
    const arctest::BYTES one = arctest::Archive({{"where", 0, "one"}});
    const arctest::BYTES two = arctest::Archive({{"where", 0, "two"}});
    ASSERT_TRUE(arctest::Save(two, Path("two/only.q3darc")));
    ASSERT_TRUE(arctest::Save(one, Path("one/both.q3darc")));
    ASSERT_TRUE(arctest::Save(two, Path("two/both.q3darc")));
    m_manager->AddSearchPath(Path("one").c_str());
    m_manager->AddSearchPath(Path("two/").c_str());
    m_manager->AddSearchPath(Path("ONE").c_str());   // the same folder lower-cased
    // An empty path is not added, and neither is the repeated folder, hence two paths below.
    m_manager->AddSearchPath("");
    EXPECT_EQ(m_manager->GetSearchPaths().size(), 2u);
    arcARCHIVE* only = m_manager->Open("ONLY.q3darc");
    ASSERT_NE(only, nullptr);
    arcARCHIVE* both = m_manager->Open("both.q3darc");   // the last folder added wins
    ASSERT_NE(both, nullptr);
    // Both files named "both" hold the entry "where"; its text tells which folder the archive came
    // from.
    arcENTRY_STREAM* s = both->OpenEntry(both->FindEntry(0, "where"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Read(s), "two");
    arcCloseStream(s);
    m_manager->Release(only);
    m_manager->Release(both);
}

TEST_F(ArcArchive, OpenedTwiceIsOneObjectAndMountedSurvives)
{
    ASSERT_TRUE(arctest::Save(arctest::Archive({{"a", 0, "x"}}), Path("m.q3darc")));
    std::string p = Path("m.q3darc");
    arcARCHIVE* first = m_manager->Open(p.c_str());
    arcARCHIVE* second = m_manager->Open(p.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetRefs(), 2);
    m_manager->Release(second);
    m_manager->Release(first);

    ASSERT_TRUE(m_manager->Mount(p.c_str()));
    // Mounting the same file again succeeds without a second list entry.
    ASSERT_TRUE(m_manager->Mount(p.c_str()));
    ASSERT_EQ(m_manager->GetMounted().size(), 1u);
    for (int i = 0; i < 3; ++i) {
        arcARCHIVE* a = m_manager->Open(p.c_str());
        ASSERT_EQ(a, m_manager->GetMounted()[0]);
        m_manager->Release(a);
    }
    // The mount's own reference remains after the three open and release pairs, so the archive
    // stays loaded between uses.
    EXPECT_EQ(m_manager->GetMounted()[0]->GetRefs(), 1);
    EXPECT_FALSE(m_manager->Mount(Path("none.q3darc").c_str()));
}

TEST_F(ArcArchive, EntryInflatesOnceOnFirstRead)
{
    ASSERT_TRUE(arctest::Save(arctest::Archive({{"e", 0, "payload"}}), Path("once.q3darc")));
    arcARCHIVE* a = m_manager->Open(Path("once.q3darc").c_str());
    ASSERT_NE(a, nullptr);
    arcENTRY_STREAM* s = a->OpenEntry(0);
    ASSERT_NE(s, nullptr);
    // From here the stream's reference alone keeps the archive, which the first Read below still
    // needs.
    m_manager->Release(a);
    EXPECT_FALSE(s->IsLoaded());
    char b[3] = {};
    EXPECT_EQ(s->Read(b, 3), 3);
    EXPECT_EQ(std::string(b, 3), "pay");
    EXPECT_TRUE(s->IsLoaded());   // the archive is gone: nothing is read again
    // The position moved on by three, so "payload" continues with "loa".
    EXPECT_EQ(s->Read(b, 3), 3);
    EXPECT_EQ(std::string(b, 3), "loa");
    EXPECT_EQ(s->GetSize(), 7);
    arcCloseStream(s);
}

TEST_F(ArcArchive, DamagedArchivesFailCleanly)
{
    const arctest::BYTES bytes = arctest::Archive({{"e", 0, std::string(1000, 'e')}});
    // Entries whose sizes or offsets do not fit: refused at open or at load.
    struct ENTRY_CASE {
        // In the three numbers -1 leaves the field as written. Open checks sizes and offsets
        // against the file; a wrong inflated length or bad packed data shows only at Load, so
        // those rows open. For example, 1001 is plausible for 1000 bytes of data and fails only
        // once inflated.
        const char* what;
        int64_t unpacked, packed, offset;
        bool opens;
    } entryCases[] = {
        {"offset past the end", -1, -1, 1 << 30, false},
        {"packed size past the end", -1, 1 << 30, -1, false},
        {"unpacked beyond any inflation", 1 << 29, -1, -1, false},
        {"inflates to more", 10, -1, -1, true},
        {"inflates to less", 1001, -1, -1, true},
        {"not a zlib stream", -1, -1, 0, true},
    };
    for (const ENTRY_CASE& c : entryCases) {
        const arctest::BYTES bad = arctest::RewriteDirectory(bytes, [&c](std::vector<arctest::DIRECTORY_ENTRY>& d) {
            if (c.unpacked >= 0)
                d[0].unpackedSize = uint32_t(c.unpacked);
            if (c.packed >= 0)
                d[0].packedSize = uint32_t(c.packed);
            if (c.offset >= 0)
                d[0].offset = uint32_t(c.offset);
        });
        ASSERT_TRUE(arctest::Save(bad, Path("bad.q3darc")));
        arcARCHIVE* a = m_manager->Open(Path("bad.q3darc").c_str());
        ASSERT_EQ(a != nullptr, c.opens) << c.what;
        if (!a)
            continue;
        arcENTRY_STREAM* s = a->OpenEntry(0);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->Load()) << c.what;
        char b[4];
        // After a failed load Read delivers nothing, not the part that did inflate, and the error
        // stays set.
        EXPECT_EQ(s->Read(b, 4), 0) << c.what;
        EXPECT_TRUE(s->HasError());
        arcCloseStream(s);
        m_manager->Release(a);
    }
    // Every cut of a sound archive and a few overwritten words.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        std::string path = Path("cut.q3darc");
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, cut, f);
        fclose(f);
        arcARCHIVE* a = m_manager->Open(path.c_str());
        if (a) {
            arcENTRY_STREAM* s = a->OpenEntry(0);
            if (s)
                s->Load();
            arcCloseStream(s);
            m_manager->Release(a);
        }
    }
    for (size_t at = 0; at + 4 <= bytes.size(); at += 3) {
        arctest::BYTES damaged = bytes;
        // Positive as a signed 32-bit number but only 15 below the maximum, so adding a larger
        // offset or size to it would overflow in 32 bits.
        uint32_t huge = 0x7FFFFFF0;
        std::memcpy(&damaged[at], &huge, 4);
        std::string path = Path("word.q3darc");
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(damaged.data(), 1, damaged.size(), f);
        fclose(f);
        arcARCHIVE* a = m_manager->Open(path.c_str());
        if (a) {
            // If the damage hit the name or the bucket, FindEntry gives -1, OpenEntry then gives
            // null, and closing null does nothing.
            arcENTRY_STREAM* s = a->OpenEntry(a->FindEntry(0, "e"));
            if (s)
                s->Load();
            arcCloseStream(s);
            m_manager->Release(a);
        }
    }
}

TEST_F(ArcArchive, PoolHandsOutTheSmallestBufferThatFits)
{
    // The large buffer is returned first, so a pool taking the first one that fits would hand out
    // 5000 bytes for the request of 50. Capacity stays that of the pooled buffer while size is
    // what was asked for.
    arcBUFFER big, small, mine;
    m_manager->TakeBuffer(big, 5000);
    m_manager->TakeBuffer(small, 100);
    m_manager->ReturnBuffer(big);
    m_manager->ReturnBuffer(small);
    m_manager->TakeBuffer(mine, 50);
    EXPECT_EQ(mine.capacity, 100u);
    EXPECT_EQ(mine.size, 50u);
    // Taking again into a buffer that is already held is allowed, and so is a size of zero.
    m_manager->TakeBuffer(mine, 0);
    EXPECT_EQ(mine.size, 0u);
    arcFreeBuffer(mine);
}

}   // namespace
