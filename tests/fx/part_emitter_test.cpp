// The particle emitter record: emission state, the start gate, placement,
// the colour scale, the density rule, the emission surface and children.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/obj/m3d_object.h"
#include "tests/support/error_capture.h"

namespace {

// Checks the rules of a single particle emitter record: its flags through start, pause and stop,
// the start gate, placement, colour scale, density thinning, emission surface, child lists and
// draw matrix. The tests share one fixture, which hands out records that point at a common
// description and nodes that carry a world position. A new record is also held by the global
// emitter table, so its reference count starts at two and the table has to be emptied around each
// test. Tests change the description in place between cases, so each case sets every field it
// depends on.
class PartEmitter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The emitter table is global, and a record left in it by an earlier test could take part
        // in the density rule here.
        sfxReleaseAllEmitters();
        m_desc = dsREF_PTR<DParticles>(new DParticles());
    }
    void TearDown() override
    {
        // This drops the test's own reference to each record; the table's reference goes with the
        // call after the loop. Both happen before the fixture's members are destroyed, while the
        // description and the nodes that the records point at still exist.
        for (partEMITTER* record : m_records)
            record->Release();
        sfxReleaseAllEmitters();
        // The drawn counts belong to the table, not to a record, so a load written by the start
        // gate test would otherwise reach later tests.
        sfxGetEmitterTable().drawnParticles[0] = 0;
        sfxGetEmitterTable().drawnParticles[1] = 0;
    }
    // A record of the test's description (the test holds a reference).
    partEMITTER* Record()
    {
        // The creation reference is the test's and is given back in TearDown. A record that a test
        // releases itself must therefore not come from here.
        m_records.push_back(new partEMITTER());
        m_records.back()->desc = m_desc.Get();
        return m_records.back();
    }
    // A node placed at `at`.
    m3dOBJECT* Node(const m3dV& at)
    {
        m_nodes.push_back(std::make_unique<m3dOBJECT>());
        m_nodes.back()->AllocWorldMatrix().SetTranslation(at.x, at.y, at.z);
        return m_nodes.back().get();
    }

    dsREF_PTR<DParticles> m_desc;
    std::vector<partEMITTER*> m_records;
    // Held by pointer so that a node keeps its address when the vector grows; records keep plain
    // pointers to nodes as their attachment.
    std::vector<std::unique_ptr<m3dOBJECT>> m_nodes;
};

TEST_F(PartEmitter, StartStopPauseAndResumeSetTheirFlags)
{
    partEMITTER* record = Record();
    // A new record already counts as moved and has collisions on, but is not active.
    EXPECT_EQ(record->flags, partFLAG_MOVED | partFLAG_INITIAL_0020 | partFLAG_COLLISIONS);
    // Set to a non-zero value so that the reset by Start() shows.
    record->emitterTime = 3.0f;
    record->emissionRemainder = 0.5f;
    record->Start();
    EXPECT_EQ(record->flags & (partFLAG_ACTIVE | partFLAG_JUST_STARTED | partFLAG_REPOSITION),
              partFLAG_ACTIVE | partFLAG_JUST_STARTED | partFLAG_REPOSITION);
    EXPECT_EQ(record->emitterTime, 0.0f);

    // A record that emitted in its last update is not "just started".
    record->flags |= partFLAG_EMITTED;
    // The first Start() left partFLAG_JUST_STARTED set, so this one has to clear the flag, not
    // merely leave it unset.
    record->Start();
    EXPECT_FALSE(record->flags & partFLAG_JUST_STARTED);

    record->Resume();   // not paused: nothing
    record->Pause();
    EXPECT_EQ(record->flags & (partFLAG_ACTIVE | partFLAG_PAUSED), partFLAG_PAUSED);
    // Pausing drops the fraction of a particle still owed, 0.5 here, so it is not carried over the
    // pause.
    EXPECT_EQ(record->emissionRemainder, 0.0f);
    // Cleared by hand to show that Resume() turns collisions back on along with the active flag.
    record->flags &= uint16_t(~partFLAG_COLLISIONS);
    record->Resume();
    EXPECT_EQ(record->flags & (partFLAG_ACTIVE | partFLAG_PAUSED | partFLAG_COLLISIONS),
              partFLAG_ACTIVE | partFLAG_COLLISIONS);
    record->Stop();
    EXPECT_FALSE(record->flags & partFLAG_ACTIVE);
}

