// The chain entity "phys_chain" over a ragdoll that records what is asked
// of it: the start in the world asleep, the per-frame pass, the
// self-destruction when no player is near, the script operations, hide and
// show, and the saved pose.
#include "engine/physactor/phys_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// A ragdoll of three bones that records its calls by name, with the bone
// velocities and transforms handed to it.
class LOG_RAGDOLL : public physRAGDOLL_BASE {
public:
    explicit LOG_RAGDOLL(objINSTANCE* owner) : physRAGDOLL_BASE(owner) {}
    physMP_RAGDOLL_OBJECT* GetMultiplayerObject() override { return nullptr; }
    void SetJointFriction(float) override {}
    void SetBonesFriction(float) override {}
    // The start, hide and save tests depend on this flag. AddToWorld and RemoveFromWorld keep it
    // in step with the log, and a test may also set it directly to change the state without
    // logging a call.
    bool IsInWorld() const override { return inWorld; }
    bool IsActive() const override { return active; }
    // Must agree with the three rows WriteBoneTransforms writes, since the save test counts bytes
    // per bone.
    int32_t GetBoneCount() const override { return 3; }
    void AddToWorld() override
    {
        calls.push_back("AddToWorld");
        inWorld = true;
    }
    void RemoveFromWorld(bool) override
    {
        calls.push_back("RemoveFromWorld");
        inWorld = false;
    }
    // The argument goes into the logged text, so one comparison of the list checks the order of
    // the calls and their values together.
    void SetActive(bool on) override
    {
        calls.push_back(on ? "SetActive 1" : "SetActive 0");
        active = on;
    }
    void MatchAnimation() override { calls.push_back("MatchAnimation"); }
    void SetMode(int32_t mode, int32_t reference) override
    {
        calls.push_back("SetMode " + std::to_string(mode) + " " + std::to_string(reference));
    }
    void SetAllBonesKeyframed(bool on) override { calls.push_back(on ? "Keyframed 1" : "Keyframed 0"); }
    void SetBoneKeyframedByName(const char* name, bool on) override
    {
        calls.push_back(std::string("Keyframed ") + name + (on ? " 1" : " 0"));
    }
    void UpdatePose(bool force) override { calls.push_back(force ? "UpdatePose 1" : "UpdatePose 0"); }
    // The bone index is kept only in the logged text. The vectors overwrite those of the call
    // before, so a test reads them before the next push.
    void SetBoneVelocities(int32_t bone, const m3dV& l, const m3dV& a) override
    {
        calls.push_back("SetBoneVelocities " + std::to_string(bone));
        linear = l;
        angular = a;
    }
    // The bones report no speed, which leaves the active flag as the only thing the tests vary to
    // make this ragdoll count as moving.
    void GetBoneVelocities(int32_t, m3dV& l, m3dV& a) override
    {
        l = m3dV{0, 0, 0};
        a = m3dV{0, 0, 0};
    }
    // Writes 27 zero floats, 9 for each bone: 108 bytes in all, or 36 a bone.
    void WriteBoneTransforms(fioFILE& file) override
    {
        const float rows[3 * 9] = {};
        file.WriteSwapped(rows, int32_t(sizeof rows), 4);
    }
    // Logs how much of the file is left and reads none of it. The number shows where the chain had
    // got to when it handed the file over.
    void ReadBoneTransforms(fioFILE& file) override
    {
        calls.push_back("ReadBoneTransforms " + std::to_string(file.GetBytesLeft()));
    }

    // Calls in the order they came. Tests clear the list after the start so that a comparison
    // covers just the step under test; an extra call fails it as surely as a missing one.
    std::vector<std::string> calls;
    bool inWorld = false;
    bool active = false;
    m3dV linear{0, 0, 0};
    m3dV angular{0, 0, 0};
};

