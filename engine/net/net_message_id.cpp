/*
 * Holds the one instance of the message id's value type, registered on first use, and the
 * process-wide end-of-messages id.
 */
#include "engine/net/net_message_id.h"

#include <atomic>

namespace {

constinit dsIMMORTAL<ds_data::dsDATA_TYPE_IMPL<net::MESSAGE_ID>> g_messageIdType;
std::atomic<int32_t> gEndMessageId{-1};

}   // namespace

namespace ds_data {

const dsDATA_TYPE_IMPL<net::MESSAGE_ID>& dsDATA_TYPE_IMPL<net::MESSAGE_ID>::Instance()
{
    return RegisterOnFirstUse(g_messageIdType.object);
}

}   // namespace ds_data

namespace net {

const dsDATA_TYPE& GetMessageIdType() { return ds_data::dsDATA_TYPE_IMPL<MESSAGE_ID>::Instance(); }

MESSAGE_ID GetEndMessageId() { return MESSAGE_ID(gEndMessageId.load(std::memory_order_relaxed)); }

// Relaxed order suffices for the id itself but publishes no other data written before it.
void SetEndMessageId(MESSAGE_ID id) { gEndMessageId.store(id.id, std::memory_order_relaxed); }

}   // namespace net
