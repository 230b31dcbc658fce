// The graphics of breakable pieces: node ownership and parking, the
// collision event number of a part, parts found by index, the moved
// operation of an awake piece and its cancelling when the piece goes, the
// leaf-piece flag, parts that follow their pieces, and the settings a
// break's pieces take from the description (release timer, layer,
// quality) and the freeze switch.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_op_registry.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_breakable_graphics.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"
#include "tests/physkit/phys_asset_fixture.h"
#include "tests/physkit/phys_crate_template.h"

namespace {

// A node counts as live until its shape and the last body using it are both gone. The live count
// is taken first and each step is checked against it, so nodes left by other tests do not matter.
TEST(PhysGfxNode, ACompoundStaysParkedUntilItsLastBodyGoesAndIsFreedOnce)
{
    physGFX_SYSTEM system;
    const int32_t before = physGFX_NODE::CountLive();
    std::shared_ptr<physGFX_SHAPE> a = physGFX_SHAPE::CreateLeaf(&system, 1, -1);
    std::shared_ptr<physGFX_SHAPE> b = physGFX_SHAPE::CreateLeaf(&system, 2, 5);
    std::shared_ptr<physGFX_SHAPE> compound = system.CreateCompoundShape({a, b});
    ASSERT_NE(compound, nullptr);
    EXPECT_EQ(compound->GetKind(), 1);
    // The raw pointer is kept because the shape is dropped below. It stays good while a body uses
    // the node; after the second body goes only the counts are read.
    physGFX_NODE* node = compound->GetNode();
    EXPECT_EQ(node->part, -1);
    EXPECT_EQ(system.CreateCompoundShape({}), nullptr);   // the first child must exist

    auto first = std::make_unique<physGFX_BODY>(nullptr, node, nullptr);
    auto second = std::make_unique<physGFX_BODY>(nullptr, node, nullptr);
    EXPECT_EQ(first->GetGraphicsShape(), compound.get());
    EXPECT_EQ(node->users, 2);
    compound.reset();
    EXPECT_TRUE(node->released);
    EXPECT_TRUE(system.IsParked(node));
    EXPECT_EQ(first->GetGraphicsShape(), nullptr);
    // Three nodes are alive: the leaves of a and b and the parked compound. The refused empty
    // compound above left none behind.
    EXPECT_EQ(physGFX_NODE::CountLive(), before + 3);
    first.reset();
    EXPECT_TRUE(system.IsParked(node));
    EXPECT_EQ(physGFX_NODE::CountLive(), before + 3);
    second.reset();   // the compound node goes, its children's shapes live on in a and b
    EXPECT_EQ(system.CountParked(), 0);
    EXPECT_EQ(physGFX_NODE::CountLive(), before + 2);

    // An unused node goes with its shape; a leaf a body still uses parks too.
    std::shared_ptr<physGFX_SHAPE> unused = system.CreateCompoundShape({a});
    unused.reset();
    EXPECT_EQ(physGFX_NODE::CountLive(), before + 2);
    auto leafUser = std::make_unique<physGFX_BODY>(nullptr, a->GetNode(), nullptr);
    physGFX_NODE* leaf = a->GetNode();
    a.reset();
    EXPECT_TRUE(system.IsParked(leaf));
    leafUser.reset();
    EXPECT_EQ(system.CountParked(), 0);
    EXPECT_EQ(physGFX_NODE::CountLive(), before + 1);
}

// A leaf carries two indexes and FindPart answers its first for either one: a holds 3 and 7, so
// asking for 7 gives 3. A compound answers for its children in the same way.
TEST(PhysGfxNode, FindPartAnswersTheFirstPartForEitherIndex)
{
    std::shared_ptr<physGFX_SHAPE> a = physGFX_SHAPE::CreateLeaf(nullptr, 3, 7);
    std::shared_ptr<physGFX_SHAPE> b = physGFX_SHAPE::CreateLeaf(nullptr, 4, -1);
    std::shared_ptr<physGFX_SHAPE> both = physGFX_SHAPE::CreateCompound(nullptr, {a, b});
    // Index -1 means unset and must not match: b has -1 as its second index, yet the compound
    // answers -1 and not b's first index 4.
    const struct {
        int32_t index;
        int32_t leaf;       // a's answer
        int32_t compound;   // the compound's answer
    } cases[] = {{3, 3, 3}, {7, 3, 3}, {4, -1, 4}, {-1, -1, -1}, {5, -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(a->GetNode()->FindPart(c.index), c.leaf) << c.index;
        EXPECT_EQ(both->GetNode()->FindPart(c.index), c.compound) << c.index;
    }
}

// The reader changes the link just when the part has an event block. The number is held in 8 bits,
// so 300 becomes 300 - 256 = 44.
TEST(PhysGfxNode, TheCollisionEventNumberComesFromTheEventBlock)
{
    const struct {
        const char* text;
        uint8_t want;   // the link starts with 9
    } cases[] = {
        {"physics_event_cdt\nnumber\n12\n", 12},
        {"physics_event_cdt\nother\n1\n", 0},   // the block without "number"
        {"physics_event_cdt\nnumber\n300\n", 44},
        {"physics_filter_explosion\n", 9},   // no block: kept
        {"", 9},
    };
    for (const auto& c : cases) {
        m3dOBJECT part;
        part.properties = dsSTRING(c.text);
        physBODY_LINK link(nullptr);
        // Starting from 9 tells a link that was left alone from one that was set to 0.
        link.eventNumber = 9;
        physReadCollisionEvent(part, link);
        EXPECT_EQ(link.eventNumber, c.want) << c.text;
    }
}

class PhysPieceGraphics : public ::testing::Test {
protected:
    // The ground's half height is 0.5 and its centre lies at -0.5, so its top is at y 0 and a
    // crate made at height 0.25 rests on it.
    void SetUp() override
    {
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        ASSERT_NE(m_system.GetGraphicsSystem(), nullptr);
        std::unique_ptr<physSHAPE> shape(m_system.CreateBoxShape(m3dV{20.0f, 0.5f, 20.0f}));
        physBODY_DESC desc;
        desc.motionKind = physDESC_MOTION_FIXED;
        desc.transform.SetTranslation(0.0f, -0.5f, 0.0f);
        m_ground.reset(m_system.CreateRigidBody(&desc, shape.get(), nullptr));
        m_system.AddToWorld(m_ground.get());
    }
    // The body sets are detached first, while the world and the part trees still exist. Then the
    // trees are deleted, queued operations are dropped, and the ground leaves the world before its
    // body is destroyed.
    void TearDown() override
    {
        for (objINSTANCE* instance : m_instances)
            physAttachBodySet(instance, nullptr);
        for (objTEMPLATE* tpl : m_templates)
            m3dOBJECT::DeleteTree(tpl->root);
        m_system.GetOperations().ClearAll();
        if (m_ground)
            m_system.RemoveFromWorld(m_ground.get());
        m_ground.reset();
    }
    // A crate of four leaves "piece_0".. "piece_3" (0.5 apart along x) at
    // height y; leaf `marked` carries the property text.
    physDESTRUCTIBLE* Crate(float y, const physBREAKABLE_DESC& desc = physBREAKABLE_DESC(), int32_t marked = -1,
                            const char* text = "", uint8_t controller = 1)
    {
        physASSET asset = phystest::CrateAsset(4);
        // Piece 0 is the root that holds all leaves, and its controller decides how the whole tree
        // breaks: 5 gives a flexible-joint tree, 1 a plain one.
        asset.breakables[0].pieces[0].controller = controller;
        std::vector<uint8_t> bytes;
        physWriteAsset(asset, bytes);
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        phystest::FillCrateTemplate(*tpl, 4, bytes, {marked}, text);
        m_templates.push_back(tpl);
        objINSTANCE* instance = m_scene.CreateInstance(tpl, nullptr);
        instance->SetTemplateName(("crate" + std::to_string(m_templates.size()) + ".tpl").c_str());
        m3dMATR at;
        at.SetTranslation(0.0f, y, 0.0f);
        // The instance is placed and recorded before the breakable is made: the bodies start from
        // its position, and TearDown can detach it even if the creation fails.
        instance->SetMatrix(at);
        m_instances.push_back(instance);
        return m_system.CreateBreakableFrom(instance, desc);
    }
    // The pieces by their first part, piece_0 first.
    static std::vector<physRIGID_OBJECT*> Pieces(physDESTRUCTIBLE* d)
    {
        std::vector<physRIGID_OBJECT*> out;
        for (int32_t k = 0; k < d->Count(); ++k)
            if (d->FindBreakable(d->At(k)))
                out.push_back(static_cast<physRIGID_OBJECT*>(d->At(k)));
        // The left name is wrapped in a string so that text is compared and not two addresses. As
        // text piece_10 would come before piece_2, so the order holds for up to ten leaves.
        std::sort(out.begin(), out.end(), [](physRIGID_OBJECT* a, physRIGID_OBJECT* b) {
            return std::string(a->GetLink().GetNode(0)->GetName()) < b->GetLink().GetNode(0)->GetName();
        });
        return out;
    }
    static bool BreakAll(physDESTRUCTIBLE* d)
    {
        // The size is tested first, so an empty list is never indexed, and a call on a crate
        // already in several pieces answers false without breaking anything.
        std::vector<physRIGID_OBJECT*> pieces = Pieces(d);
        return pieces.size() == 1 && d->Break(d->FindBreakable(pieces[0]), m3dV{0, 0, 0}, m3dV{0, 0, 0});
    }
    // The live operations of stage 0 that stand for the body.
    int32_t QueuedFor(const physBODY* body)
    {
        int32_t count = 0;
        // The body's address serves as the key of its operations. This helper does not read
        // through it, so it can also ask about a body that has left its set.
        physOP_REGISTRY& ops = m_system.GetOperations();
        for (int32_t i = 0; i < ops.Count(0); ++i)
            count += ops.CallAt(0, i, reinterpret_cast<intptr_t>(body)) ? 1 : 0;
        return count;
    }
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            m_system.Step(physNOMINAL_SUBSTEP);
    }

    // Members are destroyed in reverse order, so the system, declared first, outlives the ground
    // body and the scene.
    physSYSTEM_HK m_system;
    objSCENE m_scene;
    std::unique_ptr<physRIGID_OBJECT> m_ground;
    std::vector<objTEMPLATE*> m_templates;
    std::vector<objINSTANCE*> m_instances;
};

m3dV PositionOf(const m3dMATR& m) { return m3dV{m.m[3][0], m.m[3][1], m.m[3][2]}; }

}   // namespace

