#include "ds/ds_types_scalar.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "ds/ds_optable.h"

namespace {

using ds_data::dsDATA_TYPE_IMPL;

template <class T>
dsDATA Make(T v)
{
    dsDATA d;
    d.AssignTyped(&dsDATA_TYPE_IMPL<T>::Instance(), &v);
    return d;
}

template <class T>
T Read(const dsDATA& d)
{
    return *static_cast<const T*>(d.GetConstData());
}

dsSTRING Text(const dsDATA& d)
{
    dsSTRING out;
    d.GetType()->ToText(out, d.Word());
    return out;
}

TEST(dsScalarTypes, Identity)
{
    struct ROW {
        const dsDATA_TYPE* type;
        int id;
        const char* name;
        bool mtSafe;
    };
    const ROW rows[] = {
        {&dsGetNullType(), 1, "null", true},   {&dsGetCharType(), 2, "char", true},
        {&dsGetByteType(), 3, "byte", true},   {&dsGetShortType(), 4, "short", true},
        {&dsGetWordType(), 5, "word", true},   {&dsGetIntType(), 6, "int", true},
        {&dsGetDwordType(), 7, "dword", true}, {&dsGetBoolType(), 8, "bool", true},
        {&dsGetFloatType(), 9, "float", true}, {&dsGetDoubleType(), 10, "double", true},
        {&dsGetInt64Type(), 0, "INT64", false},
    };
    for (const ROW& row : rows) {
        EXPECT_EQ(row.type->GetTypeId(), row.id) << row.name;
        EXPECT_STREQ(row.type->GetTypeName(), row.name);
        EXPECT_EQ(row.type->IsMTSafe(nullptr), row.mtSafe) << row.name;
        EXPECT_FALSE(row.type->HasFunction(dsSTRID()));
        EXPECT_FALSE(row.type->HasProperty(dsSTRID()));
        EXPECT_FALSE(row.type->Write(nullptr, nullptr));
        EXPECT_FALSE(row.type->Read(nullptr, nullptr));
    }
}

TEST(dsScalarTypes, TextForms)
{
    struct ROW {
        dsDATA value;
        const char* text;
    };
    const ROW rows[] = {
        {Make<char>('x'), "undef"},
        {Make<uint8_t>(1), "undef"},
        {Make<int16_t>(1), "undef"},
        {Make<uint16_t>(1), "undef"},
        {Make<uint32_t>(1), "undef"},
        {Make<double>(1.0), "undef"},
        {Make<int64_t>(1), "undef"},
        {dsMakeIntData(-42), "-42"},
        {dsDATA::FromFloat(1.5f), "1.500000"},
        {dsDATA::FromBool(true), "true"},
        {dsDATA::FromBool(false), "false"},
        {Make(ds_data::NULL_TYPE{}), "null"},
    };
    for (const ROW& row : rows)
        EXPECT_STREQ(Text(row.value).CStr(), row.text) << row.text;
}

TEST(dsScalarTypes, DefaultsAndWideCells)
{
    dsDATA i;
    i.Reset(&dsGetIntType());
    EXPECT_EQ(Read<int>(i), 0);

    dsDATA d;
    d.Reset(&dsGetDoubleType());
    ASSERT_NE(d.GetConstData(), nullptr);
    EXPECT_NE(d.GetConstData(), d.Word());   // a heap cell, not the word
    EXPECT_EQ(Read<double>(d), 0.0);

    // A null destination is ignored by the constructors.
    EXPECT_EQ(dsGetDoubleType().ConstructDefault(nullptr), nullptr);
    dsGetDoubleType().ConstructCopy(nullptr, d.Word());
    const double seven = 7.0;
    dsGetDoubleType().ConstructFrom(nullptr, &seven);

    // Destroy frees the cell and clears the word.
    uintptr_t word = 1;
    dsGetInt64Type().ConstructDefault(&word);
    dsGetInt64Type().Destroy(&word);
    EXPECT_EQ(word, 0u);
}

// Integer operators: widening, result types and wrap-around.
TEST(dsScalarTypes, IntegerOperators)
{
    struct ROW {
        const char* what;
        dsDATA left;
        dsDATA right;
        int op;
        int code;
        const dsDATA_TYPE* type;
        int64_t value;
    };
    const ROW rows[] = {
        {"int 7 div 2", dsMakeIntData(7), dsMakeIntData(2), dsOP_DIV, 1, &dsGetIntType(), 3},
        {"int -7 div 2", dsMakeIntData(-7), dsMakeIntData(2), dsOP_DIV, 1, &dsGetIntType(), -3},
        {"dword 7 div char -1", Make<uint32_t>(7), Make<char>(-1), dsOP_DIV, 1, &dsGetDwordType(), 0},
        {"int 5 div 0", dsMakeIntData(5), dsMakeIntData(0), dsOP_DIV, 0, nullptr, 0},
        {"INT_MIN div -1", dsMakeIntData(INT32_MIN), dsMakeIntData(-1), dsOP_DIV, 0, nullptr, 0},
        {"INT_MIN div short -1", dsMakeIntData(INT32_MIN), Make<int16_t>(-1), dsOP_DIV, 0, nullptr, 0},
        {"INT_MIN div dword", dsMakeIntData(INT32_MIN), Make<uint32_t>(2), dsOP_DIV, 1, &dsGetDwordType(), 0x40000000},
        {"int max + 1 wraps", dsMakeIntData(INT32_MAX), dsMakeIntData(1), dsOP_ADD, 1, &dsGetIntType(), INT32_MIN},
        {"int mul wraps", dsMakeIntData(65536), dsMakeIntData(65536), dsOP_MUL, 1, &dsGetIntType(), 0},
        {"int min - 1 wraps", dsMakeIntData(INT32_MIN), dsMakeIntData(1), dsOP_SUB, 1, &dsGetIntType(), INT32_MAX},
        {"int 6 and 0", dsMakeIntData(6), dsMakeIntData(0), dsOP_BIT_AND, 1, &dsGetIntType(), 0},
        {"int 6 or 0", dsMakeIntData(6), dsMakeIntData(0), dsOP_BIT_OR, 1, &dsGetIntType(), 6},
        {"int 6 xor 3", dsMakeIntData(6), dsMakeIntData(3), dsOP_BIT_XOR, 1, &dsGetIntType(), 5},
        {"byte 200 + byte 100", Make<uint8_t>(200), Make<uint8_t>(100), dsOP_ADD, 1, &dsGetByteType(), 44},
        {"byte 200 + word 100", Make<uint8_t>(200), Make<uint16_t>(100), dsOP_ADD, 1, &dsGetDwordType(), 300},
        {"char 100 + char 100", Make<char>(100), Make<char>(100), dsOP_ADD, 1, &dsGetCharType(), -56},
        {"char + byte", Make<char>(-1), Make<uint8_t>(1), dsOP_ADD, 1, &dsGetIntType(), 0},
        {"word * short", Make<uint16_t>(3), Make<int16_t>(-2), dsOP_MUL, 1, &dsGetIntType(), -6},
        {"short - short", Make<int16_t>(5), Make<int16_t>(7), dsOP_SUB, 1, &dsGetShortType(), -2},
        {"int | dword", dsMakeIntData(1), Make<uint32_t>(2), dsOP_BIT_OR, 1, &dsGetDwordType(), 3},
        {"short 3 and int 0", Make<int16_t>(3), dsMakeIntData(0), dsOP_LOG_AND, 1, &dsGetBoolType(), 0},
        {"char 0 or word 2", Make<char>(0), Make<uint16_t>(2), dsOP_LOG_OR, 1, &dsGetBoolType(), 1},
        {"char -1 == dword max", Make<char>(-1), Make<uint32_t>(UINT32_MAX), dsOP_EQ, 1, &dsGetBoolType(), 1},
        {"char -1 < dword 1", Make<char>(-1), Make<uint32_t>(1), dsOP_LT, 1, &dsGetBoolType(), 0},
        {"char -1 < int 1", Make<char>(-1), dsMakeIntData(1), dsOP_LT, 1, &dsGetBoolType(), 1},
        {"word >= byte", Make<uint16_t>(5), Make<uint8_t>(5), dsOP_GE, 1, &dsGetBoolType(), 1},
        {"int != int", dsMakeIntData(5), dsMakeIntData(5), dsOP_NE, 1, &dsGetBoolType(), 0},
    };
    for (const ROW& row : rows) {
        dsDATA result;
        EXPECT_EQ(row.left.GetType()->BinaryOp(row.op, row.left.Word(), row.right.Word(), row.right.GetType(), &result),
                  row.code)
            << row.what;
        if (!row.type) {
            EXPECT_TRUE(result.IsEmpty()) << row.what;
            continue;
        }
        ASSERT_EQ(result.GetType(), row.type) << row.what;
        int64_t got = 0;
        if (row.type == &dsGetIntType()) got = Read<int32_t>(result);
        else if (row.type == &dsGetDwordType()) got = Read<uint32_t>(result);
        else if (row.type == &dsGetByteType()) got = Read<uint8_t>(result);
        else if (row.type == &dsGetCharType()) got = static_cast<signed char>(Read<char>(result));
        else if (row.type == &dsGetShortType()) got = Read<int16_t>(result);
        else if (row.type == &dsGetBoolType()) got = Read<bool>(result);
        EXPECT_EQ(got, row.value) << row.what;
    }
}

TEST(dsScalarTypes, FloatingPointOperators)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    dsDATA result;
    EXPECT_EQ(dsDATA::FromFloat(nan).ApplyBinaryOp(dsOP_EQ, dsDATA::FromFloat(nan), result), 1);
    EXPECT_FALSE(Read<bool>(result));
    EXPECT_EQ(dsDATA::FromFloat(nan).ApplyBinaryOp(dsOP_NE, dsDATA::FromFloat(nan), result), 1);
    EXPECT_TRUE(Read<bool>(result));
    EXPECT_EQ(dsDATA::FromFloat(nan).Compare(dsDATA::FromFloat(1.0f)), 1);
    EXPECT_EQ(dsDATA::FromFloat(1.0f).Compare(dsDATA::FromFloat(nan)), 1);
    EXPECT_EQ(dsDATA::FromFloat(1.0f).Compare(dsDATA::FromFloat(2.0f)), 2);

