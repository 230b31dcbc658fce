// The rigid-body link: the body set made when the creation operation is
// applied, the weight classes, the needs-update test and the owner's rest
// flag, the pooled update operations, the release, the saved state in
// chunk 241, bodies attached to another entity's nodes, the collision
// group, the initial random destruction and the marked objects.
#include "engine/physactor/phys_rb_link.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/colgeom/cdt_flags.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/phys_rb_desc.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_system_hk.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/physkit/phys_asset_fixture.h"

namespace {

// Answers a weight class of choice for every body.
class WEIGHT_SYSTEM : public physSYSTEM_HK {
public:
    int GetWeightClass(const physBODY_LINK*) override { return answer; }
    int answer = 0;
};

class PhysRbLink : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);   // the main thread
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        ASSERT_NE(m_system.GetDestructionWorld(), nullptr);
        m_template = m_scene->AllocTemplate();
        m3dOBJECT* root = m3dOBJECT::Create();
        root->SetName("crate");
        for (const char* name : {"piece_0", "piece_1", "piece_2", "lamp"}) {
            m3dOBJECT* node = m3dOBJECT::Create();
            node->SetName(name);
            root->AddChild(node);
        }
        m3dOBJECT::Renumber(root, 0);   // as a loaded model's nodes are
        m_template->AdoptRoot(root);
        m_template->blobList = new objTPL_BLOB_LIST;
        const std::vector<uint8_t> bytes = phystest::CrateBytes(3);
        m_template->blobList->AddCopy("hkxData", bytes.data(), int32_t(bytes.size()));
    }
    void TearDown() override
    {
        for (entENTITY* owner : m_owners) {
            physAttachBodySet(owner->GetInstance(), nullptr);
            delete owner;
        }
        m_system.GetOperations().ClearAll();
        osSetThreadIndex(-1);
        EntityTest::TearDown();
    }
    entENTITY* Owner()
    {
        auto* owner = new entENTITY();
        objINSTANCE* instance = m_scene->CreateInstance(m_template, nullptr);
        instance->SetTemplateName("crate.tpl");
        owner->SetInstance(instance);
        m_owners.push_back(owner);
        return owner;
    }
    void Pass() { m_system.GetOperations().PostStepPass(); }

    WEIGHT_SYSTEM m_system;
    objTEMPLATE* m_template = nullptr;
    std::vector<entENTITY*> m_owners;
    physRB_HKX_DESC m_desc;
};

TEST_F(PhysRbLink, TheBodySetIsMadeWhenTheCreationIsApplied)
{
    for (const int answer : {0, 5, 4}) {
        SCOPED_TRACE(answer);
        m_system.answer = answer;
        entENTITY* owner = Owner();
        physRB_HKX_LINK link(owner, &m_desc);
        link.Attach();
        EXPECT_EQ(link.GetBodySet(), nullptr);   // queued for the pass
        Pass();
        physBODY_SET* set = link.GetBodySet();
        ASSERT_NE(set, nullptr);
        ASSERT_GT(set->Count(), 0);
        for (int32_t i = 0; i < set->Count(); ++i)
            EXPECT_EQ(set->At(i)->GetLink().weightClass, answer == 4 ? 4 : 3);
    }
    // Inside the lock the creation is applied at once.
    physRB_HKX_LINK link(Owner(), &m_desc);
    {
        physMEQ_LOCK lock;
        link.Attach();
        EXPECT_NE(link.GetBodySet(), nullptr);
    }
}

// The parts "watchOBBs" names become the set's watched parts when the set
// is made; a name that gives no part is skipped, the others still taken.
TEST_F(PhysRbLink, TheWatchedBoxesOfTheDescriptionAreWatched)
{
    for (const char* name : {"piece_0", "no_such_part", "lamp", "piece_0"})
        m_desc.watchOBBs.Push(dsSTRING(name));
    entENTITY* owner = Owner();
    physRB_HKX_LINK link(owner, &m_desc);
    physMEQ_LOCK lock;
    link.Attach();
    physBODY_SET* set = link.GetBodySet();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->CountWatchedParts(), 2);
    EXPECT_EQ(set->GetWatchedPart(0), owner->GetInstance()->FindObject("piece_0"));
    EXPECT_EQ(set->GetWatchedPart(1), owner->GetInstance()->FindObject("lamp"));
}

