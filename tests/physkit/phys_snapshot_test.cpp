// Saved physical states of breakables: shape paths, a crate saved intact or
// broken and restored into a fresh instance of its template, the broken
// constraints written once, constraints by their records, and states that
// are refused whole (the breakable left as freshly made).
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_snapshot.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"
#include "tests/physkit/phys_asset_fixture.h"
#include "tests/physkit/phys_crate_template.h"

namespace {

// A tree: root 0 over 1 and 4; 1 over leaves 2 and 3; 4 over leaf 5.
physASSET_BREAKABLE NestedTree()
{
    physASSET_BREAKABLE tree;
    // Each entry is the parent of the piece at that index, with -1 for the root. A piece's
    // children count in index order, so 1 is the root's child 0 and 4 its child 1.
    const int32_t parents[] = {-1, 0, 1, 1, 0, 4};
    for (int32_t parent : parents) {
        physASSET_PIECE& piece = tree.pieces.emplace_back();
        piece.parent = parent;
    }
    return tree;
}

TEST(PhysShapePath, PathsLeadFromTheRootAndValidateOnlyTheirOwnPiece)
{
    const physASSET_BREAKABLE tree = NestedTree();
    // Steps are stored from the piece upwards, so the last one is taken first from the root. For
    // piece 3, {1, 0} means child 0 of the root, which is 1, and then child 1 of that, which is 3.
    // The root itself has no steps.
    const struct {
        int32_t piece;
        std::vector<int32_t> steps;
    } cases[] = {{0, {}}, {1, {0}}, {3, {1, 0}}, {5, {0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        const physSHAPE_PATH path = physBuildShapePath(tree, c.piece);
        EXPECT_EQ(path.valid, 1);
        EXPECT_EQ(path.steps, c.steps);
        EXPECT_EQ(physFollowShapePath(tree, path), c.piece);
        // Trying the path on all six pieces also catches a check that accepts a sibling or a
        // parent of the right piece.
        for (int32_t other = 0; other < 6; ++other)
            EXPECT_EQ(physValidateShapePath(tree, path, other), other == c.piece) << other;
    }
    // Steps past a piece's children, and pieces outside the tree.
    physSHAPE_PATH bad;
    // The root has two children, steps 0 and 1, so 2 is the first step past them.
    bad.steps = {2};
    EXPECT_EQ(physFollowShapePath(tree, bad), -1);
    // The step at the back is followed first, so here -1 is looked up among the root's own
    // children and must be refused before the valid 0 is reached.
    bad.steps = {0, -1};
    EXPECT_EQ(physFollowShapePath(tree, bad), -1);
    EXPECT_EQ(physBuildShapePath(tree, 6).valid, 0);
    EXPECT_EQ(physBuildShapePath(tree, -1).valid, 0);
    // The path still holds the -1 step and piece 7 is past the six pieces, so neither side may be
    // used as an index.
    EXPECT_FALSE(physValidateShapePath(tree, bad, 7));
}

// A state's three sections as values, to change one and write it again.
struct STATE {
    // Parse and Write carry this leading value through unchanged, so that a state altered in one
    // section still begins as the saved one did.
    uint32_t stamp = 0;
    physSNAPSHOT_LIST bodies;
    std::vector<physSNAPSHOT_CONSTRAINT> constraints;
    std::vector<physSNAPSHOT_BROKEN> broken;
};

// The bytes are taken by value because the file reads from this buffer, which then lives until the
// return. The result is true only when the stamp and the three sections were read and used up
// every byte. On failure the output may be partly filled.
bool Parse(std::vector<uint8_t> bytes, STATE& out)
{
    fioFILE_MEM in;
    if (!in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ))
        return false;
    physSNAPSHOT_READER reader(&in, int32_t(bytes.size()));
    int32_t stamp = 0;
    // The sections have no choice of order: bodies, constraints and broken constraints follow each
    // other just as Write puts them, and the first failed read stops the rest.
    const bool ok = reader.I32(stamp) && physReadSnapshotBodies(reader, out.bodies) &&
                    physReadSnapshotConstraints(reader, out.constraints) && physReadSnapshotBroken(reader, out.broken);
    out.stamp = uint32_t(stamp);
    return ok && in.GetPosition() == int32_t(bytes.size());
}

// The buffer belongs to the file, so it is copied here before the caller's local file goes away.
std::vector<uint8_t> Bytes(fioFILE_MEM& file) { return {file.GetBuffer(), file.GetBuffer() + file.GetSize()}; }

std::vector<uint8_t> Write(const STATE& state)
{
    fioFILE_MEM out;
    out.OpenWrite(256, fioFLAG_WRITE);
    out.WriteSwapped(&state.stamp, 4, 4);
    physWriteSnapshotBodies(&out, state.bodies);
    physWriteSnapshotConstraints(&out, state.constraints);
    physWriteSnapshotBroken(&out, state.broken);
    return Bytes(out);
}

// What a breakable is made of now, to compare before and after.
struct LOOK {
    // Pointers, not contents: bodies that were removed and made again in the same places would
    // still compare as different.
    std::vector<physBODY*> bodies;
    // One entry for each body, in the same order as the bodies; it is empty for a body that is no
    // piece of the breakable, such as the lamp.
    std::vector<std::vector<int32_t>> leaves;
    std::vector<btVector3> places;
    std::vector<bool> enabled;
    // Places are compared exactly, without a tolerance, so this suits only checks that nothing was
    // touched.
    bool operator==(const LOOK&) const = default;
};

class PhysSnapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        // The main thread, where the restore under the lock applies at once.
        osSetThreadIndex(0);
    }
    void TearDown() override
    {
        osSetThreadIndex(-1);
        // The body sets are detached while the templates' object trees, the scene and the physics
        // system still exist. The trees are deleted only after this loop, and the members are
        // destroyed after this method returns.
        for (objINSTANCE* instance : m_instances)
            physAttachBodySet(instance, nullptr);
        for (objTEMPLATE* tpl : m_templates)
            m3dOBJECT::DeleteTree(tpl->root);
    }
    // A template of a crate of `leaves` leaves "piece_0".. in a row along
    // x and the lamp hanging from the world (phys_asset_fixture.h); the
    // leaves in `kept` may not break off.
    objTEMPLATE* Template(int32_t leaves, const std::vector<int32_t>& kept = {}, uint8_t controller = 1)
    {
        physASSET asset = phystest::CrateAsset(leaves);
        asset.breakables[0].pieces[0].controller = controller;
        // The bad state test counts on this name being three letters long when it finds the name's
        // length from the end of the state.
        asset.systems[0].constraints[0].name = "pin";
        std::vector<uint8_t> bytes;
        physWriteAsset(asset, bytes);
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        phystest::FillCrateTemplate(*tpl, leaves, bytes, kept, "physics_disable_break\n");
        m_templates.push_back(tpl);
        return tpl;
    }
    // An instance of the template at height 3 and its breakable.
    physDESTRUCTIBLE* Make(objTEMPLATE* tpl)
    {
        // The template must come from Template(), since its place in the list becomes its name:
        // the first one gives every instance "crate0.tpl", the second "crate1.tpl". Name and
        // matrix are both set before the breakable is created, because that call is handed only
        // the instance and a default description.
        objINSTANCE* instance = m_scene.CreateInstance(tpl, nullptr);
        // One name a template: its instances share its asset.
        const size_t index = size_t(std::find(m_templates.begin(), m_templates.end(), tpl) - m_templates.begin());
        instance->SetTemplateName(("crate" + std::to_string(index) + ".tpl").c_str());
        m3dMATR at;
        at.SetTranslation(0.0f, 3.0f, 0.0f);
        instance->SetMatrix(at);
        m_instances.push_back(instance);
        return m_system.CreateBreakableFrom(instance, physBREAKABLE_DESC());
    }
    // The cast is unchecked, so it may be used only on bodies known to be rigid objects, as those
    // of the crate assets are.
    static physRIGID_OBJECT* Rigid(physBODY* body) { return static_cast<physRIGID_OBJECT*>(body); }
    // Returns the piece numbered n from 0, or null past the last one, which is what ends the loops
    // over pieces. The count drops only at bodies the breakable knows as pieces. With the lamp at
    // 0 and pieces at 1 to 3, n = 1 skips the lamp, falls to 0 at body 1 and returns body 2.
    static physRIGID_OBJECT* Piece(physDESTRUCTIBLE* d, int32_t n)
    {
        for (int32_t k = 0; k < d->Count(); ++k)
            if (d->FindBreakable(d->At(k)) && n-- == 0)
                return Rigid(d->At(k));
        return nullptr;
    }
    // The lamp is found as the first body that is no piece of the breakable, so its place among
    // the bodies does not matter.
    static physRIGID_OBJECT* Lamp(physDESTRUCTIBLE* d)
    {
        for (int32_t k = 0; k < d->Count(); ++k)
            if (!d->FindBreakable(d->At(k)))
                return Rigid(d->At(k));
        return nullptr;
    }
    // Saving changes the breakable: broken constraints written by one save are left out of the
    // next. A test that needs the same bytes twice must keep them rather than save again.
    static std::vector<uint8_t> Save(physDESTRUCTIBLE* d)
    {
        fioFILE_MEM out;
        out.OpenWrite(256, fioFLAG_WRITE);
        d->SaveState(&out, nullptr);
        return Bytes(out);
    }
    // Loads under the physics lock, so that the restore is applied at once.
    static bool Load(physDESTRUCTIBLE* d, std::vector<uint8_t> bytes, int32_t* stoppedAt = nullptr)
    {
        // An empty state gets one byte, so that the file is opened on a real buffer with a size of
        // 1.
        fioFILE_MEM in;
        if (bytes.empty())
            bytes.push_back(0);
        in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        // The lock is held to the end of the method, so the restore is finished when the caller
        // looks at the breakable.
        physMEQ_LOCK lock;
        const bool loaded = d->LoadState(&in, int32_t(bytes.size()), nullptr);
        if (stoppedAt)
            *stoppedAt = in.GetPosition();
        return loaded;
    }
    static LOOK Look(physDESTRUCTIBLE* d)
    {
        LOOK look;
        // Bodies are listed in the breakable's own order, so a mere reordering also counts as a
        // change.
        for (int32_t k = 0; k < d->Count(); ++k) {
            look.bodies.push_back(d->At(k));
            const physBREAKABLE_BODY* piece = d->FindBreakable(d->At(k));
            look.leaves.push_back(piece ? piece->GetLeaves() : std::vector<int32_t>());
            look.places.push_back(Rigid(d->At(k))->GetKitBody()->getWorldTransform().getOrigin());
        }
        for (int32_t k = 0; k < d->CountConstraints(); ++k)
            look.enabled.push_back(d->IsConstraintEnabled(k));
        return look;
    }
    // Every piece's leaves with its place and speed, in leaf order.
    struct PIECE {
        std::vector<int32_t> leaves;
        btVector3 place;
        btVector3 speed;
        // Pieces share no leaf, so ordering by leaves gives one definite order whatever order the
        // pieces were made in. Two crates can then be compared entry by entry.
        bool operator<(const PIECE& other) const { return leaves < other.leaves; }
    };
    static std::vector<PIECE> Pieces(physDESTRUCTIBLE* d)
    {
        std::vector<PIECE> pieces;
        for (int32_t k = 0; k < d->Count(); ++k)
            if (const physBREAKABLE_BODY* piece = d->FindBreakable(d->At(k))) {
                const btRigidBody* kit = Rigid(d->At(k))->GetKitBody();
                pieces.push_back({piece->GetLeaves(), kit->getWorldTransform().getOrigin(), kit->getLinearVelocity()});
            }
        std::sort(pieces.begin(), pieces.end());
        return pieces;
    }
    // Breaks the crate at its centre and moves each piece up by its index
    // with a speed of its own; all awake.
    void BreakAndScatter(physDESTRUCTIBLE* d)
    {
        // A failed ASSERT in here ends only this helper and the calling test goes on, which is why
        // callers check the pieces or the saved bytes afterwards.
        physRIGID_OBJECT* crate = Piece(d, 0);
        ASSERT_NE(crate, nullptr);
        ASSERT_TRUE(d->Break(d->FindBreakable(crate), m3dV{0.5f, 3.0f, 0.0f}, m3dV{0.0f, 0.0f, 0.0f}));
        // Pieces are asked for again from 0, since the break puts new bodies in place of the whole
        // crate. Its old pointer is not used after that.
        for (int32_t n = 0; physRIGID_OBJECT* piece = Piece(d, n); ++n) {
            m3dMATR at;
            piece->GetProxy()->GetTransform(at);
            // Row 3 of the matrix is the translation, so this is the height. Piece 0 rises by 1
            // with speed 1 along z, and piece 2 by 3 with speed 3, so a record given to the wrong
            // piece shows in both values.
            at.m[3][1] += float(n + 1);
            piece->GetProxy()->SetTransform(at);
            piece->GetProxy()->SetLinearVelocity(m3dV{0.0f, 0.0f, float(n + 1)});
            // Only a body that is awake keeps its speed through a save and a load.
            piece->GetProxy()->Activate();
        }
    }

