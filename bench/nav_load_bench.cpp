// Loading navigation data: 5,000 waypoints in 20 nav systems (each a row
// of 250 waypoints linked both ways, a custom edge every tenth) read into
// the navigation manager as a level start reads it, from the binary block
// and from the text of its "Navigation" section (parsed, then loaded),
// microseconds per load. The block's aim: at most a fifth of the text's
// time.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_waypoint_path.h"
#include "engine/ps/ps_section.h"

namespace {

class HOST final : public navAI_HOST {
public:
    navMANAGER* GetNavManager() const override { return manager; }
    navMANAGER* manager = nullptr;
};

constexpr int kSystems = 20;
constexpr int kPerSystem = 250;

struct DATA {
    dsVECTOR<uint8_t> block;
    dsSTRING text;
};

// The navigation written once, as a block and as text.
const DATA& Data()
{
    static const DATA data = [] {
        DATA d;
        navMANAGER manager;
        HOST host;
        host.manager = &manager;
        navSetAiHost(&host);
        manager.Reset();
        for (int s = 0; s < kSystems; ++s) {
            navSYSTEM* system = manager.AddSystem(dsStrFormat("ns%d", s).CStr());
            navGRAPH& graph = system->Graph();
            int32_t prev = -1;
            for (int i = 0; i < kPerSystem; ++i) {
                navNODE node{dsStrFormat("wp_%d_%d", s, i)};
                node.SetMatrixAtCenter({float(i), 0.0f, float(s) * 3.0f});
                node.flags = navNODE_ACTIVE;
                const int32_t id = manager.AddWaypoint(node);
                const int32_t local = graph.AddNode(uint16_t(id));
                if (prev >= 0) {
                    navEDGE* e = graph.AddEdge(prev, local, 0);
                    if (i % 10 == 0) {
                        e->data = new navEDGE_DATA;
                        e->data->lenMul = 1.5f;
                    } else {
                        graph.AddEdge(local, prev, 0);
                    }
                }
                prev = local;
            }
            navRefreshLinks(graph);
            system->UpdateBounds();
        }
        manager.SaveWaypointsBlock(d.block);
        psSECTION root;
        root.Create();
        manager.SaveWaypointsText(root);
        d.text = root.ToText();
        navSetAiHost(nullptr);
        return d;
    }();
    return data;
}

void Load(benchmark::State& state, bool block)
{
    const DATA& data = Data();
    navMANAGER manager;
    HOST host;
    host.manager = &manager;
    navSetAiHost(&host);
    const dsVECTOR<uint8_t> none;
    const dsSTRING noText;
    for (auto _ : state) {
        manager.Reset();
        const bool ok =
            block ? manager.LoadSceneWaypoints(data.block, noText) : manager.LoadSceneWaypoints(none, data.text);
        if (!ok || manager.WaypointCount() != kSystems * kPerSystem + 2) {
            state.SkipWithError("the navigation did not load whole");
            break;
        }
        benchmark::DoNotOptimize(manager.SystemCount());
    }
    navSetAiHost(nullptr);
    state.counters["bytes"] = double(block ? data.block.Count() : data.text.Length());
}

void BM_NavLoadBlock(benchmark::State& state) { Load(state, true); }
void BM_NavLoadText(benchmark::State& state) { Load(state, false); }

}   // namespace

BENCHMARK(BM_NavLoadBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NavLoadText)->Unit(benchmark::kMicrosecond);
