// The m_scene's template and instance slots, the instance's names, flags,
// transform and deferred update, and the object tree's searches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"

namespace {

// A template "crate" with the tree root { lid, body { "a/b" } }, numbered
// in pre-order.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = Node("crate");
        m3dOBJECT* lid = Node("lid");
        m3dOBJECT* body = Node("body");
        m_root->AddChild(lid);
        m_root->AddChild(body);
        body->AddChild(Node("a/b"));
        body->AllocLocalMatrix().SetTranslation(0.0f, 2.0f, 0.0f);
        // Numbering runs after the last AddChild, so crate, lid, body and a/b get 0, 1, 2 and 3.
        // The tests below look nodes up by these indices.
        m3dOBJECT::Renumber(m_root, 0);
        m_crate = m_scene.AllocTemplate();
        m_crate->SetName("crate");
        m_crate->SetSecondName("crate_alt");
        m_crate->root = m_root;
        // y runs from 0 to 2 while x and z are centred on 0, so the bounds test gets a centre away
        // from the origin.
        m_crate->bounds = {{-1.0f, 0.0f, -1.0f}, {1.0f, 2.0f, 1.0f}};
    }
    // The fixture owns this tree and frees it here. Instances hold their own copies of the nodes,
    // so the template's tree is not theirs to free.
    void TearDown() override { m3dOBJECT::DeleteTree(m_root); }

    // The caller owns the node until AddChild hangs it into a tree; from then on DeleteTree on the
    // root frees it.
    static m3dOBJECT* Node(const char* name)
    {
        m3dOBJECT* o = new m3dOBJECT();
        o->SetName(name);
        return o;
    }

    objSCENE m_scene;
    m3dOBJECT* m_root = nullptr;
    objTEMPLATE* m_crate = nullptr;
};

// The checks are non-fatal, so one wrong component does not hide the other two. The tolerance is
// absolute, which suits the small values used here.
void ExpectNear(const m3dV& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST_F(SceneTest, NewInstanceCopiesTheTreeTakesTheTemplateNamesAndStartsHidden)
{
    // The null second argument means no creation record, so the names can come only from the
    // template.
    objINSTANCE* inst = m_scene.CreateInstance(m_crate, nullptr);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->GetMarker(), objINSTANCE_MARKER);
    EXPECT_EQ(inst->GetScene(), &m_scene);
    EXPECT_STREQ(inst->GetName().CStr(), "crate");
    EXPECT_STREQ(inst->GetAltName().CStr(), "crate_alt");
    EXPECT_TRUE(inst->IsHidden());
    inst->Show();
    EXPECT_FALSE(inst->IsHidden());

    m3dOBJECT* own = inst->GetRootObject();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, m_root);   // a copy: the template's tree stays unbound
    EXPECT_EQ(m_root->instance, nullptr);
    EXPECT_EQ(inst->GetObjectCount(), 4);
    // Entry i of the instance's table must be the node numbered i, and each copied node must point
    // back to the instance that owns it. A null entry ends the test before it is dereferenced.
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_NE(inst->GetObject(i), nullptr) << i;
        EXPECT_EQ(inst->GetObject(i)->instance, inst);
        EXPECT_EQ(inst->GetObject(i)->nodeIndex, i);
    }
    // Names with a slash are whole names; a second instance of the same
    // template gets its own copy.
    m3dOBJECT* ab = inst->FindObject("a/b");
    ASSERT_NE(ab, nullptr);
    EXPECT_STREQ(ab->parent->GetName(), "body");
    objINSTANCE* other = m_scene.CreateInstance(m_crate, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->FindObject("a/b"), ab);
}

TEST_F(SceneTest, NullTemplateGivesTheDefaultAndItsPersistentBitIsNotCarried)
{
    objINSTANCE* inst = m_scene.CreateInstance(nullptr, nullptr);
    ASSERT_NE(inst, nullptr);
    ASSERT_NE(inst->GetTemplateRef(), nullptr);
    EXPECT_TRUE(inst->GetTemplateRef()->IsDummy());
    EXPECT_STREQ(inst->GetName().CStr(), "__DUMMY__");
    // An instance that inherited this bit would survive RemoveTransientInstances, as the kept
    // instance does in the test further down.
    EXPECT_EQ(inst->GetFlags() & objINST_PERSISTENT, 0u);
    // The default template has no tree to copy, so its instances have no root object.
    EXPECT_EQ(inst->GetRootObject(), nullptr);
}

