// Screenshots at the end of a rendered frame: the name from the local time,
// the BMP written from the back buffer, a second shot of the same second
// beside the first, keep-shooting, the executable's folder for an empty
// folder, and shots in frames that are not presented.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/os/os_sysinfo.h"
#include "engine/render/gsr_renderer.h"
#include "engine/video/vid_driver.h"
#include "tests/render/gsr_test_support.h"

namespace {

gsrSHOT_TIME FixedShotTime()
{
    gsrSHOT_TIME t;
    t.month = 3;
    t.day = 5;
    t.hour = 14;
    t.minute = 7;
    t.second = 9;
    return t;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class GsrScreenshotTest : public tvxtest::RENDERER_FIXTURE {
protected:
    // A frame as the frame graph runs it: counted as handed to the render
    // job, then drawn by it.
    bool HandedFrame(bool finish = true, bool present = true)
    {
        m_renderer->CountRenderedFrame();
        return m_driver->RunFrame(finish, present);
    }
    void SetUp() override
    {
        StartVideo("/tmp/tvx_gsr_shots", 1280, 720);
        // A folder of this process's own: the program runs several times at
        // once under ctest.
        std::string pattern = (std::filesystem::temp_directory_path() / "tvx_gsr_shots_out_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_renderer->shotFolder = dsSTRING((m_folder / "shots").string().c_str());
        m_renderer->SetShotClock(FixedShotTime);
    }
    void TearDown() override
    {
        StopVideo();
        std::filesystem::remove_all(m_folder);
    }

    std::string ShotPath(const char* suffix = "") const
    {
        return (m_folder / "shots").string() + "/03_05 (14-07-09)" + suffix + ".bmp";
    }

    void Shoot(uint32_t bits, bool present = true)
    {
        m_renderer->flags.fetch_or(bits);
        ASSERT_TRUE(m_driver->RunFrame(true, present));
    }

    std::filesystem::path m_folder;
};

TEST_F(GsrScreenshotTest, TheNameIsTheFolderAndTheLocalDateAndTime)
{
    EXPECT_STREQ(gsrRENDERER::FormatShotName(dsSTRING("shots"), FixedShotTime()).CStr(), "shots\\03_05 (14-07-09).bmp");
    gsrSHOT_TIME late;
    late.month = 12;
    late.day = 31;
    late.hour = 23;
    late.minute = 59;
    late.second = 58;
    EXPECT_STREQ(gsrRENDERER::FormatShotName(dsSTRING("a"), late).CStr(), "a\\12_31 (23-59-58).bmp");
}

// Without a clock of the test's the name is the machine's local date and
// time: a month of 1 to 12 (the calendar's, not the C library's 0 to 11).
TEST_F(GsrScreenshotTest, TheRealClockNamesTheShotWithTheLocalMonth)
{
    m_renderer->SetShotClock(nullptr);
    const auto month = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local = {};
        localtime_r(&now, &local);
        return local.tm_mon + 1;
    };
    const int before = month();
    Shoot(gsrFLAG_SCREENSHOT);
    const int after = month();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder / "shots"))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    int shotMonth = 0, day = 0, hour = 0, minute = 0, second = 0;
    ASSERT_EQ(std::sscanf(names[0].c_str(), "%2d_%2d (%2d-%2d-%2d).bmp", &shotMonth, &day, &hour, &minute, &second), 5)
        << names[0];
    EXPECT_GE(shotMonth, 1);
    EXPECT_LE(shotMonth, 12);
    EXPECT_TRUE(shotMonth == before || shotMonth == after) << names[0];
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 31);
}

