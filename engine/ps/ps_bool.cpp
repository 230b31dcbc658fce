/*
 * Plugs psBOOL into the data system as a value type with conversions, a comparison and operators.
 * psRegisterBoolType hands one shared type object and the callbacks to the registry; the callbacks
 * get untyped pointers and read the flag through BoolAt. psGetBoolType runs psRegisterTypes before
 * it returns the type, and dsDataFromPsBool goes through it, so both register first. The style
 * matters only for text: comparisons and operators see the flag alone.
 */
#include "engine/ps/ps_bool.h"

#include <new>

#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ds/ds_word_type.h"
#include "engine/ps/ps_types.h"

namespace ds_data {

template <>
class dsDATA_TYPE_IMPL<psBOOL> final : public dsWORD_VALUE_TYPE<psBOOL> {
public:
    constexpr dsDATA_TYPE_IMPL() noexcept : dsWORD_VALUE_TYPE<psBOOL>(dsTYPE_INDEX_PS_BOOL) {}

    static const dsDATA_TYPE_IMPL& Instance() noexcept
    {
        // constinit demands constant initialization, which the constexpr constructor makes
        // possible, so the object is ready before any dynamic initializer runs. Its address serves
        // as the type's identity, since value types are compared by pointer.
        static constinit dsIMMORTAL<dsDATA_TYPE_IMPL> instance;
        return instance.object;
    }

    int GetTypeId() const override { return dsTYPE_ID_PS_BOOL; }
    bool IsMTSafe(const void*) const override { return true; }
    const char* GetTypeName() const override { return "psBOOL"; }
    // Ignores the value; its word comes from the string conversion, ToString.
    void ToText(dsSTRING& out, const void*) const override { out = "undef"; }
};

}   // namespace ds_data

using BOOL_TYPE = ds_data::dsDATA_TYPE_IMPL<psBOOL>;

const char* psBOOL::ToText() const noexcept
{
    static const char* const kWords[3][2] = {{"FALSE", "TRUE"}, {"No", "Yes"}, {"Off", "On"}};
    // Keeps the index inside the table: flag 1 with style 7 uses row 0 and gives "TRUE".
    const int s = style < 3 ? style : 0;
    return kWords[s][flag ? 1 : 0];
}

dsDATA dsDataFromPsBool(psBOOL value)
{
    dsDATA data;
    data.AssignTyped(&psGetBoolType(), &value);
    return data;
}

const dsDATA_TYPE& psGetBoolType()
{
    psRegisterTypes();
    return BOOL_TYPE::Instance();
}

namespace {

const psBOOL& BoolAt(const void* value) { return *std::launder(static_cast<const psBOOL*>(value)); }

int ToBool(const void* source, void* destination)
{
    *std::launder(static_cast<bool*>(destination)) = BoolAt(source);
    return 1;
}

int ToInt(const void* source, void* destination)
{
    *std::launder(static_cast<int32_t*>(destination)) = BoolAt(source) ? 1 : 0;
    return 1;
}

// Assigns rather than constructs, so the destination must already hold a live dsSTRING.
int ToString(const void* source, void* destination)
{
    *std::launder(static_cast<dsSTRING*>(destination)) = BoolAt(source).ToText();
    return 1;
}

int BoolCompare(const void* left, const void* right)
{
    const bool a = BoolAt(left);
    const bool b = BoolAt(right);
    // 0 means equal, 1 left greater, 2 left less: false against true gives 2.
    return a == b ? 0 : a < b ? 2 : 1;
}

template <int OP>
int Operator(const void* left, const void* right, dsDATA* result)
{
    // Reducing both sides to bool drops the style, so "Yes" equals "On".
    const bool a = BoolAt(left);
    const bool b = BoolAt(right);
    bool r = false;
    switch (OP) {
    case dsOP_LOG_AND: r = a && b; break;
    case dsOP_LOG_OR: r = a || b; break;
    case dsOP_EQ: r = a == b; break;
    case dsOP_LT: r = a < b; break;
    case dsOP_GT: r = a > b; break;
    case dsOP_LE: r = a <= b; break;
    case dsOP_GE: r = a >= b; break;
    case dsOP_NE: r = a != b; break;
    }
    result->AssignBool(r);
    return 1;
}

// Bit n admits conversion mode n; 31 sets bits 0 to 4.
constexpr uint32_t kAllModes = 31;
constexpr uint32_t kExplicitMode = 1u << dsCONV_EXPLICIT;

}   // namespace

void psRegisterBoolType()
{
    // Takes Instance() directly, because psGetBoolType() would call psRegisterTypes() first.
    dsRegisterTypeIndex(&BOOL_TYPE::Instance());
    constexpr int P = dsTYPE_ID_PS_BOOL;
    dsRegisterConversion(P, dsTYPE_ID_BOOL, &ToBool, &ToBool, kAllModes);
    dsRegisterConversion(P, dsTYPE_ID_INT, &ToInt, &ToInt, kExplicitMode);
    dsRegisterConversion(P, dsTYPE_ID_STRING, &ToString, &ToString, kAllModes);
    dsRegisterCompare(P, P, &BoolCompare);
    dsRegisterBinaryOp(dsOP_LOG_AND, P, P, &Operator<dsOP_LOG_AND>);
    dsRegisterBinaryOp(dsOP_LOG_OR, P, P, &Operator<dsOP_LOG_OR>);
    dsRegisterBinaryOp(dsOP_EQ, P, P, &Operator<dsOP_EQ>);
    dsRegisterBinaryOp(dsOP_LT, P, P, &Operator<dsOP_LT>);
    dsRegisterBinaryOp(dsOP_GT, P, P, &Operator<dsOP_GT>);
    dsRegisterBinaryOp(dsOP_LE, P, P, &Operator<dsOP_LE>);
    dsRegisterBinaryOp(dsOP_GE, P, P, &Operator<dsOP_GE>);
    dsRegisterBinaryOp(dsOP_NE, P, P, &Operator<dsOP_NE>);
}
