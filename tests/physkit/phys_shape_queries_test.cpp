// The mesh shapes' queries with their filters: sides of triangles, the
// objects they name, rays answered as the kit's own ray query answers them,
// the sphere test's reach, the gathering's limit and caller's object; a
// shape of another kind finds nothing.
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/obj/m3d_object.h"
#include "engine/physkit/phys_box_query.h"
#include "engine/physkit/phys_mesh_tree.h"
#include "engine/physkit/phys_shape.h"
#include "tests/physkit/phys_mesh_fixture.h"

namespace {

// A wall of two triangles in the plane z = z0 over [x0, x0 + 2] x [0, 1],
// its front (the side the normal points to) towards +z: triangle 0 below
// the diagonal y = (x - x0) / 2, triangle 1 above it.
void FillWall(m3dOBJECT& object, float x0, float z0)
{
    object.CreateGeometry();
    object.ResizePositions(4);
    object.SetVertex(0, m3dV{x0, 0, z0});
    object.SetVertex(1, m3dV{x0 + 2, 0, z0});
    object.SetVertex(2, m3dV{x0 + 2, 1, z0});
    object.SetVertex(3, m3dV{x0, 1, z0});
    object.ResizeFaces(2);
    // Both triangles run counter-clockwise seen from +z. For triangle 0 the edges (2, 0, 0) and
    // (2, 1, 0) have the cross product (0, 0, 2), which makes +z the front. Changing the corner
    // order would turn every one-sided expectation around.
    const int32_t corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t k = 0; k < 3; ++k)
            object.SetFaceVertexIndex(f, k, corners[f][k]);
}

// Accepts every object but one, and counts what it is asked.
class COUNTING_FILTER : public cdtFILTER {
public:
    explicit COUNTING_FILTER(uint32_t flags = 0, const m3dOBJECT* refused = nullptr)
        : cdtFILTER(flags), refused(refused)
    {
    }
    // With no refused object named, every object that is not null passes.
    bool AcceptObject(m3dOBJECT* object) override
    {
        // Counted before the answer, so refused objects are included.
        ++asked;
        return object != refused;
    }
    const m3dOBJECT* refused;
    int32_t asked = 0;
};

std::unique_ptr<physSHAPE> MakeShape(const std::vector<physSHAPE_PART>& parts)
{
    // The call needs somewhere to report whether ready-made tree data was used; these tests pass
    // none and ignore it.
    bool used = false;
    return physSHAPE::CreateMesh(parts.data(), int32_t(parts.size()), nullptr, 0, used);
}

