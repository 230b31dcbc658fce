/*
 * Reads a camera mode's section over values it already holds, and picks the transition for a mode
 * change. Each block present in the section goes through ReadBlock, which selects the value reader
 * by the type and size of the block's array and then resolves the transition names against the
 * description's list. The per-mode entries stay sorted by previous mode name; the reader and the
 * lookup share one comparison, and the binary search depends on it.
 */
#include "engine/player/plr_cam_mode.h"

#include <algorithm>

#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// The fov a mode never keeps at or below kNoFov.
constexpr float kNoFov = 1e-6f;
constexpr float kDefaultFov = 60.0f;

// The block's values: "value" kept when missing, or the three keys, each
// zero when missing.
void ReadValues(const psSECTION& section, m3dV (&values)[1]) { section.GetVector("value", values[0]); }
void ReadValues(const psSECTION& section, float (&values)[1]) { section.GetFloat("value", values[0]); }
void ReadValues(const psSECTION& section, m3dV (&values)[3])
{
    // The temporary starts from zero, not from the block, so a section replaces all three
    // inherited values. With {3, 4, 2} inherited and only "center_value" 5 given, the block
    // becomes {5, 0, 0}.
    camPITCH_VECTOR pitch;
    pitch.ReadParams(section);
    values[0] = pitch.center;
    values[1] = pitch.up;
    values[2] = pitch.down;
}
void ReadValues(const psSECTION& section, float (&values)[3])
{
    // The index order centre, up, down is what readers of the block rely on; missing keys give
    // zero here too.
    camPITCH_FLOAT pitch;
    pitch.ReadParams(section);
    values[0] = pitch.center;
    values[1] = pitch.up;
    values[2] = pitch.down;
}

// The block of that key, when the mode's section holds it as a section.
template <class BLOCK>
void ReadBlock(const psSECTION& mode, const char* key, BLOCK& block, const camBLEND_LIST& list)
{
    // Without the block's section, both the values and the transitions stay as inherited.
    psSECTION section;
    if (!mode.ReadSection(key, section) || section.IsNull())
        return;
    ReadValues(section, block.values);
    block.Read(section, list);
}

void ReadFlag(const psSECTION& section, const char* key, uint8_t bit, uint8_t& flags)
{
    int value = 0;
    if (!section.GetBool(key, value))
        return;
    // An explicit false clears an inherited bit, while a missing key has already returned. From
    // flags 0x02, "itrc_useInstPos" false gives 0x00, and "itrc_dropViewAngles" true then gives
    // 0x01.
    flags = value ? uint8_t(flags | bit) : uint8_t(flags & ~bit);
}

// Must order names exactly as the insertion in Read does, or the binary searches miss entries.
bool ModeFromLess(const wsCAM_TRAN_ENTRY& entry, dsSTRID name) { return camBlendNameLess(entry.modeFrom, name); }

}   // namespace

camBLEND* wsCAM_BLOCK_TRANS::For(dsSTRID modeFrom) const
{
    // The search stops at the first name not ordered before modeFrom, which may be a different
    // name or the end; hence both tests before the entry is used. The returned pointer is borrowed
    // from the block.
    const wsCAM_TRAN_ENTRY* at = std::lower_bound(byMode.begin(), byMode.end(), modeFrom, &ModeFromLess);
    if (at != byMode.end() && at->modeFrom == modeFrom)
        return at->transition.Get();
    return transition.Get();
}

void wsCAM_BLOCK_TRANS::Read(const psSECTION& section, const camBLEND_LIST& list)
{
    // A block without "tran" keeps the transition it inherited.
    if (section.HasKey("tran") || !transition)
        transition = list.FindOrHead(section.GetStrIdDef("tran", dsSTRID()));
    const psARRAY entries = section.GetArray("tranList");
    for (int i = 0; i < entries.Count(); ++i) {
        const psSECTION element = entries.GetSection(i);
        if (element.IsNull())
            continue;
        // Find gives null for an unknown name, so the element is dropped; FindOrHead would quietly
        // turn it into the head transition.
        camBLEND* found = list.Find(element.GetStrIdDef("tran", dsSTRID()));
        if (!found)
            continue;
        const dsSTRID from = element.GetStrIdDef("modeFrom", dsSTRID());
        const wsCAM_TRAN_ENTRY* at = std::lower_bound(byMode.begin(), byMode.end(), from, &ModeFromLess);
        if (at != byMode.end() && at->modeFrom == from)
            continue;   // the first entry of a modeFrom stays
        // Inserting at the lower bound keeps the list sorted without a separate sort. The new
        // entry holds its own reference to the transition.
        byMode.Insert(int32_t(at - byMode.begin()), wsCAM_TRAN_ENTRY{from, camBLEND_PTR(found)});
    }
}

