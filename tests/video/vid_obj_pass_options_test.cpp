/*
 * Runs each name through all three option readers, so a name one reader knows must give 0 in the
 * other two.
 */
#include "engine/video/vid_obj_pass_options.h"

#include <gtest/gtest.h>

TEST(VidObjPassOptions, NamesReadCaseInsensitivelyAndUnknownNamesGiveZero)
{
    const struct {
        const char* name;
        int coordSpace, skinType, billboard;
    } cases[] = {
        {"local", 0, 0, 0},     {"WORLD", 1, 0, 0},    {"Screen", 2, 0, 0},   {"proj", 3, 0, 0},   {"none", 0, 0, 0},
        {"dual_quat", 0, 1, 0}, {"dualquat", 0, 0, 0}, {"COMPOUND", 0, 2, 0}, {"simple", 0, 0, 1}, {"Axis_Y", 0, 0, 2},
        {"axis y", 0, 0, 0},    {"", 0, 0, 0},         {"worlds", 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vidObjCoordSpaceFromName(c.name), c.coordSpace) << c.name;
        EXPECT_EQ(vidObjSkinTypeFromName(c.name), c.skinType) << c.name;
        EXPECT_EQ(vidObjBillboardFromName(c.name), c.billboard) << c.name;
    }
    // A null name gives the same result as an unknown one, here the local space.
    EXPECT_EQ(vidObjCoordSpaceFromName(nullptr), vidOBJ_COORD_LOCAL);
}