// A template the level prepared (its blocks applied, domains, the preload
// lists' marks) gives instances none of those marks: the applied one would
// disable them. Its hidden flag is taken.
TEST_F(SceneTest, TheLevelsMarksOfATemplateAreNotCarried)
{
    // Both kinds of bit are set together, so a single creation shows that the level marks are
    // filtered out and the hidden flag passes through.
    m_crate->flags |= objTPL_LEVEL_MARKS | objTPL_HIDDEN;
    objINSTANCE* inst = m_scene.CreateInstance(m_crate, nullptr);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->GetFlags() & objTPL_LEVEL_MARKS, 0u);
    EXPECT_EQ(inst->GetFlags() & objINST_DISABLED, 0u);
    EXPECT_NE(inst->GetFlags() & objTPL_HIDDEN, 0u);
}

TEST_F(SceneTest, TemplateTreeAlreadyBoundGivesNoInstance)
{
    // A stand-alone instance plays the current owner of the tree; the binding pointer alone is
    // what makes the scene refuse.
    objINSTANCE holder;
    m_root->instance = &holder;
    EXPECT_EQ(m_scene.CreateInstance(m_crate, nullptr), nullptr);
    // The refusal must not use up a slot or leave a half-made instance in the list.
    EXPECT_EQ(m_scene.GetInstanceCount(), 0);
    // holder dies at the end of this body while the tree lives on until TearDown, so the binding
    // is undone first and no node is left with a dangling pointer.
    m_root->instance = nullptr;
}

TEST_F(SceneTest, SlotsRunOutAndTheLastFreedSlotIsReusedFirst)
{
    // Kept in creation order, so that an instance from the middle can be picked below; index 700
    // needs a table larger than that.
    std::vector<objINSTANCE*> made;
    for (int32_t i = 0; i < objSCENE_INSTANCE_SLOTS; ++i) {
        objINSTANCE* inst = m_scene.CreateInstance(nullptr, nullptr);
        ASSERT_NE(inst, nullptr) << i;
        made.push_back(inst);
    }
    // A full table answers with null; it does not grow.
    EXPECT_EQ(m_scene.CreateInstance(nullptr, nullptr), nullptr);
    // The slot number is read before the removal, because the instance must not be used
    // afterwards.
    const int32_t slot = made[700]->GetSlot();
    m_scene.RemoveInstance(made[700]);
    EXPECT_EQ(m_scene.GetInstance(slot), nullptr);
    objINSTANCE* again = m_scene.CreateInstance(nullptr, nullptr);
    ASSERT_NE(again, nullptr);
    // All the other slots are still taken, so the new instance has to land in the freed one.
    EXPECT_EQ(again->GetSlot(), slot);
}

TEST_F(SceneTest, RemovalUnlinksFromAnyPlaceInTheList)
{
    objINSTANCE* a = m_scene.CreateInstance(nullptr, nullptr);
    objINSTANCE* b = m_scene.CreateInstance(nullptr, nullptr);
    objINSTANCE* c = m_scene.CreateInstance(nullptr, nullptr);
    a->SetName("a");
    b->SetName("b");
    c->SetName("c");
    // Walks the scene's list from its head, which NextInstance(nullptr) returns, and joins the
    // names. One string then shows order, missing links and leftovers at once.
    auto names = [this] {
        std::string s;
        for (objINSTANCE* i = m_scene.NextInstance(nullptr); i; i = m_scene.NextInstance(i))
            s += i->GetName().CStr();
        return s;
    };
    EXPECT_EQ(names(), "cba");   // newest first
    // The three removals cover different places: b between two neighbours, c at the head, and a as
    // the sole entry.
    m_scene.RemoveInstance(b);
    EXPECT_EQ(names(), "ca");
    m_scene.RemoveInstance(c);
    EXPECT_EQ(names(), "a");
    m_scene.RemoveInstance(a);
    EXPECT_EQ(names(), "");
    EXPECT_EQ(m_scene.GetInstanceCount(), 0);
    // A null argument is accepted, here even with an empty list.
    m_scene.RemoveInstance(nullptr);
}

