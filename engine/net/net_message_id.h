// Message ids: the index of a registered message type.
//
// A message id names one message type wherever a message crosses the
// network. Ids are handed out in registration order, so both ends of a
// connection must register the same message types in the same order; the
// id carries nothing else. -1 is no message type.
//
// As a dsDATA the id is the value type "net::MESSAGE_ID", held in the value
// word. It is opaque there: its type id is 0, so the operator table offers
// it no conversion, comparison or operator; it has no file form (Write and
// Read answer false and touch nothing), its bit-stream form is empty (ids
// reach a stream only through their packers) and its text is "undef".
// Destroying a value leaves the word 0.
//
// The type takes the next free type index (dsAssignTypeIndex) on the first
// call of GetMessageIdType or of its Instance, from any thread.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_word_type.h"

namespace net {

// The index of a registered message type; -1 is no message type.
struct MESSAGE_ID {
    int32_t id = -1;
    constexpr MESSAGE_ID() noexcept = default;
    constexpr explicit MESSAGE_ID(int32_t id) noexcept : id(id) {}
    friend constexpr bool operator==(MESSAGE_ID a, MESSAGE_ID b) noexcept { return a.id == b.id; }
};

static_assert(sizeof(MESSAGE_ID) == 4, "a message id is one 32-bit word");

// The "net::MESSAGE_ID" value type, registered on first use.
const dsDATA_TYPE& GetMessageIdType();

// The end-of-messages id: the id of the relay's last message type, -1
// until the relay sets it. Its default packer writes no bits for it, and a
// read with fewer than 32 bits left yields it. Any thread.
MESSAGE_ID GetEndMessageId();
void SetEndMessageId(MESSAGE_ID id);

}   // namespace net

namespace ds_data {

template <>
class dsDATA_TYPE_IMPL<net::MESSAGE_ID> final : public dsOPAQUE_WORD_TYPE<net::MESSAGE_ID> {
public:
    // The singleton, put in the type table by the first call.
    static const dsDATA_TYPE_IMPL& Instance();

    const char* GetTypeName() const override { return "net::MESSAGE_ID"; }
};

}   // namespace ds_data

template <>
struct dsHASH_KEY<net::MESSAGE_ID> : dsWORD32_KEY<net::MESSAGE_ID> {
};
