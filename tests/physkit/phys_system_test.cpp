// The physics system: the release of a removed instance's physics data
// through the scene's hook, which the system installs while it exists.

#include "engine/physkit/phys_system.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

class COUNTING_SYSTEM : public physSYSTEM {
public:
    void ReleaseInstanceData(objINSTANCE* instance) override { released.push_back(instance); }
    std::vector<objINSTANCE*> released;
};

TEST(PhysSystem, RemovedInstancesReleaseTheirPhysicsDataUnlessTearingDown)
{
    objSCENE scene;
    objINSTANCE* first = scene.CreateInstance(nullptr, nullptr);
    objINSTANCE* second = scene.CreateInstance(nullptr, nullptr);
    objINSTANCE* third = scene.CreateInstance(nullptr, nullptr);
    ASSERT_NE(third, nullptr);
    {
        COUNTING_SYSTEM system;
        EXPECT_EQ(physGetSystem(), &system);
        scene.RemoveInstance(first);
        EXPECT_EQ(system.released, std::vector<objINSTANCE*>{first});
        system.SetFlagsOn(physSYSTEM_TEARING_DOWN);
        scene.RemoveInstance(second);
        EXPECT_EQ(system.released.size(), 1u);
    }
    // Without a system nothing is asked.
    EXPECT_EQ(physGetSystem(), nullptr);
    scene.RemoveInstance(third);
    EXPECT_EQ(scene.GetInstanceCount(), 0);
}

}   // namespace
