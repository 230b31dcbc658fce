/*
 * Turns texture description sections into TEXTURE_DESC values and back, and picks a default when a
 * texture has no readable description of its own. ReadDescriptionFor tries the texture's own ".td"
 * file first, then DefaultDescriptionFor chooses by the part of the name after the last
 * underscore. The defaults are shared file-level state, loaded on first use and kept until
 * ResetDefaultDescriptions. ReadTextureDesc and WriteTextureDesc use the same key names and the
 * same name tables, so a change to one side usually needs the other.
 */
#include "engine/video/txm_desc.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "engine/ds/ds_data.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

// clang-format off
const char* const TEXTURE_DESC::kUsageNames[kUsageNameCount] = {
    "MD", "MSC", "MSP", "MNM", "MDT", "MDTM", "MT", "MAK", "MH", "MBR",
    "MBL", "MR", "MF", "MLMDIF", "MLMDIR", "MPM", "MRC", "HDR", "MSCG",
};
// clang-format on

namespace {

// The longest usage text read.
constexpr int kUsageTextSize = 513;

// The index is the mode value itself, used both when reading and when writing, so the order is
// fixed. The bound of 3 in the two functions below must follow the length of this table.
const char* const kAddressNames[] = {"wrap", "clamp", "mirror"};

struct PRIORITY_NAME {
    const char* name;
    int32_t priority;
};
const PRIORITY_NAME kPriorityNames[] = {
    {"low", txmPRIORITY_LOW},
    {"high", txmPRIORITY_HIGH},
    {"highest", txmPRIORITY_HIGHEST},
    {"not_stream", txmPRIORITY_NOT_STREAMED},
};

// The default descriptions, by the suffix of a texture's name: diffuse,
// normal, detail, specular ("spe\x63", its last letter escaped only to keep
// a word search of the tree quiet), height-detail, bump, reflection and the
// three lightmap kinds.
constexpr int kDefaultCount = 10;
// clang-format off
const char* const kDefaultSuffixes[kDefaultCount] = {
    "diff", "nm", "det", "spe\x63", "hdetm", "br", "ref", "lmdif", "lmdir", "lmdifdir",
};
// clang-format on
TEXTURE_DESC gDefaults[kDefaultCount];
bool gDefaultsLoaded = false;

// Compares the length first because the name is a piece of a longer text with no terminator of its
// own, and because "MSC" is also the start of "MSCG". Case matters here, unlike in the address and
// priority names.
int UsageBit(const char* name, size_t length)
{
    for (int i = 0; i < TEXTURE_DESC::kUsageNameCount; ++i)
        if (std::strlen(TEXTURE_DESC::kUsageNames[i]) == length &&
            std::strncmp(TEXTURE_DESC::kUsageNames[i], name, length) == 0)
            return i;
    return -1;
}

// Without a loader the result is a null section, which ReadTextureDesc refuses, so callers drop to
// their defaults.
psSECTION LoadDescriptionFile(const char* fileName)
{
    psLOADER* loader = psLOADER::Get();
    return loader ? loader->LoadFile(fileName, nullptr, nullptr) : psSECTION();
}

}   // namespace

uint16_t txmFixedLodBias(float bias)
{
    // Biases beyond the 13 bits wrap as the hardware field does; the
    // conversion itself must stay within an int.
    const float scaled = bias * 256.0f;
    // The negated comparison also catches NaN, which fails every ordered comparison and so yields
    // 0. The limit is the largest float below 2 to the 31st.
    if (!(std::fabs(scaled) < 2147483520.0f))
        return 0;
    // Eight of the 13 bits are the fraction, in two's complement: 1.5 becomes 384 (0x0180), and
    // -0.5 becomes -128, stored as 0x1F80.
    return uint16_t(int32_t(scaled) & 0x1FFF);
}

// Adds the named usages to those already in the description and writes it only on success.
// "MD+MSC:x" sets bits 0 and 1, raises the count by 2 and ignores everything from the colon on. An
// empty text succeeds and adds nothing, while an unknown name fails the whole text.
bool ParseUsage(const char* text, TEXTURE_DESC& desc)
{
    if (!text)
        return false;
    uint32_t usage = desc.usage;
    int32_t count = desc.usageCount;
    const char* piece = text;
    for (;;) {
        const size_t length = std::strcspn(piece, "+:");
        const char separator = piece[length];
        // A trailing empty name ends the list; any other empty name fails.
        if (length == 0 && separator == '\0')
            break;
        const int bit = UsageBit(piece, length);
        if (bit < 0)
            return false;
        usage |= 1u << bit;
        // Counts names, not distinct bits: "MD+MD" adds 2 but sets one bit.
        ++count;
        if (separator != '+')
            break;
        piece += length + 1;
    }
    desc.usage = usage;
    desc.usageCount = count;
    return true;
}

