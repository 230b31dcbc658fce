/*
 * Sends a value as its type index followed by its content, so the reader learns the type from the
 * stream. Types with a default packer go through the packer registry, the others through their own
 * WriteBits and ReadTyped. Both sides must therefore agree on type indices, keys and packers.
 */
#include "engine/mp/mp_message_data.h"

#include <cstdio>
#include <cstring>

#include "engine/mp/mp_pack_keyed.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_record_type.h"

namespace {

constexpr const char* kMessageDataSource = "mp_message_data";

dsSTRID MessageDataTypeKey()
{
    static const dsSTRID key = mp::PackerKey("MESSAGE_DATA::typeId", kMessageDataSource);
    return key;
}

dsSTRID MessageDataValueKey()
{
    static const dsSTRID key = mp::PackerKey("MESSAGE_DATA::value", kMessageDataSource);
    return key;
}

// Levels of values being written or read on this thread; the outermost call counts as 1.
thread_local int gMessageDataDepth = 0;

struct MESSAGE_DATA_DEPTH {
    MESSAGE_DATA_DEPTH() { ++gMessageDataDepth; }
    ~MESSAGE_DATA_DEPTH() { --gMessageDataDepth; }
    MESSAGE_DATA_DEPTH(const MESSAGE_DATA_DEPTH&) = delete;
    MESSAGE_DATA_DEPTH& operator=(const MESSAGE_DATA_DEPTH&) = delete;
};

bool MessageDataPacked(const dsDATA_TYPE& type)
{
    return mp::PACKER_REGISTRY::Instance().GetDefaultPacker(type) != nullptr;
}

}   // namespace

void mpWriteMessageData(ds::BIT_STREAM& stream, const dsDATA& value, dsSTRID typeKey)
{
    MESSAGE_DATA_DEPTH depth;
    const dsDATA_TYPE* type = value.GetType();
    // A typed value one level too deep is sent as index -1. The reader accepts that as an empty
    // value, since it tests for -1 before it tests the depth.
    if (type && gMessageDataDepth > kMessageDataDepth) {
        std::fprintf(stderr, "mp: a %s value nested deeper than %d levels travels empty\n", type->GetTypeName(),
                     kMessageDataDepth);
        type = nullptr;
    }
    const int32_t index = type ? type->GetTypeIndex() : -1;
    mp::PACKER_REGISTRY& registry = mp::PACKER_REGISTRY::Instance();
    mpPackKeyedTypeId(registry, stream, typeKey.IsValid() ? typeKey : MessageDataTypeKey(), &index);
    if (!type)
        return;
    const bool packed = MessageDataPacked(*type);
    if (packed && mp::PACKER_REGISTRY::FieldTakingPacker(stream, false))
        mp::PACKER_REGISTRY::PackDataField(MessageDataValueKey(), stream, value);
    else if (packed)
        mp::PACKER_REGISTRY::PackData(MessageDataValueKey(), stream, value);
    else
        type->WriteBits(value.Word(), &stream, nullptr);
}

// True with an empty value is a valid result, namely index -1. On false the value is left empty.
bool mpReadMessageData(ds::BIT_STREAM& stream, dsDATA& value, dsSTRID typeKey)
{
    MESSAGE_DATA_DEPTH depth;
    value.Clear();
    int32_t index = -1;
    if (!mpUnpackKeyedTypeId(mp::PACKER_REGISTRY::Instance(), stream,
                             typeKey.IsValid() ? typeKey : MessageDataTypeKey(), &index))
        return false;
    if (index == -1)
        return true;
    if (gMessageDataDepth > kMessageDataDepth)
        return false;
    // The index comes from the stream, so its range is checked before the lookup.
    const dsDATA_TYPE* type = index >= 0 && index < dsTYPE_INDEX_COUNT ? dsGetTypeByIndex(index) : nullptr;
    if (!type)
        return false;
    if (MessageDataPacked(*type)) {
        // The value takes the announced type before unpacking and must still have it afterwards.
        value.Reset(type);
        const bool read = mp::PACKER_REGISTRY::FieldTakingPacker(stream, true)
                              ? mp::PACKER_REGISTRY::UnpackDataField(MessageDataValueKey(), stream, value)
                              : mp::PACKER_REGISTRY::UnpackData(MessageDataValueKey(), stream, value);
        if (read && value.GetType() == type)
            return true;
        value.Clear();
        return false;
    }
    // A record reports a form it could not read by counting it (the
    // messages are read on one thread).
    const uint64_t failures = mpRecordReadFailures();
    // ReadTyped's result is not looked at here; failure shows as a stream overflow or a changed
    // failure count.
    value.ReadTyped(type, &stream, nullptr);
    if (stream.IsOverflow() || mpRecordReadFailures() != failures) {
        value.Clear();
        return false;
    }
    return true;
}

void mpStoreMessageData(dsDATA& slot, const dsDATA& source) { slot = source; }

void mpLoadMessageData(dsDATA& destination, const dsDATA& stored) { destination = stored; }

// Values that Compare tells apart still count as equal when they write the same bits. Equal bit
// positions are checked first, so memcmp covers the same length in both buffers.
bool mpMessageDataEqual(const dsDATA& a, const dsDATA& b)
{
    if (a.GetType() != b.GetType())
        return false;
    if (!a.GetType())
        return true;
    if (a.Compare(b) == 0)
        return true;
    ds::BIT_STREAM left(256u);
    ds::BIT_STREAM right(256u);
    mpWriteMessageData(left, a);
    mpWriteMessageData(right, b);
    return left.GetBitPos() == right.GetBitPos() &&
           std::memcmp(left.GetData(), right.GetData(), left.GetByteSize()) == 0;
}
