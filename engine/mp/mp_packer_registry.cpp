#include "engine/mp/mp_packer_registry.h"

#include "engine/os/os_stand_in.h"

namespace mp {

TVX_STAND_IN("mp::PACKER_REGISTRY", "the packer registry: every key packs a text as a 16-bit length and its bytes; no "
                                    "packer kinds, factories, statistics or locks");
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

}   // namespace mp
