// The demo level's frame as the game program draws it at 1280 x 720, on
// the OpenGL device (headless: llvmpipe where no GPU driver is there, as on
// CI) and on the null device. Each figure is a difference of two whole runs
// of the program, -frames 20 and -frames 220, over the 200 frames between
// them, so start-up and the level's load fall out (an untimed run first
// fills the game's caches, so both start alike). The runs get a home
// folder of their own whose configuration asks for the size and skips the
// first-run detection, giving the settings that detection picks on a
// machine without a GPU (kFirstStartSettings, in the user's options, where
// the game reads them): the frame a player of `./dev run` sees, not the
// user defaults (ambient occlusion, edge smoothing, the best shadows).
// Beside them (d3d9_frame_bench.cpp) the clear and
// present of an empty frame of that size. The null device's frame is the
// frame's work but its pixels (the game's, state setup, constant uploads,
// target switches). Its wall time is held at the game's shortest frame
// (5 ms), so the bound of the frame's fixed work is its processor time (all
// threads, user and system, of the same difference of runs) over the
// OpenGL frame: an upper bound, as it counts the game's own update and the
// job workers' spinning too. On the OpenGL device one more run
// with -frame-profile gives each group of the frame's steps its share of
// the frame's GPU time as a counter ("share_light_buffer", ...). The
// frame measured is one with the shots' decals drawn: one run with the
// debug output on reads the decal manager's line at the quit ("decals: S
// static, D dynamic, ...") into the counters "decals_static" and
// "decals_dynamic", and a level that kept no static decal (the floor's
// bullet hole) fails the benchmark rather than time a frame without them.
// Two builds compare under one load: TVX_BENCH_GAME names another build of
// the game program to run in place of this one's, and TVX_BENCH_PROFILE_LOG
// a file that keeps the profile run's output (every step's time).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/game_home.h"
#include "tests/support/run_program.h"

namespace {

constexpr int kFirst = 20, kLast = 220, kProfiled = 60;

// The game program the runs start: this build's, or TVX_BENCH_GAME.
std::string DemoFrameProgram()
{
    const char* other = std::getenv("TVX_BENCH_GAME");
    return other && *other ? std::string(other) : std::string(TVX_TORVEXION);
}

// What the first start's detection writes on a software rasteriser,
// besides the mode (anisotropic filtering off: without it the frame would
// filter with the user defaults' 4x).
constexpr const char* kFirstStartSettings = "  VIDEO_DecalQual = 2\n  VIDEO_UseSSAO = 0\n  VIDEO_UseEdgeAA = 0\n"
                                            "  VIDEO_AF_Qual = 0\n"
                                            "  VIDEO_ShadowMapQual = 1\n  VIDEO_ShadowMapRes = 2\n"
                                            "  VIDEO_SmoothShadow = 1\n  VIDEO_TextureQuality = 1\n"
                                            "  VIDEO_RenderGrass = 0\n";

// The groups of the frame profile's steps, by their names' start.
struct GROUP {
    const char* prefix;
    const char* group;
};
const GROUP kGroups[] = {
    {"shadow_", "share_shadows"},     {"view", "share_shadows"},      {"LBUF", "share_light_buffer"},
    {"lbuf_", "share_light_buffer"},  {"hdr_bright", "share_bloom"},  {"hdr_down", "share_bloom"},
    {"hdr_blur", "share_bloom"},      {"hdr_combine", "share_bloom"}, {"hdr_bloom", "share_bloom"},
    {"hdr_lum", "share_luminance"},   {"hdr_tone", "share_tone_map"}, {"fog", "share_fog"},
    {"edge_aa", "share_edge_aa"},     {"queue", "share_scene"},       {"depth", "share_scene"},
    {"scene_clear", "share_scene"},   {"sky", "share_sky"},           {"particles", "share_particles"},
    {"composite", "share_particles"}, {"pp_", "share_post"},
};

// The group of a step of the frame profile ("share_other" for the rest).
const char* StepGroup(const std::string& step)
{
    for (const GROUP& g : kGroups)
        if (step.rfind(g.prefix, 0) == 0)
            return g.group;
    return "share_other";
}

// The shares of the profile's lines ("  NAME  MEDIAN ms  SHARE %") added
// up by group; empty when the output holds no profile.
std::map<std::string, double> ProfileShares(const std::string& output)
{
    std::map<std::string, double> shares;
    std::istringstream lines(output);
    std::string line;
    bool inProfile = false;
    while (std::getline(lines, line)) {
        if (line.rfind("frame profile:", 0) == 0) {
            inProfile = true;
            for (const GROUP& g : kGroups)
                shares[g.group] += 0.0;
            shares["share_other"] += 0.0;
            continue;
        }
        const size_t ms = line.find(" ms ");
        if (!inProfile || line.rfind("  ", 0) != 0 || ms == std::string::npos)
            continue;
        // The name runs to the last word before the median.
        std::istringstream fields(line.substr(0, ms));
        std::string word, name, previous;
        while (fields >> word) {
            if (!previous.empty())
                name += (name.empty() ? "" : " ") + previous;
            previous = word;
        }
        double share = 0.0;
        if (!name.empty() && std::sscanf(line.c_str() + ms + 4, "%lf", &share) == 1)
            shares[StepGroup(name)] += share;
    }
    return shares;
}

// The counts of the decal manager's line at the quit ("decals: S static, D
// dynamic, ..."); false when the output holds no such line.
bool DecalCounts(const std::string& output, int& statics, int& dynamics)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (std::sscanf(line.c_str(), "decals: %d static, %d dynamic,", &statics, &dynamics) == 2)
            return true;
    return false;
}