    result.Clear();
    EXPECT_EQ(dsDATA::FromFloat(1.0f).ApplyBinaryOp(dsOP_DIV, dsDATA::FromFloat(0.0f), result), 0);
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_EQ(Make<double>(1.0).ApplyBinaryOp(dsOP_DIV, dsDATA::FromFloat(-0.0f), result), 0);
    EXPECT_TRUE(result.IsEmpty());

    // Mixed float and double give double; no mixed comparisons.
    EXPECT_EQ(dsDATA::FromFloat(1.5f).ApplyBinaryOp(dsOP_MUL, Make<double>(2.0), result), 1);
    ASSERT_EQ(result.GetType(), &dsGetDoubleType());
    EXPECT_EQ(Read<double>(result), 3.0);
    EXPECT_EQ(dsDATA::FromFloat(1.5f).ApplyBinaryOp(dsOP_LT, Make<double>(2.0), result), -1);

    EXPECT_EQ(Make<double>(5.0).ApplyBinaryOp(dsOP_SUB, Make<double>(7.5), result), 1);
    EXPECT_EQ(Read<double>(result), -2.5);
    EXPECT_EQ(Make<double>(5.0).ApplyBinaryOp(dsOP_GE, Make<double>(5.0), result), 1);
    EXPECT_TRUE(Read<bool>(result));

