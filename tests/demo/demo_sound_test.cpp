// The demo's sound as the game program renders it with -sound-capture: the
// kit's loopback device mixes in step with the frames (1/32 s each) and the
// run writes a 16-bit 48 kHz stereo WAV at its end.
//
// Each run gets a folder of its own laid out as beside the built program
// (bin/torvexion, PREBUILD with a copy of the demo data, the archives and the
// shader sources linked), a home whose settings switch the music off unless
// the case wants it, and may put its own files in place of the demo's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/source_path.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kRate = 48000;
constexpr int32_t kWindow = kRate / 20;   // 50 ms

// A capture's samples as floats, left and right interleaved.
struct CAPTURE {
    std::vector<float> samples;
    size_t Frames() const { return samples.size() / 2; }
    // RMS of one channel (0 left, 1 right, 2 both) over frames [from, from + count).
    double Rms(size_t from, size_t count, int channel) const
    {
        double sum = 0.0;
        size_t n = 0;
        for (size_t f = from; f < from + count && f < Frames(); ++f)
            for (int c = 0; c < 2; ++c)
                if (channel == 2 || channel == c) {
                    const double s = samples[2 * f + size_t(c)];
                    sum += s * s;
                    ++n;
                }
        return n ? std::sqrt(sum / double(n)) : 0.0;
    }
    // The first frame whose sample is above the level in either channel;
    // Frames() when none is.
    size_t FirstAbove(float level) const
    {
        for (size_t i = 0; i < samples.size(); ++i)
            if (std::fabs(samples[i]) > level)
                return i / 2;
        return Frames();
    }
};

uint32_t Le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads a 16-bit 48 kHz stereo WAV; empty when the file is none.
CAPTURE ReadWav(const fs::path& path)
{
    CAPTURE capture;
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return capture;
    bool format = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = Le32(&bytes[at + 4]);
        const size_t body = at + 8;
        if (body + size > bytes.size())
            break;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16)
            format = (bytes[body] | bytes[body + 1] << 8) == 1 && (bytes[body + 2] | bytes[body + 3] << 8) == 2 &&
                     Le32(&bytes[body + 4]) == uint32_t(kRate) && (bytes[body + 14] | bytes[body + 15] << 8) == 16;
        if (std::memcmp(&bytes[at], "data", 4) == 0 && format) {
            for (size_t i = 0; i + 1 < size; i += 2)
                capture.samples.push_back(float(int16_t(bytes[body + i] | bytes[body + i + 1] << 8)) / 32768.0f);
            return capture;
        }
        at = body + size + (size & 1);
    }
    return capture;
}

// One run of the game: its exit code, its log and its capture.
struct SOUND_RUN {
    int exit = -1;
    std::string log;
    CAPTURE capture;
};

