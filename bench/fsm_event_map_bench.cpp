// Event delivery through a class event map beside a plain multimap of
// closures.
//
// Both deliver the same events to the same state: 50 events, each with 1
// to 3 handlers (event i has 1 + i % 3), every handler adding a number of
// its own to the state's counter. The class map is built once for the
// description class (fsmBuildClassEventMap) and reached through the
// state's HandleEvent; the baseline keeps
// std::unordered_multimap<const void*, std::function<void(void*)>> keyed by
// the event id's address and calls each closure of equal_range with the
// state. Events are delivered in a fixed pseudo-random order of 1024.
// Handlers are bound with the member function as a template argument, as
// the closures call theirs directly. An event's handlers are the three
// functions in a fixed order, so which handler comes first follows from
// how many an event has: equal_range walks past an event's closures
// before the first is called, and those branches can tell the branch
// predictor that first call's target; the class map's calls have no such
// hint in this random order.
// On a loaded machine compare the two in one run:
// --benchmark_enable_random_interleaving=true. Below them, a
// body state's delivery through its inherited maps beside closures, and
// the build of a 200-state body machine. The class maps' senders keep their
// events as fsmEVENT_ID (the name with the number that indexes the maps'
// tables), as senders of frequent events do; the closures are keyed by the
// name's address.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_floor.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/fsm/fsm_desc.h"
#include "engine/fsm/fsm_event_map.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_state.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

constexpr int kEvents = 50;
constexpr int kSequence = 1024;

class COUNTING_STATE : public fsmSTATE {
public:
    void AddOne() { counter += 1; }
    void AddTwo(void*) { counter += 2; }
    void AddThree() { counter += 3; }
    uint64_t counter = 0;
};

const std::vector<dsSTRID>& EventIds()
{
    static const std::vector<dsSTRID> ids = [] {
        std::vector<dsSTRID> made;
        for (int i = 0; i < kEvents; ++i)
            made.push_back(dsSTRID(("bench__event_" + std::to_string(i)).c_str()));
        return made;
    }();
    return ids;
}

// The ids as a sender keeps them, with their numbers.
std::vector<fsmEVENT_ID> Kept(const std::vector<dsSTRID>& names)
{
    return std::vector<fsmEVENT_ID>(names.begin(), names.end());
}

const std::vector<int>& Sequence()
{
    static const std::vector<int> sequence = [] {
        std::vector<int> made;
        uint32_t seed = 12345;
        for (int i = 0; i < kSequence; ++i) {
            seed = seed * 1664525u + 1013904223u;
            made.push_back(int((seed >> 8) % kEvents));
        }
        return made;
    }();
    return sequence;
}

fsmEVENT_MAP* gBenchMap = nullptr;

class BENCH_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap()
    {
        return fsmBuildClassEventMap(gBenchMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
            for (int i = 0; i < kEvents; ++i) {
                const dsSTRID id = EventIds()[size_t(i)];
                map.AddEventHandler(id, fsmBindEvent<COUNTING_STATE, &COUNTING_STATE::AddOne>());
                if (i % 3 >= 1)
                    map.AddEventHandler(id, fsmBindEvent<COUNTING_STATE, &COUNTING_STATE::AddTwo>());
                if (i % 3 >= 2)
                    map.AddEventHandler(id, fsmBindEvent<COUNTING_STATE, &COUNTING_STATE::AddThree>());
            }
        });
    }
};

void BM_ClassEventMap(benchmark::State& run)
{
    const BENCH_DESC desc;
    COUNTING_STATE state;
    state.SetDescription(&desc);
    const std::vector<fsmEVENT_ID> ids = Kept(EventIds());
    const std::vector<int>& sequence = Sequence();
    size_t at = 0;
    for (auto _ : run) {
        state.HandleEvent(ids[size_t(sequence[at])], nullptr);
        at = (at + 1) & (kSequence - 1);
    }
    benchmark::DoNotOptimize(state.counter);
    fsmReleaseEventMaps();
}
BENCHMARK(BM_ClassEventMap);

void BM_UnorderedMultimapOfFunctions(benchmark::State& run)
{
    std::unordered_multimap<const void*, std::function<void(void*)>> handlers;
    for (int i = 0; i < kEvents; ++i) {
        const void* key = EventIds()[size_t(i)].GetStr();
        handlers.emplace(key, [](void* s) { static_cast<COUNTING_STATE*>(s)->AddOne(); });
        if (i % 3 >= 1)
            handlers.emplace(key, [](void* s) { static_cast<COUNTING_STATE*>(s)->AddTwo(nullptr); });
        if (i % 3 >= 2)
            handlers.emplace(key, [](void* s) { static_cast<COUNTING_STATE*>(s)->AddThree(); });
    }
    COUNTING_STATE state;
    const std::vector<dsSTRID>& ids = EventIds();
    const std::vector<int>& sequence = Sequence();
    size_t at = 0;
    for (auto _ : run) {
        auto range = handlers.equal_range(ids[size_t(sequence[at])].GetStr());
        for (auto it = range.first; it != range.second; ++it)
            it->second(&state);
        at = (at + 1) & (kSequence - 1);
    }
    benchmark::DoNotOptimize(state.counter);
}
BENCHMARK(BM_UnorderedMultimapOfFunctions);

