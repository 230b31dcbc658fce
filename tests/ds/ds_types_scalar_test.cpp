/*
 * Checks the scalar data types through their type objects and through values that hold them:
 * identity, text form, default value and the handling of wide cells. Table tests run one set of
 * checks over many types, so a new type needs a row rather than new code. The last test works on
 * raw words, where construct and destroy calls must be paired by hand.
 */
#include "engine/ds/ds_types_scalar.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "tests/support/typed_data.h"

namespace {

using tvxtest::Make;
using tvxtest::Read;

// Hands the value's own word to its own type's ToText, so the type and the cell layout cannot
// disagree.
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
    // INT64 is the exception in this table: its id is 0 and it reports itself as not thread-safe,
    // while the other rows number 1 to 10.
    const ROW rows[] = {
        {&dsGetNullType(), 1, "null", true},    {&dsGetCharType(), 2, "char", true},
        {&dsGetByteType(), 3, "byte", true},    {&dsGetShortType(), 4, "short", true},
        {&dsGetWordType(), 5, "word", true},    {&dsGetIntType(), 6, "int", true},
        {&dsGetDwordType(), 7, "dword", true},  {&dsGetBoolType(), 8, "bool", true},
        {&dsGetFloatType(), 9, "float", true},  {&dsGetDoubleType(), 10, "double", true},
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
    // Int, float, bool and null have a real text form; the other types here write "undef" whatever
    // they hold.
    const ROW rows[] = {
        {Make<char>('x'), "undef"},       {Make<uint8_t>(1), "undef"},        {Make<int16_t>(1), "undef"},
        {Make<uint16_t>(1), "undef"},     {Make<uint32_t>(1), "undef"},       {Make<double>(1.0), "undef"},
        {Make<int64_t>(1), "undef"},      {dsMakeIntData(-42), "-42"},        {dsDATA::FromFloat(1.5f), "1.500000"},
        {dsDATA::FromBool(true), "true"}, {dsDATA::FromBool(false), "false"}, {Make(ds_data::NULL_TYPE{}), "null"},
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

}   // namespace
