// The object emitter "obj_emitter": its pool of pieces riding the newest
// particles, the piece order without shuffling, the piece matrices, the
// posing, the camera placement, the split-screen duplicate, and Init on an
// entity (a missing object fails, an unresolved effect binds nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_object.h"
#include "engine/actor/prop_find.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/sfx_emitter_prop.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/fx/sfx_least_kinds.h"
#include "engine/fx/sfx_part.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"
#include "tests/fx/sfx_test_support.h"
#include "tests/support/ps_parse.h"

namespace {

// A ring of `count` live particles, particle i at x = i moving along +x.
partPARTICLE_RING EmitterRing(int32_t count, float age = 0.5f)
{
    partPARTICLE_RING ring;
    for (int32_t i = 0; i < count; ++i) {
        partPARTICLE* particle = ring.Push();
        particle->position = m3dV{float(i), 0.0f, 0.0f};
        particle->velocity = m3dV{1.0f, 0.0f, 0.0f};
        particle->age = age;
        particle->inverseLife = 0.5f;
    }
    return ring;
}

// The tree "body" > "pool" > pieces "p0", "p1", ...
m3dOBJECT* EmitterTree(int32_t pieces)
{
    m3dOBJECT* body = m3dOBJECT::Create();
    body->SetName("body");
    m3dOBJECT* pool = m3dOBJECT::Create();
    pool->SetName("pool");
    body->AddChild(pool);
    for (int32_t i = 0; i < pieces; ++i) {
        m3dOBJECT* piece = m3dOBJECT::Create();
        piece->SetName(("p" + std::to_string(i)).c_str());
        pool->AddChild(piece);
    }
    return body;
}

class SfxEmitterProp : public sfx_test::SfxTest {
protected:
    void SetUp() override
    {
        SfxTest::SetUp();
        sfxReleaseAllEmitters();
        ASSERT_TRUE(sfxRegisterEmitterProp());
    }
    void TearDown() override
    {
        sfxEMITTER_PROP::SetDuplicateFunc(nullptr);
        m_props.clear();
        m_descs.clear();
        for (m3dOBJECT* tree : m_trees)
            m3dOBJECT::DeleteTree(tree);
        m_trees.clear();
        sfxReleaseAllEmitters();
        SfxTest::TearDown();
    }
    // A new property of a description of the keys (over "objName" "pool").
    sfxEMITTER_PROP& NewProp(const char* keys)
    {
        m_descs.emplace_back(new sfxEMITTER_PROP_DESC());
        sfxEMITTER_PROP_DESC& desc = *m_descs.back();
        desc.objName = "pool";
        desc.ReadParams(tvxtest::ParseSection(keys), "test");
        m_props.push_back(std::make_unique<sfxEMITTER_PROP>());
        m_props.back()->SetDesc(&desc);
        return *m_props.back();
    }
    // A property without an owner over a pool of `pieces`.
    sfxEMITTER_PROP& Prop(int32_t pieces, const char* keys = "")
    {
        sfxEMITTER_PROP& prop = NewProp(keys);
        m_trees.push_back(EmitterTree(pieces));
        EXPECT_TRUE(prop.SetupPieces(m_trees.back(), *m_descs.back()));
        return prop;
    }
    static std::string PieceName(const sfxEMITTER_PROP& prop, int32_t record)
    {
        return prop.GetRecord(record).anim.front().object->GetName();
    }