    // Declared first and therefore destroyed last, after the scene whose instances had bodies in
    // it.
    physSYSTEM_HK m_system;
    objSCENE m_scene;
    std::vector<objTEMPLATE*> m_templates;
    std::vector<objINSTANCE*> m_instances;
};

}   // namespace

TEST_F(PhysSnapshot, AnIntactCrateFindsItsRecordsAndOnlyAwakeBodiesTakeTheirSpeed)
{
    objTEMPLATE* tpl = Template(3);
    physDESTRUCTIBLE* saved = Make(tpl);
    ASSERT_NE(saved, nullptr);
    physRIGID_OBJECT* crate = Piece(saved, 0);
    physRIGID_OBJECT* lamp = Lamp(saved);
    ASSERT_TRUE(crate && lamp);
    m3dMATR at;
    at.SetTranslation(2.0f, 4.0f, -1.0f);
    crate->GetProxy()->SetTransform(at);
    crate->GetProxy()->Activate();
    crate->GetProxy()->SetLinearVelocity(m3dV{1.0f, 2.0f, 3.0f});
    crate->GetProxy()->SetAngularVelocity(m3dV{0.0f, 0.5f, 0.0f});
    // The lamp sleeps with a speed: asleep, it keeps none.
    lamp->GetKitBody()->setLinearVelocity(btVector3(5.0f, 0.0f, 0.0f));
    // Bullet's isActive() is false in this state. The speed is set directly on the Bullet body, so
    // the record is made from a sleeping body that still has a velocity.
    lamp->GetKitBody()->setActivationState(ISLAND_SLEEPING);
    const std::vector<uint8_t> bytes = Save(saved);

    STATE state;
    ASSERT_TRUE(Parse(bytes, state));
    ASSERT_EQ(state.bodies.records.size(), 2u);
    EXPECT_EQ(state.bodies.records[0]->Kind(), physSNAPSHOT_RIGID);    // the lamp, made first
    EXPECT_EQ(state.bodies.records[1]->Kind(), physSNAPSHOT_SINGLE);   // the whole crate

    // The new instance uses the same template and so the same asset, whose body numbers let the
    // records find their bodies.
    physDESTRUCTIBLE* fresh = Make(tpl);
    ASSERT_NE(fresh, nullptr);
    const LOOK before = Look(fresh);
    ASSERT_TRUE(Load(fresh, bytes));
    const LOOK after = Look(fresh);
    // Equal pointers show that an unbroken crate was only moved; the restore made no new body for
    // it.
    EXPECT_EQ(after.bodies, before.bodies);   // nothing rebuilt
    EXPECT_EQ(after.leaves, before.leaves);
    const btRigidBody* kitCrate = Piece(fresh, 0)->GetKitBody();
    const btRigidBody* kitLamp = Lamp(fresh)->GetKitBody();
    EXPECT_NEAR(kitCrate->getWorldTransform().getOrigin().distance(btVector3(2, 4, -1)), 0.0f, 1e-5f);
    EXPECT_NEAR(kitCrate->getLinearVelocity().distance(btVector3(1, 2, 3)), 0.0f, 1e-5f);
    EXPECT_NEAR(kitCrate->getAngularVelocity().distance(btVector3(0, 0.5f, 0)), 0.0f, 1e-5f);
    EXPECT_TRUE(kitCrate->isActive());
    // Exactly zero, with no tolerance: the speed of 5 must be dropped, not damped.
    EXPECT_EQ(kitLamp->getLinearVelocity().length(), 0.0f);
    EXPECT_FALSE(kitLamp->isActive());
    EXPECT_TRUE(fresh->IsConstraintEnabled(0));
}