TEST(ShapeQueries, RaysKeepTheFrontOfOneSidedTrianglesAndBothOfTwoSidedOnes)
{
    struct CASE {
        const char* name;
        float fromZ, toZ;
        uint32_t queryFlags;
        bool twoSided;
        bool hit;
    } cases[] = {
        {"front", 1.0f, -1.0f, 0, false, true},
        {"from behind, one-sided", -1.0f, 1.0f, 0, false, false},
        {"from behind, two-sided", -1.0f, 1.0f, 0, true, true},
        {"from behind, back faces kept", -1.0f, 1.0f, CDTQ_KEEP_BACK_FACES, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A new wall for each case, so the two-sided flag of one case cannot carry over to the
        // next. The flag is set before the shape is made.
        m3dOBJECT wall;
        FillWall(wall, 0.0f, 0.0f);
        if (c.twoSided)
            wall.flags |= physOBJ_TWO_SIDED;
        auto shape = MakeShape({{&wall, 7}});
        ASSERT_NE(shape, nullptr);
        COUNTING_FILTER filter(c.queryFlags);
        cdtRESULT hit;
        hit.Clear();
        // At x = 1.5 the diagonal is at y = 0.75, so y = 0.25 lies in triangle 0.
        const m3dV from{1.5f, 0.25f, c.fromZ}, to{1.5f, 0.25f, c.toZ};
        ASSERT_EQ(shape->RayCast(nullptr, from, to, &filter, &hit), c.hit ? 1 : 0);
        EXPECT_EQ(hit.IsHit(), c.hit);
        if (!c.hit)
            continue;
        EXPECT_EQ(hit.flags, 258u);
        EXPECT_EQ(hit.face, 0);
        EXPECT_EQ(hit.index, 7);
        EXPECT_NEAR(hit.point.x, 1.5f, 1e-5f);
        EXPECT_NEAR(hit.point.y, 0.25f, 1e-5f);
        EXPECT_NEAR(hit.point.z, 0.0f, 1e-5f);
        // The ray is 2 long and meets the wall halfway, so dist is a length and not a fraction,
        // which would be 0.5.
        EXPECT_NEAR(hit.dist, 1.0f, 1e-5f);
        // Either way through, the ray crosses the wall once.
        EXPECT_EQ(shape->CountRayHits(from, to), 1);
    }
}

TEST(ShapeQueries, RaysSkipRefusedObjectsAndKeepTheCallersObjectIndex)
{
    m3dOBJECT near, far;
    FillWall(near, 0.0f, 0.0f);
    FillWall(far, 0.0f, -1.0f);
    auto shape = MakeShape({{&near, 1}, {&far, 2}});
    ASSERT_NE(shape, nullptr);
    // At x = 0.5 the diagonal is at y = 0.25, so y = 0.75 hits triangle 1 of either wall. The far
    // wall at z = -1 is 2 away from the start.
    const m3dV from{0.5f, 0.75f, 1.0f}, to{0.5f, 0.75f, -3.0f};
    COUNTING_FILTER refuseNear(0, &near);
    cdtRESULT hit;
    hit.Clear();
    ASSERT_EQ(shape->RayCast(nullptr, from, to, &refuseNear, &hit), 1);
    EXPECT_EQ(hit.index, 2);
    EXPECT_EQ(hit.face, 1);
    EXPECT_NEAR(hit.dist, 2.0f, 1e-5f);
    // A caller naming its own object keeps its index and either side.
    cdtRESULT own;
    own.Clear();
    own.index = 42;
    // The ray runs backwards here, from z = -3, and meets the far wall from behind after 2 units.
    // Without the object named, a one-sided triangle would be skipped from this side.
    ASSERT_EQ(shape->RayCast(&far, to, from, nullptr, &own), 1);
    EXPECT_EQ(own.index, 42);
    EXPECT_NEAR(own.dist, 2.0f, 1e-5f);
    // Counting takes no filter, so both walls count whatever side the ray comes from.
    EXPECT_EQ(shape->CountRayHits(from, to), 2);
}

// The kit's own ray query over the shape's tree, the reference the shape's
// rays answer as: the nearest crossing met from the front (or either side
// with keepBack), or with count the count of every crossing.
class KIT_RAY : public btTriangleRaycastCallback {
public:
    // The base gets no flags, so it reports crossings from either side and the choice of side is
    // left to reportHit.
    KIT_RAY(const m3dV& from, const m3dV& to, bool keepBack, bool count = false)
        : btTriangleRaycastCallback(btVector3(from.x, from.y, from.z), btVector3(to.x, to.y, to.z)),
          direction(to.x - from.x, to.y - from.y, to.z - from.z), keepBack(keepBack), count(count)
    {
    }
    void processTriangle(btVector3* triangle, int partId, int triangleIndex) override
    {
        // Kept before the base call, because the base calls reportHit from inside it. The pointer
        // holds only for that call.
        corners = triangle;
        btTriangleRaycastCallback::processTriangle(triangle, partId, triangleIndex);
    }
    btScalar reportHit(const btVector3&, btScalar hitFraction, int, int triangleIndex) override
    {
        ++crossings;
        // Returning the old fraction leaves the ray at full length, so crossings farther on are
        // still reported and counted.
        if (count)
            return m_hitFraction;
        // Worked out again from the corners, because the kit flips the normal it passes on when
        // the ray comes from behind.
        const btVector3 normal = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
        // A back face must not shorten the ray, or it would hide a front face behind it. A ray
        // almost parallel to the triangle, with a dot product not below -1e-6, is dropped as well.
        if (!keepBack && !(normal.dot(direction) < btScalar(-1e-6)))
            return m_hitFraction;
        fraction = float(hitFraction);
        face = triangleIndex;
        // The returned fraction becomes the new end of the ray, so later reports can only be
        // nearer and the last one stored is the nearest.
        return hitFraction;
    }
    btVector3 direction;
    bool keepBack;
    bool count;
    const btVector3* corners = nullptr;
    int32_t crossings = 0;
    float fraction = 1.0f;
    // Stays -1 when no crossing is kept, which the comparison reads as a miss.
    int32_t face = -1;
};

// A bumpy grid of n x n quads (16- or 32-bit faces) and a soup of
// triangles crossing one another, both with trees many levels deep.
void FillBumpyGrid(m3dOBJECT& object, int32_t n, phystest::FORM form, std::mt19937& rng)
{
    phystest::FillGrid(object, n, form);
    std::uniform_real_distribution<float> height(-0.5f, 0.5f);
    m3dV v;
    for (int32_t i = 0; i < object.vertexCount; ++i) {
        object.GetVertex(i, v);
        // Only the height changes; x, z and the faces stay as the grid made them, so neighbouring
        // triangles still share their corners.
        object.SetVertex(i, m3dV{v.x, height(rng), v.z});
    }
}

void FillSoup(m3dOBJECT& object, int32_t triangles, std::mt19937& rng)
{
    std::uniform_real_distribution<float> at(0.0f, 8.0f);
    object.CreateGeometry();
    object.ResizePositions(3 * triangles);
    object.ResizeFaces(triangles);
    for (int32_t t = 0; t < triangles; ++t)
        for (int32_t k = 0; k < 3; ++k) {
            // Each triangle has three vertices of its own, 3t to 3t + 2, so none share an edge.
            // The braces make the three draws happen in the order x, y, z.
            object.SetVertex(3 * t + k, m3dV{at(rng), at(rng), at(rng)});
            object.SetFaceVertexIndex(t, k, 3 * t + k);
        }
}

TEST(ShapeQueries, RaysAnswerAsTheKitsRayQueryToTheBit)
{
    // A fixed seed repeats the same meshes and rays on each run, so a failure can be reproduced.
    std::mt19937 rng(11);
    m3dOBJECT grid16, grid32, soup;
    FillBumpyGrid(grid16, 12, phystest::PLAIN16, rng);
    FillBumpyGrid(grid32, 12, phystest::PLAIN32, rng);
    FillSoup(soup, 200, rng);
    // Reaches one unit past the 12 x 12 grids on each side, so some rays miss altogether.
    std::uniform_real_distribution<float> at(-1.0f, 13.0f);
    for (m3dOBJECT* object : {&grid16, &grid32, &soup}) {
        auto shape = MakeShape({{object, 3}});
        ASSERT_NE(shape, nullptr);
        auto* kit = static_cast<btBvhTriangleMeshShape*>(shape->GetTreeKitShape());
        ASSERT_NE(kit, nullptr);
        // Rays between random points, and rays through corners and edge
        // middles (where the edge tolerance decides).
        std::vector<std::pair<m3dV, m3dV>> rays;
        for (int32_t i = 0; i < 600; ++i)
            rays.push_back({m3dV{at(rng), at(rng), at(rng)}, m3dV{at(rng), at(rng), at(rng)}});
        for (int32_t f = 0; f < object->faceCount; f += 3) {
            m3dV a, b;
            object->GetVertex(object->GetFaceVertexIndex(f, 0), a);
            object->GetVertex(object->GetFaceVertexIndex(f, 1), b);
            // Starts above all three meshes, whose heights end at 0.5 or 8.
            const m3dV from{at(rng), 14.0f, at(rng)};
            // The ray runs half as far again as its target, so the corner or edge middle lies at
            // two thirds of its length and not at its end.
            for (const m3dV& through : {a, (a + b) * 0.5f})
                rays.push_back({from, from + (through - from) * 1.5f});
        }
        // Each ray is cast twice, once per side rule. A grid of 288 faces gives 600 + 2 * 96 = 792
        // rays, so more than 198 hits are needed out of 1584 casts.
        int32_t hits = 0;
        for (const auto& [from, to] : rays) {
            for (const bool keepBack : {false, true}) {
                KIT_RAY reference(from, to, keepBack);
                // Both walks take the end points the reference converted, so its tree walk and its
                // triangle test work on the same numbers.
                kit->performRaycast(&reference, reference.m_from, reference.m_to);
                COUNTING_FILTER filter(keepBack ? uint32_t(CDTQ_KEEP_BACK_FACES) : 0u);
                cdtRESULT hit;
                hit.Clear();
                const int32_t found = shape->RayCast(nullptr, from, to, &filter, &hit);
                ASSERT_EQ(found, reference.face >= 0 ? 1 : 0);
                // Counting needs a second reference: the first one shortens its ray at each hit it
                // keeps and so may never see the crossings beyond.
                KIT_RAY every(from, to, true, true);
                kit->performRaycast(&every, every.m_from, every.m_to);
                EXPECT_EQ(shape->CountRayHits(from, to), every.crossings);
                if (!found)
                    continue;
                ++hits;
                ASSERT_EQ(hit.face, reference.face);
                // Formed from the reference's float fraction and compared exactly. Writing the sum
                // in another way, such as from * (1 - t) + to * t, could round differently and
                // fail.
                const m3dV point = from + (to - from) * reference.fraction;
                EXPECT_EQ(hit.point.x, point.x);
                EXPECT_EQ(hit.point.y, point.y);
                EXPECT_EQ(hit.point.z, point.z);
            }
        }
        // The rays reach the triangles often enough to mean something.
        EXPECT_GT(hits, int32_t(rays.size()) / 4);
    }
}

// The leaves the kit's own ray walk hands over, in order.
class KIT_LEAVES : public btNodeOverlapCallback {
public:
    void processNode(int part, int triangle) override { leaves.push_back({part, triangle}); }
    std::vector<std::pair<int, int>> leaves;
};

TEST(ShapeQueries, TheTreesRayWalkMeetsTheLeavesOfTheKitsWalkInItsOrder)
{
    // A bumpy grid of 800 triangles: rays from all sides, long and short,
    // most of whose boxes miss most of the tree.
    std::mt19937 rng(5);
    m3dOBJECT grid;
    FillBumpyGrid(grid, 20, phystest::PLAIN32, rng);
    // The kit's vertex array only points at these two vectors, so they must stay alive and must
    // not grow once it is made.
    std::vector<float> positions;
    m3dV v;
    for (int32_t i = 0; i < grid.vertexCount; ++i) {
        grid.GetVertex(i, v);
        positions.insert(positions.end(), {v.x, v.y, v.z});
    }
    std::vector<int> faces;
    for (int32_t f = 0; f < grid.faceCount; ++f)
        for (int32_t k = 0; k < 3; ++k)
            faces.push_back(grid.GetFaceVertexIndex(f, k));
    // The strides are in bytes: 12 for three ints and 12 for three floats.
    btTriangleIndexVertexArray mesh(grid.faceCount, faces.data(), 3 * int(sizeof(int)), grid.vertexCount,
                                    positions.data(), 3 * int(sizeof(float)));
    physMESH_TREE tree;
    // The tree stores its boxes quantised within the given bounds, so those must enclose the whole
    // mesh: x and z run from 0 to 20 and heights stay within 0.5 of zero.
    tree.build(&mesh, true, btVector3(-1, -1, -1), btVector3(21, 1, 21));
    std::uniform_real_distribution<float> at(-2.0f, 22.0f), step(-3.0f, 3.0f);
    int32_t met = 0;
    for (int32_t i = 0; i < 400; ++i) {
        const btVector3 from(at(rng), 2.0f * step(rng), at(rng));
        // Odd rounds join two random points, which gives long rays. Even rounds move at most 3
        // along each axis, so their rays stay in a small part of the tree.
        const btVector3 to =
            i % 2 ? btVector3(at(rng), 2.0f * step(rng), at(rng)) : from + btVector3(step(rng), step(rng), step(rng));
        KIT_LEAVES kit;
        tree.reportRayOverlappingNodex(&kit, from, to);
        std::vector<std::pair<int, int>> ours;
        // Returning true lets the walk go on to the next leaf; the lists could not match if it
        // stopped early.
        tree.WalkRay(from, to, [&](int part, int triangle) {
            ours.push_back({part, triangle});
            return true;
        });
        // The vectors are compared element by element, so the same leaves in another order fail
        // too.
        ASSERT_EQ(ours, kit.leaves) << i;
        met += int32_t(ours.size());
    }
    // Far fewer leaves than every leaf of every ray.
    EXPECT_GT(met, 400);
    // With 800 faces the limit is 80000 of the 320000 leaves that 400 rays would meet without any
    // culling.
    EXPECT_LT(met, 400 * grid.faceCount / 4);
}

TEST(ShapeQueries, SphereTestReachesExactlyItsRadius)
{
    m3dOBJECT wall;
    FillWall(wall, 0.0f, 0.0f);
    auto shape = MakeShape({{&wall, 3}});
    ASSERT_NE(shape, nullptr);
    for (float r : {0.5f, 1.0f, 10.0f, 100.0f}) {
        SCOPED_TRACE(r);
        // The tolerance on distance and point grows with the radius, to 0.1 at radius 100, but the
        // reach does not get that slack: 0.001 more is already a miss.
        const float tol = r <= 1.0f ? 0.001f : r * 0.001f;
        cdtRESULT touch;
        touch.Clear();
        // The centre is exactly one radius from the wall, and that still counts as a touch.
        ASSERT_EQ(shape->SphereTest(nullptr, m3dV{1.5f, 0.25f, r}, r, nullptr, touch), 1);
        EXPECT_EQ(touch.flags, 258u);
        EXPECT_EQ(touch.index, 3);
        EXPECT_EQ(touch.face, 0);
        EXPECT_NEAR(touch.dist, r, tol);
        EXPECT_NEAR(touch.point.z, 0.0f, tol);
        cdtRESULT apart;
        apart.Clear();
        EXPECT_EQ(shape->SphereTest(nullptr, m3dV{1.5f, 0.25f, r + 0.001f}, r, nullptr, apart), 0);
        EXPECT_FALSE(apart.IsHit());
    }
    // From behind a one-sided wall the sphere finds nothing; with its own
    // object named, either side.
    cdtRESULT behind;
    behind.Clear();
    // The wall is only 0.5 away from a sphere of radius 1, so the side alone rules it out.
    EXPECT_EQ(shape->SphereTest(nullptr, m3dV{1.5f, 0.25f, -0.5f}, 1.0f, nullptr, behind), 0);
    EXPECT_EQ(shape->SphereTest(&wall, m3dV{1.5f, 0.25f, -0.5f}, 1.0f, nullptr, behind), 1);
}

TEST(ShapeQueries, SphereCastStopsAtTheFront)
{
    m3dOBJECT wall;
    FillWall(wall, 0.0f, 0.0f);
    auto shape = MakeShape({{&wall, 5}});
    ASSERT_NE(shape, nullptr);
    cdtSWEEP_RESULT cast;
    cast.ClearSweep();
    // The sphere starts at z = 3 and touches when its centre is at z = 0.5, so it travels 2.5. The
    // path meets the wall on the diagonal shared by both triangles, so the test does not name a
    // face.
    ASSERT_EQ(shape->SphereCast(nullptr, m3dV{1.0f, 0.5f, 3.0f}, 0.5f, m3dV{1.0f, 0.5f, -3.0f}, nullptr, cast), 1);
    EXPECT_EQ(cast.flags, 258u);
    EXPECT_EQ(cast.index, 5);
    EXPECT_NEAR(cast.point.z, 0.0f, 1e-3f);
    EXPECT_NEAR(cast.centre.z, 0.5f, 1e-3f);
    EXPECT_NEAR(cast.dist, 2.5f, 1e-3f);
    cdtSWEEP_RESULT back;
    back.ClearSweep();
    EXPECT_EQ(shape->SphereCast(nullptr, m3dV{1.0f, 0.5f, -3.0f}, 0.5f, m3dV{1.0f, 0.5f, 3.0f}, nullptr, back), 0);
}

TEST(ShapeQueries, OtherKindsFindNothing)
{
    // A unit sphere at the origin lies right in the way of the ray and the gathering below, so
    // finding nothing is due to the kind of shape and not to the position.
    auto sphere = physSHAPE::CreatePrimitive(std::shared_ptr<btCollisionShape>(new btSphereShape(1.0f)));
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->GetKind(), physSHAPE_PRIMITIVE);
    EXPECT_NE(sphere->GetKitShape(), nullptr);
    cdtRESULT hit;
    hit.Clear();
    EXPECT_EQ(sphere->RayCast(nullptr, m3dV{0, 5, 0}, m3dV{0, -5, 0}, nullptr, &hit), 0);
    EXPECT_EQ(sphere->CountRayHits(m3dV{0, 5, 0}, m3dV{0, -5, 0}), 0);
    uint16_t ids[2] = {}, counts[2] = {};
    uint32_t triangles[4] = {};
    // The table writes into the caller's arrays, with room here for 2 objects and 4 triangles.
    physMESH_HIT_TABLE table{0, ids, counts, 0, triangles, 2, 4};
    sphere->GatherNear(m3dV{0, 0, 0}, 2.0f, nullptr, table, nullptr);
    EXPECT_EQ(table.objectCount, 0);
    EXPECT_EQ(table.flatCount, 0);
    EXPECT_FALSE(hit.IsHit());
}

