/*
 * Exercises the process-wide table that maps type ids to conversions, comparisons and operators,
 * then the two dsDATA calls that depend on it, ApplyBinaryOp and Compare. The first tests register
 * stub functions under spare ids and look them up again by pair and mode; the later ones use real
 * values and check which fallback conversion was taken. Entries stay in the table after a test
 * ends and the first one for a pair wins, so a new test that registers something needs a pair no
 * other test uses.
 */
#include "engine/ds/ds_optable.h"

#include <cstdint>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "tests/support/typed_data.h"

namespace {

// Ids 26-31 have no built-in entries; each test below uses its own pair.

int ConvertFirst(const void*, void* destination)
{
    *static_cast<int*>(destination) = 1;
    // The conversion and operator stubs are compared by address and not called here. Their
    // differing bodies matter all the same: a linker that folds identical functions could give two
    // equal ones a single address, and the first-wins checks would then prove nothing.
    return 1;
}
int ConvertSecond(const void*, void* destination)
{
    *static_cast<int*>(destination) = 2;
    return 1;
}
// Comparison results are codes, not signs: 2 means the left side is less, 1 that it is greater, 0
// equal and -1 not comparable.
int CompareLess(const void*, const void*) { return 2; }
int CompareGreater(const void*, const void*) { return 1; }
int OpFirst(const void*, const void*, dsDATA* result)
{
    result->AssignInt(1);
    return 1;
}
int OpSecond(const void*, const void*, dsDATA* result)
{
    result->AssignInt(2);
    return 1;
}
int UnaryFirst(const void*, dsDATA* result)
{
    result->AssignInt(1);
    return 1;
}
int UnarySecond(const void*, dsDATA* result)
{
    result->AssignInt(2);
    return 1;
}

// ctest runs each test in its own process, so this is the table's first
// use: every thread must see the complete built-in table.
TEST(dsOP_TABLE, FirstUseFromManyThreads)
{
    constexpr int kThreads = 4;
    // The latch holds the threads until all four have arrived, so their first lookups overlap
    // instead of following one another.
    std::latch start(kThreads);
    // Elements are int because threads write neighbouring ones at the same time; vector<bool>
    // packs its flags into shared words, which would be a data race.
    std::vector<int> results(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value since the loop goes on changing it; the rest is captured by
        // reference and outlives the threads because they are joined below.
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            dsDATA result;
            // int + float needs a conversion entry as well as an operator entry, so a half-built
            // table would show up as a code other than 1 or a wrong result type.
            const int code = dsMakeIntData(t).ApplyBinaryOp(dsOP_ADD, dsDATA::FromFloat(0.5f), result);
            results[t] = code == 1 && result.GetType() == &dsGetFloatType() &&
                         dsGetTypeByIndex(dsTYPE_INDEX_DOUBLE) == &dsGetDoubleType();
        });
    }
    // Joining first makes the writes to results visible to the checks that follow.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(results[t], 1) << t;
}

TEST(dsOP_TABLE, FirstRegistrationWins)
{
    // Bit n of the mask enables mode n, so 1u << 2 allows mode 2 alone, while the 31 in the next
    // call would allow modes 0 to 4. A lookup in mode 0 therefore tells whether the second call
    // replaced or widened the first.
    dsRegisterConversion(26, 27, &ConvertFirst, &ConvertFirst, 1u << 2);
    dsRegisterConversion(26, 27, &ConvertSecond, &ConvertSecond, 31);
    EXPECT_EQ(dsGetConversion(26, 27, 2), &ConvertFirst);
    EXPECT_EQ(dsGetConversionAlt(26, 27, 2), &ConvertFirst);
    EXPECT_EQ(dsGetConversion(26, 27, 0), nullptr);   // the first, narrower mask stays

    dsRegisterCompare(26, 27, &CompareLess);
    dsRegisterCompare(26, 27, &CompareGreater);
    EXPECT_EQ(dsGetCompare(26, 27), &CompareLess);

    dsRegisterBinaryOp(dsOP_MUL, 26, 27, &OpFirst);
    dsRegisterBinaryOp(dsOP_MUL, 26, 27, &OpSecond);
    EXPECT_EQ(dsGetBinaryOp(dsOP_MUL, 26, 27), &OpFirst);
    // Operators have separate slots: registering a pair for multiplication leaves its addition
    // slot empty.
    EXPECT_EQ(dsGetBinaryOp(dsOP_ADD, 26, 27), nullptr);

    dsRegisterUnaryOp(dsOP_NEGATE, 26, &UnaryFirst);
    dsRegisterUnaryOp(dsOP_NEGATE, 26, &UnarySecond);
    EXPECT_EQ(dsGetUnaryOp(dsOP_NEGATE, 26), &UnaryFirst);
}