// The whole body is bound to the node named crate but shows all four parts, while after the break
// each piece is bound to the part it shows. Only then does a part's event block count.
TEST_F(PhysPieceGraphics, AWholeBodyShowsEveryLeafAndItsPiecesShowTheirOwnMarkedAsLeaves)
{
    physDESTRUCTIBLE* d = Crate(0.25f, physBREAKABLE_DESC(), 2, "physics_event_cdt\nnumber\n300\n");
    ASSERT_NE(d, nullptr);
    objINSTANCE* instance = d->GetInstance();
    std::vector<physRIGID_OBJECT*> whole = Pieces(d);
    ASSERT_EQ(whole.size(), 1u);
    physBREAKABLE_BODY* crate = d->FindBreakable(whole[0]);
    ASSERT_NE(crate->GetGraphics(), nullptr);
    EXPECT_EQ(crate->GetGraphics()->GetParts().size(), 4u);
    EXPECT_FALSE(crate->IsLeafPiece());   // its shape has children
    EXPECT_STREQ(whole[0]->GetLink().GetNode(0)->GetName(), "crate");
    EXPECT_EQ(whole[0]->GetLink().eventNumber, 0);   // bound by name: no part read
    for (int32_t i = 0; i < 4; ++i) {
        const m3dOBJECT* part = instance->FindObject(("piece_" + std::to_string(i)).c_str());
        EXPECT_EQ(part->hideFlags & m3dHIDE_NODE, 0u) << i;
        EXPECT_NE(part->hideFlags & physPART_PLACED_BY_BODY, 0u) << i;
    }
    EXPECT_NE(d->GetGraphicsFlags() & physDESTR_PIECES_CHANGED, 0u);

    ASSERT_TRUE(BreakAll(d));
    std::vector<physRIGID_OBJECT*> pieces = Pieces(d);
    ASSERT_EQ(pieces.size(), 4u);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        physRIGID_OBJECT* piece = pieces[size_t(i)];
        EXPECT_STREQ(piece->GetLink().GetNode(0)->GetName(), ("piece_" + std::to_string(i)).c_str());
        EXPECT_TRUE(d->FindBreakable(piece)->IsLeafPiece());
        EXPECT_EQ(piece->GetLink().eventNumber, i == 2 ? 44 : 0);
        EXPECT_EQ(instance->FindObject(("piece_" + std::to_string(i)).c_str())->hideFlags & m3dHIDE_NODE, 0u);
    }
}