TEST_F(GsrScreenshotTest, ARequestSavesOne24BitBottomUpBmpAndIsConsumed)
{
    Shoot(gsrFLAG_SCREENSHOT);
    EXPECT_EQ(m_renderer->flags.load() & gsrFLAG_SCREENSHOT, 0u);
    EXPECT_EQ(m_renderer->shotCount.load(), 1);
    const std::vector<uint8_t> bmp = ReadBytes(ShotPath());
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 10), 54u);                       // pixel data offset
    EXPECT_EQ(Le32(bmp, 18), 1280u);                     // width
    EXPECT_EQ(Le32(bmp, 22), 720u);                      // a positive height: rows bottom-up
    EXPECT_EQ(bmp[28] | bmp[29] << 8, 24);               // bits per pixel
    const size_t row = (1280u * 3u + 3u) & ~size_t(3);   // rows padded to 4 bytes
    EXPECT_EQ(bmp.size(), 54u + row * 720u);

    // Nothing requested: nothing saved.
    ASSERT_TRUE(m_driver->RunFrame());
    EXPECT_EQ(m_renderer->shotCount.load(), 1);
}

TEST_F(GsrScreenshotTest, ASecondShotOfTheSameSecondIsSavedBesideTheFirst)
{
    Shoot(gsrFLAG_SCREENSHOT);
    Shoot(gsrFLAG_SCREENSHOT);
    Shoot(gsrFLAG_SCREENSHOT);
    EXPECT_TRUE(std::filesystem::exists(ShotPath()));
    EXPECT_TRUE(std::filesystem::exists(ShotPath(" (2)")));
    EXPECT_TRUE(std::filesystem::exists(ShotPath(" (3)")));
    EXPECT_EQ(m_renderer->shotCount.load(), 3);
}

TEST_F(GsrScreenshotTest, KeepShootingSavesEveryFrameUntilCleared)
{
    Shoot(gsrFLAG_SCREENSHOT | gsrFLAG_KEEP_SHOOTING);
    ASSERT_TRUE(m_driver->RunFrame());
    EXPECT_EQ(m_renderer->shotCount.load(), 2);
    EXPECT_NE(m_renderer->flags.load() & gsrFLAG_SCREENSHOT, 0u);
    m_renderer->flags.fetch_and(~(gsrFLAG_SCREENSHOT | gsrFLAG_KEEP_SHOOTING));
    ASSERT_TRUE(m_driver->RunFrame());
    EXPECT_EQ(m_renderer->shotCount.load(), 2);
}

TEST_F(GsrScreenshotTest, AFrameThatIsNotPresentedStillTakesARequestedShot)
{
    const uint32_t presented = m_driver->GetPresentedFrames();
    Shoot(gsrFLAG_SCREENSHOT, false);
    EXPECT_EQ(m_driver->GetPresentedFrames(), presented);
    EXPECT_EQ(m_renderer->shotCount.load(), 1);
    EXPECT_TRUE(std::filesystem::exists(ShotPath()));
}

// The time of the shot from the process id, so that the runs of this program
// that ctest starts at once do not write one file in the shared folder.
gsrSHOT_TIME ProcessShotTime()
{
    gsrSHOT_TIME t = FixedShotTime();
    const int id = int(getpid());
    t.second = id % 60;
    t.minute = id / 60 % 60;
    t.hour = id / 3600 % 24;
    return t;
}

// Without a configured folder the shots go to "Screenshots" in the user's
// save folder, made when missing: never beside the program.
TEST_F(GsrScreenshotTest, AnEmptyFolderMeansTheSaveFoldersScreenshots)
{
    char saves[1024];
    ASSERT_TRUE(osGetSaveFolder(saves, int(sizeof saves)));
    m_renderer->SetShotClock(ProcessShotTime);
    const gsrSHOT_TIME t = ProcessShotTime();
    char name[64];
    snprintf(name, sizeof name, "03_05 (%02d-%02d-%02d).bmp", t.hour, t.minute, t.second);
    const std::string path = std::string(saves) + "Screenshots/" + name;
    std::filesystem::remove(path);
    char exe[1024];
    ASSERT_TRUE(osGetExecutableFolder(exe, int(sizeof exe)));
    const std::string besideProgram = std::string(exe) + name;
    m_renderer->shotFolder = dsSTRING();
    Shoot(gsrFLAG_SCREENSHOT);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(besideProgram));
    std::filesystem::remove(path);
}

}   // namespace

