/*
 * Gives the context records and the two payload wrappers their bit forms, and builds the typed
 * values that carry them. A wrapper writes either its whole payload or just the context part. Its
 * read must be told which context type to expect: the delivery context's interface names it, or,
 * when no delivery context is given, the payload's present type is used.
 */
#include "engine/mp/mp_delivery_context.h"

#include "engine/mp/mp_entity_id.h"
#include "engine/net/net_stream.h"

namespace {

// Atomic so that counts made on different threads are not lost; relaxed order is enough because no
// other data depends on the value.
std::atomic<uint64_t> gRecordReadFailures{0};

// Swapping is its own inverse, so writing and reading share this helper: 0x11223344 goes out as
// 0x44332211 on a swapping stream and comes back as 0x11223344.
uint32_t ContextSwapKey(const ds::BIT_STREAM& stream, uint32_t key)
{
    return stream.GetByteSwap() ? __builtin_bswap32(key) : key;
}

}   // namespace

uint64_t mpRecordReadFailures() { return gRecordReadFailures.load(std::memory_order_relaxed); }
void mpCountRecordReadFailure() { gRecordReadFailures.fetch_add(1, std::memory_order_relaxed); }

void mpUID_CONTEXT::Write(ds::BIT_STREAM& stream) const { mpWriteEntityId(stream, netId); }
bool mpUID_CONTEXT::Read(ds::BIT_STREAM& stream) { return mpReadEntityId(stream, netId); }

void mpEXTENDED_CONTEXT::Write(ds::BIT_STREAM& stream) const
{
    mpWriteEntityId(stream, netId);
    stream.Write(ContextSwapKey(stream, key), 32);
}

bool mpEXTENDED_CONTEXT::Read(ds::BIT_STREAM& stream)
{
    uint32_t wire = 0;
    // The id comes first, as in Write. When the key is cut short, netId may already hold the new
    // id while key keeps its old value, so a failed read leaves a record that must not be used.
    if (!mpReadEntityId(stream, netId) || !stream.Read(wire, 32))
        return false;
    key = ContextSwapKey(stream, wire);
    return true;
}

void mpCLIENT_ID_DATA::Write(ds::BIT_STREAM& stream) const { net::WriteClientIndex(clientIndex, stream); }
bool mpCLIENT_ID_DATA::Read(ds::BIT_STREAM& stream) { return net::ReadClientIndex(stream, clientIndex); }

void mpDATA_WRAPPER::Write(ds::BIT_STREAM& stream) const { mpWritePayload(stream, payload); }

namespace {

// The context type a DELIVERY_CONTEXT names; `fallback` without one. False
// for a value that is no DELIVERY_CONTEXT or names no interface.
bool WrapperContextType(const dsDATA* deliveryContext, mpCONTEXT_TYPE fallback, mpCONTEXT_TYPE& type)
{
    // Set before the checks, so the caller's variable holds a defined type even when the answer is
    // false.
    type = fallback;
    if (!deliveryContext)
        return true;
    const auto* context = ds_data::dsDATA_TYPE_IMPL<mpRECORD<mpDELIVERY_CONTEXT>>::RecordOf(*deliveryContext);
    if (!context || !context->iface)
        return false;
    type = context->iface->GetContextType(context->variant);
    return true;
}

}   // namespace

bool mpDATA_WRAPPER::ReadWithContext(ds::BIT_STREAM& stream, const dsDATA* deliveryContext)
{
    mpCONTEXT_TYPE type;
    // The order matters: when the context type cannot be settled, the payload read is skipped and
    // neither the stream nor the payload is touched.
    return WrapperContextType(deliveryContext, payload.contextType, type) && mpReadPayload(stream, type, payload);
}

void mpBARE_WRAPPER::Write(ds::BIT_STREAM& stream) const { mpWritePayloadContext(stream, payload); }