TEST_F(PhysSnapshot, ABrokenCrateIsRebuiltFromItsPiecesEachWithItsOwnRecord)
{
    const struct {
        const char* what;
        int32_t leaves;
        // Kept leaves count from 0 among the leaves, while pieces name them by tree index, where 0
        // is the root. Kept {1, 2} therefore gives the piece {2, 3}.
        std::vector<int32_t> kept;
        uint8_t controller;
        // Listed in the sorted order that Pieces() returns, because the two are compared by index.
        std::vector<std::vector<int32_t>> pieces;
    } cases[] = {
        {"three pieces of one leaf", 3, {}, 1, {{1}, {2}, {3}}},
        {"the kept leaves are one compound piece", 4, {1, 2}, 1, {{1}, {2, 3}, {4}}},
        {"flexibly joined pieces", 3, {}, 5, {{1}, {2}, {3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        objTEMPLATE* tpl = Template(c.leaves, c.kept, c.controller);
        physDESTRUCTIBLE* saved = Make(tpl);
        ASSERT_NE(saved, nullptr);
        BreakAndScatter(saved);
        const std::vector<PIECE> want = Pieces(saved);
        ASSERT_EQ(want.size(), c.pieces.size());
        const std::vector<uint8_t> bytes = Save(saved);

        physDESTRUCTIBLE* fresh = Make(tpl);
        ASSERT_NE(fresh, nullptr);
        ASSERT_TRUE(Load(fresh, bytes));
        const std::vector<PIECE> got = Pieces(fresh);
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].leaves, c.pieces[k]);
            EXPECT_EQ(got[k].leaves, want[k].leaves);
            EXPECT_NEAR(got[k].place.distance(want[k].place), 0.0f, 1e-4f);
            EXPECT_NEAR(got[k].speed.distance(want[k].speed), 0.0f, 1e-4f);
        }
        // For three pieces this is 4 on both sides; an extra body would mean that the whole crate
        // was left beside its pieces.
        EXPECT_EQ(fresh->Count(), saved->Count());   // the pieces and the lamp
        // Saved again, the rebuilt crate writes the same records.
        STATE first;
        STATE again;
        ASSERT_TRUE(Parse(bytes, first));
        ASSERT_TRUE(Parse(Save(fresh), again));
        ASSERT_EQ(again.bodies.records.size(), first.bodies.records.size());
        // Only the kinds are compared, and sorted, since the rebuilt crate may hold its bodies in
        // another order than the one it was saved from.
        std::vector<uint8_t> kinds[2];
        for (const auto& r : first.bodies.records)
            kinds[0].push_back(r->Kind());
        for (const auto& r : again.bodies.records)
            kinds[1].push_back(r->Kind());
        std::sort(kinds[0].begin(), kinds[0].end());
        std::sort(kinds[1].begin(), kinds[1].end());
        EXPECT_EQ(kinds[0], kinds[1]);
    }
}

