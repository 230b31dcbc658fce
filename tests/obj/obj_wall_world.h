// A physics-side world with one wall for the light tests.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/col/cdt_result.h"
#include "engine/obj/obj_phys_world.h"

namespace objtest {

// A physics-side world with one wall, the plane x = 5, that stops rays;
// it counts the rays.
class WALL_WORLD final : public physWORLD {
public:
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER*, cdtRESULT& result) override
    {
        rays.fetch_add(1);
        const m3dV to = from + dir * length;
        if ((from.x - 5.0f) * (to.x - 5.0f) >= 0.0f)
            return false;
        const float t = (5.0f - from.x) / (to.x - from.x);
        result.Set(nullptr, 0, t * length, from + (to - from) * t, 0, cdtHIT | cdtKIND_FACE);
        return true;
    }
    bool SweepSphere(const m3dV&, float, const m3dV&, cdtFILTER*, cdtSWEEP_RESULT&) override { return false; }
    bool ClosestPoint(const m3dV&, float, cdtFILTER*, cdtRESULT&) override { return false; }
    bool SphereOverlap(const m3dV&, float, cdtFILTER*) override { return false; }
    std::atomic<int32_t> rays{0};
};

}   // namespace objtest
