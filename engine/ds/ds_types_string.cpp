#include "ds/ds_types_string.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "ds/ds_optable.h"

namespace ds_data {

static_assert(sizeof(dsSTRING) <= sizeof(uintptr_t), "a string handle fits the value word");

namespace {

dsSTRING* Str(void* value) { return std::launder(static_cast<dsSTRING*>(value)); }
const dsSTRING* Str(const void* value) { return std::launder(static_cast<const dsSTRING*>(value)); }

template <class T>
T* Inline(void* value) { return std::launder(static_cast<T*>(value)); }
template <class T>
const T* Inline(const void* value) { return std::launder(static_cast<const T*>(value)); }

} // namespace

const dsDATA_TYPE_IMPL<dsSTRING>& dsDATA_TYPE_IMPL<dsSTRING>::Instance() noexcept
{
    static constinit dsIMMORTAL<dsDATA_TYPE_IMPL> instance;
    return instance.object;
}

void* dsDATA_TYPE_IMPL<dsSTRING>::ConstructDefault(void* value) const
{
    if (value)
        ::new (value) dsSTRING();
    return value;
}

void dsDATA_TYPE_IMPL<dsSTRING>::ConstructCopy(void* destination, const void* source) const
{
    if (destination)
        ::new (destination) dsSTRING(*Str(source));
}

void dsDATA_TYPE_IMPL<dsSTRING>::ConstructFrom(void* destination, const void* data) const
{
    if (destination)
        ::new (destination) dsSTRING(*static_cast<const dsSTRING*>(data));
}

void dsDATA_TYPE_IMPL<dsSTRING>::Destroy(void* value) const
{
    Str(value)->~dsSTRING();
    std::memset(value, 0, sizeof(uintptr_t));
}

void dsDATA_TYPE_IMPL<dsSTRING>::Assign(const void* source, void* destination) const
{
    *Str(destination) = *Str(source);
}

void dsDATA_TYPE_IMPL<dsSTRING>::AssignFrom(const void* data, void* destination) const
{
    *Str(destination) = *static_cast<const dsSTRING*>(data);
}

void dsDATA_TYPE_IMPL<dsSTRING>::ToText(dsSTRING& out, const void* value) const
{
    out = *Str(value);
}

// --- operator-table entries -----------------------------------------------------

namespace {

int Put(dsDATA* result, const dsSTRING& s)
{
    result->AssignTyped(&dsGetStringType(), &s);
    return 1;
}

int PutBool(dsDATA* result, bool b)
{
    dsDATA value(b);
    *result = value;
    return 1;
}

int StringAdd(const void* left, const void* right, dsDATA* result)
{
    return Put(result, *Str(left) + *Str(right));
}

// strcmp order on unsigned bytes; equal buffers need no byte compare.
int StringOrder(const void* left, const void* right)
{
    const dsSTRING& a = *Str(left);
    const dsSTRING& b = *Str(right);
    if (a.CStr() == b.CStr())
        return 0;
    return a.Compare(b);
}

template <int OP>
int StringComparison(const void* left, const void* right, dsDATA* result)
{
    if constexpr (OP == dsOP_EQ)
        return PutBool(result, Str(left)->IsEqual(*Str(right)));
    else if constexpr (OP == dsOP_NE)
        return PutBool(result, !Str(left)->IsEqual(*Str(right)));
    else {
        const int order = StringOrder(left, right);
        if constexpr (OP == dsOP_LT) return PutBool(result, order < 0);
        else if constexpr (OP == dsOP_GT) return PutBool(result, order > 0);
        else if constexpr (OP == dsOP_LE) return PutBool(result, order <= 0);
        else return PutBool(result, order >= 0);
    }
}

int StringCompare(const void* left, const void* right)
{
    if (Str(left)->IsEqual(*Str(right)))
        return 0;
    return StringOrder(left, right) < 0 ? 2 : 1;
}

// The scalar-to-string conversions write into a string word (value) or a
// plain dsSTRING (data): the same address either way.
int IntToString(const void* source, void* destination)
{
    Str(destination)->Format("%i", *Inline<int32_t>(source));
    return 1;
}

int FloatToString(const void* source, void* destination)
{
    Str(destination)->Format("%f", static_cast<double>(*Inline<float>(source)));
    return 1;
}

int BoolToString(const void* source, void* destination)
{
    *Str(destination) = *Inline<bool>(source) ? "true" : "false";
    return 1;
}

int NullToString(const void*, void* destination)
{
    *Str(destination) = "null";
    return 1;
}

// Decimal, hexadecimal after "0x" or octal after a leading 0, after optional
// white space and sign; fails when no digit is read. Values beyond the int
// range saturate.
int StringToInt(const void* source, void* destination)
{
    const char* text = Str(source)->CStr();
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 0);
    if (end == text)
        return 0;
    const long long clamped = v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v;
    *Inline<int32_t>(destination) = static_cast<int32_t>(clamped);
    return 1;
}

// The leading decimal number; text without one gives 0.0 and succeeds.
int StringToFloat(const void* source, void* destination)
{
    *Inline<float>(destination) = static_cast<float>(std::strtod(Str(source)->CStr(), nullptr));
    return 1;
}

// "true" (any case) or "1"; "false" (any case) or "0"; anything else fails.
int StringToBool(const void* source, void* destination)
{
    const char* text = Str(source)->CStr();
    if (strcasecmp(text, "true") == 0 || std::strcmp(text, "1") == 0) {
        *Inline<bool>(destination) = true;
        return 1;
    }
    if (strcasecmp(text, "false") == 0 || std::strcmp(text, "0") == 0) {
        *Inline<bool>(destination) = false;
        return 1;
    }
    return 0;
}

constexpr uint32_t kModesExplicit = 1u << 2;
constexpr uint32_t kModesExplicitExpression = (1u << 2) | (1u << 4);

void Conversion(int source, int target, dsCONVERT_FUNC function, uint32_t mask)
{
    RegisterConversionRaw(source, target, function, function, mask);
}

} // namespace