TEST_F(SceneTest, FindInstanceIgnoresCaseAndRejectsEmptyNames)
{
    objINSTANCE* inst = m_scene.CreateInstance(m_crate, nullptr);
    inst->SetName("Door_01");
    EXPECT_EQ(m_scene.FindInstance("door_01"), inst);
    EXPECT_EQ(m_scene.FindInstance("DOOR_01"), inst);
    // The whole name has to match; a leading part of "Door_01" is not enough.
    EXPECT_EQ(m_scene.FindInstance("door"), nullptr);
    EXPECT_EQ(m_scene.FindInstance(""), nullptr);
    EXPECT_EQ(m_scene.FindInstance(nullptr), nullptr);
    // An instance with an empty name is never found by an empty name.
    inst->SetName(nullptr);
    EXPECT_TRUE(inst->GetName().IsEmpty());
    EXPECT_EQ(m_scene.FindInstance(""), nullptr);
}

TEST_F(SceneTest, TemplateLookupJoinsTheNameIndexAndReleaseLeavesIt)
{
    // Claiming and naming a template does not index it. The first successful FindTemplate does,
    // which is why the count is still 0 here.
    EXPECT_EQ(m_scene.GetIndexedNameCount(), 0);
    EXPECT_EQ(m_scene.FindTemplate("CRATE"), m_crate);
    EXPECT_EQ(m_scene.GetIndexedNameCount(), 1);
    EXPECT_EQ(m_scene.FindTemplate("Crate"), m_crate);
    // The second lookup, in another case, finds the entry already there and adds no duplicate.
    EXPECT_EQ(m_scene.GetIndexedNameCount(), 1);

    objTEMPLATE* barrel = m_scene.AllocTemplate();
    barrel->SetName("barrel");
    objTEMPLATE* anvil = m_scene.AllocTemplate();
    anvil->SetName("anvil");
    EXPECT_EQ(m_scene.FindTemplate("barrel"), barrel);
    EXPECT_EQ(m_scene.FindTemplate("ANVIL"), anvil);
    // The names were looked up in the order crate, barrel, anvil, the reverse of their sorted
    // order, so each new entry had to go in front of the earlier ones. Finding crate again shows
    // that it was moved along correctly.
    EXPECT_EQ(m_scene.FindTemplate("crate"), m_crate);   // the index stays sorted

    m_scene.ReleaseTemplate(barrel);
    // Three names were indexed and barrel's entry went with its release, leaving anvil and crate.
    // A leftover entry would lead the next lookup to a free slot.
    EXPECT_EQ(m_scene.GetIndexedNameCount(), 2);
    EXPECT_EQ(m_scene.FindTemplate("barrel"), nullptr);
    // The pointer can still be read because a released template's slot stays in place and is
    // merely marked free.
    EXPECT_FALSE(barrel->IsUsed());
    EXPECT_EQ(m_scene.FindTemplate(""), nullptr);
    // The freed slot is the next one claimed.
    EXPECT_EQ(m_scene.AllocTemplate(), barrel);
}

TEST_F(SceneTest, TemplateTableRunsOutAndIterationSkipsFreeSlots)
{
    int32_t used = 2;   // the default template and the m_crate
    // Each call claims a slot even though the template gets no name, and the loop ends at the null
    // that a full table returns.
    while (m_scene.AllocTemplate())
        ++used;
    EXPECT_EQ(used, objSCENE_TEMPLATE_SLOTS);
    m_scene.ReleaseTemplate(m_crate);
    int32_t seen = 0;
    for (objTEMPLATE* t = m_scene.NextTemplate(nullptr); t; t = m_scene.NextTemplate(t)) {
        EXPECT_NE(t, m_crate);
        ++seen;
    }
    // The walk visits each used slot, the default template and the unnamed ones included; only the
    // released m_crate is left out.
    EXPECT_EQ(seen, objSCENE_TEMPLATE_SLOTS - 1);
}

