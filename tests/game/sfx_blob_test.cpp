// The blob of liquid "sfx_blob": how many children a generation spawns and
// only in weightlessness, the split into named children that grow in one
// generation further, the blob hidden at once under gravity, the shrink-out
// and its termination, the explosion condition (killed, too small after
// the speed response), the host rule, the script methods, and bad keys.
#include "game/fx/sfx_blob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "game/fx/dro_fx_registration.h"
#include "game/fx/sfx_blob_expl.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_phys_system.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace sfx_blob_test {

// Appended to nearly every class below, because a blob without a syncable property never carries
// out an explosion.
constexpr const char* kBlobProps = "properties {\n ident { type = \"prop_syncable_entity\" }\n}\n";

// One machine and no running session, which makes each blob its own host, so Kill explodes it on
// the spot. Time passes only through Frame, and only for the blob handed to it.
class SfxBlob : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::StartGravityLevel(m_physics);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(droRegisterSfxBlob());
        objTEMPLATE* model = m_scene->AllocTemplate();
        model->SetName("blob_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("blob_tpl", "", psSECTION(), model);
        // The count 3 and the coefficient 2 are the base of the numbers below. The children are of
        // this same class, so they bring the same keys with them.
        Derive("t_blob", droSFX_BLOB_CLASS,
               std::string("nameTpl = \"blob_tpl\"\nname_child_class = \"t_blob\"\n"
                           "child_spawn_count = 3\nchild_spawn_count_coef = 2\ntermDelay = 0\n") +
                   kBlobProps);
        m_savedRandom = m3dGlobalRand().state;
        m3dGlobalRand().state = 7u;
    }
    // The random state and the frame time are global and are put back for other tests. The
    // entities go before the gravity data and the physics world that their bodies use.
    void TearDown() override
    {
        m3dGlobalRand().state = m_savedRandom;
        gsFRAME_STATE::SetFrameTime(0.0f);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        droReleaseGravity();
        droReleaseGravityDomains();
        EntityTest::TearDown();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }

    droSFX_BLOB* Blob(const char* cls = "t_blob", const char* name = "blob")
    {
        auto* blob = dynamic_cast<droSFX_BLOB*>(StartEntity(cls, name));
        EXPECT_NE(blob, nullptr) << cls;
        return blob;
    }
    // The blob weightless (a gravity body of magnitude 0) or under the
    // world's gravity.
    static void Weightless(droSFX_BLOB* blob, bool on)
    {
        // The failure of an ASSERT ends only this helper, so the calling test goes on after it.
        ASSERT_NE(gravity_test::AddGravity(blob, {on ? 0.0f : 9.81f}), nullptr);
    }
    // Every blob of the scene but `except`, in scene order.
    std::vector<droSFX_BLOB*> Children(const droSFX_BLOB* except) const
    {
        std::vector<droSFX_BLOB*> found;
        for (objINSTANCE* at = m_scene->NextInstance(nullptr); at; at = m_scene->NextInstance(at)) {
            auto* blob = dynamic_cast<droSFX_BLOB*>(at->GetEntity());
            // Blobs whose termination is queued are still in the scene, so they have to be skipped
            // by their flag.
            if (blob && blob != except && !(blob->GetFlags() & iaFLAG_TERM_QUEUED))
                found.push_back(blob);
        }
        return found;
    }
    // The frame time is global and must be set before Update reads it. The entity manager is not
    // run, so the other blobs stand still.
    static void Frame(droSFX_BLOB* blob, float dt)
    {
        gsFRAME_STATE::SetFrameTime(dt);
        blob->Update();
    }
    static bool Terminating(const droSFX_BLOB* blob) { return (blob->GetFlags() & iaFLAG_TERM_QUEUED) != 0; }
    // Sets the reason and tries at once. TryExplode carries it out only on the blob's host;
    // elsewhere the reason just stays recorded.
    static void Kill(droSFX_BLOB* blob, int32_t reason)
    {
        blob->explodeReason = reason;
        blob->TryExplode();
    }

    droPHYS_SYSTEM m_physics;
    uint32_t m_savedRandom = 0;
};