// Holds the physics system whose queued operations the tests run by hand, and the players they
// add. Tests that must prepare the description or the node tree before the start repeat the steps
// of Chain() themselves, because Chain() returns a chain already started.
class PhysChain : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        ASSERT_TRUE(physRegisterChain());
    }
    // The player list and the frame time are global, so both are reset here for the next test. The
    // list is cleared before the players are deleted, so it never holds a deleted entity. Pending
    // operations are dropped too: a ragdoll local to the test body is already destroyed by now.
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        for (entENTITY* player : m_players)
            delete player;
        m_system.GetOperations().ClearAll();
        gsFRAME_STATE::SetFrameTime(0.0f);
        osSetThreadIndex(-1);
        EntityTest::TearDown();
    }
    // A chain of the class with the self-destruction given, on an instance
    // with a recording ragdoll, started. The manager owns the chain; the
    // ragdoll is the test's.
    entPHYS_CHAIN* Chain(std::unique_ptr<LOG_RAGDOLL>& ragdoll, float timeLife = -1.0f, float radDestroy = -1.0f,
                         intptr_t data = 0)
    {
        auto* chain = dynamic_cast<entPHYS_CHAIN*>(Make("phys_chain", "chain_1"));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // helper returns the chain.
        EXPECT_NE(chain, nullptr);
        ragdoll = std::make_unique<LOG_RAGDOLL>(chain->GetInstance());
        // The ragdoll is attached before StartObject, so the start already finds it and its calls
        // land in the log.
        physSetRagdoll(chain->GetInstance(), ragdoll.get());
        auto* proto = dynamic_cast<entPHYS_CHAIN_DESC*>(chain->GetDesc());
        EXPECT_NE(proto, nullptr);
        // The self-destruction values go into a copy, which leaves the description the chain was
        // made with as it was.
        dsREF_PTR<entPHYS_CHAIN_DESC> desc(new entPHYS_CHAIN_DESC(*proto));
        desc->SetSelfDestroy(timeLife, radDestroy);
        chain->SetDesc(desc.Get());
        EXPECT_TRUE(iaMANAGER::Get().StartObject(chain, data));
        // Runs what the start has queued. The log then holds the start's calls, and a test that
        // wants only later ones clears it first.
        Pass();
        return chain;
    }
    // A player entity at the position.
    void Player(const m3dV& at)
    {
        auto* player = new entENTITY();
        player->SetInstance(NewInstance("player"));
        player->GetInstance()->SetPosition(at);
        // The instance and its position are set before the player enters the list, so the list
        // never shows a player without a place.
        gsGetPlayerList().AddEntity(player, sslOBJ_REF(), true);
        m_players.push_back(player);
    }
    // Runs the queued operations once. An operation that queues another needs a second pass for it
    // to take effect, as ApplyVelocity does.
    void Pass() { m_system.GetOperations().PostStepPass(); }

    // gtest makes a new fixture for each test, so each one starts with its own system.
    physSYSTEM m_system;
    std::vector<entENTITY*> m_players;
};

using CALLS = std::vector<std::string>;

TEST_F(PhysChain, StartsInTheWorldDynamicAndAsleep)
{
    std::unique_ptr<LOG_RAGDOLL> ragdoll;
    entPHYS_CHAIN* chain = Chain(ragdoll);
    // The order matters: the ragdoll enters the world, takes the animated pose, has its bones
    // released from keyframing, and is put to sleep last, so nothing after that wakes it.
    EXPECT_EQ(ragdoll->calls, (CALLS{"AddToWorld", "MatchAnimation", "SetMode 0 1", "Keyframed 0", "SetActive 0"}));
    // The first frame's pass puts it to sleep once more, later ones only pose.
    ragdoll->calls.clear();
    for (int frame = 0; frame < 2; ++frame) {
        chain->Update();
        Pass();
    }
    EXPECT_EQ(ragdoll->calls, (CALLS{"SetActive 0", "UpdatePose 0", "UpdatePose 0"}));
    // The flag stays set after the first frame, which is how the second frame is told apart and
    // skips the extra SetActive 0.
    EXPECT_TRUE(chain->GetChainFlags() & entPHYS_CHAIN_FIRST_PASS);
}

