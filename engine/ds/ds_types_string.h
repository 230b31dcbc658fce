// The string value type ("string", type id 11): a dsSTRING held in the value
// word, sharing its buffer on copy.
//
// This is the minimal form the value layer needs: construction, copy,
// destruction, assignment, text form, and the operator-table entries between
// strings and the scalar types (text to number in explicit conversions only,
// numbers and bools to text in explicit conversions and expressions, string
// concatenation and comparison). Methods, the wide string and the string-id
// type with the string's thread-safe analog come with the rest of the family.
//
// Strings count their buffers with plain integers, so a string value is not
// thread-safe (IsMTSafe is false).
#pragma once

#include "ds/ds_data.h"
#include "ds/ds_string.h"

namespace ds_data {

template <>
class dsDATA_TYPE_IMPL<dsSTRING> final : public dsDATA_TYPE {
public:
    constexpr dsDATA_TYPE_IMPL() noexcept : dsDATA_TYPE(dsTYPE_INDEX_STRING) {}

    static const dsDATA_TYPE_IMPL& Instance() noexcept;

    void* ConstructDefault(void* value) const override;
    void ConstructCopy(void* destination, const void* source) const override;
    void ConstructFrom(void* destination, const void* data) const override;
    void Destroy(void* value) const override;
    void Assign(const void* source, void* destination) const override;
    void AssignFrom(const void* data, void* destination) const override;
    void* GetData(void* value) const override { return value; }
    const void* GetConstData(const void* value) const override { return value; }
    int GetTypeId() const override { return dsTYPE_ID_STRING; }
    bool IsMTSafe(const void*) const override { return false; }
    const char* GetTypeName() const override { return "string"; }
    void ToText(dsSTRING& out, const void* value) const override;
};

// Registers the string type and its operator-table entries; run once by the
// built-in registration after the scalar types.
void RegisterStringTypes();

} // namespace ds_data

inline const dsDATA_TYPE& dsGetStringType() { return ds_data::dsDATA_TYPE_IMPL<dsSTRING>::Instance(); }