// The breakable takes the class's settings whole: the explosion filter's
// too.
TEST_F(PhysRbLink, TheBreakableTakesTheClassSettings)
{
    m_desc.params.minParts2ExplFilter = 2;
    m_desc.params.filterExplParts = 0.25f;
    m_desc.params.destrStrengthMult = 3.0f;
    physRB_HKX_LINK link(Owner(), &m_desc);
    physMEQ_LOCK lock;
    link.Attach();
    const auto* breakable = dynamic_cast<const physDESTRUCTIBLE*>(link.GetBodySet());
    ASSERT_NE(breakable, nullptr);
    EXPECT_EQ(breakable->GetDesc().set.minParts2ExplFilter, 2);
    EXPECT_EQ(breakable->GetDesc().set.filterExplParts, 0.25f);
    EXPECT_EQ(breakable->GetDesc().set.destrStrengthMult, 3.0f);
}

TEST_F(PhysRbLink, AnOperationAppliedAfterTheLinkIsGoneDoesNothing)
{
    entENTITY* owner = Owner();
    {
        physRB_HKX_LINK link(owner, &m_desc);
        link.Attach();
    }
    Pass();
    EXPECT_EQ(physGetBodySet(owner->GetInstance()), nullptr);
}

TEST_F(PhysRbLink, DetachReleasesTheSetThroughAnOperation)
{
    entENTITY* owner = Owner();
    physRB_HKX_LINK link(owner, &m_desc);
    link.Attach();
    Pass();
    ASSERT_NE(link.GetBodySet(), nullptr);
    link.Detach();
    EXPECT_NE(link.GetBodySet(), nullptr);
    Pass();
    EXPECT_EQ(link.GetBodySet(), nullptr);
}

