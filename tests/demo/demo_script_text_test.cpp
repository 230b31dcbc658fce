// The demo's outcome does not hang on the text of its main script: the
// game program runs the demo level twice side by side at the fixed frame
// step, once on a copy of the demo data and once on a copy whose main.ssl
// has an unused function appended (one more function, more names, a longer
// file), and the two runs must print the same lines (the soldiers' spawn
// places, the bodies landing, the physics events, the script's own lines)
// and present the same first frame to the pixel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "engine/picture/pct_file_pic_bmp.h"
#include "engine/picture/pct_picture.h"
#include "tests/support/game_home.h"
#include "tests/support/run_program.h"
#include "tests/support/source_path.h"

namespace {

// What one run gave: its exit code, its log with the lines that name the
// run's own folder or its new user id left out, and the first frame's
// pixels (empty when no shot was written). The "sound: X plays Y" lines are
// left out too: whether a sound starts can hang on whether an earlier one
// has ended, which the audio device decides by its own clock, not by the
// game's fixed frame step, so two runs side by side on a loaded machine
// can differ there while the game does the same. The sky's "sky: tables
// built" line is kept apart (`skyLines`): the render thread prints it when
// it first draws the sky, so where it falls among the main thread's lines
// hangs on the two threads' timing, not on what the game does.
struct SCRIPT_TEXT_RUN {
    int exit = -1;
    std::string log;
    std::string skyLines;
    std::vector<uint32_t> shot;
    int32_t width = 0, height = 0;
};

// Runs the demo for 100 frames on a copy of the demo data; `appended` goes
// into main.ssl before its closing ">>>".
SCRIPT_TEXT_RUN RunScriptText(const std::string& name, const std::string& appended)
{
    const std::filesystem::path root =
        std::filesystem::path(testing::TempDir()) / ("demo_script_text_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::filesystem::path data = root / "PS";
    std::filesystem::create_directories(root);
    std::filesystem::copy(tvxtest::SourcePath("data/demo"), data, std::filesystem::copy_options::recursive);
    if (!appended.empty()) {
        std::ifstream in(data / "main.ssl", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(">>>");
        EXPECT_NE(close, std::string::npos) << "main.ssl has no closing >>>";
        text.insert(close == std::string::npos ? text.size() : close, appended);
        std::ofstream(data / "main.ssl", std::ios::binary | std::ios::trunc) << text;
    }
    std::vector<std::string> environment = tvxtest::GameHomeEnvironment(root, 1280, 720);
    for (const char* entry : {"TVX_FRAME_STEP=0.03125", "TVX_DEBUG_OUTPUT=1", "ALSOFT_DRIVERS=null"})
        environment.emplace_back(entry);
    environment.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
    const std::filesystem::path shot = root / "shot.bmp";
    const std::filesystem::path log = root / "run.log";
    SCRIPT_TEXT_RUN run;
    run.exit = tvxtest::RunProgram(
        TVX_TORVEXION, {"-set", "Level.pathPS=" + data.string(), "-frames", "100", "-screenshot", shot.string()}, log,
        environment);
    std::istringstream lines(tvxtest::ReadTextFile(log));
    for (std::string line; std::getline(lines, line);)
        if (line.find(root.string()) == std::string::npos && line.find("the new user id") == std::string::npos &&
            !(line.rfind("sound: ", 0) == 0 && line.find(" plays ") != std::string::npos))
            (line.rfind("sky: tables built", 0) == 0 ? run.skyLines : run.log) += line + "\n";
    if (pctPICTURE* picture = pctLoadBmp(shot.c_str())) {
        run.width = picture->width;
        run.height = picture->height;
        for (int32_t y = 0; y < picture->height; ++y)
            for (int32_t x = 0; x < picture->width; ++x) {
                pctCOLOR c = {};
                pctPICTURE::GetPixel(picture, x, y, 0, c);
                run.shot.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
            }
        pctPICTURE::Delete(picture);
    }
    if (run.exit == 0)
        std::filesystem::remove_all(root);
    return run;
}

// The first line where two logs part, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    std::istringstream ia(a), ib(b);
    std::string la, lb;
    for (int n = 1;; ++n) {
        const bool ha = bool(std::getline(ia, la)), hb = bool(std::getline(ib, lb));
        if (!ha && !hb)
            return "none";
        if (!ha || !hb || la != lb)
            return "line " + std::to_string(n) + ":\n  as it is:   " + (ha ? la : "(end)") +
                   "\n  with more:  " + (hb ? lb : "(end)");
    }
}

TEST(DemoScriptText, AnUnusedFunctionChangesNothingTheGameDoes)
{
    const std::string unused = "func UnusedBesideTheDemo(count : int) : int\n"
                               "  var twice : int\n"
                               "  twice := count * 2\n"
                               "  Log(\"main: never called \" + twice)\n"
                               "  return twice + 1\n"
                               "end\n";
    std::future<SCRIPT_TEXT_RUN> plain = std::async(std::launch::async, RunScriptText, "plain", std::string());
    const SCRIPT_TEXT_RUN more = RunScriptText("more", unused);
    const SCRIPT_TEXT_RUN asIs = plain.get();
    ASSERT_EQ(asIs.exit, 0) << asIs.log;
    ASSERT_EQ(more.exit, 0) << more.log;
    ASSERT_NE(asIs.log.find("ai: domain guard_spawn spawned"), std::string::npos) << "the soldiers came";
    EXPECT_TRUE(asIs.log == more.log) << "the first difference: " << FirstDifference(asIs.log, more.log);
    EXPECT_EQ(asIs.skyLines, more.skyLines);
    ASSERT_EQ(asIs.width, 1280);
    ASSERT_EQ(asIs.height, 720);
    ASSERT_EQ(more.width, asIs.width);
    ASSERT_EQ(more.height, asIs.height);
    size_t differing = 0;
    for (size_t i = 0; i < asIs.shot.size(); ++i)
        differing += asIs.shot[i] != more.shot[i];
    EXPECT_EQ(differing, 0u) << "pixels of the first frame differ";
}

}   // namespace
