// The running body: a state's settings swap only the parts that differ and
// answer what changed, place a new collision part (raised, by a kept frame,
// on the floor link) and stop a ragdoll part given up; the update fills the
// bone buffer of an animated instance and follows the floor property; the
// root offset; the floor link attached and cleared.
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_part_set.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_rag_parts.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "tests/anim/anm_skeleton_fixture.h"

namespace {

// Absolute tolerance for the positions and matrix elements compared in these tests.
constexpr float kObjectTol = 1e-5f;

// Compares two matrices element by element. A failure prints the row and column, so a wrong
// translation can be told from a wrong rotation.
void ExpectBodyMatrixNear(const m3dMATR& a, const m3dMATR& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], kObjectTol) << r << "," << c;
}

// A body on a small real skeleton, with two named sets in each part category so that a test can
// swap one for the other. The tests reach the parts through the body's mover and compare them by
// address with the ones the body gives out by name.
struct BodyObject : ::testing::Test {
    BodyObject()
    {
        // Comes before the body is built, because the description below refers to the part kinds
        // by name. gtest makes a new fixture for each test, so the registration runs repeatedly in
        // one process and has to tolerate that.
        bfsmRegisterPartKinds();
        // The arguments are the category, the set's name and the kind of part. Both animation sets
        // are of the same kind, so a swap from "walk" to "run" shows that sets are told apart by
        // name and not by kind.
        desc.parts.Set(dsSTRID("anim"), dsSTRID("walk"), dsSTRID("anim_simple"));
        desc.parts.Set(dsSTRID("anim"), dsSTRID("run"), dsSTRID("anim_simple"));
        desc.parts.Set(dsSTRID("cdt"), dsSTRID("sphere"), dsSTRID("cdt_sphere"));
        desc.parts.Set(dsSTRID("cdt"), dsSTRID("floor"), dsSTRID("cdt_floor_only"));
        desc.parts.Set(dsSTRID("cs"), dsSTRID("phys"), dsSTRID("cs_phys"));
        desc.parts.Set(dsSTRID("cs"), dsSTRID("nophys"), dsSTRID("cs_nophys"));
        desc.parts.Set(dsSTRID("rag"), dsSTRID("limp"), dsSTRID("rag_simple"));
        desc.parts.Set(dsSTRID("rag"), dsSTRID("driven"), dsSTRID("rag_rb_animated"));
        body = std::make_unique<bfsmBODY>(desc, nullptr);
        body->SetInstance(skeleton.instance);
    }
    // The body goes first, while the instance it was given still exists. Then the body set that
    // the bone buffer test attaches is taken off the instance, before the skeleton member is
    // destroyed.
    ~BodyObject() override
    {
        body.reset();
        anmAttachBodySet(skeleton.instance, nullptr);
    }
    // Builds settings from up to four set names. A null name leaves that part's identifier unset,
    // which ApplySettings takes as "keep the current part".
    static bfsmBODY_SETTINGS Settings(const char* anim, const char* cdt, const char* cs, const char* rag)
    {
        bfsmBODY_SETTINGS settings;
        // The names are indexed by category, so their order has to follow bfsmPART_CATEGORY:
        // animation, collision, movement, ragdoll.
        const char* names[bfsmPART_CATEGORY_COUNT] = {anim, cdt, cs, rag};
        for (int32_t c = 0; c < bfsmPART_CATEGORY_COUNT; ++c)
            if (names[c])
                settings.parts[c] = dsSTRID(names[c]);
        return settings;
    }
    // The mover's current part of each category.
    const void* Current(bfsmPART_CATEGORY category) const
    {
        const bfsmMOVER& mover = body->GetMover();
        // The mover holds its parts in separate members. As plain addresses they can be compared
        // in one loop over the categories.
        switch (category) {
        case bfsmPART_ANIM: return mover.anim.Get();
        case bfsmPART_COLLISION: return mover.collision.Get();
        case bfsmPART_MOVEMENT: return mover.movement.Get();
        default: return mover.ragdoll.Get();
        }
    }
    // The part the body holds under a set's name, for comparison with Current. Collision parts
    // come from a getter of their own. Both functions return bare addresses, so a match means the
    // very same object and not just an equal one.
    const void* Named(bfsmPART_CATEGORY category, const char* name) const
    {
        if (category == bfsmPART_COLLISION)
            return body->GetNamedCollisionPart(dsSTRID(name)).Get();
        return body->GetNamedPart(category, dsSTRID(name)).Get();
    }