// A move is queued for the body and carried out by a later pass. The two pieces are treated alike
// until one is removed, so the flags that follow tell a cancelled move from one that ran.
TEST_F(PhysPieceGraphics, OnlyAnAwakePieceQueuesItsMoveAndRemovingItCancelsTheMove)
{
    physDESTRUCTIBLE* d = Crate(0.25f);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(BreakAll(d));
    std::vector<physRIGID_OBJECT*> pieces = Pieces(d);
    ASSERT_EQ(pieces.size(), 4u);
    physRIGID_OBJECT* gone = pieces[0];
    physRIGID_OBJECT* stays = pieces[1];
    for (physRIGID_OBJECT* piece : {gone, stays})
        piece->GetKitBody()->setActivationState(ISLAND_SLEEPING);
    d->FindBreakable(gone)->GetGraphics()->SetTransform();
    EXPECT_EQ(QueuedFor(gone), 0);   // asleep: nothing queued

    for (physRIGID_OBJECT* piece : {gone, stays}) {
        piece->GetProxy()->Activate();
        d->FindBreakable(piece)->GetGraphics()->SetTransform();
        EXPECT_EQ(QueuedFor(piece), 1);
    }
    // The flags are cleared so that the checks below see just what the removal and the pass set.
    d->ClearGraphicsFlags(~0u);
    m3dOBJECT* goneNode = gone->GetLink().GetNode(0);
    for (int32_t k = 0; k < d->Count(); ++k)
        if (d->At(k) == gone)
            d->Remove(k);
    EXPECT_EQ(QueuedFor(gone), 0);   // the move went before the removal
    EXPECT_NE(goneNode->hideFlags & m3dHIDE_NODE, 0u);
    // Removal reports a changed piece list but no move, since the cancelled operation never ran.
    // The moved flag comes with the pass, from the piece that stays.
    EXPECT_EQ(d->GetGraphicsFlags(), uint32_t(physDESTR_PIECES_CHANGED));
    m_system.GetOperations().PostStepPass();
    EXPECT_EQ(d->GetGraphicsFlags(), uint32_t(physDESTR_PIECES_CHANGED | physDESTR_MOVED));
    EXPECT_NE(stays->GetFlags() & 0x400000u, 0u);
}

