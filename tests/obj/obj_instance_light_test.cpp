// An instance's lighting sample link and its view object list.
#include <gtest/gtest.h>

#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_sample.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace {

// An instance of a template whose tree is a root with one face, a child
// with one face and a faceless child.
class InstanceLight : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The node indices 0, 1 and 2 are the positions at which the tests later reach the objects
        // through Object(): root, part, faceless child.
        m3dOBJECT* root = Node("root", 0, 1);
        root->AddChild(Node("part", 1, 1));
        root->AddChild(Node("empty", 2, 0));
        m_tpl = m_scene.AllocTemplate();
        m_tpl->SetName("thing");
        m_tpl->bounds = {{-1, -1, -1}, {1, 1, 1}};
        // The tree has to be in the template before the instance is created, because the
        // instance's three objects come from it.
        m_tpl->AdoptRoot(root);
        m_instance = m_scene.CreateInstance(m_tpl, nullptr);
        ASSERT_NE(m_instance, nullptr);
        ASSERT_EQ(m_instance->GetObjectCount(), 3);
    }

    // Every node gets geometry, even the faceless one, so a test can hang a light sample on any
    // object. Only faceCount tells the nodes with faces from the one without.
    static m3dOBJECT* Node(const char* name, int16_t index, int32_t faces)
    {
        m3dOBJECT* node = m3dOBJECT::Create();
        node->SetName(name);
        node->nodeIndex = index;
        node->CreateGeometry();
        node->faceCount = faces;
        return node;
    }
    m3dOBJECT* Object(int32_t i) const { return m_instance->GetObject(i); }

    objSCENE m_scene;
    objTEMPLATE* m_tpl = nullptr;
    objINSTANCE* m_instance = nullptr;
};

TEST_F(InstanceLight, ANewSampleIsMadeForTheInstance)
{
    EXPECT_EQ(m_instance->GetLightSample(), nullptr);
    struct CASE {
        uint32_t flags, flags2;
        bool isStatic;
    };
    // A sample is static only when surface sampling is on and the light set is not updated; the
    // third row shows the update flag overruling the first.
    const CASE cases[] = {{0, 0, false},
                          {objINST_SURFACE_SAMPLING, 0, true},
                          {objINST_SURFACE_SAMPLING, objINST2_UPDATE_LIGHT_SET, false}};
    for (const CASE& c : cases) {
        // One instance serves all the cases. Its old sample has to go first, because
        // SetLightSample(nullptr) keeps a sample that is already there, and the static bit would
        // then be the previous case's.
        m_instance->ReleaseLightSample();
        m_instance->SetFlagsOff(objINST_SURFACE_SAMPLING);
        m_instance->SetFlags2Off(objINST2_UPDATE_LIGHT_SET);
        m_instance->SetFlagsOn(c.flags);
        m_instance->SetFlags2On(c.flags2);
        // Null asks the instance to make a sample of its own if it holds none.
        m_instance->SetLightSample(nullptr);
        objLIGHT_SAMPLE* sample = m_instance->GetLightSample();
        ASSERT_NE(sample, nullptr);
        // One reference is the instance's, the other was added by GetLightSample() for the caller.
        // Each such call therefore needs its own Release(), as at the end of the loop.
        EXPECT_EQ(sample->GetRefCount(), 2);
        EXPECT_EQ(sample->ownerInstance, m_instance);
        EXPECT_EQ((sample->GetFlags() & objLSAMPLE_STATIC) != 0, c.isStatic) << c.flags << " " << c.flags2;
        // Asking again keeps the sample.
        m_instance->SetLightSample(nullptr);
        objLIGHT_SAMPLE* again = m_instance->GetLightSample();
        EXPECT_EQ(again, sample);
        again->Release();
        sample->Release();
    }
}

