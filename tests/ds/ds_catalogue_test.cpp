/*
 * Checks the operator, compare and conversion functions that the data system registers per type.
 * Integer behaviour is compared with an independent model computed in 64 bits, and the other types
 * with rows written out by hand. Functions are reached either by direct lookup, called on raw
 * value words, or through dsDATA, which dispatches on the types it holds. An operator call returns
 * 1 when done, 0 when it refuses the operands and -1 when no operator exists for the types, while
 * a compare returns 0 for equal, 2 for less and 1 otherwise. Where a refusal is possible, the
 * result is often preloaded with a word of 77, so that a write to it shows.
 */
#include "engine/ds/ds_catalogue.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "tests/support/typed_data.h"

namespace {

// WORD and ResultValue copy the first bytes of a 64-bit number. Those are its low bytes only on a
// little-endian machine; elsewhere a 1-byte copy would pick up the top byte, usually zero, and the
// comparisons would mean nothing.
static_assert(std::endian::native == std::endian::little, "value words are built byte by byte below");

using tvxtest::Make;
using tvxtest::Read;

using tvxtest::Str;

// The type descriptor and the pointer given to AssignTyped must agree, since the pointer carries
// no type of its own.
dsDATA CatalogueId(const char* text)
{
    dsDATA d;
    const dsSTRID id(text);
    d.AssignTyped(&dsGetStrIdType(), &id);
    return d;
}

// A string of `text` with every '_' made a terminator inside the string.
dsDATA StrWithNul(const char* text)
{
    dsSTRING s(text);
    // "a_b" becomes the bytes 'a', 0, 'b'. StringOperators needs this to tell a compare over the
    // whole string from one that stops at the first terminator.
    for (int i = 0; i < s.Length(); ++i)
        if (s[i] == '_')
            *s.WritableAt(i) = 0;
    return dsDATA(s);
}

// The cast is unchecked, so the caller must know that `d` holds a string. The pointer should be
// used only while `d` is alive and unchanged, and text after an inner terminator is not seen
// through it.
const char* Text(const dsDATA& d) { return static_cast<const dsSTRING*>(d.GetConstData())->CStr(); }

// --- an independent model of the integer types --------------------------------------

struct INT_KIND {
    int id;
    // Must stay below 8: ValueOf shifts a 64-bit one by the width in bits, which is undefined for
    // a shift of 64.
    int bytes;
    bool isSigned;
    const char* name;
};

// The model knows exactly these six types. Bool is absent, so code that may meet a bool result has
// to handle it before calling KindOf.
const INT_KIND kIntKinds[] = {
    {dsTYPE_ID_CHAR, 1, true, "char"},  {dsTYPE_ID_BYTE, 1, false, "byte"}, {dsTYPE_ID_SHORT, 2, true, "short"},
    {dsTYPE_ID_WORD, 2, false, "word"}, {dsTYPE_ID_INT, 4, true, "int"},    {dsTYPE_ID_DWORD, 4, false, "dword"},
};

const INT_KIND& KindOf(int id)
{
    for (const INT_KIND& k : kIntKinds)
        if (k.id == id)
            return k;
    // ADD_FAILURE records the error without leaving the function, so a valid reference is still
    // needed. The first entry serves as a filler and the test is already marked as failed.
    ADD_FAILURE() << "no integer kind " << id;
    return kIntKinds[0];
}

// The value a kind gives the low bytes of `pattern`.
int64_t ValueOf(const INT_KIND& kind, uint64_t pattern)
{
    // Worked for char and pattern 0xFFFFFFFF: bits is 8, low is 255, its top bit is set, and 255 -
    // 256 gives -1. The same pattern in byte skips the subtraction and stays 255.
    const int bits = kind.bytes * 8;
    const uint64_t low = pattern & ((uint64_t(1) << bits) - 1);
    if (kind.isSigned && (low >> (bits - 1)))
        return static_cast<int64_t>(low) - (int64_t(1) << bits);
    return static_cast<int64_t>(low);
}

// A value word holding `value` in the kind's low bytes and junk above, so
// an operator that reads more than its type's bytes gets caught.
struct WORD {
    // Aligned and sized like a pointer-sized value word, so an operator may read its operand in
    // place as its own integer type.
    alignas(uintptr_t) unsigned char bytes[sizeof(uintptr_t)];
    WORD(const INT_KIND& kind, int64_t value)
    {
        std::memset(bytes, 0xA5, sizeof(bytes));
        // Going to unsigned gives the two's complement pattern, so -2 in a short puts FE FF in the
        // first two bytes and leaves 0xA5 in the rest.
        const uint64_t pattern = static_cast<uint64_t>(value);
        std::memcpy(bytes, &pattern, kind.bytes);
    }
};

// Result type of "add" to "bit xor", by (left, right), written out by hand.
int ExpectedResultId(int left, int right)
{
    constexpr int C = dsTYPE_ID_CHAR, B = dsTYPE_ID_BYTE, S = dsTYPE_ID_SHORT;
    constexpr int W = dsTYPE_ID_WORD, I = dsTYPE_ID_INT, D = dsTYPE_ID_DWORD;
    // Equal types keep their type, a pair with dword gives dword, byte with word also gives dword,
    // and the remaining pairs give int. Because the table is spelled out rather than computed, a
    // wrong rule in the catalogue cannot be copied into the model.
    static const int table[6][6] = {
        //        char byte short word int dword
        /* char  */ {C, I, I, I, I, D},
        /* byte  */ {I, B, I, D, I, D},
        /* short */ {I, I, S, I, I, D},
        /* word  */ {I, D, I, W, I, D},
        /* int   */ {I, I, I, I, I, D},
        /* dword */ {D, D, D, D, D, D},
    };
    // The ids of the six types must be consecutive, in the order of the rows, for this subtraction
    // to index the table.
    return table[left - C][right - C];
}

// When `done` is false the operator must return 0 and leave the result alone; the type id and
// value are then just zero fillers.
struct EXPECTED {
    bool done;
    int typeId;
    int64_t value;
};

// The integer operators computed on exact 64-bit values: the unsigned rules
// apply when either side is dword, the result wraps to 32 bits and then to
// the result type.
EXPECTED Reference(int op, const INT_KIND& l, int64_t a, const INT_KIND& r, int64_t b)
{
    const bool useUnsigned = l.id == dsTYPE_ID_DWORD || r.id == dsTYPE_ID_DWORD;
    // Taking the low 32 bits turns a negative operand into its unsigned reading: -1 becomes
    // 4294967295. Non-negative values stay as they are.
    const uint64_t ua = static_cast<uint32_t>(a);
    const uint64_t ub = static_cast<uint32_t>(b);
    const int resultId = ExpectedResultId(l.id, r.id);
    // Cuts the exact result down to the result type. For byte 200 + byte 100 the sum 300 is read
    // back in a byte as 44, while byte 200 + word 100 has a dword result and keeps 300.
    auto arithmetic = [&](uint64_t exact) {
        return EXPECTED{true, resultId, ValueOf(KindOf(resultId), exact & 0xFFFFFFFFu)};
    };
    auto truth = [](bool v) { return EXPECTED{true, dsTYPE_ID_BOOL, v ? 1 : 0}; };
    // One dword operand switches both sides to the unsigned reading. So char -1 equals the largest
    // dword, and is not less than dword 1.
    const int64_t x = useUnsigned ? static_cast<int64_t>(ua) : a;
    const int64_t y = useUnsigned ? static_cast<int64_t>(ub) : b;
    switch (op) {
    case dsOP_ADD: return arithmetic(static_cast<uint64_t>(x + y));
    case dsOP_SUB: return arithmetic(static_cast<uint64_t>(x - y));
    // Multiplied as unsigned because 4294967295 squared does not fit in int64_t, where overflow
    // would be undefined. Unsigned wrapping keeps the low 32 bits exact, and nothing above them is
    // used.
    case dsOP_MUL: return arithmetic(static_cast<uint64_t>(x) * static_cast<uint64_t>(y));
    case dsOP_DIV: {
        if (y == 0)
            return EXPECTED{false, 0, 0};
        const int64_t q = x / y;
        // Only INT32_MIN divided by -1 gets here, with a quotient of 2147483648. The test looks at
        // the 32-bit range and not at the result type, so short -32768 divided by -1 is not
        // refused: 32768 wraps back to -32768. Unsigned quotients above INT32_MAX are valid and
        // must pass.
        if (!useUnsigned && q > INT32_MAX)
            return EXPECTED{false, 0, 0};
        return arithmetic(static_cast<uint64_t>(q));
    }
    // The bitwise operators work on the sign- or zero-extended 32-bit patterns, and `arithmetic`
    // then cuts the outcome to the result type.
    case dsOP_BIT_AND: return arithmetic(ua & ub);
    case dsOP_BIT_OR: return arithmetic(ua | ub);
    case dsOP_BIT_XOR: return arithmetic(ua ^ ub);
    // The original values are enough here, since widening or reading as unsigned never turns a
    // nonzero value into zero.
    case dsOP_LOG_AND: return truth(a != 0 && b != 0);
    case dsOP_LOG_OR: return truth(a != 0 || b != 0);
    case dsOP_EQ: return truth(x == y);
    case dsOP_LT: return truth(x < y);
    case dsOP_GT: return truth(x > y);
    case dsOP_LE: return truth(x <= y);
    case dsOP_GE: return truth(x >= y);
    case dsOP_NE: return truth(x != y);
    }
    // An operator with no case above is modelled as refused, so one that returns 1 in the
    // catalogue shows up as a mismatch until the model learns it.
    return EXPECTED{false, 0, 0};
}

// Bit patterns cut to each type's width: zero, small values of both signs,
// the limits of every width, and a few odd ones.
const uint64_t kPatterns[] = {
    0,    1,    2,    3,      7,      100,    200,        0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFF9,
    0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0x12345678, 0x00010000,
};

// Reads an integer or bool result back as a number.
int64_t ResultValue(const dsDATA& result)
{
    const int id = result.GetType()->GetTypeId();
    // Handled first because KindOf has no entry for bool and would report a failure.
    if (id == dsTYPE_ID_BOOL)
        return Read<bool>(result) ? 1 : 0;
    const INT_KIND& kind = KindOf(id);
    // Starts at zero so the bytes that the copy leaves alone have a known value; ValueOf then uses
    // only the kind's own width.
    uint64_t pattern = 0;
    std::memcpy(&pattern, result.GetConstData(), kind.bytes);
    return ValueOf(kind, pattern);
}

// Every operator of every ordered pair of integer types against the model.
TEST(dsCatalogue, IntegerPairsMatchTheReference)
{
    int failures = 0;
    for (const INT_KIND& l : kIntKinds) {
        for (const INT_KIND& r : kIntKinds) {
            for (int op = 0; op < dsOP_BINARY_USED; ++op) {
                const dsBINARY_OP_FUNC function = dsGetBinaryOp(op, l.id, r.id);
                // A missing function ends the whole test here, because the loops below would
                // otherwise call through a null pointer.
                ASSERT_NE(function, nullptr) << l.name << " " << dsGetBinaryOpName(op) << " " << r.name;
                for (uint64_t pa : kPatterns) {
                    for (uint64_t pb : kPatterns) {
                        // Narrow types fold several patterns into one value: 0xFF, 0xFFFF and
                        // 0xFFFFFFFF are all -1 in a char. That repeats some operand pairs but
                        // loses no coverage.
                        const int64_t a = ValueOf(l, pa);
                        const int64_t b = ValueOf(r, pb);
                        const WORD left(l, a);
                        const WORD right(r, b);
                        // Made afresh for every call, so a refusal is judged against an untouched
                        // word of 77 and not against what an earlier call left behind.
                        dsDATA result = Make<uint16_t>(77);
                        const int code = function(left.bytes, right.bytes, &result);
                        const EXPECTED e = Reference(op, l, a, r, b);
                        // A done operation must match in code, type and value, with the type
                        // tested before the value is read. A refused one must return 0 and still
                        // hold the preloaded word.
                        const bool ok =
                            e.done ? code == 1 && result.GetType()->GetTypeId() == e.typeId &&
                                         ResultValue(result) == e.value
                                   : code == 0 && result.GetType() == &dsGetWordType() && Read<uint16_t>(result) == 77;
                        // The counter rises for every mismatch, but only the first 20 are printed,
                        // since one wrong rule can fail for hundreds of operand pairs. The check
                        // after the loops reports the full count.
                        if (!ok && ++failures <= 20) {
                            ADD_FAILURE() << l.name << " " << a << " " << dsGetBinaryOpName(op) << " " << r.name << " "
                                          << b << ": code " << code << " type " << result.GetType()->GetTypeName()
                                          << " value " << ResultValue(result) << "; expected "
                                          << (e.done ? "type id " : "refusal ") << e.typeId << " value " << e.value;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// The cases named in the issue, through the value-level dispatch.
TEST(dsCatalogue, IntegerOperatorExamples)
{
    struct ROW {
        const char* what;
        dsDATA left;
        dsDATA right;
        int op;
        int code;
        const dsDATA_TYPE* type;   // null: refused, result untouched
        int64_t value;
    };
    // Some rows by number: -7 div 2 gives -3 because division truncates toward zero. INT32_MIN div
    // dword 2 reads the left side as 2147483648, hence 0x40000000. Char 100 + char 100 is 200,
    // which as a char is 200 - 256 = -56.
    const ROW rows[] = {
        {"int 7 div 2", dsMakeIntData(7), dsMakeIntData(2), dsOP_DIV, 1, &dsGetIntType(), 3},
        {"int -7 div 2", dsMakeIntData(-7), dsMakeIntData(2), dsOP_DIV, 1, &dsGetIntType(), -3},
        {"dword 7 div char -1", Make<uint32_t>(7), Make<char>(-1), dsOP_DIV, 1, &dsGetDwordType(), 0},
        {"int 5 div 0", dsMakeIntData(5), dsMakeIntData(0), dsOP_DIV, 0, nullptr, 0},
        {"int min div int -1", dsMakeIntData(INT32_MIN), dsMakeIntData(-1), dsOP_DIV, 0, nullptr, 0},
        {"int min div short -1", dsMakeIntData(INT32_MIN), Make<int16_t>(-1), dsOP_DIV, 0, nullptr, 0},
        {"int min div char -1", dsMakeIntData(INT32_MIN), Make<char>(-1), dsOP_DIV, 0, nullptr, 0},
        {"int min div dword 2", dsMakeIntData(INT32_MIN), Make<uint32_t>(2), dsOP_DIV, 1, &dsGetDwordType(),
         0x40000000},
        {"short min div short -1 wraps", Make<int16_t>(INT16_MIN), Make<int16_t>(-1), dsOP_DIV, 1, &dsGetShortType(),
         INT16_MIN},
        {"int 6 bit and 0", dsMakeIntData(6), dsMakeIntData(0), dsOP_BIT_AND, 1, &dsGetIntType(), 0},
        {"int 6 bit or 0", dsMakeIntData(6), dsMakeIntData(0), dsOP_BIT_OR, 1, &dsGetIntType(), 6},
        {"byte 200 + byte 100", Make<uint8_t>(200), Make<uint8_t>(100), dsOP_ADD, 1, &dsGetByteType(), 44},
        {"byte 200 + word 100", Make<uint8_t>(200), Make<uint16_t>(100), dsOP_ADD, 1, &dsGetDwordType(), 300},
        {"char 100 + char 100", Make<char>(100), Make<char>(100), dsOP_ADD, 1, &dsGetCharType(), -56},
        {"int max + 1 wraps", dsMakeIntData(INT32_MAX), dsMakeIntData(1), dsOP_ADD, 1, &dsGetIntType(), INT32_MIN},
        {"short 3 log and int 0", Make<int16_t>(3), dsMakeIntData(0), dsOP_LOG_AND, 1, &dsGetBoolType(), 0},
        {"char -1 == dword max", Make<char>(-1), Make<uint32_t>(UINT32_MAX), dsOP_EQ, 1, &dsGetBoolType(), 1},
        {"char -1 < dword 1", Make<char>(-1), Make<uint32_t>(1), dsOP_LT, 1, &dsGetBoolType(), 0},
    };
    for (const ROW& row : rows) {
        dsDATA result = Make<uint16_t>(77);
        EXPECT_EQ(row.left.ApplyBinaryOp(row.op, row.right, result), row.code) << row.what;
        if (!row.type) {
            EXPECT_EQ(result.GetType(), &dsGetWordType()) << row.what;
            EXPECT_EQ(Read<uint16_t>(result), 77) << row.what;
            continue;
        }
        // Fatal, because ResultValue picks how many bytes to read from the type the result
        // carries.
        ASSERT_EQ(result.GetType(), row.type) << row.what;
        EXPECT_EQ(ResultValue(result), row.value) << row.what;
    }
}

// Which operators, compares and unary operators exist outside the integer
// pairs: bool, float, double, string and string id with themselves, and
// float with double in either order for the arithmetic only.
TEST(dsCatalogue, OperatorPresence)
{
    const int B = dsTYPE_ID_BOOL, F = dsTYPE_ID_FLOAT, D = dsTYPE_ID_DOUBLE;
    const int S = dsTYPE_ID_STRING, I = dsTYPE_ID_STRID, N = dsTYPE_ID_NULL;
    struct ROW {
        int left;
        int right;
        const char* ops;   // '1' where operator k (0-14) exists
    };
    // Position k in the string is operator number k. Strings therefore have "add" and the six
    // comparisons, bool has the two logical operators and the six comparisons, and string ids have
    // only equal and not equal.
    const ROW rows[] = {
        {B, B, "000000011111111"},
        {F, F, "111100000111111"},
        {D, D, "111100000111111"},
        {F, D, "111100000000000"},
        {D, F, "111100000000000"},
        {S, S, "100000000111111"},
        {I, I, "000000000100001"},
        {N, N, "000000000000000"},
        {B, dsTYPE_ID_INT, "000000000000000"},
        {dsTYPE_ID_INT, F, "000000000000000"},
        {S, I, "000000000000000"},
        {dsTYPE_ID_WSTRING, dsTYPE_ID_WSTRING, "000000000000000"},
    };
    for (const ROW& row : rows)
        for (int op = 0; op < dsOP_BINARY_SLOTS; ++op)
            EXPECT_EQ(dsGetBinaryOp(op, row.left, row.right) != nullptr, op < dsOP_BINARY_USED && row.ops[op] == '1')
                << row.left << " " << dsGetBinaryOpName(op) << " " << row.right;

    // Compares: each type of the catalogue with itself, null excepted.
    for (int a = 1; a <= dsTYPE_ID_STRID; ++a)
        for (int b = 1; b <= dsTYPE_ID_STRID; ++b)
            EXPECT_EQ(dsGetCompare(a, b) != nullptr, a == b && a != N) << a << " " << b;

    // Unary: "negate" for the integers and floats, "log not" for the
    // integers and bool.
    for (int id = 1; id <= dsTYPE_ID_STRID; ++id) {
        // Relies on the integer ids being one unbroken range from char to dword, as
        // ExpectedResultId does.
        const bool integer = id >= dsTYPE_ID_CHAR && id <= dsTYPE_ID_DWORD;
        EXPECT_EQ(dsGetUnaryOp(dsOP_NEGATE, id) != nullptr, integer || id == F || id == D) << id;
        EXPECT_EQ(dsGetUnaryOp(dsOP_LOG_NOT, id) != nullptr, integer || id == B) << id;
        // Slots from 2 upward have no unary operator for these types, so a lookup there must give
        // null.
        for (int op = 2; op < dsOP_UNARY_SLOTS; ++op)
            EXPECT_EQ(dsGetUnaryOp(op, id), nullptr) << id;
    }
}

TEST(dsCatalogue, BoolOperators)
{
    struct ROW {
        int op;
        const char* byPair;   // results for (f,f) (f,t) (t,f) (t,t)
    };
    const ROW rows[] = {
        {dsOP_LOG_AND, "0001"}, {dsOP_LOG_OR, "0111"}, {dsOP_EQ, "1001"}, {dsOP_LT, "0100"},
        {dsOP_GT, "0010"},      {dsOP_LE, "1101"},     {dsOP_GE, "1011"}, {dsOP_NE, "0110"},
    };
    for (const ROW& row : rows) {
        // The pair number holds both operands: i >= 2 is the left one and the lowest bit the right
        // one. So i = 1 is (false, true), the only pair for which "less" is true.
        for (int i = 0; i < 4; ++i) {
            dsDATA result;
            ASSERT_EQ(dsDATA::FromBool(i >= 2).ApplyBinaryOp(row.op, dsDATA::FromBool(i & 1), result), 1);
            ASSERT_EQ(result.GetType(), &dsGetBoolType());
            EXPECT_EQ(Read<bool>(result), row.byPair[i] == '1') << dsGetBinaryOpName(row.op) << " " << i;
        }
    }
    EXPECT_EQ(dsDATA::FromBool(false).Compare(dsDATA::FromBool(true)), 2);
    EXPECT_EQ(dsDATA::FromBool(true).Compare(dsDATA::FromBool(false)), 1);
    EXPECT_EQ(dsDATA::FromBool(true).Compare(dsDATA::FromBool(true)), 0);
    dsDATA result;
    EXPECT_EQ(dsDATA::FromBool(true).ApplyBinaryOp(dsOP_ADD, dsDATA::FromBool(true), result), -1);
}

template <class T>
void CheckNaNComparisons()
{
    const T nan = std::numeric_limits<T>::quiet_NaN();
    // Pairs NaN with itself and with an ordinary number, because a shortcut that treats equal bits
    // as equal values would be wrong only for the first.
    const dsDATA values[] = {Make<T>(nan), Make<T>(T(1))};
    for (const dsDATA& other : values) {
        // Walks the comparisons by number, which needs dsOP_EQ to dsOP_NE to be consecutive.
        // Against NaN only "not equal" holds, whichever side the NaN is on.
        for (int op = dsOP_EQ; op <= dsOP_NE; ++op) {
            dsDATA result;
            ASSERT_EQ(Make<T>(nan).ApplyBinaryOp(op, other, result), 1);
            EXPECT_EQ(Read<bool>(result), op == dsOP_NE) << dsGetBinaryOpName(op);
            ASSERT_EQ(other.ApplyBinaryOp(op, Make<T>(nan), result), 1);
            EXPECT_EQ(Read<bool>(result), op == dsOP_NE) << dsGetBinaryOpName(op);
        }
        // Swapping the operands does not swap the answer here: with a NaN involved, 1 means
        // neither equal nor less. Code that sorts by Compare cannot assume 1 one way implies 2 the
        // other way.
        EXPECT_EQ(Make<T>(nan).Compare(other), 1);
        EXPECT_EQ(other.Compare(Make<T>(nan)), 1);
    }
    EXPECT_EQ(Make<T>(T(1)).Compare(Make<T>(T(2))), 2);
    EXPECT_EQ(Make<T>(T(2)).Compare(Make<T>(T(1))), 1);
    // Positive and negative zero have different bits but equal values, so a bytewise compare would
    // fail this.
    EXPECT_EQ(Make<T>(T(0)).Compare(Make<T>(-T(0))), 0);
}

TEST(dsCatalogue, FloatingPointOperators)
{
    CheckNaNComparisons<float>();
    CheckNaNComparisons<double>();

    struct ROW {
        const char* what;
        dsDATA left;
        dsDATA right;
        int op;
        int code;
        const dsDATA_TYPE* type;   // null: untouched
        double value;
    };
    // 16777216 is 2 to the 24th, where floats are 2 apart. Adding 1 in float would round back to
    // 16777216, so the expected 16777217 proves that the float operand is widened before the sum.
    // Negative zero is refused as a divisor just like positive zero.
    const ROW rows[] = {
        {"float 1 div 0", dsDATA::FromFloat(1.0f), dsDATA::FromFloat(0.0f), dsOP_DIV, 0, nullptr, 0},
        {"float 1 div -0", dsDATA::FromFloat(1.0f), dsDATA::FromFloat(-0.0f), dsOP_DIV, 0, nullptr, 0},
        {"double 1 div float -0", Make<double>(1.0), dsDATA::FromFloat(-0.0f), dsOP_DIV, 0, nullptr, 0},
        {"double 1 div double 0", Make<double>(1.0), Make<double>(0.0), dsOP_DIV, 0, nullptr, 0},
        {"float 7 div 2", dsDATA::FromFloat(7.0f), dsDATA::FromFloat(2.0f), dsOP_DIV, 1, &dsGetFloatType(), 3.5},
        {"float 1.5 * double 2", dsDATA::FromFloat(1.5f), Make<double>(2.0), dsOP_MUL, 1, &dsGetDoubleType(), 3.0},
        {"double 0.25 - float 1.5", Make<double>(0.25), dsDATA::FromFloat(1.5f), dsOP_SUB, 1, &dsGetDoubleType(),
         -1.25},
        {"double 5 - double 7.5", Make<double>(5.0), Make<double>(7.5), dsOP_SUB, 1, &dsGetDoubleType(), -2.5},
        {"float + double widens first", dsDATA::FromFloat(16777216.0f), Make<double>(1.0), dsOP_ADD, 1,
         &dsGetDoubleType(), 16777217.0},
        {"float < double: no mixed comparison", dsDATA::FromFloat(1.5f), Make<double>(2.0), dsOP_LT, -1, nullptr, 0},
        {"double >= double", Make<double>(5.0), Make<double>(5.0), dsOP_GE, 1, &dsGetBoolType(), 1},
    };
    for (const ROW& row : rows) {
        dsDATA result = Make<uint16_t>(77);
        EXPECT_EQ(row.left.ApplyBinaryOp(row.op, row.right, result), row.code) << row.what;
        if (!row.type) {
            EXPECT_EQ(result.GetType(), &dsGetWordType()) << row.what;
            continue;
        }
        ASSERT_EQ(result.GetType(), row.type) << row.what;
        // Exact equality is fine because the expected numbers, such as 3.5 and -1.25, have exact
        // float and double forms.
        if (row.type == &dsGetFloatType())
            EXPECT_EQ(Read<float>(result), row.value) << row.what;
        else if (row.type == &dsGetDoubleType())
            EXPECT_EQ(Read<double>(result), row.value) << row.what;
        else
            EXPECT_EQ(Read<bool>(result), row.value != 0) << row.what;
    }
}

TEST(dsCatalogue, UnaryOperators)
{
    // "negate" of 1 and of the type's minimum, by two's complement in the
    // operand's width; "log not" gives the operand's type.
    for (const INT_KIND& kind : kIntKinds) {
        // For char this is -128 and for int INT32_MIN. Unsigned types use 0, which merely repeats
        // another sample.
        const int64_t minimum = kind.isSigned ? -(int64_t(1) << (kind.bytes * 8 - 1)) : 0;
        const int64_t samples[] = {1, 0, minimum, 5};
        for (int64_t v : samples) {
            const WORD word(kind, v);
            dsDATA result;
            ASSERT_EQ(dsGetUnaryOp(dsOP_NEGATE, kind.id)(word.bytes, &result), 1);
            ASSERT_EQ(result.GetType()->GetTypeId(), kind.id);
            // The minimum of a signed type negates to itself: for char, 128 cut to 8 bits reads as
            // -128. Byte 1 gives 255 in the same way.
            EXPECT_EQ(ResultValue(result), ValueOf(kind, static_cast<uint64_t>(-v))) << kind.name << " " << v;
            ASSERT_EQ(dsGetUnaryOp(dsOP_LOG_NOT, kind.id)(word.bytes, &result), 1);
            ASSERT_EQ(result.GetType()->GetTypeId(), kind.id);
            // The answer is the number 1 or 0 in the operand's own type, not a bool as with the
            // binary logical operators.
            EXPECT_EQ(ResultValue(result), v == 0 ? 1 : 0) << kind.name << " " << v;
        }
    }
    dsDATA r;
    EXPECT_EQ(dsGetByteType().UnaryOp(dsOP_NEGATE, Make<uint8_t>(1).Word(), &r), 1);
    EXPECT_EQ(Read<uint8_t>(r), 255);

    EXPECT_EQ(dsGetFloatType().UnaryOp(dsOP_NEGATE, dsDATA::FromFloat(0.0f).Word(), &r), 1);
    // The sign bit is tested because -0 == 0 is true. Computing 0 - x instead of flipping the sign
    // would yield +0 and pass an equality check.
    EXPECT_TRUE(std::signbit(Read<float>(r)));
    EXPECT_EQ(
        dsGetFloatType().UnaryOp(dsOP_NEGATE, dsDATA::FromFloat(std::numeric_limits<float>::quiet_NaN()).Word(), &r),
        1);
    EXPECT_TRUE(std::isnan(Read<float>(r)));
    // Negation must flip the sign of a NaN as well; no comparison could show this, as NaN is
    // unequal to itself.
    EXPECT_TRUE(std::signbit(Read<float>(r)));
    dsDATA d = Make<double>(2.0);
    EXPECT_EQ(dsGetDoubleType().UnaryOp(dsOP_NEGATE, d.Word(), &r), 1);
    ASSERT_EQ(r.GetType(), &dsGetDoubleType());
    EXPECT_EQ(Read<double>(r), -2.0);

    EXPECT_EQ(dsGetBoolType().UnaryOp(dsOP_LOG_NOT, dsDATA::FromBool(false).Word(), &r), 1);
    ASSERT_EQ(r.GetType(), &dsGetBoolType());
    EXPECT_TRUE(Read<bool>(r));
}

TEST(dsCatalogue, IntegerCompares)
{
    struct ROW {
        dsDATA a;
        dsDATA b;
        int expected;
    };
    // Values near the limits expose a wrong signedness: byte 255 read as signed would be -1 and
    // come out less than 1, and char -1 read as unsigned would come out greater.
    const ROW rows[] = {
        {Make<char>(-1), Make<char>(1), 2},
        {Make<uint8_t>(255), Make<uint8_t>(1), 1},
        {Make<int16_t>(-300), Make<int16_t>(-300), 0},
        {Make<uint16_t>(0xFFFF), Make<uint16_t>(0), 1},
        {dsMakeIntData(INT32_MIN), dsMakeIntData(INT32_MAX), 2},
        {Make<uint32_t>(UINT32_MAX), Make<uint32_t>(1), 1},
    };
    for (const ROW& row : rows)
        EXPECT_EQ(row.a.GetType()->Compare(row.a.Word(), row.b.Word(), row.b.GetType()), row.expected)
            << row.a.GetType()->GetTypeName();
}

TEST(dsCatalogue, StringOperators)
{
    dsDATA r;
    ASSERT_EQ(Str("ab").ApplyBinaryOp(dsOP_ADD, Str("cd"), r), 1);
    ASSERT_EQ(r.GetType(), &dsGetStringType());
    EXPECT_STREQ(Text(r), "abcd");

    struct ROW {
        dsDATA a;
        dsDATA b;
        const char* ops;   // "==", "<", ">", "<=", ">=", "!="
        int compare;
    };
    // Byte 0xE9 is 233 and sorts after 'a' (97); as a signed char it would be -23 and sort before
    // it. In the last row equality looks past the inner terminator and sees 'b' and 'c' differ,
    // while the order sees "a" on both sides. Hence neither "<" nor ">" holds, both "<=" and ">="
    // do, and Compare gives 1.
    const ROW rows[] = {
        {Str("abc"), Str("abd"), "010101", 2},
        {Str("b"), Str("a"), "001011", 1},
        {Str("abc"), Str("abc"), "100110", 0},
        {Str("\xE9"), Str("a"), "001011", 1},   // unsigned bytes
        {Str("ab"), Str("abc"), "010101", 2},
        {StrWithNul("a_b"), StrWithNul("a_c"), "000111", 1},   // order stops at the terminator
    };
    for (const ROW& row : rows) {
        for (int op = dsOP_EQ; op <= dsOP_NE; ++op) {
            ASSERT_EQ(row.a.ApplyBinaryOp(op, row.b, r), 1);
            ASSERT_EQ(r.GetType(), &dsGetBoolType());
            // The flags start at dsOP_EQ, so that operator maps to character 0 and dsOP_NE to
            // character 5.
            EXPECT_EQ(Read<bool>(r), row.ops[op - dsOP_EQ] == '1') << Text(row.a) << " " << dsGetBinaryOpName(op);
        }
        EXPECT_EQ(row.a.Compare(row.b), row.compare) << Text(row.a);
    }
    // The same object on both sides, which takes any path that notices identical operands.
    const dsDATA same = Str("same");
    EXPECT_EQ(same.Compare(same), 0);
    EXPECT_EQ(Str("a").ApplyBinaryOp(dsOP_SUB, Str("a"), r), -1);
}

TEST(dsCatalogue, StringIdOperators)
{
    dsDATA r;
    // The two ids are built separately from the same text, so equality must come from the text and
    // not from sharing one object.
    ASSERT_EQ(CatalogueId("alpha").ApplyBinaryOp(dsOP_EQ, CatalogueId("alpha"), r), 1);
    EXPECT_TRUE(Read<bool>(r));
    ASSERT_EQ(CatalogueId("alpha").ApplyBinaryOp(dsOP_NE, CatalogueId("beta"), r), 1);
    EXPECT_TRUE(Read<bool>(r));
    EXPECT_EQ(CatalogueId("alpha").ApplyBinaryOp(dsOP_LT, CatalogueId("beta"), r), -1);

    // An order by identity: consistent and antisymmetric.
    const int ab = CatalogueId("alpha").Compare(CatalogueId("beta"));
    // Which id comes first is deliberately left open. The next check only asks that swapping the
    // operands swaps the answer: 3 - ab turns 1 into 2 and 2 into 1.
    EXPECT_TRUE(ab == 1 || ab == 2);
    EXPECT_EQ(CatalogueId("beta").Compare(CatalogueId("alpha")), 3 - ab);
    EXPECT_EQ(CatalogueId("alpha").Compare(CatalogueId("alpha")), 0);
}

// The complete conversion catalogue between the data system's own types:
// the mode mask of every pair, and no entry anywhere else.
TEST(dsCatalogue, ConversionMasks)
{
    const int N = dsTYPE_ID_NULL, I = dsTYPE_ID_INT, B = dsTYPE_ID_BOOL, F = dsTYPE_ID_FLOAT;
    const int S = dsTYPE_ID_STRING, T = dsTYPE_ID_STRID, R = dsTYPE_ID_REF_PARAM_LIST;
    auto expected = [&](int from, int to) -> uint32_t {
        const bool fromInt = from >= dsTYPE_ID_CHAR && from <= dsTYPE_ID_DWORD;
        const bool toInt = to >= dsTYPE_ID_CHAR && to <= dsTYPE_ID_DWORD;
        if (fromInt && toInt)
            return from != to ? 31 : 0;
        struct PAIR {
            int from, to;
            uint32_t mask;
        };
        // Bit k of a mask stands for conversion mode k, and five modes exist, so 31 is all of
        // them. 13 is modes 0, 2 and 3, 6 is modes 1 and 2, 20 is modes 2 and 4, 4 is mode 2 alone
        // and 8 is mode 3 alone.
        const PAIR pairs[] = {
            {I, F, 31}, {F, I, 4}, {I, B, 13}, {B, I, 6},  {I, S, 20}, {F, S, 20}, {B, S, 20},
            {N, S, 20}, {S, I, 4}, {S, F, 4},  {S, B, 20}, {S, T, 31}, {T, S, 31}, {N, R, 8},
        };
        for (const PAIR& p : pairs)
            if (p.from == from && p.to == to)
                return p.mask;
        return 0;
    };
    const int ids[] = {N, 2, 3, 4, 5, I, 7, B, F, dsTYPE_ID_DOUBLE, S, T, dsTYPE_ID_WSTRING, dsTYPE_ID_PARAM_LIST, R};
    for (int from : ids) {
        for (int to : ids) {
            uint32_t mask = 0;
            // Asks for mode numbers beyond the five in use too; a function found there sets a high
            // bit and breaks the match with the expected mask.
            for (int mode = 0; mode < 32; ++mode) {
                const dsCONVERT_FUNC value = dsGetConversion(from, to, mode);
                // The two lookups must agree on the very same function, or on null, for every pair
                // and mode.
                EXPECT_EQ(value, dsGetConversionAlt(from, to, mode));
                if (value)
                    mask |= 1u << mode;
            }
            EXPECT_EQ(mask, expected(from, to)) << from << " -> " << to;
        }
    }
}

// Integer to integer: truncation after sign or zero extension, junk above
// the source's bytes ignored.
TEST(dsCatalogue, IntegerConversionsMatchTheReference)
{
    for (const INT_KIND& from : kIntKinds) {
        for (const INT_KIND& to : kIntKinds) {
            if (from.id == to.id)
                continue;
            const dsCONVERT_FUNC convert = dsGetConversion(from.id, to.id, dsCONV_ASSIGN);
            ASSERT_NE(convert, nullptr);
            for (uint64_t p : kPatterns) {
                const int64_t v = ValueOf(from, p);
                const WORD source(from, v);
                // Wide enough for the largest target. Only the target's own low bytes are compared
                // below, so what a conversion leaves above them is not judged.
                uint64_t destination = 0;
                ASSERT_EQ(convert(source.bytes, &destination), 1);
                // Widening char -1 to word gives 65535, since the sign is extended before the cut;
                // narrowing int 0x12345678 to byte keeps 0x78, which is 120.
                EXPECT_EQ(ValueOf(to, destination), ValueOf(to, static_cast<uint64_t>(v)))
                    << from.name << " " << v << " -> " << to.name;
            }
        }
    }
}

TEST(dsCatalogue, NumberConversions)
{
    struct ROW {
        float in;
        int out;
    };
    // Fractions are dropped toward zero. 2147483520 is the largest float below 2 to the 31st and
    // still converts; 2147483648 is already out of range. Values out of range, infinities and NaN
    // all give INT32_MIN and still count as a successful conversion.
    const ROW rows[] = {
        {3.9f, 3},
        {-3.9f, -3},
        {-0.5f, 0},
        {2147483520.0f, 2147483520},
        {-2147483648.0f, INT32_MIN},
        {2147483648.0f, INT32_MIN},
        {-3e9f, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MIN},
        {-std::numeric_limits<float>::infinity(), INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), INT32_MIN},
    };
    for (const ROW& row : rows) {
        dsDATA f = dsDATA::FromFloat(row.in);
        ASSERT_TRUE(f.ConvertTo(&dsGetIntType(), dsCONV_EXPLICIT)) << row.in;
        EXPECT_EQ(Read<int>(f), row.out) << row.in;
    }
    dsDATA f = dsDATA::FromFloat(3.9f);
    EXPECT_FALSE(f.ConvertTo(&dsGetIntType(), dsCONV_EXPRESSION));
    // A refused conversion leaves the data with its old type, which is also what lets `three` and
    // `yes` below be tried again in another mode.
    EXPECT_EQ(f.GetType(), &dsGetFloatType());

    // 16777217 lies halfway between the floats 16777216 and 16777218, and rounding to even picks
    // the lower one.
    dsDATA i = dsMakeIntData(16777217);
    ASSERT_TRUE(i.ConvertTo(&dsGetFloatType(), dsCONV_ASSIGN));
    EXPECT_EQ(Read<float>(i), 16777216.0f);   // nearest float

    dsDATA three = dsMakeIntData(3);
    EXPECT_FALSE(three.ConvertTo(&dsGetBoolType(), dsCONV_TYPED_READ));
    ASSERT_TRUE(three.ConvertTo(&dsGetBoolType(), dsCONV_ASSIGN));
    EXPECT_TRUE(Read<bool>(three));
    dsDATA yes = dsDATA::FromBool(true);
    EXPECT_FALSE(yes.ConvertTo(&dsGetIntType(), dsCONV_ASSIGN));
    ASSERT_TRUE(yes.ConvertTo(&dsGetIntType(), dsCONV_TYPED_READ));
    EXPECT_EQ(Read<int>(yes), 1);
}

TEST(dsCatalogue, ToTextConversions)
{
    dsDATA null;
    // Gives the data the null type explicitly, so the conversion is looked up from null; a dsDATA
    // that was only default-constructed is empty instead.
    null.Reset(&dsGetNullType());
    struct ROW {
        dsDATA value;
        const char* text;
    };
    const ROW rows[] = {
        {dsMakeIntData(-42), "-42"},
        {dsMakeIntData(INT32_MIN), "-2147483648"},
        {dsDATA::FromFloat(2.5f), "2.500000"},
        {dsDATA::FromFloat(-0.1f), "-0.100000"},
        {dsDATA::FromBool(true), "true"},
        {dsDATA::FromBool(false), "false"},
        {null, "null"},
        {CatalogueId("some.name"), "some.name"},
        {CatalogueId(""), ""},
    };
    for (const ROW& row : rows) {
        // ConvertTo works in place, so each row is copied before it is converted.
        dsDATA v = row.value;
        ASSERT_TRUE(v.ConvertTo(&dsGetStringType(), dsCONV_EXPLICIT)) << row.text;
        EXPECT_STREQ(Text(v), row.text);
    }
}

TEST(dsCatalogue, FromTextConversions)
{
    struct INT_ROW {
        const char* text;
        bool ok;
        int value;
    };
    // The prefix picks the base: "0x1F" is 31 and "012" is octal, 8 + 2 = 10. "08" stops at the 8,
    // which is no octal digit, and yields 0. Trailing text is ignored, a value too large is held
    // at INT32_MAX, and text without a digit right after the optional sign fails.
    const INT_ROW ints[] = {
        {" 0x1F", true, 31},  {"08", true, 0},   {"012", true, 10},
        {"-0x10", true, -16}, {"+7z", true, 7},  {"abc", false, 0},
        {"", false, 0},       {"- 1", false, 0}, {"99999999999", true, INT32_MAX},
    };
    for (const INT_ROW& row : ints) {
        dsDATA v = Str(row.text);
        EXPECT_EQ(v.ConvertTo(&dsGetIntType(), dsCONV_EXPLICIT), row.ok) << row.text;
        if (row.ok) {
            EXPECT_EQ(Read<int>(v), row.value) << row.text;
        } else {
            ASSERT_EQ(v.GetType(), &dsGetStringType());
            EXPECT_STREQ(Text(v), row.text);   // unchanged
        }
    }

    struct BOOL_ROW {
        const char* text;
        bool ok;
        bool value;
    };
    // Bool text must match as a whole, ignoring case. Unlike the integer parse, it accepts neither
    // a leading space nor trailing characters, so " 1" and "10" fail.
    const BOOL_ROW bools[] = {
        {"TRUE", true, true},  {"False", true, false}, {"1", true, true},    {"0", true, false},
        {"yes", false, false}, {" 1", false, false},   {"10", false, false}, {"", false, false},
    };
    for (const BOOL_ROW& row : bools) {
        // Preset to the opposite of the row's value: a success has to write it, and a failure has
        // to leave it alone.
        bool out = !row.value;
        EXPECT_EQ(Str(row.text).GetBool(out, dsCONV_EXPRESSION), row.ok) << row.text;
        EXPECT_EQ(out, row.ok ? row.value : !row.value) << row.text;   // untouched on failure
    }

    struct FLOAT_ROW {
        const char* text;
        float value;
    };
    // Text without a number succeeds with 0, whereas the integer conversion fails on it. 1e39 fits
    // a double but not a float and becomes infinity, while 3.4028235e38 rounds to the largest
    // float and stays finite.
    const FLOAT_ROW floats[] = {
        {"2.5x", 2.5f},
        {"abc", 0.0f},
        {" -1e2", -100.0f},
        {"1e39", std::numeric_limits<float>::infinity()},
        {"-1e300", -std::numeric_limits<float>::infinity()},
        {"3.4028235e38", std::numeric_limits<float>::max()},
    };
    for (const FLOAT_ROW& row : floats) {
        dsDATA v = Str(row.text);
        ASSERT_TRUE(v.ConvertTo(&dsGetFloatType(), dsCONV_EXPLICIT)) << row.text;
        EXPECT_EQ(Read<float>(v), row.value) << row.text;
    }
    // Kept out of the table because its EXPECT_EQ can never match a NaN.
    dsDATA nan = Str("nan");
    ASSERT_TRUE(nan.ConvertTo(&dsGetFloatType(), dsCONV_EXPLICIT));
    EXPECT_TRUE(std::isnan(Read<float>(nan)));

    // Text to string id in every mode; the empty text gives the null id.
    for (int mode = 0; mode < 5; ++mode) {
        dsDATA v = Str("catalogue.key");
        ASSERT_TRUE(v.ConvertTo(&dsGetStrIdType(), mode));
        EXPECT_EQ(Read<dsSTRID>(v), dsSTRID("catalogue.key"));
    }
    dsDATA empty = Str("");
    ASSERT_TRUE(empty.ConvertTo(&dsGetStrIdType(), dsCONV_ASSIGN));
    EXPECT_FALSE(Read<dsSTRID>(empty).IsValid());
}

// Null becomes a handle to a new empty list, in call mode only.
TEST(dsCatalogue, NullToSharedParamList)
{
    using LIST_REF = dsVECTOR_PARAM_LIST::REF;
    dsDATA null;
    null.Reset(&dsGetNullType());
    for (int mode = 0; mode < 5; ++mode) {
        dsDATA v = null;
        EXPECT_EQ(v.ConvertTo(&dsGetRefParamListType(), mode), mode == dsCONV_CALL) << mode;
    }

    // Two conversions of the same null value must make two lists; a shared empty list would let
    // entries added through one handle appear in the other.
    dsDATA a = null;
    dsDATA b = null;
    ASSERT_TRUE(a.ConvertTo(&dsGetRefParamListType(), dsCONV_CALL));
    ASSERT_TRUE(b.ConvertTo(&dsGetRefParamListType(), dsCONV_CALL));
    const LIST_REF& ha = *static_cast<const LIST_REF*>(a.GetConstData());
    ASSERT_NE(ha.Get(), nullptr);
    EXPECT_EQ(ha->Count(), 0);
    // The handle in `a` is the sole holder, so the conversion must not keep a reference of its
    // own.
    EXPECT_EQ(ha.GetRefCount(), 1);
    EXPECT_EQ(ha.GetMode(), dsREF_OWNED);
    EXPECT_FALSE(ha.SharesWith(*static_cast<const LIST_REF*>(b.GetConstData())));

    // A handle that shares a list moves to a new one; the other holder keeps
    // the old list with its entries.
    LIST_REF kept = LIST_REF::Create();
    kept->AddInt(dsSTRID("n"), 1);
    // From here `kept` and `target` hold one list, so the conversion below writes over a live
    // handle and not over blank storage.
    LIST_REF target(kept);
    const dsCONVERT_FUNC convert = dsGetConversion(dsTYPE_ID_NULL, dsTYPE_ID_REF_PARAM_LIST, dsCONV_CALL);
    ASSERT_NE(convert, nullptr);
    ASSERT_EQ(convert(null.Word(), &target), 1);
    EXPECT_FALSE(target.SharesWith(kept));
    EXPECT_EQ(target->Count(), 0);
    // Back to one holder: the conversion must release the handle it replaces. Overwriting it
    // without a release would leave this count too high and the list would never be freed.
    EXPECT_EQ(kept.GetRefCount(), 1);
    EXPECT_EQ(kept->Count(), 1);
}

// No chaining: char reaches int but not float, so char + float has nothing.
TEST(dsCatalogue, ConversionsDoNotChain)
{
    dsDATA result;
    // Char to int and int to float both exist, yet the dispatch must not combine them. It returns
    // -1, which differs from the 0 of a refused operand, and leaves the result empty.
    EXPECT_EQ(Make<char>(1).ApplyBinaryOp(dsOP_ADD, dsDATA::FromFloat(1.0f), result), -1);
    EXPECT_TRUE(result.IsEmpty());
    dsDATA c = Make<char>(1);
    EXPECT_FALSE(c.ConvertTo(&dsGetFloatType(), dsCONV_EXPLICIT));
    EXPECT_FALSE(c.ConvertTo(&dsGetStringType(), dsCONV_EXPLICIT));
    dsDATA d = Make<double>(1.0);
    // Float and double mix in arithmetic, but that is a property of those operators; there is no
    // conversion from double to float, even in explicit mode.
    EXPECT_FALSE(d.ConvertTo(&dsGetFloatType(), dsCONV_EXPLICIT));
    EXPECT_FALSE(d.ConvertTo(&dsGetStringType(), dsCONV_EXPLICIT));
}

}   // namespace
