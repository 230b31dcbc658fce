#include "engine/ps/ap_config_builtin.h"

#include <cstdint>

#include <zlib.h>

#include "engine/os/os_heap.h"
#include "engine/ps/ps_loader.h"

// The compressed texts, generated at build time by tools/embed_zlib from
// data/config/game_default.ps and data/config/user_default.ps
// (ap_config_builtin_data.cpp and ap_config_builtin_user_data.cpp in the
// build tree).
extern const unsigned char apBuiltinConfigPacked[];
extern const int32_t apBuiltinConfigPackedSize;
extern const int32_t apBuiltinConfigTextSize;
extern const unsigned char apBuiltinUserConfigPacked[];
extern const int32_t apBuiltinUserConfigPackedSize;
extern const int32_t apBuiltinUserConfigTextSize;

namespace {

// The parsed bases; released at exit by their destructors.
psSECTION& BuiltinSection()
{
    static psSECTION section;
    return section;
}

psSECTION& BuiltinUserSection()
{
    static psSECTION section;
    return section;
}

// Inflates a stream that must give exactly `size` bytes; empty otherwise.
dsSTRING Inflate(const unsigned char* packed, int32_t packedSize, int32_t size)
{
    if (size <= 0 || packedSize <= 0)
        return dsSTRING();
    // The buffer is the text's size, known at build time, plus a terminator.
    char* buffer = static_cast<char*>(dsMalloc(static_cast<size_t>(size) + 1));
    uLongf inflated = static_cast<uLongf>(size);
    const int result = uncompress(reinterpret_cast<Bytef*>(buffer), &inflated, packed, static_cast<uLong>(packedSize));
    dsSTRING text;
    if (result == Z_OK && inflated == static_cast<uLongf>(size))
        text = dsSTRING(buffer, size);
    dsFree(buffer);
    return text;
}

// The kept section, parsed from `text` on first use; null (nothing kept)
// without a loader or when the text does not parse.
psSECTION Parsed(psSECTION& section, const dsSTRING& text)
{
    if (section.IsNull()) {
        psLOADER* loader = psLOADER::Get();
        if (!loader || text.IsEmpty())
            return psSECTION();
        section = loader->ParseText(text, "", "", "");
    }
    return section;
}

}   // namespace

dsSTRID apGetBuiltinConfigName()
{
    static const dsSTRID name(apBUILTIN_CONFIG_NAME);
    return name;
}

dsSTRING apGetBuiltinConfigText()
{
    return Inflate(apBuiltinConfigPacked, apBuiltinConfigPackedSize, apBuiltinConfigTextSize);
}

psSECTION apGetBuiltinConfig()
{
    psSECTION& section = BuiltinSection();
    return section.IsNull() ? Parsed(section, apGetBuiltinConfigText()) : section;
}

dsSTRING apGetBuiltinUserConfigText()
{
    return Inflate(apBuiltinUserConfigPacked, apBuiltinUserConfigPackedSize, apBuiltinUserConfigTextSize);
}

psSECTION apGetBuiltinUserConfig()
{
    psSECTION& section = BuiltinUserSection();
    return section.IsNull() ? Parsed(section, apGetBuiltinUserConfigText()) : section;
}

void apReleaseBuiltinConfig()
{
    BuiltinSection().Release();
    BuiltinUserSection().Release();
}
