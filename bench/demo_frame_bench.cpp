// The demo level's frame as the game program draws it at 1280 x 720, on
// the OpenGL device (headless: llvmpipe where no GPU driver is there, as on
// CI) and on the null device. Each figure is a difference of two whole runs
// of the program, -frames 20 and -frames 220, over the 200 frames between
// them, so start-up and the level's load fall out. The runs get a home
// folder of their own whose configuration asks for the size and skips the
// first-run detection. Beside them (d3d9_frame_bench.cpp) the clear and
// present of an empty frame of that size.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/game_home.h"
#include "tests/support/run_program.h"

namespace {

constexpr int kFirst = 20, kLast = 220;

void DemoFrame(benchmark::State& state, const char* video)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("tvx_demo_frame_bench_" + std::to_string(getpid()));
    std::vector<std::string> environment = tvxtest::GameHomeEnvironment(root, 1280, 720);
    environment.push_back(video);
    auto run = [&](int frames) {
        const auto start = std::chrono::steady_clock::now();
        const int exit =
            tvxtest::RunProgram(TVX_TORVEXION, {"-frames", std::to_string(frames)}, root / "run.log", environment);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        return exit == 0 ? took.count() : -1.0;
    };
    for (auto _ : state) {
        const double first = run(kFirst), last = run(kLast);
        if (first < 0 || last < 0) {
            state.SkipWithError(("the game did not run: " + tvxtest::ReadTextFile(root / "run.log")).c_str());
            break;
        }
        state.SetIterationTime((last - first) / (kLast - kFirst));
    }
    std::filesystem::remove_all(root);
}

void BM_DemoFrameOpenGl(benchmark::State& state) { DemoFrame(state, "TVX_VIDEO=gl"); }
BENCHMARK(BM_DemoFrameOpenGl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_DemoFrameNull(benchmark::State& state) { DemoFrame(state, "TVX_VIDEO=null"); }
BENCHMARK(BM_DemoFrameNull)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}   // namespace
