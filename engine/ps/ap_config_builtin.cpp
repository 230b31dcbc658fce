#include "engine/ps/ap_config_builtin.h"

#include <cstdint>

#include <zlib.h>

#include "engine/os/os_heap.h"
#include "engine/ps/ps_loader.h"

// The compressed text, generated at build time by tools/embed_zlib from
// data/config/game_default.ps (ap_config_builtin_data.cpp in the build tree).
extern const unsigned char apBuiltinConfigPacked[];
extern const int32_t apBuiltinConfigPackedSize;
extern const int32_t apBuiltinConfigTextSize;

namespace {

// The parsed base; released at exit by its destructor.
psSECTION& BuiltinSection()
{
    static psSECTION section;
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
    const int32_t size = apBuiltinConfigTextSize;
    if (size <= 0 || apBuiltinConfigPackedSize <= 0)
        return dsSTRING();
    // The buffer is the text's size, known at build time, plus a terminator.
    char* buffer = static_cast<char*>(dsMalloc(static_cast<size_t>(size) + 1));
    uLongf inflated = static_cast<uLongf>(size);
    const int result = uncompress(reinterpret_cast<Bytef*>(buffer), &inflated, apBuiltinConfigPacked,
                                  static_cast<uLong>(apBuiltinConfigPackedSize));
    dsSTRING text;
    if (result == Z_OK && inflated == static_cast<uLongf>(size))
        text = dsSTRING(buffer, size);
    dsFree(buffer);
    return text;
}

psSECTION apGetBuiltinConfig()
{
    psSECTION& section = BuiltinSection();
    if (section.IsNull()) {
        psLOADER* loader = psLOADER::Get();
        const dsSTRING text = apGetBuiltinConfigText();
        if (!loader || text.IsEmpty())
            return psSECTION();
        section = loader->ParseText(text, "", "", "");
    }
    return section;
}

void apReleaseBuiltinConfig() { BuiltinSection().Release(); }