bool mpBARE_WRAPPER::ReadWithContext(ds::BIT_STREAM& stream, const dsDATA* deliveryContext)
{
    mpCONTEXT_TYPE type;
    return WrapperContextType(deliveryContext, payload.contextType, type) &&
           mpReadPayloadContext(stream, type, payload);
}

const dsDATA_TYPE& mpContextDataType(mpCONTEXT_TYPE type)
{
    switch (type) {
    case mpCONTEXT_TYPE::UID: return mpRecordType<mpUID_CONTEXT>();
    case mpCONTEXT_TYPE::EXTENDED: return mpRecordType<mpEXTENDED_CONTEXT>();
    case mpCONTEXT_TYPE::CLIENT_ID: return mpRecordType<mpCLIENT_ID_DATA>();
    // Leaves the switch for the final return, which also serves a value outside the enumerators
    // listed here.
    case mpCONTEXT_TYPE::STATIC: break;
    }
    return mpRecordType<mpSTATIC_CONTEXT>();
}

dsDATA mpContextValue(const mpPAYLOAD& payload)
{
    dsDATA value;
    switch (payload.contextType) {
    // Takes nothing from the payload: the value is given its type and no record is assigned.
    case mpCONTEXT_TYPE::STATIC: value.Reset(&mpRecordType<mpSTATIC_CONTEXT>()); break;
    case mpCONTEXT_TYPE::UID: {
        const mpUID_CONTEXT record{payload.netId};
        value.AssignTyped(&mpRecordType<mpUID_CONTEXT>(), &record);
        break;
    }
    case mpCONTEXT_TYPE::EXTENDED: {
        const mpEXTENDED_CONTEXT record{payload.netId, payload.key};
        value.AssignTyped(&mpRecordType<mpEXTENDED_CONTEXT>(), &record);
        break;
    }
    case mpCONTEXT_TYPE::CLIENT_ID: {
        // The payload's netId field does double duty: for this context type it carries the client
        // index, not an entity id.
        const mpCLIENT_ID_DATA record{payload.netId};
        value.AssignTyped(&mpRecordType<mpCLIENT_ID_DATA>(), &record);
        break;
    }
    }
    return value;
}

const dsDATA_TYPE& mpDataWrapperType() { return mpRecordType<mpDATA_WRAPPER>(); }
const dsDATA_TYPE& mpBareWrapperType() { return mpRecordType<mpBARE_WRAPPER>(); }

// Tries the two wrapper types in turn and answers null for a value of another type. The pointer
// leads into the wrapper record found in the value, so it must not be used after that record is
// gone.
mpPAYLOAD* mpWrapperPayload(dsDATA& value)
{
    if (mpDATA_WRAPPER* raw = ds_data::dsDATA_TYPE_IMPL<mpRECORD<mpDATA_WRAPPER>>::RecordOf(value))
        return &raw->payload;
    mpBARE_WRAPPER* bare = ds_data::dsDATA_TYPE_IMPL<mpRECORD<mpBARE_WRAPPER>>::RecordOf(value);
    return bare ? &bare->payload : nullptr;
}

// Casting away const is only for sharing the lookup above, which modifies nothing; the result is
// const again.
const mpPAYLOAD* mpWrapperPayload(const dsDATA& value) { return mpWrapperPayload(const_cast<dsDATA&>(value)); }

dsDATA mpMakeWrapper(const mpPAYLOAD& payload)
{
    mpDATA_WRAPPER wrapper;
    wrapper.payload = payload;
    dsDATA value;
    value.AssignTyped(&mpDataWrapperType(), &wrapper);
    return value;
}

// A null iface is accepted here, but WrapperContextType refuses the resulting value, so a wrapper
// read given it returns false before taking any bits.
dsDATA mpMakeDeliveryContext(mpSYNC_INTERFACE* iface, int32_t variant)
{
    const mpDELIVERY_CONTEXT record{iface, variant};
    dsDATA value;
    value.AssignTyped(&mpRecordType<mpDELIVERY_CONTEXT>(), &record);
    return value;
}
