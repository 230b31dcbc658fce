// A world of the aim target search's own for tests: instances are points,
// a blocker is a sphere around its instance.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/actor/prop_base.h"
#include "engine/obj/obj_instance.h"
#include "engine/player/ws_aim_target.h"
#include "engine/player/ws_body_points.h"

namespace plrtest {

// Instances are points; a blocker is a sphere around its instance.
class POINT_WORLD : public wsAIM_WORLD {
public:
    int32_t Collect(const m3dV& centre, float radius, cdtFILTER* filter, objINSTANCE** out, int32_t capacity) override
    {
        int32_t count = 0;
        for (objINSTANCE* instance : instances) {
            m3dV at;
            instance->GetPos(at);
            if ((at - centre).Length() <= radius && filter->AcceptInstance(instance) && count < capacity)
                out[count++] = instance;
        }
        return count;
    }
    bool Blocked(const m3dV& from, const m3dV& to, cdtFILTER* filter) override
    {
        ++rays;
        for (const BLOCKER& blocker : blockers) {
            m3dV at;
            blocker.instance->GetPos(at);
            const m3dV d = to - from;
            const float t = std::clamp(m3dV::Dot(at - from, d) / d.LengthSq(), 0.0f, 1.0f);
            if ((from + d * t - at).Length() < blocker.radius && filter->AcceptInstance(blocker.instance))
                return true;
        }
        return false;
    }

    struct BLOCKER {
        objINSTANCE* instance;
        float radius;
    };
    std::vector<objINSTANCE*> instances;
    std::vector<BLOCKER> blockers;
    int rays = 0;
};

// A body property whose points the test sets.
class FAKE_BODY_POINTS : public propBASE, public wsBODY_POINTS {
public:
    uint32_t GetBodyFlags() const override { return flags; }
    m3dV GetWeaponOrigin() const override { return origin; }
    bool GetShapeParts(m3dV& a, m3dV& b) const override
    {
        a = first;
        b = second;
        return hasParts;
    }

    uint32_t flags = 0;
    m3dV origin = {0.0f, 0.0f, 0.0f};
    bool hasParts = false;
    m3dV first = {0.0f, 0.0f, 0.0f};
    m3dV second = {0.0f, 0.0f, 0.0f};
};

}   // namespace plrtest
