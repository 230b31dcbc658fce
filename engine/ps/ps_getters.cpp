// The typed getters of sections and their value converters.
#include "engine/ps/ps_getters.h"

#include <cstring>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_old.h"
#include "engine/ps/ps_section.h"

// --- converters ----------------------------------------------------------------------------

bool psDataToBool(const dsDATA& value, int& out)
{
    // GetBool needs a real bool, while callers keep flags as int; the local bridges the two, and
    // `out` is written only on success, as 0 or 1.
    bool b = false;
    if (!value.GetBool(b, dsCONV_EXPLICIT))
        return false;
    out = b ? 1 : 0;
    return true;
}

// Only a value whose type is exactly float is read in explicit mode; all others use the typed-read
// mode. The psBOOL to int conversion is registered for explicit mode alone, so this choice does
// not select it.
bool psDataToInt(const dsDATA& value, int& out)
{
    const int mode = value.GetType() == &dsGetFloatType() ? dsCONV_EXPLICIT : dsCONV_TYPED_READ;
    return value.GetInt(out, mode);
}

bool psDataToFloat(const dsDATA& value, float& out) { return value.GetFloat(out, dsCONV_TYPED_READ); }

bool dsDataToString(const dsDATA& value, dsSTRING& out) { return value.GetString(out, dsCONV_TYPED_READ); }

// Copies the text, cut to fit, and zero-fills the rest, so the buffer is terminated and keeps no
// old bytes. With length 4, "Hello" becomes "Hel" and a zero; with length 8, "On" is followed by
// six zeros. On failure the buffer is not touched.
bool psDataToText(const dsDATA& value, char* buffer, int length)
{
    dsSTRING text;
    if (!buffer || length < 1 || !dsDataToString(value, text))
        return false;
    const int n = text.Length() < length - 1 ? text.Length() : length - 1;
    std::memcpy(buffer, text.CStr(), static_cast<size_t>(n));
    std::memset(buffer + n, 0, static_cast<size_t>(length - n));
    return true;
}

// Lets a key written as one value be read as a list: a value that is not an array becomes a new
// array of one element. An empty value returns false and leaves `out` alone.
bool psDataToArray(const dsDATA& value, psARRAY& out)
{
    if (value.IsEmpty())
        return false;
    if (value.GetType() == &psGetArrayType()) {
        // Copies the handle, so `out` shares its body with the stored value and changes made
        // through one show in the other; Clone() gives separate elements.
        out = *static_cast<const psARRAY*>(value.GetConstData());
        return true;
    }
    psARRAY single;
    single.Append(value);
    out = static_cast<psARRAY&&>(single);
    return true;
}

// Types are matched by the address of their type object. An empty value, or a type not tested here
// such as plain bool, gives PS_KIND_OTHER.
psVALUE_KIND psValueKind(const dsDATA& value)
{
    const dsDATA_TYPE* type = value.GetType();
    if (!type)
        return PS_KIND_OTHER;
    if (type == &dsGetIntType())
        return PS_KIND_INT;
    if (type == &dsGetFloatType())
        return PS_KIND_FLOAT;
    if (type == &psGetBoolType())
        return PS_KIND_BOOL;
    if (type == &dsGetStringType())
        return PS_KIND_STRING;
    if (type == &psGetOldType())
        return PS_KIND_OLD;
    if (type == &psGetArrayType())
        return PS_KIND_ARRAY;
    if (type == &psGetSectionType())
        return PS_KIND_SECTION;
    return PS_KIND_OTHER;
}

// --- getters with an out parameter ----------------------------------------------------------

bool psSECTION::GetInt(const char* path, int& out, int flags) const { return psDataToInt(GetValue(path, flags), out); }

bool psSECTION::GetFloat(const char* path, float& out, int flags) const
{
    return psDataToFloat(GetValue(path, flags), out);
}

bool psSECTION::GetBool(const char* path, int& out, int flags) const
{
    return psDataToBool(GetValue(path, flags), out);
}

bool psSECTION::GetString(const char* path, dsSTRING& out, int flags) const
{
    return dsDataToString(GetValue(path, flags), out);
}

bool psSECTION::GetText(const char* path, char* buffer, int length, int flags) const
{
    return psDataToText(GetValue(path, flags), buffer, length);
}

bool psSECTION::ReadArray(const char* path, psARRAY& out, int flags) const
{
    return psDataToArray(GetValue(path, flags), out);
}

bool psSECTION::ReadStrings(const char* path, dsVECTOR<dsSTRING>& out, int flags) const
{
    psARRAY names;
    // A null array counts as not found and leaves `out` as it was, whereas an array that has a
    // body but no elements clears `out` and returns true.
    if (!ReadArray(path, names, flags) || names.IsNull())
        return false;
    out.Clear();
    // An element that does not convert still pushes the default, so positions in `out` match those
    // in the array.
    for (int i = 0; i < names.Count(); ++i)
        out.Push(names.GetString(i, dsSTRING("")));
    return true;
}

bool psSECTION::ReadSection(const char* path, psSECTION& out, int flags) const
{
    return psDataToSection(GetValue(path, flags), out);
}

// --- getters with a default --------------------------------------------------------------------

