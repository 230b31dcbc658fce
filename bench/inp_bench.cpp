// One frame's update of the input devices: six devices (the keyboard, the
// mouse and four joysticks, SDL virtual joysticks of eight axes, four hats
// and 32 buttons) over the SDL backend under the dummy video driver, with
// 200 platform events seen since the last update (100 mouse motions, 50 key
// presses and 50 releases of ten keys, so that the keyboard's buffer
// fills), and the game pad, unplugged, which looks for a controller.
//
// BM_InputUpdate times inpINPUT::Update: for each device the previous
// values from the current ones, the flags cleared, the platform read (the
// keyboard's keys and buffered presses, the mouse's motion and buttons, each
// joystick's poll and state) and the half-axis split. Beside it,
// BM_DirectSdlRead does what a game without the layer writes: the same two
// 340-float tables per device filled straight from SDL's keyboard, relative
// mouse and joystick state. Pushing the events is not timed in either. The
// aim is under 50 µs a frame, 1 % of the 5 ms frame floor.
//
// BM_UpdateContexts times one update of the input system with 7 active
// contexts of 200 commands each, every command with a one-key and a two-key
// chord, over 4 devices (50 commands of each context on each device), 12
// keys held on every device: the device poll, the three chord passes over
// all contexts with their key blocks and the edges. Beside it,
// BM_MultimapContexts makes the same lookups the plain way: per device a
// std::unordered_multimap from key to (context, command, chord), walked for
// each held key of each pass. Together with the device poll above the aim
// is under 50 µs a frame.
//
// BM_UpdateActions times the update of 50 lists of 10 input actions (two of
// each kind but the base, each over two of a context's 20 commands, half of
// which are held), what the game objects that read actions do once a frame
// after the input system's update; it belongs to the same 50 µs.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_startup.h"
#include "engine/input/gsi_input_system.h"
#include "engine/input/inp_action.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_input_pc.h"
#include "engine/os/os_sysinfo.h"
#include "engine/os/os_thread.h"
#include "engine/ps/ps_loader.h"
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
    // The layer adds the pad, here unplugged, after the listed devices.
    if (input.GetDeviceCount() != kInpBenchDevices + 1) {
        state.SkipWithError("the six devices and the pad were not made");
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

constexpr int kCtxContexts = 7;
constexpr int kCtxCommands = 200;
constexpr int kCtxDevices = 4;
constexpr int kCtxHeldKeys = 12;

// A device whose update holds the same keys every frame.
struct HELD_DEVICE final : inpDEVICE {
    explicit HELD_DEVICE(int index) { SetKindId(dsSTRID(("bench_device" + std::to_string(index)).c_str())); }
    void Update() override
    {
        for (const int key : held)
            SetValue(key, 1.0f);
    }
    std::vector<int> held;
};

// The chords of the contexts: for context c, device d and command k of that
// device, a one-key chord and a two-key chord of random keys.
struct CTX_CHORDS {
    CTX_CHORDS()
    {
        std::mt19937 random(124);
        std::uniform_int_distribution<int> key(0, inpKEY_COUNT - 1);
        for (auto& byDevice : chords)
            for (auto& byCommand : byDevice)
                for (KEYS& keys : byCommand)
                    keys = {key(random), key(random), key(random)};
        for (auto& keys : held)
            for (int& k : keys)
                k = key(random);
    }
    static constexpr int kPerDevice = kCtxCommands / kCtxDevices;
    // {one-key chord's key, two-key chord's keys}
    struct KEYS {
        int single, first, second;
    };
    KEYS chords[kCtxContexts][kCtxDevices][kPerDevice];
    int held[kCtxDevices][kCtxHeldKeys];
};

const CTX_CHORDS& Chords()
{
    static const CTX_CHORDS chords;
    return chords;
}

std::string CommandName(int device, int command)
{
    return "cmd_" + std::to_string(device) + "_" + std::to_string(command);
}

void BM_UpdateContexts(benchmark::State& state)
{
    World();
    const CTX_CHORDS& chords = Chords();
    if (!psLOADER::Get())
        psLoaderCreate();
    iaMANAGER::Get().Init();
    auto* input = new inpINPUT;
    for (int d = 0; d < kCtxDevices; ++d) {
        auto* device = new HELD_DEVICE(d);
        device->held.assign(chords.held[d], chords.held[d] + kCtxHeldKeys);
        input->AddDevice(device);
    }
    auto* system = new gsiINPUT_SYSTEM;
    system->InitWith(input, nullptr, "no_device_file.ps");

    // One class per device, each with a record per context.
    dsVECTOR<gsiBINDING_REF> bindings;
    std::string section;
    for (int d = 0; d < kCtxDevices; ++d) {
        auto* desc = new gsiDEVICE_DESC;
        desc->nameDriver = input->GetDevice(d)->GetKindId();
        for (int c = 0; c < kCtxContexts; ++c) {
            gsiCONTEXT_DESC& record = desc->contexts.PushDefault();
            record.name = dsSTRID(("ctx" + std::to_string(c)).c_str());
            gsiLAYOUT& layout = record.layouts.PushDefault();
            layout.name = dsSTRID("default");
            gsiLAYOUT_CMDS commands;
            for (int k = 0; k < CTX_CHORDS::kPerDevice; ++k) {
                const CTX_CHORDS::KEYS& keys = chords.chords[c][d][k];
                gsiLAYOUT_CMD command;
                command.name = dsSTRID(CommandName(d, k).c_str());
                gsiKEY_CHORD one;
                one.keys[0] = keys.single;
                one.count = 1;
                gsiKEY_CHORD two;
                two.keys[0] = keys.first;
                two.keys[1] = keys.second;
                two.count = 2;
                command.chords.Push(one);
                command.chords.Push(two);
                commands.Clear();
                commands.Push(command);
                gsiMergeLayoutCmds(layout.commands, commands);
            }
        }
        gsiBINDING_REF binding(new gsiDEVICE_BINDING);
        binding->className = ("bench_class" + std::to_string(d)).c_str();
        binding->description = dsREF_PTR<gsiDEVICE_DESC>(desc);
        binding->device = input->GetDevice(d);
        bindings.Push(binding);
        section += "bench_class" + std::to_string(d) + " = { contexts = {\n";
        for (int c = 0; c < kCtxContexts; ++c)
            section += "ctx" + std::to_string(c) + " = { layout = \"default\" }\n";
        section += "} }\n";
    }
    const psSECTION parsed = psLOADER::Get()->ParseText(dsSTRING(section.c_str()), "user", "", "bench.ps");
    std::vector<gsiCONTEXT::REF> contexts;
    for (int c = 0; c < kCtxContexts; ++c) {
        contexts.push_back(system->CreateUserContext(dsSTRID(("ctx" + std::to_string(c)).c_str()), parsed, bindings));
        contexts.back()->Activate(true);
    }
    if (contexts[0]->CmdCount() != kCtxCommands || contexts[0]->GetDeviceCount() != kCtxDevices) {
        state.SkipWithError("the contexts were not built");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        system->Update();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    int on = 0;
    for (const gsiCONTEXT::REF& context : contexts)
        for (int32_t i = 0; i < context->CmdCount(); ++i)
            on += (context->GetCmdAt(i)->state & gsiCMD_ON) != 0;
    state.counters["commands_on"] = on;
    gsiSetInputSystem(system);
    gsiDestroyInputSystem();
    iaMANAGER::Get().RemoveAll();
}

// The plain way: per device a multimap from key to the chords that hold it.
void BM_MultimapContexts(benchmark::State& state)
{
    const CTX_CHORDS& chords = Chords();
    struct CHORD {
        int context, command, size;
        int keys[2];
    };
    std::unordered_multimap<int, CHORD> byKey[kCtxDevices];
    for (int c = 0; c < kCtxContexts; ++c)
        for (int d = 0; d < kCtxDevices; ++d)
            for (int k = 0; k < CTX_CHORDS::kPerDevice; ++k) {
                const CTX_CHORDS::KEYS& keys = chords.chords[c][d][k];
                const int command = d * CTX_CHORDS::kPerDevice + k;
                byKey[d].emplace(keys.single, CHORD{c, command, 1, {keys.single, -1}});
                byKey[d].emplace(keys.first, CHORD{c, command, 2, {keys.first, keys.second}});
                byKey[d].emplace(keys.second, CHORD{c, command, 2, {keys.first, keys.second}});
            }
    static DIRECT_TABLES tables[kCtxDevices];
    static uint32_t commandState[kCtxContexts][kCtxCommands];
    static bool blocked[kCtxDevices][inpKEY_COUNT];
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int d = 0; d < kCtxDevices; ++d) {
            memcpy(tables[d].previous, tables[d].current, sizeof tables[d].current);
            memset(tables[d].current, 0, sizeof tables[d].current);
            for (const int key : chords.held[d])
                tables[d].current[key] = 1.0f;
        }
        memset(blocked, 0, sizeof blocked);
        for (auto& byContext : commandState)
            for (uint32_t& word : byContext)
                word = (word & gsiCMD_ON) ? gsiCMD_WAS_ON : 0u;
        for (int size = 2; size >= 1; --size)
            for (int c = 0; c < kCtxContexts; ++c)
                for (int d = 0; d < kCtxDevices; ++d) {
                    const DIRECT_TABLES& table = tables[d];
                    for (const int key : chords.held[d]) {
                        if (blocked[d][key])
                            continue;
                        const auto range = byKey[d].equal_range(key);
                        for (auto it = range.first; it != range.second; ++it) {
                            const CHORD& chord = it->second;
                            uint32_t& word = commandState[chord.context][chord.command];
                            if (chord.context != c || chord.size != size || (word & gsiCMD_ON))
                                continue;
                            bool down = true;
                            bool was = true;
                            for (int i = 0; i < size; ++i) {
                                down = down && table.current[chord.keys[i]] > 0.0f && !blocked[d][chord.keys[i]];
                                was = was && table.previous[chord.keys[i]] > 0.0f;
                            }
                            if (!down)
                                continue;
                            word |= gsiCMD_ON | (was ? 0u : gsiCMD_JUST_ON);
                            for (int i = 0; i < size; ++i)
                                blocked[d][chord.keys[i]] = true;
                        }
                    }
                }
        for (auto& byContext : commandState)
            for (uint32_t& word : byContext)
                if ((word & gsiCMD_WAS_ON) && !(word & gsiCMD_ON))
                    word |= gsiCMD_JUST_OFF;
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    int on = 0;
    for (const auto& byContext : commandState)
        for (const uint32_t word : byContext)
            on += (word & gsiCMD_ON) != 0;
    state.counters["commands_on"] = on;
}

void BM_UpdateActions(benchmark::State& state)
{
    constexpr int kLists = 50;
    constexpr int kCommands = 20;
    if (!psLOADER::Get())
        psLoaderCreate();
    inpRegisterInputActions();
    gsiCONTEXT context;
    for (int i = 0; i < kCommands; ++i) {
        gsiCOMMAND* command = context.AddCmd(dsSTRID(("cmd" + std::to_string(i)).c_str()));
        command->state = i % 2 ? uint32_t{gsiCMD_ON} : 0u;
        command->value = i % 2 ? 1.0f : 0.0f;
    }
    const gsiCONTEXT::REF handle = gsiCONTEXT::REF::Wrap(&context, dsREF_BORROWED);
    static const char* const kKinds[] = {"inp_action_simple", "inp_action_power", "inp_action_doubletap",
                                         "inp_action_delay", "inp_action_active"};
    std::string text;
    for (int a = 0; a < 10; ++a) {
        text += "action" + std::to_string(a) + " = {\n  type = \"" + kKinds[a % 5] + "\"\n  cmdNameList = [ \"cmd" +
                std::to_string(a * 2 % kCommands) + "\" \"cmd" + std::to_string((a * 2 + 1) % kCommands) +
                "\" ]\n  nameCmd1 = \"tap\"\n  nameCmd2 = \"hold\"\n}\n";
    }
    const psSECTION parsed = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "actions", "", "bench.ps");
    inpACTION_DESC_LIST descs;
    inpReadActionDescs(parsed, descs);
    std::vector<inpACTION_LIST*> lists;
    for (int l = 0; l < kLists; ++l)
        lists.push_back(inpCreateActions(descs, handle));
    if (descs.Count() != 10 || lists[0]->Count() != 10) {
        state.SkipWithError("the actions were not built");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (inpACTION_LIST* list : lists)
            list->Update(0.016f);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    const dsSTRID held("cmd1");
    int on = 0;
    for (inpACTION_LIST* list : lists) {
        on += list->IsActionOn(dsSTRID("action0"), &held, 1);
        delete list;
    }
    state.counters["simple_on"] = on;
    inpUnregisterInputActions();
}

BENCHMARK(BM_InputUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectSdlRead)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateContexts)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MultimapContexts)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateActions)->UseManualTime()->Unit(benchmark::kMicrosecond);

}   // namespace
