// The sound system's file callbacks: the read-ahead buffer over a counting
// disk, the end of a file, files served from memory, path resolution, and
// two threads reading at once.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/sound/snd_test_support.h"

namespace {

using sndtest::gCounts;

class KitFiles : public sndtest::SOUND_FOLDER {
protected:
    void SetUp() override
    {
        SOUND_FOLDER::SetUp();
        m_files.SetDisk(sndtest::CountingDisk());
        m_callbacks = m_files.Callbacks();
        std::string a(300000, 0);
        std::string b(300000, 0);
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = char('a' + i % 26);
            b[i] = char('A' + i % 26);
        }
        Write("a.bin", a);
        Write("b.bin", b);
    }
    struct OPEN {
        void* handle = nullptr;
        void* user = nullptr;
        unsigned size = 0;
    };
    OPEN Open(const char* name)
    {
        OPEN f;
        EXPECT_EQ(m_callbacks.open(name, &f.size, &f.handle, &f.user), pltAUDIO_OK) << name;
        return f;
    }
    std::string Read(const OPEN& f, unsigned count, pltAUDIO_RESULT expected = pltAUDIO_OK)
    {
        std::string out(count, '?');
        unsigned got = 0;
        EXPECT_EQ(m_callbacks.read(f.handle, out.data(), count, &got, f.user), expected);
        out.resize(got);
        return out;
    }
    void Close(const OPEN& f) { EXPECT_EQ(m_callbacks.close(f.handle, f.user), pltAUDIO_OK); }

    snd::KIT_FILES m_files;
    pltAUDIO_FILE_CALLBACKS m_callbacks;
};

TEST_F(KitFiles, SmallReadsOfOneFileShareOneDiskRead)
{
    OPEN a = Open("a.bin");
    EXPECT_EQ(a.size, 300000u);
    EXPECT_EQ(a.handle != nullptr, true);
    gCounts.reads = 0;
    EXPECT_EQ(Read(a, 10), "abcdefghij");
    EXPECT_EQ(Read(a, 10), "klmnopqrst");
    EXPECT_EQ(gCounts.reads, 1);
    // Another file in between takes the buffer: the next read refills it.
    OPEN b = Open("b.bin");
    EXPECT_EQ(Read(b, 4), "ABCD");
    EXPECT_EQ(gCounts.reads, 2);
    EXPECT_EQ(Read(a, 6), "uvwxyz");
    EXPECT_EQ(gCounts.reads, 3);
    // A read across the buffer's end takes the rest, then refills.
    EXPECT_EQ(Read(a, snd::KIT_FILES::READ_AHEAD - 5).size(), size_t(snd::KIT_FILES::READ_AHEAD - 5));
    EXPECT_EQ(gCounts.reads, 4);
    // A large read goes straight to the caller's buffer.
    const int before = gCounts.reads;
    EXPECT_EQ(Read(b, 200000).size(), 200000u);
    EXPECT_EQ(gCounts.reads, before + 1);
    // A seek drops the buffer.
    EXPECT_EQ(m_callbacks.seek(a.handle, 26, a.user), pltAUDIO_OK);
    EXPECT_EQ(Read(a, 3), "abc");
    Close(a);
    Close(b);
}

TEST_F(KitFiles, AReadPastTheEndGivesTheBytesThereAndEndOfFile)
{
    Write("short.bin", "0123456789");
    OPEN f = Open("short.bin");
    EXPECT_EQ(Read(f, 4), "0123");
    EXPECT_EQ(Read(f, 10, pltAUDIO_ERR_FILE_EOF), "456789");
    EXPECT_EQ(Read(f, 10, pltAUDIO_ERR_FILE_EOF), "");
    Close(f);
    // The same from memory.
    ASSERT_TRUE(m_files.Add("mem.bin", {'x', 'y', 'z'}));
    OPEN m = Open("mem.bin");
    EXPECT_EQ(m.handle, nullptr);
    EXPECT_EQ(Read(m, 2), "xy");
    EXPECT_EQ(Read(m, 5, pltAUDIO_ERR_FILE_EOF), "z");
    EXPECT_EQ(m_callbacks.seek(nullptr, 100, m.user), pltAUDIO_OK);
    EXPECT_EQ(Read(m, 1, pltAUDIO_ERR_FILE_EOF), "");
    Close(m);
    // Neither a handle nor a cursor: refused.
    unsigned got = 0;
    char byte = 0;
    EXPECT_EQ(m_callbacks.read(nullptr, &byte, 1, &got, nullptr), pltAUDIO_ERR_INVALID_PARAM);
    EXPECT_EQ(m_callbacks.seek(nullptr, 0, nullptr), pltAUDIO_ERR_INVALID_PARAM);
    EXPECT_EQ(m_callbacks.close(nullptr, nullptr), pltAUDIO_ERR_INVALID_PARAM);
}

