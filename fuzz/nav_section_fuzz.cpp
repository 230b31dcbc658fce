// Fuzz target for the "Navigation" section: the input is parameter-script
// text read through the section stream into a navigation manager, as a
// level's navigation text is. Nothing may touch memory outside a buffer,
// leak or hang; what loaded, written as text and read again, loads cleanly.
#include <cstdint>

#include "engine/nav/nav_manager.h"
#include "engine/ps/ps_section.h"
#include "fuzz/fuzz_check.h"

namespace {

class HOST : public navAI_HOST {
public:
    navMANAGER* GetNavManager() const override { return manager; }
    navMANAGER* manager = nullptr;
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    navMANAGER manager;
    HOST host;
    host.manager = &manager;
    navSetAiHost(&host);
    manager.Reset();
    const dsSTRING text(reinterpret_cast<const char*>(data), int(size));
    if (manager.LoadSceneWaypoints(dsVECTOR<uint8_t>(), text)) {
        psSECTION root;
        root.Create();
        manager.SaveWaypointsText(root);
        navMANAGER second;
        host.manager = &second;
        second.Reset();
        tvxfuzz::Check(second.LoadSceneWaypoints(dsVECTOR<uint8_t>(), root.ToText()));
        tvxfuzz::Check(second.WaypointCount() <= manager.WaypointCount());
    }
    navSetAiHost(nullptr);
    return 0;
}