TEST_F(PhysSnapshot, APieceTheRestoreMakesWithoutARecordIsRemoved)
{
    // A compound record naming every leaf of the crate: the piece made of
    // it is a whole one, which no record of the state names.
    objTEMPLATE* tpl = Template(3);
    physDESTRUCTIBLE* saved = Make(tpl);
    ASSERT_NE(saved, nullptr);
    STATE state;
    ASSERT_TRUE(Parse(Save(saved), state));
    auto compound = std::make_unique<physSNAPSHOT_COMPOUND_BODY>();
    const physSNAPSHOT_BODY& whole = *state.bodies.records[1];
    // System and body numbers are kept, so the new record still stands for the crate and only its
    // kind and children differ.
    compound->system = whole.system;
    compound->body = whole.body;
    std::copy(whole.position, whole.position + 4, compound->position);
    std::copy(whole.rotation, whole.rotation + 4, compound->rotation);
    const physASSET_BREAKABLE& tree = *saved->FindBreakable(Piece(saved, 0))->GetTree();
    // Tree index 0 is the root, so the three leaves are 1 to 3, and they are placed at 0, 0.5 and
    // 1 along x.
    for (int32_t leaf = 1; leaf <= 3; ++leaf) {
        physSNAPSHOT_COMPOUND_BODY::CHILD& child = compound->children.emplace_back();
        child.path = physBuildShapePath(tree, leaf);
        child.position[0] = 0.5f * float(leaf - 1);
    }
    // This replaces the record that `whole` refers to, so anything needed from it has to be copied
    // before this line.
    state.bodies.records[1] = std::move(compound);

    physDESTRUCTIBLE* fresh = Make(tpl);
    ASSERT_NE(fresh, nullptr);
    physRIGID_OBJECT* lamp = Lamp(fresh);
    ASSERT_TRUE(Load(fresh, Write(state)));
    // The load succeeds although no piece is left: the single whole piece was made and then
    // removed, while the lamp keeps its own record and its body.
    EXPECT_EQ(fresh->CountPieces(), 0);
    ASSERT_EQ(fresh->Count(), 1);
    EXPECT_EQ(fresh->At(0), lamp);
}