TEST_F(KitFiles, NamesOfARegisteredFileAreServedFromMemory)
{
    ASSERT_TRUE(m_files.Add("demo.sbnk", {'m', 'e', 'm'}));
    EXPECT_FALSE(m_files.Add("demo.sbnk", {'x'}));
    for (const char* name : {"demo.sbnk", "Banks\\Demo.SBNK", "banks/DEMO.sbnk"}) {
        SCOPED_TRACE(name);
        const int opens = gCounts.Opens("demo.sbnk");
        OPEN f = Open(name);
        EXPECT_EQ(f.size, 3u);
        EXPECT_EQ(Read(f, 3), "mem");
        Close(f);
        EXPECT_EQ(gCounts.Opens("demo.sbnk"), opens);
    }
    // Removed, it comes from the disk again (the folder's own bank).
    EXPECT_TRUE(m_files.Remove("demo.sbnk"));
    OPEN f = Open("demo.sbnk");
    EXPECT_GT(f.size, 3u);
    EXPECT_EQ(Read(f, 4), "SBNK");
    Close(f);
    EXPECT_EQ(gCounts.Opens("demo.sbnk"), 1);
    // An entry dropped while a file is open on it stays readable.
    ASSERT_TRUE(m_files.Add("gone.bin", {'o', 'k'}));
    OPEN g = Open("gone.bin");
    m_files.Clear();
    EXPECT_EQ(Read(g, 2), "ok");
    Close(g);
}

TEST_F(KitFiles, NamesResolveThroughTheSoundFolders)
{
    std::filesystem::create_directories(m_folder / "fr");
    Write("fr/voice.sbnk", "v");
    const std::string folder = m_folder.string();
    sndSoundLocaleText = dsSTRING("fr");
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"demo", folder + "\\demo.sbnk"},
        {"demo.sprj", folder + "\\demo.sprj"},
        {"voice", folder + "\\fr\\voice.sbnk"},
        {"nowhere.sbnk", "nowhere.sbnk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_files.Resolve(c.name), c.path) << c.name;
    // A file nowhere: the kit's file-not-found.
    unsigned size = 0;
    void* handle = nullptr;
    void* user = nullptr;
    EXPECT_EQ(m_callbacks.open("nowhere.sbnk", &size, &handle, &user), pltAUDIO_ERR_FILE_NOT_FOUND);
    sndSoundLocaleText = dsSTRING();
}

TEST_F(KitFiles, TwoThreadsReadingTwoFilesGetTheirOwnBytes)
{
    std::string a;
    std::string b;
    auto readAll = [this](const char* name, std::string* out) {
        OPEN f = Open(name);
        // Block-sized reads, as a stream reads.
        for (;;) {
            std::string part(2048, 0);
            unsigned got = 0;
            m_callbacks.read(f.handle, part.data(), 2048, &got, f.user);
            out->append(part.data(), got);
            if (got < 2048)
                break;
        }
        Close(f);
    };
    std::thread stream(readAll, "a.bin", &a);
    readAll("b.bin", &b);
    stream.join();
    ASSERT_EQ(a.size(), 300000u);
    ASSERT_EQ(b.size(), 300000u);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != char('a' + i % 26) || b[i] != char('A' + i % 26))
            FAIL() << "byte " << i;
}

}   // namespace

namespace {

// On OpenAL Soft's silent device the kit's stream thread tops its streams
// up every 10 ms through the callbacks while this thread reads another file
// through them: both read what their files hold.
TEST_F(KitFiles, AStreamPlaysWhileTheMainThreadReadsAnotherFile)
{
    Write("more.sprj", "sprj 1\ncategory sfx\nbank extra stream\ngroup pads\nevent pads pad bank=extra sample=pad "
                       "category=sfx loop=1\n");
    Write("extra.sbnk", sndtest::Bank({{"pad", 96000}}));
    const char* previous = getenv("ALSOFT_DRIVERS");
    const std::string kept = previous ? previous : "";
    setenv("ALSOFT_DRIVERS", "null", 1);
    {
        snd::SYSTEM_KIT system(snd::SYSTEM_KIT::OUTPUT::DEVICE);
        system.Files().SetDisk(sndtest::CountingDisk());
        if (!system.Init(snd::INIT_SETTINGS{0, 2})) {
            previous ? setenv("ALSOFT_DRIVERS", kept.c_str(), 1) : unsetenv("ALSOFT_DRIVERS");
            GTEST_SKIP() << "no silent output device";
        }
        snd::BUFFER* pad = system.GetBuffer(dsSTRID("pad"), nullptr);
        ASSERT_NE(pad, nullptr);
        EXPECT_TRUE(pad->TestFlags(snd::BUFFER_STREAMED));
        pad->Play();
        const pltAUDIO_FILE_CALLBACKS files = system.Files().Callbacks();
        for (int pass = 0; pass < 20; ++pass) {
            OPEN f;
            ASSERT_EQ(files.open("a.bin", &f.size, &f.handle, &f.user), pltAUDIO_OK);
            std::string all;
            std::string part(2048, 0);
            unsigned got = 0;
            do {
                files.read(f.handle, part.data(), 2048, &got, f.user);
                all.append(part.data(), got);
            } while (got == 2048);
            files.close(f.handle, f.user);
            ASSERT_EQ(all.size(), 300000u);
            for (size_t i = 0; i < all.size(); i += 997)
                ASSERT_EQ(all[i], char('a' + i % 26)) << "pass " << pass << ", byte " << i;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            system.Update(0.01f);
        }
        // The stream read its bank whole all along: the loop still plays.
        EXPECT_TRUE(pad->TestFlags(snd::BUFFER_PLAYING));
        EXPECT_FALSE(pad->TestFlags(snd::BUFFER_FINISHED));
        EXPECT_GT(sndtest::gCounts.Opens("extra.sbnk"), 1);
        system.DropBuffer(pad);
        system.Term();
    }
    previous ? setenv("ALSOFT_DRIVERS", kept.c_str(), 1) : unsetenv("ALSOFT_DRIVERS");
}

}   // namespace
