// The visibility domains and their system on a level of two rooms: what
// each camera sees, activation, disabling, links, the moving instances'
// test, the queries and their hint, the "vis" block, and the domain list as
// other systems use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/colgeom/cdt_flags.h"
#include "engine/env/vis_block.h"
#include "engine/env/vis_system.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/env/vis_test_support.h"

namespace {

constexpr uint8_t kHidden = objVIS_NO_CAMERA;
constexpr uint8_t kCam0 = objVIS_CAMERA0;
constexpr uint8_t kCam1 = objVIS_CAMERA1;
constexpr uint8_t kBoth = objVIS_CAMERA0 | objVIS_CAMERA1;

// Room A spans x 0 to 10, room B x 20 to 30 (z 0 to 10, 5 high); the point
// between them lies in neither.
const m3dV kInA = {5.0f, 1.0f, 5.0f};
const m3dV kInB = {25.0f, 1.0f, 5.0f};
const m3dV kBetween = {15.0f, 1.0f, 5.0f};

// A small box mesh around `at`, in level coordinates.
m3dOBJECT* BoxObject(const char* name, const m3dV& at)
{
    m3dOBJECT* node = m3dOBJECT::Create();
    node->SetName(name);
    node->CreateGeometry();
    node->ResizePositions(3);
    node->ResizeFaces(1);
    node->SetVertex(0, {at.x - 0.5f, at.y, at.z - 0.5f});
    node->SetVertex(1, {at.x + 0.5f, at.y, at.z - 0.5f});
    node->SetVertex(2, {at.x, at.y + 0.5f, at.z + 0.5f});
    for (int32_t c = 0; c < 3; ++c)
        node->SetFaceVertexIndex(0, c, c);
    node->ComputeLocalBox(nullptr);
    return node;
}

// A visibility domain node of the level: x0 to x1, z 0 to 10 at height 0.
m3dOBJECT* RoomNode(const char* name, float x0, float x1)
{
    m3dOBJECT* node = m3dOBJECT::Create();
    node->SetName(name);
    node->CreateGeometry();
    node->ResizePositions(4);
    node->ResizeFaces(2);
    const m3dV corners[4] = {{x0, 0, 0}, {x0, 0, 10}, {x1, 0, 10}, {x1, 0, 0}};
    for (int32_t v = 0; v < 4; ++v)
        node->SetVertex(v, corners[v]);
    const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t c = 0; c < 3; ++c)
            node->SetFaceVertexIndex(f, c, faces[f][c]);
    node->ComputeLocalBox(nullptr);
    node->properties = "domain\ntype\nvisibility\n\n";
    return node;
}