    // bool: logic and order only.
    EXPECT_EQ(dsDATA::FromBool(false).ApplyBinaryOp(dsOP_LT, dsDATA::FromBool(true), result), 1);
    EXPECT_TRUE(Read<bool>(result));
    EXPECT_EQ(dsDATA::FromBool(true).ApplyBinaryOp(dsOP_ADD, dsDATA::FromBool(true), result), -1);
    EXPECT_EQ(dsDATA::FromBool(false).Compare(dsDATA::FromBool(true)), 2);
}

TEST(dsScalarTypes, UnaryOperators)
{
    dsDATA r;
    EXPECT_EQ(dsGetByteType().UnaryOp(dsOP_NEGATE, Make<uint8_t>(1).Word(), &r), 1);
    ASSERT_EQ(r.GetType(), &dsGetByteType());
    EXPECT_EQ(Read<uint8_t>(r), 255);

    EXPECT_EQ(dsGetIntType().UnaryOp(dsOP_NEGATE, dsMakeIntData(INT32_MIN).Word(), &r), 1);
    EXPECT_EQ(Read<int>(r), INT32_MIN);   // wraps, no overflow

    EXPECT_EQ(dsGetIntType().UnaryOp(dsOP_LOG_NOT, dsMakeIntData(5).Word(), &r), 1);
    ASSERT_EQ(r.GetType(), &dsGetIntType());
    EXPECT_EQ(Read<int>(r), 0);

    EXPECT_EQ(dsGetFloatType().UnaryOp(dsOP_NEGATE, dsDATA::FromFloat(0.0f).Word(), &r), 1);
    EXPECT_TRUE(std::signbit(Read<float>(r)));

    dsDATA d = Make<double>(2.0);
    EXPECT_EQ(dsGetDoubleType().UnaryOp(dsOP_NEGATE, d.Word(), &r), 1);
    EXPECT_EQ(Read<double>(r), -2.0);

    EXPECT_EQ(dsGetBoolType().UnaryOp(dsOP_LOG_NOT, dsDATA::FromBool(false).Word(), &r), 1);
    EXPECT_TRUE(Read<bool>(r));
    EXPECT_EQ(dsGetBoolType().UnaryOp(dsOP_NEGATE, dsDATA::FromBool(false).Word(), &r), -1);
    EXPECT_EQ(dsGetFloatType().UnaryOp(dsOP_LOG_NOT, dsDATA::FromFloat(0.0f).Word(), &r), -1);
    EXPECT_EQ(dsGetInt64Type().UnaryOp(dsOP_NEGATE, Make<int64_t>(1).Word(), &r), -1);
}

