// A navigation manager that the navigation lookups reach for the length of
// a test, and small builders of waypoints and nav systems.
#pragma once

#include <gtest/gtest.h>

#include "engine/nav/nav_manager.h"

namespace nav_test {

// Exact equality of two vectors (the values compared are exact by
// construction).
inline ::testing::AssertionResult SameV(const m3dV& a, const m3dV& b)
{
    if (a.x == b.x && a.y == b.y && a.z == b.z)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") != (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

class HOST : public navAI_HOST {
public:
    navMANAGER* GetNavManager() const override { return manager; }
    const dsVECTOR<m3dV>* GetPenaltyPoints() const override { return &penaltyPoints; }
    void GetCoverAngleLimits(float& sideLimit, float& otherLimit) const override
    {
        sideLimit = coverSideLimit;
        otherLimit = coverOtherLimit;
    }
    navMANAGER* manager = nullptr;
    dsVECTOR<m3dV> penaltyPoints;
    float coverSideLimit = 30.0f;
    float coverOtherLimit = 80.0f;
};

class NavTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_manager.Reset();
        m_host.manager = &m_manager;
        navSetAiHost(&m_host);
    }
    void TearDown() override { navSetAiHost(nullptr); }

    // A waypoint named `name` centred at `centre`, flagged active; its id.
    int32_t Waypoint(const char* name, const m3dV& centre, uint32_t flags = navNODE_ACTIVE)
    {
        navNODE node{dsSTRING(name)};
        node.SetMatrixAtCenter(centre);
        node.flags = flags;
        return m_manager.AddWaypoint(node);
    }
    navNODE& Node(int32_t id) { return *m_manager.GetWaypointAt(id); }

    navMANAGER m_manager;
    HOST m_host;
};

}   // namespace nav_test