// A body woken in a frame that steps no substep (a short frame) is marked
// awake by its piece's move before the next substep looks at its island: the
// mark must still tell its set, else the set stays settled and its instance
// never follows the body.
TEST_F(PhysPieceGraphics, APieceWokenInAFrameWithoutASubstepTellsItsSet)
{
    physDESTRUCTIBLE* d = Crate(0.25f);
    ASSERT_NE(d, nullptr);
    std::vector<physRIGID_OBJECT*> whole = Pieces(d);
    ASSERT_EQ(whole.size(), 1u);
    physRIGID_OBJECT* crate = whole[0];
    // One full frame and its pass let the sleeping state reach the awake flag, and the assertion
    // makes sure of it before the wake-up is tried.
    crate->GetKitBody()->setActivationState(ISLAND_SLEEPING);
    Run(1);
    m_system.GetOperations().PostStepPass();
    ASSERT_EQ(crate->GetFlags() & physBODY_AWAKE, 0u);
    // Settled: the set's frame has cleared what asked for it.
    d->SetRuntimeFlags(d->GetRuntimeFlags() & ~uint32_t(physSET_BODIES_CHANGED));

    crate->GetProxy()->Activate();
    // A frame of zero length runs no substep, yet the pass after it still handles the woken body.
    // That gives the order under test: the mark first, the substep later.
    m_system.Step(0.0f);
    EXPECT_EQ(m_system.GetLastSubstepCount(), 0);
    m_system.GetOperations().PostStepPass();
    Run(1);
    EXPECT_NE(crate->GetFlags() & physBODY_AWAKE, 0u);
    EXPECT_NE(d->GetRuntimeFlags() & physSET_BODIES_CHANGED, 0u);
    EXPECT_EQ(d->GetRuntimeFlags() & physSET_ASLEEP, 0u);
}