TEST_F(PhysRbLink, TheNeedsUpdateTest)
{
    struct CASE {
        const char* name;
        std::function<void(physBODY_SET&, physRB_PARAMS&)> set;
        bool want;
    };
    const CASE cases[] = {
        {"at rest", [](physBODY_SET&, physRB_PARAMS&) {}, false},
        {"terminated with bounds pending",
         [](physBODY_SET& s, physRB_PARAMS&) {
             s.SetRuntimeFlags(physSET_BOUNDS_DIRTY);
             s.Terminate();
         },
         false},
        {"empty-marked", [](physBODY_SET& s, physRB_PARAMS&) { s.SetRuntimeFlags(physSET_EMPTY | physSET_BODY_CHECK); },
         false},
        {"bounds pending", [](physBODY_SET& s, physRB_PARAMS&) { s.SetRuntimeFlags(physSET_BOUNDS_DIRTY); }, true},
        {"followed targets", [](physBODY_SET& s, physRB_PARAMS&) { s.SetRuntimeFlags(physSET_FOLLOWS_TARGETS); }, true},
        {"life timer", [](physBODY_SET& s, physRB_PARAMS&) { s.SetLifeTimer(2.0f); }, true},
        {"swing out of range",
         [](physBODY_SET& s, physRB_PARAMS& p) {
             p.swingDistanceSq = 4.0f;
             s.SetLifeTimer(2.0f);   // the swing range decides alone
         },
         false},
        {"animated", [](physBODY_SET& s, physRB_PARAMS&) { s.MakeAnimated(); }, true},
        {"follow flag without following", [](physBODY_SET& s, physRB_PARAMS&) { s.SetRuntimeFlags(physSET_FOLLOWING); },
         true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        entENTITY* owner = Owner();
        physRB_HKX_LINK link(owner, &m_desc);
        {
            physMEQ_LOCK lock;
            link.Attach();
        }
        physBODY_SET* set = link.GetBodySet();
        ASSERT_NE(set, nullptr);
        physRB_PARAMS params = set->GetParams();
        params.windActiveDistanceSq = -1.0f;
        set->SetRuntimeFlags(0);
        set->SetLifeTimer(-1.0f);
        c.set(*set, params);
        set->SetParams(params);
        EXPECT_EQ(physRbNeedsUpdate(*set, owner), c.want);
        link.Update(0.01f);
        EXPECT_EQ((owner->GetEntityFlags() & physRB_AT_REST) != 0, !c.want);
        Pass();
    }
}

TEST_F(PhysRbLink, UpdatesComeFromThePoolAndAllocateNothingAfterWarmUp)
{
    m_desc.params.windActiveDistanceSq = -1.0f;
    std::vector<physRB_HKX_LINK*> links;
    for (int i = 0; i < 1500; ++i) {
        auto* link = new physRB_HKX_LINK(Owner(), &m_desc);
        physBODY_SET* set = new physBODY_SET(link->GetInstance(), m_desc.params);
        set->SetLifeTimer(1000.0f);   // keeps asking for its frame
        physAttachBodySet(link->GetInstance(), set);
        links.push_back(link);
    }
    int32_t blocks = 0;
    for (int frame = 0; frame < 100; ++frame) {
        for (physRB_HKX_LINK* link : links)
            link->Update(0.01f);
        if (frame == 0) {
            EXPECT_EQ(physRbUpdatesLive(), 1500);
            blocks = physRbUpdateBlocks();
            EXPECT_GE(blocks, 2);
        }
        Pass();
        EXPECT_EQ(physRbUpdatesLive(), 0);
    }
    EXPECT_EQ(physRbUpdateBlocks(), blocks);
    for (physRB_HKX_LINK* link : links)
        delete link;
}

TEST_F(PhysRbLink, TheStateRoundTripsInChunk241)
{
    entENTITY* owner = Owner();
    physRB_HKX_LINK link(owner, &m_desc);
    {
        physMEQ_LOCK lock;
        link.Attach();
    }
    auto* set = dynamic_cast<physDESTRUCTIBLE*>(link.GetBodySet());
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->Count(), 2);
    // The crate broken into its three pieces, one of them moved.
    physBODY* crate = nullptr;
    for (int32_t i = 0; i < set->Count(); ++i)
        if (set->FindBreakable(set->At(i)))
            crate = set->At(i);
    ASSERT_NE(crate, nullptr);
    ASSERT_TRUE(set->Break(set->FindBreakable(crate), m3dV{0.5f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 0.0f}));
    ASSERT_EQ(set->CountPieces(), 3);
    physBODY* moved = set->At(set->Count() - 1);
    m3dMATR at;
    at.SetTranslation(4.0f, 5.0f, 6.0f);
    moved->GetProxy()->SetTransform(at);
    const std::vector<int32_t> movedLeaves = set->FindBreakable(moved)->GetLeaves();

    fioFILE_MEM out;
    ASSERT_TRUE(out.OpenWrite(256, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
    // An unknown chunk in front is passed over.
    fioCHUNK other;
    out.BeginChunk(77, &other);
    const uint32_t junk = 0xFFFFFFFFu;
    out.WriteSwapped(&junk, 4, 4);
    out.EndChunk(&other);
    link.Save(&out);
    const int32_t size = out.GetSize();
    ASSERT_TRUE(out.Close());
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + size);

    entENTITY* fresh = Owner();
    physRB_HKX_LINK again(fresh, &m_desc);
    {
        physMEQ_LOCK lock;
        again.Attach();
    }
    auto* loaded = dynamic_cast<physDESTRUCTIBLE*>(again.GetBodySet());
    ASSERT_NE(loaded, nullptr);
    const int32_t count = loaded->Count();
    {
        fioFILE_MEM in;
        ASSERT_TRUE(in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
        again.Load(&in);
        EXPECT_EQ(in.GetPosition(), size);
    }
    // Outside the lock the restore waits for the pass.
    EXPECT_EQ(loaded->CountPieces(), 1);
    Pass();
    ASSERT_EQ(loaded->CountPieces(), 3);
    EXPECT_EQ(loaded->Count(), 4);
    bool found = false;
    for (int32_t i = 0; i < loaded->Count(); ++i) {
        const physBREAKABLE_BODY* piece = loaded->FindBreakable(loaded->At(i));
        if (!piece || piece->GetLeaves() != movedLeaves)
            continue;
        m3dMATR place;
        loaded->At(i)->GetProxy()->GetTransform(place);
        EXPECT_NEAR(place.m[3][0], 4.0f, 1e-4f);
        EXPECT_NEAR(place.m[3][1], 5.0f, 1e-4f);
        EXPECT_NEAR(place.m[3][2], 6.0f, 1e-4f);
        found = true;
    }
    EXPECT_TRUE(found);

    // A state that claims more body records than it holds, or one cut off
    // by the end of the file, leaves the set as it is.
    std::vector<uint8_t> more = bytes;
    more[6 + 4 + 6 + 4] = 200;   // the body count, past the unknown chunk, 241's header and the stamp
    std::vector<uint8_t> shortened(bytes.begin(), bytes.end() - 12);
    for (std::vector<uint8_t>* damaged : {&more, &shortened}) {
        physRB_HKX_LINK last(Owner(), &m_desc);
        {
            physMEQ_LOCK lock;
            last.Attach();
        }
        auto* untouched = dynamic_cast<physDESTRUCTIBLE*>(last.GetBodySet());
        ASSERT_NE(untouched, nullptr);
        fioFILE_MEM in;
        ASSERT_TRUE(in.OpenBuffer(damaged->data(), int32_t(damaged->size()), fioFLAG_READ));
        last.Load(&in);
        Pass();
        EXPECT_EQ(untouched->Count(), count);
        EXPECT_EQ(untouched->CountPieces(), 1);
    }
}

TEST_F(PhysRbLink, ReadSyncLeavesTheStreamAlignedWithOrWithoutABodySet)
{
    ds::BIT_STREAM writer(64);
    const m3dBOX box{m3dV{-1000.0f, -1000.0f, -1000.0f}, m3dV{1000.0f, 1000.0f, 1000.0f}};
    for (int i = 0; i < 2; ++i) {
        writer.WriteRangedVector(m3dV{12.0f, -3.0f, 400.0f}, box);
        const float angles[3] = {10.0f, 20.0f, 30.0f};
        writer.WriteRaw96(angles, 4);
        writer.WriteV3(m3dV{7.0f, 8.0f, float(i)});   // the record behind it
    }
    entENTITY* owner = Owner();
    physRB_HKX_LINK link(owner, &m_desc);
    ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        link.ReadSync(reader);
        m3dV behind;
        ASSERT_TRUE(reader.ReadV3(behind));
        EXPECT_EQ(behind.z, float(i));
        physMEQ_LOCK lock;
        link.Attach();   // the second record is read with a body set
    }
    EXPECT_NE(link.GetBodySet(), nullptr);
}

// The crate's "piece_0" held to the node "lamp" of the entity "actor",
// which stands at x = 10.
TEST_F(PhysRbLink, AttachedBodiesFollowTheActorsNodeAndOnlyANamedEntityTakesThem)
{
    physMEQ_LOCK lock;
    entENTITY* actor = Owner();
    actor->GetInstance()->SetName("actor");
    m3dMATR at;
    at.SetIdentity();
    at.SetTranslation(10.0f, 0.0f, 0.0f);
    actor->GetInstance()->SetMatrix(at, 0);
    m_desc.bodyToAttach.Push(dsSTRING("piece_0"));
    m_desc.bodyToAttach.Push(dsSTRING("no_such_piece"));
    m_desc.attachTo.Push(dsSTRING("lamp"));

    // At the set's creation with the description's actor; not with
    // "dontAttachOnInit", nor for a name that gives no entity.
    struct CASE {
        const char* actorName;
        bool dontAttachOnInit;
        int32_t targets;
    };
    for (const CASE& c : {CASE{"actor", false, 1}, CASE{"actor", true, 0}, CASE{"nobody", false, 0}}) {
        SCOPED_TRACE(c.actorName);
        m_desc.attachToActor = dsSTRING(c.actorName);
        m_desc.params.Set(physRB_DONT_ATTACH_ON_INIT, c.dontAttachOnInit);
        physRB_HKX_LINK link(Owner(), &m_desc);
        link.Attach();
        ASSERT_NE(link.GetBodySet(), nullptr);
        EXPECT_EQ(link.GetBodySet()->CountTargets(), c.targets);
        EXPECT_EQ((link.GetBodySet()->GetRuntimeFlags() & physSET_FOLLOWS_TARGETS) != 0, c.targets > 0);
    }

    // By name (the script method) also with "dontAttachOnInit"; twice holds
    // the body once.
    physRB_HKX_LINK link(Owner(), &m_desc);
    link.Attach();
    link.AttachToActor("actor");
    link.AttachToActor("actor");
    ASSERT_EQ(link.GetBodySet()->CountTargets(), 1);
    physBODY* piece = link.GetBodySet()->FindBodyByName("piece_0");
    ASSERT_NE(piece, nullptr);
    EXPECT_TRUE(piece->IsAnimDriven());
    EXPECT_TRUE(physRbNeedsUpdate(*link.GetBodySet(), nullptr));
    link.Update(0.02f);
    m3dMATR placed;
    piece->GetTransform(placed);
    EXPECT_NEAR(placed.m[3][0], 10.0f, 1e-4f);

    // The actor moves on: the body goes with it at the set's next frame.
    at.SetTranslation(-5.0f, 2.0f, 0.0f);
    actor->GetInstance()->SetMatrix(at, 0);
    link.Update(0.02f);
    piece->GetTransform(placed);
    EXPECT_NEAR(placed.m[3][0], -5.0f, 1e-4f);
    EXPECT_NEAR(placed.m[3][1], 2.0f, 1e-4f);
}

}   // namespace

