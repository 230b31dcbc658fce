// Breaking breakable pieces: the explosion filter, a crate of eight leaves
// broken by a request at its centre into pieces bound to their own nodes
// (marked leaves staying, fixed leaves fixed, observers told), requests
// whose breakable went, and breaking by contact with the ground.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_breakage.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"
#include "engine/physkit/phys_world_listener.h"
#include "tests/physkit/phys_asset_fixture.h"
#include "tests/physkit/phys_crate_template.h"

namespace {

// A fixed piece stays and is not counted; the others are counted, even one dropped for its
// explosion flag. The whole batch is counted before the filter chooses: in the third case the
// first piece already goes, although it alone would only bring the count to 1.
TEST(PhysExplosionFilter, PiecesSurviveByKindOnceEnoughHaveBrokenOff)
{
    physBROKEN_PIECE plain{false, true, false, 0};
    physBROKEN_PIECE fixed{true, true, false, physPIECE_FILTER_EXPLOSION};
    physBROKEN_PIECE subtree{false, true, true, 0};
    physBROKEN_PIECE bare{false, false, false, 0};
    physBROKEN_PIECE neverSkip{false, true, false, physPIECE_FILTER_NEVER_SKIP};
    physBROKEN_PIECE exploding{false, true, false, physPIECE_FILTER_EXPLOSION};
    // The order gives the indexes in the kept lists. Index 5, the exploding piece, is missing from
    // every list, while index 1 stays in spite of the same flag because it is fixed.
    const std::vector<physBROKEN_PIECE> pieces = {plain, fixed, subtree, bare, neverSkip, exploding, plain, plain};
    const struct {
        const char* what;
        // With a limit of 5 and seven counted pieces, -3 ends at 4 and nothing is drawn, while 0
        // ends at 7 and the fraction applies.
        int32_t brokenBefore;
        float fraction;
        float draw;
        std::vector<int32_t> kept;
        int32_t brokenAfter;
    } cases[] = {
        {"below the count nothing is drawn", -3, 0.0f, 0.5f, {0, 1, 2, 3, 4, 6, 7}, 4},
        {"fraction 1 keeps every piece", 0, 1.0f, 0.999f, {0, 1, 2, 3, 4, 6, 7}, 7},
        {"fraction 0 keeps only those never skipped", 0, 0.0f, 0.5f, {1, 2, 3, 4}, 7},
        {"a draw of exactly 0 passes", 0, 0.0f, 0.0f, {0, 1, 2, 3, 4, 6, 7}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t broken = c.brokenBefore;
        // The draw is passed in as a function, so a constant can replace chance. A plain piece is
        // kept when the draw is not above the fraction: 0.999 against 1 and 0 against 0 keep it,
        // 0.5 against 0 does not.
        const std::vector<int32_t> kept = physFilterBrokenPieces(pieces, broken, 5, c.fraction, [&] { return c.draw; });
        EXPECT_EQ(kept, c.kept);
        // The fixed piece is not counted.
        EXPECT_EQ(broken, c.brokenAfter);
    }
    // The count carries over: three pieces keep all, three more pass 5.
    int32_t broken = 0;
    const std::vector<physBROKEN_PIECE> three = {plain, plain, plain};
    EXPECT_EQ(physFilterBrokenPieces(three, broken, 5, 0.0f, [] { return 0.5f; }).size(), 3u);
    // The counter goes from 3 to 6, which is above 5, so all three pieces go and not just the
    // sixth.
    EXPECT_TRUE(physFilterBrokenPieces(three, broken, 5, 0.0f, [] { return 0.5f; }).empty());
    EXPECT_EQ(broken, 6);
}

// Counts what it hears; its deletion is recorded too.
struct PIECE_LOG : physBREAK_OBSERVER {
    // The log is held by reference and written even in the destructor, so the string must outlive
    // the observer.
    explicit PIECE_LOG(std::string& log) : log(log) {}
    ~PIECE_LOG() override { log += "deleted;"; }
    void PieceCreated(physBODY* piece) override
    {
        (void)piece;
        log += "piece;";
    }
    void PiecesDone() override { log += "done;"; }
    std::string& log;
};

// Each test gets a world with a fixed ground whose top is at y 0. Breaks are made either directly
// with Break, which answers at once, or by a request that waits for the next step.
class PhysBreakage : public ::testing::Test {
protected:
    void SetUp() override
    {
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        ASSERT_NE(m_system.GetDestructionWorld(), nullptr);
        std::unique_ptr<physSHAPE> shape(m_system.CreateBoxShape(m3dV{20.0f, 0.5f, 20.0f}));
        physBODY_DESC desc;
        desc.motionKind = physDESC_MOTION_FIXED;
        desc.transform.SetTranslation(0.0f, -0.5f, 0.0f);
        m_ground.reset(m_system.CreateRigidBody(&desc, shape.get(), nullptr));
        m_system.AddToWorld(m_ground.get());
    }
    void TearDown() override
    {
        // Detaching lets the destructible go, so it comes before the part trees are deleted and
        // while the world still stands. A test may have detached its instance already, so this
        // must also work without a set.
        for (objINSTANCE* instance : m_instances)
            physAttachBodySet(instance, nullptr);
        for (objTEMPLATE* tpl : m_templates)
            m3dOBJECT::DeleteTree(tpl->root);
        if (m_ground)
            m_system.RemoveFromWorld(m_ground.get());
        m_ground.reset();
    }
    // A crate of eight leaves "piece_0".. "piece_7" in a row along x
    // (0.5 apart), its asset made here; the leaves in `marked` carry the
    // property text, leaf `fixed` is a fixed piece.
    objINSTANCE* Crate(float y, const std::vector<int32_t>& marked = {}, const char* text = "", int32_t fixed = -1,
                       uint8_t controller = 1)
    {
        physASSET asset = phystest::CrateAsset(8);
        asset.breakables[0].pieces[0].controller = controller;
        // Piece 0 is the root, so leaf k is piece k + 1: leaf 3 is pieces[4]. The leaf numbers
        // that a broken piece reports are shifted by one in the same way.
        if (fixed >= 0)
            asset.breakables[0].pieces[size_t(fixed) + 1].fixed = 1;
        std::vector<uint8_t> bytes;
        physWriteAsset(asset, bytes);
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        phystest::FillCrateTemplate(*tpl, 8, bytes, marked, text);
        m_templates.push_back(tpl);
        objINSTANCE* instance = m_scene.CreateInstance(tpl, nullptr);
        // A template of its own each time: the asset is read from it.
        instance->SetTemplateName(("crate" + std::to_string(m_templates.size()) + ".tpl").c_str());
        m3dMATR at;
        at.SetTranslation(0.0f, y, 0.0f);
        instance->SetMatrix(at);
        m_instances.push_back(instance);
        return instance;
    }
    // Answers the first breakable body of the set: the crate before a break, one of its pieces
    // after it, null when there is none.
    physRIGID_OBJECT* CrateBody(physDESTRUCTIBLE* d)
    {
        for (int32_t k = 0; k < d->Count(); ++k)
            if (d->FindBreakable(d->At(k)))
                return static_cast<physRIGID_OBJECT*>(d->At(k));
        return nullptr;
    }
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            m_system.Step(physNOMINAL_SUBSTEP);
    }

    physSYSTEM_HK m_system;
    objSCENE m_scene;
    std::unique_ptr<physRIGID_OBJECT> m_ground;
    std::vector<objTEMPLATE*> m_templates;
    std::vector<objINSTANCE*> m_instances;
};

}   // namespace