TEST(dsOP_TABLE, ModeMaskSelectsModes)
{
    // 20 is 16 + 4, so bits 2 and 4 are set and the lookups succeed in modes 2 and 4, as the
    // expected array lists. The alternative function obeys the same mask.
    dsRegisterConversion(28, 29, &ConvertFirst, &ConvertSecond, 20);
    const bool expected[5] = {false, false, true, false, true};
    for (int mode = 0; mode < 5; ++mode) {
        EXPECT_EQ(dsGetConversion(28, 29, mode) != nullptr, expected[mode]) << mode;
        EXPECT_EQ(dsGetConversionAlt(28, 29, mode) != nullptr, expected[mode]) << mode;
    }
    EXPECT_EQ(dsGetConversionAlt(28, 29, 2), &ConvertSecond);
}

TEST(dsOP_TABLE, IdZeroAndOutOfRangeFindNothing)
{
    // Registering under id 0 is accepted without an error but has no effect, as the lookups below
    // show.
    dsRegisterConversion(0, dsTYPE_ID_INT, &ConvertFirst, &ConvertFirst, 31);
    dsRegisterCompare(0, 0, &CompareLess);
    EXPECT_EQ(dsGetConversion(0, dsTYPE_ID_INT, 2), nullptr);
    EXPECT_EQ(dsGetConversion(dsTYPE_ID_CHAR, 0, 2), nullptr);
    EXPECT_EQ(dsGetCompare(0, 0), nullptr);
    EXPECT_EQ(dsGetCompare(dsTYPE_ID_INT, 32), nullptr);
    // int with int does have operators, so the null comes from the operator index being out of
    // range; the -1 below tests the lower end.
    EXPECT_EQ(dsGetBinaryOp(dsOP_BINARY_SLOTS, dsTYPE_ID_INT, dsTYPE_ID_INT), nullptr);
    EXPECT_EQ(dsGetUnaryOp(-1, dsTYPE_ID_INT), nullptr);
    // The char to int pair exists, so here the mode alone makes the lookup fail.
    EXPECT_EQ(dsGetConversion(dsTYPE_ID_CHAR, dsTYPE_ID_INT, 32), nullptr);
}

TEST(dsOP_TABLE, OperatorNames)
{
    EXPECT_STREQ(dsGetBinaryOpName(dsOP_ADD), "add");
    EXPECT_STREQ(dsGetBinaryOpName(dsOP_BIT_XOR), "bit xor");
    EXPECT_STREQ(dsGetBinaryOpName(dsOP_NE), "!=");
    // An index without a name gives an empty string rather than null; EXPECT_STREQ would fail on
    // null.
    EXPECT_STREQ(dsGetBinaryOpName(15), "");
    EXPECT_STREQ(dsGetUnaryOpName(dsOP_LOG_NOT), "log not");
    EXPECT_STREQ(dsGetUnaryOpName(2), "");
}

using tvxtest::Make;

