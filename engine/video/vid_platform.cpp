/*
 * Converts platform records to and from script sections and looks a device's record up in the
 * platform table. GetShaderPlatform loads the table and hands it to vidFindShaderPlatform, which
 * reads each named section with ReadPlatformDesc and stops at the first one vidPlatformMatches
 * accepts. WritePlatformDesc is the reverse of the reading and uses the same two name lists, so a
 * record survives the round trip. No state is kept between calls.
 */
#include "engine/video/vid_platform.h"

#include <strings.h>

#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// The longest "id" or "vendor" text read.
constexpr int kNameTextSize = 129;

// The position in the list is the stored byte, so the order must follow the vidPLATFORM_* values;
// the same holds for the vendor names below.
const char* const kFamilyNames[] = {"PC", "XBOX360", "PS3"};
const char* const kVendorNames[] = {"ATI", "NV"};

// The index of the first name equal to the key's text, 0 when none is; false
// when the key is missing.
template <int N>
bool ReadNamedByte(const psSECTION& section, const char* key, const char* const (&names)[N], uint8_t& out)
{
    char text[kNameTextSize];
    if (!section.GetText(key, text, kNameTextSize))
        return false;
    // Set before the search, so an unlisted text gives 0: with kFamilyNames, "xbox360" gives 1 and
    // "other" gives 0.
    out = 0;
    for (int i = 0; i < N; ++i)
        if (strcasecmp(text, names[i]) == 0) {
            out = uint8_t(i);
            break;
        }
    return true;
}

uint8_t ReadSwitch(const psSECTION& section, const char* key) { return section.GetBoolDef(key, 0) ? 1 : 0; }

}   // namespace

bool ReadPlatformDesc(const psSECTION& section, vidPASS_PLATFORM& out)
{
    if (!ReadNamedByte(section, "id", kFamilyNames, out.id))
        return false;
    if (!ReadNamedByte(section, "vendor", kVendorNames, out.vendor))
        return false;
    out.dxn = ReadSwitch(section, "dxn");
    out.tess_support = ReadSwitch(section, "tess_support");
    out.z_sample_dot = ReadSwitch(section, "z_sample_dot");
    out.z_sample_float = ReadSwitch(section, "z_sample_float");
    out.fetch4 = ReadSwitch(section, "fetch4");
    return true;
}

bool WritePlatformDesc(psSECTION& section, const vidPASS_PLATFORM& platform)
{
    // A byte past its list writes the first name, as it reads back.
    const auto name = [](const char* const* names, int count, uint8_t value) {
        // An id of 7 is not below 3, so it is written as "PC". The counts passed below must equal
        // the list lengths, or the index could run past a list.
        return value < count ? names[value] : names[0];
    };
    bool ok = section.SetValue("id", dsDATA::FromString(name(kFamilyNames, 3, platform.id)), PS_SET_REPLACE);
    // The call stands before "&& ok" so that it runs even after an earlier key failed; the other
    // way round, one failure would skip all later keys.
    ok = section.SetValue("vendor", dsDATA::FromString(name(kVendorNames, 2, platform.vendor)), PS_SET_REPLACE) && ok;
    ok = section.SetValue("dxn", dsDATA(platform.dxn != 0), PS_SET_REPLACE) && ok;
    ok = section.SetValue("tess_support", dsDATA(platform.tess_support != 0), PS_SET_REPLACE) && ok;
    ok = section.SetValue("z_sample_dot", dsDATA(platform.z_sample_dot != 0), PS_SET_REPLACE) && ok;
    ok = section.SetValue("z_sample_float", dsDATA(platform.z_sample_float != 0), PS_SET_REPLACE) && ok;
    ok = section.SetValue("fetch4", dsDATA(platform.fetch4 != 0), PS_SET_REPLACE) && ok;
    return ok;
}

bool vidPlatformMatches(const vidPASS_PLATFORM& entry, const vidPASS_PLATFORM& device)
{
    // Tessellation does not make a platform of its own.
    return entry.id == device.id && entry.vendor == device.vendor && entry.dxn == device.dxn &&
           entry.z_sample_dot == device.z_sample_dot && entry.z_sample_float == device.z_sample_float &&
           entry.fetch4 == device.fetch4;
}

bool vidFindShaderPlatform(const psSECTION& table, const vidPASS_PLATFORM& device, dsSTRING& name, dsSTRING& vsProfile,
                           dsSTRING& psProfile)
{
    const int count = table.Count();
    for (int i = 0; i < count; ++i) {
        // Plain keys and anonymous sections are no platforms.
        psSECTION platform;
        const char* platformName = table.GetKeyName(i).GetStr();
        if (!psDataToSection(table.GetValueAt(i), platform) || !platformName || !*platformName)
            continue;
        // Declared inside the loop, so bytes read from a section that was then rejected cannot
        // carry over into the next one.
        vidPASS_PLATFORM entry;
        if (!ReadPlatformDesc(platform, entry) || !vidPlatformMatches(entry, device))
            continue;
        name = platformName;
        const psSECTION targets = platform.GetSectionDef("compiler_targets");
        vsProfile = targets.GetStringDef("vs", dsSTRING());
        psProfile = targets.GetStringDef("ps", dsSTRING());
        return true;
    }
    name = vidPLATFORM_FALLBACK_NAME;
    vsProfile = vidPLATFORM_FALLBACK_VS;
    psProfile = vidPLATFORM_FALLBACK_PS;
    return false;
}

bool GetShaderPlatform(dsSTRING& name, dsSTRING& vsProfile, dsSTRING& psProfile, const vidPASS_PLATFORM& device)
{
    psLOADER* loader = psLOADER::Get();
    // Without a loader the table is a null section, and the lookup then answers with the fallback
    // name and profiles.
    const psSECTION table = loader ? loader->LoadFile(vidPLATFORM_TABLE_FILE, nullptr, nullptr) : psSECTION();
    return vidFindShaderPlatform(table, device, name, vsProfile, psProfile);
}