// The two-room level: the floor under everything, an object in each room
// and one outside both, the two room nodes; the domains' classes are
// registered by the test.
class VisLevel : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        // Started, the base system is the actor manager's, which removes it.
        gsDOMAIN_SYS* domains =
            gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
        ASSERT_NE(domains, nullptr);
        ASSERT_TRUE(domains->Start());
        ASSERT_TRUE(visRegisterDomainType());
        m_system = visFindSystem();
        ASSERT_NE(m_system, nullptr);
        m_root = m3dOBJECT::Create();
        m_root->SetName("level");
        m_objA = BoxObject("obj_a", kInA);
        m_objB = BoxObject("obj_b", kInB);
        m_objOut = BoxObject("obj_out", {50.0f, 1.0f, 5.0f});
        for (m3dOBJECT* o : {m_objA, m_objB, m_objOut})
            m_root->AddChild(o);
        objSetScene(&m_scene);
    }
    void TearDown() override
    {
        for (objINSTANCE* instance : m_instances)
            instance->SetEntity(nullptr);
        iaMANAGER::Get().Broadcast(iaMSG_LEVEL_ENDED, 0);
        visSetBlockSource(nullptr);
        IaActorTest::TearDown();
        objSetScene(nullptr);
        m_scene.staticRoot = nullptr;
        m3dOBJECT::DeleteTree(m_root);
    }

    // The room domains of the classes (a null class: no such room), then
    // the level starts.
    void Build(const char* classA, const char* classB)
    {
        if (classA)
            m_root->AddChild(RoomNode("room_a", 0.0f, 10.0f));
        if (classB)
            m_root->AddChild(RoomNode("room_b", 20.0f, 30.0f));
        m3dOBJECT::Renumber(m_root, 0);
        m_scene.staticRoot = m_root;
        m_scene.RebuildObjectTable();
        for (m3dOBJECT* child = m_root->firstChild; child; child = m_root->NextChild(child)) {
            if (classA && std::strcmp(child->GetName(), "room_a") == 0)
                m_system->AddDomain(classA, child);
            if (classB && std::strcmp(child->GetName(), "room_b") == 0)
                m_system->AddDomain(classB, child);
        }
        StartLevel();
    }

    // A moving instance of an entity at the point.
    objINSTANCE* Mover(const m3dV& at)
    {
        if (!m_tpl) {
            m_tpl = m_scene.AllocTemplate();
            m_tpl->name = "mover";
        }
        objINSTANCE* instance = m_scene.AllocInstance(m_tpl);
        instance->SetEntity(reinterpret_cast<entENTITY*>(&m_entityStandIn));
        instance->SetFlags2On(objINST2_WAS_NEW | cdtINST2_PVS_ROOT_POS);
        Place(instance, at);
        m_instances.push_back(instance);
        return instance;
    }
    static void Place(objINSTANCE* instance, const m3dV& at)
    {
        m3dMATR matrix;
        matrix.SetIdentity();
        matrix.SetTranslation(at.x, at.y, at.z);
        instance->SetMatrix(matrix);
    }

    visDOMAIN* Room(const char* name) { return dynamic_cast<visDOMAIN*>(m_system->FindDomain(name)); }
    // A frame of the renderer: both cameras given (or one), then the update.
    void Frame(const m3dV* camera0, const m3dV* camera1, bool changed = false)
    {
        m_system->SetCameras(changed, camera0, camera1);
        m_system->UpdateVisibility(&m_scene);
    }
    static uint8_t Bits(const m3dOBJECT* object) { return object->byte & 0x7; }
    static uint8_t Bits(const objINSTANCE* instance) { return instance->GetVisState() & 0x7; }

    objSCENE m_scene;
    visSYSTEM* m_system = nullptr;
    m3dOBJECT* m_root = nullptr;
    m3dOBJECT* m_objA = nullptr;
    m3dOBJECT* m_objB = nullptr;
    m3dOBJECT* m_objOut = nullptr;
    objTEMPLATE* m_tpl = nullptr;
    std::vector<objINSTANCE*> m_instances;
    int m_entityStandIn = 0;
};

const char kRoom[] = "DOMAIN {\n height = 5\n}\n";

}   // namespace

TEST_F(VisLevel, ALevelWithoutDomainsShowsEverythingAndAnswersYes)
{
    Build(nullptr, nullptr);
    Frame(&kInA, &kInB, true);
    EXPECT_EQ(m_system->GetDomainCount(), 0);
    for (const m3dOBJECT* o : {m_objA, m_objB, m_objOut})
        EXPECT_EQ(Bits(o), kBoth) << o->GetName();
    visHINT hint;
    EXPECT_TRUE(m_system->IsPointVisible(kBetween, &hint));
    EXPECT_TRUE(m_system->IsBoxInDomains({{100, 0, 100}, {101, 1, 101}}, visDOM_SEEN));
    EXPECT_TRUE(m_system->IsItemVisible(nullptr, 0));
    EXPECT_TRUE(m_system->IsPointInMarked(kBetween));
    EXPECT_TRUE(m_system->IsVisible(kBetween));
    EXPECT_FALSE(m_system->HasChanged());
}