TEST_F(SceneTest, TransientInstancesGoAndNewOnesAreMarked)
{
    // No persistent bit is set by creation, so both instances count as transient until the flag is
    // switched on for this one.
    objINSTANCE* kept = m_scene.CreateInstance(m_crate, nullptr);
    objINSTANCE* gone = m_scene.CreateInstance(m_crate, nullptr);
    kept->SetFlagsOn(objINST_PERSISTENT);
    gone->SetName("gone");
    // A freed lower slot taken again still lists in slot order, and the
    // list knows the thread that created its first instance.
    objINSTANCE* temp = m_scene.CreateInstance(m_crate, nullptr);
    const int32_t tempSlot = temp->GetSlot();
    m_scene.RemoveInstance(temp);
    objINSTANCE* again = m_scene.CreateInstance(m_crate, nullptr);
    const dsVECTOR<int32_t>& listed = m_scene.GetNewInstances();
    // The comparison is strict, so it checks for duplicates as well as order: the slot that was
    // removed and taken again may appear only once.
    for (int32_t i = 1; i < listed.Count(); ++i)
        EXPECT_LT(listed[i - 1], listed[i]);
    EXPECT_EQ(again->GetSlot(), tempSlot);
    EXPECT_EQ(m_scene.GetNewInstancesThread(), osGetThreadIndex());
    // Removed before the marking, so that kept and gone are the two crates left for the rest of
    // the test.
    m_scene.RemoveInstance(again);
    // Marking turns each listed instance into one that was new, empties the list and resets its
    // thread to -1, so a later creation starts a fresh list.
    m_scene.MarkNewInstances();
    EXPECT_TRUE(m_scene.GetNewInstances().IsEmpty());
    EXPECT_EQ(m_scene.GetNewInstancesThread(), -1);
    EXPECT_NE(kept->GetFlags2() & objINST2_WAS_NEW, 0u);
    m_scene.RemoveTransientInstances();
    EXPECT_EQ(m_scene.FindInstance("gone"), nullptr);
    EXPECT_EQ(m_scene.NextInstance(nullptr), kept);
    EXPECT_EQ(m_scene.NextInstance(kept), nullptr);
}

// Logs each call as "+name" or "-name" in one string, so that a single comparison checks the
// number, the order and the subject of the calls. Set scene before the first removal, because
// OnInstanceRemoved compares against it.
class COUNTING_LISTENER : public objSCENE_LISTENER {
public:
    void OnInstanceCreated(objINSTANCE* instance) override { events += "+" + std::string(instance->GetName().CStr()); }
    void OnInstanceRemoved(objINSTANCE* instance) override
    {
        // Still whole and in the m_scene while it is told.
        events += "-" + std::string(instance->GetName().CStr());
        EXPECT_EQ(instance->GetScene(), scene);
    }
    std::string events;
    objSCENE* scene = nullptr;
};

TEST_F(SceneTest, ListenersHearCreationAndRemoval)
{
    COUNTING_LISTENER listener;
    listener.scene = &m_scene;
    m_scene.AddListener(&listener);
    // Registering the same listener twice must count once; otherwise the log would hold each event
    // doubled.
    m_scene.AddListener(&listener);
    objINSTANCE* inst = m_scene.CreateInstance(m_crate, nullptr);
    m_scene.RemoveInstance(inst);
    // One removal is enough despite the two AddListener calls, so the creation below goes unheard.
    // It also keeps the scene, which outlives this local listener, from holding a dangling
    // pointer.
    m_scene.RemoveListener(&listener);
    m_scene.CreateInstance(m_crate, nullptr);
    EXPECT_EQ(listener.events, "+crate-crate");
}

TEST_F(SceneTest, SceneIdPrintsFourHexWordsAndPreparingRaisesTheGeneration)
{
    objSCENE_ID id;
    // Each word prints as lower-case hex without leading zeros, and zero prints as one digit:
    // deadbeef, 1, 0 and a0 join to "deadbeef10a0".
    id.words[0] = 0xDEADBEEF;
    id.words[1] = 0x1;
    id.words[2] = 0;
    id.words[3] = 0xA0;
    // The generation is global and other tests raise it too, so it is compared with its value
    // before, not with a fixed number.
    const uint32_t before = objGetSceneGeneration();
    m_scene.Prepare(id);
    EXPECT_EQ(objGetSceneGeneration(), before + 1);
    EXPECT_TRUE(m_scene.GetId() == id);
    EXPECT_STREQ(m_scene.GetId().Format().CStr(), "deadbeef10a0");
    // Preparing with the same id counts as a new generation all the same.
    m_scene.Prepare(id);
    EXPECT_EQ(objGetSceneGeneration(), before + 2);
}