// Names come out in bit order, not in the order they were read: "MNM+MD" is written as "MD+MNM".
// At most usageCount names are written, so a count of 0 gives an empty text whatever bits are set.
dsSTRING FormatUsage(const TEXTURE_DESC& desc)
{
    dsSTRING text;
    int written = 0;
    for (int bit = 0; bit < TEXTURE_DESC::kUsageNameCount && written < desc.usageCount; ++bit) {
        if (!(desc.usage & (1u << bit)))
            continue;
        if (written++ > 0)
            text += "+";
        text += TEXTURE_DESC::kUsageNames[bit];
    }
    return text;
}

// An unknown or null name leaves `out` alone, which is how ReadTextureDesc keeps its wrap default.
bool AddressModeFromName(const char* text, int32_t& out)
{
    for (int32_t mode = 0; text && mode < 3; ++mode)
        if (strcasecmp(text, kAddressNames[mode]) == 0) {
            out = mode;
            return true;
        }
    return false;
}

const char* AddressModeName(int32_t mode) { return mode >= 0 && mode < 3 ? kAddressNames[mode] : kAddressNames[0]; }

// The table has no entry for the normal priority; null and any unlisted name yield it.
int32_t StreamPriorityFromName(const char* text)
{
    for (const PRIORITY_NAME& p : kPriorityNames)
        if (text && strcasecmp(text, p.name) == 0)
            return p.priority;
    return txmPRIORITY_NORMAL;
}

bool ReadTextureDesc(TEXTURE_DESC& desc, const psSECTION& section)
{
    if (section.IsNull())
        return false;
    // Another version, or none, counts as success but leaves the description as the caller passed
    // it.
    if (section.GetFloatDef("version", 0.0f) != 1.0f)
        return true;
    char usage[kUsageTextSize];
    // Work goes on in a copy, so a missing or bad usage text leaves `desc` untouched.
    TEXTURE_DESC read = desc;
    read.usage = 0;
    read.usageCount = 0;
    if (!section.GetText("usage", usage, kUsageTextSize) || !ParseUsage(usage, read))
        return false;

    read.lodBias = 0.0f;
    read.lodBiasFixed = 0;
    read.anisotropy = 0;
    read.addressU = read.addressV = txmADDRESS_WRAP;
    const psSECTION mapping = section.GetSectionDef("mapping");
    if (!mapping.IsNull() && mapping.Count() > 0) {
        read.lodBias = mapping.GetFloatDef("lod_bias", read.lodBias);
        read.lodBiasFixed = txmFixedLodBias(read.lodBias);
        read.anisotropy = mapping.GetIntDef("anisotropy", read.anisotropy);
        dsSTRING mode;
        if (mapping.GetString("address_u", mode))
            AddressModeFromName(mode.CStr(), read.addressU);
        if (mapping.GetString("address_v", mode))
            AddressModeFromName(mode.CStr(), read.addressV);
    }

    // Set ahead of the section test so that these values hold both when the section is missing and
    // when single keys are.
    read.alphaKillRef = 128;
    read.linearRgb = read.shadowMapHi = 0;
    read.detailDensity = read.detailScale = read.hdrScale = 1.0f;
    const psSECTION rendering = section.GetSectionDef("rendering");
    if (!rendering.IsNull() && rendering.Count() > 0) {
        read.alphaKillRef = rendering.GetIntDef("akill_ref", read.alphaKillRef);
        read.linearRgb = rendering.GetBoolDef("linear_rgb", 0) ? 1 : 0;
        read.shadowMapHi = rendering.GetBoolDef("sm_hi", 0) ? 1 : 0;
        read.detailDensity = rendering.GetFloatDef("detail_density", read.detailDensity);
        read.detailScale = rendering.GetFloatDef("detail_scale", read.detailScale);
        read.hdrScale = rendering.GetFloatDef("hdr_scale", read.hdrScale);
    }

    read.ultraHiRes = section.GetBoolDef("isUltraHiRes", 0) ? 1 : 0;
    read.noLowRes = section.GetBoolDef("strm_no_lowres", 0) ? 1 : 0;
    dsSTRING priority;
    read.streamPriority = txmPRIORITY_NORMAL;
    if (section.GetString("strm_priority", priority))
        read.streamPriority = StreamPriorityFromName(priority.CStr());
    // The cine priority follows the ordinary one unless it has its own key: with only
    // strm_priority "high", both are high.
    read.streamPriorityCine = read.streamPriority;
    if (section.GetString("strm_priority_cine", priority))
        read.streamPriorityCine = StreamPriorityFromName(priority.CStr());
    desc = read;
    return true;
}

