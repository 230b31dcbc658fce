// The relay's recipient list as a script value ("RECIPIENT_LIST").
//
// A stand-in: the network transport and relay are not built yet. Scripts
// name the type "RECIPIENT_LIST", so the script start-up registers it; the
// value travels as a shared handle (ds/ds_handle.h) to a list that holds
// nothing and offers scripts no members. The network subsystem completes
// net::RECIPIENT_LIST in place.
#pragma once

#include "engine/ds/ds_handle.h"
#include "engine/os/os_stand_in.h"

namespace net {

TVX_STAND_IN(
    "net::RECIPIENT_LIST",
    "the network transport: an empty recipient list, so that the script type name \"RECIPIENT_LIST\" resolves");
class RECIPIENT_LIST {
public:
    using REF = ds_data::REF_TYPE<RECIPIENT_LIST>;

    RECIPIENT_LIST() = default;
    RECIPIENT_LIST(const RECIPIENT_LIST&) = delete;
    RECIPIENT_LIST& operator=(const RECIPIENT_LIST&) = delete;
    virtual ~RECIPIENT_LIST() = default;
};

}   // namespace net

namespace ds_data {

template <>
struct REF_TRAITS<net::RECIPIENT_LIST> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "RECIPIENT_LIST";
};

}   // namespace ds_data

namespace net {

// The value type of recipient-list handles, put in the type table on first
// use.
inline const dsDATA_TYPE& GetRecipientListType()
{
    using TYPE = ds_data::dsDATA_TYPE_IMPL<RECIPIENT_LIST::REF>;
    static const int index = TYPE::Register();
    (void)index;
    return TYPE::Instance();
}

}   // namespace net