TEST_F(SceneTest, CreationRecordPlacesScalesAndNamesTheInstance)
{
    objINST_PARAMS params;
    // The scale inside the matrix is multiplied by params.scale per axis: 2 x 1, 2 x 3 and 2 x 1
    // give (2, 6, 2). The instance keeps that product apart and stores the matrix without scale.
    params.matrix.SetScaling(2.0f, 2.0f, 2.0f);
    params.matrix.m[3][0] = 5.0f;
    params.scale = {1.0f, 3.0f, 1.0f};
    params.name = "crate_7";
    params.flags = 0x1 | 0x40;   // only the carried bits are taken
    // The record sets no property text, so the instance falls back to the template's.
    m_crate->propertyText = "tpl_text";
    objINSTANCE* inst = m_scene.CreateInstance(m_crate, &params);
    ASSERT_NE(inst, nullptr);
    EXPECT_STREQ(inst->GetName().CStr(), "crate_7");
    EXPECT_STREQ(inst->GetPropertyText().CStr(), "tpl_text");
    EXPECT_NE(inst->GetFlags() & objINST_DISABLED, 0u);
    EXPECT_EQ(inst->GetFlags() & 0x40, 0u);
    ExpectNear(inst->GetScale(), 2.0f, 6.0f, 2.0f);
    m3dMATR m;
    inst->GetMatrix(m);
    EXPECT_NEAR(m.m[0][0], 1.0f, 1e-5f);   // the world matrix holds no scale
    EXPECT_NEAR(m.m[3][0], 5.0f, 1e-5f);

    objINST_PARAMS back;
    inst->CaptureCreateParams(back);
    EXPECT_STREQ(back.name.CStr(), "crate_7");
    ExpectNear(back.scale, 2.0f, 6.0f, 2.0f);
    // The hidden bit was not in the record: it is there because instances start hidden and Show
    // was not called. The 0x40 bit was dropped at creation and so does not come back.
    EXPECT_EQ(back.flags, objINST_DISABLED | objINST_HIDDEN);
}

// --- the instance alone ---------------------------------------------------------

TEST(InstanceTest, DirtyClosureAndPrerequisitesFollowTheirTables)
{
    // One row per input: the bits that dirtying it spreads to, and the bits that must be current
    // before it is updated, with and without primitives. Combined inputs give the union of their
    // rows: 0x801 closes to 0x2001 | 0x2901 = 0x2901. 0x400 is in neither table and gives 0, so
    // the input is not simply echoed.
    struct CASE {
        uint32_t bits;
        bool primitives;
        uint32_t closure;
        uint32_t prerequisites;
    };
    // clang-format off
    const CASE cases[] = {
        {0x1,      false, 0x2001,   0x803},
        {0x1,      true,  0x2101,   0x803},
        {0x2,      false, 0x3103,   0x2},
        {0x100,    true,  0x100,    0x3900},
        {0x800,    false, 0x2901,   0x800},
        {0x1000,   true,  0x3100,   0x1000},
        {0x1000,   false, 0x3100,   0x1002},
        {0x2000,   true,  0x2100,   0x3800},
        {0x2000,   false, 0x2000,   0x3803},
        {0x801,    false, 0x2901,   0x803},
        {0x400,    false, 0,        0},
    };
    // clang-format on
    for (const CASE& c : cases) {
        EXPECT_EQ(objINSTANCE::DirtyClosure(c.bits, c.primitives), c.closure) << std::hex << c.bits;
        EXPECT_EQ(objINSTANCE::UpdatePrerequisites(c.bits, c.primitives), c.prerequisites) << std::hex << c.bits;
    }
}