// The request is only stored; the next step makes the break. Each resulting body is then matched
// to its leaf, whose number gives the expected node, position and whether it is fixed.
TEST_F(PhysBreakage, ARequestAtTheCentreBreaksTheCrateIntoItsPiecesOnTheirOwnNodes)
{
    const struct {
        const char* what;
        std::vector<int32_t> marked;
        const char* text;
        int32_t fixed;
        m3dV impulse;
        int32_t pieces;   // breakable bodies after the break
    } cases[] = {
        {"a zero impulse breaks into eight", {}, "", -1, {0.0f, 0.0f, 0.0f}, 8},
        {"an impulse pushes the pieces", {}, "", -1, {0.0f, 40.0f, 0.0f}, 8},
        {"marked leaves stay together", {2, 5}, "physics_disable_break\n", -1, {0.0f, 0.0f, 0.0f}, 7},
        {"a fixed leaf becomes a fixed piece", {}, "", 3, {0.0f, 0.0f, 0.0f}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        objINSTANCE* instance = Crate(3.0f, c.marked, c.text, c.fixed);
        physDESTRUCTIBLE* d = m_system.CreateBreakableFrom(instance, physBREAKABLE_DESC());
        ASSERT_NE(d, nullptr);
        physRIGID_OBJECT* crate = CrateBody(d);
        ASSERT_NE(crate, nullptr);
        std::string log;
        // The body takes over the observer and the break deletes it, which the log shows as its
        // last entry. The log is declared inside the loop, so each case begins with an empty one.
        crate->AddBreakObserver(new PIECE_LOG(log));
        // The leaves lie at x 0, 0.5 and so on up to 3.5, so their middle is 1.75.
        d->RequestBreak(crate, m3dV{1.75f, 3.0f, 0.0f}, c.impulse);
        EXPECT_EQ(d->CountPieces(), 1);   // not before the next step
        m_system.Step(physNOMINAL_SUBSTEP);
        ASSERT_EQ(d->CountPieces(), c.pieces);
        std::string want;
        for (int32_t i = 0; i < c.pieces; ++i)
            want += "piece;";
        // All pieces are announced before the single done call, so an observer has heard of the
        // full set by then.
        EXPECT_EQ(log, want + "done;deleted;");
        for (int32_t k = 0; k < d->Count(); ++k) {
            physBREAKABLE_BODY* piece = d->FindBreakable(d->At(k));
            if (!piece)
                continue;
            auto* object = static_cast<physRIGID_OBJECT*>(d->At(k));
            const btRigidBody* kit = object->GetKitBody();
            m3dOBJECT* node = object->GetLink().GetNode(0);
            ASSERT_NE(node, nullptr);
            if (piece->GetLeaves().size() > 1) {
                // The kept leaves stay in the old body's frame and node.
                EXPECT_STREQ(node->GetName(), "crate");
                // The root takes number 0, so leaves 3 and 6 are the marked piece_2 and piece_5.
                EXPECT_EQ(piece->GetLeaves(), (std::vector<int32_t>{3, 6}));
                continue;
            }
            const int32_t leaf = piece->GetLeaves()[0];
            EXPECT_EQ(node->GetName(), "piece_" + std::to_string(leaf - 1));
            EXPECT_NEAR(kit->getWorldTransform().getOrigin().x(), 0.5f * float(leaf - 1), 1e-3f);
            EXPECT_EQ(kit->getInvMass() == 0.0f, leaf - 1 == c.fixed);
            if (leaf - 1 != c.fixed) {
                // After one step gravity alone can only have pulled a piece down, so an upward
                // speed above 0.5 must come from the impulse.
                EXPECT_EQ(kit->getLinearVelocity().y() > 0.5f, c.impulse.y > 0.0f);
            }
        }
        physAttachBodySet(instance, nullptr);
    }
}

TEST_F(PhysBreakage, APieceOfOneLeafOrARequestWhoseBreakableWentBreaksNothing)
{
    objINSTANCE* instance = Crate(3.0f);
    physDESTRUCTIBLE* d = m_system.CreateBreakableFrom(instance, physBREAKABLE_DESC());
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->Break(d->FindBreakable(CrateBody(d)), m3dV{0, 3, 0}, m3dV{0, 0, 0}));
    ASSERT_EQ(d->CountPieces(), 8);
    physRIGID_OBJECT* leaf = CrateBody(d);
    EXPECT_FALSE(d->Break(d->FindBreakable(leaf), m3dV{0, 3, 0}, m3dV{0, 0, 0}));
    // A request queued for a breakable that is gone by the next step.
    d->RequestBreak(leaf, m3dV{0, 3, 0}, m3dV{0, 10, 0});
    // The set goes with the request still queued, so the step has to drop the request without
    // touching the body. Neither d nor leaf may be used from here on.
    physAttachBodySet(instance, nullptr);
    m_system.Step(physNOMINAL_SUBSTEP);

    // The explosion filter drops pieces from the world and their nodes.
    objINSTANCE* second = Crate(3.0f, {0, 1, 2, 3}, "physics_filter_explosion\n");
    physDESTRUCTIBLE* e = m_system.CreateBreakableFrom(second, physBREAKABLE_DESC());
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->Break(e->FindBreakable(CrateBody(e)), m3dV{0, 3, 0}, m3dV{0, 0, 0}));
    EXPECT_EQ(e->CountPieces(), 4);
    // The four filtered pieces are gone, but all eight count as broken off, since the count is
    // raised before the filter chooses.
    EXPECT_EQ(e->CountBrokenOff(), 8);
    EXPECT_NE(second->FindObject("piece_0")->hideFlags & 0x8u, 0u);
    EXPECT_EQ(second->FindObject("piece_4")->hideFlags & 0x8u, 0u);
    physAttachBodySet(second, nullptr);
}