    std::vector<dsREF_PTR<sfxEMITTER_PROP_DESC>> m_descs;
    std::vector<std::unique_ptr<sfxEMITTER_PROP>> m_props;
    std::vector<m3dOBJECT*> m_trees;
};

// Ten pieces over fifteen live particles: the ten newest carry pieces, the
// five oldest none, whether the particles came at once or one a step.
TEST_F(SfxEmitterProp, TheTenNewestOfFifteenParticlesCarryTheTenPieces)
{
    for (const int32_t perStep : {15, 1}) {
        SCOPED_TRACE(perStep);
        sfxEMITTER_PROP& prop = Prop(10, "shuffleObj = false\n");
        EXPECT_EQ(prop.GetPoolCount(), 10);
        for (int32_t live = perStep; live <= 15; live += perStep)
            prop.Notify(EmitterRing(live), perStep);
        ASSERT_EQ(prop.GetRecordCount(), 10);
        EXPECT_EQ(prop.GetPoolCount(), 0);
        for (int32_t j = 0; j < 10; ++j)
            EXPECT_FLOAT_EQ(prop.GetSnapshot(j).position.x, float(5 + j)) << j;
        // One a step, the sixth and later particles took the oldest pieces
        // back in their order.
        if (perStep == 1) {
            EXPECT_EQ(PieceName(prop, 0), "p5");
            EXPECT_EQ(PieceName(prop, 5), "p0");
            EXPECT_EQ(PieceName(prop, 9), "p4");
        }
    }
}

// Without shuffling the pieces go in child order, then in the order they
// came back to the pool; records never outnumber the particles.
TEST_F(SfxEmitterProp, WithoutShufflingPiecesGoInChildOrderThenInReturnOrder)
{
    sfxEMITTER_PROP& prop = Prop(3, "shuffleObj = false\n");
    prop.Notify(EmitterRing(2), 2);
    ASSERT_EQ(prop.GetRecordCount(), 2);
    EXPECT_EQ(PieceName(prop, 0), "p0");
    EXPECT_EQ(PieceName(prop, 1), "p1");
    EXPECT_EQ(prop.GetPoolPiece(0)->GetName(), std::string("p2"));
    // Two particles died: their records' pieces return, oldest first.
    prop.Notify(EmitterRing(0), 0);
    EXPECT_EQ(prop.GetRecordCount(), 0);
    ASSERT_EQ(prop.GetPoolCount(), 3);
    EXPECT_EQ(prop.GetPoolPiece(1)->GetName(), std::string("p0"));
    EXPECT_EQ(prop.GetPoolPiece(2)->GetName(), std::string("p1"));
    prop.Notify(EmitterRing(2), 2);
    EXPECT_EQ(PieceName(prop, 0), "p2");
    EXPECT_EQ(PieceName(prop, 1), "p0");

    // Shuffled, every piece is still used once.
    sfxEMITTER_PROP& shuffled = Prop(6);
    shuffled.SeedRandom(7);
    shuffled.Notify(EmitterRing(6), 6);
    std::vector<std::string> names;
    for (int32_t j = 0; j < 6; ++j)
        names.push_back(PieceName(shuffled, j));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"p0", "p1", "p2", "p3", "p4", "p5"}));
}

// Pieces of the same shape share their animation lists; a piece of two
// parts rides its particle with both.
TEST_F(SfxEmitterProp, PiecesOfSeveralPartsRideWithAllOfThem)
{
    sfxEMITTER_PROP& prop = Prop(2, "shuffleObj = false\n");
    m3dOBJECT* pool = m3dOBJECT::FindByName(m_trees.back(), "pool");
    for (m3dOBJECT* piece = pool->firstChild; piece; piece = pool->NextChild(piece))
        for (const char* name : {"left", "right"}) {
            m3dOBJECT* part = m3dOBJECT::Create();
            part->SetName(name);
            piece->AddChild(part);
        }
    ASSERT_TRUE(prop.SetupPieces(m_trees.back(), *m_descs.back()));
    prop.Notify(EmitterRing(2), 2);
    ASSERT_EQ(prop.GetRecordCount(), 2);
    for (int32_t j = 0; j < 2; ++j) {
        const sfxPIECE_ANIM_LIST& anim = prop.GetRecord(j).anim;
        ASSERT_EQ(anim.size(), 3u);
        EXPECT_EQ(anim[1].object->parent, anim[0].object);
        EXPECT_STREQ(anim[2].object->GetName(), "right");
    }
    prop.PosePieces();
    const m3dOBJECT* right = prop.GetRecord(1).anim[2].object;
    EXPECT_FLOAT_EQ(right->GetWorld().m[3][0], 1.0f);   // its particle's x
}