// Runs the game for `frames` frames in a folder of its own with the demo
// data, each of `plants` {path below the data, text} written over it, and
// the playback `input` (-play-input) when it is not empty.
SOUND_RUN RunWithCapture(const std::string& name, int frames, bool music,
                         const std::vector<std::pair<std::string, std::string>>& plants = {},
                         const std::string& input = "")
{
    const fs::path program(TVX_TORVEXION);
    const fs::path apps = program.parent_path().parent_path();
    const fs::path root = fs::path(testing::TempDir()) / ("demo_sound_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "PREBUILD");
    std::error_code linked;
    fs::create_hard_link(program, root / "bin" / "torvexion", linked);
    if (linked)
        fs::copy_file(program, root / "bin" / "torvexion");
    // The built data beside the program (the sounds among it), the demo's
    // scripts and classes a copy of their own.
    for (const fs::directory_entry& entry : fs::directory_iterator(apps / "PREBUILD"))
        if (entry.path().filename() != "PS")
            fs::create_symlink(fs::canonical(entry.path()), root / "PREBUILD" / entry.path().filename());
    fs::copy(fs::path(tvxtest::SourceDir()) / "data" / "demo", root / "PREBUILD" / "PS", fs::copy_options::recursive);
    for (const auto& [path, text] : plants)
        std::ofstream(root / "PREBUILD" / "PS" / path, std::ios::trunc) << text;
    for (const char* linkedFolder : {"preload", "SHADERS_2"})
        if (fs::exists(apps / linkedFolder))
            fs::create_directory_symlink(fs::canonical(apps / linkedFolder), root / linkedFolder);

    const fs::path home = root / "home";
    const fs::path saves = home / "Documents" / "Torvexion Saves";
    fs::create_directories(saves);
    std::ofstream(saves / "game_local.cfg") << "Video = {\n  VIDEO_ScaleCompName = \"NO_FIRST_RUN\"\n}\n"
                                            << "Sound = {\n  Music = " << (music ? "true" : "false") << "\n}\n";
    const std::vector<std::string> environment = {
        "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
        "XDG_DATA_HOME=" + (root / "data").string(), "XDG_DOCUMENTS_DIR=" + (home / "Documents").string(),
        "XDG_CACHE_HOME=" + (root / "cache").string(), "TVX_FRAME_STEP=0.03125", "TVX_DEBUG_OUTPUT=1",
        // Heard, not seen: the null device draws nothing,
        // where the software renderer would take most of a run.
        "TVX_VIDEO=null", "DISPLAY=", "WAYLAND_DISPLAY=", "ALSOFT_DRIVERS=null"};
    const fs::path wav = root / "capture.wav";
    const fs::path log = root / "run.log";
    std::vector<std::string> arguments = {"-frames", std::to_string(frames), "-sound-capture", wav.string()};
    if (!input.empty()) {
        std::ofstream(root / "input.txt") << input;
        arguments.insert(arguments.end(), {"-play-input", (root / "input.txt").string()});
    }
    SOUND_RUN run;
    run.exit = tvxtest::RunProgram((root / "bin" / "torvexion").string(), arguments, log, environment);
    run.log = tvxtest::ReadTextFile(log);
    run.capture = ReadWav(wav);
    // The log travels with the run; the folder (a copy of the demo) goes.
    fs::remove_all(root);
    return run;
}

}   // namespace

namespace {

std::string DemoText(const char* name)
{
    return tvxtest::ReadTextFile(fs::path(tvxtest::SourceDir()) / "data" / "demo" / name);
}

// The first `from` of the text becomes `to`; a text without it fails the
// test (the demo's files changed under the case).
void Replace(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "the demo's file no longer holds: " << from;
        return;
    }
    text.replace(at, from.size(), to);
}

// The demo's files for a run that hears the crate alone: the main script
// with the camera at start position `start` and without the guard's alarm,
// the guards' team no enemy of the player's (the soldiers neither shoot at
// the walker, hitting the crate, nor speak nor alert the guard), the walker
// without its player camera and listener (the camera, and with it the
// listener, stays at its start), and the crate thrown up at 3 m/s when the
// level starts (it lands after about 0.6 s, "CDT_HAPPENED"); the restored
// crates stay where they are, and the guard walks its round unheard (without
// its footstep rules).
std::vector<std::pair<std::string, std::string>> CrateAlone(int start)
{
    std::string main = DemoText("main.ssl");
    Replace(main, "SetCameraToStartPos(0)", "SetCameraToStartPos(" + std::to_string(start) + ")");
    Replace(main, "  $guard.Alert()\n", "");
    std::string walker = DemoText("demo_walker.cls");
    const size_t camera = walker.find("        plr_camera {\n");
    const size_t cameraEnd = walker.find("\n        }\n", camera);
    if (camera != std::string::npos && cameraEnd != std::string::npos)
        walker.erase(camera, cameraEnd + 11 - camera);
    // Nor its listener controller: the listener stays at the camera.
    Replace(walker, "                        listener { type = \"plr_ctrl_listener\" }\n", "");
    std::string crate = DemoText("demo_crate.cls");
    // Nor its hits by the gun's bullets at the start: only the contact.
    Replace(crate, "  if dmgType != \"fire\"\n    PlaySound(\"crate_hit\")\n  end\n", "");
    Replace(crate, "#ssl_end",
            "override event OnInitLevel\n  if Name() = \"crate\"\n    ApplyVelocity(\"crate\", \"\", 3.0)\n"
            "  end\nend\n#ssl_end");
    std::string teams = DemoText("default_teams.ps");
    Replace(teams, "enemy = [\"+CRATES\", \"+PLAYERS\"]", "enemy = [\"+CRATES\"]");
    std::string guard = DemoText("demo_guard.cls");
    const size_t steps = guard.find("    sml_program {\n");
    const size_t stepsEnd = guard.find("\n    }\n", steps);
    if (steps == std::string::npos || stepsEnd == std::string::npos)
        ADD_FAILURE() << "the guard's class no longer holds its footstep rules";
    else
        guard.erase(steps, stepsEnd + 7 - steps);
    return {{"main.ssl", main},
            {"default_teams.ps", teams},
            {"demo_walker.cls", walker},
            {"demo_crate.cls", crate},
            {"demo_guard.cls", guard}};
}

