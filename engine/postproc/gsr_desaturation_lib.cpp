/*
 * Keeps named desaturation records and forwards them to the post-processing store, remembering per
 * view which name was applied last. Apply and Stop only leave requests there; the visible change
 * comes with the store's next Update. The current names are this library's own notes and do not
 * follow changes made directly in the store.
 */
#include "engine/postproc/gsr_desaturation_lib.h"

#include "engine/os/os_stand_in.h"
#include "engine/postproc/gsr_postproc.h"

// The pointer refers into the vector, so it must not be kept across AddEffect or Clear.
const gsrDESATURATION_LIB::EFFECT* gsrDESATURATION_LIB::Find(dsSTRID name) const
{
    for (const EFFECT& effect : m_effects)
        if (effect.name == name)
            return &effect;
    return nullptr;
}

void gsrDESATURATION_LIB::AddEffect(dsSTRID name, const gsrPP_DESATURATION_PARAMS& record)
{
    if (name.IsEmpty())
        return;
    for (EFFECT& effect : m_effects)
        if (effect.name == name) {
            effect.record.AssignFrom(record);
            return;
        }
    m_effects.push_back(EFFECT{name, gsrPP_DESATURATION_PARAMS()});
    m_effects.back().record.AssignFrom(record);
}

bool gsrDESATURATION_LIB::HasEffect(dsSTRID name) const { return Find(name) != nullptr; }

bool gsrDESATURATION_LIB::Apply(dsSTRID name, int32_t view)
{
    const EFFECT* effect = Find(name);
    if (!effect || view < -1 || view > 1)
        return false;
    // View -1 matches both slots, while view 1 skips slot 0 and touches slot 1 only.
    for (int32_t slot = 0; slot < 2; ++slot)
        if (view == -1 || view == slot) {
            m_store.SetEffect(slot, effect->record);
            m_current[slot] = name;
        }
    return true;
}

void gsrDESATURATION_LIB::Stop(int32_t view)
{
    if (view < -1 || view > 1)
        return;
    for (int32_t slot = 0; slot < 2; ++slot)
        if (view == -1 || view == slot) {
            m_store.RequestStop(PP_DESATURATION, slot);
            m_current[slot] = dsSTRID();
        }
}

dsSTRID gsrDESATURATION_LIB::GetCurrentName() const { return !m_current[0].IsEmpty() ? m_current[0] : m_current[1]; }

// Desaturations already handed to the store keep running; call Stop(-1) first to end them as well.
void gsrDESATURATION_LIB::Clear()
{
    m_effects.clear();
    m_current[0] = dsSTRID();
    m_current[1] = dsSTRID();
}

TVX_STAND_IN("gsrDESATURATION_LIB", "the desaturation effects are those added in code: no effect file is read");
gsrDESATURATION_LIB& gsrGetDesaturationLib()
{
    static gsrDESATURATION_LIB library(gsrGetPostProc());
    return library;
}