// The test makes no PostStepPass call, so stepping alone has to place the parts. Movements are
// compared and not positions, because a part's origin need not be its body's.
TEST_F(PhysPieceGraphics, PartsFollowTheirFallingPieces)
{
    physDESTRUCTIBLE* d = Crate(3.0f);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(BreakAll(d));
    std::vector<physRIGID_OBJECT*> pieces = Pieces(d);
    ASSERT_EQ(pieces.size(), 4u);
    std::vector<m3dV> partAt;
    std::vector<m3dV> bodyAt;
    for (physRIGID_OBJECT* piece : pieces) {
        m3dOBJECT* part = piece->GetLink().GetNode(0);
        partAt.push_back(PositionOf(part->GetWorld()));
        m3dMATR body;
        piece->GetProxy()->GetTransform(body);
        bodyAt.push_back(PositionOf(body));
    }
    Run(15);
    for (size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        m3dMATR body;
        pieces[i]->GetProxy()->GetStepTransform(body);
        const m3dV part = PositionOf(pieces[i]->GetLink().GetNode(0)->GetWorld());
        // The fall of at least 0.5 keeps the comparison from passing with body and part both
        // standing still.
        EXPECT_LT(PositionOf(body).y, bodyAt[i].y - 0.5f);
        EXPECT_NEAR(part.x - partAt[i].x, PositionOf(body).x - bodyAt[i].x, 0.02f);
        EXPECT_NEAR(part.y - partAt[i].y, PositionOf(body).y - bodyAt[i].y, 0.02f);
        EXPECT_NEAR(part.z - partAt[i].z, PositionOf(body).z - bodyAt[i].z, 0.02f);
    }
}

