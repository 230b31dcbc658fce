#include "ds/ds_types_string.h"

#include <gtest/gtest.h>

#include "ds/ds_optable.h"
#include "ds/ds_types_scalar.h"

namespace {

dsDATA Str(const char* text) { return dsDATA(dsSTRING(text)); }

TEST(dsStringType, Identity)
{
    const dsDATA_TYPE& t = dsGetStringType();
    EXPECT_EQ(t.GetTypeId(), 11);
    EXPECT_STREQ(t.GetTypeName(), "string");
    EXPECT_EQ(t.GetTypeIndex(), 11);
    dsSTRING out;
    dsDATA v = Str("hello");
    t.ToText(out, v.Word());
    EXPECT_STREQ(out.CStr(), "hello");
}

TEST(dsStringType, TextToInt)
{
    struct ROW {
        const char* text;
        bool ok;
        int value;
    };
    const ROW rows[] = {
        {"0x1F", true, 31}, {" 0x1F", true, 31}, {"012", true, 10}, {"08", true, 0},
        {"-12abc", true, -12}, {"abc", false, 0}, {"", false, 0},
        {"99999999999", true, 2147483647}, {"-99999999999", true, -2147483647 - 1},
    };
    for (const ROW& row : rows) {
        dsDATA v = Str(row.text);
        EXPECT_EQ(v.ConvertTo(&dsGetIntType(), dsCONV_EXPLICIT), row.ok) << row.text;
        if (row.ok)
            EXPECT_EQ(v.AsInt(), row.value) << row.text;
        else
            EXPECT_EQ(v.GetType(), &dsGetStringType()) << row.text;
    }
}

TEST(dsStringType, TextToBool)
{
    struct ROW {
        const char* text;
        int mode;
        bool ok;
        bool value;
    };
    const ROW rows[] = {
        {"TRUE", dsCONV_EXPLICIT, true, true}, {"true", dsCONV_EXPRESSION, true, true},
        {"1", dsCONV_EXPLICIT, true, true},    {"False", dsCONV_EXPLICIT, true, false},
        {"0", dsCONV_EXPLICIT, true, false},   {"yes", dsCONV_EXPLICIT, false, false},
        {" 1", dsCONV_EXPLICIT, false, false}, {"true", dsCONV_ASSIGN, false, false},
    };
    for (const ROW& row : rows) {
        bool out = false;
        EXPECT_EQ(Str(row.text).GetBool(out, row.mode), row.ok) << row.text << " mode " << row.mode;
        EXPECT_EQ(out, row.value) << row.text;
    }
}

TEST(dsStringType, TextToFloatNeverFails)
{
    EXPECT_EQ(Str("1.25xyz").AsFloat(), 1.25f);
    dsDATA v = Str("none");
    EXPECT_TRUE(v.ConvertTo(&dsGetFloatType(), dsCONV_EXPLICIT));
    EXPECT_EQ(v.AsFloat(), 0.0f);
    dsDATA w = Str("1");
    EXPECT_FALSE(w.ConvertTo(&dsGetFloatType(), dsCONV_EXPRESSION));   // text parses in mode 2 only
    EXPECT_EQ(w.GetType(), &dsGetStringType());
}

TEST(dsStringType, OperatorsAndCompare)
{
    dsDATA r;
    EXPECT_EQ(Str("ab").ApplyBinaryOp(dsOP_ADD, Str("cd"), r), 1);
    EXPECT_STREQ(r.AsString().CStr(), "abcd");
    EXPECT_EQ(Str("abc").ApplyBinaryOp(dsOP_LT, Str("abd"), r), 1);
    EXPECT_TRUE(r.AsBool());
    EXPECT_EQ(Str("\xE9").ApplyBinaryOp(dsOP_GT, Str("a"), r), 1);   // unsigned bytes
    EXPECT_TRUE(r.AsBool());
    EXPECT_EQ(Str("abc").ApplyBinaryOp(dsOP_NE, Str("abc"), r), 1);
    EXPECT_FALSE(r.AsBool());
    EXPECT_EQ(Str("b").Compare(Str("a")), 1);
    EXPECT_EQ(Str("a").Compare(Str("b")), 2);
    EXPECT_EQ(Str("a").Compare(Str("a")), 0);
    EXPECT_EQ(Str("a").ApplyBinaryOp(dsOP_SUB, Str("a"), r), -1);

    dsDATA null;
    null.Reset(&dsGetNullType());
    EXPECT_STREQ(null.AsString().CStr(), "null");
    EXPECT_STREQ(dsDATA::FromBool(false).AsString().CStr(), "false");
}

} // namespace
