// The level's shadow domains: the domains a caster's box meets as its mask
// (the builder's), and casters joined to the domains their masks name that
// take static objects, then taken out again.
#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/env/vis_system.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_light.h"
#include "engine/render/gsr_shadow_builder.h"
#include "engine/render/gsr_shadow_cache.h"
#include "engine/render/gsr_shadow_clusters.h"
#include "engine/render/gsr_shadow_domains.h"
#include "tests/env/vis_test_support.h"

namespace {

// Masks are checked in both directions: a box becomes a mask of the domains it meets, and a mask
// puts a caster into the registered lists of domains. Bit n stands for the domain at index n, so
// the order of the Add calls fixes the expected words. Boxes made here share y and z from 0 to 1,
// which leaves x alone to decide what meets. The joining test sets masks by hand and gives its
// domains empty boxes.
m3dBOX SpanX(float x0, float x1) { return {{x0, 0, 0}, {x1, 1, 1}}; }

// The object itself gets no mask here; the test pushes one to the record's domains list, at the
// same index as the object.
m3dOBJECT* MaskedCaster()
{
    m3dOBJECT* object = m3dOBJECT::Create();
    object->CreateGeometry();
    return object;
}

// Bit 7 becomes 0x80 in word 0, and bit 40 would become 0x100 in word 1. Bits are only added, so
// the mask must start out cleared; an empty list names no domain.
gsSM_DOMAIN_MASK MaskOf(std::initializer_list<int32_t> bits)
{
    gsSM_DOMAIN_MASK mask;
    for (int32_t bit : bits)
        mask.words[bit / 32] |= 1u << (bit % 32);
    return mask;
}

// Declared after the system in each test, so the records are destroyed before it.
struct JOINED_RECORDS {
    dsVECTOR<gsSM_STATIC_LIGHT*> list;
    ~JOINED_RECORDS() { gsSmDestroyRecords(list); }
};

}   // namespace

TEST(ShadowDomains, AMaskMarksTheDomainsTheBoxMeets)
{
    visSYSTEM system;
    vis_test::DOMAINS made;
    // Domains 0-2 along x: [0, 10], [10, 20], [30, 40]; then 300 more far
    // away, of which 299 also reaches the boxes below: past bit 255 it has
    // no bit.
    made.Add(system, visDOM_DEFAULT_FLAGS, SpanX(0, 10));
    made.Add(system, visDOM_DEFAULT_FLAGS, SpanX(10, 20));
    made.Add(system, visDOM_DEFAULT_FLAGS, SpanX(30, 40));
    // Domains 3 to 298 lie at x = 1000, out of reach of the test boxes. Domain 299 meets each of
    // them and must still leave no trace in the mask.
    for (int32_t j = 3; j < 300; ++j)
        made.Add(system, visDOM_DEFAULT_FLAGS, j == 299 ? SpanX(-100, 100) : SpanX(1000, 1001));
    struct CASE {
        m3dBOX box;
        uint32_t word0;
    };
    const CASE cases[] = {
        {SpanX(1, 2), 0x1},     // inside one
        {SpanX(9, 12), 0x3},    // across two
        {SpanX(20, 25), 0x2},   // touching counts
        {SpanX(22, 28), 0x0},   // between them
        {SpanX(-5, 50), 0x7},   // over all three
    };
    for (const CASE& c : cases) {
        const gsSM_DOMAIN_MASK mask = gsSmDomainMaskOfBox(system, c.box);
        EXPECT_EQ(mask.words[0], c.word0) << c.box.min.x;
        // If index 299 wrapped round at 256 it would set bit 43, which is 0x800 in word 1.
        for (int32_t w = 1; w < 8; ++w)
            EXPECT_EQ(mask.words[w], 0u) << c.box.min.x;
    }
    // The builder's callback: the system as its context, none without one.
    EXPECT_EQ(gsSmLevelDomainsOf(SpanX(9, 12), &system).words[0], 0x3u);
    EXPECT_EQ(gsSmLevelDomainsOf(SpanX(9, 12), nullptr).words[0], 0u);
}

