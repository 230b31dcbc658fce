// Transform samples and their algebra, channel sampling and lookup, and
// the pose walks over a node tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/m3d_anim_sample.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_anim_side.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"

namespace {

// Absolute tolerance for the float comparisons of the tests here. It suits values of about 1 and
// is too coarse for very small ones.
constexpr float kTol = 1e-4f;

// Compares one axis at a time, so a failure shows which component is off.
void ExpectNear(const m3dV& a, const m3dV& b)
{
    EXPECT_NEAR(a.x, b.x, kTol);
    EXPECT_NEAR(a.y, b.y, kTol);
    EXPECT_NEAR(a.z, b.z, kTol);
}

// A quaternion and its negation are the same rotation, so the absolute dot product is compared
// with 1 and not the components. Both arguments must have unit length. For unit quaternions the
// dot is the cosine of half the angle between them, so kTol lets rotations up to about 1.6 degrees
// apart pass.
void ExpectSameRotation(const m3dQUAT& a, const m3dQUAT& b)
{
    const float dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    EXPECT_NEAR(std::fabs(dot), 1.0f, kTol) << a.w << " " << a.x << " " << a.y << " " << a.z;
}

// Builds a sample from its parts. The weight 0.25 is unlike the 1 that the Combine and Blend tests
// expect in a result, so a weight merely copied from an operand fails there.
m3dXFORM Sample(uint32_t flags, m3dV pos, m3dQUAT rot, m3dV scale)
{
    m3dXFORM s;
    s.flags = flags;
    s.pos = pos;
    s.rot = rot;
    s.scale = scale;
    s.weight = 0.25f;
    return s;
}

// A turn about the one axis the tests use. Such turns add up whatever their order, which lets a
// product be written as a sum of angles: 30 and 60 give RotY(90).
m3dQUAT RotY(float deg)
{
    m3dQUAT q;
    q.SetRotationYDeg(deg);
    return q;
}

TEST(AnimSample, CombineTakesOneSidedParts)
{
    const m3dXFORM p = Sample(m3dXFORM_POS, {1, 2, 3}, {1, 0, 0, 0}, {});
    const m3dXFORM r = Sample(m3dXFORM_ROT, {}, RotY(90.0f), {});
    m3dXFORM out;
    // Each sample has a part the other lacks. Combine takes such a part unchanged from the side
    // that has it, and the result's flags are the union of both.
    p.Combine(r, out);
    EXPECT_EQ(out.flags, m3dXFORM_POS | m3dXFORM_ROT);
    EXPECT_EQ(out.weight, 1.0f);
    ExpectNear(out.pos, {1, 2, 3});
    ExpectSameRotation(out.rot, RotY(90.0f));

    // Both sides: positions add, rotations multiply, scales multiply.
    const m3dXFORM a = Sample(m3dXFORM_FULL, {1, 0, 0}, RotY(30.0f), {2, 2, 2});
    // Unequal factors show that each axis is multiplied by its own: 2 * 0.5 = 1, 2 * 1 = 2, 2 * 3
    // = 6.
    const m3dXFORM b = Sample(m3dXFORM_FULL, {0, 1, 0}, RotY(60.0f), {0.5f, 1, 3});
    a.Combine(b, out);
    ExpectNear(out.pos, {1, 1, 0});
    ExpectSameRotation(out.rot, RotY(90.0f));
    ExpectNear(out.scale, {1, 2, 6});

    // Neither side: the part stays absent.
    m3dXFORM none;
    // out still holds all the flags of the call before. Ending with the position flag alone shows
    // that Combine writes the flags afresh and does not add to them.
    p.Combine(none, out);
    EXPECT_EQ(out.flags, m3dXFORM_POS);
}

TEST(AnimSample, InvertAndCombineInverse)
{
    // The parts are inverted independently: reciprocal scale, negated position, opposite rotation.
    // The position is not turned or scaled by the inverse of the other parts, so the result is not
    // the inverse of the sample's matrix.
    const m3dXFORM s = Sample(m3dXFORM_FULL, {1, -2, 3}, RotY(40.0f), {2, 4, 0.5f});
    m3dXFORM inv;
    s.Invert(inv);
    EXPECT_EQ(inv.flags, m3dXFORM_FULL);
    ExpectNear(inv.scale, {0.5f, 0.25f, 2.0f});
    ExpectNear(inv.pos, {-1, 2, -3});
    ExpectSameRotation(inv.rot, RotY(-40.0f));

    // A scale of zero on all three axes has no inverse, so Invert drops the scale part altogether
    // and keeps the position.
    const m3dXFORM flat = Sample(m3dXFORM_SCALE | m3dXFORM_POS, {}, {1, 0, 0, 0}, {0, 0, 0});
    flat.Invert(inv);
    EXPECT_EQ(inv.flags, m3dXFORM_POS);

    // A single zero axis stays zero rather than becoming infinite.
    const m3dXFORM thin = Sample(m3dXFORM_SCALE, {}, {1, 0, 0, 0}, {2, 0, 4});
    thin.Invert(inv);
    ExpectNear(inv.scale, {0.5f, 0.0f, 0.25f});

    m3dXFORM back;
    // A sample combined with its own inverse cancels part by part to the neutral values: 1 - 1 =
    // 0, 40 - 40 degrees, 2 / 2 = 1.
    s.CombineInverse(s, back);
    ExpectNear(back.pos, {0, 0, 0});
    ExpectSameRotation(back.rot, {1, 0, 0, 0});
    ExpectNear(back.scale, {1, 1, 1});
}

TEST(AnimSample, BlendAddWeightedAndScale)
{
    const m3dXFORM a = Sample(m3dXFORM_FULL, {0, 0, 0}, RotY(0.0f), {1, 1, 1});
    const m3dXFORM b = Sample(m3dXFORM_FULL, {4, 0, 0}, RotY(90.0f), {3, 3, 3});
    m3dXFORM out;
    // Halfway between the two samples: position 0 + 0.5 * 4 = 2, scale 1 + 0.5 * 2 = 2, rotation
    // 45 of 90 degrees.
    a.Blend(b, 0.5f, out);
    ExpectNear(out.pos, {2, 0, 0});
    ExpectNear(out.scale, {2, 2, 2});
    ExpectSameRotation(out.rot, RotY(45.0f));
    EXPECT_EQ(out.weight, 1.0f);

    // Adds half of b on top of a. As a is at the origin and unrotated, position and rotation come
    // out as in the blend above; the scale is what tells the two apart, 1 here against 2 there.
    a.AddWeighted(b, 0.5f, out);
    ExpectNear(out.pos, {2, 0, 0});
    ExpectSameRotation(out.rot, RotY(45.0f));
    ExpectNear(out.scale, {1, 1, 1});   // this sample's scale

    m3dXFORM c = b;
    // ScaleBy multiplies the position and the raw quaternion components and leaves the scale
    // alone. The rotation then has length 0.5, which is why w is compared directly and not through
    // ExpectSameRotation.
    c.ScaleBy(0.5f);
    ExpectNear(c.pos, {2, 0, 0});
    EXPECT_NEAR(c.rot.w, b.rot.w * 0.5f, kTol);
    ExpectNear(c.scale, {3, 3, 3});
}

TEST(AnimSample, MatrixRoundTrip)
{
    const m3dXFORM s = Sample(m3dXFORM_FULL, {1, 2, 3}, RotY(30.0f), {2, 3, 4});
    m3dMATR m;
    s.ToMatrix(m);
    m3dXFORM back;
    // The second argument names the parts to read back, here all of them. The three scales differ,
    // so swapped axes would show.
    back.FromMatrix(m, m3dXFORM_FULL);
    ExpectNear(back.pos, {1, 2, 3});
    ExpectNear(back.scale, {2, 3, 4});
    ExpectSameRotation(back.rot, RotY(30.0f));

    m3dMATR built;
    // The static builder takes loose parts in place of a sample and has to give the matrix that
    // ToMatrix gives.
    m3dXFORM::BuildMatrix(m3dXFORM_FULL, s.pos, s.rot, s.scale, built);
    EXPECT_TRUE(built.IsEqual(m, 1e-5f, 1e-5f));

    // A zero scale becomes the least scale.
    const m3dXFORM zero = Sample(m3dXFORM_SCALE, {}, {1, 0, 0, 0}, {0, 0, 0});
    zero.ToMatrix(m);
    // kTol is as large as the expected 1e-4 and would let a plain 0 pass, hence the much tighter
    // 1e-7.
    EXPECT_NEAR(m.m[0][0], 1e-4f, 1e-7f);
    EXPECT_NEAR(m.m[2][2], 1e-4f, 1e-7f);
}

// The n floats from a and b hold the same bits, any two not-a-numbers
// counting as the same (their sign is the compiler's choice).
bool SameBits(const float* a, const float* b, int n)
{
    // memcmp tells -0 from +0, which == would take for equal. Not-a-number never equals itself, so
    // it is matched by isnan first.
    for (int i = 0; i < n; ++i)
        if (!(std::isnan(a[i]) && std::isnan(b[i])) && std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return false;
    return true;
}

TEST(AnimSample, FourMatricesRebuiltSideBySideAreTheOnesBuiltOneByOne)
{
    // Each case: a matrix the rebuild keeps the scale of, and the new
    // position and rotation. The scale read and the build must match
    // GetScale and BuildMatrix bit for bit, mirrored, flat and broken
    // matrices and rotations of no or other length included.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A rotation matrix with each axis row multiplied by its factor, so the length of a row is the
    // size of that axis's scale. A negative factor mirrors the axis.
    auto scaled = [](float sx, float sy, float sz, float degrees) {
        m3dMATR m;
        RotY(degrees).ToMatrix(m);
        for (int c = 0; c < 3; ++c) {
            m.m[0][c] *= sx;
            m.m[1][c] *= sy;
            m.m[2][c] *= sz;
        }
        // An old x translation that the rebuild must replace with the new position; left in place
        // it would show in the comparison of all 16 floats.
        m.m[3][0] = 7.0f;
        return m;
    };
    struct CASE {
        m3dMATR matrix;
        m3dV pos;
        m3dQUAT rot;
    };
    m3dMATR flat = scaled(1.0f, 1.0f, 1.0f, 10.0f);
    // The second axis row has length zero, so there is no direction to recover from it.
    flat.m[1][0] = flat.m[1][1] = flat.m[1][2] = 0.0f;
    m3dMATR broken = scaled(1.0f, 1.0f, 1.0f, 0.0f);
    broken.m[2][1] = nan;
    const CASE cases[] = {
        {scaled(1.0f, 1.0f, 1.0f, 0.0f), {1.0f, 2.0f, 3.0f}, RotY(30.0f)},
        {scaled(2.0f, 0.5f, 3.0f, 40.0f), {-0.0f, 0.0f, -1.5f}, RotY(-75.0f)},
        {scaled(-1.0f, 1.0f, 1.0f, 20.0f), {0.25f, 0.5f, 0.75f}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {flat, {3.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 1.0f, 0.0f}},
        {broken, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {scaled(1e-3f, 1e3f, 1.0f, 90.0f), {nan, 1.0f, 2.0f}, {nan, 0.0f, 0.0f, 1.0f}},
        {scaled(1.0f, -2.0f, -3.0f, 5.0f), {1e6f, -1e6f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}},
        {scaled(0.0f, 0.0f, 0.0f, 0.0f), {1.0f, 1.0f, 1.0f}, RotY(180.0f)},
    };
    std::vector<CASE> all(std::begin(cases), std::end(cases));
    // And many of no particular form, where any other order of the sums
    // rounds differently somewhere.
    uint32_t seed = 12345;
    // A linear congruential generator whose product wraps modulo 2^32. The upper 24 bits, which a
    // float holds exactly, are mapped to the range from -2 up to but not including 2. The fixed
    // seed yields the same cases on each run.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) * 4.0f - 2.0f;
    };
    for (int i = 0; i < 256; ++i) {
        // The variables are initialised from left to right, as are the braced lists below, so the
        // numbers fall to the same fields with every compiler. The turn lies between -180 and 180
        // degrees.
        const float sx = next(), sy = next(), sz = next(), turn = 90.0f * next();
        all.push_back({scaled(sx, sy, sz, turn), {next(), next(), next()}, {next(), next(), next(), next()}});
    }
    const int kCases = int(all.size());
    // The 8 listed and 256 generated cases make 264, or 66 groups of four. Entries beyond the last
    // full group would not be run, so the list should stay a multiple of four long.
    for (int first = 0; first + 4 <= kCases; first += 4) {
        m3dXFORM parts[4];
        m3dMATR side[4], alone[4];
        const m3dV* pos[4];
        const m3dQUAT* rot[4];
        m3dMATR* out[4];
        m3dV scales[4];
        for (int i = 0; i < 4; ++i) {
            const CASE& c = all[size_t(first + i)];
            parts[i].pos = c.pos;
            parts[i].rot = c.rot;
            // Both ways start from the same matrix, since each reads the scale it keeps out of the
            // matrix it then overwrites.
            side[i] = alone[i] = c.matrix;
            pos[i] = &parts[i].pos;
            rot[i] = &parts[i].rot;
            out[i] = &side[i];
        }
        // The matrices are input and output at once: their scale is read, handed back in scales,
        // and the matrix is rebuilt around it.
        m3dXFORM::RebuildKeepingScale4(pos, rot, out, scales);
        for (int i = 0; i < 4; ++i) {
            m3dV kept;
            // The scale has to be taken before BuildMatrix, which writes its result over alone[i].
            alone[i].GetScale(kept.x, kept.y, kept.z);
            m3dXFORM::BuildMatrix(m3dXFORM_FULL, parts[i].pos, parts[i].rot, kept, alone[i]);
            EXPECT_TRUE(SameBits(&scales[i].x, &kept.x, 3)) << "case " << first + i;
            EXPECT_TRUE(SameBits(&side[i].m[0][0], &alone[i].m[0][0], 16)) << "case " << first + i;
        }
    }
}

// A 1D linear spline with keys at times 0, 1, 2, ... of the given values.
m3dSPL* Line(std::initializer_list<float> values)
{
    // The caller owns the spline. The visibility test below deletes it by hand.
    m3dSPL* s = m3dSplCreate(0, int(values.size()));
    int i = 0;
    for (float v : values) {
        // A raw key of this spline is its time followed by its value.
        const float key[2] = {float(i), v};
        s->SetKeyRaw(i++, key);
    }
    return s;
}

TEST(AnimChannel, VisibilitySnapsBetweenKeys)
{
    objTRACK track;
    // The segments cover each kind of change: rising 0 to 1, falling 1 to 0, and level at 0.5 from
    // time 3 to 4.
    track.visSpline = Line({0.0f, 1.0f, 0.0f, 0.5f, 0.5f});
    track.flags = objTRACK_VIS;
    struct CASE {
        float t, expected;
    };
    // Plain interpolation would give 0.3 at time 0.3 and 0.7 at time 1.3. Instead the value of the
    // next key holds as soon as the segment between on and off begins, so a node does not fade.
    const CASE cases[] = {
        {0.3f, 1.0f},   // off then on: on
        {1.3f, 0.0f},   // on then off: off
        {3.5f, 0.5f},   // neither: the value
        {1.0f, 1.0f},   // on a key
    };
    for (const CASE& c : cases)
        EXPECT_NEAR(track.SampleVisibility(c.t), c.expected, kTol) << c.t;

    m3dXFORM out;
    // Sample reports visibility through the weight, with the visibility flag set. The weight is
    // the snapped 1, not 0.3.
    track.Sample(false, 0.3f, out);
    EXPECT_EQ(out.flags, m3dXFORM_VIS);
    EXPECT_NEAR(out.weight, 1.0f, kTol);

    // Without a spline the constant stored in the track is used, whatever the time.
    track.visibility = 0.7f;
    delete track.visSpline;
    track.visSpline = nullptr;
    EXPECT_NEAR(track.SampleVisibility(3.0f), 0.7f, kTol);
}

TEST(AnimChannel, SampleNegatesRotationW)
{
    objTRACK track;
    track.pos = {1, 2, 3};
    track.rot = RotY(30.0f);
    track.scale = {2, 2, 2};
    // The scale is set above but has no flag here, which makes the two ways of sampling below
    // differ.
    track.flags = objTRACK_POS | objTRACK_ROT;
    m3dXFORM out;
    track.Sample(false, 5.0f, out);
    EXPECT_EQ(out.flags, m3dXFORM_POS | m3dXFORM_ROT);
    ExpectNear(out.pos, {1, 2, 3});
    // Negating w and keeping x, y, z turns the rotation the other way. Later tests therefore store
    // RotY(-90) in a track to get RotY(90) out.
    EXPECT_NEAR(out.rot.w, -track.rot.w, kTol);
    EXPECT_NEAR(out.rot.y, track.rot.y, kTol);

    m3dMATR m;
    // The matrix takes the track's scale of 2 although the flags name just position and rotation,
    // whereas Sample reported flagged parts alone. Row 3 holds the translation.
    track.SampleMatrix(5.0f, false, m);
    EXPECT_NEAR(m.m[3][0], 1.0f, kTol);
    m3dV s;
    m.GetScale(s.x, s.y, s.z);
    ExpectNear(s, {2, 2, 2});
}

TEST(AnimClip, ChannelLookupThroughRemap)
{
    m3dANIM_CLIP clip;
    clip.tracks.Resize(4);
    // While the remap table is empty, the id indexes the tracks directly, with ids below 0 or past
    // the last track giving null.
    EXPECT_EQ(clip.GetChannel(2), &clip.tracks[2]);
    EXPECT_EQ(clip.GetChannel(4), nullptr);
    EXPECT_EQ(clip.GetChannel(-1), nullptr);

    // Once the table has entries, ids go through it: 0 to track 3, 1 to track 0, 2 to 9. Both the
    // id and the track it maps to are checked against their limits.
    clip.remap.Push(3);
    clip.remap.Push(0);
    clip.remap.Push(9);
    EXPECT_EQ(clip.GetChannel(5), nullptr);   // outside the remap table
    EXPECT_EQ(clip.GetChannel(0), &clip.tracks[3]);
    EXPECT_EQ(clip.GetChannel(1), &clip.tracks[0]);
    EXPECT_EQ(clip.GetChannel(2), nullptr);   // remapped past the tracks
}

// root(id 0) - a(id 1) - a1(id 2); root - b(id -1) - b1(id 3)
struct POSE_TREE {
    // Members are initialised in the order of their declaration, so a parent must stand above its
    // children. The angles from the root add up to 10 for root, 30 for a, 60 for a1, 50 for b and
    // 100 for b1.
    m3dOBJECT* root = Node(nullptr, 0, 0, 10.0f);
    m3dOBJECT* a = Node(root, 1, 1, 20.0f);
    m3dOBJECT* a1 = Node(a, 2, 2, 30.0f);
    m3dOBJECT* b = Node(root, -1, 3, 40.0f);
    m3dOBJECT* b1 = Node(b, 3, 4, 50.0f);
    // Deleting from the root frees the whole tree; the other pointers only refer into it.
    ~POSE_TREE() { m3dOBJECT::DeleteTree(root); }

    static m3dOBJECT* Node(m3dOBJECT* parent, int16_t id, int16_t index, float deg)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->nodeId = id;
        o->nodeIndex = index;
        o->AllocLocalMatrix().SetRotationYDeg(deg);
        // The second call gives back the matrix already rotated above. The x offset equals the
        // index, so the nodes have different translations too.
        o->AllocLocalMatrix().m[3][0] = float(index);
        if (parent)
            parent->AddChild(o);
        return o;
    }
};

TEST(AnimPose, ModelRotationsByIdLeaveOutNegativeIds)
{
    POSE_TREE t;
    // A zero quaternion is no rotation, so an entry still holding it was not written.
    const m3dQUAT mark{0.0f, 0.0f, 0.0f, 0.0f};
    m3dQUAT q[4] = {mark, mark, mark, mark};
    // The array is indexed by nodeId and each entry is the product down from the root: 10, 10 + 20
    // = 30, 30 + 30 = 60. The negative id of b shuts out its whole subtree, so b1 is missing
    // although its own id 3 would fit.
    t.root->BuildModelRotations(q, 4);
    ExpectSameRotation(q[0], RotY(10.0f));
    ExpectSameRotation(q[1], RotY(30.0f));
    ExpectSameRotation(q[2], RotY(60.0f));
    EXPECT_EQ(q[3].w, 0.0f) << "b has id -1: it and b1 stay out";

    // A count of 2: a1 (id 2) is not written.
    m3dQUAT r[3] = {mark, mark, mark};
    // The array has one entry more than the count passed, so a write for id 2 would be seen.
    t.root->BuildModelRotations(r, 2);
    EXPECT_EQ(r[2].w, 0.0f);

    // Skipped nodes give the identity.
    t.a->flags |= m3dOBJ_PARENT_MATRIX;
    // The flag makes a count as unrotated: a gets the root's 10, and a1 gets 10 + 30 = 40 without
    // a's 20.
    t.root->BuildModelRotations(q, 4);
    ExpectSameRotation(q[1], RotY(10.0f));
    ExpectSameRotation(q[2], RotY(40.0f));
}

TEST(AnimPose, ModelArraysByIndexGrow)
{
    POSE_TREE t;
    dsVECTOR<m3dQUAT> q;
    // Indexing by nodeIndex takes in b, whose id is negative. The vector grows to the highest
    // index plus one, and b1 at index 4 has 10 + 40 + 50 = 100.
    t.root->BuildModelRotationsByIndex(q);
    ASSERT_EQ(q.Count(), 5);
    ExpectSameRotation(q[4], RotY(100.0f));

    dsVECTOR<m3dMATR> m;
    t.root->BuildModelMatrices(m);
    ASSERT_EQ(m.Count(), 5);
    m3dMATR expect;
    // The child stands on the left and its parent on the right, up to the root. In the second call
    // expect is both operand and result, so this relies on Mul allowing that.
    m3dMATR::Mul(t.a1->GetLocal(), t.a->GetLocal(), expect);
    m3dMATR::Mul(expect, t.root->GetLocal(), expect);
    EXPECT_TRUE(m[2].IsEqual(expect, 1e-5f, 1e-5f));
}

TEST(AnimPose, RangeSamplesAndMatrices)
{
    POSE_TREE t;
    m3dANIM_CLIP clip;   // one track, for node a (id 1) alone
    clip.tracks.Resize(1);
    // Id 0 maps to no track and id 1 to track 0.
    clip.remap.Push(-1);
    clip.remap.Push(0);
    objTRACK& track = clip.tracks[0];
    track.pos = {7, 0, 0};
    track.rot = RotY(-90.0f);
    track.flags = objTRACK_POS | objTRACK_ROT;
    m3dANIM_RANGE range;
    range.clip = &clip;
    range.startFrame = 3.0f;
    range.endFrame = 9.0f;
    range.UpdateDirection();

    m3dXFORM s;
    // The track has no splines, so time -1, which lies before the range's start frame, reads the
    // same constants.
    EXPECT_TRUE(t.a->SampleRangePose(range, -1.0f, false, s));
    ExpectNear(s.pos, {7, 0, 0});
    // A node without a channel returns false, yet the sample is still filled with neutral values
    // and marked as default, so a caller can use it either way. The rotation query below does the
    // same with the identity.
    EXPECT_FALSE(t.b->SampleRangePose(range, 0.0f, false, s));
    EXPECT_EQ(s.flags, m3dXFORM_DEFAULT | m3dXFORM_FULL);
    ExpectNear(s.scale, {1, 1, 1});
    m3dQUAT q;
    EXPECT_FALSE(t.b->SampleRangeRotation(range, 0.0f, false, q));
    ExpectSameRotation(q, {1, 0, 0, 0});

    dsVECTOR<m3dMATR> m;
    // Node a takes its sampled matrix in place of its own local one, while the root without a
    // track keeps its own. Hence the entry of a is the sampled matrix times the root's.
    t.root->BuildAnimMatrices(&range, 0.0f, m);
    ASSERT_EQ(m.Count(), 5);
    m3dMATR local;
    track.SampleMatrix(0.0f, false, local);
    m3dMATR expect;
    m3dMATR::Mul(local, t.root->GetLocal(), expect);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m[1].m[r][c], expect.m[r][c], 1e-4f) << r << " " << c;
}

// POSE_TREE placed in an instance whose template animates node a (id 1)
// alone: its rotation sampled as RotY(90) (a track rotation comes out with
// w negated).
struct ANIMATED_TREE {
    POSE_TREE t;
    objTEMPLATE tpl;
    objINSTANCE inst;
    ANIMATED_TREE()
    {
        tpl.anim = new objTEMPLATE_ANIM;
        tpl.anim->tracks.Resize(1);
        // Id 0 has no track, id 1 has track 0, and ids 2 and 3 lie past the table.
        tpl.anim->remap.Push(-1);
        tpl.anim->remap.Push(0);
        tpl.anim->tracks[0].rot = RotY(-90.0f);
        tpl.anim->tracks[0].flags = objTRACK_ROT;
        inst.tpl = &tpl;
        // The instance pointer is a node's way to the template and so to its animation.
        m3dOBJECT::Walk(t.root, [this](m3dOBJECT* o) {
            o->instance = &inst;
            return true;
        });
    }
};

TEST(AnimPose, WithoutARangeTheTemplateAnimatesTheNodes)
{
    ANIMATED_TREE f;
    m3dXFORM s;
    // With a null range the channel is looked up through the node's instance in the template's
    // animation.
    EXPECT_TRUE(f.t.a->SampleAnimPose(nullptr, 0.0f, s));
    EXPECT_EQ(s.flags, m3dXFORM_ROT);
    EXPECT_FALSE(f.t.a1->SampleAnimPose(nullptr, 0.0f, s)) << "id 2 lies past the remap table";
    m3dQUAT q;
    EXPECT_TRUE(f.t.a->SampleAnimRotation(nullptr, 0.0f, q));
    ExpectSameRotation(q, RotY(90.0f));

    dsVECTOR<m3dQUAT> local;
    // The sampled 90 replaces a's own 20 and is not added to it. Nodes without a channel keep
    // their local rotation.
    f.t.root->BuildAnimLocalRotations(nullptr, 0.0f, local);
    ASSERT_EQ(local.Count(), 5);
    ExpectSameRotation(local[0], RotY(10.0f));
    ExpectSameRotation(local[1], RotY(90.0f));
    ExpectSameRotation(local[2], RotY(30.0f));
    dsVECTOR<m3dQUAT> model;
    f.t.root->BuildAnimModelRotations(nullptr, 0.0f, model);
    ASSERT_EQ(model.Count(), 5);
    // a1 is 10 + 90 + 30 = 130. The other branch is untouched by a's animation: 10 + 40 + 50 =
    // 100.
    ExpectSameRotation(model[2], RotY(130.0f));
    ExpectSameRotation(model[4], RotY(100.0f));

    // The chain matrix of a1 is its entry of the whole pose.
    dsVECTOR<m3dMATR> m;
    f.t.root->BuildAnimMatrices(nullptr, 0.0f, m);
    m3dMATR chain;
    f.t.a1->GetAnimatedChainMatrix(nullptr, 0.0f, chain);
    EXPECT_TRUE(chain.IsEqual(m[2], 1e-4f, 1e-4f));
    // A node outside any instance has no channel without a range.
    f.t.a->instance = nullptr;
    EXPECT_FALSE(f.t.a->SampleAnimPose(nullptr, 0.0f, s));
}

TEST(AnimPose, TheAnimationSideResolvesTheChannels)
{
    // Hands out the same track whatever node is asked for, so even b, which has id -1 and no
    // channel in the template, is animated.
    struct SIDE : objANIM_SIDE {
        objTRACK track;
        void SetViewDistanceSq(float) override {}
        const objTRACK* GetNodeChannel(const m3dOBJECT&, const m3dANIM_RANGE*) const override { return &track; }
    } side;
    side.track.pos = {0, 3, 0};
    side.track.flags = objTRACK_POS;
    ANIMATED_TREE f;
    f.inst.SetAnimSide(&side);
    m3dXFORM s;
    EXPECT_TRUE(f.t.b->SampleAnimPose(nullptr, 0.0f, s));
    ExpectNear(s.pos, {0, 3, 0});
    // side is a local object and not one made with new, so the instance lets go of it before
    // either is destroyed.
    f.inst.SetAnimSide(nullptr);
}

TEST(AnimPose, RangeRotationsByIdAccumulateOrNot)
{
    ANIMATED_TREE f;
    m3dANIM_RANGE range;
    range.clip = f.tpl.anim;
    range.startFrame = 0.0f;
    range.endFrame = 10.0f;
    range.UpdateDirection();
    const m3dQUAT mark{0.0f, 0.0f, 0.0f, 0.0f};
    m3dQUAT q[4] = {mark, mark, mark, mark};
    // With the last argument true the rotations build up from the root: 10 + 90 = 100 for a, then
    // 130 for a1. Unlike BuildModelRotations, the walk goes on below b, but b1 starts over with
    // its own 50 and not 10 + 40 + 50.
    f.t.root->BuildRangeRotations(range, 1.0f, q, 4, true);
    ExpectSameRotation(q[1], RotY(100.0f));
    ExpectSameRotation(q[2], RotY(130.0f));
    ExpectSameRotation(q[3], RotY(50.0f));   // b1 under b (id -1): its own rotation
    m3dQUAT r[3] = {mark, mark, mark};
    // With false each entry is the node's own rotation, sampled or local. The count of 3 keeps id
    // 3 out.
    f.t.root->BuildRangeRotations(range, 1.0f, r, 3, false);
    ExpectSameRotation(r[1], RotY(90.0f));
    ExpectSameRotation(r[2], RotY(30.0f));
}

TEST(AnimPose, SharedClipsMapNodeIndicesToTheirChannels)
{
    ANIMATED_TREE f;
    m3dANIM_CLIP key;   // what the range names
    m3dANIM_CLIP shared;
    // The lookup goes from node to instance to template, finds the entry whose key is the range's
    // clip, and maps nodeIndex, not nodeId, to a track of the entry's own clip. The key itself has
    // no tracks here and serves by its address alone.
    shared.tracks.Resize(2);
    shared.tracks[1].pos = {0, 0, 9};
    shared.tracks[1].flags = objTRACK_POS;
    objSHARED_CLIP entry;
    entry.key = &key;
    entry.clip = &shared;
    for (int16_t channel : {-1, 7, 1})   // by nodeIndex: none, past the clip, channel 1
        entry.remap.Push(channel);
    f.tpl.AddSharedClip(entry);
    m3dANIM_RANGE range;
    range.clip = &key;
    range.flags = m3dRANGE_SHARED_CLIP;
    EXPECT_EQ(f.t.a1->FindRangeChannel(range), &shared.tracks[1]);   // nodeIndex 2
    EXPECT_EQ(f.t.root->FindRangeChannel(range), nullptr);
    // Index 1 maps to 7, past the two tracks of the shared clip.
    EXPECT_EQ(f.t.a->FindRangeChannel(range), nullptr);
    EXPECT_EQ(f.t.b->FindRangeChannel(range), nullptr) << "nodeIndex 3 lies past the remap table";
    m3dANIM_CLIP other;
    range.clip = &other;
    EXPECT_EQ(f.t.a1->FindRangeChannel(range), nullptr) << "a clip the template does not share";
    range.clip = &key;
    f.t.a1->instance = nullptr;
    EXPECT_EQ(f.t.a1->FindRangeChannel(range), nullptr) << "no instance, no template";
}

TEST(AnimChannel, ByteSizeAndRootChannel)
{
    objTRACK track;
    EXPECT_EQ(track.GetByteSize(), 64);
    track.posSpline = m3dSplCreate(2, 3);
    track.visSpline = m3dSplCreate(0, 2);
    // A track counts 64 bytes for itself plus the data of the splines it has; absent splines add
    // nothing.
    EXPECT_EQ(track.GetByteSize(), 64 + track.posSpline->GetDataSize() + track.visSpline->GetDataSize());
    m3dANIM_RANGE range;
    EXPECT_EQ(range.GetRootChannel(), nullptr);
    m3dANIM_CLIP clip;
    range.clip = &clip;
    // The root channel is a member of the clip, so the pointer lasts as long as the clip does.
    EXPECT_EQ(range.GetRootChannel(), &clip.rootMotion);
}

}   // namespace