// The processor time, user and system, of the children waited for so far.
double ChildrenProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What a figure of DemoFrame measures: the runs' wall time, or their
// processor time.
enum class MEASURE { WALL, PROCESSOR };

void DemoFrame(benchmark::State& state, const char* video, bool profile = false, MEASURE measure = MEASURE::WALL,
               const std::string& settings = kFirstStartSettings, bool decals = true)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("tvx_demo_frame_bench_" + std::to_string(getpid()));
    std::vector<std::string> environment = tvxtest::GameHomeEnvironment(root, 1280, 720, settings);
    environment.push_back(video);
    auto run = [&](int frames) {
        const auto start = std::chrono::steady_clock::now();
        const double processorBefore = ChildrenProcessorSeconds();
        const int exit =
            tvxtest::RunProgram(DemoFrameProgram(), {"-frames", std::to_string(frames)}, root / "run.log", environment);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const double seconds = measure == MEASURE::WALL ? took.count() : ChildrenProcessorSeconds() - processorBefore;
        return exit == 0 ? seconds : -1.0;
    };
    // The first run in a new home folder fills the game's caches there
    // (shader blobs, animation projects, collision): about a second more
    // than a later run, which counted in the first timed pair would take
    // that second off the 200 frames. One untimed run first.
    if (run(1) < 0) {
        state.SkipWithError(("the game did not run: " + tvxtest::ReadTextFile(root / "run.log")).c_str());
        std::filesystem::remove_all(root);
        return;
    }
    for (auto _ : state) {
        const double first = run(kFirst), last = run(kLast);
        if (first < 0 || last < 0) {
            state.SkipWithError(("the game did not run: " + tvxtest::ReadTextFile(root / "run.log")).c_str());
            break;
        }
        state.SetIterationTime((last - first) / (kLast - kFirst));
    }
    if (decals && !state.error_occurred()) {
        // The same level with the debug output on: the decals it kept.
        std::vector<std::string> debug = environment;
        debug.push_back("TVX_DEBUG_OUTPUT=1");
        const std::filesystem::path log = root / "decals.log";
        int statics = 0, dynamics = 0;
        if (tvxtest::RunProgram(DemoFrameProgram(), {"-frames", std::to_string(kFirst)}, log, debug) != 0 ||
            !DecalCounts(tvxtest::ReadTextFile(log), statics, dynamics) || statics < 1)
            state.SkipWithError(("the level kept no static decal: " + tvxtest::ReadTextFile(log)).c_str());
        state.counters["decals_static"] = statics;
        state.counters["decals_dynamic"] = dynamics;
    }
    if (profile && !state.error_occurred()) {
        const std::filesystem::path log = root / "profile.log";
        if (tvxtest::RunProgram(DemoFrameProgram(), {"-frame-profile", std::to_string(kProfiled)}, log, environment) ==
            0)
            for (const auto& [group, share] : ProfileShares(tvxtest::ReadTextFile(log)))
                state.counters[group] = share;
        std::error_code ignored;
        if (const char* keep = std::getenv("TVX_BENCH_PROFILE_LOG"); keep && *keep)
            std::filesystem::copy_file(log, keep, std::filesystem::copy_options::overwrite_existing, ignored);
    }
    std::filesystem::remove_all(root);
}

void BM_DemoFrameOpenGl(benchmark::State& state) { DemoFrame(state, "TVX_VIDEO=gl", true); }
BENCHMARK(BM_DemoFrameOpenGl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same with the level's grass drawn (the player's choice in the
// options; the first start on a software rasteriser turns it off).
void BM_DemoFrameOpenGlGrass(benchmark::State& state)
{
    std::string settings = kFirstStartSettings;
    const std::string off = "VIDEO_RenderGrass = 0";
    settings.replace(settings.find(off), off.size(), "VIDEO_RenderGrass = 1");
    DemoFrame(state, "TVX_VIDEO=gl", false, MEASURE::WALL, settings);
}
BENCHMARK(BM_DemoFrameOpenGlGrass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same with the decal feature off (decal quality 0): beside the frame
// above, what drawing the shots' decals costs.
void BM_DemoFrameOpenGlNoDecals(benchmark::State& state)
{
    std::string settings = kFirstStartSettings;
    const std::string on = "VIDEO_DecalQual = 2";
    settings.replace(settings.find(on), on.size(), "VIDEO_DecalQual = 0");
    DemoFrame(state, "TVX_VIDEO=gl", false, MEASURE::WALL, settings, false);
}
BENCHMARK(BM_DemoFrameOpenGlNoDecals)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_DemoFrameNull(benchmark::State& state) { DemoFrame(state, "TVX_VIDEO=null"); }
BENCHMARK(BM_DemoFrameNull)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_DemoFrameNullProcessor(benchmark::State& state)
{
    DemoFrame(state, "TVX_VIDEO=null", false, MEASURE::PROCESSOR);
}
BENCHMARK(BM_DemoFrameNullProcessor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}   // namespace