TEST_F(VisLevel, EachCameraSeesTheRoomsItsDomainsShow)
{
    Derive("t_room", "dom_vis", kRoom);
    Derive("t_blind_to_b", "dom_vis",
           std::string(kRoom) + "DOM_VIS {\n isUnhideByCamera = false\n vis = \"room_b\"\n}\n");
    Build("t_blind_to_b", "t_room");
    visDOMAIN* a = Room("room_a");
    visDOMAIN* b = Room("room_b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The domains' own nodes are never collected.
    EXPECT_EQ(a->GetStaticList().Count(), 1);
    EXPECT_EQ(b->GetStaticList().Count(), 1);
    ASSERT_EQ(a->GetLinks().Count(), 1);
    EXPECT_EQ(a->GetLinks()[0], b);

    struct CASE {
        const char* what;
        const m3dV* camera0;
        const m3dV* camera1;
        uint8_t a, b, out;
    };
    const CASE cases[] = {
        // Inside A, which a camera does not unhide: A's object stays
        // hidden, B's (its link) is shown.
        {"camera 0 in A", &kInA, nullptr, kHidden, kCam0, kBoth},
        {"camera 0 in B", &kInB, nullptr, kHidden, kCam0, kBoth},
        {"camera 0 in B, camera 1 in A", &kInB, &kInA, kHidden, kBoth, kBoth},
        {"camera 0 between, camera 1 in B", &kBetween, &kInB, kHidden, kCam1, kBoth},
        {"both between", &kBetween, &kBetween, kHidden, kHidden, kBoth},
    };
    for (const CASE& c : cases) {
        Frame(c.camera0, c.camera1, true);
        EXPECT_EQ(Bits(m_objA), c.a) << c.what;
        EXPECT_EQ(Bits(m_objB), c.b) << c.what;
        EXPECT_EQ(Bits(m_objOut), c.out) << c.what;
        EXPECT_TRUE(m_system->HasChanged()) << c.what;
    }
    // Nothing dirty: the bytes stay and no change is reported.
    Frame(&kInA, nullptr);
    EXPECT_FALSE(m_system->HasChanged());
    EXPECT_EQ(Bits(m_objB), kHidden);
}

TEST_F(VisLevel, ActivationAndDisablingDecideWhatBothCamerasSee)
{
    Derive("t_room", "dom_vis", kRoom);
    Build("t_room", "t_room");
    visDOMAIN* a = Room("room_a");
    ASSERT_NE(a, nullptr);
    int activators[visMAX_ACTIVATORS + 1] = {};
    const auto* first = reinterpret_cast<const iaOBJECT*>(&activators[0]);

    // Activated: seen by both cameras, wherever they are.
    a->Activate(first);
    Frame(&kInB, &kBetween);
    EXPECT_EQ(Bits(m_objA), kBoth);
    // Two activations by one object need two deactivations.
    a->Activate(first);
    a->Deactivate(first);
    Frame(&kInB, &kBetween);
    EXPECT_EQ(Bits(m_objA), kBoth);
    a->Deactivate(first);
    Frame(&kInB, &kBetween);
    EXPECT_EQ(Bits(m_objA), kHidden);
    // A deactivation without an activation leaves 0 and still recomputes.
    a->Deactivate(first);
    EXPECT_FALSE(a->IsActivated());
    m_system->UpdateVisibility(&m_scene);
    EXPECT_TRUE(m_system->HasChanged());

    // Twenty activators fill the table: the twenty-first activates nothing,
    // the ones in it still do.
    for (int i = 1; i < visMAX_ACTIVATORS; ++i) {
        a->Activate(reinterpret_cast<const iaOBJECT*>(&activators[i]));
        a->Deactivate(reinterpret_cast<const iaOBJECT*>(&activators[i]));
    }
    EXPECT_EQ(a->GetActivators().Count(), visMAX_ACTIVATORS);
    a->Activate(reinterpret_cast<const iaOBJECT*>(&activators[visMAX_ACTIVATORS]));
    EXPECT_EQ(a->GetActivators().Count(), visMAX_ACTIVATORS);
    EXPECT_FALSE(a->IsActivated());
    a->Activate(first);
    EXPECT_TRUE(a->IsActivated());

    // Disabled: seen by neither, activated or with a camera inside.
    a->Disable();
    Frame(&kInA, &kInA);
    EXPECT_EQ(Bits(m_objA), kHidden);
    EXPECT_EQ(a->GetState() & visDOM_SEEN, 0u);
    a->Enable();
    Frame(&kInB, nullptr);
    EXPECT_EQ(Bits(m_objA), kBoth);
}

TEST_F(VisLevel, LinksAreReadUpToTheFirstMissingKey)
{
    Derive("t_room", "dom_vis", kRoom);
    Derive("t_links", "dom_vis",
           std::string(kRoom) + "DOM_VIS {\n vis = \"room_b\"\n vis_1 = \"nowhere\"\n vis_3 = \"room_a\"\n}\n");
    const auto* desc = dynamic_cast<const visDOMAIN_DESC*>(Desc("t_links"));
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(desc->GetLinkNames().Count(), 2);
    EXPECT_TRUE(desc->GetLinkNames()[0].EqualsText("room_b"));
    EXPECT_TRUE(desc->GetLinkNames()[1].EqualsText("nowhere"));
    EXPECT_EQ(desc->GetFlags(), visDOM_DEFAULT_FLAGS);
    // A name without a domain links nothing.
    Build("t_links", "t_room");
    ASSERT_NE(Room("room_a"), nullptr);
    ASSERT_EQ(Room("room_a")->GetLinks().Count(), 1);
    EXPECT_EQ(Room("room_a")->GetLinks()[0], Room("room_b"));
}

TEST_F(VisLevel, AMovingInstanceIsTestedAgainOnlyOnceItMoved)
{
    Derive("t_room", "dom_vis", kRoom);
    Build("t_room", "t_room");
    objINSTANCE* mover = Mover(kInA);
    // Camera 0 in B: room A is not seen, the mover in it is hidden.
    Frame(&kInB, nullptr, true);
    EXPECT_EQ(Bits(mover), kHidden);
    // The camera moves into A without a recompute: only a new test of the
    // mover can show it.
    m_system->SetCameras(false, &kInA, nullptr);
    struct CASE {
        float dx;
        uint8_t bits;
    };
    const CASE cases[] = {
        {0.005f, kHidden},   // too little to test again
        {0.5f, kCam0},
    };
    for (const CASE& c : cases) {
        Place(mover, {kInA.x + c.dx, kInA.y, kInA.z});
        m_system->UpdateInstance(mover, false, false);
        EXPECT_EQ(Bits(mover), c.bits) << c.dx;
    }
    // Up by less than 2 is no move either; a forced test always runs.
    m_system->SetCameras(false, &kInB, nullptr);
    Place(mover, {kInA.x + 0.5f, kInA.y + 1.5f, kInA.z});
    m_system->UpdateInstance(mover, false, false);
    EXPECT_EQ(Bits(mover), kCam0);
    m_system->UpdateInstance(mover, true, false);
    EXPECT_EQ(Bits(mover), kHidden);
    // An excluded instance is never tested.
    objINSTANCE* excluded = Mover(kBetween);
    excluded->SetFlagsOn(cdtINST_EXCLUDE_PVS);
    excluded->SetVisState(kBoth);
    m_system->UpdateInstance(excluded, true, false);
    EXPECT_EQ(Bits(excluded), kBoth);
}

TEST_F(VisLevel, QueriesAnswerForSeenDomainsAndRewriteAStaleHint)
{
    Derive("t_room", "dom_vis", kRoom);
    Build("t_room", "t_room");
    Frame(&kInA, &kInB);
    visHINT hint;
    EXPECT_TRUE(m_system->IsPointVisible(kInB, &hint));
    EXPECT_EQ(hint.domain, uint16_t(m_system->GetDomainPosition(Room("room_b"))));
    // Camera 1 leaves B: the hint names a domain no longer seen, the full
    // scan finds none and says so in the hint.
    Frame(&kInA, &kBetween);
    EXPECT_FALSE(m_system->IsPointVisible(kInB, &hint));
    EXPECT_EQ(hint.domain, 0xFFFF);
    EXPECT_TRUE(m_system->IsPointVisible(kInA, &hint));
    EXPECT_EQ(hint.domain, uint16_t(m_system->GetDomainPosition(Room("room_a"))));

    EXPECT_TRUE(m_system->IsBoxInDomains({{4, 0, 4}, {6, 1, 6}}, visDOM_SEEN));
    EXPECT_FALSE(m_system->IsBoxInDomains({{24, 0, 4}, {26, 1, 6}}, visDOM_SEEN));
    const int32_t indexA = int32_t(m_objA->nodeIndex), indexB = int32_t(m_objB->nodeIndex);
    EXPECT_TRUE(m_system->IsItemVisible(nullptr, indexA));
    EXPECT_FALSE(m_system->IsItemVisible(nullptr, indexB));
    // While a full recompute is asked for, every query answers yes.
    m_system->Request(visFLAG_REQUEST_ALL);
    EXPECT_TRUE(m_system->IsItemVisible(nullptr, indexB));
    EXPECT_TRUE(m_system->IsPointVisible(kInB, nullptr));
    m_system->UpdateVisibility(&m_scene);
    EXPECT_TRUE(m_system->HasChanged());
    EXPECT_FALSE(m_system->IsPointVisible(kInB, nullptr));

    m_system->MarkFromPoint(kInB);
    EXPECT_TRUE(m_system->IsPointInMarked(kInB));
    EXPECT_FALSE(m_system->IsPointInMarked(kInA));
}

namespace {

// Bytes of a "vis" block.
struct BLOCK {
    std::vector<uint8_t> bytes;
    void Int32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
    void List(const std::vector<uint16_t>& values)
    {
        Int32(int32_t(values.size()));
        for (uint16_t v : values) {
            bytes.push_back(uint8_t(v));
            bytes.push_back(uint8_t(v >> 8));
        }
    }
};

BLOCK MakeBlock(const uint8_t* stamp, uint32_t signature, int32_t count,
                const std::vector<std::vector<uint16_t>>& statics)
{
    BLOCK block;
    block.bytes.assign(stamp, stamp + visBLOCK_STAMP_SIZE);
    block.Int32(int32_t(signature));
    block.Int32(count);
    for (const auto& list : statics)
        block.List(list);
    for (size_t i = 0; i < statics.size(); ++i)
        block.List({});
    return block;
}

std::vector<uint8_t> gBlock;

bool BlockSource(dsVECTOR<uint8_t>& bytes)
{
    bytes.Clear();
    for (uint8_t b : gBlock)
        bytes.Push(b);
    return true;
}

}   // namespace

TEST(VisBlock, OnlyAWholeBlockForThisLevelAndItsDomainsIsTaken)
{
    const uint8_t stamp[visBLOCK_STAMP_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t other[visBLOCK_STAMP_SIZE];
    std::memcpy(other, stamp, sizeof other);
    other[15] = 0;
    BLOCK cut = MakeBlock(stamp, visBLOCK_SIGNATURE, 2, {{1, 2}, {3}});
    cut.bytes.resize(cut.bytes.size() - 3);
    BLOCK overCount = MakeBlock(stamp, visBLOCK_SIGNATURE, 2, {{1}, {3}});
    overCount.bytes[visBLOCK_STAMP_SIZE + 8] = 0x7F;   // the first list claims 127 entries
    struct CASE {
        const char* what;
        std::vector<uint8_t> bytes;
        visBLOCK_RESULT result;
    };
    const CASE cases[] = {
        {"good", MakeBlock(stamp, visBLOCK_SIGNATURE, 2, {{1, 2}, {3}}).bytes, visBLOCK_READ},
        {"another level", MakeBlock(other, visBLOCK_SIGNATURE, 2, {{1, 2}, {3}}).bytes, visBLOCK_STALE},
        {"shorter than a stamp", std::vector<uint8_t>(stamp, stamp + 10), visBLOCK_STALE},
        {"signature", MakeBlock(stamp, 0xFFFF0002u, 2, {{1, 2}, {3}}).bytes, visBLOCK_FOREIGN},
        {"domain count", MakeBlock(stamp, visBLOCK_SIGNATURE, 3, {{1, 2}, {3}, {}}).bytes, visBLOCK_MISMATCHED},
        {"cut short", cut.bytes, visBLOCK_CORRUPT},
        {"a count past the end", overCount.bytes, visBLOCK_CORRUPT},
        {"an index past the table", MakeBlock(stamp, visBLOCK_SIGNATURE, 2, {{1, 2}, {8}}).bytes, visBLOCK_CORRUPT},
    };
    for (const CASE& c : cases) {
        visPRECOMPUTED lists;
        EXPECT_EQ(visReadBlock(c.bytes.data(), c.bytes.size(), stamp, 2, 8, lists), c.result) << c.what;
        if (c.result == visBLOCK_READ) {
            ASSERT_EQ(lists.statics.Count(), 2);
            EXPECT_EQ(lists.statics[0].indices.Count(), 2);
            EXPECT_EQ(lists.statics[1].indices[0], 3);
        } else {
            EXPECT_EQ(lists.statics.Count(), 0) << c.what;
        }
    }
}

TEST_F(VisLevel, AGoodBlockGivesTheStaticLists)
{
    Derive("t_room", "dom_vis", kRoom);
    objSCENE_ID id;
    id.words[0] = 0x12345678;
    m_scene.Prepare(id);
    uint8_t stamp[visBLOCK_STAMP_SIZE];
    std::memcpy(stamp, m_scene.GetId().words, sizeof stamp);
    // The room nodes come after the three objects: table entries 4 and 5
    // (the root is 0). A good block gives room A the object outside both.
    const uint16_t out = uint16_t(m_objOut->nodeIndex);
    gBlock = MakeBlock(stamp, visBLOCK_SIGNATURE, 2, {{out}, {}}).bytes;
    visSetBlockSource(&BlockSource);
    Build("t_room", "t_room");
    ASSERT_EQ(Room("room_a")->GetStaticList().Count(), 1);
    EXPECT_EQ(Room("room_a")->GetStaticList()[0], out);
    EXPECT_TRUE(Room("room_b")->GetStaticList().IsEmpty());
}

TEST_F(VisLevel, ABlockWithAnIndexPastTheTableIsRefusedAsAWhole)
{
    Derive("t_room", "dom_vis", kRoom);
    uint8_t stamp[visBLOCK_STAMP_SIZE];
    std::memcpy(stamp, m_scene.GetId().words, sizeof stamp);
    gBlock = MakeBlock(stamp, visBLOCK_SIGNATURE, 2, {{1}, {999}}).bytes;
    visSetBlockSource(&BlockSource);
    Build("t_room", "t_room");
    ASSERT_EQ(Room("room_a")->GetStaticList().Count(), 1);
    EXPECT_EQ(Room("room_a")->GetStaticList()[0], uint16_t(m_objA->nodeIndex));
    ASSERT_EQ(Room("room_b")->GetStaticList().Count(), 1);
    EXPECT_EQ(Room("room_b")->GetStaticList()[0], uint16_t(m_objB->nodeIndex));
}

TEST(VisDomainList, RegisteredObjectsKeepOnePlaceInAddressOrder)
{
    visSYSTEM system;
    vis_test::DOMAINS made;
    made.Add(system, visDOM_DEFAULT_FLAGS, {});
    made.Add(system, visDOM_DEFAULT_FLAGS, {});
    m3dOBJECT* items[3] = {m3dOBJECT::Create(), m3dOBJECT::Create(), m3dOBJECT::Create()};
    std::sort(std::begin(items), std::end(items), std::less<m3dOBJECT*>());
    EXPECT_EQ(system.RegisterObject(items[2], 0), 0);
    EXPECT_EQ(system.RegisterObject(items[0], 1), 0);   // a lower address goes first
    EXPECT_EQ(system.RegisterObject(items[1], 0), 1);
    // Again, in the same or another domain: its existing place, once per domain.
    EXPECT_EQ(system.RegisterObject(items[2], 0), 2);
    EXPECT_EQ(system.RegisterObject(items[2], 1), 2);
    ASSERT_EQ(system.GetRegisteredObjects().Count(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(system.GetRegisteredObjects()[i], items[i]);
    EXPECT_EQ(system.GetDomain(0)->GetRegisteredList().Count(), 2);
    EXPECT_EQ(system.GetDomain(1)->GetRegisteredList().Count(), 2);

    // A null object or a position outside the list registers nothing.
    struct CASE {
        m3dOBJECT* object;
        int32_t position;
    };
    for (const CASE& c : {CASE{nullptr, 0}, CASE{items[0], -1}, CASE{items[0], 2}})
        EXPECT_EQ(system.RegisterObject(c.object, c.position), -1);
    EXPECT_EQ(system.GetRegisteredObjects().Count(), 3);

    system.UnregisterObject(items[2]);
    EXPECT_EQ(system.GetRegisteredObjects().Count(), 2);
    EXPECT_EQ(system.GetRegisteredObjects().FindFrom(items[2]), -1);
    EXPECT_EQ(system.GetDomain(0)->GetRegisteredList().Count(), 1);
    EXPECT_EQ(system.GetDomain(1)->GetRegisteredList().Count(), 1);
    for (m3dOBJECT* object : items)
        m3dOBJECT::Destroy(object);
}