TEST_F(PhysSnapshot, BrokenConstraintsAreWrittenByTheFirstSaveOnly)
{
    objTEMPLATE* tpl = Template(3);
    physDESTRUCTIBLE* d = Make(tpl);
    ASSERT_NE(d, nullptr);
    physSNAPSHOT_BROKEN broken;
    broken.bodyA = 0;
    broken.bodyB = 0;
    // Both ends name body 0, the crate, and differ only in their paths, as a joint between two
    // leaves of one breakable does.
    broken.pathA = physBuildShapePath(*d->FindBreakable(Piece(d, 0))->GetTree(), 1);
    broken.pathB = physBuildShapePath(*d->FindBreakable(Piece(d, 0))->GetTree(), 2);
    d->AddBrokenConstraint(broken);
    STATE first;
    STATE second;
    // This has to be the first save of this breakable, because it is the one that uses up the
    // broken constraint.
    const std::vector<uint8_t> bytes = Save(d);
    ASSERT_TRUE(Parse(bytes, first));
    ASSERT_TRUE(Parse(Save(d), second));
    ASSERT_EQ(first.broken.size(), 1u);
    // Leaf 2 is the root's second child, hence the single step 1.
    EXPECT_EQ(first.broken[0].pathB.steps, std::vector<int32_t>{1});
    EXPECT_TRUE(second.broken.empty());
    // Loading keeps them for the next save.
    physDESTRUCTIBLE* fresh = Make(tpl);
    ASSERT_TRUE(Load(fresh, bytes));
    EXPECT_EQ(fresh->GetBrokenConstraints().size(), 1u);
}