// The limit is the tree's strength times the multiplier, and a contact has to pass it to break the
// crate. With its limit off the weak crate lands whole like the strong one.
TEST_F(PhysBreakage, ACrateBreaksOnTheGroundByItsStrengthAndThePiecesSettle)
{
    const struct {
        const char* what;
        float mult;
        bool limitOff;
        int32_t pieces;
    } cases[] = {
        {"a strong crate lands whole", 1000.0f, false, 1},
        {"a weak crate breaks on landing", 0.5f, false, 8},
        {"a weak crate with its impulse limit off lands whole", 0.5f, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        objINSTANCE* instance = Crate(3.0f);
        physBREAKABLE_DESC desc;
        desc.set.destrStrengthMult = c.mult;
        physDESTRUCTIBLE* d = m_system.CreateBreakableFrom(instance, desc);
        ASSERT_NE(d, nullptr);
        // A crate is made asleep and would hang in the air without this.
        CrateBody(d)->GetProxy()->Activate();
        d->FindBreakable(CrateBody(d))->SetImpulseLimitOff(c.limitOff);
        // Five seconds: it falls, lands and falls asleep.
        Run(150);
        EXPECT_EQ(d->CountPieces(), c.pieces);
        for (int32_t k = 0; k < d->Count(); ++k) {
            if (!d->FindBreakable(d->At(k)))
                continue;
            const btRigidBody* kit = static_cast<physRIGID_OBJECT*>(d->At(k))->GetKitBody();
            EXPECT_FALSE(kit->isActive());
            // One height fits every case, because a whole crate is a single row as high as one
            // leaf. A piece lying on another would be near 0.75 and fail.
            EXPECT_NEAR(kit->getWorldTransform().getOrigin().y(), 0.25f, 0.1f);
        }
        physAttachBodySet(instance, nullptr);
    }
}

namespace {

// Records the breaks its sets' owners hear.
struct BREAK_HOST : physBODY_SET_HOST {
    uint32_t GetFrameNumber() override { return 0; }
    double GetGameTime() override { return 0.0; }
    void RemoveOwner(physBODY_SET&) override {}
    void OwnerBroke(physBODY_SET& set) override { heard.push_back(&set); }
    std::vector<physBODY_SET*> heard;
};

}   // namespace

// A limit below 0 means that there is none. Switching off moves the limit into the remembered
// value and switching on copies it back; either does nothing if the body is already in that state.
TEST_F(PhysBreakage, TheImpulseLimitSwitchRemembersTheLimitItTookAway)
{
    physBREAKABLE_DESC desc;
    desc.set.destrStrengthMult = 0.5f;
    physDESTRUCTIBLE* d = m_system.CreateBreakableFrom(Crate(3.0f), desc);
    ASSERT_NE(d, nullptr);
    physBREAKABLE_BODY* breakable = d->FindBreakable(CrateBody(d));
    ASSERT_NE(breakable, nullptr);
    // The lowest piece holding all eight leaves is the root.
    const float listed = breakable->GetTree()->pieces[0].strength * 0.5f;
    ASSERT_GT(listed, 0.0f);
    const struct {
        const char* what;
        int switchTo;   // -1 no switch, 0 on, 1 off
        // Since -1 is itself a meaningful limit, -2 marks no change, and the comparison with -1.5
        // below separates the two.
        float set;      // a limit set before the switch; -2 none
        float limit;
        float remembered;
    } steps[] = {
        {"listed: the tree's strength times the multiplier", -1, -2.0f, listed, -1.0f},
        {"on with a limit changes nothing", 0, -2.0f, listed, -1.0f},
        {"off takes it away and remembers it", 1, -2.0f, -1.0f, listed},
        {"off without a limit changes nothing", 1, -2.0f, -1.0f, listed},
        {"on gives the remembered one back", 0, -2.0f, listed, listed},
        {"the limit it has when switched off is the one remembered", 1, 7.0f, -1.0f, 7.0f},
        {"and the one given back", 0, -2.0f, 7.0f, 7.0f},
    };
    // All steps act on one body, each starting from the state the one before left, so their order
    // matters. Once the listed limit is remembered, a new limit of 7 must replace it: off gives -1
    // and 7, on gives 7 and 7.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.set > -1.5f)
            breakable->SetImpulseLimit(step.set);
        if (step.switchTo >= 0)
            breakable->SetImpulseLimitOff(step.switchTo != 0);
        EXPECT_EQ(breakable->GetImpulseLimit(), step.limit);
        EXPECT_EQ(breakable->GetRememberedImpulseLimit(), step.remembered);
        EXPECT_EQ(breakable->IsImpulseLimitOff(), step.limit < 0.0f);
    }

    // A body that never had a limit gets none from the switch: nothing was
    // remembered.
    physBREAKABLE_BODY bare(breakable->GetTree(), nullptr);
    EXPECT_TRUE(bare.IsImpulseLimitOff());
    bare.SetImpulseLimitOff(false);
    EXPECT_TRUE(bare.IsImpulseLimitOff());
    bare.SetImpulseLimitOff(true);
    // Switching off a body without a limit leaves the remembered value as it was, here the initial
    // -1.
    EXPECT_EQ(bare.GetRememberedImpulseLimit(), -1.0f);
}