wsCAM_MODE::wsCAM_MODE() : statusPreset("auto") {}

void wsCAM_MODE::Read(const psSECTION& section, const camBLEND_LIST& list)
{
    // A mode copied from a parent still carries the parent's name until this line.
    name = section.GetName();
    ReadBlock(section, "base", base, list);
    ReadBlock(section, "interest", interest, list);
    ReadBlock(section, "fov", fov, list);
    ReadBlock(section, "dist", dist, list);
    // The negated test also catches NaN, besides zero and negative values, whether read here or
    // inherited.
    if (!(fov.values[0] > kNoFov))
        fov.values[0] = kDefaultFov;
    maxHorAngle = section.GetFloatDef("maxHorAngle", maxHorAngle);
    // The common key is applied first so that the separate keys can override it: "maxVertAngle" 60
    // with "maxVertAngleUp" 80 ends as 80 up and 60 down.
    const float vertical = section.GetFloatDef("maxVertAngle", maxVertAngleDown);
    if (section.HasKey("maxVertAngle"))
        maxVertAngleUp = maxVertAngleDown = vertical;
    maxVertAngleUp = section.GetFloatDef("maxVertAngleUp", maxVertAngleUp);
    maxVertAngleDown = section.GetFloatDef("maxVertAngleDown", maxVertAngleDown);
    statusPreset = section.GetStrIdDef("statusPreset", statusPreset);
    ReadFlag(section, "itrc_dropViewAngles", wsCAM_MODE_DROP_VIEW_ANGLES, flags);
    ReadFlag(section, "itrc_useInstPos", wsCAM_MODE_USE_INST_POS, flags);
    ReadFlag(section, "extroot_useItrcMatr", wsCAM_MODE_EXTROOT_ITRC_MATR, flags);
    ReadFlag(section, "stopWorldRotation", wsCAM_MODE_STOP_WORLD_ROT, flags);
    ReadFlag(section, "itrc_followUpOnly", wsCAM_MODE_FOLLOW_UP_ONLY, flags);
    speedFollowView = section.GetFloatDef("itrc_speedFollowView", speedFollowView);
    psSECTION shake;
    if (section.ReadSection("shake", shake) && !shake.IsNull()) {
        // Unlike the other keys, name and scale fall back to fixed defaults once a "shake" section
        // exists. A parent's scale of 0.5 becomes 1 if the child gives only a name.
        shakeName = shake.GetStrIdDef("name", dsSTRID());
        shakeScale = shake.GetFloatDef("scale", 1.0f);
        const char* bad = nullptr;
        // A bad time limit is logged, and the mode is kept.
        if (!shakeTimes.Read(shake.GetSectionDef("time_limits"), &bad))
            osErrorOutput("camera: mode \"%s\": shake time limit \"%s\" is not a finite number within range\n",
                          name.GetStr(), bad);
    }
}

void camPITCH_FLOAT::ReadParams(const psSECTION& section)
{
    // The fallback is a constant zero rather than the current member, so reading twice does not
    // carry old values over.
    up = section.GetFloatDef("up_value", 0.0f);
    down = section.GetFloatDef("down_value", 0.0f);
    center = section.GetFloatDef("center_value", 0.0f);
}

void camPITCH_VECTOR::ReadParams(const psSECTION& section)
{
    // A missing key zeroes the whole vector, not single components.
    up = section.GetVectorDef("up_value", {0.0f, 0.0f, 0.0f});
    down = section.GetVectorDef("down_value", {0.0f, 0.0f, 0.0f});
    center = section.GetVectorDef("center_value", {0.0f, 0.0f, 0.0f});
}
