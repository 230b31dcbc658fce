#include "engine/fx/cam_shake_desc.h"

#include <cmath>

#include "engine/m3d/m3d_scalar.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

bool IsShakeNumber(float value, float low)
{
    return std::isfinite(value) && value >= low && value <= camSHAKE_MAX_NUMBER;
}

// Reads the numbers of one section over their current values; the first key
// whose number is out of range is kept in `bad` and that value stays.
class SHAKE_NUMBERS {
public:
    SHAKE_NUMBERS(const psSECTION& section, const char** bad) : m_section(section), m_bad(bad) {}

    void Float(const char* key, float& value, float low = -camSHAKE_MAX_NUMBER)
    {
        float read = value;
        if (!m_section.GetFloat(key, read))
            return;
        if (IsShakeNumber(read, low))
            value = read;
        else
            Refuse(key);
    }
    void Vector(const char* key, float* values, int count)
    {
        m3dV read = {0.0f, 0.0f, 0.0f};
        m3dV2 read2 = {0.0f, 0.0f};
        const bool found = count == 3 ? m_section.GetVector(key, read) : m_section.GetVector2(key, read2);
        if (!found)
            return;
        const float numbers[3] = {count == 3 ? read.x : read2.u, count == 3 ? read.y : read2.v, read.z};
        for (int i = 0; i < count; ++i)
            if (!IsShakeNumber(numbers[i], -camSHAKE_MAX_NUMBER)) {
                Refuse(key);
                return;
            }
        for (int i = 0; i < count; ++i)
            values[i] = numbers[i];
    }
    void Refuse(const char* key)
    {
        if (m_bad && !*m_bad)
            *m_bad = key;
        m_refused = true;
    }
    bool Ok() const { return !m_refused; }

private:
    const psSECTION& m_section;
    const char** m_bad;
    bool m_refused = false;
};

bool ReadShakeSignal(const psSECTION& section, camSHAKE_SIGNAL& signal, const char** bad)
{
    SHAKE_NUMBERS numbers(section, bad);
    camSHAKE_SIGNAL read = signal;
    numbers.Float("amplitude", read.amplitude);
    numbers.Float("period", read.period, 0.0f);
    numbers.Float("offset", read.offset);
    numbers.Float("chaos", read.chaos, 0.0f);
    if (numbers.Ok())
        signal = read;
    return numbers.Ok();
}

}   // namespace

bool camSHAKE_TIME_LIMITS::Read(const psSECTION& section, const char** badKey)
{
    if (section.IsNull())
        return true;
    SHAKE_NUMBERS numbers(section, badKey);
    camSHAKE_TIME_LIMITS read = *this;
    numbers.Float("growTime", read.growTime);
    numbers.Float("keepTime", read.keepTime);
    numbers.Float("reduceTime", read.reduceTime);
    numbers.Float("delayStart", read.delayStart);
    if (!numbers.Ok())
        return false;
    *this = read;
    isDefault = false;
    return true;
}

float camSHAKE_TIME_LIMITS::Envelope(float t) const
{
    const float x = t - delayStart;
    if (x < 0.0f)
        return 0.0f;
    if (growTime > 0.0f && x <= growTime)
        return x / growTime;
    if (keepTime < 0.0f || x <= growTime + keepTime)
        return 1.0f;
    if (reduceTime <= 0.0f)
        return 0.0f;
    const float start = growTime + keepTime;
    return m3dRemapClamped(1.0f, 0.0f, start, start + reduceTime, x);
}

bool camSHAKE_TIME_LIMITS::IsExpired(float t) const
{
    return keepTime >= 0.0f && t >= delayStart + growTime + keepTime + reduceTime;
}

void camSHAKE_TIME_LIMITS::Release(float& time)
{
    if (time < delayStart) {
        keepTime = 0.0f;
        time = delayStart + growTime + reduceTime;
    } else if (keepTime > 0.0f && time > delayStart + growTime + keepTime) {
        // Already fading.
    } else if (time > delayStart + growTime || std::fabs(growTime) < 1e-6f) {
        keepTime = 0.0f;
        time = delayStart + growTime;
    } else {
        // In the growth ramp: the fall starts at the level reached.
        keepTime = 0.0f;
        time = delayStart + growTime + reduceTime - reduceTime * time / growTime;
    }
}