TEST_F(SfxBlob, EachGenerationSpawnsTheCountDividedOncePerGenerationAndOnlyWeightless)
{
    // Without a gravity property a blob counts as under (0, -1, 0).
    droSFX_BLOB* plain = Blob("t_blob", "plain");
    ASSERT_NE(plain, nullptr);
    plain->EnableSpawn();
    EXPECT_EQ(plain->ChildSpawnCount(), 0);

    droSFX_BLOB* blob = Blob();
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->generation, 1);
    Weightless(blob, true);
    // The blob is weightless already, so the 0 here comes only from the missing EnableSpawn.
    EXPECT_EQ(blob->ChildSpawnCount(), 0) << "EnableSpawn comes first";
    blob->EnableSpawn();
    const struct {
        int32_t generation;
        int32_t children;
    } cases[] = {{1, 3}, {2, 1}, {3, 0}, {4, 0}};
    // The count is divided by the coefficient once for each generation after the first, and the
    // fraction is dropped: 3, then 1.5 gives 1, then 0.75 gives 0. This is what ends the
    // splitting.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.generation);
        blob->generation = c.generation;
        EXPECT_EQ(blob->ChildSpawnCount(), c.children);
    }

    droSFX_BLOB* heavy = Blob("t_blob", "heavy");
    ASSERT_NE(heavy, nullptr);
    heavy->EnableSpawn();
    // Spawning is enabled here, so gravity alone is the reason for the 0.
    Weightless(heavy, false);
    EXPECT_EQ(heavy->ChildSpawnCount(), 0);
}

TEST_F(SfxBlob, AWeightlessExplosionSpawnsNamedChildrenThatGrowInOneGenerationFurther)
{
    droSFX_BLOB* blob = Blob();
    ASSERT_NE(blob, nullptr);
    // A scale other than 1 shows that the children are sized from their parent: each grows from
    // 0.01 to 2 * 0.6 = 1.2.
    blob->SetBlobScale(2.0f);
    blob->EnableSpawn();
    Weightless(blob, true);
    Kill(blob, droBLOB_REASON_KILLED);

    EXPECT_EQ(blob->explodeReason, droBLOB_REASON_EXPLODED);
    EXPECT_EQ(blob->state, droBLOB_SHRINKING);
    EXPECT_FALSE(blob->GetEntityFlags() & entFLAG_HIDDEN) << "a blob with children shrinks out visibly";
    const std::vector<droSFX_BLOB*> children = Children(blob);
    ASSERT_EQ(children.size(), 3u);
    std::vector<std::string> names;
    for (droSFX_BLOB* child : children) {
        names.emplace_back(child->GetName().CStr());
        EXPECT_EQ(child->generation, 2);
        EXPECT_EQ(child->state, droBLOB_GROWING);
        EXPECT_NEAR(child->scaleFrom, 0.01f, 1e-6f);
        EXPECT_NEAR(child->scaleTo, 2.0f * 0.6f, 1e-5f);
        EXPECT_NEAR(child->MeanScale(), 0.01f, 1e-6f);
        // The child takes the parent's weightlessness.
        if (propGRAVITY* gravity = droFindGravityProperty(child)) {
            EXPECT_TRUE(gravity->GetBody0()->IsWeightless());
        }
    }
    // Sorted because the order of the children in the scene is not what is tested.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"sfx_blob_child0", "sfx_blob_child1", "sfx_blob_child2"}));

    // A second explosion of the same blob does nothing.
    blob->Explode(BLOB_EXPL{true, 3});
    // The blob is already marked as exploded, so even a direct Explode with 3 spawns adds nothing.
    EXPECT_EQ(Children(blob).size(), 3u);

    // A child grows in over time_to_spawn, then is active at full size.
    droSFX_BLOB* child = children[0];
    // A quarter second is half of the growth: 0.01 + 1.19 * 0.5 = 0.605. The next frame brings the
    // total to 0.55, past the end, and the child turns active.
    Frame(child, 0.25f);
    EXPECT_NEAR(child->MeanScale(), 0.01f + (1.2f - 0.01f) * 0.5f, 1e-4f);
    Frame(child, 0.3f);
    EXPECT_EQ(child->state, droBLOB_ACTIVE);
}

