// The game camera list: indices after a removal.
#include <gtest/gtest.h>

#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"

namespace {

class GsCameraList : public ::testing::Test {
protected:
    // The camera added here takes index 0, which is why the test's own gsAddCamera returns 1.
    void SetUp() override
    {
        gsClearCameras();
        gsAddCamera();
    }
    void TearDown() override { gsClearCameras(); }
};

TEST_F(GsCameraList, RemovingCameraZeroMovesCameraOneDownButNotItsStoredIndex)
{
    ASSERT_EQ(gsAddCamera(), 1);
    m3dCAMERA* second = gsGetCamera(1);
    ASSERT_TRUE(gsRemoveCamera(0));
    EXPECT_EQ(gsGetCamera(0), second);
    // Removal shifts the list without renumbering: listIndex still holds 1, so after a removal the
    // current position comes from gsIndexOfCamera.
    EXPECT_EQ(second->listIndex, 1);
    EXPECT_EQ(gsIndexOfCamera(second), 0);
    EXPECT_FALSE(gsRemoveCamera(1));
}

}   // namespace