TEST(InstanceTest, MatrixComesUpToDateWhenReadAndFrozenInstancesIgnoreDirtying)
{
    objINSTANCE inst;
    // A new instance starts dirty, and reading the matrix below is what brings it up to date; no
    // explicit Update is needed for that.
    EXPECT_FALSE(inst.IsClean(objDIRTY_MATRIX));
    m3dMATR m;
    inst.GetMatrix(m);
    EXPECT_TRUE(inst.IsClean(objDIRTY_MATRIX));
    inst.Update(objDIRTY_TREE);
    EXPECT_TRUE(inst.IsClean(objDIRTY_TREE | objDIRTY_MATRIX));

    inst.SetFlags2On(objINST2_FROZEN);
    inst.SetDirty(objDIRTY_MATRIX);
    EXPECT_TRUE(inst.IsClean(objDIRTY_MATRIX));
    inst.SetFlags2Off(objINST2_FROZEN);
    // The same call as before the thaw now takes effect, which shows that the frozen flag alone
    // had blocked it.
    inst.SetDirty(objDIRTY_MATRIX);
    // The expected bits are the closure listed for 0x800 in the table test. The mask keeps out
    // other bits that may be dirty as well.
    EXPECT_EQ(inst.GetDirty() & 0x2901u, 0x2901u);
}

TEST(InstanceTest, ScaleSetsOrMultipliesAndOnlyXCountsAsNonUnit)
{
    objINSTANCE inst;
    inst.SetScale(1.0f, 2.0f, 1.0f, false);
    // y is already 2 here, yet the answer is false, since x alone decides.
    EXPECT_FALSE(inst.HasNonUnitScale());
    // With true as the last argument the factors multiply the current scale: (1, 2, 1) by (3, 1,
    // 1) gives (3, 2, 1). With false they would replace it.
    inst.SetScale(3.0f, 1.0f, 1.0f, true);
    ExpectNear(inst.GetScale(), 3.0f, 2.0f, 1.0f);
    EXPECT_TRUE(inst.HasNonUnitScale());

    m3dMATR placed;
    placed.SetTranslation(1.0f, 2.0f, 3.0f);
    // Placing the instance does not reset its scale; GetScaledMatrix puts the stored (3, 2, 1) and
    // this matrix together.
    inst.SetMatrix(placed);
    m3dMATR scaled;
    inst.GetScaledMatrix(scaled);
    EXPECT_NEAR(scaled.m[0][0], 3.0f, 1e-6f);
    EXPECT_NEAR(scaled.m[1][1], 2.0f, 1e-6f);
    EXPECT_NEAR(scaled.m[3][2], 3.0f, 1e-6f);
    m3dV p;
    inst.GetPos(p);
    ExpectNear(p, 1.0f, 2.0f, 3.0f);
}

TEST_F(SceneTest, NodeWorldMatricesFollowThePlacementAndScale)
{
    objINSTANCE* inst = m_scene.CreateInstance(m_crate, nullptr);
    m3dMATR placed;
    placed.SetTranslation(10.0f, 0.0f, 0.0f);
    inst->SetMatrix(placed);
    inst->SetScale(2.0f, 2.0f, 2.0f, false);
    m3dMATR world;
    // With a null instance argument the result still includes the owner's placement. a/b has no
    // local matrix of its own, so it sits where body does.
    ASSERT_TRUE(inst->FindObject("a/b")->GetWorldMatrix(nullptr, &world));
    // body sits 2 up in the crate's frame, scaled by 2.
    EXPECT_NEAR(world.m[3][0], 10.0f, 1e-5f);
    EXPECT_NEAR(world.m[3][1], 4.0f, 1e-5f);

    // A node flagged matrix-less reads the identity.
    m3dOBJECT* lid = inst->FindObject("lid");
    lid->flags |= m3dOBJ_NO_MATRIX;
    ASSERT_TRUE(lid->GetWorldMatrix(inst, &world));
    // The identity replaces the instance's placement too: x is 0, not 10.
    EXPECT_EQ(world.m[3][0], 0.0f);
}