TEST_F(SfxBlob, TwoExplosionsMakeChildrenOfTheSameNames)
{
    std::vector<std::string> names;
    for (const char* parent : {"one", "two"}) {
        droSFX_BLOB* blob = Blob("t_blob", parent);
        ASSERT_NE(blob, nullptr);
        blob->EnableSpawn();
        Weightless(blob, true);
        // Explode takes the record as decided, without asking for a reason or a host. Its count 2
        // is used in place of the class's 3, so each parent makes child0 and child1.
        blob->Explode(BLOB_EXPL{false, 2});
    }
    // With null nothing is left out, so both parents are in the list too and the generation has to
    // sort them out.
    for (droSFX_BLOB* child : Children(nullptr))
        if (child->generation == 2)
            names.emplace_back(child->GetName().CStr());
    std::sort(names.begin(), names.end());
    // The number in a name counts within one explosion, so names repeat in the scene and a child
    // cannot be found by its name alone.
    EXPECT_EQ(names,
              (std::vector<std::string>{"sfx_blob_child0", "sfx_blob_child0", "sfx_blob_child1", "sfx_blob_child1"}));
}

TEST_F(SfxBlob, UnderGravityTheBlobHidesAtOnceShrinksOutAndTerminates)
{
    droSFX_BLOB* blob = Blob();
    ASSERT_NE(blob, nullptr);
    blob->EnableSpawn();
    Weightless(blob, false);
    Kill(blob, droBLOB_REASON_KILLED);
    EXPECT_TRUE(Children(blob).empty());
    // No child takes the blob's place, so it is hidden at once; it still runs through its
    // shrinking state, which is what leads to its termination.
    EXPECT_TRUE(blob->GetEntityFlags() & entFLAG_HIDDEN);
    EXPECT_EQ(blob->state, droBLOB_SHRINKING);

    Frame(blob, 0.25f);
    // Half of the shrink from 1 to 0.01 is 0.505. After 0.55 in all the blob is finished, and with
    // a termDelay of 0 its termination is queued in the same frame.
    EXPECT_NEAR(blob->MeanScale(), 1.0f + (0.01f - 1.0f) * 0.5f, 1e-4f);
    EXPECT_FALSE(Terminating(blob));
    Frame(blob, 0.3f);
    EXPECT_EQ(blob->state, droBLOB_FINISHED);
    EXPECT_TRUE(blob->terminateRequested);
    // Only queued: the entity still exists, so its fields can be read here.
    EXPECT_TRUE(Terminating(blob));
}

TEST_F(SfxBlob, EnableDamageExplFalseKeepsTheSplit)
{
    droSFX_BLOB* blob = Blob();
    ASSERT_NE(blob, nullptr);
    blob->EnableSpawn();
    blob->EnableDamageExpl(false);
    EXPECT_FALSE(blob->damageExplEnabled);
    Weightless(blob, true);
    // The flag is off and the reason is "killed", yet the three children still come: the flag has
    // no say in the split.
    Kill(blob, droBLOB_REASON_KILLED);
    EXPECT_EQ(Children(blob).size(), 3u);
}

