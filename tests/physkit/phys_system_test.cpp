// The physics system: the release of a removed instance's physics data
// through the scene's hook, which the system installs while it exists, and
// its own release of the body set and the ragdoll link; the
// body callbacks of its post-step pass.

#include "engine/physkit/phys_system.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_ragdoll_base.h"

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

class PLAIN_RAGDOLL final : public physRAGDOLL_BASE {
public:
    using physRAGDOLL_BASE::physRAGDOLL_BASE;
    physMP_RAGDOLL_OBJECT* GetMultiplayerObject() override { return nullptr; }
    void SetJointFriction(float) override {}
    void SetBonesFriction(float) override {}
};

// The system's own release: the removed instance's body set is deleted and
// its ragdoll no longer named by it (the ragdoll itself stays), so that no
// table keeps the address of an instance that is gone.
TEST(PhysSystem, ARemovedInstancesBodySetGoesAndItsRagdollIsUnlinked)
{
    objSCENE scene;
    physSYSTEM system;
    objINSTANCE* instance = scene.CreateInstance(nullptr, nullptr);
    objINSTANCE* other = scene.CreateInstance(nullptr, nullptr);
    auto* set = new physBODY_SET(instance, physRB_PARAMS());
    physAttachBodySet(instance, set);
    dsWEAK_REF<physBODY_SET> watch(set);
    PLAIN_RAGDOLL ragdoll(instance);
    physSetRagdoll(instance, &ragdoll);
    PLAIN_RAGDOLL otherRagdoll(other);
    physSetRagdoll(other, &otherRagdoll);
    const objINSTANCE* removed = instance;
    scene.RemoveInstance(instance);
    EXPECT_EQ(watch.Get(), nullptr);
    EXPECT_EQ(physGetBodySet(removed), nullptr);
    EXPECT_EQ(physGetRagdoll(removed), nullptr);
    EXPECT_EQ(physGetRagdoll(other), &otherRagdoll);
    scene.RemoveInstance(other);
    EXPECT_EQ(physGetRagdoll(other), nullptr);
}

// Records the bodies it ran for and its own deletion.
class RECORDING_CALLBACK final : public physBODY_CALLBACK {
public:
    RECORDING_CALLBACK(std::vector<const physBODY*>& ran, int& deleted) : m_ran(ran), m_deleted(deleted) {}
    ~RECORDING_CALLBACK() override { ++m_deleted; }
    void Run(physBODY& body) override { m_ran.push_back(&body); }

private:
    std::vector<const physBODY*>& m_ran;
    int& m_deleted;
};

TEST(PhysSystem, BodyCallbacksRunOnceInThePostStepPassUnlessTheirBodyIsGone)
{
    physSYSTEM system;
    std::vector<const physBODY*> ran;
    int deleted = 0;
    physBODY kept(nullptr);
    auto* gone = new physBODY(nullptr);
    system.RegisterBodyCallback(&kept, new RECORDING_CALLBACK(ran, deleted));
    system.RegisterBodyCallback(gone, new RECORDING_CALLBACK(ran, deleted));
    system.RegisterBodyCallback(nullptr, new RECORDING_CALLBACK(ran, deleted));
    EXPECT_EQ(deleted, 1);   // no body: deleted at once
    EXPECT_EQ(system.CountBodyCallbacks(), 2);
    delete gone;
    system.PostStep(0.016f);
    EXPECT_EQ(ran, std::vector<const physBODY*>{&kept});
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(system.CountBodyCallbacks(), 0);
    system.PostStep(0.016f);
    EXPECT_EQ(ran.size(), 1u);
}

}   // namespace
