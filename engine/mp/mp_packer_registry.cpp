#include "engine/mp/mp_packer_registry.h"

#include <cstring>

#include "engine/os/os_stand_in.h"

namespace mp {

TVX_STAND_IN("mp::PACKER_REGISTRY", "the packer registry: every key packs with its value type's default packer (texts, "
                                    "string ids, ints, floats and bools), structures write no framing; no packer "
                                    "kinds, factories, statistics or locks");
dsSTRID PackerKey(const char* fieldKey, const char* sourceFile)
{
    dsSTRING text(fieldKey ? fieldKey : "");
    text += "_";
    text += sourceFile ? sourceFile : "";
    return dsSTRID(text);
}

void PACKER_REGISTRY::Pack(dsSTRID key, ds::BIT_STREAM& stream, const dsSTRING& value)
{
    (void)key;
    constexpr int kMaxLength = 0xFFFF;
    if (value.Length() > kMaxLength) {
        stream.WriteString16(dsSTRING(value.CStr(), kMaxLength));
        return;
    }
    stream.WriteString16(value);
}

bool PACKER_REGISTRY::Unpack(dsSTRID key, ds::BIT_STREAM& stream, dsSTRING& out)
{
    (void)key;
    if (!stream.ReadString16(out) || stream.IsOverflow()) {
        out.Clear();
        return false;
    }
    return true;
}

void PACKER_REGISTRY::Pack(dsSTRID key, ds::BIT_STREAM& stream, int32_t value)
{
    (void)key;
    const uint32_t word = uint32_t(value);
    stream.Write(stream.GetByteSwap() ? __builtin_bswap32(word) : word, 32);
}

bool PACKER_REGISTRY::Unpack(dsSTRID key, ds::BIT_STREAM& stream, int32_t& out)
{
    (void)key;
    uint32_t word = 0;
    if (!stream.Read(word, 32) || stream.IsOverflow()) {
        out = 0;
        return false;
    }
    out = int32_t(stream.GetByteSwap() ? __builtin_bswap32(word) : word);
    return true;
}

void PACKER_REGISTRY::PackStrId(dsSTRID key, ds::BIT_STREAM& stream, dsSTRID value)
{
    Pack(key, stream, dsSTRING(value.IsValid() ? value.GetStr() : ""));
}

bool PACKER_REGISTRY::UnpackStrId(dsSTRID key, ds::BIT_STREAM& stream, dsSTRID& out)
{
    dsSTRING text;
    const bool ok = Unpack(key, stream, text);
    out = ok && !text.IsEmpty() ? dsSTRID(text.CStr()) : dsSTRID();
    return ok;
}

void PACKER_REGISTRY::PackFloat(dsSTRID key, ds::BIT_STREAM& stream, float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    Pack(key, stream, int32_t(word));
}

bool PACKER_REGISTRY::UnpackFloat(dsSTRID key, ds::BIT_STREAM& stream, float& out)
{
    int32_t word = 0;
    const bool ok = Unpack(key, stream, word);
    std::memcpy(&out, &word, sizeof out);
    return ok;
}

void PACKER_REGISTRY::PackBoolField(dsSTRID key, ds::BIT_STREAM& stream, bool value)
{
    (void)key;
    PackBool(stream, value);
}

bool PACKER_REGISTRY::UnpackBoolField(dsSTRID key, ds::BIT_STREAM& stream, bool& out)
{
    (void)key;
    return UnpackBool(stream, out);
}

void PACKER_REGISTRY::BeginWriteStruct(dsSTRID key, ds::BIT_STREAM& stream)
{
    (void)key;
    (void)stream;
}

void PACKER_REGISTRY::EndWriteStruct(dsSTRID key, ds::BIT_STREAM& stream)
{
    (void)key;
    (void)stream;
}

bool PACKER_REGISTRY::BeginReadStruct(dsSTRID key, ds::BIT_STREAM& stream)
{
    (void)key;
    return !stream.IsOverflow();
}

bool PACKER_REGISTRY::EndReadStruct(dsSTRID key, ds::BIT_STREAM& stream)
{
    (void)key;
    return !stream.IsOverflow();
}

void PACKER_REGISTRY::PackBool(ds::BIT_STREAM& stream, bool value) { stream.Write(value ? 1u : 0u, 1); }

bool PACKER_REGISTRY::UnpackBool(ds::BIT_STREAM& stream, bool& out)
{
    uint32_t bit = 0;
    const bool ok = stream.Read(bit, 1) && !stream.IsOverflow();
    out = ok && bit != 0;
    return ok;
}

}   // namespace mp

void mpPackFloatField(float value, ds::BIT_STREAM& stream, dsSTRID key)
{
    mp::PACKER_REGISTRY::PackFloat(key, stream, value);
}

bool mpUnpackFloatField(ds::BIT_STREAM& stream, dsSTRID key, float& out)
{
    return mp::PACKER_REGISTRY::UnpackFloat(key, stream, out);
}

void mpDefaultFloatPack(ds::BIT_STREAM& stream, float value)
{
    mp::PACKER_REGISTRY::PackFloat(dsSTRID(), stream, value);
}

bool mpDefaultFloatUnpack(ds::BIT_STREAM& stream, float& out)
{
    return mp::PACKER_REGISTRY::UnpackFloat(dsSTRID(), stream, out);
}
