// The text value types: "string" (dsSTRING, type id 11), "wstring"
// (dsWSTRING, type id 28) and "str_id" (dsSTRID, type id 12).
//
// A string or wide-string value holds one dsTSTRING handle in its value word
// and one reference to the handle's block; copies share the block. Their
// blocks count with plain integers, so such values are not thread-safe: a
// string crosses threads as its thread-safe analog, the string id of its
// text (the analog is registered by the data-system start-up, ds_startup.h).
// The wide string has no analog and converts to nothing.
//
// A string-id value holds the dsSTRID pointer itself; ids live for the whole
// run, so the value owns nothing and is thread-safe.
//
// Only the string type has script-callable methods:
//   "Length" ()                                   -> int, the length
//   "Find"   (string text, int start, int ignoreCase) -> int, see FindSubstring
//   "ref_New"                                     -> a new empty string
// Arguments are read in conversion mode 2 (dsDATA::AsString, AsInt); a call
// with fewer arguments than the method takes does nothing and leaves the
// result untouched. The string type has no properties.
//
// Conversions, comparisons and operators of these types are entries of the
// operator table registered by the built-in catalogue (ds_catalogue.h).
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_word_type.h"

namespace ds_data {

// What the string and wide-string types share: value-word storage of a
// dsTSTRING<CH> handle holding one reference (the default is the shared
// empty string, with no count traffic: its block is immortal).
template <class CH>
class dsTSTRING_TYPE_BASE : public dsWORD_VALUE_TYPE<dsTSTRING<CH>> {
public:
    constexpr explicit dsTSTRING_TYPE_BASE(int typeIndex) noexcept : dsWORD_VALUE_TYPE<dsTSTRING<CH>>(typeIndex) {}

    bool IsMTSafe(const void*) const override { return false; }
};

template <>
class dsDATA_TYPE_IMPL<dsSTRING> final : public dsTSTRING_TYPE_BASE<char> {
public:
    constexpr dsDATA_TYPE_IMPL() noexcept : dsTSTRING_TYPE_BASE<char>(dsTYPE_INDEX_STRING) {}

    // The singleton, constant-initialised (no guard on a use).
    static const dsDATA_TYPE_IMPL& Instance() noexcept { return s_instance.object; }
    static constexpr bool kConstantInstance = true;

    // True for "ref_New" and the names of the method table.
    bool HasFunction(dsSTRID name) const override;
    // Always false: the string type registers no property.
    bool HasProperty(dsSTRID name) const override;
    // "ref_New" makes *result a new empty string; a method of the table runs
    // on the string in `value` (true even when it refuses too few
    // arguments); any other name is false with the result untouched.
    bool CallFunction(dsSTRID name, void* value, dsDATA* arguments, int count, dsDATA* result) const override;
    // No property exists: both are false.
    bool GetProperty(dsSTRID name, const void* value, dsDATA* out) const override;
    bool SetProperty(dsSTRID name, void* value, const dsDATA* in) const override;

    int GetTypeId() const override { return dsTYPE_ID_STRING; }
    const char* GetTypeName() const override { return "string"; }
    // The same block, one more reference.
    void ToText(dsSTRING& out, const void* value) const override;
    // File form: a string record (4-byte length, then the characters, no
    // terminator; ds_value_stream.h). Read answers false, the value
    // unchanged, when the record is malformed or runs past the file's end.
    bool Write(const void* value, dsBYTE_STREAM* file) const override;
    bool Read(dsBYTE_STREAM* file, void* value) const override;

private:
    static dsIMMORTAL<dsDATA_TYPE_IMPL> s_instance;
};

template <>
class dsDATA_TYPE_IMPL<dsWSTRING> final : public dsTSTRING_TYPE_BASE<char16_t> {
public:
    constexpr dsDATA_TYPE_IMPL() noexcept : dsTSTRING_TYPE_BASE<char16_t>(dsTYPE_INDEX_WSTRING) {}

    // The singleton, constant-initialised (no guard on a use).
    static const dsDATA_TYPE_IMPL& Instance() noexcept { return s_instance.object; }
    static constexpr bool kConstantInstance = true;

    int GetTypeId() const override { return dsTYPE_ID_WSTRING; }
    const char* GetTypeName() const override { return "wstring"; }
    // "undef": wide text has no narrow form here.
    void ToText(dsSTRING& out, const void* value) const override;

private:
    static dsIMMORTAL<dsDATA_TYPE_IMPL> s_instance;
};

template <>
class dsDATA_TYPE_IMPL<dsSTRID> final : public dsWORD_VALUE_TYPE<dsSTRID> {
public:
    // The default is the null id.
    constexpr dsDATA_TYPE_IMPL() noexcept : dsWORD_VALUE_TYPE<dsSTRID>(dsTYPE_INDEX_STRID) {}

    // The singleton, constant-initialised (no guard on a use).
    static const dsDATA_TYPE_IMPL& Instance() noexcept { return s_instance.object; }
    static constexpr bool kConstantInstance = true;

    int GetTypeId() const override { return dsTYPE_ID_STRID; }
    bool IsMTSafe(const void*) const override { return true; }
    const char* GetTypeName() const override { return "str_id"; }
    // "undef"; the text of an id is read through a conversion to string.
    void ToText(dsSTRING& out, const void* value) const override;
    // Write and Read keep the base's false: the value stream (ds_value_stream.h)
    // carries an id as the string record of its text and interns it back.

private:
    static dsIMMORTAL<dsDATA_TYPE_IMPL> s_instance;
};

// Builds the string type's method table, then registers the string, wide
// string and string-id types in the type table. Run once by the built-in
// registration after the scalar types.
void RegisterStringTypes();

}   // namespace ds_data

inline const dsDATA_TYPE& dsGetStringType() { return ds_data::dsDATA_TYPE_IMPL<dsSTRING>::Instance(); }
inline const dsDATA_TYPE& dsGetWStringType() { return ds_data::dsDATA_TYPE_IMPL<dsWSTRING>::Instance(); }
inline const dsDATA_TYPE& dsGetStrIdType() { return ds_data::dsDATA_TYPE_IMPL<dsSTRID>::Instance(); }