// The map alone, without reaching it through a state: what the lookup and
// the calls cost.
void BM_DirectDeliver(benchmark::State& run)
{
    const BENCH_DESC desc;
    COUNTING_STATE state;
    const fsmEVENT_MAP* map = desc.GetEventMap();
    const std::vector<fsmEVENT_ID> ids = Kept(EventIds());
    const std::vector<int>& sequence = Sequence();
    size_t at = 0;
    for (auto _ : run) {
        map->Deliver(ids[size_t(sequence[at])], &state, nullptr);
        at = (at + 1) & (kSequence - 1);
    }
    benchmark::DoNotOptimize(state.counter);
    fsmReleaseEventMaps();
}
BENCHMARK(BM_DirectDeliver);

// Delivery through an inherited body map: a floor_idle state's events
// answered at the three levels of its class tree (the floor_idle class,
// the floor classes' common map, the body states' map), each event with
// its one handler, beside the same handlers as closures.
const std::vector<dsSTRID>& BodyEvents()
{
    static const std::vector<dsSTRID> ids = {bsmGetMoveFloorWalkEventId(), bsmGetMoveStayEventId(),
                                             bsmGetAimingCancelAimedEventId(), bsmGetMoveFreezeRootEventId(),
                                             bsmGetMoveUnfreezeRootEventId()};
    return ids;
}

void BM_BodyMapDelivery(benchmark::State& run)
{
    const bfsmFLOOR_IDLE_DESC desc;
    bfsmBODY_DATA data;
    bfsmFLOOR_IDLE state;
    state.SetDescription(&desc);
    state.SetBodyData(&data);
    const std::vector<fsmEVENT_ID> ids = Kept(BodyEvents());
    const std::vector<int>& sequence = Sequence();
    size_t at = 0;
    for (auto _ : run) {
        state.HandleEvent(ids[size_t(sequence[at]) % ids.size()], nullptr);
        at = (at + 1) & (kSequence - 1);
    }
    benchmark::DoNotOptimize(data.move.motionFlags);
    fsmReleaseEventMaps();
}
BENCHMARK(BM_BodyMapDelivery);

void BM_BodyMultimapOfFunctions(benchmark::State& run)
{
    bfsmBODY_DATA data;
    bfsmFLOOR_IDLE state;
    state.SetBodyData(&data);
    std::unordered_multimap<const void*, std::function<void(bfsmFLOOR_IDLE&)>> handlers;
    const std::vector<dsSTRID>& ids = BodyEvents();
    handlers.emplace(ids[0].GetStr(), [](bfsmFLOOR_IDLE& s) { s.OnMoveRequest(nullptr); });
    handlers.emplace(ids[1].GetStr(), [](bfsmFLOOR_IDLE& s) { s.OnStay(); });
    handlers.emplace(ids[2].GetStr(), [](bfsmFLOOR_IDLE& s) { s.OnCancelAimed(); });
    handlers.emplace(ids[3].GetStr(), [](bfsmFLOOR_IDLE& s) { s.OnFreezeRoot(); });
    handlers.emplace(ids[4].GetStr(), [](bfsmFLOOR_IDLE& s) { s.OnUnfreezeRoot(); });
    const std::vector<int>& sequence = Sequence();
    size_t at = 0;
    for (auto _ : run) {
        auto range = handlers.equal_range(ids[size_t(sequence[at]) % ids.size()].GetStr());
        for (auto it = range.first; it != range.second; ++it)
            it->second(state);
        at = (at + 1) & (kSequence - 1);
    }
    benchmark::DoNotOptimize(data.move.motionFlags);
}
BENCHMARK(BM_BodyMultimapOfFunctions);

// A body machine of 200 states read from its description and built: the
// description's parse with the "human" registry, the class maps, and the
// run-time machine with one state per description state.
void BM_BodyMachineBuild(benchmark::State& run)
{
    static const bool registered = [] {
        bfsmRegisterHumanStateTypes(bfsmHumanStateRegistry());
        return true;
    }();
    (void)registered;
    static const char* const kTypes[] = {"floor", "floor_idle", "action", "timer", "anim", "attack_sync", "hit"};
    std::string text = "nameStateFactory = \"human\"; states {";
    for (int i = 0; i < 200; ++i)
        text += " s" + std::to_string(i) + " { type = \"" + kTypes[i % 7] + "\" }";
    text += " }";
    psPARSER parser;
    psSECTION section;
    if (!parser.Parse(text.data(), text.data() + text.size(), section)) {
        run.SkipWithError("the description does not parse");
        return;
    }
    for (auto _ : run) {
        const fsmDESC_REF ref = fsmLibrary().ParseDesc(section, fsmDESC_REF(), "bench_body", &bfsmHumanStateRegistry());
        const dsSHARED_PTR<fsmMACHINE> machine = ref.Instantiate();
        benchmark::DoNotOptimize(machine.Get());
    }
    fsmReleaseEventMaps();
}
BENCHMARK(BM_BodyMachineBuild);

}   // namespace
