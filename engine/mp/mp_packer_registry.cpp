#include "engine/mp/mp_packer_registry.h"

#include "engine/os/os_stand_in.h"

namespace mp {

TVX_STAND_IN("mp::PACKER_REGISTRY", "the packer registry: every key packs with its value type's default packer (texts, "
                                    "ints and bools); no packer kinds, factories, statistics or locks");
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

void PACKER_REGISTRY::PackBool(ds::BIT_STREAM& stream, bool value) { stream.Write(value ? 1u : 0u, 1); }

bool PACKER_REGISTRY::UnpackBool(ds::BIT_STREAM& stream, bool& out)
{
    uint32_t bit = 0;
    const bool ok = stream.Read(bit, 1) && !stream.IsOverflow();
    out = ok && bit != 0;
    return ok;
}

}   // namespace mp