bool camSHAKE_COMPONENT_DESC::Read(const psSECTION& section, const char** badKey)
{
    bool ok = true;
    const psSECTION signalSection = section.GetSectionDef("signal");
    if (!signalSection.IsNull()) {
        ok = ReadShakeSignal(signalSection, signal, badKey) && ok;
        const psSECTION modulationSection = signalSection.GetSectionDef("modulation");
        if (!modulationSection.IsNull())
            ok = ReadShakeSignal(modulationSection, modulation, badKey) && ok;
    }
    ok = limits.Read(section.GetSectionDef("time_limits"), badKey) && ok;
    const psSECTION influence = section.GetSectionDef("influence");
    if (influence.IsNull())
        return ok;
    SHAKE_NUMBERS numbers(influence, badKey);
    float read[3] = {0.0f, 0.0f, 0.0f};
    numbers.Vector("trans", read, 3);
    trans = {read[0], read[1], read[2]};
    read[0] = read[1] = read[2] = 0.0f;
    numbers.Vector("rot", read, 3);
    // 0 - x: an absent key stays +0, not -0.
    rot = {0.0f - read[0], 0.0f - read[1], read[2]};
    read[0] = read[1] = 0.0f;
    numbers.Vector("rec", read, 2);
    rec = {0.0f - read[0], 0.0f - read[1]};
    read[0] = read[1] = 0.0f;
    numbers.Vector("vibr", read, 2);
    vibr = {read[0], read[1]};
    shakePlayer = influence.GetBoolDef("shake_player", 0) != 0;
    cophasal = influence.GetBoolDef("cophasal", 0) != 0;
    return numbers.Ok() && ok;
}

bool camSHAKE_PRESET_DESC::Read(const psSECTION& section, const char** badKey)
{
    isAutoStop = section.GetBoolDef("isAutoStop", isAutoStop ? 1 : 0) != 0;
    nameFFPreset = section.GetStrIdDef("nameFFPreset", nameFFPreset);
    bool ok = limits.Read(section.GetSectionDef("time_limits"), badKey);
    const psARRAY list = section.GetArray("components");
    for (int i = 0; i < list.Count(); ++i) {
        const psSECTION item = list.GetSection(i);
        if (item.IsNull())
            continue;
        camSHAKE_COMPONENT_DESC component;
        ok = component.Read(item, badKey) && ok;
        components.Push(component);
    }
    return ok;
}

camSHAKE_PRESET_DESC camSimplePresetDesc(float intensity, const camSHAKE_TIME_LIMITS& limits, bool vibration)
{
    camSHAKE_COMPONENT_DESC component;
    component.signal = {1.0f, 0.1f, 0.0f, 1.0f};
    component.modulation = {1.0f, 0.0f, 0.0f, 0.0f};
    const float move = intensity * 0.033333335f;
    const float turn = intensity * 0.5f;
    component.trans = {move, move, move};
    component.rot = {turn, turn, turn};
    component.vibr = vibration ? m3dV2{0.4f, 0.5f} : m3dV2{0.0f, 0.0f};
    component.limits = limits;
    camSHAKE_PRESET_DESC preset;
    preset.components.Push(component);
    preset.limits = limits;
    return preset;
}

void camSHAKE_LIBRARY::Load(const psSECTION& section)
{
    if (section.IsNull())
        return;
    ++m_generation;
    m_presets.Clear();
    for (int i = 0; i < section.Count(); ++i) {
        const psSECTION item = psSECTION::FromData(section.GetValueAt(i));
        if (item.IsNull())
            continue;
        camSHAKE_PRESET_DESC preset;
        preset.name = section.GetKeyName(i);
        const char* bad = nullptr;
        if (!preset.Read(item, &bad)) {
            osErrorOutput("shakes: preset \"%s\" refused: \"%s\" is not a finite number within range\n",
                          preset.name.GetStr(), bad ? bad : "?");
            continue;
        }
        m_presets.Push(preset);
    }
}

int32_t camSHAKE_LIBRARY::Find(dsSTRID name, int32_t start) const
{
    for (int32_t i = start < 0 ? 0 : start; i < m_presets.Count(); ++i)
        if (m_presets[i].name == name)
            return i;
    return -1;
}
