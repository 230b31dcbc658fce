#include "engine/ds/ds_catalogue.h"

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <strings.h>
#include <type_traits>
#include <utility>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"

namespace ds_data {

namespace {

// --- operands and results ----------------------------------------------------------
//
// Operator and compare arguments are value words; conversion arguments are
// value words (first conversion word) or plain values (second). The types
// below keep their plain value at the word's own address, so one function
// serves both words. Double, the one exception, has no conversions.

template <class T>
T ValueAt(const void* value)
{
    return *ScalarData<T>(value);
}

template <class T>
T& Out(void* destination)
{
    return *std::launder(static_cast<T*>(destination));
}

const dsSTRING& StringValue(const void* value) { return *std::launder(static_cast<const dsSTRING*>(value)); }
const dsSTRID& StrId(const void* value) { return *std::launder(static_cast<const dsSTRID*>(value)); }

// Writes `v` into `result` with the type of T; the result takes that type.
template <class T>
int Put(dsDATA* result, const T& v)
{
    result->AssignTyped(&dsDATA_TYPE_IMPL<T>::Instance(), &v);
    return 1;
}

template <class... Ts>
struct TYPE_LIST {
};

using INT_TYPES = TYPE_LIST<char, uint8_t, int16_t, uint16_t, int32_t, uint32_t>;

template <class T>
constexpr int Id = SCALAR_TRAITS<T>::typeId;

template <class T>
constexpr bool IsUnsignedInt = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t>;

// An integer widened: sign extension for the signed types (char included,
// whatever the platform's char), zero extension for the others.
template <class T>
int64_t Widen(T v)
{
    if constexpr (std::is_same_v<T, char>)
        return static_cast<signed char>(v);
    else
        return static_cast<int64_t>(v);
}

// Result type of the integer arithmetic and bitwise operators: the operands'
// type when equal; dword when either is dword or both are unsigned; else int.
template <class L, class R>
using INT_RESULT = std::conditional_t<std::is_same_v<L, R>, L,
                                      std::conditional_t<std::is_same_v<L, uint32_t> || std::is_same_v<R, uint32_t> ||
                                                             (IsUnsignedInt<L> && IsUnsignedInt<R>),
                                                         uint32_t, int32_t>>;

template <class T>
int ThreeWay(T a, T b)
{
    return a < b ? 2 : b < a ? 1 : 0;
}

// The six comparison operators on two plain values; a bool result.
template <int OP, class T>
int Comparison(T a, T b, dsDATA* result)
{
    static_assert(OP >= dsOP_EQ && OP <= dsOP_NE);
    if constexpr (OP == dsOP_EQ)
        return Put(result, a == b);
    else if constexpr (OP == dsOP_LT)
        return Put(result, a < b);
    else if constexpr (OP == dsOP_GT)
        return Put(result, a > b);
    else if constexpr (OP == dsOP_LE)
        return Put(result, a <= b);
    else if constexpr (OP == dsOP_GE)
        return Put(result, a >= b);
    else
        return Put(result, a != b);
}

// --- integer operators ---------------------------------------------------------------

// 32-bit arithmetic, unsigned when either side is dword, wrapping modulo 2^32
// (computed on unsigned words, so nothing overflows), then truncated to the
// result type. Division truncates toward zero and refuses a zero divisor and
// the one signed quotient that does not fit (int minimum by -1).
template <class L, class R, int OP>
int IntBinary(const void* left, const void* right, dsDATA* result)
{
    using RES = INT_RESULT<L, R>;
    constexpr bool useUnsigned = std::is_same_v<L, uint32_t> || std::is_same_v<R, uint32_t>;
    const int64_t a = Widen(ValueAt<L>(left));
    const int64_t b = Widen(ValueAt<R>(right));
    const uint32_t ua = static_cast<uint32_t>(a);
    const uint32_t ub = static_cast<uint32_t>(b);

    if constexpr (OP == dsOP_ADD) {
        return Put(result, static_cast<RES>(ua + ub));
    } else if constexpr (OP == dsOP_SUB) {
        return Put(result, static_cast<RES>(ua - ub));
    } else if constexpr (OP == dsOP_MUL) {
        return Put(result, static_cast<RES>(ua * ub));
    } else if constexpr (OP == dsOP_DIV) {
        if (ub == 0)
            return 0;
        if constexpr (useUnsigned) {
            return Put(result, static_cast<RES>(ua / ub));
        } else {
            if (a == INT32_MIN && b == -1)
                return 0;
            return Put(result, static_cast<RES>(static_cast<int32_t>(a) / static_cast<int32_t>(b)));
        }
    } else if constexpr (OP == dsOP_BIT_AND) {
        return Put(result, static_cast<RES>(ua & ub));
    } else if constexpr (OP == dsOP_BIT_OR) {
        return Put(result, static_cast<RES>(ua | ub));
    } else if constexpr (OP == dsOP_BIT_XOR) {
        return Put(result, static_cast<RES>(ua ^ ub));
    } else if constexpr (OP == dsOP_LOG_AND) {
        return Put(result, a != 0 && b != 0);
    } else if constexpr (OP == dsOP_LOG_OR) {
        return Put(result, a != 0 || b != 0);
    } else if constexpr (useUnsigned) {
        return Comparison<OP>(ua, ub, result);
    } else {
        return Comparison<OP>(a, b, result);
    }
}

template <class L, class R, int... OPS>
void RegisterIntPair(std::integer_sequence<int, OPS...>)
{
    (RegisterBinaryOpRaw(OPS, Id<L>, Id<R>, &IntBinary<L, R, OPS>), ...);
}

template <class L, class... Rs>
void RegisterIntRow(TYPE_LIST<Rs...>)
{
    (RegisterIntPair<L, Rs>(std::make_integer_sequence<int, dsOP_BINARY_USED>{}), ...);
}

// All fifteen operators for each of the 36 ordered pairs.
template <class... Ls>
void RegisterIntOperators(TYPE_LIST<Ls...>)
{
    (RegisterIntRow<Ls>(INT_TYPES{}), ...);
}

// --- bool and floating-point operators ------------------------------------------------

int BoolLogAnd(const void* l, const void* r, dsDATA* result)
{
    return Put(result, ValueAt<bool>(l) && ValueAt<bool>(r));
}
int BoolLogOr(const void* l, const void* r, dsDATA* result)
{
    return Put(result, ValueAt<bool>(l) || ValueAt<bool>(r));
}

// A comparison operator between two values of one type (bool, float,
// double); false orders below true, NaN compares as IEEE says.
template <class T, int OP>
int SameTypeComparison(const void* left, const void* right, dsDATA* result)
{
    return Comparison<OP>(ValueAt<T>(left), ValueAt<T>(right), result);
}

template <class T, int... OPS>
void RegisterSameTypeComparisons(std::integer_sequence<int, OPS...>)
{
    (RegisterBinaryOpRaw(dsOP_EQ + OPS, Id<T>, Id<T>, &SameTypeComparison<T, dsOP_EQ + OPS>), ...);
}

template <class T>
void RegisterSameTypeComparisons()
{
    RegisterSameTypeComparisons<T>(std::make_integer_sequence<int, dsOP_NE - dsOP_EQ + 1>{});
}

// float/double arithmetic: double when either side is (the float widened
// first), else float. Division by zero of either sign refuses.
template <class L, class R, int OP>
int FloatArithmetic(const void* left, const void* right, dsDATA* result)
{
    using RES = std::conditional_t<std::is_same_v<L, double> || std::is_same_v<R, double>, double, float>;
    const RES a = static_cast<RES>(ValueAt<L>(left));
    const RES b = static_cast<RES>(ValueAt<R>(right));
    if constexpr (OP == dsOP_ADD)
        return Put(result, static_cast<RES>(a + b));
    else if constexpr (OP == dsOP_SUB)
        return Put(result, static_cast<RES>(a - b));
    else if constexpr (OP == dsOP_MUL)
        return Put(result, static_cast<RES>(a * b));
    else {
        if (b == 0)
            return 0;
        return Put(result, static_cast<RES>(a / b));
    }
}

template <class L, class R>
void RegisterFloatArithmetic()
{
    RegisterBinaryOpRaw(dsOP_ADD, Id<L>, Id<R>, &FloatArithmetic<L, R, dsOP_ADD>);
    RegisterBinaryOpRaw(dsOP_SUB, Id<L>, Id<R>, &FloatArithmetic<L, R, dsOP_SUB>);
    RegisterBinaryOpRaw(dsOP_MUL, Id<L>, Id<R>, &FloatArithmetic<L, R, dsOP_MUL>);
    RegisterBinaryOpRaw(dsOP_DIV, Id<L>, Id<R>, &FloatArithmetic<L, R, dsOP_DIV>);
}

// --- string and string-id operators -----------------------------------------------------

std::atomic<int> g_stringOpLimit{dsSTRING_OP_LIMIT_DEFAULT};

int StringAdd(const void* left, const void* right, dsDATA* result)
{
    const int64_t length = int64_t(StringValue(left).Length()) + StringValue(right).Length();
    if (length > g_stringOpLimit.load(std::memory_order_relaxed))
        return dsOP_TOO_LONG;
    return Put(result, StringValue(left) + StringValue(right));
}

// strcmp order on unsigned bytes, up to the first terminator.
int StringOrder(const void* left, const void* right) { return StringValue(left).Compare(StringValue(right)); }

// "==" is length and bytes (one buffer needs no byte compare); the order
// operators stop at the first terminator.
template <int OP>
int StringComparison(const void* left, const void* right, dsDATA* result)
{
    if constexpr (OP == dsOP_EQ)
        return Put(result, StringValue(left).IsEqual(StringValue(right)));
    else if constexpr (OP == dsOP_NE)
        return Put(result, !StringValue(left).IsEqual(StringValue(right)));
    else
        return Comparison<OP>(StringOrder(left, right), 0, result);
}

int StrIdEqual(const void* left, const void* right, dsDATA* result) { return Put(result, StrId(left) == StrId(right)); }
int StrIdNotEqual(const void* left, const void* right, dsDATA* result)
{
    return Put(result, StrId(left) != StrId(right));
}

// --- unary operators -----------------------------------------------------------------------

// Two's complement on 32 bits, truncated to the operand's type (unsigned
// types wrap: byte 1 gives 255; int minimum gives itself).
template <class T>
int IntNegate(const void* value, dsDATA* result)
{
    return Put(result, static_cast<T>(0u - static_cast<uint32_t>(Widen(ValueAt<T>(value)))));
}

template <class T>
int IntLogNot(const void* value, dsDATA* result)
{
    return Put(result, static_cast<T>(ValueAt<T>(value) == 0 ? 1 : 0));
}

template <class... Ts>
void RegisterIntUnary(TYPE_LIST<Ts...>)
{
    (RegisterUnaryOpRaw(dsOP_NEGATE, Id<Ts>, &IntNegate<Ts>), ...);
    (RegisterUnaryOpRaw(dsOP_LOG_NOT, Id<Ts>, &IntLogNot<Ts>), ...);
}

// The sign flips, also for zero and NaN.
template <class T>
int FloatNegate(const void* value, dsDATA* result)
{
    return Put(result, static_cast<T>(-ValueAt<T>(value)));
}

int BoolLogNot(const void* value, dsDATA* result) { return Put(result, !ValueAt<bool>(value)); }

// --- three-way compares ---------------------------------------------------------------------

template <class T>
int IntCompare(const void* left, const void* right)
{
    return ThreeWay(Widen(ValueAt<T>(left)), Widen(ValueAt<T>(right)));
}

template <class... Ts>
void RegisterIntCompares(TYPE_LIST<Ts...>)
{
    (RegisterCompareRaw(Id<Ts>, Id<Ts>, &IntCompare<Ts>), ...);
}

int BoolCompare(const void* left, const void* right)
{
    return ThreeWay(static_cast<int>(ValueAt<bool>(left)), static_cast<int>(ValueAt<bool>(right)));
}

// 0 equal, 2 right greater, otherwise 1 (so NaN on either side gives 1).
template <class T>
int FloatCompare(const void* left, const void* right)
{
    const T a = ValueAt<T>(left);
    const T b = ValueAt<T>(right);
    return a == b ? 0 : b > a ? 2 : 1;
}

// 0 when equal as for "=="; else 2 when the left is less in strcmp order,
// otherwise 1 (texts that differ only after a terminator give 1).
int StringCompare(const void* left, const void* right)
{
    if (StringValue(left).IsEqual(StringValue(right)))
        return 0;
    return StringOrder(left, right) < 0 ? 2 : 1;
}

// By the address of the interned copy: consistent within one run only.
int StrIdCompare(const void* left, const void* right)
{
    const char* a = StrId(left).GetStr();
    const char* b = StrId(right).GetStr();
    return a == b ? 0 : std::less<const char*>()(a, b) ? 2 : 1;
}

// --- conversions ---------------------------------------------------------------------------

// Truncation to the target width after sign or zero extension.
template <class S, class D>
int ConvertInt(const void* source, void* destination)
{
    Out<D>(destination) = static_cast<D>(Widen(ValueAt<S>(source)));
    return 1;
}

template <class S, class... Ds>
void RegisterIntConversionRow(TYPE_LIST<Ds...>, uint32_t mask)
{
    auto one = [mask](int target, dsCONVERT_FUNC function) {
        if (target != Id<S>)
            RegisterConversionRaw(Id<S>, target, function, function, mask);
    };
    (one(Id<Ds>, &ConvertInt<S, Ds>), ...);
}

// Each integer type to each other one (30 pairs).
template <class... Ss>
void RegisterIntConversions(TYPE_LIST<Ss...>, uint32_t mask)
{
    (RegisterIntConversionRow<Ss>(INT_TYPES{}, mask), ...);
}

int IntToFloat(const void* source, void* destination)
{
    Out<float>(destination) = static_cast<float>(ValueAt<int32_t>(source));
    return 1;
}

// Truncation toward zero; NaN and values outside the int range give the int
// minimum (checked first: casting them is undefined).
int FloatToInt(const void* source, void* destination)
{
    const float f = ValueAt<float>(source);
    const bool inRange = f >= -2147483648.0f && f < 2147483648.0f;
    Out<int32_t>(destination) = inRange ? static_cast<int32_t>(f) : INT32_MIN;
    return 1;
}

int IntToBool(const void* source, void* destination)
{
    Out<bool>(destination) = ValueAt<int32_t>(source) != 0;
    return 1;
}

int BoolToInt(const void* source, void* destination)
{
    Out<int32_t>(destination) = ValueAt<bool>(source) ? 1 : 0;
    return 1;
}

int IntToString(const void* source, void* destination)
{
    Out<dsSTRING>(destination).Format("%i", ValueAt<int32_t>(source));
    return 1;
}

int FloatToString(const void* source, void* destination)
{
    Out<dsSTRING>(destination).Format("%f", static_cast<double>(ValueAt<float>(source)));
    return 1;
}

int BoolToString(const void* source, void* destination)
{
    Out<dsSTRING>(destination) = ValueAt<bool>(source) ? "true" : "false";
    return 1;
}

int NullToString(const void*, void* destination)
{
    Out<dsSTRING>(destination) = "null";
    return 1;
}

// White space, optional sign, then hexadecimal after "0x", octal after a
// leading 0, decimal otherwise, up to the first character that does not fit;
// fails when no digit is read. Values beyond the int range saturate.
int StringToInt(const void* source, void* destination)
{
    const char* text = StringValue(source).CStr();
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 0);
    if (end == text)
        return 0;
    const long long clamped = v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v;
    Out<int32_t>(destination) = static_cast<int32_t>(clamped);
    return 1;
}

// A double narrowed to float with the hardware's rounding, without the cast
// of an out-of-range value: what rounds beyond the largest float becomes
// infinity, and NaN stays NaN.
float NarrowToFloat(double d)
{
    constexpr double kLargest = FLT_MAX;
    constexpr double kOverflow = kLargest + 0x1p103;   // halfway to the next power of two
    if (d != d)
        return std::numeric_limits<float>::quiet_NaN();
    if (d >= kOverflow)
        return std::numeric_limits<float>::infinity();
    if (d <= -kOverflow)
        return -std::numeric_limits<float>::infinity();
    if (d > kLargest)
        return FLT_MAX;
    if (d < -kLargest)
        return -FLT_MAX;
    return static_cast<float>(d);
}

// The text's leading decimal number; text without one gives 0.0 and succeeds.
int StringToFloat(const void* source, void* destination)
{
    Out<float>(destination) = NarrowToFloat(std::strtod(StringValue(source).CStr(), nullptr));
    return 1;
}

// "true" in any case or exactly "1"; "false" in any case or exactly "0";
// anything else fails.
int StringToBool(const void* source, void* destination)
{
    const char* text = StringValue(source).CStr();
    if (strcasecmp(text, "true") == 0 || std::strcmp(text, "1") == 0) {
        Out<bool>(destination) = true;
        return 1;
    }
    if (strcasecmp(text, "false") == 0 || std::strcmp(text, "0") == 0) {
        Out<bool>(destination) = false;
        return 1;
    }
    return 0;
}

// The interned id of the text; the empty string gives the null id.
int StringToStrId(const void* source, void* destination)
{
    Out<dsSTRID>(destination) = dsSTRID(StringValue(source));
    return 1;
}

// A new string holding the id's text (empty for the null id).
int StrIdToString(const void* source, void* destination)
{
    Out<dsSTRING>(destination) = dsStrIdToString(StrId(source));
    return 1;
}

// A new shared handle holding a new empty list; the destination's old
// handle is released.
int NullToRefParamList(const void*, void* destination)
{
    Out<dsVECTOR_PARAM_LIST::REF>(destination) = dsVECTOR_PARAM_LIST::REF::Create();
    return 1;
}

// Mode masks (bit m: conversion mode m).
constexpr uint32_t kModesAll = 31;                  // 0-4
constexpr uint32_t kModesAssignExplicitCall = 13;   // 0, 2, 3
constexpr uint32_t kModesTypedReadExplicit = 6;     // 1, 2
constexpr uint32_t kModesExplicitExpression = 20;   // 2, 4
constexpr uint32_t kModesExplicit = 4;              // 2
constexpr uint32_t kModesCall = 8;                  // 3

void Conversion(int source, int target, dsCONVERT_FUNC function, uint32_t mask)
{
    RegisterConversionRaw(source, target, function, function, mask);
}

}   // namespace