TEST_F(PhysChain, ThePivotBoneStaysKeyframedWhenTheRestTurnsDynamic)
{
    auto* chain = dynamic_cast<entPHYS_CHAIN*>(Make("phys_chain", "chain_1"));
    ASSERT_NE(chain, nullptr);
    // Declared after the chain and attached by hand, because the pivot name has to be in the
    // description before StartObject runs.
    LOG_RAGDOLL ragdoll(chain->GetInstance());
    physSetRagdoll(chain->GetInstance(), &ragdoll);
    auto* proto = dynamic_cast<entPHYS_CHAIN_DESC*>(chain->GetDesc());
    ASSERT_NE(proto, nullptr);
    psLOADER loader;
    dsREF_PTR<entPHYS_CHAIN_DESC> desc(new entPHYS_CHAIN_DESC(*proto));
    desc->DeclareFields(loader.ParseText(dsSTRING("constraint = { namePivot = \"HOOK\" }\n"), "params", "", "mem"),
                        "test");
    chain->SetDesc(desc.Get());
    ASSERT_TRUE(iaMANAGER::Get().StartObject(chain, 0));
    Pass();
    // All bones are released first and the pivot is keyframed again after that. In the reverse
    // order, the call for all bones would undo the one for HOOK.
    EXPECT_EQ(ragdoll.calls,
              (CALLS{"AddToWorld", "MatchAnimation", "SetMode 0 1", "Keyframed 0", "Keyframed HOOK 1", "SetActive 0"}));
}

TEST_F(PhysChain, TheClassKeysAreRead)
{
    BRAND_KIND* brand = iaGetActorBrand();
    auto* desc = dynamic_cast<entPHYS_CHAIN_DESC*>(brand->FindDesc("phys_chain")->prototype.Get());
    ASSERT_NE(desc, nullptr);
    // Both values are -1 in the class itself, and with these a chain never removes itself, as
    // AChainWithoutLifeNeverGoes shows.
    EXPECT_EQ(desc->GetTimeLife(), -1.0f);
    EXPECT_EQ(desc->GetRadDestroy(), -1.0f);
    psLOADER loader;
    const psSECTION section = loader.ParseText(
        dsSTRING("selfDestroy = { timeLife = 5\n radDestroy = 10 }\nconstraint = { namePivot = \"hook\" }\n"
                 "nameStartAnim = \"swing\"\n"),
        "params", "", "mem");
    // A fresh description, not a copy of the prototype, so the values checked below can't have
    // come from the class.
    entPHYS_CHAIN_DESC read;
    read.DeclareFields(section, "test");
    EXPECT_TRUE(read.IsParseOk());
    EXPECT_EQ(read.GetTimeLife(), 5.0f);
    EXPECT_EQ(read.GetRadDestroy(), 10.0f);
    EXPECT_STREQ(read.GetNamePivot().CStr(), "hook");
    EXPECT_STREQ(read.GetNameStartAnim().CStr(), "swing");
}

TEST_F(PhysChain, TheScriptMethodsAreTheChainClassesOwn)
{
    BRAND_KIND* brand = iaGetActorBrand();
    BRAND_ENTRY* entry = brand->FindDesc("phys_chain");
    brand->ParseDescTree(entry);
    auto* chain = dynamic_cast<entPHYS_CHAIN_DESC*>(entry->prototype.Get());
    auto* plain = dynamic_cast<entity*>(brand->FindDesc("entity")->prototype.Get());
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->RegisterScriptMethods());
    ASSERT_TRUE(chain->RegisterScriptMethods());
    // Registering again must report success and not an error, so callers need not track whether it
    // has been done.
    EXPECT_TRUE(chain->RegisterScriptMethods()) << "a second time binds nothing";
    // FindMember gives an index, and a negative number when the name is absent. The plain entity
    // is checked as well, to show that the two methods were not bound on the parent class.
    for (const char* name : {"Activate", "ApplyVelocity"}) {
        EXPECT_GE(chain->GetClass().FindMember(dsSTRID(name)), 0) << name;
        EXPECT_LT(plain->GetClass().FindMember(dsSTRID(name)), 0) << name;
    }
    EXPECT_GE(chain->GetClass().FindMember(dsSTRID("Hide")), 0) << "the entity's methods stay";
}

