/*
 * Converts parameter sections and arrays into parameter lists and vectors and checks the result.
 * Nested sections must come out as nested lists, nested arrays as nested vectors. The second test
 * feeds in containers that hold themselves, where conversion must stop instead of recursing
 * forever.
 */
#include <gtest/gtest.h>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_params.h"
#include "engine/ps/ps_section.h"

TEST(psParams, SectionBecomesNestedListsAndVectors)
{
    psSECTION s;
    s.SetValue("n", dsMakeIntData(1));
    s.SetValue("sub.k", dsMakeIntData(2));
    psARRAY inner;
    inner.Append(dsMakeIntData(4));
    psARRAY a;
    a.Append(dsMakeIntData(3));
    psSECTION element;
    element.SetValue("e", dsMakeIntData(6));
    a.Append(dsDataFromSection(element));
    a.Append(dsDataFromArray(inner));
    s.SetValue("arr", dsDataFromArray(a));
    // An empty path adds a key without a name, so it is checked below by index: 3, the last of
    // four keys in insertion order.
    s.SetValue("", dsMakeIntData(5));

    const dsVECTOR_PARAM_LIST::REF list = psSectionToParams(s);
    ASSERT_EQ(list->Count(), 4);
    EXPECT_EQ(list->Find(dsSTRID("n"))->AsInt(), 1);

    const dsDATA* sub = list->Find(dsSTRID("sub"));
    ASSERT_EQ(sub->GetType(), &dsGetRefParamListType());
    // The cast is valid only for this exact type, so the ASSERT above has to end the test on a
    // mismatch.
    const auto& subList = *static_cast<const dsVECTOR_PARAM_LIST::REF*>(sub->GetConstData());
    EXPECT_EQ(subList->Find(dsSTRID("k"))->AsInt(), 2);

    const dsDATA* arr = list->Find(dsSTRID("arr"));
    ASSERT_EQ(arr->GetType(), &dsGetRefVectorType());
    const auto& vector = *static_cast<const dsREF_VECTOR::REF*>(arr->GetConstData());
    ASSERT_EQ(vector->GetCount(), 3);
    EXPECT_EQ(vector->GetItem(0)->AsInt(), 3);
    EXPECT_EQ(vector->GetItem(1)->GetType(), &dsGetRefParamListType());
    EXPECT_EQ(vector->GetItem(2)->GetType(), &dsGetRefVectorType());

    EXPECT_FALSE(list->Items()[3].name.IsValid());
    EXPECT_EQ(list->Items()[3].value.AsInt(), 5);

    EXPECT_EQ(psSectionToParams(psSECTION())->Count(), 0);
    EXPECT_EQ(psArrayToVector(psARRAY())->GetCount(), 0);
}

TEST(psParams, SelfHoldingDataIsExpandedOnce)
{
    psSECTION s;
    s.SetValue("a.b", dsMakeIntData(1));
    psSECTION a = s.GetSectionDef("a");
    // Closes a loop: s holds a, and a holds s under "back". The inner s must stay a plain section
    // value.
    a.SetValue("back", dsDataFromSection(s));   // the root stays where it is
    const dsVECTOR_PARAM_LIST::REF list = psSectionToParams(s);
    const auto& aList = *static_cast<const dsVECTOR_PARAM_LIST::REF*>(list->Find(dsSTRID("a"))->GetConstData());
    EXPECT_EQ(aList->Find(dsSTRID("back"))->GetType(), &psGetSectionType());

    psARRAY self;
    self.Append(dsMakeIntData(1));
    self.Append(dsDataFromArray(self));
    const dsREF_VECTOR::REF vector = psArrayToVector(self);
    ASSERT_EQ(vector->GetCount(), 2);
    EXPECT_EQ(vector->GetItem(1)->GetType(), &psGetArrayType());
    // Ends the self-reference, which would otherwise keep the array alive after its last handle.
    self.RemoveLast();
}
