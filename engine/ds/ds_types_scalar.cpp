#include "ds/ds_types_scalar.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "ds/ds_optable.h"
#include "os/os_heap.h"

namespace ds_data {

namespace {

// --- value words -----------------------------------------------------------------
//
// An inline type has its T constructed in the first bytes of the word; a wide
// type has a T* to its heap cell there; the null type uses nothing.

template <class T>
T* Inline(void* value) { return std::launder(static_cast<T*>(value)); }
template <class T>
const T* Inline(const void* value) { return std::launder(static_cast<const T*>(value)); }

template <class T>
T* Cell(const void* value) { return *std::launder(static_cast<T* const*>(value)); }

// The plain T a value word stands for.
template <class T>
const T* DataOf(const void* value)
{
    if constexpr (SCALAR_TRAITS<T>::wide)
        return Cell<T>(value);
    else
        return Inline<T>(value);
}

template <class T>
T Load(const void* value) { return *DataOf<T>(value); }

template <class T>
void Construct(void* value, const T& v)
{
    if constexpr (std::is_same_v<T, NULL_TYPE>) {
        (void)value;
        (void)v;
    } else if constexpr (SCALAR_TRAITS<T>::wide) {
        T* cell = static_cast<T*>(dsMalloc(sizeof(T)));
        *cell = v;
        ::new (value) T*(cell);
    } else {
        ::new (value) T(v);
    }
}

template <class T>
void Store(void* value, const T& v)
{
    if constexpr (std::is_same_v<T, NULL_TYPE>) {
        (void)value;
        (void)v;
    } else if constexpr (SCALAR_TRAITS<T>::wide) {
        *Cell<T>(value) = v;
    } else {
        *Inline<T>(value) = v;
    }
}

template <class T>
const dsDATA_TYPE* TypeOf() { return &dsDATA_TYPE_IMPL<T>::Instance(); }

template <class T>
int Put(dsDATA* result, const T& v)
{
    result->AssignTyped(TypeOf<T>(), &v);
    return 1;
}

} // namespace

// --- the type template --------------------------------------------------------------

template <dsSCALAR_VALUE T>
const dsDATA_TYPE_IMPL<T>& dsDATA_TYPE_IMPL<T>::Instance() noexcept
{
    static constinit dsIMMORTAL<dsDATA_TYPE_IMPL> instance;
    return instance.object;
}

template <dsSCALAR_VALUE T>
void* dsDATA_TYPE_IMPL<T>::ConstructDefault(void* value) const
{
    if (value)
        Construct<T>(value, T{});
    return value;
}

template <dsSCALAR_VALUE T>
void dsDATA_TYPE_IMPL<T>::ConstructCopy(void* destination, const void* source) const
{
    if (destination)
        Construct<T>(destination, *DataOf<T>(source));
}

template <dsSCALAR_VALUE T>
void dsDATA_TYPE_IMPL<T>::ConstructFrom(void* destination, const void* data) const
{
    if (destination)
        Construct<T>(destination, *static_cast<const T*>(data));
}

template <dsSCALAR_VALUE T>
void dsDATA_TYPE_IMPL<T>::Destroy(void* value) const
{
    if constexpr (TRAITS::wide)
        dsFree(Cell<T>(value));
    std::memset(value, 0, sizeof(uintptr_t));
}

template <dsSCALAR_VALUE T>
void dsDATA_TYPE_IMPL<T>::Assign(const void* source, void* destination) const
{
    Store<T>(destination, *DataOf<T>(source));
}

template <dsSCALAR_VALUE T>
void dsDATA_TYPE_IMPL<T>::AssignFrom(const void* data, void* destination) const
{
    Store<T>(destination, *static_cast<const T*>(data));
}

template <dsSCALAR_VALUE T>
void* dsDATA_TYPE_IMPL<T>::GetData(void* value) const
{
    if constexpr (TRAITS::wide)
        return Cell<T>(value);
    else
        return value;
}

template <dsSCALAR_VALUE T>
const void* dsDATA_TYPE_IMPL<T>::GetConstData(const void* value) const
{
    if constexpr (TRAITS::wide)
        return Cell<T>(value);
    else
        return value;
}

template <dsSCALAR_VALUE T>
void dsDATA_TYPE_IMPL<T>::ToText(dsSTRING& out, const void* value) const
{
    if constexpr (TRAITS::textForm == SCALAR_TEXT::NULL_TEXT) {
        out = "null";
    } else if constexpr (TRAITS::textForm == SCALAR_TEXT::INT) {
        out.Format("%i", static_cast<int>(Load<T>(value)));
    } else if constexpr (TRAITS::textForm == SCALAR_TEXT::BOOL) {
        out = Load<T>(value) ? "true" : "false";
    } else if constexpr (TRAITS::textForm == SCALAR_TEXT::FLOAT) {
        out.Format("%f", static_cast<double>(Load<T>(value)));
    } else {
        (void)value;
        out = "undef";
    }
}

#define DS_SCALAR_INSTANTIATE(T, ...) template class dsDATA_TYPE_IMPL<T>;
DS_SCALAR_TYPE_TABLE(DS_SCALAR_INSTANTIATE)
#undef DS_SCALAR_INSTANTIATE

// --- operator-table entries ----------------------------------------------------------

namespace {

template <class... Ts>
struct LIST {};

using INT_TYPES = LIST<char, uint8_t, int16_t, uint16_t, int32_t, uint32_t>;

template <class T>
constexpr int Id = SCALAR_TRAITS<T>::typeId;

template <class T>
constexpr bool IsUnsignedInt = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t>;

// An integer widened to 32 bits and beyond: sign extension for the signed
// types (char included, whatever the platform's char), zero extension else.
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

template <class T>
int ComparisonOp(int op, T a, T b, dsDATA* result)
{
    bool r = false;
    switch (op) {
    case dsOP_EQ: r = a == b; break;
    case dsOP_LT: r = a < b; break;
    case dsOP_GT: r = a > b; break;
    case dsOP_LE: r = a <= b; break;
    case dsOP_GE: r = a >= b; break;
    case dsOP_NE: r = a != b; break;
    default: return 0;
    }
    return Put(result, r);
}

// Integer operators: 32-bit arithmetic, unsigned when either side is dword,
// wrapping modulo 2^32 (computed unsigned, so no signed overflow), then
// truncated to the result type. Division by zero refuses, and so does the
// one signed quotient that does not fit (INT_MIN / -1).
template <class L, class R, int OP>
int IntBinary(const void* left, const void* right, dsDATA* result)
{
    using RES = INT_RESULT<L, R>;
    constexpr bool useUnsigned = std::is_same_v<L, uint32_t> || std::is_same_v<R, uint32_t>;
    const int64_t a = Widen(Load<L>(left));
    const int64_t b = Widen(Load<R>(right));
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
        return ComparisonOp(OP, ua, ub, result);
    } else {
        return ComparisonOp(OP, a, b, result);
    }
}

// float/double arithmetic: the result is double when either side is;
// division by zero (either sign) refuses.
template <class L, class R, int OP>
int FloatArithmetic(const void* left, const void* right, dsDATA* result)
{
    using RES = std::conditional_t<std::is_same_v<L, double> || std::is_same_v<R, double>, double, float>;
    const RES a = static_cast<RES>(Load<L>(left));
    const RES b = static_cast<RES>(Load<R>(right));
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

// Comparisons of two values of one type (float, double, bool).
template <class T, int OP>
int SameTypeComparison(const void* left, const void* right, dsDATA* result)
{
    return ComparisonOp(OP, Load<T>(left), Load<T>(right), result);
}

int BoolLogAnd(const void* l, const void* r, dsDATA* result) { return Put(result, Load<bool>(l) && Load<bool>(r)); }
int BoolLogOr(const void* l, const void* r, dsDATA* result) { return Put(result, Load<bool>(l) || Load<bool>(r)); }

template <class T>
int IntNegate(const void* value, dsDATA* result)
{
    return Put(result, static_cast<T>(0u - static_cast<uint32_t>(Widen(Load<T>(value)))));
}

template <class T>
int IntLogNot(const void* value, dsDATA* result)
{
    return Put(result, static_cast<T>(Load<T>(value) == 0 ? 1 : 0));
}

template <class T>
int FloatNegate(const void* value, dsDATA* result)
{
    return Put(result, static_cast<T>(-Load<T>(value)));
}

int BoolLogNot(const void* value, dsDATA* result) { return Put(result, !Load<bool>(value)); }

template <class T>
int IntCompare(const void* left, const void* right)
{
    return ThreeWay(Widen(Load<T>(left)), Widen(Load<T>(right)));
}

int BoolCompare(const void* left, const void* right)
{
    return ThreeWay(static_cast<int>(Load<bool>(left)), static_cast<int>(Load<bool>(right)));
}

// 0 equal, 2 right greater, otherwise 1 (so NaN on either side gives 1).
template <class T>
int FloatCompare(const void* left, const void* right)
{
    const T a = Load<T>(left);
    const T b = Load<T>(right);
    return a == b ? 0 : b > a ? 2 : 1;
}

// Conversions. The scalar conversions only involve inline types, so a value
// word and a plain value are the same address and one function serves both
// conversion words.
template <class S, class D>
int ConvertInt(const void* source, void* destination)
{
    *Inline<D>(destination) = static_cast<D>(Widen(*Inline<S>(source)));
    return 1;
}

int ConvertIntToFloat(const void* source, void* destination)
{
    *Inline<float>(destination) = static_cast<float>(*Inline<int32_t>(source));
    return 1;
}

// Truncation toward zero; NaN and values outside the int range give INT_MIN.
int ConvertFloatToInt(const void* source, void* destination)
{
    const float f = *Inline<float>(source);
    const bool inRange = f >= -2147483648.0f && f < 2147483648.0f;
    *Inline<int32_t>(destination) = inRange ? static_cast<int32_t>(f) : INT32_MIN;
    return 1;
}

int ConvertIntToBool(const void* source, void* destination)
{
    *Inline<bool>(destination) = *Inline<int32_t>(source) != 0;
    return 1;
}

int ConvertBoolToInt(const void* source, void* destination)
{
    *Inline<int32_t>(destination) = *Inline<bool>(source) ? 1 : 0;
    return 1;
}

constexpr uint32_t kModesAll = 31;             // 0-4
constexpr uint32_t kModesExplicit = 1u << 2;   // 2
constexpr uint32_t kModesAssignExplicitCall = (1u << 0) | (1u << 2) | (1u << 3);
constexpr uint32_t kModesTypedReadExplicit = (1u << 1) | (1u << 2);

void RegisterConversion(int source, int target, dsCONVERT_FUNC function, uint32_t mask)
{
    RegisterConversionRaw(source, target, function, function, mask);
}

template <class L, class R, int... OPS>
void RegisterIntPair(std::integer_sequence<int, OPS...>)
{
    (RegisterBinaryOpRaw(OPS, Id<L>, Id<R>, &IntBinary<L, R, OPS>), ...);
    if constexpr (!std::is_same_v<L, R>)
        RegisterConversion(Id<L>, Id<R>, &ConvertInt<L, R>, kModesAll);
}

template <class L, class... Rs>
void RegisterIntRow(LIST<Rs...>)
{
    (RegisterIntPair<L, Rs>(std::make_integer_sequence<int, dsOP_BINARY_USED>{}), ...);
    RegisterUnaryOpRaw(dsOP_NEGATE, Id<L>, &IntNegate<L>);
    RegisterUnaryOpRaw(dsOP_LOG_NOT, Id<L>, &IntLogNot<L>);
    RegisterCompareRaw(Id<L>, Id<L>, &IntCompare<L>);
}

template <class... Ls>
void RegisterIntTypes(LIST<Ls...>)
{
    (RegisterIntRow<Ls>(INT_TYPES{}), ...);
}

template <class L, class R>
void RegisterFloatArithmetic()
{
    RegisterBinaryOpRaw(dsOP_ADD, Id<L>, Id<R>, &FloatArithmetic<L, R, dsOP_ADD>);
    RegisterBinaryOpRaw(dsOP_SUB, Id<L>, Id<R>, &FloatArithmetic<L, R, dsOP_SUB>);
    RegisterBinaryOpRaw(dsOP_MUL, Id<L>, Id<R>, &FloatArithmetic<L, R, dsOP_MUL>);
    RegisterBinaryOpRaw(dsOP_DIV, Id<L>, Id<R>, &FloatArithmetic<L, R, dsOP_DIV>);
}

template <class T, int... OPS>
void RegisterComparisons(std::integer_sequence<int, OPS...>)
{
    (RegisterBinaryOpRaw(dsOP_EQ + OPS, Id<T>, Id<T>, &SameTypeComparison<T, dsOP_EQ + OPS>), ...);
}

template <class T>
void RegisterFloatType()
{
    RegisterFloatArithmetic<T, T>();
    RegisterComparisons<T>(std::make_integer_sequence<int, dsOP_NE - dsOP_EQ + 1>{});
    RegisterUnaryOpRaw(dsOP_NEGATE, Id<T>, &FloatNegate<T>);
    RegisterCompareRaw(Id<T>, Id<T>, &FloatCompare<T>);
}

} // namespace

void RegisterScalarTypes()
{
#define DS_SCALAR_REGISTER(T, ...) RegisterTypeIndexRaw(&dsDATA_TYPE_IMPL<T>::Instance());
    DS_SCALAR_TYPE_TABLE(DS_SCALAR_REGISTER)
#undef DS_SCALAR_REGISTER

    RegisterIntTypes(INT_TYPES{});

    RegisterFloatType<float>();
    RegisterFloatType<double>();
    RegisterFloatArithmetic<float, double>();
    RegisterFloatArithmetic<double, float>();

    RegisterBinaryOpRaw(dsOP_LOG_AND, dsTYPE_ID_BOOL, dsTYPE_ID_BOOL, &BoolLogAnd);
    RegisterBinaryOpRaw(dsOP_LOG_OR, dsTYPE_ID_BOOL, dsTYPE_ID_BOOL, &BoolLogOr);
    RegisterComparisons<bool>(std::make_integer_sequence<int, dsOP_NE - dsOP_EQ + 1>{});
    RegisterUnaryOpRaw(dsOP_LOG_NOT, dsTYPE_ID_BOOL, &BoolLogNot);
    RegisterCompareRaw(dsTYPE_ID_BOOL, dsTYPE_ID_BOOL, &BoolCompare);

    RegisterConversion(dsTYPE_ID_INT, dsTYPE_ID_FLOAT, &ConvertIntToFloat, kModesAll);
    RegisterConversion(dsTYPE_ID_FLOAT, dsTYPE_ID_INT, &ConvertFloatToInt, kModesExplicit);
    RegisterConversion(dsTYPE_ID_INT, dsTYPE_ID_BOOL, &ConvertIntToBool, kModesAssignExplicitCall);
    RegisterConversion(dsTYPE_ID_BOOL, dsTYPE_ID_INT, &ConvertBoolToInt, kModesTypedReadExplicit);
}

} // namespace ds_data