TEST(dsScalarTypes, ConversionModes)
{
    struct ROW {
        const char* what;
        const dsDATA_TYPE* from;
        const dsDATA_TYPE* to;
        const char* modes;   // '1' where the mode (0-4) converts
    };
    const ROW rows[] = {
        {"char->int", &dsGetCharType(), &dsGetIntType(), "11111"},
        {"char->dword", &dsGetCharType(), &dsGetDwordType(), "11111"},
        {"int->float", &dsGetIntType(), &dsGetFloatType(), "11111"},
        {"float->int", &dsGetFloatType(), &dsGetIntType(), "00100"},
        {"int->bool", &dsGetIntType(), &dsGetBoolType(), "10110"},
        {"bool->int", &dsGetBoolType(), &dsGetIntType(), "01100"},
        {"char->float", &dsGetCharType(), &dsGetFloatType(), "00000"},
        {"short->bool", &dsGetShortType(), &dsGetBoolType(), "00000"},
        {"float->double", &dsGetFloatType(), &dsGetDoubleType(), "00000"},
        {"int->INT64", &dsGetIntType(), &dsGetInt64Type(), "00000"},
        {"INT64->int", &dsGetInt64Type(), &dsGetIntType(), "00000"},
    };
    for (const ROW& row : rows) {
        for (int mode = 0; mode < 5; ++mode) {
            dsDATA v;
            v.Reset(row.from);
            EXPECT_EQ(v.ConvertTo(row.to, mode), row.modes[mode] == '1') << row.what << " mode " << mode;
        }
    }
}

TEST(dsScalarTypes, ConversionValues)
{
    dsDATA c = Make<char>(-1);
    ASSERT_TRUE(c.ConvertTo(&dsGetDwordType(), dsCONV_ASSIGN));
    EXPECT_EQ(Read<uint32_t>(c), UINT32_MAX);   // sign extension
    dsDATA b = Make<uint8_t>(0xFF);
    ASSERT_TRUE(b.ConvertTo(&dsGetShortType(), dsCONV_ASSIGN));
    EXPECT_EQ(Read<int16_t>(b), 255);   // zero extension
    dsDATA w = dsMakeIntData(0x12345);
    ASSERT_TRUE(w.ConvertTo(&dsGetWordType(), dsCONV_ASSIGN));
    EXPECT_EQ(Read<uint16_t>(w), 0x2345);   // truncation

    struct ROW {
        float in;
        int out;
    };
    const ROW rows[] = {
        {3.9f, 3},
        {-3.9f, -3},
        {2147483520.0f, 2147483520},
        {2147483648.0f, INT32_MIN},
        {-2147483648.0f, INT32_MIN},
        {-3e9f, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), INT32_MIN},
    };
    for (const ROW& row : rows) {
        dsDATA f = dsDATA::FromFloat(row.in);
        ASSERT_TRUE(f.ConvertTo(&dsGetIntType(), dsCONV_EXPLICIT));
        EXPECT_EQ(Read<int>(f), row.out) << row.in;
    }
}

} // namespace