// The life time reaches the pieces and not the whole body. A negative one is passed on as it
// stands, and hiding stays off although asked for. With 5 a small piece gets 5 and may hide, while
// a large one gets -1, which is no timer.
TEST_F(PhysPieceGraphics, PiecesOfABreakTakeTheirTimerLayerAndQualityFromTheDescription)
{
    const struct {
        const char* what;
        float timeLife;
        float size2Hide;
        bool hideWhenWatched;
        bool selfCollisionsAlways;
        float timer;   // of each piece (radius 0.866)
        bool hides;    // hide-when-watched of the pieces
        int32_t layer;
    } cases[] = {
        {"no life time", -2.0f, 0.75f, true, false, -2.0f, false, 24},
        {"a small piece lives its time", 5.0f, 0.75f, true, false, 5.0f, true, 24},
        {"a large piece stays", 5.0f, 0.2f, false, true, -1.0f, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        physBREAKABLE_DESC desc;
        desc.set.timeLife = c.timeLife;
        desc.set.size2Hide = c.size2Hide;
        desc.set.Set(physRB_HIDE_WHEN_WATCHED, c.hideWhenWatched);
        desc.set.Set(physRB_SELF_COLLISIONS_ALWAYS, c.selfCollisionsAlways);
        physDESTRUCTIBLE* d = Crate(0.25f, desc, 1, "physics_quality_debris\n");
        ASSERT_NE(d, nullptr);
        EXPECT_LT(Pieces(d)[0]->GetReleaseTimer(), 0.0f);   // the whole body: no timer
        ASSERT_TRUE(BreakAll(d));
        std::vector<physRIGID_OBJECT*> pieces = Pieces(d);
        ASSERT_EQ(pieces.size(), 4u);
        for (size_t i = 0; i < pieces.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(pieces[i]->GetReleaseTimer(), c.timer);
            EXPECT_EQ(d->FindBreakable(pieces[i])->GetGraphics()->hideWhenWatched, c.hides);
            EXPECT_EQ(pieces[i]->GetCollisionLayer(), c.layer);
            EXPECT_EQ(pieces[i]->GetProxy()->GetQualityType(), i == 1 ? 2 : 4);   // piece_1 is debris
        }
        // A running timer enters the switch-out list after the step.
        Run(1);
        for (physRIGID_OBJECT* piece : Pieces(d))
            EXPECT_EQ((piece->GetFlags() & physBODY_SWITCH_OUT) != 0, c.timer > 0.0f);
        // The next case builds its crate at the same place, so this one has to leave the world
        // first.
        physAttachBodySet(d->GetInstance(), nullptr);
    }
}

// Freezing a rigid object reaches the breakable that belongs to it and takes its impulse limit
// away; unfreezing gives it back. The limit has to be there at first, or the switch would show
// nothing.
TEST_F(PhysPieceGraphics, FreezingAPieceSwitchesOffItsBreakingByContacts)
{
    physDESTRUCTIBLE* d = Crate(0.25f, physBREAKABLE_DESC(), -1, "", 5);
    ASSERT_NE(d, nullptr);
    physRIGID_OBJECT* crate = Pieces(d)[0];
    physBREAKABLE_BODY* breakable = d->FindBreakable(crate);
    EXPECT_NE(crate->GetFlags() & 0x1000u, 0u);   // a flexible-joint piece
    EXPECT_NE(d->GetGraphicsFlags() & physDESTR_FLEXIBLE, 0u);
    EXPECT_FALSE(breakable->IsImpulseLimitOff());
    crate->Freeze(true);
    EXPECT_TRUE(breakable->IsImpulseLimitOff());
    crate->Freeze(false);
    EXPECT_FALSE(breakable->IsImpulseLimitOff());
}

TEST_F(PhysPieceGraphics, AFlexibleJointBreakJoinsTouchingPiecesAndAPlainOneDoesNot)
{
    const struct {
        uint8_t controller;
        int32_t joints;             // beside the lamp's pin
    } cases[] = {{1, 0}, {5, 3}};   // four leaves in a row touch three times
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.controller));
        physDESTRUCTIBLE* d = Crate(0.25f, physBREAKABLE_DESC(), -1, "", c.controller);
        ASSERT_NE(d, nullptr);
        // The lamp's pin is there before the break, so the joints are what the break adds: 1 + 3 =
        // 4 constraints for the flexible tree, still 1 for the plain one.
        ASSERT_EQ(d->CountConstraints(), 1);
        ASSERT_TRUE(BreakAll(d));
        EXPECT_EQ(d->CountConstraints(), 1 + c.joints);
        // The joints hold the resting row together.
        Run(30);
        // This counts the constraints of the whole world, so it holds only because each case's
        // crate is removed before the next is built. An unchanged number after the run means that
        // no joint gave way.
        EXPECT_EQ(m_system.GetKitWorld()->GetBulletWorld()->getNumConstraints(), 1 + c.joints);
        physAttachBodySet(d->GetInstance(), nullptr);
    }
}
