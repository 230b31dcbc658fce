#include "engine/fx/cam_dof.h"

#include "engine/m3d/m3d_scalar.h"
#include "engine/postproc/gsr_postproc.h"

void gsDOF::AddPreset(const PRESET& preset)
{
    for (int32_t i = 0; i < m_presets.Count(); ++i) {
        if (m_presets[i].name == preset.name) {
            m_presets[i] = preset;
            return;
        }
    }
    m_presets.Push(preset);
}

bool gsDOF::SelectPreset(dsSTRID name, int32_t slot)
{
    if (slot < 0 || slot >= SLOT_COUNT)
        return false;
    PRESET chosen;
    for (int32_t i = 0; i < m_presets.Count() && !name.IsEmpty(); ++i)
        if (m_presets[i].name == name)
            chosen = m_presets[i];
    m_slots[slot] = chosen;
    return gsrGetPostProc().SetEffect(slot, chosen.record);
}

bool gsDOF::SetFocusDistance(float distance, int32_t slot)
{
    if (slot < 0 || slot >= SLOT_COUNT)
        return false;
    PRESET& shown = m_slots[slot];
    const float change = distance - shown.record.distFocus;
    if (!shown.isDynamic || !(m3dAbs(change) >= FOCUS_STEP))
        return false;
    shown.record.distNear += change;
    shown.record.distFocus = distance;
    shown.record.distFar += change;
    return gsrGetPostProc().SetEffect(slot, shown.record);
}

void gsDOF::Reset()
{
    m_presets.Clear();
    for (PRESET& slot : m_slots)
        slot = PRESET();
}

gsDOF& gsGetDof()
{
    static gsDOF dof;
    return dof;
}
