// The visibility system's domain list as other systems use it: domains by
// position, objects registered with a domain once and kept in the system's
// address-ordered list, and taken out again before they go.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/env/vis_system.h"
#include "engine/obj/m3d_object.h"

namespace {

struct OBJECTS {
    m3dOBJECT* items[3] = {m3dOBJECT::Create(), m3dOBJECT::Create(), m3dOBJECT::Create()};
    OBJECTS() { std::sort(std::begin(items), std::end(items), std::less<m3dOBJECT*>()); }
    ~OBJECTS()
    {
        for (m3dOBJECT* object : items)
            m3dOBJECT::Destroy(object);
    }
};

}   // namespace

TEST(VisDomainList, DomainsArePlacedInTheOrderTheyCome)
{
    visSYSTEM system;
    EXPECT_EQ(system.GetDomainCount(), 0);
    EXPECT_EQ(system.GetDomain(0), nullptr);
    EXPECT_EQ(system.AddDomain(visDOM_DEFAULT_FLAGS, {{0, 0, 0}, {1, 1, 1}}), 0);
    EXPECT_EQ(system.AddDomain(visDOM_INCLUDE_ANIM, {{5, 0, 0}, {6, 1, 1}}), 1);
    ASSERT_EQ(system.GetDomainCount(), 2);
    EXPECT_EQ(system.GetDomain(1)->descFlags, uint32_t(visDOM_INCLUDE_ANIM));
    EXPECT_EQ(system.GetDomain(1)->box.min.x, 5.0f);
    EXPECT_EQ(system.GetDomain(-1), nullptr);
    EXPECT_EQ(system.GetDomain(2), nullptr);
    // The stand-in's answers are untouched by the list.
    EXPECT_EQ(system.GetActiveDomainCount(), 0);
}

TEST(VisDomainList, RegisteredObjectsKeepOnePlaceInAddressOrder)
{
    visSYSTEM system;
    system.AddDomain(visDOM_DEFAULT_FLAGS, {});
    system.AddDomain(visDOM_DEFAULT_FLAGS, {});
    OBJECTS o;
    EXPECT_EQ(system.RegisterObject(o.items[2], 0), 0);
    EXPECT_EQ(system.RegisterObject(o.items[0], 1), 0);   // a lower address goes first
    EXPECT_EQ(system.RegisterObject(o.items[1], 0), 1);
    // Again, in the same or another domain: its existing place, once per domain.
    EXPECT_EQ(system.RegisterObject(o.items[2], 0), 2);
    EXPECT_EQ(system.RegisterObject(o.items[2], 1), 2);
    ASSERT_EQ(system.GetRegisteredObjects().Count(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(system.GetRegisteredObjects()[i], o.items[i]);
    EXPECT_EQ(system.GetDomain(0)->registered.Count(), 2);
    EXPECT_EQ(system.GetDomain(1)->registered.Count(), 2);

    // A null object or a position outside the list registers nothing.
    struct CASE {
        m3dOBJECT* object;
        int32_t position;
    };
    for (const CASE& c : {CASE{nullptr, 0}, CASE{o.items[0], -1}, CASE{o.items[0], 2}})
        EXPECT_EQ(system.RegisterObject(c.object, c.position), -1);
    EXPECT_EQ(system.GetRegisteredObjects().Count(), 3);

    system.UnregisterObject(o.items[2]);
    EXPECT_EQ(system.GetRegisteredObjects().Count(), 2);
    EXPECT_EQ(system.GetRegisteredObjects().FindFrom(o.items[2]), -1);
    EXPECT_EQ(system.GetDomain(0)->registered.Count(), 1);
    EXPECT_EQ(system.GetDomain(1)->registered.Count(), 1);

    system.ClearDomains();
    EXPECT_EQ(system.GetDomainCount(), 0);
    EXPECT_TRUE(system.GetRegisteredObjects().IsEmpty());
}
