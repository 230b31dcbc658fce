// The body's per-frame work.
//
// BM_FloorWalkUpdate: 100 walking characters' floor states. Each character
// has its own body record and a floor state walking towards a target far
// ahead, bound to one animation set that holds the walk set's names; one
// benchmark iteration is one frame (1/30 s) of all 100. The floor state
// measures the heading, keeps its direction class, chooses the walk
// animation and raises its properties. No library does this work: the
// figure stands alone.
//
// BM_BodyUpdate: the whole body update of 100 characters, each a "body_fsm"
// property with its body (an "anim_simple" animation part and a
// "cs_move_2_goal" mover) and a machine of six states of the "human"
// registry, walking on the floor: per frame a move order and a push, then
// the property's body update (the machine, the face, the mover, the frame's
// properties, the per-frame reset). The figure stands beside the 5 ms a
// frame of the game may give all characters' bodies ("frame_share": the
// share of it).
//
// BM_BodyEventDispatch and BM_BodyEventFunctions: the events a floor state
// takes in a frame (its own, those of the base and of every body state),
// delivered through the class event maps by a sender that holds the state
// as fsmSTATE* (each event id kept with its number, as senders keep them),
// beside the same handlers called through a std::unordered_multimap of
// std::function keyed by the event's name. The multimap holds every handler
// of the floor's class, as its class table does, the frame's called
// directly. The event names are interned once, in one order, before any
// benchmark runs: the multimap's keys are their addresses, so its buckets
// are laid out alike whichever benchmark ran first (the process's address
// layout still moves them between runs: the multimap's time varies most
// from one process to the next). Callgrind counts about 320 instructions a
// frame against 520: the table's side is bound by its eleven calls and
// returns, one per handled event (the unknown event makes none), the
// multimap's runs its hashing and walks beside its calls. A ratio is read
// beside its run's load and over several processes.
// BM_BodyEventDirectCalls calls the same handlers by name, one after the
// other: the handlers' own work, which every form of delivery adds to.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_floor.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/ds/ds_ref.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_desc.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

constexpr int kCharacters = 100;
constexpr float kFrame = 1.0f / 30.0f;

struct CHARACTER {
    bfsmBODY_DATA data;
    bfsmFLOOR floor;
};

void BM_FloorWalkUpdate(benchmark::State& state)
{
    objBODY_SET set;
    for (const char* name : {"WALK", "BACK_WALK", "STRAFE_WALK_LEFT", "STRAFE_WALK_RIGHT", "STOP_WALK"})
        set.AddSequence(name, 0.0f, 10.0f);
    bfsmFLOOR_MAIN_DESC desc;
    ctrlCONTEXT context;
    std::vector<std::unique_ptr<CHARACTER>> characters;
    for (int i = 0; i < kCharacters; ++i) {
        auto character = std::make_unique<CHARACTER>();
        character->floor.SetDescription(&desc);
        character->floor.SetContext(&context);
        character->floor.SetBodyData(&character->data);
        character->data.states.tool = dsSTRID("ASSAULT_RIFLE");
        character->data.move.position = m3dV{float(i), 0.0f, 0.0f};
        character->data.states.moveTarget = m3dV{float(i) + 0.5f * float(i % 7), 0.0f, 1.0e6f};
        character->floor.BindAnimations(set);
        character->floor.Enter();
        character->floor.SetMoveMode(bfsmFLOOR_WALK);
        characters.push_back(std::move(character));
    }
    for (auto _ : state) {
        for (auto& character : characters) {
            character->floor.Update(kFrame);
            character->floor.Poll();
        }
        context.GetPendingFlags().ClearAll();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_FloorWalkUpdate)->Unit(benchmark::kMicrosecond);

const char kMachine[] = R"(nameStateFactory = "human"
states {
 UNDEF { type = "base"; onEvent { bench__walk = "walk" } }
 walk { type = "floor"; timeAiming = 0.5; properties = ["aim_2_dir"]; onEvent { bench__cover = "cover" } }
 stroll { type = "floor_idle" }
 cover { type = "base"; keepAimed = true; onEvent { bench__leave = "walk" } }
 seq { type = "multiseq"; listSeq = [ { nameSeq = "a" } ] }
 aim { type = "base"; properties = ["aim_2_dir_clamp"] }
})";