TEST_F(SceneTest, BoundsUseTheSmallestScaleAndReorderMirroredAxes)
{
    objINSTANCE* inst = m_scene.CreateInstance(m_crate, nullptr);
    // The three axes cover three cases. Scale 0 on x is raised to 0.001, giving -0.001 to 0.001; y
    // goes from 0..2 to 0..4; on z the factor -3 turns -1..1 into 3..-3, which has to be swapped
    // back so that min stays below max.
    inst->SetScale(0.0f, 2.0f, -3.0f, false);
    const m3dBOX& box = inst->GetBox();
    EXPECT_NEAR(box.min.x, -0.001f, 1e-6f);
    EXPECT_NEAR(box.max.x, 0.001f, 1e-6f);
    EXPECT_NEAR(box.min.y, 0.0f, 1e-5f);
    EXPECT_NEAR(box.max.y, 4.0f, 1e-5f);
    EXPECT_NEAR(box.min.z, -3.0f, 1e-5f);
    EXPECT_NEAR(box.max.z, 3.0f, 1e-5f);
    m3dV centre;
    inst->GetCenter(centre);
    ExpectNear(centre, 0.0f, 2.0f, 0.0f);
    // The bounds bit stays dirty: the next refreshing read recomputes.
    EXPECT_FALSE(inst->IsClean(objDIRTY_BOUNDS));
    inst->SetScale(1.0f, 1.0f, 1.0f, false);
    EXPECT_NEAR(inst->GetBox().max.z, 1.0f, 1e-5f);
}

TEST_F(SceneTest, EntityBindingAndObjectRemoval)
{
    objINSTANCE* inst = m_scene.CreateInstance(m_crate, nullptr);
    auto* owner = reinterpret_cast<entENTITY*>(&m_scene);   // any address: only kept
    inst->SetEntity(owner);
    EXPECT_EQ(inst->GetEntity(), owner);
    EXPECT_NE(inst->GetFlags() & objINST_ENTITY_BOUND, 0u);
    inst->SetEntity(nullptr);
    EXPECT_EQ(inst->GetFlags() & objINST_ENTITY_BOUND, 0u);

    m3dOBJECT* lid = inst->FindObject("lid");
    inst->RemoveObject(lid);
    // Removal empties the table entry but does not delete the node, so lid->nodeIndex can still be
    // read.
    EXPECT_EQ(inst->GetObject(lid->nodeIndex), nullptr);
    EXPECT_NE(inst->GetRootObject(), nullptr);   // lid has a parent
}

// --- the object tree ------------------------------------------------------------

TEST_F(SceneTest, TreeSearchesAndSubtreeFlags)
{
    EXPECT_EQ(m3dOBJECT::FindByName(m_root, "crate"), m_root);
    // Scene lookups of instances and templates ignore case, so a node name must not be taken from
    // them without its exact spelling.
    EXPECT_EQ(m3dOBJECT::FindByName(m_root, "A/B"), nullptr);   // names compare exactly
    EXPECT_EQ(m3dOBJECT::FindByName(m_root, ""), nullptr);
    EXPECT_EQ(m3dOBJECT::FindByName(nullptr, "lid"), nullptr);
    m3dOBJECT* ab = m3dOBJECT::FindByIndex(m_root, 3);
    ASSERT_NE(ab, nullptr);
    EXPECT_STREQ(ab->GetName(), "a/b");
    // Indices start at 0, so four nodes end at 3.
    EXPECT_EQ(m3dOBJECT::FindByIndex(m_root, 4), nullptr);
    EXPECT_EQ(m3dOBJECT::CountNodes(m_root), 4);

    m3dOBJECT* body = ab->parent;
    m3dOBJECT::SetFlagsTree(body, 0x8);
    EXPECT_EQ(m_root->flags & 0x8, 0u);
    EXPECT_NE(body->flags & 0x8, 0u);
    EXPECT_NE(ab->flags & 0x8, 0u);
    m3dOBJECT::ClearFlagsTree(m_root, 0x8);
    EXPECT_EQ(ab->flags & 0x8, 0u);

    // Marking upwards stops at the first ancestor that has the bit.
    m_root->flags |= 0x20;
    // The root already carries 0x20, a different bit, which must not stop the climb from a/b
    // through body to the root.
    m3dOBJECT::MarkNeededUp(0x40, ab);
    EXPECT_NE(body->flags & 0x40, 0u);
    EXPECT_NE(m_root->flags & 0x40, 0u);
    m_root->flags &= ~0x40u;
    body->flags |= 0x40;
    ab->flags &= ~0x40u;
    // body has the bit and the root does not, so the climb ends at body. The shortcut relies on
    // marked nodes having marked ancestors; clearing the bit on an ancestor alone breaks that.
    m3dOBJECT::MarkNeededUp(0x40, ab);
    EXPECT_EQ(m_root->flags & 0x40, 0u);

    EXPECT_TRUE(m3dOBJECT::IsDescendantOf(ab, m_root, false));
    EXPECT_FALSE(m3dOBJECT::IsDescendantOf(ab, ab, false));
    // The last argument decides whether a node counts as its own descendant.
    EXPECT_TRUE(m3dOBJECT::IsDescendantOf(ab, ab, true));
}