TEST_F(PhysChain, AChainWithoutLifeNeverGoes)
{
    std::unique_ptr<LOG_RAGDOLL> ragdoll;
    entPHYS_CHAIN* chain = Chain(ragdoll);
    // One hundred calls of one second each, with no player in the list, still don't use up a life
    // of -1.
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(chain->TestSelfDestroy(1.0f));
}

TEST_F(PhysChain, ANearPlayerOrAMovingChainKeepsTheTimerAtZero)
{
    std::unique_ptr<LOG_RAGDOLL> ragdoll;
    entPHYS_CHAIN* chain = Chain(ragdoll, 5.0f, 10.0f);
    m3dV at;
    chain->GetInstance()->GetPos(at);
    // 9 units away is inside the radius of 10, so each of the ten calls sets the timer back to
    // zero, though together they cover twice the life of 5 seconds.
    Player(at + m3dV{9, 0, 0});
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(chain->TestSelfDestroy(1.0f));
    EXPECT_EQ(chain->GetTimer(), 0.0f);
    // The player leaves: 5 seconds later the chain goes.
    m_players[0]->GetInstance()->SetPosition(at + m3dV{11, 0, 0});
    // Four steps of 1.2 give 4.8 seconds, still under the life of 5; the fifth brings the timer to
    // 6.0 and the answer turns true.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(chain->TestSelfDestroy(1.2f)) << i;
    EXPECT_TRUE(chain->TestSelfDestroy(1.2f));
    // A chain whose ragdoll was moving at its last refresh stays.
    ragdoll->active = true;
    // The chain goes by the state taken at the last refresh, so setting the flag alone would not
    // be enough.
    ragdoll->RefreshRootVelocities();
    // The step of 10 seconds is twice the life, and the player is still out of range, so only the
    // movement can hold the chain back. The timer also returns to zero from the 6.0 it had
    // reached, rather than just pausing.
    EXPECT_FALSE(chain->TestSelfDestroy(10.0f));
    EXPECT_EQ(chain->GetTimer(), 0.0f);
}

TEST_F(PhysChain, TheUpdateRemovesAnUnwatchedChainOnce)
{
    std::unique_ptr<LOG_RAGDOLL> ragdoll;
    entPHYS_CHAIN* chain = Chain(ragdoll, 2.0f, 1.0f);
    // Set after the start, so the timer counts only the two updates below: 1.0 after the first,
    // 2.0 after the second. Reaching the life of 2 exactly is enough for the chain to be marked
    // dead.
    gsFRAME_STATE::SetFrameTime(1.0f);
    chain->Update();
    EXPECT_FALSE(chain->GetFlags() & iaFLAG_DEAD);
    chain->Update();
    EXPECT_TRUE(chain->GetFlags() & iaFLAG_DEAD);
}

TEST_F(PhysChain, ApplyVelocityPushesTheRootBone)
{
    struct CASE {
        const char* node;
        float linear, angular;
        m3dV direction;
    };
    const CASE cases[] = {
        {"", 3.0f, 0.0f, {0, 1, 0}},          // no node: up
        {"nowhere", 2.0f, 4.0f, {0, 1, 0}},   // a name of nothing: up
        {"tip", 2.0f, 1.0f, {0, 0, 1}},       // the node's forward axis
    };
    std::unique_ptr<LOG_RAGDOLL> ragdoll;
    entPHYS_CHAIN* chain = Chain(ragdoll);
    m3dOBJECT* tip = m3dOBJECT::Create();
    tip->SetName("tip");
    chain->GetInstance()->AdoptTree(tip);
    // The node joined the tree after the start, so the object table is rebuilt for the chain to
    // find it by name. It is given no rotation, hence the expected direction of plain +z.
    chain->GetInstance()->BuildObjectTable(false);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.node);
        ragdoll->calls.clear();
        chain->ApplyVelocity(dsSTRING(c.node), c.linear, c.angular);
        EXPECT_TRUE(ragdoll->calls.empty()) << "applied in the next pass";
        Pass();   // the chain's operation submits the ragdoll's
        Pass();
        EXPECT_EQ(ragdoll->calls, (CALLS{"SetBoneVelocities 0"}));
        EXPECT_NEAR(ragdoll->linear.x, c.direction.x * c.linear, 1e-4f);
        EXPECT_NEAR(ragdoll->linear.y, c.direction.y * c.linear, 1e-4f);
        EXPECT_NEAR(ragdoll->linear.z, c.direction.z * c.linear, 1e-4f);
        // Only the length of the spin is compared, not its axis. The tolerance grows with the
        // value: 0.001 for no spin, 0.005 for a spin of 4.
        EXPECT_NEAR(ragdoll->angular.Length(), c.angular, 1e-3f * (1.0f + c.angular));
    }
    // Activate wakes it.
    ragdoll->calls.clear();
    chain->Activate();
    // One pass is enough here, unlike for the velocity, which takes two.
    Pass();
    EXPECT_EQ(ragdoll->calls, (CALLS{"SetActive 1"}));
}