void RegisterCatalogue()
{
    constexpr int B = dsTYPE_ID_BOOL;
    constexpr int F = dsTYPE_ID_FLOAT;
    constexpr int D = dsTYPE_ID_DOUBLE;
    constexpr int S = dsTYPE_ID_STRING;
    constexpr int I = dsTYPE_ID_STRID;

    // Binary operators.
    RegisterIntOperators(INT_TYPES{});

    RegisterBinaryOpRaw(dsOP_LOG_AND, B, B, &BoolLogAnd);
    RegisterBinaryOpRaw(dsOP_LOG_OR, B, B, &BoolLogOr);
    RegisterSameTypeComparisons<bool>();

    RegisterFloatArithmetic<float, float>();
    RegisterSameTypeComparisons<float>();
    RegisterFloatArithmetic<double, double>();
    RegisterSameTypeComparisons<double>();
    RegisterFloatArithmetic<float, double>();
    RegisterFloatArithmetic<double, float>();

    RegisterBinaryOpRaw(dsOP_ADD, S, S, &StringAdd);
    RegisterBinaryOpRaw(dsOP_EQ, S, S, &StringComparison<dsOP_EQ>);
    RegisterBinaryOpRaw(dsOP_LT, S, S, &StringComparison<dsOP_LT>);
    RegisterBinaryOpRaw(dsOP_GT, S, S, &StringComparison<dsOP_GT>);
    RegisterBinaryOpRaw(dsOP_LE, S, S, &StringComparison<dsOP_LE>);
    RegisterBinaryOpRaw(dsOP_GE, S, S, &StringComparison<dsOP_GE>);
    RegisterBinaryOpRaw(dsOP_NE, S, S, &StringComparison<dsOP_NE>);

    RegisterBinaryOpRaw(dsOP_EQ, I, I, &StrIdEqual);
    RegisterBinaryOpRaw(dsOP_NE, I, I, &StrIdNotEqual);

    // Unary operators.
    RegisterIntUnary(INT_TYPES{});
    RegisterUnaryOpRaw(dsOP_NEGATE, F, &FloatNegate<float>);
    RegisterUnaryOpRaw(dsOP_NEGATE, D, &FloatNegate<double>);
    RegisterUnaryOpRaw(dsOP_LOG_NOT, B, &BoolLogNot);

    // Three-way compares, each type with itself.
    RegisterIntCompares(INT_TYPES{});
    RegisterCompareRaw(B, B, &BoolCompare);
    RegisterCompareRaw(F, F, &FloatCompare<float>);
    RegisterCompareRaw(D, D, &FloatCompare<double>);
    RegisterCompareRaw(S, S, &StringCompare);
    RegisterCompareRaw(I, I, &StrIdCompare);

    // Conversions; nothing else converts, and conversions never chain.
    RegisterIntConversions(INT_TYPES{}, kModesAll);
    Conversion(dsTYPE_ID_INT, F, &IntToFloat, kModesAll);
    Conversion(F, dsTYPE_ID_INT, &FloatToInt, kModesExplicit);
    Conversion(dsTYPE_ID_INT, B, &IntToBool, kModesAssignExplicitCall);
    Conversion(B, dsTYPE_ID_INT, &BoolToInt, kModesTypedReadExplicit);
    Conversion(dsTYPE_ID_INT, S, &IntToString, kModesExplicitExpression);
    Conversion(F, S, &FloatToString, kModesExplicitExpression);
    Conversion(B, S, &BoolToString, kModesExplicitExpression);
    Conversion(dsTYPE_ID_NULL, S, &NullToString, kModesExplicitExpression);
    Conversion(S, dsTYPE_ID_INT, &StringToInt, kModesExplicit);
    Conversion(S, F, &StringToFloat, kModesExplicit);
    Conversion(S, B, &StringToBool, kModesExplicitExpression);
    Conversion(S, I, &StringToStrId, kModesAll);
    Conversion(I, S, &StrIdToString, kModesAll);
    Conversion(dsTYPE_ID_NULL, dsTYPE_ID_REF_PARAM_LIST, &NullToRefParamList, kModesCall);
}

}   // namespace ds_data

int dsGetStringOpLimit() { return ds_data::g_stringOpLimit.load(std::memory_order_relaxed); }

int dsSetStringOpLimit(int limit) { return ds_data::g_stringOpLimit.exchange(limit, std::memory_order_relaxed); }