TEST_F(SfxEmitterProp, APieceMatrixScalesTurnsAlongItsSpeedAndNeverShrinksToNothing)
{
    struct CASE {
        const char* what;
        bool align;
        m3dV velocity;
        m3dV rows[3];
    };
    const CASE cases[] = {
        {"not aligned", false, {1, 0, 0}, {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}},
        {"no speed", true, {0, 0, 0}, {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}},
        {"along X: the (0, 1, 0) fallback", true, {3, 0, 0}, {{0, 0, 2}, {0, -2, 0}, {2, 0, 0}}},
        {"along Z", true, {0, 0, 5}, {{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        sfxEMITTER_PIECE piece;
        piece.align = c.align;
        piece.scale = 2.0f;
        sfxEMITTER_PROP::ComputeMatrix(piece, c.velocity, 0.5f);
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(piece.matrix.m[r][0], c.rows[r].x, 1e-5f) << r;
            EXPECT_NEAR(piece.matrix.m[r][1], c.rows[r].y, 1e-5f) << r;
            EXPECT_NEAR(piece.matrix.m[r][2], c.rows[r].z, 1e-5f) << r;
        }
        EXPECT_EQ(piece.matrix.m[3][0], 0.0f);
    }
    // A curve over the life resizes the piece, never below 1e-5.
    sfxEMITTER_PROP& prop = Prop(2, "scale { spline = [0, 1, 1, -1] }\nangleRot { value = 90 }\n");
    prop.Notify(EmitterRing(1), 1);
    sfxEMITTER_PIECE piece = prop.GetRecord(0);
    ASSERT_NE(piece.scaleCurve, nullptr);
    sfxEMITTER_PROP::ComputeMatrix(piece, m3dV{0, 0, 0}, 0.25f);
    // Turned 90 degrees about Z: the X row now points along Y.
    EXPECT_NEAR(piece.matrix.m[0][1], 0.5f, 1e-4f);
    EXPECT_NEAR(piece.matrix.m[0][0], 0.0f, 1e-4f);
    sfxEMITTER_PROP::ComputeMatrix(piece, m3dV{0, 0, 0}, 1.0f);
    EXPECT_NEAR(std::fabs(piece.matrix.m[0][1]), sfxEMITTER_MIN_SCALE, 1e-7f);
    // A spread around 1 gives each piece its own fixed scale.
    sfxEMITTER_PROP& spread = Prop(8, "scale { value = 1\n disp = 0.5 }\n");
    spread.Notify(EmitterRing(8), 8);
    for (int32_t j = 0; j < 8; ++j) {
        EXPECT_GE(spread.GetRecord(j).scale, 0.5f);
        EXPECT_LE(spread.GetRecord(j).scale, 1.5f);
    }
}

// The pool stays hidden; a live particle's piece shows at its place and
// hides once the particle has expired.
TEST_F(SfxEmitterProp, PiecesShowAtTheirParticlesAndHideWhenTheyExpire)
{
    sfxEMITTER_PROP& prop = Prop(3, "shuffleObj = false\n");
    partPARTICLE_RING ring = EmitterRing(2);
    prop.Notify(ring, 2);
    prop.PosePieces();
    for (int32_t j = 0; j < 2; ++j) {
        m3dOBJECT* piece = prop.GetRecord(j).anim.front().object;
        EXPECT_FALSE(piece->hideFlags & m3dHIDE_NODE) << j;
        EXPECT_TRUE(piece->hideFlags & m3dHIDE_FROZEN) << j;
        EXPECT_FLOAT_EQ(piece->GetWorld().m[3][0], float(j));
    }
    EXPECT_TRUE(prop.GetPoolPiece(0)->hideFlags & m3dHIDE_NODE);
    ring.At(0).age = 1.5f;
    prop.Notify(ring, 0);
    prop.PosePieces();
    EXPECT_TRUE(prop.GetRecord(0).anim.front().object->hideFlags & m3dHIDE_NODE);
    EXPECT_FALSE(prop.GetRecord(1).anim.front().object->hideFlags & m3dHIDE_NODE);
}

// The default distances with the emitter looking against the view: 5 from
// the distance rule and 7.5 ahead, at the camera's height plus the offset.
TEST_F(SfxEmitterProp, ACameraAttachedEmitterStandsTwelveAndAHalfAhead)
{
    sfxEMITTER_PROP& prop = Prop(1, "attachToCam = true\naxisYOffset = -2\n");
    partEMITTER* record = new partEMITTER();
    m3dCAMERA camera;
    camera.SetPosition(1.0f, 2.0f, 3.0f);
    camera.SetDirection(m3dV{0.6f, 0.0f, 0.8f});
    const m3dV f = camera.GetDirection();
    struct CASE {
        const char* what;
        float sign;       // the emitter's direction: sign x the view
        float distance;   // pushed back against its direction
    };
    for (const CASE& c : {CASE{"opposite", -1.0f, 5.0f}, CASE{"along the view", 1.0f, 1.0f}}) {
        SCOPED_TRACE(c.what);
        const m3dV dir{f.x * c.sign, f.y * c.sign, f.z * c.sign};
        record->SetPlacement(nullptr, &dir, nullptr);
        prop.BindEmitter(record);
        prop.PlaceAtCamera(camera);
        const m3dV at = record->GetWorldPosition();
        EXPECT_NEAR(at.x, 1.0f - dir.x * c.distance + 7.5f * f.x, 1e-4f);
        EXPECT_NEAR(at.z, 3.0f - dir.z * c.distance + 7.5f * f.z, 1e-4f);
        EXPECT_NEAR(at.y, 0.0f, 1e-4f);
    }
    EXPECT_NEAR(record->GetWorldPosition().x, 1.0f + 6.5f * f.x, 1e-4f);
    prop.BindEmitter(nullptr);
    record->Release();
}

// A piece plays its template part "rise" (0 to 3 up over 30 frames, a
// second): looped it is at its particle's elapsed time within the part,
// held it stays at the part's last pose.
TEST_F(SfxEmitterProp, APieceAnimationLoopsOrHoldsItsLastPose)
{
    objTEMPLATE* tpl = m_scene->AllocTemplate();
    tpl->AdoptRoot(EmitterTree(1));
    tpl->anim = new objTEMPLATE_ANIM();
    objANIM_SEQUENCE& rise = tpl->anim->sequences.PushDefault();
    rise.name = "rise";
    rise.startFrame = 0.0f;
    rise.endFrame = 30.0f;
    objTRACK& track = tpl->anim->tracks.PushDefault();
    track.posSpline = m3dSplCreate(2, 2);
    const float k0[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float k1[4] = {30.0f, 0.0f, 3.0f, 0.0f};
    track.posSpline->SetKeyRaw(0, k0);
    track.posSpline->SetKeyRaw(1, k1);
    track.flags = objTRACK_POS;
    struct CASE {
        const char* keys;
        float elapsed;   // seconds
        float y;
    };
    const CASE cases[] = {
        {"isCycleAnim = true\n", 1.5f, 1.5f},
        {"isCycleAnim = false\n", 1.5f, 3.0f},
        {"isCycleAnim = false\n", 0.5f, 1.5f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + std::to_string(c.elapsed));
        objINSTANCE* instance = m_scene->CreateInstance(tpl, nullptr);
        ASSERT_NE(instance, nullptr);
        m3dOBJECT* piece = m3dOBJECT::FindByName(instance->GetRootObject(), "p0");
        ASSERT_NE(piece, nullptr);
        ASSERT_EQ(piece->instance, instance);
        piece->nodeId = 0;
        piece->params = tvxtest::ParseSection("animName = \"rise\"\n");
        sfxEMITTER_PROP& prop = NewProp(c.keys);
        ASSERT_TRUE(prop.SetupPieces(instance->GetRootObject(), *m_descs.back()));
        // Life 2 s; the particle stands at x = 0.
        partPARTICLE_RING ring = EmitterRing(1, c.elapsed / 2.0f);
        prop.Notify(ring, 1);
        ASSERT_EQ(prop.GetRecordCount(), 1);
        ASSERT_NE(prop.GetRecord(0).anim.front().track, nullptr);
        prop.PosePieces();
        EXPECT_NEAR(piece->GetWorld().m[3][1], c.y, 1e-3f);
    }
}

// --- on an entity ------------------------------------------------------------------------------

class SfxEmitterPropOnEntity : public SfxEmitterProp {
protected:
    // A started entity of a class whose effect "sparks" has the emitter
    // "chips", on an instance of the emitter tree.
    entENTITY* Owner(const char* name, const char* cls = "chipper_t")
    {
        if (!m_derived) {
            const std::string effects =
                "sfx {\n sparks {\n  parentDesc = \"sfx_part\"\n  emitters { chips { } }\n }\n}\n";
            Derive("chipper_t", "entity", effects);
            Derive("ember_t", "entity",
                   effects + "properties {\n embers {\n  type = \"obj_emitter\"\n  objName = \"pool\"\n"
                             "  sfxName = \"sparks\"\n  emitName = \"chips\"\n }\n}\n");
        }
        m_derived = true;
        objTEMPLATE* tpl = m_scene->AllocTemplate();
        tpl->AdoptRoot(EmitterTree(4));
        auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass(cls));
        EXPECT_NE(entity, nullptr);
        if (!entity)
            return nullptr;
        objINSTANCE* instance = m_scene->CreateInstance(tpl, nullptr);
        instance->SetName(name);
        instance->Show();
        entity->SetInstance(instance);
        entity->SetName(dsSTRING(name));
        if (!iaMANAGER::Get().StartObject(entity, 0)) {
            delete entity;
            return nullptr;
        }
        return entity;
    }
    // A property of the keys attached to the owner.
    sfxEMITTER_PROP& Attached(entENTITY* owner, const char* keys)
    {
        sfxEMITTER_PROP& prop = NewProp(keys);
        prop.Attach(owner, propCREATE_CONTEXT());
        return prop;
    }

    bool m_derived = false;
};

TEST_F(SfxEmitterPropOnEntity, InitFindsThePoolAndBindsTheNamedEmitterOrNothing)
{
    entENTITY* owner = Owner("chipper");
    ASSERT_NE(owner, nullptr);
    sfxEMITTER_PROP& missing = Attached(owner, "objName = \"no_such\"\nsfxName = \"sparks\"\nemitName = \"chips\"\n");
    EXPECT_FALSE(missing.Init());
    EXPECT_EQ(missing.GetEmitter(), nullptr);

    sfxEMITTER_PROP& unbound = Attached(owner, "objName = \"pool\"\nsfxName = \"no_sparks\"\n");
    ASSERT_TRUE(unbound.Init());
    EXPECT_EQ(unbound.GetEmitter(), nullptr);
    EXPECT_EQ(unbound.GetPoolCount(), 4);
    unbound.Start();
    unbound.Update();
    for (int32_t i = 0; i < unbound.GetPoolCount(); ++i)
        EXPECT_TRUE(unbound.GetPoolPiece(i)->hideFlags & m3dHIDE_NODE) << i;

    sfxEMITTER_PROP& bound = Attached(owner, "objName = \"pool\"\nsfxName = \"sparks\"\nemitName = \"chips\"\n");
    ASSERT_TRUE(bound.Init());
    partEMITTER* record = bound.GetEmitter();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetListeners(), std::vector<partLISTENER*>{&bound});
    bound.Start();
    EXPECT_TRUE(record->flags & partFLAG_ACTIVE);
    bound.Stop();
    EXPECT_FALSE(record->flags & partFLAG_ACTIVE);
    m_props.pop_back();
    EXPECT_TRUE(record->GetListeners().empty());
}

// The class's script methods "Start()" and "Stop()" reach the object
// emitter among the owner's properties.
TEST_F(SfxEmitterPropOnEntity, TheScriptMethodsStartAndStopTheEmitter)
{
    entENTITY* owner = Owner("ember", "ember_t");
    ASSERT_NE(owner, nullptr);
    auto* prop =
        dynamic_cast<sfxEMITTER_PROP*>(propFindByMask(owner->GetContainer(), sfxEMITTER_PROP_DESC::s_classMask));
    ASSERT_NE(prop, nullptr);
    partEMITTER* record = prop->GetEmitter();
    ASSERT_NE(record, nullptr);
    record->Stop();
    ASSERT_TRUE(owner->GetSslObj().CallFuncByName(dsSTRID("Start"), nullptr, 0, nullptr).IsOk());
    EXPECT_TRUE(prop->IsStarted());
    EXPECT_TRUE(record->flags & partFLAG_ACTIVE);
    ASSERT_TRUE(owner->GetSslObj().CallFuncByName(dsSTRID("Stop"), nullptr, 0, nullptr).IsOk());
    EXPECT_FALSE(prop->IsStarted());
    EXPECT_FALSE(record->flags & partFLAG_ACTIVE);
}

// Entering split screen makes one duplicate, whatever the number of
// updates; the duplicate (camera 2) ends itself once it is over.
TEST_F(SfxEmitterPropOnEntity, SplitScreenMakesExactlyOneDuplicateAndLeavingEndsIt)
{
    entENTITY* owner = Owner("chipper");
    ASSERT_NE(owner, nullptr);
    static int made = 0;
    static entENTITY* duplicate = nullptr;
    made = 0;
    duplicate = StartEntity("entity", "duplicate");
    ASSERT_NE(duplicate, nullptr);
    sfxEMITTER_PROP::SetDuplicateFunc([](entENTITY*) {
        ++made;
        return duplicate;
    });
    sfxEMITTER_PROP& prop = Attached(owner, "objName = \"pool\"\nattachToCam = true\n");
    ASSERT_TRUE(prop.Init());
    prop.ApplySplitScreen(1);
    for (int i = 0; i < 3; ++i)
        prop.ApplySplitScreen(2);
    EXPECT_EQ(made, 1);
    prop.ApplySplitScreen(1);
    prop.ApplySplitScreen(2);
    EXPECT_EQ(made, 2);

    entENTITY* second = Owner("chipper_2");
    ASSERT_NE(second, nullptr);
    sfxEMITTER_PROP& copy = Attached(second, "objName = \"pool\"\nattachToCam = true\n");
    ASSERT_TRUE(copy.Init());
    copy.SetCameraNumber(2);
    copy.ApplySplitScreen(2);
    EXPECT_EQ(made, 2);
    EXPECT_FALSE(second->GetFlags() & iaFLAG_TERM_QUEUED);
    copy.ApplySplitScreen(1);
    EXPECT_TRUE(second->GetFlags() & iaFLAG_TERM_QUEUED);
    EXPECT_FALSE(owner->GetFlags() & iaFLAG_TERM_QUEUED);
}

}   // namespace
