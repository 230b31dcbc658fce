// The value type of sections: a value holds one psSECTION handle.
#include <new>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_word_type.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_body.h"
#include "engine/ps/ps_types.h"

namespace ds_data {

// Type id 22, "psSECTION". Scripts read keys as properties (every name is
// one; a missing key reads as null) and call Get(name) and Has(name). The
// operator table has no entries for sections: they neither convert,
// compare nor combine. No file form; not thread-safe; text "undef".
template <>
class dsDATA_TYPE_IMPL<psSECTION> final : public dsWORD_VALUE_TYPE<psSECTION> {
public:
    constexpr dsDATA_TYPE_IMPL() noexcept : dsWORD_VALUE_TYPE<psSECTION>(dsTYPE_INDEX_PS_SECTION) {}

    static const dsDATA_TYPE_IMPL& Instance() noexcept
    {
        static constinit dsIMMORTAL<dsDATA_TYPE_IMPL> instance;
        return instance.object;
    }

    bool HasFunction(dsSTRID name) const override { return name == GetName() || name == HasName(); }
    bool HasProperty(dsSTRID) const override { return true; }

    // "Get" (name) answers as GetProperty; "Has" (name) gives a bool: the
    // key exists with a value. Exactly one argument, read as a string id in
    // mode 1.
    bool CallFunction(dsSTRID name, void* value, dsDATA* arguments, int count, dsDATA* result) const override
    {
        if (count != 1 || !arguments || !value)
            return false;
        dsSTRID key;
        arguments[0].GetStrId(key, dsCONV_TYPED_READ);
        if (name == GetName()) {
            dsDATA found;
            GetProperty(key, value, &found);
            if (result)
                *result = static_cast<dsDATA&&>(found);
            return true;
        }
        if (name == HasName()) {
            if (result)
                result->AssignBool(Word(value)->HasKey(key.GetStr(), 0));
            return true;
        }
        return false;
    }

    // The key's value; a missing key gives null, a psBOOL reads as a bool.
    bool GetProperty(dsSTRID name, const void* value, dsDATA* out) const override
    {
        if (!out)
            return true;
        dsDATA found = Word(value)->GetValue(name.GetStr(), 0);
        if (found.IsEmpty())
            found.Reset(&dsGetNullType());
        else if (found.GetType() == &psGetBoolType())
            found.ConvertTo(&dsGetBoolType(), dsCONV_EXPLICIT);
        *out = static_cast<dsDATA&&>(found);
        return true;
    }

    bool SetProperty(dsSTRID, void*, const dsDATA*) const override { return false; }

    int GetTypeId() const override { return dsTYPE_ID_PS_SECTION; }
    bool IsMTSafe(const void*) const override { return false; }
    const char* GetTypeName() const override { return "psSECTION"; }
    void ToText(dsSTRING& out, const void*) const override { out = "undef"; }

private:
    static dsSTRID GetName()
    {
        static const dsSTRID name("Get");
        return name;
    }
    static dsSTRID HasName()
    {
        static const dsSTRID name("Has");
        return name;
    }
};

}   // namespace ds_data

using SECTION_TYPE = ds_data::dsDATA_TYPE_IMPL<psSECTION>;

const dsDATA_TYPE* ps_section::SectionTypeRaw() { return &SECTION_TYPE::Instance(); }

psSECTION_BODY* ps_section::BodyOf(const dsDATA& value)
{
    if (value.GetType() != &SECTION_TYPE::Instance())
        return nullptr;
    return std::launder(static_cast<const psSECTION*>(value.Word()))->GetBody();
}

const dsDATA_TYPE& psGetSectionType()
{
    psRegisterTypes();
    return SECTION_TYPE::Instance();
}

dsDATA dsDataFromSection(const psSECTION& section)
{
    dsDATA value;
    if (!section.IsNull())
        value.AssignTyped(&psGetSectionType(), &section);
    return value;
}

void psRegisterSectionType() { dsRegisterTypeIndex(&SECTION_TYPE::Instance()); }
