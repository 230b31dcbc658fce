// The memo of a set pass's written bones: what a reading layer takes from
// it in place of taking the matrix apart, and when it misses; matrices left
// waiting in it and built once.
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

namespace {

// A bone of node index 3 whose local matrix has a scale of 2 and a position.
void ScaledBone(m3dOBJECT& bone)
{
    bone.nodeIndex = 3;
    bone.AllocLocalMatrix().SetScaling(2.0f, 2.0f, 2.0f);
    bone.localMatrix->m[3][0] = 5.0f;
}

bool SameMatrices(const m3dMATR& a, const m3dMATR& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.m[r][c] != b.m[r][c])
                return false;
    return true;
}

}   // namespace

TEST(AnmLayerNode, AWaitingMatrixIsBuiltOnceAsTheWritesWouldHaveBuiltIt)
{
    // A main layer's record (no scale: the matrix's stays), then a reading
    // layer's blend of it with its scale as read.
    m3dXFORM first;
    first.flags = m3dXFORM_POS | m3dXFORM_ROT;
    first.pos = {1.0f, 2.0f, 3.0f};
    first.rot = {0.8f, 0.6f, 0.0f, 0.0f};
    m3dXFORM second = first;
    second.pos = {-1.0f, 0.5f, 0.0f};
    second.rot = {0.6f, 0.0f, 0.8f, 0.0f};

    m3dOBJECT built;
    ScaledBone(built);
    const m3dV scale = animXformToLocal(built, first);
    animXformToLocal(built, second, &scale);

    m3dOBJECT bone;
    ScaledBone(bone);
    const m3dMATR before = bone.GetLocal();
    animPOSE_MEMO memo;
    memo.Begin();
    EXPECT_EQ(animDeferLocal(memo, bone, first, nullptr).x, 2.0f);
    EXPECT_TRUE(SameMatrices(bone.GetLocal(), before)) << "the matrix waits";
    m3dV read;
    const m3dXFORM waiting = animXformFromLocal(bone, read, &memo);
    EXPECT_EQ(waiting.pos.x, 1.0f);
    EXPECT_EQ(waiting.rot.x, 0.6f);
    EXPECT_EQ(read.y, 2.0f);
    animDeferLocal(memo, bone, second, &read);
    EXPECT_EQ(memo.pendingCount, 1) << "an entry waits once";
    animFlushPending(memo, true);
    EXPECT_TRUE(SameMatrices(bone.GetLocal(), built.GetLocal()));
    EXPECT_EQ(memo.pendingCount, 0);
    // Kept, the memo answers for the built matrix as told of it.
    EXPECT_EQ(memo.entries[3].serial, memo.serial);
    EXPECT_EQ(animXformFromLocal(bone, read, &memo).pos.x, -1.0f);

    // An entry taken for a waiting matrix answers no more for the matrix
    // it was told of, even when the matrix is built the same again.
    animDeferLocal(memo, bone, second, &read);
    EXPECT_NE(memo.entries[3].serial, memo.serial);
    animFlushPending(memo, true);

    // A write that builds the matrix takes the waiting parts its record
    // lacks and leaves the entry waiting no more: a flush then changes nothing.
    m3dXFORM moved;
    moved.flags = m3dXFORM_POS;
    moved.pos = {9.0f, 0.0f, 0.0f};
    animDeferLocal(memo, bone, first, &read);
    animXformToLocal(bone, moved, nullptr, &memo);
    const m3dMATR written = bone.GetLocal();
    EXPECT_EQ(written.m[3][0], 9.0f);
    animXformToLocal(built, first, &read);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(written.m[0][c], built.GetLocal().m[0][c]) << "the waiting rotation and scale";
    animFlushPending(memo, false);
    EXPECT_TRUE(SameMatrices(bone.GetLocal(), written));

    // Another object of the same bone index (another set's pass begun
    // inside this one) gets the waiting matrix built for the first one first.
    m3dOBJECT other;
    ScaledBone(other);
    animDeferLocal(memo, bone, second, &read);
    animDeferLocal(memo, other, first, nullptr);
    animXformToLocal(built, second, &read);
    EXPECT_TRUE(SameMatrices(bone.GetLocal(), built.GetLocal()));
    EXPECT_EQ(memo.entries[3].pending, &other);
    animFlushPending(memo, bone);
    EXPECT_EQ(memo.entries[3].pending, &other) << "only the object's own entry is built";
    animFlushPending(memo, other);
    EXPECT_EQ(other.GetLocal().m[3][0], 1.0f);
}

// A bone left waiting, built on its own (a tree that reads it, a write that
// builds it, another set's bone of its index) and left waiting again, over
// and over in one set pass, is listed once: the list of waiting entries
// never runs past the memo's slots, and the last flush builds the matrix.
TEST(AnmLayerNode, ABoneWaitingAgainAfterItsOwnBuildIsListedOnce)
{
    m3dOBJECT bone;
    m3dOBJECT other;
    ScaledBone(bone);
    ScaledBone(other);
    m3dXFORM record;
    record.flags = m3dXFORM_POS | m3dXFORM_ROT;
    record.rot = {1.0f, 0.0f, 0.0f, 0.0f};
    const m3dV scale{1.0f, 1.0f, 1.0f};
    animPOSE_MEMO memo;
    memo.Begin();
    for (int32_t way = 0; way < 3; ++way)
        for (int32_t i = 0; i < 2 * animLAYER_SLOTS; ++i) {
            record.pos = {float(i), 0.0f, 0.0f};
            animDeferLocal(memo, bone, record, &scale);
            if (way == 0)
                animFlushPending(memo, bone);
            else if (way == 1)
                animXformToLocal(bone, record, &scale, &memo);
            else
                animDeferLocal(memo, other, record, &scale);
            ASSERT_LE(memo.pendingCount, 1) << way << " " << i;
        }
    record.pos = {-5.0f, 0.0f, 0.0f};
    animDeferLocal(memo, bone, record, &scale);
    animFlushPending(memo, false);
    EXPECT_EQ(memo.pendingCount, 0);
    EXPECT_EQ(bone.GetLocal().m[3][0], -5.0f);
    EXPECT_EQ(other.GetLocal().m[3][0], float(2 * animLAYER_SLOTS - 1));
}
