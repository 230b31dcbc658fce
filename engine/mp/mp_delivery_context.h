// Delivery contexts and the payload wrapper as values.
//
// A message names what it is about by the delivery context at the head of
// its payload (mp_dispatcher.h: mpCONTEXT_TYPE). Each context is also a
// record with its own value type (mp_record_type.h), so a context travels
// inside a dsDATA:
//   "STATIC_CONTEXT"   nothing (zero bits)
//   "NULL_DATA"        nothing
//   "UID_CONTEXT"      a network entity id (entity id form, mp_entity_id.h)
//   "EXTENDED_CONTEXT" an entity id, then a 32-bit key (byte-swapped with
//                      the stream)
//   "CLIENT_ID_DATA"   a client index as one byte; -1 travels as 255
//   "DELIVERY_CONTEXT" {interface, variant} of a message on this machine:
//                      never sent, it tells a wrapper how to read itself
// The wrapper "__MP_DATA_WRAPPER__" holds a payload (mpPAYLOAD). Its wire
// form is mpWritePayload's; reading takes the context type from the
// DELIVERY_CONTEXT handed with it (the interface's GetContextType of the
// variant), so a variant-1 message of a component interface reads an
// extended context whatever the wrapper held before.
#pragma once

#include <cstdint>

#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_record_type.h"

struct mpSTATIC_CONTEXT {
    static constexpr const char* kTypeName = "STATIC_CONTEXT";
    void Write(ds::BIT_STREAM&) const {}
    bool Read(ds::BIT_STREAM&) { return true; }
};

struct mpNULL_DATA {
    static constexpr const char* kTypeName = "NULL_DATA";
    void Write(ds::BIT_STREAM&) const {}
    bool Read(ds::BIT_STREAM&) { return true; }
};

struct mpUID_CONTEXT {
    static constexpr const char* kTypeName = "UID_CONTEXT";
    int32_t netId = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct mpEXTENDED_CONTEXT {
    static constexpr const char* kTypeName = "EXTENDED_CONTEXT";
    int32_t netId = 0;
    uint32_t key = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct mpCLIENT_ID_DATA {
    static constexpr const char* kTypeName = "CLIENT_ID_DATA";
    int32_t clientIndex = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct mpDELIVERY_CONTEXT {
    static constexpr const char* kTypeName = "DELIVERY_CONTEXT";
    mpSYNC_INTERFACE* iface = nullptr;
    int32_t variant = 0;
    // Never on the wire.
    void Write(ds::BIT_STREAM&) const {}
    bool Read(ds::BIT_STREAM&) { return true; }
};

// The raw wrapper's record: the payload, whose record bytes travel with a
// 16-bit count (mpWritePayload). The type of every message registered
// without a payload type.
struct mpDATA_WRAPPER {
    static constexpr const char* kTypeName = "__MP_DATA_WRAPPER__";
    mpPAYLOAD payload;
    void Write(ds::BIT_STREAM& stream) const;
    bool ReadWithContext(ds::BIT_STREAM& stream, const dsDATA* deliveryContext);
};

// The bare wrapper's record: a payload without record; only its context
// travels (mpWritePayloadContext), so a static context is zero bits.
struct mpBARE_WRAPPER {
    static constexpr const char* kTypeName = "__MP_DATA_WRAPPER__";
    mpPAYLOAD payload;
    void Write(ds::BIT_STREAM& stream) const;
    bool ReadWithContext(ds::BIT_STREAM& stream, const dsDATA* deliveryContext);
};

// The value type of a context type.
const dsDATA_TYPE& mpContextDataType(mpCONTEXT_TYPE type);
// The context of a payload as a value of its context type.
dsDATA mpContextValue(const mpPAYLOAD& payload);

// The wrapper's value type: copies, destroys and carries a payload; its
// serialise writes the payload's wire form (nothing for a record above
// mpPAYLOAD_MAX_RECORD, which mpWritePayload refuses) and its deserialise
// reads with the context type the DELIVERY_CONTEXT value names (the
// payload's own type when none is given). A payload that does not read back
// is emptied and counted (mpRecordReadFailures).
const dsDATA_TYPE& mpDataWrapperType();
// The bare wrapper's value type, for messages that never carry a record.
const dsDATA_TYPE& mpBareWrapperType();
// The payload a wrapper value (raw or bare) holds; null for another type.
mpPAYLOAD* mpWrapperPayload(dsDATA& value);
const mpPAYLOAD* mpWrapperPayload(const dsDATA& value);
// A wrapper value holding a copy of the payload.
dsDATA mpMakeWrapper(const mpPAYLOAD& payload);
// The DELIVERY_CONTEXT of (interface, variant).
dsDATA mpMakeDeliveryContext(mpSYNC_INTERFACE* iface, int32_t variant);
