// Instances removed while a frame's draw list holds them stay whole until
// the purge before the next frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_retire.h"
#include "engine/obj/obj_scene.h"

TEST(InstanceRetire, RemovedWhileDrawnStaysUntilThePurge)
{
    objSCENE scene;
    objINSTANCE* instance = scene.CreateInstance(nullptr, nullptr);
    ASSERT_NE(instance, nullptr);
    const int32_t count = scene.GetInstanceCount();
    // The frame's draw list holds the instance while its entity removes it.
    std::vector<objINSTANCE*> drawList{instance};
    objRetireInstance(instance, true);
    EXPECT_EQ(objRetiredInstanceCount(), 1);
    EXPECT_EQ(scene.GetInstanceCount(), count);
    EXPECT_EQ(drawList[0]->GetScene(), &scene);
    EXPECT_NE(drawList[0]->GetFlags() & objINST_DISABLED, 0u);
    EXPECT_TRUE(drawList[0]->IsHidden());
    // Retired twice, it waits once.
    objRetireInstance(instance, true);
    EXPECT_EQ(objRetiredInstanceCount(), 1);
    drawList.clear();
    EXPECT_EQ(objPurgeRetiredInstances(), 1);
    EXPECT_EQ(objRetiredInstanceCount(), 0);
    EXPECT_EQ(scene.GetInstanceCount(), count - 1);
}

TEST(InstanceRetire, OutsideTheFrameOrWithItsSceneGoneNothingWaits)
{
    {
        objSCENE scene;
        objINSTANCE* instance = scene.CreateInstance(nullptr, nullptr);
        ASSERT_NE(instance, nullptr);
        const int32_t count = scene.GetInstanceCount();
        objRetireInstance(instance, false);
        EXPECT_EQ(scene.GetInstanceCount(), count - 1);
        EXPECT_EQ(objRetiredInstanceCount(), 0);
    }
    {
        auto scene = std::make_unique<objSCENE>();
        objRetireInstance(scene->CreateInstance(nullptr, nullptr), true);
        EXPECT_EQ(objRetiredInstanceCount(), 1);
        // The scene's end removes it: the purge finds nothing.
        scene.reset();
        EXPECT_EQ(objRetiredInstanceCount(), 0);
        EXPECT_EQ(objPurgeRetiredInstances(), 0);
    }
    objRetireInstance(nullptr, true);
    EXPECT_EQ(objRetiredInstanceCount(), 0);
}