    // Node names with the index of the parent, -1 for none: a chain of three. "CENTRE" is also the
    // default orgCdt of the body's parameters.
    anim_test::SKELETON_FIXTURE skeleton{{{"root", -1}, {"CENTRE", 0}, {"Left_Hand_Holder", 1}}};
    // Declared after the skeleton and before the body. Members are destroyed in reverse order, so
    // the description outlives the body built from it.
    propBODY_FSM_DESC desc;
    std::unique_ptr<bfsmBODY> body;
};

TEST_F(BodyObject, SettingsSwapOnlyThePartsThatDiffer)
{
    struct CASE {
        const char* label;
        bfsmBODY_SETTINGS settings;
        // The flags ApplySettings has to return, followed by the set expected in each category
        // afterwards, including the categories the row leaves unnamed.
        uint32_t changed;
        const char* current[bfsmPART_CATEGORY_COUNT];
    };
    // A part counts as changed only if a set is named and differs from the current one. A new
    // ragdoll set is swapped in like the others but has no flag, so a return of 0 does not mean
    // that the four parts are the same as before.
    const CASE cases[] = {
        {"the same four sets", Settings("walk", "sphere", "phys", "limp"), 0, {"walk", "sphere", "phys", "limp"}},
        {"none named", Settings(nullptr, nullptr, nullptr, nullptr), 0, {"walk", "sphere", "phys", "limp"}},
        {"anim", Settings("run", nullptr, nullptr, nullptr), bfsmBODY_CHANGED_ANIM, {"run", "sphere", "phys", "limp"}},
        {"cdt", Settings(nullptr, "floor", nullptr, nullptr), bfsmBODY_CHANGED_CDT, {"walk", "floor", "phys", "limp"}},
        {"cs", Settings("walk", "sphere", "nophys", "limp"), bfsmBODY_CHANGED_CS, {"walk", "sphere", "nophys", "limp"}},
        {"rag changes no flag", Settings(nullptr, nullptr, nullptr, "driven"), 0, {"walk", "sphere", "phys", "driven"}},
        {"all four",
         Settings("run", "floor", "nophys", "driven"),
         bfsmBODY_CHANGED_ANIM | bfsmBODY_CHANGED_CDT | bfsmBODY_CHANGED_CS,
         {"run", "floor", "nophys", "driven"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        // From the first four sets each time.
        body->ApplySettings(Settings("walk", "sphere", "phys", "limp"), dsSTRID());
        // Taken after the reset to the first four sets and before the row's own settings, so that
        // a kept part can be recognised by its address.
        const void* before[bfsmPART_CATEGORY_COUNT];
        for (int32_t k = 0; k < bfsmPART_CATEGORY_COUNT; ++k)
            before[k] = Current(bfsmPART_CATEGORY(k));
        EXPECT_EQ(body->ApplySettings(c.settings, dsSTRID()), c.changed);
        for (int32_t k = 0; k < bfsmPART_CATEGORY_COUNT; ++k) {
            const bfsmPART_CATEGORY category = bfsmPART_CATEGORY(k);
            EXPECT_EQ(Current(category), Named(category, c.current[k])) << k;
            // The body stores the merged settings, not the ones passed in: after "anim", which
            // names only "run", they read run, sphere, phys, limp.
            EXPECT_EQ(body->GetSettings().parts[k], dsSTRID(c.current[k])) << k;
            // For a category the row does not name, the part must be the same object as before,
            // not another one made from the same set.
            if (!c.settings.parts[k].IsValid()) {
                EXPECT_EQ(Current(category), before[k]) << "kept " << k;
            }
        }
    }
}

TEST_F(BodyObject, TheFirstSettingsReplaceTheFirstPartsAndANewCollisionPartIsPlaced)
{
    // These are the first settings the body gets, so the parts replaced here are those it had
    // before any set was applied. They count as changes like later swaps do.
    bfsmBODY_SETTINGS settings = Settings("run", "floor", "nophys", "driven");
    EXPECT_EQ(body->ApplySettings(settings, dsSTRID()),
              uint32_t(bfsmBODY_CHANGED_ANIM | bfsmBODY_CHANGED_CDT | bfsmBODY_CHANGED_CS));
    // A set the body does not have: the kind's default, never null.
    settings.parts[bfsmPART_MOVEMENT] = dsSTRID("no_such_mover");
    // Only the movement flag comes back, because the other three names are the ones already
    // applied. The unknown name still differs from "nophys" and therefore counts as a change.
    EXPECT_EQ(body->ApplySettings(settings, dsSTRID()), uint32_t(bfsmBODY_CHANGED_CS));
    ASSERT_NE(body->GetMover().movement.Get(), nullptr);
    EXPECT_NE(bfsmMoverPartOf(body->GetMover().movement.Get()), nullptr);
}

// A collision part that leaves a frame for the one after it.
class FRAME_KEEPING_CDT final : public cdtCHAR {
public:
    FRAME_KEEPING_CDT(cdtCHAR_OWNER& owner, const m3dV& frame) : cdtCHAR(owner), m_frame(frame) {}
    // Returning true says that there is a frame to hand on. The body asks this of the part being
    // replaced and places the new one by the answer.
    bool GetStoredFrame(m3dV& out) const override
    {
        out = m_frame;
        return true;
    }

private:
    m3dV m_frame;
};

TEST_F(BodyObject, ANewCollisionPartIsPlacedRaisedByAKeptFrameAndOnTheFloorLink)
{
    // The skeleton's own instance serves as the floor. The test needs just an object path that
    // leads to an instance, so that the support can be compared with it.
    gsOBJ_PATH floor;
    ASSERT_TRUE(floor.SetObject(skeleton.instance));
    // Height of a newly placed sphere's centre above the character's origin: the radius plus 0.2,
    // which leaves the sphere's lowest point 0.2 above the origin.
    const float lift = body->GetCdtParams().radCdt + 0.2f;
    // The character at the origin facing +z, up +y: right is -x.
    struct CASE {
        const char* label;
        uint32_t request;
        bool keepsFrame;
        m3dV centre;
        bool onLink;
    };
    // The kept frame is (1, 2, 3) as right, up, forward, so with right along -x it adds (-1, 2, 3)
    // to the usual centre. Raised, the centre is at 0.6 whatever the radius, and with the frame at
    // 0.6 + 2 = 2.6.
    const CASE cases[] = {
        {"plain", 0, false, {0.0f, lift, 0.0f}, false},
        {"raised", bfsmBODY_REQUEST_RAISED_SPHERE, false, {0.0f, 0.6f, 0.0f}, false},
        {"by the kept frame", 0, true, {-1.0f, lift + 2.0f, 3.0f}, false},
        {"raised and by the kept frame", bfsmBODY_REQUEST_RAISED_SPHERE, true, {-1.0f, 2.6f, 3.0f}, false},
        {"on the floor link", bfsmBODY_REQUEST_FLOOR_LINK, false, {0.0f, lift, 0.0f}, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        body->ApplySettings(Settings("walk", "sphere", "phys", "limp"), dsSTRID());
        bfsmMOVER& mover = body->GetMover();
        // The part is put into the mover directly, so the body's settings still say "sphere". The
        // switch to "floor" below is then an ordinary change, with this part as the one given up.
        if (c.keepsFrame)
            mover.collision = dsSHARED_PTR<cdtCHAR>(new FRAME_KEEPING_CDT(*body, m3dV{1.0f, 2.0f, 3.0f}));
        // The link is attached in every row, also where no support is expected. This shows that a
        // link alone does not put the new part on the floor: the request flag has to ask for it.
        body->UpdateFloorLink(floor);
        EXPECT_EQ(body->ApplySettings(Settings(nullptr, "floor", nullptr, nullptr), dsSTRID(), c.request),
                  uint32_t(bfsmBODY_CHANGED_CDT));
        // The flag records that the replaced part left a frame, so it is set in just the two rows
        // with the frame keeping part.
        EXPECT_EQ((body->state.states.flags & bfsmBODY_CDT_FRAME) != 0, c.keepsFrame);
        cdtCHAR* part = mover.collision.Get();
        ASSERT_NE(part, nullptr);
        EXPECT_NEAR(part->GetPosition().x, c.centre.x, kObjectTol);
        EXPECT_NEAR(part->GetPosition().y, c.centre.y, kObjectTol);
        EXPECT_NEAR(part->GetPosition().z, c.centre.z, kObjectTol);
        EXPECT_EQ(part->GetSupport().GetInstance(), c.onLink ? skeleton.instance : nullptr);
        body->UpdateFloorLink(gsOBJ_PATH());
        // The frame belongs to the part that left it: the next change of a
        // part keeping none clears it.
        body->ApplySettings(Settings(nullptr, "sphere", nullptr, nullptr), dsSTRID());
        EXPECT_EQ(body->state.states.flags & bfsmBODY_CDT_FRAME, 0u);
    }
}

TEST_F(BodyObject, ARagdollPartGivenUpStops)
{
    // "rag_rb_animated" stopping marks the pose's previous frame there.
    struct CASE {
        const char* label;
        const char* from;
        const char* to;
        bool stopped;
    };
    const CASE cases[] = {
        {"another part", "driven", "limp", true},
        {"the same part", "driven", "driven", false},
        {"no part named", "driven", nullptr, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        body->ApplySettings(Settings("walk", "sphere", "phys", c.from), dsSTRID());
        // Reset right before the change under test, since applying the setup above may itself have
        // stopped a driven part and set the mark.
        body->pose.hasPrevious = false;
        body->ApplySettings(Settings(nullptr, nullptr, nullptr, c.to), dsSTRID());
        EXPECT_EQ(body->pose.hasPrevious, c.stopped);
        const auto* part = bfsmRagdollPartOf(body->GetMover().ragdoll.Get());
        ASSERT_NE(part, nullptr);
        // Whether new or kept, the current ragdoll part reads the pose inside this body, so it
        // depends on the body staying at its address.
        EXPECT_EQ(part->GetPoseSource(), &body->pose);
        // Leaves "limp" behind, so the next row's "driven" is a real swap and not a part kept from
        // this one.
        body->ApplySettings(Settings(nullptr, nullptr, nullptr, "limp"), dsSTRID());
    }
}

TEST_F(BodyObject, UpdateFillsTheBoneBufferOfAnAnimatedInstanceOnly)
{
    // Before the first update there are neither bones nor root matrices. An update without an
    // animation set supplies the root matrices but leaves the bone buffer unfilled.
    EXPECT_FALSE(body->AreBonesFilled());
    m3dMATR a, b;
    EXPECT_FALSE(body->GetRootMatrices(a, b));
    body->Update(0.1f);
    EXPECT_FALSE(body->AreBonesFilled()) << "no animation set";
    EXPECT_TRUE(body->GetRootMatrices(a, b));

    // With a body set attached the instance counts as animated, which is what lets the next update
    // fill the buffer. The fixture's destructor takes the set off again.
    anmAttachBodySet(skeleton.instance, new objBODY_SET(skeleton.instance));
    const int32_t count = skeleton.instance->GetObjectCount();
    ASSERT_GT(count, 2);
    // Each node a world matrix of its own: the buffer takes them as they
    // were when the update began, before the character moved.
    std::vector<m3dMATR> before(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        skeleton.instance->GetObject(i)->CopyWorldMatrix(before[size_t(i)]);
        // Gives the nodes different values, 0.5, 1.5, 2.5 and so on, so that bones in the wrong
        // order or copied from a single node would be noticed.
        before[size_t(i)].m[3][0] = float(i) + 0.5f;
        skeleton.instance->GetObject(i)->AllocWorldMatrix() = before[size_t(i)];
    }
    body->Update(0.1f);
    // Fatal on failure, like the size check after it, because the loop below indexes the buffer by
    // node.
    ASSERT_TRUE(body->AreBonesFilled());
    ASSERT_EQ(int32_t(body->GetBones().size()), count);
    for (int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        ExpectBodyMatrixNear(body->GetBones()[size_t(i)], before[size_t(i)]);
    }
}

// Needs no skeleton: the offset is plain state of the body, so this test builds one without the
// fixture.
TEST(BodyRootOffset, ZeroKeepsTheLastOffsetAndItsUndo)
{
    propBODY_FSM_DESC desc;
    bfsmBODY body(desc, nullptr);
    struct STEP {
        m3dV set, offset, undo, last;
    };
    // The steps run on one body and build on each other. The first stores (1, 2, 3) and its
    // negation. Zero then changes only the current offset, so the last movement can still be
    // undone. The third step, being non-zero, replaces all three values.
    const STEP steps[] = {
        {{1, 2, 3}, {1, 2, 3}, {-1, -2, -3}, {1, 2, 3}},
        {{0, 0, 0}, {0, 0, 0}, {-1, -2, -3}, {1, 2, 3}},
        {{0, -4, 0}, {0, -4, 0}, {0, 4, 0}, {0, -4, 0}},
    };
    for (const STEP& s : steps) {
        body.SetRootOffset(s.set);
        const bfsmROOT_OFFSET& r = body.GetRootOffset();
        for (auto [got, want] : {std::pair{r.offset, s.offset}, {r.undo, s.undo}, {r.last, s.last}}) {
            EXPECT_NEAR(got.x, want.x, kObjectTol);
            EXPECT_NEAR(got.y, want.y, kObjectTol);
            EXPECT_NEAR(got.z, want.z, kObjectTol);
        }
    }
}

TEST_F(BodyObject, AFloorLinkFollowsItsTargetAndAnUnsetReferenceClearsIt)
{
    // A link is fresh until it is attached, and again once it has been cleared.
    EXPECT_TRUE(body->GetFloorLink().fresh);
    m3dMATR floor;
    floor.SetIdentity();
    floor.SetTranslation(0.0f, 2.0f, 0.0f);
    gsOBJ_PATH reference;
    // The target is a bare matrix here, not an object, so the link has to work without an instance
    // behind it.
    ASSERT_TRUE(reference.SetMatrix(floor));
    m3dMATR world;
    skeleton.instance->GetMatrix(world);

    body->UpdateFloorLink(reference);
    // A reference to the body's own link, so the checks further down see what later calls do to it
    // without fetching it again.
    const bfsmFLOOR_LINK& link = body->GetFloorLink();
    EXPECT_TRUE(link.attached);
    EXPECT_FALSE(link.fresh);
    EXPECT_EQ(link.counter, 1);
    m3dMATR placed;
    ASSERT_TRUE(body->GetFloorLinkMatrix(placed));
    // The floor lies 2 up, yet the link gives back the character's own matrix. It keeps the
    // character's place relative to the target, so attaching to a floor that has not moved since
    // does not shift the character.
    ExpectBodyMatrixNear(placed, world);

    // Done: an unset reference leaves the link.
    body->SetFloorLinkDone(true);
    body->UpdateFloorLink(gsOBJ_PATH());
    EXPECT_TRUE(link.attached);
    // The same call as before, now with the done mark removed, clears the link. The mark alone
    // decides whether an unset reference is ignored.
    body->SetFloorLinkDone(false);
    body->UpdateFloorLink(gsOBJ_PATH());
    EXPECT_FALSE(link.attached);
    EXPECT_TRUE(link.fresh);
    EXPECT_EQ(link.counter, 0);
    EXPECT_EQ(link.target.GetKind(), gsOBJ_PATH::KIND_NONE);
    // With no link there is no matrix to give, so callers have to check the result before using
    // the output.
    EXPECT_FALSE(body->GetFloorLinkMatrix(placed));

    // Without an owner there is no floor property: the link is cleared,
    // also by the frame's update.
    body->UpdateFloorLink(reference);
    body->UpdateFloorLink();
    EXPECT_FALSE(link.attached);
    // Attached once more, so that the clearing seen below is the work of Update and not left over
    // from the call above.
    body->UpdateFloorLink(reference);
    body->Update(0.1f);
    EXPECT_FALSE(link.attached);
}

}   // namespace
