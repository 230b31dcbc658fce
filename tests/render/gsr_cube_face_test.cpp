// The cube-map face renderer: nothing is drawn without a device that draws
// (a face of no picture, which writes no file), and its installation is the
// face renderer of the captures until it is removed, leaving another one
// alone.
#include "engine/render/gsr_cube_face.h"

#include <gtest/gtest.h>

#include "engine/env/env_cubemap.h"
#include "engine/picture/pct_picture.h"
#include "engine/video/vid_driver.h"

namespace {

pctPICTURE* CubeFaceTestOther(const cubeFACE_VIEW&) { return nullptr; }

TEST(GsrCubeFace, NoDeviceThatDrawsGivesNoPicture)
{
    ASSERT_EQ(vidGetDriver(), nullptr);
    for (int32_t size : {0, 32, 5000}) {
        cubeFACE_VIEW view = cubeFaceTemplate(1);
        view.size = size;
        EXPECT_EQ(gsrDrawCubeFace(view), nullptr) << size;
    }
}

TEST(GsrCubeFace, InstallsAndRemovesItsFaceRenderer)
{
    gsrInstallCubeFaceRenderer();
    gsrInstallCubeFaceRenderer();   // once
    EXPECT_EQ(cubeGetFaceRenderer(), &gsrDrawCubeFace);
    gsrRemoveCubeFaceRenderer();
    EXPECT_EQ(cubeGetFaceRenderer(), nullptr);
    // Another renderer installed meanwhile stays.
    gsrInstallCubeFaceRenderer();
    cubeSetFaceRenderer(&CubeFaceTestOther);
    gsrRemoveCubeFaceRenderer();
    EXPECT_EQ(cubeGetFaceRenderer(), &CubeFaceTestOther);
    cubeSetFaceRenderer(nullptr);
}

}   // namespace
