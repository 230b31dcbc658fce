// Kit values, objects and arrays.
#include <gtest/gtest.h>

#include "tests/platform_uikit/plt_ui_test_support.h"

using namespace uikittest;

// Checks how pltUI_VALUE turns into text, compares, and reaches the members of objects and arrays.
// Numbers and texts work without the kit's system, so this first test starts none. Objects and
// arrays live in the global heap, so the other tests declare a KIT_SYSTEM first and their values
// after it, which releases the values before the system stops.
TEST(UiValue, NumbersReadAsTheirShortestText)
{
    const std::pair<double, const char*> cases[] = {
        {7.0, "7"},
        {-0.25, "-0.25"},
        {0.1, "0.1"},
        {1e21, "1e+21"},
        {123456789.0, "123456789"},
        {-0.0, "0"},
        {1.0 / 3.0, "0.3333333333333333"},
    };
    for (auto& [number, text] : cases)
        EXPECT_EQ(pltUiNumberToText(number), text) << number;
    EXPECT_EQ(pltUI_VALUE(true).ToText(), "true");
    EXPECT_EQ(pltUI_VALUE::Null().ToText(), "null");
    EXPECT_EQ(pltUI_VALUE().ToText(), "undefined");
    // U+00E9 is one UTF-16 unit and becomes the two UTF-8 bytes C3 A9.
    EXPECT_EQ(pltUI_VALUE(std::u16string(u"h\u00e9")).ToText(), "h\xc3\xa9");
}

TEST(UiValue, SameAsComparesTextsByValueAndObjectsByIdentity)
{
    KIT_SYSTEM kit;
    pltUI_VALUE a(pltUiCreateObject(pltUiGlobalHeap()));
    // Both objects are empty, so identity is the one thing that tells them apart.
    pltUI_VALUE b(pltUiCreateObject(pltUiGlobalHeap()));
    EXPECT_TRUE(a.SameAs(a));
    EXPECT_FALSE(a.SameAs(b));
    EXPECT_TRUE(pltUI_VALUE("x").SameAs(pltUI_VALUE("x")));
    // There is no conversion between types: the number 1 is not the text "1", nor is true the
    // number 1.
    EXPECT_FALSE(pltUI_VALUE(1.0).SameAs(pltUI_VALUE("1")));
    EXPECT_FALSE(pltUI_VALUE(true).SameAs(pltUI_VALUE(1.0)));
    EXPECT_TRUE(pltUI_VALUE::Null().SameAs(pltUI_VALUE::Null()));
}

TEST(UiValue, ObjectsKeepMembersInTheOrderFirstSet)
{
    KIT_SYSTEM kit;
    pltUI_VALUE o(pltUiCreateObject(pltUiGlobalHeap()));
    ASSERT_TRUE(o.IsObject() && o.IsManaged());
    o.SetMember("b", pltUI_VALUE(1.0));
    o.SetMember("a", pltUI_VALUE("x"));
    // Setting a name again replaces the value but keeps its place, so b still comes before a.
    o.SetMember("b", pltUI_VALUE(2.0));
    struct LIST final : pltUI_MEMBER_VISITOR {
        std::string text;
        void Visit(const std::string& name, const pltUI_VALUE& v) override { text += name + "=" + v.ToText() + ";"; }
    } list;
    EXPECT_TRUE(o.VisitMembers(list));
    EXPECT_EQ(list.text, "b=2;a=x;");
    pltUI_VALUE out;
    EXPECT_FALSE(o.GetMember("c", out));
    EXPECT_FALSE(pltUI_VALUE(3.0).SetMember("a", out));   // not an object
}

TEST(UiValue, ArraysGrowToAnIndexAndRefusePastTheirLimit)
{
    KIT_SYSTEM kit;
    pltUI_VALUE a(pltUiCreateArray(pltUiGlobalHeap()));
    ASSERT_TRUE(a.IsArray());
    EXPECT_TRUE(a.PushBack(pltUI_VALUE(1.0)));
    // Writing index 3 of a one-element array fills 1 and 2 with undefined and brings the size to
    // 4.
    EXPECT_TRUE(a.SetElement(3, pltUI_VALUE("d")));
    EXPECT_EQ(a.GetArraySize(), 4u);
    pltUI_VALUE v;
    ASSERT_TRUE(a.GetElement(2, v));
    EXPECT_TRUE(v.IsUndefined());
    ASSERT_TRUE(a.GetMember("length", v));
    EXPECT_EQ(v.GetNumber(), 4.0);
    // This index would need one element more than the limit allows.
    EXPECT_FALSE(a.SetElement(pltUI_ARRAY_OBJECT::MAX_SIZE, v));
    // Index 4 is just past the end; reading there fails and does not grow the array.
    EXPECT_FALSE(a.GetElement(4, v));
    EXPECT_FALSE(pltUI_VALUE(pltUiCreateObject(pltUiGlobalHeap())).PushBack(v));   // an object is no array
}