TEST_F(PartEmitter, TheStartGateDrawsTheProbabilityAndWatchesTheDrawnLoad)
{
    struct CASE {
        const char* what;
        float probability;
        int32_t maxTotalNoStart;
        int32_t drawn;
        int minStarts, maxStarts;   // of 1000
    };
    // The bounds leave room for chance: at one half, 1000 draws spread by about 16 around 500, so
    // 400 to 600 is more than six deviations each way. A probability above 1 and a blocked load
    // have exact results, so their bounds are equal.
    const CASE cases[] = {
        {"above 1 never draws", 1.01f, 0, 0, 1000, 1000},
        {"one half starts about half", 0.5f, 0, 0, 400, 600},
        {"none above a probability of 0 but by chance", 0.0f, 0, 0, 0, 5},
        {"no load limit at 0", 1.01f, 0, 5000, 1000, 1000},
        {"a load over the limit blocks", 1.01f, 1000, 1001, 0, 0},
        {"a load at the limit starts", 1.01f, 1000, 1000, 1000, 1000},
    };
    partEMITTER* record = Record();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m_desc->probability = c.probability;
        m_desc->maxTotalNoStart = c.maxTotalNoStart;
        // The gate compares entry 1 with maxTotalNoStart, and only a greater count blocks: 1001
        // against 1000 never starts, 1000 against 1000 does. A limit of 0 switches the comparison
        // off, even with 5000 drawn.
        sfxGetEmitterTable().drawnParticles[1] = c.drawn;
        int starts = 0;
        for (int i = 0; i < 1000; ++i) {
            // Without the stop, a start from an earlier round would leave the active flag set, and
            // a refused start would look like a successful one.
            record->Stop();
            const bool started = record->StartGated();
            ASSERT_EQ(started, (record->flags & partFLAG_ACTIVE) != 0);
            starts += started;
        }
        EXPECT_GE(starts, c.minStarts);
        EXPECT_LE(starts, c.maxStarts);
    }
}