TEST_F(PhysChain, HideAndShowTakeTheRagdollOutAndBack)
{
    std::unique_ptr<LOG_RAGDOLL> ragdoll;
    entPHYS_CHAIN* chain = Chain(ragdoll);
    ragdoll->calls.clear();
    chain->Hide();
    // A pass between Hide and Show lets the removal take effect before the chain is shown again;
    // the log then has to hold both calls in this order.
    Pass();
    EXPECT_FALSE(ragdoll->inWorld);
    chain->Show();
    Pass();
    EXPECT_EQ(ragdoll->calls, (CALLS{"RemoveFromWorld", "AddToWorld"}));
}

TEST_F(PhysChain, OperationsOfAGoneRagdollDoNothing)
{
    std::unique_ptr<LOG_RAGDOLL> ragdoll;
    entPHYS_CHAIN* chain = Chain(ragdoll);
    chain->Activate();
    chain->ApplyVelocity(dsSTRING(""), 1.0f, 1.0f);
    // The ragdoll is destroyed while both operations still wait in the queue. Running them must
    // not reach the freed object. The test never detaches it from the instance itself, yet the
    // lookup at the end gives null.
    ragdoll.reset();
    Pass();
    // Without a ragdoll the chain's frame does nothing more.
    chain->Update();
    Pass();
    EXPECT_EQ(physGetRagdoll(chain->GetInstance()), nullptr);
}