TEST_F(PhysBreakage, ANegativeStrengthBreaksOnlyOnAContact)
{
    // Strength times the multiplier below 0 is a limit of 0: the crate in
    // the air stays whole, the ground breaks it.
    physBREAKABLE_DESC desc;
    desc.set.destrStrengthMult = -1.0f;
    physDESTRUCTIBLE* d = m_system.CreateBreakableFrom(Crate(3.0f), desc);
    ASSERT_NE(d, nullptr);
    // The product is negative, and a negative limit would mean off, so the crate could not break
    // at all. It is raised to 0 instead.
    EXPECT_EQ(d->FindBreakable(CrateBody(d))->GetImpulseLimit(), 0.0f);
    CrateBody(d)->GetProxy()->Activate();
    Run(5);
    // Five frames are too short for the fall, so a limit of 0 without a contact must not break it.
    // The 145 that follow complete the five seconds used above.
    EXPECT_EQ(d->CountPieces(), 1);
    Run(145);
    EXPECT_EQ(d->CountPieces(), 8);
}

// The break happens in Step and the owner is told in PostStep. The set may go in between, and then
// nobody is told.
TEST_F(PhysBreakage, TheOwnerHearsABreakAfterTheStepWhileItsBreakableExists)
{
    BREAK_HOST host;
    physBODY_SET_HOST* before = physGetBodySetHost();
    // The host is set globally and this one lives on the stack, so the old host is put back before
    // the test ends.
    physSetBodySetHost(&host);
    objINSTANCE* instance = Crate(3.0f);
    physDESTRUCTIBLE* d = m_system.CreateBreakableFrom(instance, physBREAKABLE_DESC());
    ASSERT_NE(d, nullptr);
    d->RequestBreak(CrateBody(d), m3dV{0, 3, 0}, m3dV{0, 0, 0});
    m_system.Step(physNOMINAL_SUBSTEP);
    EXPECT_TRUE(host.heard.empty());
    m_system.PostStep(physNOMINAL_SUBSTEP);
    EXPECT_EQ(host.heard, (std::vector<physBODY_SET*>{d}));

    // A breakable gone before the pass: nothing is heard.
    objINSTANCE* second = Crate(3.0f);
    physDESTRUCTIBLE* e = m_system.CreateBreakableFrom(second, physBREAKABLE_DESC());
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->Break(e->FindBreakable(CrateBody(e)), m3dV{0, 3, 0}, m3dV{0, 0, 0}));
    physAttachBodySet(second, nullptr);
    m_system.PostStep(physNOMINAL_SUBSTEP);
    EXPECT_EQ(host.heard.size(), 1u);
    physSetBodySetHost(before);
    physAttachBodySet(instance, nullptr);
}

