/*
 * Runs the movie system against a small generated movie and checks its plane pool, buffer sharing,
 * pausing, decoding and upload. The movie is made once for the whole suite, while each test gets a
 * new system and new plane textures. Time moves only through Advance, so the tests choose exactly
 * which frame is due. UpdateAll then decodes, and UploadAll brings the picture into the planes
 * that the tests read back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/level/fmv_system.h"
#include "tests/movie/movie_maker.h"
#include "tests/movie/movie_planes.h"

namespace {

const std::string& MovieFolder()
{
    static const std::string folder = tvxtest::MovieFolder("fmv");
    return folder;
}

// Every byte of the rows of a plane texture equals value.
bool AllBytes(txmTEXTURE* texture, uint8_t value)
{
    int32_t pitch = 0;
    const uint8_t* rows = texture->Lock(0, 0, pitch);
    if (!rows)
        return false;
    for (int32_t y = 0; y < texture->GetHeight(); ++y)
        for (int32_t x = 0; x < texture->GetWidth(); ++x)
            if (rows[y * pitch + x] != value)
                return false;
    return true;
}

// A result of 0 can also mean that the lock gave no rows.
uint8_t ByteAt(txmTEXTURE* texture, int32_t x, int32_t y)
{
    int32_t pitch = 0;
    const uint8_t* rows = texture->Lock(0, 0, pitch);
    return rows ? rows[y * pitch + x] : 0;
}

class MovieSystemTest : public ::testing::Test {
protected:
    // Ten frames at 25 a second make a movie of 0.4 s, which the time steps in the tests rely on.
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(MovieFolder());
        // The name says ".bik"; the decoder goes by the content.
        ASSERT_TRUE(tvxtest::MakeTestMovie(MovieFolder() + "/intro.bik", 320, 240, 10));
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(MovieFolder()); }
    void SetUp() override
    {
        m_system = fmv::SYSTEM_IMPL::Create(MovieFolder().c_str(), &tvxtest::MakePlaneTexture);
        ASSERT_NE(m_system, nullptr);
    }
    // The system goes first because its pool still refers to the plane textures. This also runs
    // when SetUp fails on a null system, where the delete does nothing.
    void TearDown() override
    {
        delete m_system;
        tvxtest::ReleasePlaneTextures();
    }
    // The system keeps hold of the buffer; tests give it back through ReleaseBuffer or leave it to
    // the system, and never delete it.
    fmv::BUFFER* Open(const char* name, bool unique = false)
    {
        fmv::OPEN_PARAMS params;
        params.movieName = dsSTRING(name);
        params.unique = unique ? 1 : 0;
        return m_system->OpenBuffer(params);
    }

    fmv::SYSTEM_IMPL* m_system = nullptr;
};

}   // namespace

TEST_F(MovieSystemTest, ThePoolStartsWithThreeTriplesAndHandsOutTheSmallestThatFits)
{
    EXPECT_EQ(m_system->GetPoolCount(), 3);
    // Three triples of one y, one u and one v texture each make nine.
    EXPECT_EQ(tvxtest::PlaneTextures().size(), 9u);
    const fmv::TRIPLE small = m_system->AcquirePlanes(320, 240, false);
    ASSERT_TRUE(small.IsComplete());
    EXPECT_EQ(small.y->GetWidth(), 400);
    EXPECT_EQ(small.u->GetWidth(), 200);
    EXPECT_EQ(small.v->GetHeight(), 152);
    const fmv::TRIPLE big = m_system->AcquirePlanes(640, 480, false);
    ASSERT_TRUE(big.IsComplete());
    EXPECT_EQ(big.y->GetWidth(), 1280);
    // Larger than what the pool can offer, so the triple comes back incomplete instead of too
    // small.
    EXPECT_FALSE(m_system->AcquirePlanes(1920, 1080, false).IsComplete());
    m_system->ReturnPlanes(small);
    m_system->ReturnPlanes(big);
    m_system->ReturnPlanes(fmv::TRIPLE{small.y, nullptr, nullptr});   // incomplete: not pooled
    // Both complete triples are back, so the count is 3 again; pooling the incomplete one would
    // make it 4.
    EXPECT_EQ(m_system->GetPoolCount(), 3);
}

TEST_F(MovieSystemTest, TheMovieFileNameIsInTheMovieFolder)
{
    EXPECT_EQ(std::string(m_system->GetMovieFileName("intro").CStr()), MovieFolder() + "\\intro.bik");
}

// Names are matched without regard to case, and a shared open raises useCount instead of adding a
// buffer.
TEST_F(MovieSystemTest, TwoOpensOfOneNameShareABuffer)
{
    fmv::BUFFER* first = Open("intro");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->GetFlags() & fmv::FLAG_DECODING);
    fmv::BUFFER* second = Open("INTRO");
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->useCount, 2);
    EXPECT_EQ(m_system->GetBufferCount(), 1);
    // A unique open makes a buffer of its own.
    fmv::BUFFER* own = Open("intro", true);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, first);
    EXPECT_EQ(m_system->GetBufferCount(), 2);
}

TEST_F(MovieSystemTest, AnOpenWithoutADecoderHandleGivesNullAndLeavesTheList)
{
    ASSERT_NE(Open("intro"), nullptr);
    // A failed open must not leave an entry behind, so the count below stays at the one good
    // buffer.
    EXPECT_EQ(Open("missing"), nullptr);
    EXPECT_EQ(Open(""), nullptr);
    EXPECT_EQ(m_system->GetBufferCount(), 1);
}

TEST_F(MovieSystemTest, AReleaseToZeroStopsTheBufferWhichLeavesAtTheNextAdvance)
{
    fmv::BUFFER* buffer = Open("intro");
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(Open("intro"), buffer);
    // Two opens need two releases: the first takes useCount from 2 to 1 and decoding goes on.
    m_system->ReleaseBuffer(buffer);
    EXPECT_TRUE(buffer->GetFlags() & fmv::FLAG_DECODING);
    m_system->ReleaseBuffer(buffer);
    EXPECT_EQ(buffer->useCount, 0);
    EXPECT_FALSE(buffer->GetFlags() & fmv::FLAG_DECODING);   // stopped
    EXPECT_EQ(m_system->GetBufferCount(), 1);
    // Removal waits for this call, so the pointer can still be read after the last release but is
    // not used from here on.
    m_system->Advance(0.1f);
    EXPECT_EQ(m_system->GetBufferCount(), 0);
}

// Pauses are counted, and the count goes 1, 2, 1, 0. The buffer's reasons stay at 2 through the
// second pause, so that value is not the number of pauses.
TEST_F(MovieSystemTest, PausePauseResumeLeavesTheCountAtOneAndTheBuffersPaused)
{
    auto* buffer = static_cast<fmv::BUFFER_DECODER*>(Open("intro"));
    ASSERT_NE(buffer, nullptr);
    m_system->SetPaused(true);
    EXPECT_EQ(buffer->GetPauseReasons(), 2u);
    m_system->SetPaused(true);
    m_system->SetPaused(false);
    EXPECT_EQ(m_system->GetPauseCount(), 1);
    EXPECT_EQ(buffer->GetPauseReasons(), 2u);   // one pause still holds
    buffer->Play(false);
    // A full second is longer than the movie, yet the buffer's clock must not move while a pause
    // holds, even after Play.
    m_system->Advance(1.0f);
    EXPECT_EQ(buffer->GetElapsed(), 0.0f);
    m_system->SetPaused(false);
    EXPECT_EQ(m_system->GetPauseCount(), 0);
    EXPECT_EQ(buffer->GetPauseReasons(), 0u);
    // A resume without a matching pause must not take the count below zero, or the next pause
    // would have no effect.
    m_system->SetPaused(false);
    EXPECT_EQ(m_system->GetPauseCount(), 0);
}

TEST_F(MovieSystemTest, ABufferThatNeverDecodedShowsBlackAfterItsFirstUpload)
{
    auto* buffer = static_cast<fmv::BUFFER_DECODER*>(Open("intro"));
    ASSERT_NE(buffer, nullptr);
    // Stopping before any UpdateAll guarantees that no frame was decoded. Black is then y 0 with u
    // and v at 128, the neutral chroma value; zero in all three planes would show as green.
    buffer->Stop();
    buffer->Upload();
    const fmv::TRIPLE planes = buffer->GetCurrent();
    ASSERT_TRUE(planes.IsComplete());
    EXPECT_TRUE(AllBytes(planes.y, 0));
    EXPECT_TRUE(AllBytes(planes.u, 128));
    EXPECT_TRUE(AllBytes(planes.v, 128));
    EXPECT_TRUE(buffer->GetFlags() & fmv::FLAG_CLEARED);
}

TEST_F(MovieSystemTest, PlayingDecodesFramesByTimeIntoThePlanesUntilTheEnd)
{
    auto* buffer = static_cast<fmv::BUFFER_DECODER*>(Open("intro"));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetWidth(), 320);
    EXPECT_EQ(buffer->GetHeight(), 240);
    buffer->Play(false);
    // No time has passed, so just the frame at index 0 is due.
    m_system->UpdateAll();
    m_system->UploadAll();
    EXPECT_EQ(buffer->GetDecodedFrames(), 1);
    fmv::FRAME frame;
    buffer->GetFrame(frame);
    ASSERT_TRUE(frame.planes.IsComplete());
    EXPECT_EQ(frame.width, 320);
    // Samples are compared within a small margin, since decoded values need not match the
    // generated ones exactly.
    EXPECT_NEAR(ByteAt(frame.planes.y, 100, 40), tvxtest::MovieY(100, 40, 0), 6);
    EXPECT_NEAR(ByteAt(frame.planes.u, 50, 50), tvxtest::kMovieU, 4);
    EXPECT_NEAR(ByteAt(frame.planes.v, 50, 50), tvxtest::kMovieV, 4);
    EXPECT_TRUE(buffer->GetFlags() & fmv::FLAG_UPLOADED);

    // 25 frames a second: at 0.2 s the sixth frame (index 5).
    m_system->Advance(0.2f);
    m_system->UpdateAll();
    m_system->UploadAll();
    EXPECT_EQ(buffer->GetDecodedFrames(), 6);
    // The planes fetched before the advance are read again without another GetFrame: with single
    // buffering the new picture lands in the same textures.
    EXPECT_NEAR(ByteAt(frame.planes.y, 100, 40), tvxtest::MovieY(100, 40, 5), 6);

    // The step limit ends the test with a failure, not a hang, if decoding never stops. From 0.2 s
    // only another 0.2 s of the movie remains.
    for (int32_t i = 0; i < 20 && (buffer->GetFlags() & fmv::FLAG_DECODING); ++i) {
        m_system->Advance(0.1f);
        m_system->UpdateAll();
    }
    EXPECT_FALSE(buffer->GetFlags() & fmv::FLAG_DECODING);
    EXPECT_EQ(buffer->GetDecodedFrames(), 10);
}

TEST_F(MovieSystemTest, ALoopedMovieStartsAgainAtItsEnd)
{
    auto* buffer = static_cast<fmv::BUFFER_DECODER*>(Open("intro"));
    ASSERT_NE(buffer, nullptr);
    buffer->Play(true);
    // Thirty steps of 0.1 s cover 3 s, more than seven lengths of the movie. A frame count of at
    // most 10 shows that it starts over with each pass.
    for (int32_t i = 0; i < 30; ++i) {
        m_system->Advance(0.1f);
        m_system->UpdateAll();
    }
    EXPECT_TRUE(buffer->GetFlags() & fmv::FLAG_DECODING);
    EXPECT_LE(buffer->GetDecodedFrames(), 10);
}

TEST_F(MovieSystemTest, DoubleBufferingSwapsTheTriplesAndMarksANewFrame)
{
    fmv::OPEN_PARAMS params;
    params.movieName = dsSTRING("intro");
    params.doubleBuffered = true;
    auto* buffer = static_cast<fmv::BUFFER_DECODER*>(m_system->OpenBuffer(params));
    ASSERT_NE(buffer, nullptr);
    buffer->Play(false);
    m_system->UpdateAll();
    m_system->UploadAll();
    // A copy of the texture pointers, kept to show after the next upload that another triple has
    // become current.
    const fmv::TRIPLE first = buffer->GetCurrent();
    ASSERT_TRUE(first.IsComplete());
    EXPECT_TRUE(buffer->TakeNewFrame());
    // Taking the mark clears it, so a second call without a new upload gives false.
    EXPECT_FALSE(buffer->TakeNewFrame());
    m_system->Advance(0.05f);   // past the second frame's time (0.04 s)
    m_system->UpdateAll();
    m_system->UploadAll();
    EXPECT_NE(buffer->GetCurrent().y, first.y);
    EXPECT_TRUE(buffer->TakeNewFrame());
}