TEST_F(PhysChain, TheSaveHoldsTheBoneTransformsOfARagdollInTheWorld)
{
    std::unique_ptr<LOG_RAGDOLL> ragdoll;
    entPHYS_CHAIN* chain = Chain(ragdoll);
    // Returns a copy of the written bytes, because the file and its buffer end with the lambda.
    auto save = [&]() {
        fioFILE_MEM out;
        EXPECT_TRUE(out.OpenWrite(1024, fioFLAG_WRITE));
        chain->SaveState(&out);
        return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    };
    fioFILE_MEM plain;
    ASSERT_TRUE(plain.OpenWrite(1024, fioFLAG_WRITE));
    // The qualified call skips the chain's override and writes only the entity's part. Its size is
    // measured rather than assumed, so the offsets below hold when the entity's save changes.
    chain->entENTITY::SaveState(&plain);
    const size_t entityBytes = size_t(plain.GetSize());

    // In the world: the byte 1 and three bones of 36 bytes.
    const std::vector<uint8_t> inWorld = save();
    ASSERT_EQ(inWorld.size(), entityBytes + 1 + 3 * 36);
    EXPECT_EQ(inWorld[entityBytes], 1);
    // Out of it: only the zero byte, and loading it changes nothing.
    ragdoll->inWorld = false;
    const std::vector<uint8_t> outside = save();
    ASSERT_EQ(outside.size(), entityBytes + 1);
    EXPECT_EQ(outside[entityBytes], 0);
    ragdoll->calls.clear();
    std::vector<uint8_t> bytes = outside;
    fioFILE_MEM in;
    ASSERT_TRUE(in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
    chain->LoadState(&in);
    EXPECT_TRUE(ragdoll->calls.empty());
    // The full save loads the transforms, poses and sleeps.
    bytes = inWorld;
    fioFILE_MEM full;
    ASSERT_TRUE(full.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
    chain->LoadState(&full);
    // The saved byte decides, not the ragdoll: it is still out of the world here, yet its
    // transforms are loaded. The 108 bytes left show that exactly the entity's part and the one
    // byte were read before. The pose update is forced, unlike the one in each frame, and sleep
    // comes last.
    EXPECT_EQ(ragdoll->calls, (CALLS{"ReadBoneTransforms 108", "UpdatePose 1", "SetActive 0"}));
}

TEST_F(PhysChain, AStartAnimationOfNoNameKeepsTheDefaultPose)
{
    std::unique_ptr<LOG_RAGDOLL> ragdoll;
    auto* chain = dynamic_cast<entPHYS_CHAIN*>(Make("phys_chain", "chain_2"));
    ASSERT_NE(chain, nullptr);
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName("link");
    root->AllocLocalMatrix().SetIdentity();
    // Row 3 of the matrix holds the translation, so this lifts the root by 2 and makes its pose
    // differ from identity.
    root->AllocLocalMatrix().m[3][1] = 2.0f;
    chain->GetInstance()->AdoptTree(root);
    auto* proto = dynamic_cast<entPHYS_CHAIN_DESC*>(chain->GetDesc());
    dsREF_PTR<entPHYS_CHAIN_DESC> desc(new entPHYS_CHAIN_DESC(*proto));
    desc->SetNameStartAnim(dsSTRING("no_such_anim"));
    chain->SetDesc(desc.Get());
    // A start animation that can't be found is no error: the start succeeds and the root keeps its
    // offset.
    EXPECT_TRUE(iaMANAGER::Get().StartObject(chain, 0));
    EXPECT_EQ(root->GetLocal().m[3][1], 2.0f);
}

TEST_F(PhysChain, ASourceNodeGivesItsPoseToThePartsWithoutGeometry)
{
    // The maker's instance: "link" with children "a" (moved) and "b".
    objINSTANCE* maker = NewInstance("maker");
    m3dOBJECT* makerRoot = m3dOBJECT::Create();
    makerRoot->SetName("link");
    for (const char* name : {"a", "b"}) {
        m3dOBJECT* child = m3dOBJECT::Create();
        child->SetName(name);
        child->AllocLocalMatrix().SetIdentity();
        // Both children are moved by 5, not just one. If b stays at 0 below, that is because it
        // was passed over and not because there was nothing to copy.
        child->AllocLocalMatrix().m[3][0] = 5.0f;
        makerRoot->AddChild(child);
    }
    makerRoot->AllocLocalMatrix().SetIdentity();
    makerRoot->AllocLocalMatrix().m[3][2] = 7.0f;
    maker->AdoptTree(makerRoot);
    maker->BuildObjectTable(false);

    auto* chain = dynamic_cast<entPHYS_CHAIN*>(Make("phys_chain", "chain_3"));
    ASSERT_NE(chain, nullptr);
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName("link");
    root->AllocLocalMatrix().SetIdentity();
    root->AllocLocalMatrix().m[3][1] = 3.0f;
    m3dOBJECT* a = m3dOBJECT::Create();
    a->SetName("a");
    a->AllocLocalMatrix().SetIdentity();
    root->AddChild(a);
    m3dOBJECT* b = m3dOBJECT::Create();
    b->SetName("b");
    b->AllocLocalMatrix().SetIdentity();
    phystest::FillCube(*b, m3dV{0, 0, 0});   // b carries geometry: it keeps its pose
    root->AddChild(b);
    chain->GetInstance()->AdoptTree(root);
    chain->GetInstance()->BuildObjectTable(false);
    // Passed to the start as an integer holding its address, so it has to live until StartObject
    // returns.
    entPHYS_CHAIN_CREATE create;
    create.sourceNode = makerRoot;
    EXPECT_TRUE(iaMANAGER::Get().StartObject(chain, reinterpret_cast<intptr_t>(&create)));
    // The root takes neither pose: its own offset of 3 is gone, and the 7 of the maker's root is
    // not copied.
    EXPECT_TRUE(root->GetLocal().IsIdentity());
    EXPECT_EQ(a->GetLocal().m[3][0], 5.0f);
    EXPECT_EQ(b->GetLocal().m[3][0], 0.0f);
}

}   // namespace