// ApplyBinaryOp: the exact pair, then right to left's type, then left to
// right's type, in mode 4; a refusal is final.
TEST(dsDATA_ApplyBinaryOp, Fallbacks)
{
    struct ROW {
        const char* what;
        dsDATA left;
        dsDATA right;
        int op;
        // 1 means an operator ran, 0 that one was found but refused the operands, and -1 that no
        // pair applied even after the fallbacks.
        int code;
        const dsDATA_TYPE* type;   // of the result; null: untouched
        double value;
        const char* text = nullptr;   // for string results
    };
    const ROW rows[] = {
        {"int+float: int converts to float", dsMakeIntData(1), dsDATA::FromFloat(2.5f), dsOP_ADD, 1, &dsGetFloatType(),
         3.5},
        {"float+int: right converts", dsDATA::FromFloat(2.5f), dsMakeIntData(1), dsOP_ADD, 1, &dsGetFloatType(), 3.5},
        {"bool==int: neither converts in mode 4", dsDATA::FromBool(true), dsMakeIntData(1), dsOP_EQ, -1, nullptr, 0},
        {"int div 0 refused", dsMakeIntData(7), dsMakeIntData(0), dsOP_DIV, 0, nullptr, 0},
        {"char+float: nothing applies", Make<char>(1), dsDATA::FromFloat(1.0f), dsOP_ADD, -1, nullptr, 0},
        {"exact pair short-int", Make<int16_t>(3), dsMakeIntData(4), dsOP_MUL, 1, &dsGetIntType(), 12},
        {"float div int 0: converted, then refused", dsDATA::FromFloat(1.0f), dsMakeIntData(0), dsOP_DIV, 0, nullptr,
         0},
        {"bool and bool", dsDATA::FromBool(true), dsDATA::FromBool(false), dsOP_LOG_AND, 1, &dsGetBoolType(), 0},
        {"string+int: int to text", dsDATA(dsSTRING("a")), dsMakeIntData(1), dsOP_ADD, 1, &dsGetStringType(), 0, "a1"},
        {"int+string: text not to int in mode 4", dsMakeIntData(1), dsDATA(dsSTRING("a")), dsOP_ADD, 1,
         &dsGetStringType(), 0, "1a"},
        {"int+string of digits stays text", dsMakeIntData(1), dsDATA(dsSTRING("2")), dsOP_ADD, 1, &dsGetStringType(), 0,
         "12"},
        {"bool==string: bool to text", dsDATA::FromBool(true), dsDATA(dsSTRING("true")), dsOP_EQ, 1, &dsGetBoolType(),
         1},
        {"string<float: float to text, text order", dsDATA(dsSTRING("1")), dsDATA::FromFloat(0.5f), dsOP_LT, 1,
         &dsGetBoolType(), 0},
    };
    for (const ROW& row : rows) {
        // The word value 77 is a marker: rows with a null type expect it to be still there after
        // the call.
        dsDATA result = Make<uint16_t>(77);
        EXPECT_EQ(row.left.ApplyBinaryOp(row.op, row.right, result), row.code) << row.what;
        if (!row.type) {
            EXPECT_EQ(result.GetType(), &dsGetWordType()) << row.what;
            EXPECT_EQ(result.AsInt(), 77) << row.what;
            continue;
        }
        // This has to stop the test on a mismatch, because the branches below cast the raw data
        // pointer according to row.type.
        ASSERT_EQ(result.GetType(), row.type) << row.what;
        if (row.type == &dsGetFloatType())
            EXPECT_EQ(*static_cast<const float*>(result.GetConstData()), row.value) << row.what;
        else if (row.type == &dsGetStringType())
            EXPECT_STREQ(static_cast<const dsSTRING*>(result.GetConstData())->CStr(), row.text) << row.what;
        else if (row.type == &dsGetBoolType())
            EXPECT_EQ(*static_cast<const bool*>(result.GetConstData()), row.value != 0) << row.what;
        else
            EXPECT_EQ(result.AsInt(), static_cast<int>(row.value)) << row.what;
    }
}

TEST(dsDATA_ApplyBinaryOp, ResultMayBeAnOperand)
{
    dsDATA a = dsMakeIntData(6);
    dsDATA b = dsDATA::FromFloat(0.5f);
    // The result replaces the left operand and changes its type from int to float, so both
    // operands must be read before the result is written: 6 + 0.5 = 6.5. The multiplication below
    // does the same with the right operand, 6.5 * 0.5 = 3.25.
    EXPECT_EQ(a.ApplyBinaryOp(dsOP_ADD, b, a), 1);
    ASSERT_EQ(a.GetType(), &dsGetFloatType());
    EXPECT_EQ(a.AsFloat(), 6.5f);
    EXPECT_EQ(a.ApplyBinaryOp(dsOP_MUL, b, b), 1);
    EXPECT_EQ(b.AsFloat(), 3.25f);
}

