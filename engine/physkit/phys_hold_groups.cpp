/*
 * Holds bodies weightless for a while and then gives them their gravity back. A request travels as
 * a physics operation with weak references to its bodies; when applied it becomes a group in the
 * physics system's list, and the tick ages that list and lets groups go. The first body of a group
 * stands for all of them when the distance is measured.
 */
#include "engine/physkit/phys_hold_groups.h"

#include <utility>

#include "engine/phys/phys_body.h"
#include "engine/phys/phys_cmd.h"
#include "engine/physkit/phys_system.h"

namespace {

// Held longer than this, a group lets go.
constexpr float kHoldSeconds = 5.0f;

void HoldBody(physBODY& body)
{
    // The thrown bit is changed before UpdateCollisionFilter, here and in RestoreBody, so that the
    // filter is refreshed with the new state.
    body.SetGravityFactor(0.0f);
    physSetBits(body.GetLink().flags, physLINK_THROWN);
    body.UpdateCollisionFilter();
}

void RestoreBody(physBODY& body, float restoreValue)
{
    body.SetGravityFactor(restoreValue);
    physClearBits(body.GetLink().flags, physLINK_THROWN);
    body.UpdateCollisionFilter();
}

bool Shares(const physHOLD_GROUP& group, const std::vector<dsWEAK_REF<physBODY>>& bodies)
{
    // The test on a matters: two references to dead bodies both give null and would otherwise
    // count as a shared body.
    for (const dsWEAK_REF<physBODY>& a : group.bodies)
        for (const dsWEAK_REF<physBODY>& b : bodies)
            if (a.Get() && a.Get() == b.Get())
                return true;
    return false;
}

class physCMD_HOLD_GROUP : public physCMD {
public:
    physCMD_HOLD_GROUP(const std::vector<physBODY*>& bodies, float radius, float restoreValue)
        : m_radius(radius), m_restoreValue(restoreValue)
    {
        for (physBODY* body : bodies)
            m_bodies.emplace_back(body);
    }
    void Apply() override
    {
        physSYSTEM* system = physGetSystem();
        std::vector<physBODY*> bodies;
        // One dead or null body drops the whole request; a group is never made from the remainder.
        for (const dsWEAK_REF<physBODY>& body : m_bodies) {
            if (!body.Get())
                return;
            bodies.push_back(body.Get());
        }
        if (system && !bodies.empty())
            system->AddHoldGroup(bodies, m_radius, m_restoreValue);
    }

private:
    std::vector<dsWEAK_REF<physBODY>> m_bodies;
    float m_radius;
    float m_restoreValue;
};

}   // namespace

void physSubmitHoldGroup(const std::vector<physBODY*>& bodies, float radius, float restoreValue)
{
    physCMD::SubmitNoTarget(new physCMD_HOLD_GROUP(bodies, radius, restoreValue));
}

void physSYSTEM::AddHoldGroup(const std::vector<physBODY*>& bodies, float radius, float restoreValue)
{
    auto group = std::make_unique<physHOLD_GROUP>();
    // Null entries are left out, so each reference in the new group can be followed without a test
    // below.
    for (physBODY* body : bodies)
        if (body)
            group->bodies.emplace_back(body);
    if (group->bodies.empty())
        return;
    // The first group holding one of these bodies gives way, unrestored.
    for (auto at = m_holdGroups.begin(); at != m_holdGroups.end(); ++at) {
        if (Shares(**at, group->bodies)) {
            // Erasing makes the iterator invalid, so the loop must end here.
            m_holdGroups.erase(at);
            break;
        }
    }
    group->radiusSq = radius * radius;
    group->restoreValue = restoreValue;
    for (dsWEAK_REF<physBODY>& body : group->bodies)
        HoldBody(*body.Get());
    group->bodies.front().Get()->GetCenterOfMassWorld(group->start);
    m_holdGroups.push_back(std::move(group));
}

void physSYSTEM::TickHoldGroups(float dt)
{
    // Runs from the back so that erasing entry i moves only entries already ticked.
    for (size_t i = m_holdGroups.size(); i-- > 0;) {
        physHOLD_GROUP& group = *m_holdGroups[i];
        physBODY* first = group.bodies.front().Get();
        if (!first) {
            m_holdGroups.erase(m_holdGroups.begin() + std::ptrdiff_t(i));
            continue;
        }
        group.elapsed += dt;
        m3dV now;
        first->GetCenterOfMassWorld(now);
        const m3dV moved = now - group.start;
        // Compares squares to spare the root. With radius 2 the limit is 4: a move of (1, 1, 1)
        // gives 3 and holds on, (2, 1, 0) gives 5 and lets go.
        if (group.elapsed > kHoldSeconds || m3dV::Dot(moved, moved) > group.radiusSq) {
            for (dsWEAK_REF<physBODY>& body : group.bodies)
                if (physBODY* living = body.Get())
                    RestoreBody(*living, group.restoreValue);
            m_holdGroups.erase(m_holdGroups.begin() + std::ptrdiff_t(i));
            continue;
        }
        // Set again on each tick, so a gravity factor given to the first body meanwhile does not
        // last while the group holds.
        first->SetGravityFactor(0.0f);
    }
}
