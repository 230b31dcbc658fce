/*
 * Parses short text sections into value sources and evaluates them against an instance whose root
 * node has a known scale. The section picks the kind, scale or visibility, along with defValue and
 * mult; Evaluate then reads the instance anew on each call, so a test can hide or disable the
 * instance between calls and see the result change. The last two tests look at the handle itself,
 * whose use count lives in a slot of a table shared by the whole process.
 */
#include "engine/obj/obj_value_source.h"

#include <gtest/gtest.h>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

psSECTION ValueSection(const char* text)
{
    // The loader is destroyed on return, before the caller reads the section.
    psLOADER loader;
    return loader.ParseText(dsSTRING(text), "params", "", "mem");
}

// An instance whose first node has the local scale (2, 3, 4) and, when
// asked, geometry of opacity 0.25.
class ValueSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m3dOBJECT* node = m3dOBJECT::Create();
        node->SetName("lamp");
        // The 30 degree turn mixes the x and z scales into several matrix elements, so reading the
        // diagonal would not give 2 or 4.
        node->AllocLocalMatrix().SetPosEulerScale(1.0f, 2.0f, 3.0f, 0.0f, 30.0f, 0.0f, 2.0f, 3.0f, 4.0f);
        m_instance.AdoptTree(node);
    }

    void AddGeometry(float opacity)
    {
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(m_instance.GetRootObject()->CreateGeometry());
        m_instance.GetRootObject()->geom->opacity = opacity;
    }

    objINSTANCE m_instance;
};

TEST_F(ValueSourceTest, ScaleReadsTheChosenAxisTimesMult)
{
    struct CASE {
        const char* text;
        float expected;
    };
    // The first case reads z, 4 * 2 = 8; the last falls back to x, 2 * 0.5 = 1.
    const CASE cases[] = {
        {"lnrType = \"scale\"\nvalue = \"z\"\nmult = 2\n", 8.0f},
        {"lnrType = \"scale\"\nvalue = \"y\"\n", 3.0f},
        {"lnrType = \"scale\"\n", 2.0f},                              // default axis x, mult 1
        {"lnrType = \"scale\"\nvalue = \"w\"\nmult = 0.5\n", 1.0f},   // unknown axis text keeps x
    };
    for (const CASE& c : cases) {
        objVALUE_SOURCE_HANDLE h = objCreateValueSource(ValueSection(c.text));
        ASSERT_TRUE(h) << c.text;
        EXPECT_NEAR(h->Evaluate(&m_instance), c.expected, 1e-5f) << c.text;
    }
    // An axis set outside 0 .. 2 reads no scale: the default.
    objSCALE_VALUE_SOURCE bad;
    bad.axis = 3;
    bad.defValue = 5.0f;
    EXPECT_EQ(bad.Evaluate(&m_instance), 5.0f);
}

TEST_F(ValueSourceTest, HiddenOrMissingInstanceGivesDefValueForBothKinds)
{
    AddGeometry(0.25f);
    objVALUE_SOURCE_HANDLE scale = objCreateValueSource(ValueSection("lnrType = \"scale\"\ndefValue = 7\nmult = 3\n"));
    objVALUE_SOURCE_HANDLE vis =
        objCreateValueSource(ValueSection("lnrType = \"visibility\"\ndefValue = 9\nmult = 3\n"));
    ASSERT_TRUE(scale && vis);
    // Both sources work here, 2 * 3 and 0.25 * 3, so the defaults below come from the state
    // change. defValue is returned without mult: 7, not 21.
    EXPECT_NEAR(scale->Evaluate(&m_instance), 6.0f, 1e-5f);
    EXPECT_NEAR(vis->Evaluate(&m_instance), 0.75f, 1e-6f);

    m_instance.Hide();
    EXPECT_EQ(scale->Evaluate(&m_instance), 7.0f);
    EXPECT_EQ(vis->Evaluate(&m_instance), 9.0f);
    // Shown again first, so that the disabled flag is tested by itself.
    m_instance.Show();
    m_instance.SetFlagsOn(objINST_DISABLED);
    EXPECT_EQ(scale->Evaluate(&m_instance), 7.0f);
    EXPECT_EQ(vis->Evaluate(&m_instance), 9.0f);

    EXPECT_EQ(scale->Evaluate(nullptr), 7.0f);
    EXPECT_EQ(vis->Evaluate(nullptr), 9.0f);
}

TEST_F(ValueSourceTest, NodeWithoutVisibilityGivesMultAndNoNodeGivesDefaults)
{
    objVALUE_SOURCE_HANDLE vis =
        objCreateValueSource(ValueSection("lnrType = \"visibility\"\ndefValue = 9\nmult = 3\n"));
    ASSERT_TRUE(vis);
    EXPECT_EQ(vis->Evaluate(&m_instance), 3.0f);   // no geometry: mult, not defValue

    objINSTANCE empty;
    objVALUE_SOURCE_HANDLE scale = objCreateValueSource(ValueSection("lnrType = \"scale\"\ndefValue = 7\n"));
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->Evaluate(&empty), 7.0f);
    // Without a root node the kinds differ: scale falls back to defValue, while visibility still
    // counts as 1 and gives mult.
    EXPECT_EQ(vis->Evaluate(&empty), 3.0f);
}

TEST(ValueSource, OtherKindsGiveAnEmptyHandleAndNoSource)
{
    // The table is process-wide, so slots are compared with the count at the start, not with zero.
    const int32_t before = dsSHARED_COUNT_TABLE::SlotsInUse();
    // The kind text is case sensitive, and a section without lnrType has no default kind.
    for (const char* text : {"lnrType = \"Scale\"\n", "lnrType = \"spline\"\n", "mult = 2\n", ""}) {
        objVALUE_SOURCE_HANDLE h = objCreateValueSource(ValueSection(text));
        EXPECT_FALSE(h) << text;
        EXPECT_EQ(h.Get(), nullptr);
    }
    EXPECT_EQ(dsSHARED_COUNT_TABLE::SlotsInUse(), before);
}

TEST(ValueSource, SharedHandlesCountInTheSharedCountTable)
{
    const int32_t before = dsSHARED_COUNT_TABLE::SlotsInUse();
    {
        objVALUE_SOURCE_HANDLE a = objCreateValueSource(ValueSection("lnrType = \"visibility\"\n"));
        ASSERT_TRUE(a);
        EXPECT_EQ(dsSHARED_COUNT_TABLE::SlotsInUse(), before + 1);
        EXPECT_EQ(dsSHARED_COUNT_TABLE::Count(a.Slot()), 1);
        objVALUE_SOURCE_HANDLE b = a;
        objVALUE_SOURCE_HANDLE c;
        c = b;
        EXPECT_EQ(c.Get(), a.Get());
        EXPECT_EQ(dsSHARED_COUNT_TABLE::Count(a.Slot()), 3);
        EXPECT_EQ(dsSHARED_COUNT_TABLE::SlotsInUse(), before + 1);
        // Dropping one of three handles leaves the slot in use; it is given back when a and c go
        // out of scope.
        b.Release();
        EXPECT_EQ(a.UseCount(), 2);
    }
    EXPECT_EQ(dsSHARED_COUNT_TABLE::SlotsInUse(), before);
}

}   // namespace