TEST(ShapeQueries, GatheringStopsPastTheContactLimit)
{
    m3dOBJECT grid;
    phystest::FillGrid(grid, 4, phystest::PLAIN16);
    auto shape = MakeShape({{&grid, 1}});
    ASSERT_NE(shape, nullptr);
    std::vector<uint16_t> ids(4), counts(4);
    std::vector<uint32_t> triangles(64);
    // Room for one object and 64 triangles, twice the grid's 32, so the table cannot fill up
    // before the filter's limit takes effect.
    physMESH_HIT_TABLE table{0, ids.data(), counts.data(), 0, triangles.data(), 1, 64};
    COUNTING_FILTER filter;
    shape->GatherNear(m3dV{2, 0.5f, 2}, 1.5f, nullptr, table, &filter);
    const int32_t all = table.objectCount == 1 ? counts[0] : 0;
    // More than 4 contacts make sure that the limit of 3 set below really cuts something off.
    EXPECT_GT(all, 4);
    EXPECT_EQ(filter.asked, all);

    // The table is used again, so its object count has to go back to zero first.
    table.objectCount = 0;
    COUNTING_FILTER limited;
    limited.queryLimit = 3;
    shape->GatherNear(m3dV{2, 0.5f, 2}, 1.5f, nullptr, table, &limited);
    // Going past the limit leaves no object in the table, not the first three contacts.
    EXPECT_EQ(table.objectCount, 0);
    // The three contacts within the limit were the last ones looked at.
    EXPECT_EQ(limited.asked, 3);
}