namespace {

// Attach puts the instance in the physics objects' collision group, or in
// the group others stand on with "canStand".
TEST_F(PhysRbLink, AttachSetsTheInstancesCollisionGroup)
{
    for (const bool canStand : {false, true}) {
        SCOPED_TRACE(canStand);
        physRB_HKX_DESC desc;
        desc.params.Set(physRB_CAN_STAND, canStand);
        entENTITY* owner = Owner();
        physRB_HKX_LINK link(owner, &desc);
        link.Attach();
        EXPECT_EQ(owner->GetInstance()->GetGroups(), canStand ? physRB_GROUP_CAN_STAND : cdtGROUP_PHYS_REGULAR);
    }
}

// "initRandomDestr" above 0 breaks the new breakable at random, the same
// way for the same seed of the engine's generator; an instance with
// physRB_INST_NO_RANDOM_DESTRUCTION stays whole, and so does 0.
TEST_F(PhysRbLink, TheInitialRandomDestructionIsTheSameForTheSameSeed)
{
    // The pieces of a new set: each piece's leaf count, in body order.
    const auto pieces = [this](float x, uint32_t seed, bool keepWhole) {
        physRB_HKX_DESC desc;
        desc.params.initRandomDestr = x;
        entENTITY* owner = Owner();
        if (keepWhole)
            owner->GetInstance()->SetFlagsOn(physRB_INST_NO_RANDOM_DESTRUCTION);
        m3dGlobalRand().state = seed;
        physRB_HKX_LINK link(owner, &desc);
        physMEQ_LOCK lock;
        link.Attach();
        std::vector<size_t> leaves;
        auto* breakable = dynamic_cast<physDESTRUCTIBLE*>(link.GetBodySet());
        EXPECT_NE(breakable, nullptr);
        for (int32_t i = 0; breakable && i < breakable->Count(); ++i)
            if (physBREAKABLE_BODY* piece = breakable->FindBreakable(breakable->At(i)))
                leaves.push_back(piece->GetLeaves().size());
        physAttachBodySet(owner->GetInstance(), nullptr);
        return leaves;
    };
    const std::vector<size_t> whole = pieces(-1.0f, 1, false);
    ASSERT_EQ(whole, std::vector<size_t>{3});
    EXPECT_EQ(pieces(0.0f, 7, false), whole);
    EXPECT_EQ(pieces(1.0f, 7, true), whole);
    EXPECT_EQ(pieces(1.0f, 7, false), (std::vector<size_t>{1, 1, 1}));
    // Half the leaves go: which ones is the seed's, the same each time.
    bool someSeedBreaks = false;
    for (const uint32_t seed : {1u, 2u, 3u, 12345u}) {
        SCOPED_TRACE(seed);
        const std::vector<size_t> first = pieces(0.5f, seed, false);
        EXPECT_EQ(pieces(0.5f, seed, false), first);
        someSeedBreaks = someSeedBreaks || first.size() > 1;
    }
    EXPECT_TRUE(someSeedBreaks);
}

// The set lists the instance's marked objects that have parts, in tree
// order, once it is made.
TEST_F(PhysRbLink, TheMarkedObjectsWithPartsAreListed)
{
    entENTITY* owner = Owner();
    objINSTANCE* instance = owner->GetInstance();
    for (const char* name : {"piece_2", "piece_0", "lamp"}) {
        m3dOBJECT* node = instance->FindObject(name);
        ASSERT_NE(node, nullptr);
        node->flags64[0] |= physOBJ_MARKED;
        if (std::string(name) != "lamp")
            node->NewParts();
    }
    physRB_HKX_LINK link(owner, &m_desc);
    physMEQ_LOCK lock;
    link.Attach();
    physBODY_SET* set = link.GetBodySet();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->CountMarkedObjects(), 2);
    EXPECT_EQ(set->GetMarkedObject(0), instance->FindObject("piece_0"));
    EXPECT_EQ(set->GetMarkedObject(1), instance->FindObject("piece_2"));
    EXPECT_EQ(set->GetMarkedObject(2), nullptr);
}

}   // namespace