TEST_F(SfxBlob, TheSpeedResponseShrinksTheBlobUntilItExplodesAsTooSmall)
{
    // The curve gives 0.5 at speed 0 and at speed 10, so any speed between them, such as the 3
    // used here, halves the scale at each response. The steady class has 1 throughout and must
    // keep its size.
    Derive("t_shrinking", droSFX_BLOB_CLASS,
           std::string("nameTpl = \"blob_tpl\"\nspeed_to_scale = \"0;0.5|10;0.5\"\n") + kBlobProps);
    Derive("t_steady", droSFX_BLOB_CLASS,
           std::string("nameTpl = \"blob_tpl\"\nspeed_to_scale = \"0;1|10;1\"\n") + kBlobProps);
    droSFX_BLOB* steady = Blob("t_steady", "steady");
    droSFX_BLOB* shrinking = Blob("t_shrinking", "shrinking");
    ASSERT_NE(steady, nullptr);
    ASSERT_NE(shrinking, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        steady->ApplySpeedAt(3.0f);
        Frame(steady, 0.02f);
    }
    EXPECT_NEAR(steady->MeanScale(), 1.0f, 1e-6f);
    EXPECT_EQ(steady->explodeReason, droBLOB_REASON_NONE);

    int frames = 0;
    // The limit of 10 frames ends the loop if the blob never explodes; the count of 4 below then
    // fails instead of the test hanging.
    while (shrinking->explodeReason == droBLOB_REASON_NONE && frames < 10) {
        shrinking->ApplySpeedAt(3.0f);
        Frame(shrinking, 0.02f);
        ++frames;
    }
    // 1, 0.5, 0.25, 0.125, 0.0625 < 0.1: the fourth response.
    EXPECT_EQ(frames, 4);
    // The blob hosts itself, so "too small" is carried out within the same frame and is never seen
    // as a reason here. What remains of it is explType false. Spawning was never enabled, hence 0
    // spawns.
    EXPECT_EQ(shrinking->explodeReason, droBLOB_REASON_EXPLODED);
    EXPECT_FALSE(shrinking->lastExplosion.explType);
    EXPECT_EQ(shrinking->lastExplosion.spawns, 0);
}

TEST_F(SfxBlob, OnlyTheHostExplodesAndABlobWithoutSyncablePropertyNever)
{
    Derive("t_unsynced", droSFX_BLOB_CLASS, "nameTpl = \"blob_tpl\"\n");
    droSFX_BLOB* unsynced = Blob("t_unsynced", "unsynced");
    ASSERT_NE(unsynced, nullptr);
    // The reason is kept but the state stays active: without a syncable property the request goes
    // no further.
    Kill(unsynced, droBLOB_REASON_KILLED);
    EXPECT_EQ(unsynced->explodeReason, droBLOB_REASON_KILLED);
    EXPECT_EQ(unsynced->state, droBLOB_ACTIVE);

    droSFX_BLOB* blob = Blob();
    ASSERT_NE(blob, nullptr);
    mpENTITY_MAP& network = mpENTITY_MAP::Get();
    // Once a session runs, the blob's host id is compared with the local client id. This map is
    // shared by the whole process, so the session is switched off again at the end.
    network.SetSessionRunning(true);
    network.SetLocalClientId(1);
    blob->hostClientId = 0;
    EXPECT_FALSE(blob->IsBlobHost());
    Kill(blob, droBLOB_REASON_TOO_SMALL);
    EXPECT_EQ(blob->explodeReason, droBLOB_REASON_TOO_SMALL) << "recorded only";
    blob->hostClientId = 1;
    EXPECT_TRUE(blob->IsBlobHost());
    // The reason recorded while client 0 was the host is still there, so a new try after the
    // change of host is enough and no reason has to be set again.
    blob->TryExplode();
    EXPECT_EQ(blob->explodeReason, droBLOB_REASON_EXPLODED);
    EXPECT_FALSE(blob->lastExplosion.explType);
    network.SetLocalClientId(-1);
    EXPECT_FALSE(blob->IsBlobHost()) << "an unknown client index decides nothing";
    network.SetSessionRunning(false);
    // Without a session the ids are not compared: the local id is -1 and the blob names client 1,
    // yet it counts as hosted here.
    EXPECT_TRUE(blob->IsBlobHost());
}

TEST_F(SfxBlob, ChildrenMadeDuringAnEventTakeTheIssuingClientAsHost)
{
    droSFX_BLOB* blob = Blob();
    ASSERT_NE(blob, nullptr);
    // A blob made outside an event takes the local client as its host; the children below are made
    // inside one and take the event's client, 5.
    EXPECT_EQ(blob->hostClientId, mpENTITY_MAP::Get().GetLocalClientId());
    blob->EnableSpawn();
    Weightless(blob, true);
    {
        // The scope object marks an event from client 5 as running, and the inner braces end it.
        // Afterwards droBlobEventClient must be back at -1, or later blobs would be given to
        // client 5.
        const droBLOB_EVENT_SCOPE running(5);
        blob->Explode(BLOB_EXPL{true, 2});
    }
    for (droSFX_BLOB* child : Children(blob))
        EXPECT_EQ(child->hostClientId, 5);
    EXPECT_EQ(droBlobEventClient(), -1);
}

