// The part set: kinds made once per set, refused names, the term, and the
// shared default animation part.
#include "engine/body/bsm_part_set.h"

#include <gtest/gtest.h>

#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_rag_parts.h"

namespace part_set_test {

TEST(BsmPartSet, KindsAreMadeOncePerSet)
{
    bfsmRegisterPartKinds();
    propBODY_FSM_DESC desc;
    bfsmBODY body(desc, nullptr);
    bfsmPART_SET set(nullptr, &desc.bodyParams);
    bfsmPART* anim = set.GetOrCreate(bfsmPART_ANIM, dsSTRID("anim_simple"), body);
    ASSERT_NE(anim, nullptr);
    EXPECT_NE(dynamic_cast<bfsmANIM_SIMPLE*>(anim), nullptr);
    EXPECT_EQ(set.GetOrCreate(bfsmPART_ANIM, dsSTRID("anim_simple"), body), anim) << "found, not made again";
    EXPECT_NE(dynamic_cast<bfsmRAG_SIMPLE*>(set.GetOrCreate(bfsmPART_RAGDOLL, dsSTRID("rag_simple"), body)), nullptr);
    EXPECT_EQ(set.GetOrCreate(bfsmPART_ANIM, dsSTRID("no_such_kind"), body), nullptr);
    EXPECT_EQ(set.GetOrCreate(bfsmPART_COLLISION, dsSTRID("cdt_sphere"), body), nullptr);
    EXPECT_EQ(set.Count(bfsmPART_ANIM), 1);
    EXPECT_FALSE(set.Add(bfsmPART_ANIM, dsSTRID("anim_simple"), std::make_unique<bfsmANIM_PART>()));
    EXPECT_FALSE(set.Add(bfsmPART_ANIM, dsSTRID("empty"), nullptr));
    EXPECT_TRUE(set.Add(bfsmPART_ANIM, dsSTRID("base"), std::make_unique<bfsmANIM_PART>()));
    EXPECT_EQ(set.GetParams(), &desc.bodyParams);
    set.SetAiFlags(false, true);
    EXPECT_EQ(set.GetAiFlags(), 2);
    set.Term();
    EXPECT_EQ(set.Count(bfsmPART_ANIM), 0);
    EXPECT_EQ(set.Find(bfsmPART_ANIM, dsSTRID("anim_simple")), nullptr);
}

TEST(BsmPartSet, TheDefaultAnimationPartIsShared)
{
    const dsSHARED_PTR<bfsmANIM_PART> a = chrDefaultAnimPart();
    const dsSHARED_PTR<bfsmANIM_PART> b = chrDefaultAnimPart();
    ASSERT_NE(a.Get(), nullptr);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_FALSE(a->IsAnimated());
}

}   // namespace part_set_test
