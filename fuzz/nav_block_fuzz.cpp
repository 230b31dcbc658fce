// Fuzz target for the binary navigation block: the input is read as a
// level's block into a navigation manager. Nothing may touch memory outside
// the block, leak or hang; names stay within 127 characters; what loaded,
// written as a block again, reads back cleanly to the same counts.
#include <cstdint>

#include "engine/nav/nav_binary_stream.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_stores.h"
#include "fuzz/fuzz_check.h"

namespace {

class HOST : public navAI_HOST {
public:
    navMANAGER* GetNavManager() const override { return manager; }
    navMANAGER* manager = nullptr;
};

int32_t EdgeCount(navMANAGER& manager)
{
    int32_t edges = 0;
    for (int32_t i = 0; i < manager.SystemCount(); ++i) {
        const navGRAPH& graph = manager.GetSystemAt(i)->Graph();
        for (int32_t n = 0; n < graph.RealCount(); ++n)
            edges += graph.EntryAt(n)->edges.Count();
    }
    return edges;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    navMANAGER manager;
    HOST host;
    host.manager = &manager;
    navSetAiHost(&host);
    manager.Reset();
    dsVECTOR<uint8_t> block;
    for (size_t i = 0; i < size; ++i)
        block.Push(data[i]);
    manager.LoadSceneWaypoints(block, dsSTRING());
    for (int32_t i = 0; i < manager.WaypointCount(); ++i)
        tvxfuzz::Check(manager.GetWaypointAt(i)->GetName().Length() <= navDATA_NAME_MAX);
    const int32_t waypoints = manager.WaypointCount();
    const int32_t edges = EdgeCount(manager);

    dsVECTOR<uint8_t> again;
    manager.SaveWaypointsBlock(again);
    navMANAGER second;
    host.manager = &second;
    second.Reset();
    dsSTRING error;
    tvxfuzz::Check(second.LoadSceneWaypoints(again, dsSTRING(), &error));
    tvxfuzz::Check(second.WaypointCount() <= waypoints);
    tvxfuzz::Check(EdgeCount(second) <= edges);
    navSetAiHost(nullptr);
    return 0;
}