int psSECTION::GetIntDef(const char* path, int def, int flags) const
{
    // The default doubles as the out argument and the result is ignored, which relies on a failed
    // conversion leaving it unchanged. The other getters that pass their default or a copy of it
    // rely on the same.
    psDataToInt(GetValue(path, flags), def);
    return def;
}

// A found value gives 0 or 1, but the default comes back as passed, so a caller can use -1 to tell
// a missing key from a false one.
int psSECTION::GetBoolDef(const char* path, int def, int flags) const
{
    psDataToBool(GetValue(path, flags), def);
    return def;
}

float psSECTION::GetFloatDef(const char* path, float def, int flags) const
{
    psDataToFloat(GetValue(path, flags), def);
    return def;
}

dsSTRING psSECTION::GetStringDef(const char* path, const dsSTRING& def, int flags) const
{
    dsSTRING out(def);
    dsDataToString(GetValue(path, flags), out);
    return out;
}

dsSTRID psSECTION::GetStrIdDef(const char* path, dsSTRID def, int flags) const
{
    // The text is turned into an id only after a successful read; otherwise the caller's id is
    // returned as is.
    dsSTRING text;
    if (!dsDataToString(GetValue(path, flags), text))
        return def;
    return dsSTRID(text);
}

psARRAY psSECTION::GetArray(const char* path, int flags) const
{
    psARRAY out;
    psDataToArray(GetValue(path, flags), out);
    return out;
}

psSECTION psSECTION::GetSectionDef(const char* path, int flags) const
{
    // A null path means this section itself, without a lookup.
    if (!path)
        return *this;
    psSECTION out;
    psDataToSection(GetValue(path, flags), out);
    return out;
}

// --- ranges --------------------------------------------------------------------------------------

namespace {

// Reads a single value into both bounds, or an array's first two elements into low and high. The
// array (3, 8) gives 3 and 8, and (5) gives 5 and 5; further elements are ignored. The bounds are
// not sorted, so (8, 3) gives low 8 and high 3.
template <class T, bool (*CONVERT)(const dsDATA&, T&)>
void ReadRange(const dsDATA& value, T& low, T& high)
{
    if (value.GetType() == &psGetArrayType()) {
        const psARRAY& array = *static_cast<const psARRAY*>(value.GetConstData());
        // Starts at zero, so when an array's element leaves it unwritten the bound becomes 0
        // instead of the caller's incoming value.
        T first{};
        CONVERT(array.Get(0), first);
        low = first;
        high = first;
        if (array.Count() >= 2) {
            T second{};
            CONVERT(array.Get(1), second);
            high = second;
        }
    }
    // For a single value the conversion results are ignored, so the caller's incoming low and high
    // act as defaults.
    CONVERT(value, low);
    CONVERT(value, high);
}

}   // namespace

void psSECTION::GetFloatRange(const char* path, float& low, float& high, int flags) const
{
    ReadRange<float, psDataToFloat>(GetValue(path, flags), low, high);
}

void psSECTION::GetIntRange(const char* path, int& low, int& high, int flags) const
{
    ReadRange<int, psDataToInt>(GetValue(path, flags), low, high);
}

// --- flags -----------------------------------------------------------------------------------------

namespace {

// Sets or clears `mask` in *word from the key; see psSECTION::GetFlag.
template <class W>
bool ReadFlag(const psSECTION& section, const char* path, W* word, W mask, int def, int flags)
{
    // `found` reports whether the key itself gave a bool, so the function returns false even when
    // the default was applied to the word.
    int on = 0;
    const bool found = psDataToBool(section.GetValue(path, flags), on);
    if (!found) {
        // A default of -1 means leave the word alone when the key is missing or does not convert;
        // any other nonzero default sets the mask, and 0 clears it.
        if (def == -1)
            return false;
        on = def;
    }
    // A null word skips the store but keeps the return value. For narrow words ~mask is computed
    // as int, so it is cast back to W: word 0x05 with mask 0x04 switched off is 0x05 & 0xFB =
    // 0x01. All bits of the mask change together.
    if (word)
        *word = static_cast<W>(on ? (*word | mask) : (*word & static_cast<W>(~mask)));
    return found;
}

}   // namespace

bool psSECTION::GetFlag(const char* path, int* word, int mask, int def, int flags) const
{
    return ReadFlag<int>(*this, path, word, mask, def, flags);
}

bool psSECTION::GetByteFlag(const char* path, uint8_t* word, uint8_t mask, int def, int flags) const
{
    return ReadFlag<uint8_t>(*this, path, word, mask, def, flags);
}

bool psSECTION::GetShortFlag(const char* path, uint16_t* word, uint16_t mask, int def, int flags) const
{
    return ReadFlag<uint16_t>(*this, path, word, mask, def, flags);
}

bool psSECTION::GetFlag64(const char* path, uint64_t* word, uint32_t maskLow, uint32_t maskHigh, int def,
                          int flags) const
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // maskHigh 1 with maskLow 0 selects bit 32.
    const uint64_t mask = (static_cast<uint64_t>(maskHigh) << 32) | maskLow;
    return ReadFlag<uint64_t>(*this, path, word, mask, def, flags);
}
