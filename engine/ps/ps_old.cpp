/*
 * Lets raw old-format text travel as a typed value and turn into plain types on request. A value
 * is made by building a psOLD directly in the value word, and the registered conversion and
 * compare functions later reach that text through untyped pointers. The number and truth
 * conversions parse the text as stored, quotes included; the string conversion is the one that
 * strips them. psRegisterOldType enters the type and these functions in the shared tables.
 */
#include "engine/ps/ps_old.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_word_type.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_types.h"

namespace ds_data {

template <>
class dsDATA_TYPE_IMPL<psOLD> final : public dsWORD_VALUE_TYPE<psOLD> {
public:
    constexpr dsDATA_TYPE_IMPL() noexcept : dsWORD_VALUE_TYPE<psOLD>(dsTYPE_INDEX_PS_OLD) {}

    // The instance is constant-initialized, so its address can be used during static start-up
    // whatever the order of initialization.
    static const dsDATA_TYPE_IMPL& Instance() noexcept
    {
        static constinit dsIMMORTAL<dsDATA_TYPE_IMPL> instance;
        return instance.object;
    }

    int GetTypeId() const override { return dsTYPE_ID_PS_OLD; }
    bool IsMTSafe(const void*) const override { return false; }
    const char* GetTypeName() const override { return "psOLD"; }
    // Gives a fixed word whatever the value holds; the stored text comes out through the string
    // conversion.
    void ToText(dsSTRING& out, const void*) const override { out = "undef"; }
};

}   // namespace ds_data

using OLD_TYPE = ds_data::dsDATA_TYPE_IMPL<psOLD>;

dsSTRING psOldUnquote(const dsSTRING& text)
{
    int start = 0;
    int length = text.Length();
    if (length > 0 && text[0] == '"') {
        start = 1;
        --length;
    }
    // The length is tested again because a lone quote has already been used up as the leading one.
    // For "a" in quotes, start is 1 and length 2, so index 2 is the closing quote and one
    // character remains.
    if (length > 0 && text[start + length - 1] == '"')
        --length;
    if (start == 0 && length == text.Length())
        return text;
    return text.Substr(start, length);
}

// The temporary copy is an rvalue, so this picks the moving overload and does not call itself.
dsDATA dsDataFromPsOld(const dsSTRING& text) { return dsDataFromPsOld(dsSTRING(text)); }

dsDATA dsDataFromPsOld(dsSTRING&& text)
{
    // The type keeps its text in the value word: it is moved there
    // without a call through the type.
    dsDATA data;
    // The type and word are set first; the psOLD is then constructed over that word, so swapping
    // the two steps would overwrite the string.
    data.SetPlainWord(&psGetOldType(), 0);
    ::new (data.Word()) psOLD{static_cast<dsSTRING&&>(text)};
    return data;
}

const dsDATA_TYPE& psGetOldType()
{
    psRegisterTypes();
    return OLD_TYPE::Instance();
}

namespace {

const char* OldText(const void* value) { return std::launder(static_cast<const psOLD*>(value))->text.CStr(); }

// A decimal int from the start of the text (white space, sign, digits), as
// "%d" reads it; values beyond the int range saturate. False when no digit.
bool ReadOldInt(const char* text, int32_t& out)
{
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    // The parse is done in 64 bits so that the clamp sees the real size: 3000000000 becomes
    // 2147483647.
    out = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    return true;
}

// True for a number other than 0; other text is true when it begins with
// "yes" in any letter case.
bool Truth(const char* text)
{
    int32_t n = 0;
    // The number test comes first, so "0yes" is false.
    if (ReadOldInt(text, n))
        return n != 0;
    return strncasecmp(text, "yes", 3) == 0;
}

// Returns 0 on failure and then leaves the destination untouched.
int OldToInt(const void* source, void* destination)
{
    int32_t n = 0;
    if (!ReadOldInt(OldText(source), n))
        return 0;
    *std::launder(static_cast<int32_t*>(destination)) = n;
    return 1;
}

int ToFloat(const void* source, void* destination)
{
    const char* text = OldText(source);
    char* end = nullptr;
    // Reads fractions and exponents, so "1e3" gives 1000 here but 1 as an int.
    const float f = std::strtof(text, &end);
    if (end == text)
        return 0;
    *std::launder(static_cast<float*>(destination)) = f;
    return 1;
}

int OldToBool(const void* source, void* destination)
{
    *std::launder(static_cast<bool*>(destination)) = Truth(OldText(source));
    return 1;
}

// The style is fixed, so a value written as "yes" or "1" does not keep that wording.
int ToPsBool(const void* source, void* destination)
{
    *std::launder(static_cast<psBOOL*>(destination)) = psBOOL(Truth(OldText(source)), PS_BOOL_STYLE_TRUE_FALSE);
    return 1;
}

// Assigns to the destination, which must therefore already hold a constructed string.
int OldToString(const void* source, void* destination)
{
    *std::launder(static_cast<dsSTRING*>(destination)) =
        psOldUnquote(std::launder(static_cast<const psOLD*>(source))->text);
    return 1;
}

int OldCompare(const void* left, const void* right)
{
    const int c = std::strcmp(OldText(left), OldText(right));
    // The result is a code, not a sign: 0 equal, 1 left greater, 2 left less.
    return c == 0 ? 0 : c < 0 ? 2 : 1;
}

constexpr uint32_t kOldAllModes = 31;

}   // namespace

void psRegisterOldType()
{
    dsRegisterTypeIndex(&OLD_TYPE::Instance());
    constexpr int O = dsTYPE_ID_PS_OLD;
    dsRegisterConversion(O, dsTYPE_ID_INT, &OldToInt, &OldToInt, kOldAllModes);
    dsRegisterConversion(O, dsTYPE_ID_FLOAT, &ToFloat, &ToFloat, kOldAllModes);
    dsRegisterConversion(O, dsTYPE_ID_BOOL, &OldToBool, &OldToBool, kOldAllModes);
    dsRegisterConversion(O, dsTYPE_ID_PS_BOOL, &ToPsBool, &ToPsBool, kOldAllModes);
    dsRegisterConversion(O, dsTYPE_ID_STRING, &OldToString, &OldToString, kOldAllModes);
    dsRegisterCompare(O, O, &OldCompare);
}