// A bare type with a configurable id holding an int inline, to reach pairs
// that have no built-in entries.
class ID_TYPE final : public dsDATA_TYPE {
public:
    explicit ID_TYPE(int id) : m_id(id) {}
    void* ConstructDefault(void* value) const override
    {
        std::memset(value, 0, sizeof(int));
        return value;
    }
    void ConstructCopy(void* d, const void* s) const override { std::memcpy(d, s, sizeof(int)); }
    void ConstructFrom(void* d, const void* s) const override { std::memcpy(d, s, sizeof(int)); }
    void Destroy(void* value) const override { std::memset(value, 0, sizeof(int)); }
    // Argument order differs between the two families: the Construct functions take the
    // destination first, the Assign functions the source first.
    void Assign(const void* s, void* d) const override { std::memcpy(d, s, sizeof(int)); }
    void AssignFrom(const void* s, void* d) const override { std::memcpy(d, s, sizeof(int)); }
    // The int lies directly in the value's own storage, so the data address is the storage address
    // and Destroy has nothing to free.
    void* GetData(void* value) const override { return value; }
    const void* GetConstData(const void* value) const override { return value; }
    int GetTypeId() const override { return m_id; }
    bool IsMTSafe(const void*) const override { return true; }
    const char* GetTypeName() const override { return "id"; }
    void ToText(dsSTRING& out, const void*) const override { out = "id"; }

private:
    int m_id;
};

TEST(dsDATA_Compare, ReversedPairSwapsTheOrder)
{
    static const ID_TYPE left(30);
    static const ID_TYPE right(31);
    dsRegisterCompare(31, 30, &CompareLess);   // only the reversed pair
    dsDATA a;
    a.Reset(&left);
    dsDATA b;
    b.Reset(&right);
    // No entry exists for (30, 31), so Compare calls the (31, 30) entry with the operands
    // exchanged, gets 2 and must turn it into 1. The next line hits the registered pair directly
    // and keeps the 2.
    EXPECT_EQ(a.Compare(b), 1);
    EXPECT_EQ(b.Compare(a), 2);
    EXPECT_EQ(a.Compare(dsDATA()), -1);
    EXPECT_EQ(dsDATA().Compare(a), -1);
    EXPECT_EQ(a.Compare(dsMakeIntData(0)), -1);
}

TEST(dsDATA_Compare, ConversionFallbacks)
{
    struct ROW {
        dsDATA a;
        dsDATA b;
        int expected;
    };
    // Where text is involved the order is that of characters: 9 becomes "9", and "10" sorts before
    // it because '1' is less than '9'.
    const ROW rows[] = {
        {dsMakeIntData(1), dsMakeIntData(2), 2},
        {dsMakeIntData(1), dsDATA::FromFloat(0.5f), 1},   // int -> float
        {dsDATA::FromFloat(0.5f), dsMakeIntData(1), 2},   // int -> float on the right
        {Make<char>(-1), dsMakeIntData(-1), 0},           // char -> int
        {Make<char>(-1), Make<uint32_t>(1), 2},           // dword 1 -> char 1, signed order
        {dsDATA::FromBool(true), dsMakeIntData(1), -1},   // no conversion in mode 4
        {Make<char>(1), dsDATA::FromFloat(1.0f), -1},
        {dsDATA(dsSTRING("b")), dsDATA(dsSTRING("a")), 1},
        {dsDATA(dsSTRING("10")), dsMakeIntData(9), 2},   // int -> text, text order
        {dsMakeIntData(9), dsDATA(dsSTRING("10")), 1},
    };
    for (const ROW& row : rows)
        EXPECT_EQ(row.a.Compare(row.b), row.expected);
}

}   // namespace