// The one shot of "-screenshot FILE": armed, it waits for the first frame
// that may present (the warm-up frames after a level load do not), writes
// that frame to the file and says so; an unwritable file says it failed.
TEST_F(GsrScreenshotTest, AFileShotWaitsForAPresentableFrameAndIsTakenOnce)
{
    const std::string path = (m_folder / "first.bmp").string();
    EXPECT_EQ(m_renderer->GetShotFileState(), gsrRENDERER::SHOT_FILE_NONE);
    m_renderer->warmupFrames.store(1);
    m_renderer->RequestShotFile(dsSTRING(path.c_str()));
    ASSERT_TRUE(HandedFrame(true, false));
    EXPECT_EQ(m_renderer->GetShotFileState(), gsrRENDERER::SHOT_FILE_ARMED);
    EXPECT_FALSE(std::filesystem::exists(path));

    m_renderer->warmupFrames.store(0);
    ASSERT_TRUE(HandedFrame());
    EXPECT_EQ(m_renderer->GetShotFileState(), gsrRENDERER::SHOT_FILE_WRITTEN);
    const std::vector<uint8_t> bmp = ReadBytes(path);
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(Le32(bmp, 18), 1280u);
    EXPECT_EQ(Le32(bmp, 22), 720u);
    EXPECT_EQ(bmp[28] | bmp[29] << 8, 24);
    // Taken once: a later frame leaves the file and the timed shots alone.
    std::filesystem::remove(path);
    ASSERT_TRUE(HandedFrame());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(m_renderer->shotCount.load(), 0);

    m_renderer->RequestShotFile(dsSTRING((m_folder / "no_such_folder" / "x.bmp").string().c_str()));
    ASSERT_TRUE(HandedFrame());
    EXPECT_EQ(m_renderer->GetShotFileState(), gsrRENDERER::SHOT_FILE_FAILED);
}

// A request that comes while the render job draws (the main thread handles
// the level's loaded event beside it) is taken by the next frame, not by
// the one already handed over, whichever thread gets there first.
TEST_F(GsrScreenshotTest, AFileShotRequestedDuringAFrameIsTakenByTheNext)
{
    const std::string path = (m_folder / "next.bmp").string();
    m_renderer->warmupFrames.store(0);
    m_renderer->CountRenderedFrame();
    m_renderer->RequestShotFile(dsSTRING(path.c_str()));
    ASSERT_TRUE(m_driver->RunFrame());
    EXPECT_EQ(m_renderer->GetShotFileState(), gsrRENDERER::SHOT_FILE_ARMED);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(HandedFrame());
    EXPECT_EQ(m_renderer->GetShotFileState(), gsrRENDERER::SHOT_FILE_WRITTEN);
    EXPECT_TRUE(std::filesystem::exists(path));
}

// A run that ends withdraws its shot: a request still waiting answers
// ARMED and no later frame writes the file; one taken answers how it went.
TEST_F(GsrScreenshotTest, AWithdrawnFileShotIsNotTakenByALaterFrame)
{
    const std::string path = (m_folder / "late.bmp").string();
    m_renderer->warmupFrames.store(1);
    m_renderer->RequestShotFile(dsSTRING(path.c_str()));
    ASSERT_TRUE(HandedFrame(true, false));
    EXPECT_EQ(m_renderer->CancelShotFile(), gsrRENDERER::SHOT_FILE_ARMED);
    EXPECT_EQ(m_renderer->GetShotFileState(), gsrRENDERER::SHOT_FILE_NONE);
    m_renderer->warmupFrames.store(0);
    ASSERT_TRUE(HandedFrame());
    EXPECT_FALSE(std::filesystem::exists(path));

    m_renderer->RequestShotFile(dsSTRING(path.c_str()));
    ASSERT_TRUE(HandedFrame());
    EXPECT_EQ(m_renderer->CancelShotFile(), gsrRENDERER::SHOT_FILE_WRITTEN);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(m_renderer->CancelShotFile(), gsrRENDERER::SHOT_FILE_NONE);
}