constexpr int kFrames = 64;   // 2 s

// The crate alone heard for kFrames from camera start `start` (1: inside
// the lamp's zone, 0: outside every zone). Cases that hear the same run
// share it: it is made once a program run, when a case first asks.
const SOUND_RUN& CrateAloneRun(int start)
{
    static std::map<int, SOUND_RUN> runs;
    auto found = runs.find(start);
    if (found == runs.end())
        found = runs.emplace(start, RunWithCapture("crate_" + std::to_string(start), kFrames, false, CrateAlone(start)))
                    .first;
    return found->second;
}

// The unedited demo heard for 300 frames (9.4 s) with the music on, made
// once for the cases that hear it.
const SOUND_RUN& UneditedWithMusicRun()
{
    static const SOUND_RUN run = RunWithCapture("demo", 300, true);
    return run;
}

}   // namespace

// With the music off nothing sounds until the crate's contact; then its
// "crate_hit" is heard loud, and from the start inside the lamp's zone, to
// the crate's right, louder on the left.
TEST(DemoSound, TheCratesHitIsHeardAfterItsContactAndNotBefore)
{
    const SOUND_RUN& run = CrateAloneRun(1);
    ASSERT_EQ(run.exit, 0) << run.log;
    EXPECT_NE(run.log.find("sound: crate plays crate_hit\n"), std::string::npos) << run.log;
    const CAPTURE& capture = run.capture;
    ASSERT_GE(capture.Frames(), size_t(kRate));
    const size_t onset = capture.FirstAbove(0.001f);
    ASSERT_LT(onset, capture.Frames()) << "silent throughout";
    // Nothing in the first frames: the first sound is the contact's.
    EXPECT_GT(onset, size_t(kRate / 10));
    const double both = capture.Rms(onset, kWindow, 2);
    EXPECT_GT(both, 0.05);
    // The crate is ahead on the camera's right (the camera's x axis is the
    // world's -x when it looks along +z).
    EXPECT_GT(capture.Rms(onset, kWindow, 1), capture.Rms(onset, kWindow, 0));
}

// The same hit heard from inside the lamp's sound zone ("Cave") leaves a
// reverb tail after its 250 ms; from the start outside every zone it ends
// with the sound.
TEST(DemoSound, InsideTheLampsZoneTheHitLeavesAReverbTail)
{
    const SOUND_RUN& inside = CrateAloneRun(1);
    const SOUND_RUN& outside = CrateAloneRun(0);
    ASSERT_EQ(inside.exit, 0) << inside.log;
    ASSERT_EQ(outside.exit, 0) << outside.log;
    double tails[2] = {0.0, 0.0};
    const SOUND_RUN* runs[2] = {&inside, &outside};
    for (int i = 0; i < 2; ++i) {
        const CAPTURE& capture = runs[i]->capture;
        const size_t onset = capture.FirstAbove(0.001f);
        ASSERT_LT(onset + size_t(kRate), capture.Frames()) << (i == 0 ? "inside" : "outside");
        EXPECT_GT(capture.Rms(onset, kWindow, 2), 0.01) << (i == 0 ? "inside" : "outside");
        // From 300 ms after the onset, for half a second.
        tails[i] = capture.Rms(onset + size_t(kRate) * 3 / 10, size_t(kRate) / 2, 2);
    }
    EXPECT_GT(tails[0], 0.001);
    EXPECT_LT(tails[1], 0.0001);
}

