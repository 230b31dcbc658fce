/*
 * Reads shake presets from a parameter section and keeps the list of shakes started from them.
 * StartShake and StartCustomShake push an entry holding its own copy of the time limits, so a
 * running shake no longer needs the preset table. Update ages the entries and erases the finished
 * ones, while StopShake erases by name or label. SetModeShake is built on StartShake and
 * StopShake, and finds its earlier shake again through the label from ModeShakeLabel.
 */
#include "engine/fx/cam_effects.h"

#include <string>

#include "engine/ps/ps_section.h"

camSHAKE_TIMES camDefaultShakeTimes()
{
    camSHAKE_TIMES times;
    // Update takes a negative keep time as "never ends by itself".
    times.keepTime = -1.0f;
    return times;
}

void camReadShakeTimes(const psSECTION& section, camSHAKE_TIMES& times)
{
    if (section.IsNull())
        return;
    times.growTime = section.GetFloatDef("growTime", times.growTime);
    times.keepTime = section.GetFloatDef("keepTime", times.keepTime);
    times.reduceTime = section.GetFloatDef("reduceTime", times.reduceTime);
    times.delayStart = section.GetFloatDef("delayStart", times.delayStart);
}

// The table is not emptied first, so a second Read adds to what an earlier one left. Items that
// come out null are skipped.
void gsCAM_SHAKE_PRESETS::Read(const psSECTION& section)
{
    for (int i = 0; i < section.Count(); ++i) {
        const psSECTION item = psSECTION::FromData(section.GetValueAt(i));
        if (item.IsNull())
            continue;
        gsCAM_SHAKE_PRESET preset;
        preset.name = section.GetKeyName(i);
        preset.isAutoStop = item.GetBoolDef("isAutoStop", 0) != 0;
        preset.nameFFPreset = item.GetStrIdDef("nameFFPreset", dsSTRID());
        camReadShakeTimes(item.GetSectionDef("time_limits"), preset.times);
        bool replaced = false;
        for (gsCAM_SHAKE_PRESET& old : m_presets)
            if (old.name == preset.name) {
                // The whole entry is overwritten in place: its index stays, and keys missing from
                // the later section fall back to the defaults, not to the older preset's values.
                old = preset;
                replaced = true;
            }
        if (!replaced)
            m_presets.Push(preset);
    }
}

// The pointer leads into m_presets, so it should not be held across a Read.
const gsCAM_SHAKE_PRESET* gsCAM_SHAKE_PRESETS::Find(dsSTRID name) const
{
    for (const gsCAM_SHAKE_PRESET& preset : m_presets)
        if (preset.name == name)
            return &preset;
    return nullptr;
}

bool gsCAM_EFFECTS::StartShake(const gsCAM_SHAKE_REQUEST& request)
{
    const gsCAM_SHAKE_PRESET* preset = request.presets ? request.presets->Find(request.name) : nullptr;
    if (!preset)
        return false;
    SHAKE shake;
    shake.name = request.name;
    shake.label = request.label;
    // Flags 1 and 3 take the preset's limits, 0 and 2 the request's; the preset must exist either
    // way.
    shake.times = (request.flags & 1) ? preset->times : request.times;
    shake.scale = request.scale;
    m_shakes.Push(shake);
    return true;
}

void gsCAM_EFFECTS::StopAllShakes()
{
    m_shakes.Clear();
    m_modeName = dsSTRID();
    m_modeShake = dsSTRID();
}

dsSTRID gsCAM_EFFECTS::ModeShakeLabel(dsSTRID modeName)
{
    return dsSTRID((std::string("cammode_shake_label_") + (modeName.IsValid() ? modeName.GetStr() : "")).c_str());
}

void gsCAM_EFFECTS::SetModeShake(dsSTRID modeName, dsSTRID shakeName, const gsCAM_SHAKE_PRESETS* presets,
                                 const camSHAKE_TIMES& times, uint8_t flags, float scale)
{
    // An unchanged pair returns here, so new times, flags or scale alone have no effect, and a
    // shake that has run out is not started again.
    if (modeName == m_modeName && shakeName == m_modeShake)
        return;
    if (m_modeShake.IsValid() && !m_modeShake.IsEmpty()) {
        // The old shake is looked up in the table passed now. A preset found there without
        // isAutoStop leaves its shake running under the old mode's label.
        const gsCAM_SHAKE_PRESET* previous = presets ? presets->Find(m_modeShake) : nullptr;
        if (!previous || previous->isAutoStop)
            StopShake(ModeShakeLabel(m_modeName));
    }
    // Stored before the start is tried, so a name the table lacks is not looked up again every
    // frame.
    m_modeName = modeName;
    m_modeShake = shakeName;
    if (!shakeName.IsValid() || shakeName.IsEmpty())
        return;
    gsCAM_SHAKE_REQUEST request;
    request.name = shakeName;
    request.presets = presets;
    request.times = times;
    request.flags = flags;
    request.label = ModeShakeLabel(modeName);
    request.scale = scale;
    StartShake(request);
}

void gsCAM_EFFECTS::StartCustomShake(float scale, const camSHAKE_TIMES& times, uint8_t flags, bool customVibration,
                                     dsSTRID label)
{
    (void)flags;
    SHAKE shake;
    shake.label = label;
    shake.times = times;
    shake.scale = scale;
    shake.customVibration = customVibration;
    m_shakes.Push(shake);
}

int32_t gsCAM_EFFECTS::StopShake(dsSTRID nameOrLabel)
{
    int32_t ended = 0;
    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (int32_t i = m_shakes.Count() - 1; i >= 0; --i)
        if (m_shakes[i].name == nameOrLabel || m_shakes[i].label == nameOrLabel) {
            m_shakes.Erase(i);
            ++ended;
        }
    return ended;
}

void gsCAM_EFFECTS::Update(float frameTime, m3dCAMERA* camera, iaIACTOR* owner, cdtFILTER* filter, const m3dV& point,
                           const gsCAM_SHAKE_PRESETS* presets)
{
    (void)camera;
    (void)filter;
    (void)point;
    (void)presets;
    m_owner = owner;
    for (int32_t i = m_shakes.Count() - 1; i >= 0; --i) {
        SHAKE& shake = m_shakes[i];
        shake.age += frameTime;
        // An envelope that keeps for ever never ends by itself.
        const camSHAKE_TIMES& t = shake.times;
        const bool forever = t.keepTime < 0.0f;
        // Means nothing for an endless shake: limits of 0, -1, 0, 0 add up to -1. With delay 1,
        // grow 1, keep 2 and reduce 1, the shake can leave once its age passes 5.
        const float end = t.delayStart + t.growTime + t.keepTime + t.reduceTime;
        if (!forever && shake.age > end && camShakeEnvelope(t, shake.age) <= 0.0f)
            m_shakes.Erase(i);
    }
}
