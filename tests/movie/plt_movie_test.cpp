/*
 * Decodes a small generated movie through pltMOVIE and compares the planes with the pattern the
 * generator drew. The fixture writes a ten-frame movie to /tmp once per suite, and the tests read
 * it from disk or from memory, or derive cut and garbled copies from its bytes. Opened movies are
 * held in a unique_ptr, because Open and OpenMemory hand the caller a raw pointer to own.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/movie/plt_movie.h"
#include "tests/movie/movie_maker.h"

namespace {

// A name of this process's own: test programs of other builds may run at once.
std::string TempPath(const char* name) { return "/tmp/tvx_movie_" + std::to_string(getpid()) + "_" + name; }

std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file is truncated first, so a size of 0 leaves an existing but empty file, which is how
// empty.avi is made.
void WriteAll(const std::string& path, const char* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, std::streamsize(size));
}

class MovieTest : public ::testing::Test {
protected:
    // Runs once for MovieTest and again for the parameterized suite derived from it, so each suite
    // makes its own ten.avi and deletes it afterwards. Tests must leave that file unchanged, since
    // the later ones in the suite read it too.
    static void SetUpTestSuite() { ASSERT_TRUE(tvxtest::MakeTestMovie(TempPath("ten.avi"), 320, 240, 10)); }
    static void TearDownTestSuite()
    {
        // Any new file a test writes has to be added to this list, or it stays behind in /tmp.
        for (const char* name : {"ten.avi", "head.avi", "empty.avi", "garbage.bik", "mangled.avi", "half.avi"})
            std::remove(TempPath(name).c_str());
    }
};

}   // namespace

namespace {

// The movie from its file or from its bytes in memory.
std::unique_ptr<pltMOVIE> OpenTen(bool inMemory)
{
    if (!inMemory)
        return std::unique_ptr<pltMOVIE>(pltMOVIE::Open(TempPath("ten.avi").c_str()));
    const std::vector<char> whole = ReadAll(TempPath("ten.avi"));
    return std::unique_ptr<pltMOVIE>(pltMOVIE::OpenMemory(std::vector<uint8_t>(whole.begin(), whole.end())));
}

// The parameter is OpenTen's inMemory: false opens the file, true hands over its bytes.
class MovieSourceTest : public MovieTest, public ::testing::WithParamInterface<bool> {};

}   // namespace

TEST_P(MovieSourceTest, ATenFrameMovieDecodesIntoFullAndHalfSizePlanes)
{
    std::unique_ptr<pltMOVIE> movie = OpenTen(GetParam());
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetWidth(), 320);
    EXPECT_EQ(movie->GetHeight(), 240);
    EXPECT_EQ(movie->GetChromaWidth(), 160);
    EXPECT_EQ(movie->GetChromaHeight(), 120);
    EXPECT_NEAR(movie->GetFrameRate(), 25.0, 0.01);

    int32_t frames = 0;
    pltMOVIE_FRAME frame;
    // Rows are pitches[0] bytes apart, which may be more than the width, so a sample sits at y *
    // pitch + x and never at y * width + x.
    while (movie->DecodeNext(frame)) {
        ASSERT_NE(frame.planes[0], nullptr);
        EXPECT_GE(frame.pitches[0], 320);
        EXPECT_GE(frame.pitches[1], 160);
        EXPECT_GE(frame.pitches[2], 160);
        // A lossy codec: the pattern within a few steps.
        for (const auto& [x, y] : {std::pair{8, 8}, std::pair{160, 120}, std::pair{300, 200}})
            EXPECT_NEAR(frame.planes[0][y * frame.pitches[0] + x], tvxtest::MovieY(x, y, frames), 6)
                << "frame " << frames << " at " << x << ", " << y;
        // Column 80 of row 60 is the middle of the 160 by 120 chroma planes.
        EXPECT_NEAR(frame.planes[1][60 * frame.pitches[1] + 80], tvxtest::kMovieU, 4);
        EXPECT_NEAR(frame.planes[2][60 * frame.pitches[2] + 80], tvxtest::kMovieV, 4);
        ++frames;
    }
    EXPECT_EQ(frames, 10);
    // The end is the end; Rewind starts again with the first frame.
    EXPECT_FALSE(movie->DecodeNext(frame));
    // Rewind has to work after the end was reached, and the pattern of frame 0 shows that decoding
    // really restarted at the beginning.
    ASSERT_TRUE(movie->Rewind());
    ASSERT_TRUE(movie->DecodeNext(frame));
    EXPECT_NEAR(frame.planes[0][8 * frame.pitches[0] + 8], tvxtest::MovieY(8, 8, 0), 6);
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, MovieSourceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Memory" : "Disk"; });

TEST_F(MovieTest, MissingTruncatedAndGarbageFilesFailToOpen)
{
    const std::vector<char> whole = ReadAll(TempPath("ten.avi"));
    // The cuts below need this much: 200 bytes must be a true part of the movie, and mangling from
    // byte 512 must leave something to replace.
    ASSERT_GT(whole.size(), 1024u);
    WriteAll(TempPath("head.avi"), whole.data(), 200);
    WriteAll(TempPath("empty.avi"), whole.data(), 0);
    std::vector<char> garbage(8192);
    uint32_t seed = 12345;
    for (char& c : garbage) {
        // A fixed seed gives the same garbage in every run, so a failure can be repeated. The
        // unsigned multiplication wraps by definition.
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    WriteAll(TempPath("garbage.bik"), garbage.data(), garbage.size());
    // The header kept, the frames replaced by garbage.
    std::vector<char> mangled = whole;
    for (size_t i = 512; i < mangled.size(); ++i)
        mangled[i] = garbage[i % garbage.size()];
    WriteAll(TempPath("mangled.avi"), mangled.data(), mangled.size());

    for (const char* name : {"missing.avi", "head.avi", "empty.avi", "garbage.bik"})
        EXPECT_EQ(std::unique_ptr<pltMOVIE>(pltMOVIE::Open(TempPath(name).c_str())), nullptr) << name;
    EXPECT_EQ(pltMOVIE::Open(nullptr), nullptr);
    EXPECT_EQ(pltMOVIE::Open(""), nullptr);
    // The same from memory: the reader stops at the bytes' end.
    for (const char* name : {"head.avi", "empty.avi", "garbage.bik"}) {
        const std::vector<char> bytes = ReadAll(TempPath(name));
        EXPECT_EQ(std::unique_ptr<pltMOVIE>(pltMOVIE::OpenMemory(std::vector<uint8_t>(bytes.begin(), bytes.end()))),
                  nullptr)
            << name << " in memory";
    }
    // A file whose frames are garbage opens or not, but never crashes, and
    // what it decodes stays inside its planes.
    std::unique_ptr<pltMOVIE> movie(pltMOVIE::Open(TempPath("mangled.avi").c_str()));
    pltMOVIE_FRAME frame;
    // The limit of 20 ends the loop even if the damaged data keeps yielding frames.
    for (int32_t i = 0; movie && i < 20 && movie->DecodeNext(frame); ++i)
        EXPECT_NE(frame.planes[0], nullptr);
}

TEST_F(MovieTest, ATruncatedMovieDecodesWhatItHoldsThenEnds)
{
    const std::vector<char> whole = ReadAll(TempPath("ten.avi"));
    WriteAll(TempPath("half.avi"), whole.data(), whole.size() / 2);
    std::unique_ptr<pltMOVIE> movie(pltMOVIE::Open(TempPath("half.avi").c_str()));
    ASSERT_NE(movie, nullptr);
    int32_t frames = 0;
    pltMOVIE_FRAME frame;
    while (frames < 20 && movie->DecodeNext(frame))
        ++frames;
    // Half the bytes must give at least one frame but fewer than the ten of the whole movie; the
    // loop's limit of 20 lies above both bounds.
    EXPECT_GE(frames, 1);
    EXPECT_LT(frames, 10);
}