TEST_F(PhysSnapshot, AConstraintIsInTheWorldOnlyWhenItsOwnRecordSaysSo)
{
    objTEMPLATE* tpl = Template(3);
    physDESTRUCTIBLE* saved = Make(tpl);
    ASSERT_NE(saved, nullptr);
    STATE state;
    ASSERT_TRUE(Parse(Save(saved), state));
    ASSERT_EQ(state.constraints.size(), 1u);
    // Entity 1 is the lamp, and -1 on the other side is the world it hangs from.
    EXPECT_EQ(state.constraints[0].entityA, 1);
    EXPECT_EQ(state.constraints[0].entityB, -1);
    EXPECT_EQ(state.constraints[0].flags, 0x01);
    EXPECT_EQ(state.constraints[0].name, "pin");
    const struct {
        const char* what;
        // None of these changes makes the state invalid. A record that is missing or matches no
        // constraint still loads, and only leaves the constraint out of the world.
        std::function<void(STATE&)> change;
        bool enabled;
    } cases[] = {
        {"as saved", [](STATE&) {}, true},
        {"saved out of the world", [](STATE& s) { s.constraints[0].flags = 0; }, false},
        {"no record", [](STATE& s) { s.constraints.clear(); }, false},
        {"another body", [](STATE& s) { s.constraints[0].entityA = 0; }, false},
        {"another system", [](STATE& s) { s.constraints[0].system = 1; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        STATE changed;
        // Writing and parsing again makes a separate copy, so one case's change does not reach the
        // next.
        ASSERT_TRUE(Parse(Write(state), changed));
        c.change(changed);
        physDESTRUCTIBLE* fresh = Make(tpl);
        ASSERT_NE(fresh, nullptr);
        // The constraint is on in a fresh breakable, so finding it off below is the work of the
        // load.
        ASSERT_TRUE(fresh->IsConstraintEnabled(0));
        ASSERT_TRUE(Load(fresh, Write(changed)));
        EXPECT_EQ(fresh->IsConstraintEnabled(0), c.enabled);
    }
}

TEST_F(PhysSnapshot, ABadStateIsRefusedWholeAndTheBreakableStaysAsMade)
{
    objTEMPLATE* tpl = Template(3);
    physDESTRUCTIBLE* saved = Make(tpl);
    ASSERT_NE(saved, nullptr);
    BreakAndScatter(saved);
    const std::vector<uint8_t> good = Save(saved);
    STATE state;
    ASSERT_TRUE(Parse(good, state));
    // A state of the same crate with a fourth leaf: another asset.
    physDESTRUCTIBLE* larger = Make(Template(4));
    ASSERT_NE(larger, nullptr);
    const std::vector<uint8_t> otherAsset = Save(larger);

    auto withBytes = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    // Parses the good bytes anew for each case and writes them back with one value changed. The
    // bytes stay well formed, so the refusal must come from checking the values.
    auto withState = [&](const std::function<void(STATE&)>& change) {
        STATE changed;
        Parse(good, changed);
        change(changed);
        return Write(changed);
    };
    // Copied with memcpy because the offset need not be aligned for a 32-bit value.
    auto putI32 = [](std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); };
    // The body count sits after the stamp, the first record's kind after it.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"record kind 3", withBytes([](std::vector<uint8_t>& b) { b[8] = 3; })},
        {"a negative count", withBytes([&](std::vector<uint8_t>& b) { putI32(b, 4, -1); })},
        {"a huge count", withBytes([&](std::vector<uint8_t>& b) { putI32(b, 4, 0x7FFFFFFF); })},
        {"a path step at the children count", withState([](STATE& s) {
             // A crate of three leaves has root children 0 to 2, so 3 is the first step that names
             // no child. Records of neither type are left as they are.
             for (auto& r : s.bodies.records)
                 if (auto* c = dynamic_cast<physSNAPSHOT_COMPOUND_BODY*>(r.get()))
                     c->children[0].path.steps[0] = 3;
                 else if (auto* p = dynamic_cast<physSNAPSHOT_SINGLE_BODY*>(r.get()))
                     p->path.steps[0] = 3;
         })},
        {"a name running past the state", withState([&](STATE& s) { s.constraints[0].name = "pin"; })},
        {"a section cut short", withBytes([](std::vector<uint8_t>& b) { b.resize(b.size() - 2); })},
        {"a body the asset lacks", withState([](STATE& s) { s.bodies.records[0]->body = 2; })},
        {"a rotation that is no unit quaternion", withState([](STATE& s) { s.bodies.records[1]->rotation[3] = 2; })},
        {"a state of another asset", otherAsset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.bytes;
        if (std::string(c.what) == "a name running past the state") {
            // The name's length (before its 3 bytes and the broken count)
            // claims more than is left.
            ASSERT_GE(bytes.size(), 11u);
            // From the end back there are 4 bytes of broken count, 3 of name and 4 of name length,
            // 11 in all. This holds only while the state has no broken constraints. A length of
            // 1000 then claims far more than the 7 bytes that follow it.
            putI32(bytes, bytes.size() - 11, 1000);
        }
        // Each case gets a breakable of its own, so a change left by one state cannot hide in the
        // comparison for the next.
        physDESTRUCTIBLE* fresh = Make(tpl);
        ASSERT_NE(fresh, nullptr);
        const LOOK before = Look(fresh);
        EXPECT_FALSE(Load(fresh, bytes));
        EXPECT_EQ(Look(fresh), before);
    }
    // The good state loads.
    physDESTRUCTIBLE* fresh = Make(tpl);
    ASSERT_TRUE(Load(fresh, good));
    // After the refusals, this shows that the unchanged bytes are accepted and that the template
    // can still be restored into three pieces.
    EXPECT_EQ(fresh->CountPieces(), 3);
}

TEST_F(PhysSnapshot, AJointThatBrokeBetweenPiecesIsRecordedAndOffWhenMadeAgain)
{
    // Flexibly joined pieces of one leaf each, in a row: joints 1-2 and 2-3.
    objTEMPLATE* tpl = Template(3, {}, 5);
    physDESTRUCTIBLE* pulled = Make(tpl);
    ASSERT_NE(pulled, nullptr);
    ASSERT_TRUE(pulled->Break(pulled->FindBreakable(Piece(pulled, 0)), m3dV{0.5f, 3.0f, 0.0f}, m3dV{0, 0, 0}));
    ASSERT_EQ(pulled->CountConstraints(), 3);   // the lamp's, then the two joints
    EXPECT_TRUE(pulled->IsConstraintEnabled(1) && pulled->IsConstraintEnabled(2));
    physRIGID_OBJECT* last = nullptr;
    for (int32_t n = 0; physRIGID_OBJECT* piece = Piece(pulled, n); ++n) {
        // The pieces are woken so that the step below simulates them.
        piece->GetProxy()->Activate();
        if (pulled->FindBreakable(piece)->GetLeaves() == std::vector<int32_t>{3})
            last = piece;
    }
    ASSERT_NE(last, nullptr);
    // Only the end piece is pulled away along the row, which strains the joint between leaves 2
    // and 3 enough to break in a single substep, while the joint between 1 and 2 holds.
    last->GetProxy()->SetLinearVelocity(m3dV{20.0f, 0.0f, 0.0f});
    m_system.Step(physNOMINAL_SUBSTEP);
    ASSERT_EQ(pulled->GetBrokenConstraints().size(), 1u);
    const physSNAPSHOT_BROKEN record = pulled->GetBrokenConstraints()[0];
    EXPECT_EQ(record.bodyA, 0);
    EXPECT_EQ(record.bodyB, 0);
    // Which leaf is on side A is not fixed, so the steps are sorted. Leaf n is child n - 1 of the
    // root, so leaves 2 and 3 give steps 1 and 2.
    std::vector<int32_t> steps = {record.pathA.steps[0], record.pathB.steps[0]};
    std::sort(steps.begin(), steps.end());
    EXPECT_EQ(steps, (std::vector<int32_t>{1, 2}));   // leaves 2 and 3

    // Joined again in another crate that knows the record: that pair's
    // joint is off from the start, the other one on.
    physDESTRUCTIBLE* again = Make(tpl);
    ASSERT_NE(again, nullptr);
    // The record must be known before the break, because the break is what makes the joints.
    again->AddBrokenConstraint(record);
    ASSERT_TRUE(again->Break(again->FindBreakable(Piece(again, 0)), m3dV{0.5f, 3.0f, 0.0f}, m3dV{0, 0, 0}));
    ASSERT_EQ(again->CountConstraints(), 3);
    // The two joints may be made in either order, so this asks only that exactly one is on; the
    // loop below finds out which.
    EXPECT_NE(again->IsConstraintEnabled(1), again->IsConstraintEnabled(2));
    btDiscreteDynamicsWorld* world = m_system.GetKitWorld()->GetBulletWorld();
    int32_t joints = 0;
    // The world also holds the first crate's joints and the lamps' constraints. Those of another
    // owner, or without a rigid object on both sides, are skipped.
    for (int i = 0; i < world->getNumConstraints(); ++i) {
        const btTypedConstraint* joint = world->getConstraint(i);
        const physRIGID_OBJECT* a = physRigidObjectOf(&joint->getRigidBodyA());
        const physRIGID_OBJECT* b = physRigidObjectOf(&joint->getRigidBodyB());
        if (!a || !b || a->GetOwner() != again->GetInstance())
            continue;
        std::vector<int32_t> leaves = {again->FindBreakable(a)->GetLeaves()[0],
                                       again->FindBreakable(b)->GetLeaves()[0]};
        std::sort(leaves.begin(), leaves.end());
        // Bullet keeps a disabled constraint in its list, so the broken pair is found here too,
        // switched off, and both joints are counted.
        EXPECT_EQ(joint->isEnabled(), leaves != (std::vector<int32_t>{2, 3})) << leaves[0] << "-" << leaves[1];
        ++joints;
    }
    EXPECT_EQ(joints, 2);
}

TEST_F(PhysSnapshot, AJointSwitchedOffAsItWasMadeIsInTheWorldOnceWhenSwitchedOn)
{
    // A crate that knows the pair of leaves 2 and 3 broke: a ball joint
    // made between them is switched off by the listener but stays in the
    // world.
    objTEMPLATE* tpl = Template(3, {}, 5);
    physDESTRUCTIBLE* pulled = Make(tpl);
    ASSERT_NE(pulled, nullptr);
    ASSERT_TRUE(pulled->Break(pulled->FindBreakable(Piece(pulled, 0)), m3dV{0.5f, 3.0f, 0.0f}, m3dV{0, 0, 0}));
    physSNAPSHOT_BROKEN record;
    physRIGID_OBJECT* pieces[2] = {nullptr, nullptr};
    // Pieces are picked by their leaves, not by their number, since the order in which the break
    // makes them is not relied on.
    for (int32_t n = 0; physRIGID_OBJECT* piece = Piece(pulled, n); ++n) {
        const std::vector<int32_t>& leaves = pulled->FindBreakable(piece)->GetLeaves();
        if (leaves == std::vector<int32_t>{2})
            pieces[0] = piece;
        if (leaves == std::vector<int32_t>{3})
            pieces[1] = piece;
    }
    ASSERT_TRUE(pieces[0] && pieces[1]);
    const physASSET_BREAKABLE& tree = *pulled->FindBreakable(pieces[0])->GetTree();
    record.pathA = physBuildShapePath(tree, 2);
    record.pathB = physBuildShapePath(tree, 3);
    // Added before the joint is created, since the listener looks for the pair's record when the
    // joint is made.
    pulled->AddBrokenConstraint(record);

    physCONSTRAINT_DESC desc;
    desc.kind = physCONSTRAINT_BALL;
    // The pivot is halfway between the two centres of mass, in world space.
    desc.pivot = physFromKit(0.5f * (pieces[0]->GetKitBody()->getCenterOfMassPosition() +
                                     pieces[1]->GetKitBody()->getCenterOfMassPosition()));
    physBODY_PAIR pair;
    pair.first = pieces[0];
    pair.second = pieces[1];
    physCONSTRAINT* joint = m_system.CreatePairConstraint(desc, pair, nullptr);
    ASSERT_NE(joint, nullptr);
    btTypedConstraint* kit = joint->GetInstance();
    ASSERT_NE(kit, nullptr);
    EXPECT_FALSE(kit->isEnabled());
    // Named so that it can be switched by name.
    static const physASSET_CONSTRAINT source = [] {
        // The source is static because its address is handed to the breakable, which is still
        // there when the fixture is torn down.
        physASSET_CONSTRAINT c;
        c.name = "rejoined";
        return c;
    }();
    // The count before adding is the index the new constraint will get.
    const int32_t k = pulled->CountConstraints();
    pulled->AddConstraint(joint, &source);
    EXPECT_FALSE(pulled->IsConstraintEnabled(k));

    btDiscreteDynamicsWorld* world = m_system.GetKitWorld()->GetBulletWorld();
    // Counts the entries for this joint instead of stopping at the first, because Bullet's
    // addConstraint does not refuse a constraint that is already in the list.
    const auto timesInWorld = [world, kit] {
        int32_t times = 0;
        for (int i = 0; i < world->getNumConstraints(); ++i)
            times += world->getConstraint(i) == kit ? 1 : 0;
        return times;
    };
    // Being enabled and being in the world are separate: the joint is off here and yet listed
    // once.
    EXPECT_EQ(timesInWorld(), 1);
    // Switching on must only enable the joint, as it never left the world. Adding it again would
    // list it twice, and the solver would apply it twice.
    pulled->EnableConstraintByName("rejoined", true);
    EXPECT_TRUE(pulled->IsConstraintEnabled(k));
    EXPECT_TRUE(kit->isEnabled());
    EXPECT_EQ(timesInWorld(), 1);
    // Off and on again: out of the world, then back in once.
    pulled->EnableConstraintByName("rejoined", false);
    // Switching off by name, unlike the listener, takes the joint out of the world, so this time
    // switching on has to add it back.
    EXPECT_EQ(timesInWorld(), 0);
    pulled->EnableConstraintByName("rejoined", true);
    EXPECT_EQ(timesInWorld(), 1);
}
