// Navigation upkeep: the manager's Update over a 40 x 50 lattice of
// waypoints (navLATTICE) with all 2,000 queued for autolinking and 20
// obstacles, one of which moves before every fourth update (taken back,
// then declared again at its new place), microseconds per update. The work
// budget bounds each update: a step does one kind of work (a removed
// obstacle, the pending ones, measured ones, or one budget of autolinking).
// "work" is the most work units an update reached (the budget is 110; one
// node's linking may pass it once).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_string.h"
#include "engine/nav/nav_lattice.h"
#include "engine/obj/obj_scene.h"

namespace {

// The lattice as the AI host, its obstacles boxes per instance.
class UPKEEP_LATTICE final : public navLATTICE {
public:
    bool GetBlockerBox(objINSTANCE* instance, m3dOBOX& out) const override
    {
        for (size_t i = 0; i < instances.size(); ++i)
            if (instances[i] == instance) {
                out = boxes[i];
                return true;
            }
        return false;
    }
    std::vector<objINSTANCE*> instances;
    std::vector<m3dOBOX> boxes;
};

m3dOBOX BoxAt(float x, float z)
{
    m3dOBOX box;
    box.Set({x - 0.6f, -0.5f, z - 0.6f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1.2f, 1.5f, 1.2f});
    return box;
}

void BM_NavUpkeepUpdate(benchmark::State& state)
{
    UPKEEP_LATTICE lattice;
    dsSTRING error;
    if (!lattice.Build(40, 50, error)) {
        state.SkipWithError(error.CStr());
        return;
    }
    navMANAGER& manager = *lattice.GetNavManager();
    manager.GetSystem(navLATTICE_SYSTEM)->UpdateBounds();
    objSCENE scene;
    objTEMPLATE* tpl = scene.AllocTemplate();
    std::vector<entENTITY*> entities;
    for (int i = 0; i < 20; ++i) {
        objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
        auto* entity = new entENTITY();
        entity->SetInstance(instance);
        entities.push_back(entity);
        lattice.instances.push_back(instance);
        lattice.boxes.push_back(BoxAt(float(2 * i % 40), float(i * 2 % 50)));
        manager.AddBlocker(entity);
    }
    manager.initialScanDone = 1;
    int32_t peak = 0, step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (manager.GetAutolinkQueue().IsEmpty())
            for (int32_t i = 0; i < lattice.NodeCount(); ++i)
                manager.QueueAutolink(navLATTICE::WaypointId(i));
        // Every fourth update an obstacle moves: its removal, its measuring
        // and its marking take one update each, autolinking the fourth.
        if (step % 4 == 0) {
            const size_t k = size_t(step / 4 % 20);
            manager.RemoveBlocker(lattice.instances[k]);
            lattice.boxes[k] = BoxAt(float((step * 7) % 40), float((step * 11) % 50));
            manager.AddBlocker(entities[k]);
        }
        ++step;
        state.ResumeTiming();
        manager.peakWork = 0;
        manager.Update();
        if (manager.peakWork > peak)
            peak = manager.peakWork;
    }
    state.counters["work"] = double(peak);
    for (entENTITY* e : entities) {
        e->SetInstance(nullptr);
        delete e;
    }
}
BENCHMARK(BM_NavUpkeepUpdate)->Unit(benchmark::kMicrosecond);

}   // namespace