// With the music on, the main script's "demo_loop" is heard from the first
// frames of the level (its first half second).
TEST(DemoSound, TheMusicLoopIsHeardFromTheFirstFrames)
{
    const SOUND_RUN& run = UneditedWithMusicRun();
    ASSERT_EQ(run.exit, 0) << run.log;
    EXPECT_NE(run.log.find("sound: music \"demo_loop\"\n"), std::string::npos) << run.log;
    ASSERT_GE(run.capture.Frames(), size_t(kRate) / 2);
    EXPECT_GT(run.capture.Rms(0, size_t(kRate) / 2, 2), 0.01);
}

namespace {

// The RMS of each 50 ms window of both channels.
std::vector<double> Levels(const CAPTURE& capture)
{
    std::vector<double> levels;
    for (size_t from = 0; from + size_t(kWindow) <= capture.Frames(); from += size_t(kWindow))
        levels.push_back(capture.Rms(from, size_t(kWindow), 2));
    return levels;
}

// The windows from `from` on whose level rises by more than `rise` over
// the window before: the onsets of sounds over what plays throughout.
std::vector<size_t> Onsets(const std::vector<double>& levels, double rise, size_t from = 1)
{
    std::vector<size_t> onsets;
    for (size_t i = from < 1 ? 1 : from; i < levels.size(); ++i)
        if (levels[i] > levels[i - 1] + rise)
            onsets.push_back(i);
    return onsets;
}

size_t LineOf(const std::string& log, const std::string& text)
{
    const size_t at = log.find(text);
    return at == std::string::npos ? std::string::npos : size_t(std::count(log.begin(), log.begin() + long(at), '\n'));
}

}   // namespace

// The unedited demo heard for 300 frames (9.4 s) with the music on: over
// the music loop's steady level, the gun's bullets hitting the crate at the
// start ("crate_hit"), then the soldiers' shots at the walker
// ("pistol_shot"), each an onset well above the loop.
TEST(DemoSound, TheDemoHearsTheCratesHitAndTheShotsOverTheMusic)
{
    const SOUND_RUN& run = UneditedWithMusicRun();
    ASSERT_EQ(run.exit, 0) << run.log;
    const size_t hit = LineOf(run.log, "sound: crate plays crate_hit\n");
    const size_t shot = LineOf(run.log, "plays pistol_shot\n");
    ASSERT_NE(hit, std::string::npos) << run.log;
    ASSERT_NE(shot, std::string::npos) << run.log;
    EXPECT_LT(hit, shot);
    const std::vector<double> levels = Levels(run.capture);
    ASSERT_GE(levels.size(), size_t(180));
    // The loop alone: the median window (most hold the loop and nothing else).
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double music = sorted[sorted.size() / 2];
    EXPECT_GT(music, 0.02) << "the music loop";
    const std::vector<size_t> onsets = Onsets(levels, 0.3 * music);
    ASSERT_FALSE(onsets.empty());
    // The hit within the first half second, half as loud again as the loop.
    EXPECT_LT(onsets.front(), size_t(10));
    EXPECT_GT(levels[onsets.front()], 1.5 * music);
    // Then the soldiers' shots, each twice the loop's level: at least two,
    // a quarter of a second or more apart.
    std::vector<size_t> shots;
    for (size_t i : onsets)
        if (i > 20 && levels[i] > 2.0 * music && (shots.empty() || i >= shots.back() + 5))
            shots.push_back(i);
    EXPECT_GE(shots.size(), size_t(2));
}

