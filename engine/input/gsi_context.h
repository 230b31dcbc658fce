// The input context as a script value ("refGSI_CONTEXT").
//
// A stand-in: the input subsystem's contexts are not built yet. Scripts
// name the type "refGSI_CONTEXT", so the script start-up registers it; the
// value travels as a shared handle (ds/ds_handle.h) to a context that holds
// nothing and offers scripts no members. The input subsystem completes
// gsiCONTEXT in place.
#pragma once

#include "engine/ds/ds_handle.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("gsiCONTEXT",
             "the input contexts: an empty context, so that the script type name \"refGSI_CONTEXT\" resolves");
class gsiCONTEXT {
public:
    using REF = ds_data::REF_TYPE<gsiCONTEXT>;

    gsiCONTEXT() = default;
    gsiCONTEXT(const gsiCONTEXT&) = delete;
    gsiCONTEXT& operator=(const gsiCONTEXT&) = delete;
    virtual ~gsiCONTEXT() = default;
};

namespace ds_data {

template <>
struct REF_TRAITS<gsiCONTEXT> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refGSI_CONTEXT";
};

}   // namespace ds_data

// The value type of context handles, put in the type table on first use.
inline const dsDATA_TYPE& gsiGetRefContextType()
{
    using TYPE = ds_data::dsDATA_TYPE_IMPL<gsiCONTEXT::REF>;
    static const int index = TYPE::Register();
    (void)index;
    return TYPE::Instance();
}