TEST(ShapeQueries, GatheringWithTheCallersObjectKeepsOnlyItsTriangles)
{
    m3dOBJECT mine, other;
    FillWall(mine, 0.0f, 0.0f);
    // The walls are 0.1 apart and the centre at z = 0.05 lies between them, in front of one and
    // behind the other. Radius 1 reaches both.
    FillWall(other, 0.0f, 0.1f);
    auto shape = MakeShape({{&other, 1}, {&mine, 2}});
    ASSERT_NE(shape, nullptr);
    uint16_t ids[4] = {}, counts[4] = {};
    uint32_t triangles[8] = {};
    physMESH_HIT_TABLE table{0, ids, counts, 0, triangles, 4, 8};
    shape->GatherNear(m3dV{1.0f, 0.5f, 0.05f}, 1.0f, &mine, table, nullptr);
    EXPECT_EQ(table.objectCount, 0);
    // With the caller's object named, its triangles go into the flat list, and no id or count is
    // written for an object.
    ASSERT_EQ(table.flatCount, 2);
    EXPECT_NE(triangles[0], triangles[1]);
    // The numbers are faces within the caller's own object, 0 and 1, although it is the second
    // part of the shape.
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_LT(triangles[i], 2u);
    // Without a caller's object both walls are grouped by id.
    physMESH_HIT_TABLE grouped{0, ids, counts, 0, triangles, 4, 8};
    // Both walls turn up with two triangles each, so this gathering also keeps the one seen from
    // behind.
    shape->GatherNear(m3dV{1.0f, 0.5f, 0.05f}, 1.0f, nullptr, grouped, nullptr);
    ASSERT_EQ(grouped.objectCount, 2);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 2);
}

}   // namespace