// The crate breaks once its health is gone: with 20 points in place of its
// 1000 (75 % of them once the main script has set its health), the gun's
// second bullet breaks it; "crate_break" is heard after the hits, and its
// crash lasts beyond them.
TEST(DemoSound, TheCrateBreaksWhenItsHealthIsGoneAndIsHeard)
{
    std::string crate = DemoText("demo_crate.cls");
    Replace(crate, "main { hp = 1000 }", "main { hp = 20 }");
    const SOUND_RUN run = RunWithCapture("break", 64, false, {{"demo_crate.cls", crate}});
    ASSERT_EQ(run.exit, 0) << run.log;
    const size_t breaks = LineOf(run.log, "crate: breaks\n");
    const size_t heard = LineOf(run.log, "sound: crate plays crate_break\n");
    ASSERT_NE(breaks, std::string::npos) << run.log;
    ASSERT_NE(heard, std::string::npos) << run.log;
    EXPECT_LT(breaks, heard);
    const CAPTURE& capture = run.capture;
    const size_t onset = capture.FirstAbove(0.001f);
    ASSERT_LT(onset, capture.Frames()) << "silent throughout";
    // The hit lasts 250 ms; the crash goes on well after.
    EXPECT_GT(capture.Rms(onset + size_t(kRate) * 4 / 10, size_t(kWindow), 2), 0.01);
}

namespace {

// The music loop's level: the median window (most hold the loop and
// nothing else).
double MusicLevel(const std::vector<double>& levels)
{
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
}

// The window of the play-input's frame `frame` (frame 1 starts at 0 s, each
// 1/32 s).
size_t WindowOfFrame(int frame) { return size_t(frame - 1) * size_t(kRate) / 32 / size_t(kWindow); }

}   // namespace

// The demo heard for 47 s with the music on, unedited but for the spawned
// soldiers, who are left idle (they would kill the walker by 27 s, and the
// level's restart would put the crate back before the fire breaks it); the
// walker firing
// three rounds into the air at frames 60, 64 and 68 (its pistol's own
// shot, 125 ms apart: outside the repeat window of the same sound). Over
// the loop: the crate's hit by the gun's bullets in the first half second;
// a rise half as loud again as the loop within 150 ms of each of the
// walker's shots; and once the fire has taken the crate's health (after about 45
// s) its break, the one sound of the run that stays half as loud again as
// the loop for 300 ms (a shot or a hit is back near the loop within 100
// ms).
TEST(DemoSound, TheDemoWithIdleSoldiersHoldsTheWalkersShotsTheCratesHitAndItsBreak)
{
    const int shots[] = {60, 64, 68};
    std::string input = "45 mouse move 0 -1\n50 mouse move 0 -20\n";
    for (int frame : shots)
        input += std::to_string(frame) + " mouse button 0 down\n" + std::to_string(frame + 1) + " mouse button 0 up\n";
    const std::string idle = tvxtest::ReadTextFile(fs::path(tvxtest::SourceDir()) / "tests" / "torvexion" / "fixtures" /
                                                   "planted" / "soldiers_idle.cls");
    const SOUND_RUN run = RunWithCapture("unedited", 1500, true, {{"demo_soldier.cls", idle}}, input);
    ASSERT_EQ(run.exit, 0) << run.log;
    size_t heard = 0;
    for (size_t at = run.log.find("sound: walkerdemo_pistol plays pistol_shot\n"); at != std::string::npos;
         at = run.log.find("sound: walkerdemo_pistol plays pistol_shot\n", at + 1))
        ++heard;
    EXPECT_EQ(heard, std::size(shots)) << run.log;
    const size_t breaks = LineOf(run.log, "crate: breaks\n");
    ASSERT_NE(breaks, std::string::npos) << run.log;
    EXPECT_EQ(LineOf(run.log, "sound: crate plays crate_break\n"), breaks + 1);

    const std::vector<double> levels = Levels(run.capture);
    ASSERT_GE(levels.size(), size_t(900));
    const double music = MusicLevel(levels);
    EXPECT_GT(music, 0.02) << "the music loop";
    // The crate's hit.
    EXPECT_GT(*std::max_element(levels.begin(), levels.begin() + 10), 1.5 * music);
    // The walker's shots: each rises half as loud again as the loop, where
    // the loop alone a second later does not.
    const auto peak = [&levels](int frame) {
        const size_t from = WindowOfFrame(frame);
        return *std::max_element(levels.begin() + long(from), levels.begin() + long(from + 3));
    };
    for (int frame : shots)
        EXPECT_GT(peak(frame), 1.5 * music) << "the shot at frame " << frame;
    EXPECT_LT(peak(shots[2] + 32), 1.5 * music) << "the loop alone";
    // The break: the first run of six windows above the loop's level by
    // half, after the walker's shots.
    size_t crash = levels.size();
    for (size_t i = 0; i + 6 <= levels.size() && crash == levels.size(); ++i)
        if (std::all_of(levels.begin() + long(i), levels.begin() + long(i + 6),
                        [&](double level) { return level > 1.6 * music; }))
            crash = i;
    ASSERT_LT(crash, levels.size()) << "no sound lasts 300 ms";
    EXPECT_GT(crash, WindowOfFrame(shots[2]));
}