TEST_F(SfxBlob, BadKeysAreWarnedAndTakenAsZeroAndOne)
{
    // The capture starts before Derive and ends after the blob has started, so a warning from
    // either step is caught.
    testing::internal::CaptureStderr();
    Derive("t_bad", droSFX_BLOB_CLASS,
           std::string("nameTpl = \"blob_tpl\"\nchild_spawn_count = -4\nchild_spawn_count_coef = 0\n") + kBlobProps);
    droSFX_BLOB* blob = Blob("t_bad", "bad");
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(blob, nullptr);
    // A negative count becomes 0 children. A coefficient of 0 becomes 1, which also keeps the
    // division by generation away from zero.
    EXPECT_EQ(blob->Keys().childSpawnCount, 0);
    EXPECT_FLOAT_EQ(blob->Keys().childSpawnCountCoef, 1.0f);
    EXPECT_NE(said.find("child_spawn_count -4"), std::string::npos) << said;
    EXPECT_NE(said.find("child_spawn_count_coef 0"), std::string::npos) << said;

    // A coefficient below 1 with many generations stays within the cap.
    Derive("t_many", droSFX_BLOB_CLASS,
           std::string("nameTpl = \"blob_tpl\"\nchild_spawn_count = 3\nchild_spawn_count_coef = 0.01\n"
                       "child_max_generation = 1000\n") +
               kBlobProps);
    droSFX_BLOB* many = Blob("t_many", "many");
    ASSERT_NE(many, nullptr);
    many->EnableSpawn();
    Weightless(many, true);
    // Dividing by 0.01 multiplies by 100, so generation 900 would ask for 3 * 100^899 children,
    // beyond any int or double. The result has to be limited before it becomes an integer. The
    // raised child_max_generation of 1000 keeps the generation limit out of the way.
    many->generation = 900;
    EXPECT_EQ(many->ChildSpawnCount(), droBLOB_MAX_CHILDREN);
}

TEST_F(SfxBlob, TheScriptMethodsReachTheBlob)
{
    Derive("t_scripted", droSFX_BLOB_CLASS,
           std::string("nameTpl = \"blob_tpl\"\n") + kBlobProps +
               "#ssl_begin\nfunc Setup()\n  EnableSpawn()\n  EnableDamageExpl(false)\nend\n"
               "func Host() : bool\n  return IsBlobHost()\nend\n#ssl_end\n");
    droSFX_BLOB* blob = Blob("t_scripted", "scripted");
    ASSERT_NE(blob, nullptr);
    dsDATA result;
    // Setup calls the methods by their script names, so the two fields checked next show that the
    // calls reached this very blob.
    ASSERT_TRUE(blob->GetSslObj().CallFuncByName(dsSTRID("Setup"), nullptr, 0, &result).IsOk());
    EXPECT_TRUE(blob->spawnEnabled);
    EXPECT_FALSE(blob->damageExplEnabled);
    ASSERT_TRUE(blob->GetSslObj().CallFuncByName(dsSTRID("Host"), nullptr, 0, &result).IsOk());
    // No session runs, so the blob is its own host and the script gets true.
    EXPECT_TRUE(result.AsBool());

    blob->SetBulletInvisible(true, true);
    const m3dOBJECT* root = blob->GetInstance()->GetRootObject();
    // The flags are looked at only if the instance has a root object.
    if (root) {
        // The two calls are opposites: with true, bit 0x20 is cleared and 0x40 and 0x800 are set;
        // with false, 0x20 comes back and the others go.
        EXPECT_EQ(root->flags64[0] & 0x20u, 0u);
        EXPECT_NE(root->flags64[0] & 0x40u, 0u);
        EXPECT_NE(root->flags64[0] & 0x800u, 0u);
        blob->SetBulletInvisible(false, false);
        EXPECT_NE(root->flags64[0] & 0x20u, 0u);
        // The mask 0xC40 is 0x800, 0x400 and 0x40 together, so all three must be clear after the
        // second call.
        EXPECT_EQ(root->flags64[0] & 0xC40u, 0u);
    }
}

}   // namespace sfx_blob_test