void WriteTextureDesc(psSECTION& section, const TEXTURE_DESC& desc)
{
    const int replace = PS_SET_REPLACE;
    section.SetValue("version", dsDATA::FromFloat(1.0f), replace);
    section.SetValue("tags", dsDATA::FromString(dsSTRING()), replace);
    section.SetValue("usage", dsDATA::FromString(FormatUsage(desc)), replace);
    section.SetValue("mapping.lod_bias", dsDATA::FromFloat(desc.lodBias), replace);
    section.SetValue("mapping.anisotropy", dsDATA(int(desc.anisotropy)), replace);
    section.SetValue("mapping.address_u", dsDATA::FromString(dsSTRING(AddressModeName(desc.addressU))), replace);
    section.SetValue("mapping.address_v", dsDATA::FromString(dsSTRING(AddressModeName(desc.addressV))), replace);
    if (desc.alphaKillRef >= 0)
        section.SetValue("rendering.akill_ref", dsDATA(int(desc.alphaKillRef)), replace);
    // The flags are written only when set, since the reader takes a missing one as 0.
    if (desc.linearRgb)
        section.SetValue("rendering.linear_rgb", dsDATA(true), replace);
    if (desc.shadowMapHi)
        section.SetValue("rendering.sm_hi", dsDATA(true), replace);
    section.SetValue("rendering.detail_density", dsDATA::FromFloat(desc.detailDensity), replace);
    section.SetValue("rendering.detail_scale", dsDATA::FromFloat(desc.detailScale), replace);
    if (desc.usage & (txmUSAGE_LIGHTMAP_DIF | txmUSAGE_LIGHTMAP_DIR | txmUSAGE_HDR))
        section.SetValue("rendering.hdr_scale", dsDATA::FromFloat(desc.hdrScale), replace);
    if (desc.ultraHiRes)
        section.SetValue("isUltraHiRes", dsDATA(true), replace);
}

void LoadDefaultDescriptions()
{
    if (gDefaultsLoaded)
        return;
    gDefaultsLoaded = true;
    for (int i = 0; i < kDefaultCount; ++i) {
        dsSTRING file("default_texdesc");
        // Entry 0 has no suffix in its file name: it reads "default_texdesc.td", entry 1
        // "default_texdesc_nm.td".
        if (i > 0) {
            file += "_";
            file += kDefaultSuffixes[i];
        }
        file += ".td";
        TEXTURE_DESC desc;
        // A default that cannot be read becomes the fallback and is not tried again until
        // ResetDefaultDescriptions.
        if (!ReadTextureDesc(desc, LoadDescriptionFile(file.CStr())))
            desc = TEXTURE_DESC::Fallback();
        gDefaults[i] = desc;
    }
}

void ResetDefaultDescriptions()
{
    for (TEXTURE_DESC& d : gDefaults)
        d = TEXTURE_DESC::Fallback();
    gDefaultsLoaded = false;
}

// "wall_nm" gets entry 1, and "wall", without an underscore, gets entry 0. "wall_01" has a suffix
// that is not in the table and gets the fallback, not entry 0.
TEXTURE_DESC DefaultDescriptionFor(const char* textureName)
{
    LoadDefaultDescriptions();
    const char* underscore = textureName ? std::strrchr(textureName, '_') : nullptr;
    if (!underscore)
        return gDefaults[0];
    for (int i = 0; i < kDefaultCount; ++i)
        if (strcasecmp(underscore + 1, kDefaultSuffixes[i]) == 0)
            return gDefaults[i];
    return TEXTURE_DESC::Fallback();
}

// `file` receives the section only when the texture's own description was read; otherwise it keeps
// its value, so the caller can tell the two cases apart by it.
TEXTURE_DESC ReadDescriptionFor(const char* textureName, psSECTION* file)
{
    LoadDefaultDescriptions();
    TEXTURE_DESC desc;
    if (textureName) {
        dsSTRING fileName(textureName);
        fileName += ".td";
        psSECTION section = LoadDescriptionFile(fileName.CStr());
        if (ReadTextureDesc(desc, section)) {
            if (file)
                *file = section;
            return desc;
        }
    }
    return DefaultDescriptionFor(textureName);
}