TEST_F(SceneTest, TemplateNamesAreCutAndNullNamesAreEmpty)
{
    objTEMPLATE* t = m_scene.AllocTemplate();
    // 80 characters are more than the limit, so the length must come out as exactly
    // objTEMPLATE_NAME_MAX.
    t->SetName(std::string(80, 'x').c_str());
    EXPECT_EQ(t->name.Length(), objTEMPLATE_NAME_MAX);
    t->SetName(nullptr);
    EXPECT_TRUE(t->name.IsEmpty());
    EXPECT_FALSE(t->IsDummy());
}

}   // namespace

// A level's end drops the templates no instance uses; the default one and
// those an instance still refers to stay.
TEST_F(SceneTest, DroppedTemplatesSpareTheDefaultAndThoseInUse)
{
    objTEMPLATE* fromFile = m_scene.AllocTemplate();
    fromFile->SetName("wall");
    fromFile->flags |= objTPL_FROM_SCENE;
    objTEMPLATE* ownFile = m_scene.AllocTemplate();
    ownFile->SetName("barrel");
    // This instance is what keeps m_crate through both drops below.
    ASSERT_NE(m_scene.CreateInstance(m_crate, nullptr), nullptr);

    // With true, the drop is limited to templates flagged objTPL_FROM_SCENE: wall goes, while
    // barrel stays although no instance uses it.
    m_scene.DropTemplates(true);
    EXPECT_EQ(m_scene.FindTemplate("wall"), nullptr);
    EXPECT_EQ(m_scene.FindTemplate("barrel"), ownFile);

    // With false, the flag no longer matters and being unused is enough, so barrel goes too.
    m_scene.DropTemplates(false);
    EXPECT_EQ(m_scene.FindTemplate("barrel"), nullptr);
    EXPECT_EQ(m_scene.FindTemplate("crate"), m_crate);
    EXPECT_NE(m_scene.GetDefaultTemplate(), nullptr);
}

// The level's own templates go unless an instance still uses them.
TEST_F(SceneTest, AnUnloadedLevelKeepsInstancesAndTheTemplatesTheyUse)
{
    m_crate->flags |= objTPL_IN_SCENE;
    m_scene.staticRoot = Node("level");
    m_scene.instanceRecords.Push(objINSTANCE_RECORD());
    m_scene.lights.Push(objLIGHT_RECORD());
    m_scene.name = "x";
    const m3dBOX box = {{0, 0, 0}, {1, 1, 1}};
    m_scene.SetBounds(&box);
    ASSERT_NE(m_scene.CreateInstance(m_crate, nullptr), nullptr);
    // Saved before the unload, which sets staticRoot to null; without this copy the test could not
    // free the tree.
    m3dOBJECT* level = m_scene.staticRoot;

    m_scene.UnloadLevel();
    EXPECT_EQ(m_scene.staticRoot, nullptr);
    EXPECT_EQ(m_scene.instanceRecords.Count(), 0);
    EXPECT_EQ(m_scene.lights.Count(), 0);
    EXPECT_TRUE(m_scene.name.IsEmpty());
    EXPECT_EQ(m_scene.GetBounds(), nullptr);
    EXPECT_EQ(m_scene.GetInstanceCount(), 1);
    // The template carries the level's flag and would go with the level, but the remaining
    // instance still refers to it.
    EXPECT_EQ(m_scene.FindTemplate("crate"), m_crate);
    // A tree the scene did not read stays its owner's.
    m3dOBJECT::DeleteTree(level);
}