// In a plain tree the pieces of a sleeping body wake; in a flexible one they take over its state.
// Activity is read right after Break with no step between, before the simulation could change it.
TEST_F(PhysBreakage, PiecesOfAFlexibleJointBodyKeepItsActivity)
{
    const struct {
        const char* what;
        uint8_t controller;
        bool wake;    // the body woken before the break
        bool awake;   // the pieces after it
    } cases[] = {
        {"a plain tree's pieces of a sleeping body wake", 1, false, true},
        {"a flexible tree's pieces of a sleeping body sleep", 5, false, false},
        {"a flexible tree's pieces of an awake body wake", 5, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        objINSTANCE* instance = Crate(0.25f, {}, "", -1, c.controller);
        physDESTRUCTIBLE* d = m_system.CreateBreakableFrom(instance, physBREAKABLE_DESC());
        ASSERT_NE(d, nullptr);
        physRIGID_OBJECT* crate = CrateBody(d);
        ASSERT_FALSE(crate->GetKitBody()->isActive());
        if (c.wake)
            crate->GetProxy()->Activate();
        ASSERT_TRUE(d->Break(d->FindBreakable(crate), m3dV{0, 0.25f, 0}, m3dV{0, 0, 0}));
        ASSERT_EQ(d->CountPieces(), 8);
        // A flexible tree's pieces take hits later and an explosion may
        // release them.
        const uint32_t marks = physBODY_HIT_LATER | physBODY_BLAST_RELEASE;
        for (int32_t k = 0; k < d->Count(); ++k)
            if (d->FindBreakable(d->At(k))) {
                EXPECT_EQ(static_cast<physRIGID_OBJECT*>(d->At(k))->GetKitBody()->isActive(), c.awake);
                EXPECT_EQ(d->At(k)->GetFlags() & marks, c.controller == 5 ? marks : 0u);
            }
        physAttachBodySet(instance, nullptr);
    }
}

// A piece whose health ran out is broken through its set at the next
// step's start; a piece of one leaf breaks loose instead.
TEST_F(PhysBreakage, BreakPieceSplitsThePieceAtTheNextStepOrReleasesALeaf)
{
    objINSTANCE* instance = Crate(3.0f);
    physDESTRUCTIBLE* d = m_system.CreateBreakableFrom(instance, physBREAKABLE_DESC());
    ASSERT_NE(d, nullptr);
    physBODY_SET* set = d;
    // For a piece of several leaves this only queues the break, so the count is still 1 until the
    // step.
    set->BreakPiece(CrateBody(d), m3dV{0, 3, 0});
    EXPECT_EQ(d->CountPieces(), 1);
    m_system.Step(physNOMINAL_SUBSTEP);
    ASSERT_EQ(d->CountPieces(), 8);
    physRIGID_OBJECT* leaf = CrateBody(d);
    EXPECT_EQ(leaf->GetFlags() & physBODY_RELEASED, 0u);
    set->BreakPiece(leaf, m3dV{0, 3, 0});
    // A leaf is released inside the call, without waiting for a step, and the step after it leaves
    // the number of pieces alone.
    EXPECT_NE(leaf->GetFlags() & physBODY_RELEASED, 0u);
    m_system.Step(physNOMINAL_SUBSTEP);
    EXPECT_EQ(d->CountPieces(), 8);
    physAttachBodySet(instance, nullptr);
}

// A breakable's body of weight class 4 is never made immovable by contact
// scaling, on either side; a plain body of that class is.
TEST_F(PhysBreakage, ContactsOfAHeavyBreakableBodyAreNotScaled)
{
    physDESTRUCTIBLE* d = m_system.CreateBreakableFrom(Crate(2.0f), physBREAKABLE_DESC());
    ASSERT_NE(d, nullptr);
    physRIGID_OBJECT* crate = CrateBody(d);
    ASSERT_NE(crate, nullptr);
    physBODY_LINK light(m_scene.CreateInstance(nullptr, nullptr));
    physBODY_LINK heavyPlain(m_scene.CreateInstance(nullptr, nullptr));
    heavyPlain.weightClass = 4;
    // Class 3 is the control: a breakable's body of that class is still made immovable, which
    // shows that class 4 is what brings in the exception.
    for (const int32_t weightClass : {3, 4}) {
        SCOPED_TRACE(weightClass);
        crate->GetLink().weightClass = weightClass;
        const physCONTACT_SCALE want = weightClass == 4 ? physSCALE_NONE : physSCALE_A_IMMOVABLE;
        EXPECT_EQ(physWORLD_LISTENER::ScaleContact(crate->GetLink(), light), want);
        // With the arguments swapped the crate is side B, so the expected scale is the mirror
        // image.
        EXPECT_EQ(physWORLD_LISTENER::ScaleContact(light, crate->GetLink()),
                  want == physSCALE_NONE ? physSCALE_NONE : physSCALE_B_IMMOVABLE);
    }
    // The same class 4 on a link without a breakable is scaled, so the exception depends on the
    // breakable and not on the class by itself.
    EXPECT_EQ(physWORLD_LISTENER::ScaleContact(heavyPlain, light), physSCALE_A_IMMOVABLE);
}
