#include "engine/net/net_message_id.h"

namespace {

constinit dsIMMORTAL<ds_data::dsDATA_TYPE_IMPL<net::MESSAGE_ID>> g_messageIdType;

}   // namespace

namespace ds_data {

const dsDATA_TYPE_IMPL<net::MESSAGE_ID>& dsDATA_TYPE_IMPL<net::MESSAGE_ID>::Instance()
{
    return RegisterOnFirstUse(g_messageIdType.object);
}

}   // namespace ds_data

namespace net {

const dsDATA_TYPE& GetMessageIdType() { return ds_data::dsDATA_TYPE_IMPL<MESSAGE_ID>::Instance(); }

}   // namespace net
