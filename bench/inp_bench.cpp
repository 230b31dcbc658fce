// One frame's update of the input devices: six devices (the keyboard, the
// mouse and four joysticks, SDL virtual joysticks of eight axes, four hats
// and 32 buttons) over the SDL backend under the dummy video driver, with
// 200 platform events seen since the last update (100 mouse motions, 50 key
// presses and 50 releases of ten keys, so that the keyboard's buffer
// fills).
//
// BM_InputUpdate times inpINPUT::Update: for each device the previous
// values from the current ones, the flags cleared, the platform read (the
// keyboard's keys and buffered presses, the mouse's motion and buttons, each
// joystick's poll and state) and the half-axis split. Beside it,
// BM_DirectSdlRead does what a game without the layer writes: the same two
// 340-float tables per device filled straight from SDL's keyboard, relative
// mouse and joystick state. Pushing the events is not timed in either. The
// aim is under 50 µs a frame, 1 % of the 5 ms frame floor.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstring>

#include "engine/ds/ds_startup.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_input_pc.h"
#include "engine/os/os_sysinfo.h"
#include "engine/os/os_thread.h"
#include "platform/plt_input.h"
#include "platform/plt_window.h"

namespace {

constexpr int kInpBenchJoysticks = 4;
constexpr int kInpBenchDevices = 2 + kInpBenchJoysticks;
constexpr int kInpBenchEvents = 200;

// The platform, a window, the joysticks; made once for the program.
struct INP_BENCH_WORLD {
    INP_BENCH_WORLD()
    {
        osSetThreadIndex(0);
        osSetMainThreadId(osGetCurrentThreadId());
        osPlatformInit();
        dsDataRuntimeInit();
        pltInit(true);
        window = pltCreateWindow("inp_bench", 0, 0, 320, 240, WS_VISIBLE, nullptr);
        SDL_InitSubSystem(SDL_INIT_JOYSTICK);
        for (int i = 0; i < kInpBenchJoysticks; i++)
            joysticks[i] = SDL_JoystickOpen(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 8, 32, 4));
    }
    // 200 events into SDL's queue, seen by the layer's watch as they are
    // pushed; the queue is emptied after, as the window layer would.
    void PushEvents()
    {
        SDL_Event event{};
        for (int i = 0; i < kInpBenchEvents / 2; i++) {
            event = SDL_Event{};
            event.type = SDL_MOUSEMOTION;
            event.motion.xrel = 1 + i % 3;
            event.motion.yrel = -1;
            SDL_PushEvent(&event);
        }
        for (int i = 0; i < kInpBenchEvents / 4; i++) {
            event = SDL_Event{};
            for (bool down : {true, false}) {
                event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
                event.key.keysym.scancode = SDL_Scancode(SDL_SCANCODE_A + i % 10);
                SDL_PushEvent(&event);
            }
        }
        for (int i = 0; i < kInpBenchJoysticks; i++)
            SDL_JoystickSetVirtualAxis(joysticks[i], 0, int16_t(PushCount() % 2 ? 20000 : -20000));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        ++pushes;
    }
    int PushCount() const { return pushes; }

    pltWINDOW* window = nullptr;
    SDL_Joystick* joysticks[kInpBenchJoysticks] = {};
    int pushes = 0;
};

INP_BENCH_WORLD& World()
{
    static INP_BENCH_WORLD world;
    return world;
}

void BM_InputUpdate(benchmark::State& state)
{
    INP_BENCH_WORLD& world = World();
    inpINPUT_PC input(pltCreateSdlInputBackend());
    input.Init();
    input.SetWindow(world.window, true);
    if (input.GetDeviceCount() != kInpBenchDevices) {
        state.SkipWithError("the six devices were not made");
        return;
    }
    for (auto _ : state) {
        world.PushEvents();
        const auto start = std::chrono::steady_clock::now();
        input.Update();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    benchmark::DoNotOptimize(input.GetDevice(1)->GetValue(32));
}

// A device's two tables, as a game without the layer keeps them.
struct DIRECT_TABLES {
    float current[inpKEY_COUNT];
    float previous[inpKEY_COUNT];
};

void BM_DirectSdlRead(benchmark::State& state)
{
    INP_BENCH_WORLD& world = World();
    static DIRECT_TABLES tables[kInpBenchDevices];
    for (auto _ : state) {
        world.PushEvents();
        const auto start = std::chrono::steady_clock::now();
        for (DIRECT_TABLES& table : tables)
            memcpy(table.previous, table.current, sizeof table.current);
        int count = 0;
        const Uint8* keys = SDL_GetKeyboardState(&count);
        for (int i = 0; i < inpKEY_COUNT; i++)
            tables[0].current[i] = i < count && keys[i] ? 1.0f : 0.0f;
        int x = 0, y = 0;
        const Uint32 buttons = SDL_GetRelativeMouseState(&x, &y);
        for (int i = 0; i < 8; i++)
            tables[1].current[i] = buttons & (1u << i) ? 1.0f : 0.0f;
        tables[1].current[32] = float(x);
        tables[1].current[34] = float(y);
        SDL_JoystickUpdate();
        for (int j = 0; j < kInpBenchJoysticks; j++) {
            float* keysOut = tables[2 + j].current;
            for (int a = 0; a < 8; a++) {
                const float v = float(SDL_JoystickGetAxis(world.joysticks[j], a)) / 32767.0f;
                keysOut[32 + 2 * a] = v > 0 ? v : 0.0f;
                keysOut[33 + 2 * a] = v < 0 ? -v : 0.0f;
            }
            for (int h = 0; h < 4; h++) {
                const Uint8 hat = SDL_JoystickGetHat(world.joysticks[j], h);
                keysOut[48 + 4 * h] = hat & SDL_HAT_UP ? 1.0f : 0.0f;
                keysOut[49 + 4 * h] = hat & SDL_HAT_DOWN ? 1.0f : 0.0f;
                keysOut[50 + 4 * h] = hat & SDL_HAT_RIGHT ? 1.0f : 0.0f;
                keysOut[51 + 4 * h] = hat & SDL_HAT_LEFT ? 1.0f : 0.0f;
            }
            for (int b = 0; b < 32; b++)
                keysOut[b] = SDL_JoystickGetButton(world.joysticks[j], b) ? 1.0f : 0.0f;
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    benchmark::DoNotOptimize(tables[2].current[32]);
}

BENCHMARK(BM_InputUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectSdlRead)->UseManualTime()->Unit(benchmark::kMicrosecond);

}   // namespace
