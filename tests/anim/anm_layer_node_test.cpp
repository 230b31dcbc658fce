// The memo of a set pass's written bones: what a reading layer takes from
// it in place of taking the matrix apart, and when it misses.
#include "engine/anim/anm_layer_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "engine/obj/m3d_anim_sample.h"
#include "engine/obj/m3d_object.h"

TEST(AnmLayerNode, TheMemoAnswersOnlyForTheMatrixItWasToldOf)
{
    m3dOBJECT bone;
    bone.nodeIndex = 3;
    m3dXFORM written;
    written.flags = m3dXFORM_POS | m3dXFORM_ROT | m3dXFORM_SCALE;
    written.pos = {1.0f, -2.0f, 0.5f};
    written.scale = {2.0f, 1.0f, 0.5f};
    written.rot = {0.9f, 0.1f, -0.3f, 0.2f};   // not of unit length, as a blend leaves it
    const m3dV scale = animXformToLocal(bone, written);
    EXPECT_EQ(scale.x, 2.0f);
    animPOSE_MEMO memo;
    memo.Begin();
    animRememberLocal(memo, bone, written.rot, scale);

    m3dV apart;
    const m3dXFORM read = animXformFromLocal(bone, apart);
    m3dV told;
    const m3dXFORM remembered = animXformFromLocal(bone, told, &memo);
    EXPECT_EQ(remembered.flags, read.flags);
    EXPECT_EQ(remembered.pos.y, read.pos.y);
    // The same rotation up to its sign, and the scales it was built with.
    const float dot = remembered.rot.w * read.rot.w + remembered.rot.x * read.rot.x + remembered.rot.y * read.rot.y +
                      remembered.rot.z * read.rot.z;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-6f);
    EXPECT_NEAR(told.x, apart.x, 1e-6f);
    EXPECT_NEAR(told.z, apart.z, 1e-6f);
    EXPECT_NEAR(remembered.rot.x, 0.1f / std::sqrt(0.95f), 1e-6f);

    // A matrix changed since, or another set pass, is taken apart again.
    bone.localMatrix->m[3][0] = 4.0f;
    m3dV changed;
    EXPECT_EQ(animXformFromLocal(bone, changed, &memo).pos.x, 4.0f);
    bone.localMatrix->m[3][0] = 1.0f;
    EXPECT_EQ(animXformFromLocal(bone, changed, &memo).rot.x, remembered.rot.x);
    written.rot = {0.0f, 1.0f, 0.0f, 0.0f};
    animXformToLocal(bone, written);
    EXPECT_NEAR(std::fabs(animXformFromLocal(bone, changed, &memo).rot.x), 1.0f, 1e-6f);
    animXformToLocal(bone, read, &apart);
    animRememberLocal(memo, bone, read.rot, apart);
    memo.Begin();
    bone.localMatrix->m[3][1] = 7.0f;
    EXPECT_EQ(animXformFromLocal(bone, changed, &memo).pos.y, 7.0f);

    // Nothing is kept of a bone outside the memo, a rotation of no length
    // or a scale that is not above 0.
    for (const auto& [index, rot, s] :
         {std::tuple{int16_t(-1), written.rot, scale}, std::tuple{int16_t(3), m3dQUAT{0.0f, 0.0f, 0.0f, 0.0f}, scale},
          std::tuple{int16_t(3), written.rot, m3dV{1.0f, -1.0f, 1.0f}}}) {
        bone.nodeIndex = index;
        animRememberLocal(memo, bone, rot, s);
        bone.nodeIndex = 3;
        EXPECT_NE(memo.entries[3].serial, memo.serial);
    }
}