void RegisterStringTypes()
{
    RegisterTypeIndexRaw(&dsGetStringType());

    constexpr int S = dsTYPE_ID_STRING;
    RegisterBinaryOpRaw(dsOP_ADD, S, S, &StringAdd);
    RegisterBinaryOpRaw(dsOP_EQ, S, S, &StringComparison<dsOP_EQ>);
    RegisterBinaryOpRaw(dsOP_LT, S, S, &StringComparison<dsOP_LT>);
    RegisterBinaryOpRaw(dsOP_GT, S, S, &StringComparison<dsOP_GT>);
    RegisterBinaryOpRaw(dsOP_LE, S, S, &StringComparison<dsOP_LE>);
    RegisterBinaryOpRaw(dsOP_GE, S, S, &StringComparison<dsOP_GE>);
    RegisterBinaryOpRaw(dsOP_NE, S, S, &StringComparison<dsOP_NE>);
    RegisterCompareRaw(S, S, &StringCompare);

    Conversion(dsTYPE_ID_INT, S, &IntToString, kModesExplicitExpression);
    Conversion(dsTYPE_ID_FLOAT, S, &FloatToString, kModesExplicitExpression);
    Conversion(dsTYPE_ID_BOOL, S, &BoolToString, kModesExplicitExpression);
    Conversion(dsTYPE_ID_NULL, S, &NullToString, kModesExplicitExpression);
    Conversion(S, dsTYPE_ID_INT, &StringToInt, kModesExplicit);
    Conversion(S, dsTYPE_ID_FLOAT, &StringToFloat, kModesExplicit);
    Conversion(S, dsTYPE_ID_BOOL, &StringToBool, kModesExplicitExpression);
}

} // namespace ds_data