TEST_F(PartEmitter, PlacementStoresAUnitDirectionAndMarksRealMoves)
{
    struct CASE {
        const char* what;
        m3dV step;
        bool moved, movedFar;
    };
    // The first step is 0.0005 on every axis, which adds up to 0.0015 but is only about 0.00087
    // long, and it does not count as a move.
    const CASE cases[] = {
        {"half a thousandth per axis", {0.0005f, 0.0005f, 0.0005f}, false, false},
        {"two thousandths on one axis", {0.0f, 0.0f, 0.002f}, true, false},
        {"a quarter on one axis", {0.25f, 0.0f, 0.0f}, true, true},
        {"under 0.2 on one axis is not far", {0.0f, 0.19f, 0.0f}, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        partEMITTER* record = Record();
        // A new record starts out marked as moved, so the flag is cleared before the step under
        // test.
        record->flags = 0;
        const m3dV from{1.0f, 2.0f, 3.0f};
        record->position = from;
        const m3dV to = from + c.step;
        record->SetPlacement(&to, nullptr, nullptr);
        EXPECT_EQ((record->flags & partFLAG_MOVED) != 0, c.moved);
        EXPECT_EQ((record->flags2 & partFLAG2_MOVED_FAR) != 0, c.movedFar);
        EXPECT_FLOAT_EQ(record->position.z, to.z);
    }

    partEMITTER* record = Record();
    const m3dV zero{0.0f, 0.0f, 0.0f};
    const m3dV tiny{1e-7f, 0.0f, -1e-7f};
    const m3dV slanted{3.0f, 0.0f, 4.0f};
    const m3dV velocity{0.0f, 5.0f, 0.0f};
    // A null argument means that part is not being placed. A direction too short to normalise,
    // zero or about 1e-7 long, ends up as straight up instead of dividing by almost nothing.
    record->SetPlacement(nullptr, &zero, nullptr);
    EXPECT_FLOAT_EQ(record->direction.y, 1.0f);
    record->SetPlacement(nullptr, &tiny, nullptr);
    EXPECT_FLOAT_EQ(record->direction.y, 1.0f);
    // (3, 0, 4) has length 5 and is stored as (0.6, 0, 0.8). The velocity is not normalised and
    // keeps its length of 5.
    record->SetPlacement(nullptr, &slanted, &velocity);
    EXPECT_NEAR(record->direction.x, 0.6f, 1e-6f);
    EXPECT_NEAR(record->direction.z, 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(record->velocity.y, 5.0f);
}

TEST_F(PartEmitter, TheColourScaleMapsTheBrightestChannelTo255)
{
    struct CASE {
        const char* what;
        float tint[3];
        float value[3];
        float spread[3];
        bool curve;
        float scale;
    };
    // The scale is the largest of tint x (value + spread) over the channels, divided by 255. In
    // the first case the channels give 2 x 200 = 400, 100 and 50, so 400 / 255. With a curve the
    // value is left out: the largest tint, 3, is the scale itself. An all-black result gives 1,
    // not 0.
    const CASE cases[] = {
        {"a tint on a colour", {2, 1, 1}, {200, 100, 50}, {0, 0, 0}, false, 400.0f / 255.0f},
        {"the spread counts", {1, 1, 1}, {100, 100, 100}, {0, 50, 0}, false, 150.0f / 255.0f},
        {"a curve takes the tint alone", {0.5f, 3, 1}, {10, 10, 10}, {0, 0, 0}, true, 3.0f},
        {"black is 1", {0, 0, 0}, {200, 100, 50}, {0, 0, 0}, false, 1.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        partEMITTER* record = Record();
        for (int i = 0; i < 3; ++i) {
            record->tint[i] = c.tint[i];
            m_desc->color.value[i] = c.value[i];
            m_desc->color.disp[i] = c.spread[i];
        }
        // The description is shared by all cases, so the curve is removed again for those without
        // one.
        m_desc->color.spline.reset(c.curve ? new m3dSPL_COLOR() : nullptr);
        record->ComputeColorScale();
        EXPECT_NEAR(record->colorScale, c.scale, 1e-5f);
    }
}

TEST_F(PartEmitter, TheDensityRuleThinsARecordNearAnotherOfItsFilter)
{
    struct CASE {
        const char* what;
        int32_t filter, otherFilter;
        float distance;
        bool otherActive;
        float density;
    };
    // The limit lies between nine and eleven units. Thinning also needs a shared filter index
    // other than -1 and an active neighbour.
    const CASE cases[] = {
        {"nine units apart", 3, 3, 9.0f, true, partDENSITY_THINNED},
        {"eleven units apart", 3, 3, 11.0f, true, 1.0f},
        {"no filter", -1, -1, 9.0f, true, 1.0f},
        {"another filter", 3, 4, 9.0f, true, 1.0f},
        {"the other is not active", 3, 3, 9.0f, false, 1.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        partEMITTER* first = Record();
        first->filterIndex = c.otherFilter;
        first->attachment = Node({0.0f, 0.0f, 0.0f});
        first->StartGated();
        // Stopped before it settles, so that what it leaves for the rule is an inactive record.
        if (!c.otherActive)
            first->Stop();
        // What the other record's update last left is what the rule reads.
        first->SettlePosition();
        partEMITTER* second = Record();
        second->filterIndex = c.filter;
        second->attachment = Node({0.0f, 0.0f, c.distance});
        EXPECT_TRUE(second->StartGated());
        EXPECT_FLOAT_EQ(second->densityScale, c.density);
        // Records live until TearDown, so this one is stopped and settled again, or it would still
        // thin a record of the same filter in the next case. The second record never settles.
        first->Stop();
        first->SettlePosition();
    }
}

TEST_F(PartEmitter, TheDensityRuleReadsWhereOthersSettledNotWhereTheyAreNow)
{
    partEMITTER* first = Record();
    first->filterIndex = 3;
    first->Start();
    first->SettlePosition();   // settled at the origin
    // Moved far away in the current update, not settled yet.
    const m3dV away{50.0f, 0.0f, 0.0f};
    first->SetPlacement(&away, nullptr, nullptr);
    partEMITTER* second = Record();
    second->filterIndex = 3;
    second->attachment = Node({0.0f, 0.0f, 5.0f});
    second->ApplyDensityRule();
    // The settled place is 5 units from the second record and the current one about 50, so a
    // thinned density can only come from the settled place.
    EXPECT_FLOAT_EQ(second->densityScale, partDENSITY_THINNED);
}

// A node of `count` triangles in a row along x, each of area 0.5 times its
// index + 1, the last one degenerate.
std::unique_ptr<m3dOBJECT> Strip(int count)
{
    auto node = std::make_unique<m3dOBJECT>();
    node->CreateGeometry();
    node->ResizePositions(count * 3);
    node->ResizeFaces(count);
    for (int f = 0; f < count; ++f) {
        const float x = float(f);
        // The corners form a right angle with sides 1 and height, so triangle f has area (f + 1) /
        // 2. A height of 0 puts the last triangle's third corner on its first.
        const float height = f + 1 == count ? 0.0f : float(f + 1);
        const m3dV corners[3] = {{x, 0.0f, 0.0f}, {x + 1.0f, 0.0f, 0.0f}, {x, 0.0f, height}};
        for (int k = 0; k < 3; ++k) {
            node->SetVertex(f * 3 + k, corners[k]);
            // Faces share no vertices: face f owns vertices 3f to 3f + 2.
            node->SetFaceVertexIndex(f, k, f * 3 + k);
        }
    }
    return node;
}

TEST_F(PartEmitter, ASurfaceOf300TrianglesBuildsADistributionOf301KeysEndingAtOne)
{
    std::unique_ptr<m3dOBJECT> strip = Strip(300);
    partEMITTER* record = Record();
    ASSERT_TRUE(record->BuildSurface(strip.get()));
    ASSERT_EQ(record->surfaceCount, 300);
    EXPECT_TRUE(record->flags & partFLAG_SURFACE_BUILT);
    EXPECT_TRUE(record->flags & partFLAG_SURFACE_CHANGED);
    // The degenerate last triangle is nudged along x and kept.
    EXPECT_FLOAT_EQ(record->surface[299].v[1].x, 300.0f - 0.01f);
    // The edges run along +x and +z in that order, and their cross product points to -y.
    EXPECT_FLOAT_EQ(record->surfaceNormals[0].y, -1.0f);

    record->RebuildDistribution();
    const float* keys = record->surfaceDistribution.get();
    EXPECT_EQ(keys[0], 0.0f);
    // Compared exactly: rounding in the sum of 300 areas must not leave the last key just below 1.
    EXPECT_EQ(keys[300], 1.0f);
    for (int i = 0; i < 300; ++i)
        ASSERT_LE(keys[i], keys[i + 1]) << i;
    // Areas 0.5, 1, ... 149.5 and a last one of none: the total 22425.
    EXPECT_NEAR(record->surfaceArea, 22425.0f, 0.5f);
    EXPECT_NEAR(keys[1], 0.5f / 22425.0f, 1e-7f);
    EXPECT_FALSE(record->flags & partFLAG_SURFACE_CHANGED);

    // A second build keeps the first as the previous surface.
    record->surface[0].v[0].y = 7.0f;
    // The 7 written by hand marks the old triangles. It has to turn up in previousSurface, while
    // the new surface is read afresh from the node and has 0 there.
    ASSERT_TRUE(record->BuildSurface(strip.get()));
    EXPECT_FLOAT_EQ(record->previousSurface[0].v[0].y, 7.0f);
    EXPECT_FLOAT_EQ(record->surface[0].v[0].y, 0.0f);

    // An object without triangles leaves no surface.
    m3dOBJECT empty;
    // No triangles is a valid result, not a failure: the call returns true and the earlier surface
    // is gone.
    ASSERT_TRUE(record->BuildSurface(&empty));
    EXPECT_EQ(record->surfaceCount, 0);
    EXPECT_EQ(record->surfaceDistribution, nullptr);
}

TEST_F(PartEmitter, ASurfaceTooLargeToStoreLeavesNoSurfaceAndSaysSo)
{
    partEMITTER* record = Record();
    record->name = dsSTRID("sparks");
    const partTRIANGLE triangle{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}};
    ASSERT_TRUE(record->SetSurfaceTriangle(2, 0, triangle, false));
    tvxtest::ERROR_CAPTURE errors;
    // The first argument is the triangle count of the whole surface, the second the index to
    // write. A count over the limit also discards the two-triangle surface stored before, and
    // reports one error that names the record.
    EXPECT_FALSE(record->SetSurfaceTriangle(partMAX_SURFACE_TRIANGLES + 1, 0, triangle, false));
    EXPECT_EQ(record->surfaceCount, 0);
    EXPECT_EQ(record->surface, nullptr);
    EXPECT_EQ(record->surfaceDistribution, nullptr);
    ASSERT_EQ(errors.Lines().size(), 1u);
    EXPECT_NE(errors.Lines()[0].find("sparks: no emission surface"), std::string::npos) << errors.Lines()[0];
    // A triangle outside the surface is refused without harm.
    ASSERT_TRUE(record->SetSurfaceTriangle(2, 0, triangle, false));
    EXPECT_FALSE(record->SetSurfaceTriangle(2, 2, triangle, false));
    EXPECT_EQ(record->surfaceCount, 2);
}

TEST_F(PartEmitter, ChildrenAreHeldFourPerListAndStoppedWithTheirParent)
{
    // Not taken from Record(), because the test releases the parent itself further down and
    // TearDown would release it a second time.
    partEMITTER* parent = new partEMITTER();
    std::vector<partEMITTER*> children;
    for (int i = 0; i < 11; ++i)
        children.push_back(Record());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(parent->AttachChild(children[size_t(i)], partCHILD_FLIGHT, 0));
    EXPECT_FALSE(parent->AttachChild(children[4], partCHILD_FLIGHT, 0));
    // Collision and death children share one list of four, in the order attached, and the last
    // argument is kept beside each. The parts become 3, 2, 1, 5, and the fifth event child is
    // refused whatever its kind.
    EXPECT_TRUE(parent->AttachChild(children[5], partCHILD_COLLISION, 3));
    EXPECT_TRUE(parent->AttachChild(children[6], partCHILD_DEATH, 2));
    EXPECT_TRUE(parent->AttachChild(children[7], partCHILD_DEATH, 1));
    EXPECT_TRUE(parent->AttachChild(children[8], partCHILD_COLLISION, 5));
    EXPECT_FALSE(parent->AttachChild(children[9], partCHILD_DEATH, 1));
    EXPECT_TRUE(parent->AttachChild(children[9], partCHILD_LINKED, 0));
    // There is a single linked slot, so a new link succeeds and gives back the reference to the
    // record it replaces.
    EXPECT_TRUE(parent->AttachChild(children[10], partCHILD_LINKED, 0));   // replaces the first
    EXPECT_FALSE(parent->AttachChild(parent, partCHILD_FLIGHT, 0));

    EXPECT_EQ(parent->GetFlightChildCount(), 4);
    EXPECT_EQ(parent->GetEventChildCount(), 4);
    EXPECT_EQ(parent->eventChildParts[0], 3);
    EXPECT_EQ(parent->eventChildParts[3], 5);
    EXPECT_EQ(parent->linked, children[10]);
    EXPECT_EQ(children[9]->GetRefCount(), 2);   // ours and the table's again
    EXPECT_TRUE(parent->flags2 & partFLAG2_HAS_CHILDREN);
    // The attached child gets partFLAG2_HAS_CHILDREN as well, so that flag alone does not tell a
    // parent from a child.
    EXPECT_EQ(children[6]->flags2 & (partFLAG2_CHILD | partFLAG2_HAS_CHILDREN | partFLAG2_DEATH_CHILD),
              partFLAG2_CHILD | partFLAG2_HAS_CHILDREN | partFLAG2_DEATH_CHILD);
    EXPECT_FALSE(children[5]->flags2 & partFLAG2_DEATH_CHILD);
    EXPECT_FALSE(children[4]->flags2 & partFLAG2_CHILD);

    // The parent's end: its children stop and are marked for release.
    children[0]->Start();
    children[5]->Start();
    EXPECT_EQ(children[0]->GetRefCount(), 3);
    // The table and the test each hold a reference to the parent, and both must go before it lets
    // go of its children.
    sfxGetEmitterTable().Free(parent->GetSlotIndex(), parent);
    parent->Release();
    EXPECT_FALSE(children[0]->flags & partFLAG_ACTIVE);
    EXPECT_FALSE(children[5]->flags & partFLAG_ACTIVE);
    EXPECT_TRUE(children[0]->flags2 & partFLAG2_RELEASE);
    EXPECT_TRUE(children[10]->flags2 & partFLAG2_RELEASE);
    EXPECT_FALSE(children[4]->flags2 & partFLAG2_RELEASE);
    // The release mark does not free a child at once: only the parent's reference is gone, and
    // those of the test and the table remain.
    EXPECT_EQ(children[0]->GetRefCount(), 2);
}

TEST_F(PartEmitter, TheEmitterMatrixScalesTheDrawFrameAlongItsAxes)
{
    m_desc->scaleCS = m3dV{2.0f, 1.0f, 1.0f};
    partEMITTER* record = Record();
    m3dMATR turned;
    turned.SetRotationYDeg(90.0f);   // x goes to -z
    record->SetEmitterMatrix(turned);
    // Along the turned x axis (world -z) the draw frame doubles.
    m3dV alongX{0.0f, 0.0f, 1.0f};
    // The result points along +z and is only longer, so the draw matrix carries the scale without
    // the emitter's turn.
    record->drawMatrix.RotateVector(alongX);
    EXPECT_NEAR(alongX.z, 2.0f, 1e-5f);
    m3dV alongY{0.0f, 1.0f, 0.0f};
    record->drawMatrix.RotateVector(alongY);
    EXPECT_NEAR(alongY.y, 1.0f, 1e-5f);

    // In local space the draw frame scales along its own axes.
    record->flags2 |= partFLAG2_LOCAL_SPACE;
    // The draw matrix is worked out in this call, so it has to be repeated after the flag changes.
    // The same turned matrix now doubles x, where in world space it doubled z.
    record->SetEmitterMatrix(turned);
    m3dV localX{1.0f, 0.0f, 0.0f};
    record->drawMatrix.RotateVector(localX);
    EXPECT_NEAR(localX.x, 2.0f, 1e-5f);
}

}   // namespace