TEST(ShadowDomains, TheBuilderGivesEachCasterTheDomainsItLiesIn)
{
    visSYSTEM system;
    vis_test::DOMAINS made;
    // The two domains share the plane x = 0.5. The triangle below spans x from 2 to 3, so it meets
    // only the second domain and its mask is 0x2.
    made.Add(system, visDOM_DEFAULT_FLAGS, {{-50, -50, -50}, {0.5f, 50, 50}});
    made.Add(system, visDOM_DEFAULT_FLAGS, {{0.5f, -50, -50}, {50, 50, 50}});
    m3dOBJECT* object = m3dOBJECT::Create();
    ASSERT_TRUE(object->CreateGeometry());
    ASSERT_TRUE(object->ResizePositions(3));
    ASSERT_TRUE(object->ResizeFaces(1));
    object->SetVertex(0, {2, 0, 0});
    object->SetVertex(1, {3, 0, 0});
    object->SetVertex(2, {2, 1, 0});
    for (int32_t i = 0; i < 3; ++i)
        object->SetFaceVertexIndex(0, i, i);
    dsVECTOR<m3dOBJECT*> opaque, alpha;
    opaque.Push(object);
    objLIGHT_DESC lamp;
    lamp.name = dsSTRING("lamp");
    lamp.type = objLIGHT_POINT;
    lamp.baseRadius = 10.0f;
    dsVECTOR<const objLIGHT_DESC*> lights;
    lights.Push(&lamp);
    dsVECTOR<gsSM_CLUSTER> clusters;
    JOINED_RECORDS built;
    // The system is passed as the callback's context; without it gsSmLevelDomainsOf gives an empty
    // mask.
    gsSmBuildStaticRecords(built.list, lights, opaque, alpha, clusters, gsSmLevelDomainsOf, &system);
    ASSERT_EQ(built.list.Count(), 1);
    ASSERT_EQ(built.list[0]->opaque.domains.Count(), 1);
    EXPECT_EQ(built.list[0]->opaque.domains[0].words[0], 0x2u);
    // The test made the source object and deletes it itself.
    m3dOBJECT::DeleteTree(object);
}

TEST(ShadowDomains, CastersJoinOnlyTheDomainsThatTakeStaticObjects)
{
    visSYSTEM system;
    vis_test::DOMAINS made;
    // Domain 0 has the default flags, domain 1 the same without visDOM_INCLUDE_STAT, and domain 2
    // that flag alone. This shows that the one flag decides.
    made.Add(system, visDOM_DEFAULT_FLAGS, {});
    made.Add(system, visDOM_DEFAULT_FLAGS & ~uint32_t(visDOM_INCLUDE_STAT), {});
    made.Add(system, visDOM_INCLUDE_STAT, {});
    JOINED_RECORDS records;
    auto* record = new gsSM_STATIC_LIGHT();
    records.list.Push(record);
    // Opaque caster a in domains 0, 1 and 7 (past the list); transhole
    // caster b in 1 and 2; c in none.
    m3dOBJECT* a = MaskedCaster();
    m3dOBJECT* b = MaskedCaster();
    m3dOBJECT* c = MaskedCaster();
    record->opaque.objects.Push(a);
    // The mask is 0x83. With three domains in the system, bit 7 names none and has to be passed
    // over.
    record->opaque.domains.Push(MaskOf({0, 1, 7}));
    record->opaque.objects.Push(c);
    record->opaque.domains.Push(MaskOf({}));
    record->transhole.objects.Push(b);
    record->transhole.domains.Push(MaskOf({1, 2}));
    // Keeps the transhole lists equally long, with one texture name for the one caster.
    record->transhole.textures.Push(dsSTRING("fence"));

    // Caster a joins domain 0 and b joins domain 2. Domain 1 is named by both but takes neither,
    // and c has no bit set.
    EXPECT_EQ(gsSmJoinDomains(system, records.list), 2);
    ASSERT_EQ(system.GetDomain(0)->GetRegisteredList().Count(), 1);
    EXPECT_EQ(system.GetDomain(0)->GetRegisteredList()[0], a);
    EXPECT_TRUE(system.GetDomain(1)->GetRegisteredList().IsEmpty());
    ASSERT_EQ(system.GetDomain(2)->GetRegisteredList().Count(), 1);
    EXPECT_EQ(system.GetDomain(2)->GetRegisteredList()[0], b);
    EXPECT_EQ(system.GetRegisteredObjects().Count(), 2);
    // Joining again registers each caster once.
    gsSmJoinDomains(system, records.list);
    EXPECT_EQ(system.GetDomain(0)->GetRegisteredList().Count(), 1);
    EXPECT_EQ(system.GetRegisteredObjects().Count(), 2);

    // Leaving comes before the records are destroyed at the end of the test, so the system no
    // longer lists their casters by then.
    gsSmLeaveDomains(system, records.list);
    EXPECT_TRUE(system.GetDomain(0)->GetRegisteredList().IsEmpty());
    EXPECT_TRUE(system.GetDomain(2)->GetRegisteredList().IsEmpty());
    EXPECT_TRUE(system.GetRegisteredObjects().IsEmpty());
}