TEST_F(InstanceLight, AGivenSampleReplacesTheOldOneInTheObjects)
{
    m_instance->SetLightSample(nullptr);
    objLIGHT_SAMPLE* old = m_instance->GetLightSample();
    // The root and the faceless child hold the old sample, the part another.
    objLIGHT_SAMPLE* other = new objLIGHT_SAMPLE(nullptr, nullptr);
    // Each object that holds a sample owns a reference to it. With the instance's and the test's,
    // the old sample now has four.
    for (int32_t i : {0, 2}) {
        old->AddRef();
        Object(i)->geom->lightSample = old;
    }
    // No AddRef() here: the reference from creation passes to the part, so the test does not
    // release this sample.
    Object(1)->geom->lightSample = other;

    objLIGHT_SAMPLE* given = new objLIGHT_SAMPLE(nullptr, nullptr);
    // Only objects that have faces and hold the instance's previous sample are switched over. The
    // part has faces but another sample, so it keeps its own.
    m_instance->SetLightSample(given);
    EXPECT_EQ(Object(0)->geom->lightSample, given);
    EXPECT_EQ(Object(1)->geom->lightSample, other);
    EXPECT_EQ(Object(2)->geom->lightSample, old);   // no faces: left alone
    EXPECT_EQ(given->ownerInstance, m_instance);
    // The creator's, the root's and the instance's references.
    EXPECT_EQ(given->GetRefCount(), 3);
    // The instance's and the faceless child's, and the test's.
    EXPECT_EQ(old->GetRefCount(), 2);
    old->Release();
    given->Release();

    // Released with the instance, the sample lives on in the objects that
    // hold it, without an owner.
    given->AddRef();
    // After the test's Release() two references were left, the root's and the instance's, and
    // AddRef() made three. Removing the instance drops those two, so the test's is the last, and
    // the owner pointer is cleared so that it does not point to a removed instance.
    m_scene.RemoveInstance(m_instance);
    EXPECT_EQ(given->GetRefCount(), 1);
    EXPECT_EQ(given->ownerInstance, nullptr);
    given->Release();
}

TEST_F(InstanceLight, CopyingLightingTakesTheOtherLightSet)
{
    objINSTANCE* other = m_scene.CreateInstance(m_tpl, nullptr);
    ASSERT_NE(other, nullptr);
    // Declared before the light that is given its address, so it is destroyed after it.
    objLIGHT_DESC desc;
    objLIGHT light(&desc, false);
    m_instance->CopyLightingFrom(*other);   // neither holds a sample: nothing

    m_instance->SetLightSample(nullptr);
    other->SetLightSample(nullptr);
    objLIGHT_SAMPLE* theirs = other->GetLightSample();
    // Only the other instance's sample gets the light, so a count of one on this side can come
    // only from the copy.
    theirs->AddToLightSet(&light);
    objLIGHT_SAMPLE* part = new objLIGHT_SAMPLE(nullptr, nullptr);
    Object(1)->geom->lightSample = part;
    // The copy reaches the instance's own sample and also the separate one held by its part, hence
    // one light in each.
    m_instance->CopyLightingFrom(*other);
    objLIGHT_SAMPLE* own = m_instance->GetLightSample();
    EXPECT_EQ(own->GetLightSetCount(), 1);
    EXPECT_EQ(part->GetLightSetCount(), 1);
    own->Release();
    theirs->Release();
}

TEST_F(InstanceLight, TheViewObjectListTakesObjectsWithFacesNotHidden)
{
    // This bit sets the part apart from the root. Passing false lists both, in object order, while
    // passing true leaves one of them; the third object is missing because it has no faces.
    Object(1)->byte |= 0x1;
    m_instance->BuildViewObjectList(false);
    EXPECT_EQ(std::vector<m3dOBJECT*>(m_instance->GetViewObjectList().begin(), m_instance->GetViewObjectList().end()),
              (std::vector<m3dOBJECT*>{Object(0), Object(1)}));
    m_instance->BuildViewObjectList(true);
    EXPECT_EQ(m_instance->GetViewObjectList().Count(), 1);

    struct CASE {
        uint32_t hide;
        bool in;
    };
    // Hiding depends on particular bits, not on a nonzero value: three of these masks each exclude
    // the object on their own, while 0x8 leaves it in.
    for (const CASE& c :
         {CASE{0, true}, CASE{0x400000, false}, CASE{0x4000000, false}, CASE{0x1, false}, CASE{0x8, true}}) {
        Object(0)->hideFlags = c.hide;
        EXPECT_EQ(m_instance->IsViewObject(Object(0), false), c.in) << c.hide;
    }
    EXPECT_FALSE(m_instance->IsViewObject(nullptr, false));

    // A list that is handed in is stored as given, without the checks of IsViewObject(): the
    // faceless object stays and the null entry counts, so code that walks the list must expect
    // both.
    m3dOBJECT* given[2] = {Object(2), nullptr};
    m_instance->SetViewObjectList(given, 2);
    ASSERT_EQ(m_instance->GetViewObjectList().Count(), 2);
    EXPECT_EQ(m_instance->GetViewObjectList()[0], Object(2));
}

}   // namespace