namespace {

size_t CountOf(const std::string& log, const std::string& line)
{
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    return count;
}

}   // namespace

// The walker's footsteps: its run and walk loops mark each footfall with
// the animation event "step_l" or "step_r", on which its class's rules play
// "footstep" at that foot. The demo, its soldiers idle and the music off,
// heard with the walker running from frame 48 (1.5 s) for 2 s, and heard
// again with it left standing. Running, the loop wraps and steps all
// through the run: at least four footsteps, each an onset well above the
// quiet between them, half a stride (0.5 s, 10 windows) after the one
// before within 0.1 s, where the standing run is quiet; standing, the
// walker plays none, and from then on only the guard's steps on its round
// sound (its rules play them as the walker's, and its walk loop steps all
// the way), far off and under half the walker's quietest footstep.
TEST(DemoSound, TheWalkerIsHeardSteppingAndNotStanding)
{
    const std::string idle = tvxtest::ReadTextFile(fs::path(tvxtest::SourceDir()) / "tests" / "torvexion" / "fixtures" /
                                                   "planted" / "soldiers_idle.cls");
    const int walkFrom = 48;
    const SOUND_RUN running = RunWithCapture("steps", 112, false, {{"demo_soldier.cls", idle}},
                                             std::to_string(walkFrom) + " key W down\n112 key W up\n");
    const SOUND_RUN standing = RunWithCapture("standing", 112, false, {{"demo_soldier.cls", idle}});
    ASSERT_EQ(running.exit, 0) << running.log;
    ASSERT_EQ(standing.exit, 0) << standing.log;
    const std::string step = "sound: walker plays footstep\n";
    EXPECT_GE(CountOf(running.log, step), size_t(4)) << running.log;
    EXPECT_EQ(CountOf(standing.log, step), size_t(0)) << standing.log;
    // The guard, setting out on its round, steps as the walker does.
    EXPECT_GE(CountOf(standing.log, "sound: guard plays footstep\n"), size_t(2)) << standing.log;

    const std::vector<double> walked = Levels(running.capture);
    const std::vector<double> stood = Levels(standing.capture);
    const size_t from = WindowOfFrame(walkFrom);
    ASSERT_GE(walked.size(), from + 40);
    ASSERT_GE(stood.size(), from + 40);
    std::vector<size_t> steps;
    // Onsets a quarter stride apart or less are one footstep.
    for (size_t i : Onsets(walked, 0.05, from))
        if (steps.empty() || i > steps.back() + 5)
            steps.push_back(i);
    ASSERT_GE(steps.size(), size_t(4)) << "the footsteps all through the run";
    for (size_t k = 0; k < steps.size(); ++k) {
        const size_t i = steps[k];
        EXPECT_GT(walked[i], 0.05) << "the footstep at window " << i;
        EXPECT_LT(stood[i], 0.2 * walked[i]) << "standing, at window " << i;
        if (k > 0) {
            EXPECT_NEAR(double(i - steps[k - 1]), 10.0, 2.0)
                << "the footstep at window " << i << " after the one before";
        }
    }
    double quietest = 1.0;
    for (size_t i : steps)
        quietest = std::min(quietest, walked[i]);
    EXPECT_LT(*std::max_element(stood.begin() + long(from), stood.end()), 0.5 * quietest)
        << "standing, only the guard's far-off steps are heard";
}