void BM_BodyUpdate(benchmark::State& run)
{
    bsmRegisterCommands();
    bfsmEnterStateRegistries();
    psPARSER parser;
    psSECTION section;
    const std::string text = kMachine;
    if (!parser.Parse(text.data(), text.data() + text.size(), section)) {
        run.SkipWithError("the machine does not parse");
        return;
    }
    dsREF_PTR<propBODY_FSM_DESC> desc(new propBODY_FSM_DESC());
    desc->parts.Set(dsSTRID("anim"), dsSTRID("main"), dsSTRID("anim_simple"));
    desc->parts.Set(dsSTRID("cs"), dsSTRID("main"), dsSTRID("cs_move_2_goal"));
    desc->SetFsmDesc(fsmLibrary().ParseDesc(section, fsmDESC_REF(), "bench_body", &bfsmHumanStateRegistry()));
    std::vector<std::unique_ptr<propBODY_FSM>> bodies;
    const dsSTRID walk("bench__walk");
    for (int i = 0; i < kCharacters; ++i) {
        auto body = std::make_unique<propBODY_FSM>();
        body->SetDesc(desc.Get());
        if (!body->Init()) {
            run.SkipWithError("a body does not start");
            return;
        }
        body->GetRoot()->HandleEventId(walk);
        body->BodyUpdate(kFrame);
        bodies.push_back(std::move(body));
    }
    bfsmMOVE_REQUEST request;
    request.orientation = m3dV{0.0f, 0.0f, 1.0f};
    m3dV push{0.0f, 0.0f, 0.1f};
    // Kept with their numbers, as senders of frequent events keep them.
    const fsmEVENT_ID moveSet = bsmGetMoveSetEventId();
    const fsmEVENT_ID applySpeed = bsmGetPhysApplySpeedEventId();
    int frame = 0;
    for (auto _ : run) {
        for (int i = 0; i < kCharacters; ++i) {
            fsmSTATE* root = bodies[size_t(i)]->GetRoot();
            request.target = m3dV{float(i), 0.0f, 100.0f + float(frame)};
            root->HandleEvent(moveSet, &request);
            root->HandleEvent(applySpeed, &push);
            bodies[size_t(i)]->BodyUpdate(kFrame);
        }
        ++frame;
        benchmark::ClobberMemory();
    }
    // Seconds per frame over the 5 ms: the elapsed time over iterations x 0.005.
    run.counters["frame_share"] =
        benchmark::Counter(double(run.iterations()) * 0.005, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    bodies.clear();
    fsmReleaseEventMaps();
}
BENCHMARK(BM_BodyUpdate)->Unit(benchmark::kMicrosecond);

// The events of a frame of a floor state with their data.
struct FRAME_EVENTS {
    bfsmMOVE_REQUEST request;
    m3dV vector{0.0f, 1.0f, 0.0f};
    std::vector<std::pair<dsSTRID, void*>> events;

    FRAME_EVENTS()
    {
        request.target = m3dV{1.0f, 0.0f, 20.0f};
        request.orientation = m3dV{0.0f, 0.0f, 1.0f};
        events = {
            {bsmGetMoveSetEventId(), &request},
            {bsmGetPhysApplySpeedEventId(), &vector},
            {bsmGetMoveFloorWalkEventId(), nullptr},
            {bsmGetAimingFullEventId(), &vector},
            {bsmGetOrientUpEventId(), &vector},
            {bsmGetMoveFloorStealthOnEventId(), nullptr},
            {bsmGetMoveFreezeRootEventId(), nullptr},
            {bsmGetMoveUnfreezeRootEventId(), nullptr},
            {bsmGetMoveFloorStealthOffEventId(), nullptr},
            {bsmGetAimingCancelAimedEventId(), nullptr},
            {dsSTRID("bench__unknown"), nullptr},
            {bsmGetPhysApplyAccelEventId(), &vector},
        };
    }
};

// The body's event ids, in their table's order (those of the run time that
// the floor handles after them).
std::vector<fsmEVENT_ID> BodyEventIds()
{
    std::vector<fsmEVENT_ID> ids;
#define BENCH_OWN_EVENT(group, event, Name) ids.emplace_back(bsmGet##Name##EventId());
#define BENCH_SHARED_EVENT(group, event, getter)
    BSM_EVENT_IDS(BENCH_OWN_EVENT, BENCH_SHARED_EVENT)
#undef BENCH_OWN_EVENT
#undef BENCH_SHARED_EVENT
    for (fsmEVENT_ID id :
         {fsmGetChangeApplyEventId(), fsmGetSyncUpdateEventId(), fsmGetClientStartEventId(), fsmGetClientStopEventId()})
        ids.push_back(id);
    ids.emplace_back(dsSTRID("bench__unknown"));
    return ids;
}

// Every name interned before the first benchmark, in one order.
[[maybe_unused]] const size_t gBodyEventCount = BodyEventIds().size();

void BM_BodyEventDispatch(benchmark::State& run)
{
    const bfsmFLOOR_MAIN_DESC desc;
    bfsmBODY_DATA data;
    bfsmFLOOR state;
    state.SetDescription(&desc);
    state.SetBodyData(&data);
    state.SetMoveMode(bfsmFLOOR_WALK);
    const FRAME_EVENTS frame;
    // The ids with their numbers, kept as a sender keeps the events it sends.
    std::vector<std::pair<fsmEVENT_ID, void*>> events;
    for (const auto& [id, payload] : frame.events)
        events.emplace_back(id, payload);
    // Senders hold the state as fsmSTATE*: hidden from the optimiser, the
    // delivery is the one they make (through the state's kept view).
    fsmSTATE* receiver = &state;
    benchmark::DoNotOptimize(receiver);
    for (auto _ : run) {
        for (const auto& [id, payload] : events)
            receiver->HandleEvent(id, payload);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(data.states.flags);
    run.SetItemsProcessed(run.iterations() * int64_t(frame.events.size()));
    fsmReleaseEventMaps();
}
BENCHMARK(BM_BodyEventDispatch);

void BM_BodyEventFunctions(benchmark::State& run)
{
    bfsmBODY_DATA data;
    bfsmFLOOR state;
    state.SetBodyData(&data);
    state.SetMoveMode(bfsmFLOOR_WALK);
    using FN = std::function<void(bfsmFLOOR&, void*)>;
    std::unordered_multimap<const void*, FN> handlers;
    const auto add = [&handlers](const dsSTRID& id, FN fn) { handlers.emplace(id.GetStr(), std::move(fn)); };
    add(bsmGetMoveSetEventId(), [](bfsmFLOOR& s, void* d) { s.OnMoveSet(static_cast<bfsmMOVE_REQUEST*>(d)); });
    add(bsmGetPhysApplySpeedEventId(),
        [](bfsmFLOOR& s, void* d) { bfsmBASE_DUTIES::OnApplySpeed(s, static_cast<m3dV*>(d)); });
    add(bsmGetMoveFloorWalkEventId(), [](bfsmFLOOR& s, void*) { s.OnWalk(); });
    add(bsmGetAimingFullEventId(),
        [](bfsmFLOOR& s, void* d) { bfsmBASE_DUTIES::OnAimTarget(s, static_cast<m3dV*>(d)); });
    add(bsmGetOrientUpEventId(), [](bfsmFLOOR& s, void* d) { bfsmBASE_DUTIES::OnOrientUp(s, static_cast<m3dV*>(d)); });
    add(bsmGetMoveFloorStealthOnEventId(),
        [](bfsmFLOOR& s, void*) { bfsmBASE_DUTIES::SetFlag<bfsmBODY_STEALTH, true>(s); });
    add(bsmGetMoveFreezeRootEventId(), [](bfsmFLOOR& s, void*) { s.OnFreezeRoot(); });
    add(bsmGetMoveUnfreezeRootEventId(), [](bfsmFLOOR& s, void*) { s.OnUnfreezeRoot(); });
    add(bsmGetMoveFloorStealthOffEventId(),
        [](bfsmFLOOR& s, void*) { bfsmBASE_DUTIES::SetFlag<bfsmBODY_STEALTH, false>(s); });
    add(bsmGetAimingCancelAimedEventId(), [](bfsmFLOOR& s, void*) { s.OnCancelAimed(); });
    add(bsmGetPhysApplyAccelEventId(),
        [](bfsmFLOOR& s, void* d) { bfsmBASE_DUTIES::OnApplyAccel(s, static_cast<m3dV*>(d)); });
    // The class's other handlers, each called through its place in the class
    // table (none is in the frame): the multimap holds what the table holds.
    const fsmEVENT_MAP& map = *bfsmFLOOR_MAIN_DESC::ClassEventMap();
    const fsmHANDLER_TABLE<void>::VIEW& view = map.GetEventView();
    const auto nothing = fsmHANDLER_TABLE<void>::Nothing().call;
    for (const fsmEVENT_ID& id : BodyEventIds()) {
        const uint32_t number = id.Number();
        if (number == fsmEVENT_ID::NO_NUMBER || number >= view.size || view.places[number + 1].call == nothing ||
            handlers.count(id.GetStr()) != 0)
            continue;
        add(id.Id(), [place = view.places[number + 1]](bfsmFLOOR& s, void* d) { place.Invoke(&s, d); });
    }
    if (int(handlers.size()) != map.EventHandlerCount()) {
        run.SkipWithError("the multimap does not hold the class's handlers");
        return;
    }
    const FRAME_EVENTS frame;
    for (auto _ : run) {
        for (const auto& [id, payload] : frame.events) {
            const auto range = handlers.equal_range(id.GetStr());
            for (auto it = range.first; it != range.second; ++it)
                it->second(state, payload);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(data.states.flags);
    run.SetItemsProcessed(run.iterations() * int64_t(frame.events.size()));
    handlers.clear();
    fsmReleaseEventMaps();
}
BENCHMARK(BM_BodyEventFunctions);

void BM_BodyEventDirectCalls(benchmark::State& run)
{
    bfsmBODY_DATA data;
    bfsmFLOOR state;
    state.SetBodyData(&data);
    state.SetMoveMode(bfsmFLOOR_WALK);
    FRAME_EVENTS frame;
    for (auto _ : run) {
        state.OnMoveSet(&frame.request);
        bfsmBASE_DUTIES::OnApplySpeed(state, &frame.vector);
        state.OnWalk();
        bfsmBASE_DUTIES::OnAimTarget(state, &frame.vector);
        bfsmBASE_DUTIES::OnOrientUp(state, &frame.vector);
        bfsmBASE_DUTIES::SetFlag<bfsmBODY_STEALTH, true>(state);
        state.OnFreezeRoot();
        state.OnUnfreezeRoot();
        bfsmBASE_DUTIES::SetFlag<bfsmBODY_STEALTH, false>(state);
        state.OnCancelAimed();
        bfsmBASE_DUTIES::OnApplyAccel(state, &frame.vector);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(data.states.flags);
    run.SetItemsProcessed(run.iterations() * int64_t(frame.events.size()));
}
BENCHMARK(BM_BodyEventDirectCalls);

}   // namespace
