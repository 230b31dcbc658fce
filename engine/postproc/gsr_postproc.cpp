/*
 * Keeps one record and one flag word per effect kind and slot, and lets requests and execution
 * meet there. SetEffect and RequestStop only write the record and the pending or stopping mark;
 * Update later hands these to the installed effect objects, which receive the flag word by
 * reference and can change it. The public operations take the same lock, so requests never
 * interleave with a running Update.
 */
#include "engine/postproc/gsr_postproc.h"

gsrPOSTPROC::gsrPOSTPROC() { Reset(); }

gsrPOSTPROC::~gsrPOSTPROC() = default;

bool gsrPOSTPROC::InStore(gsrPP_KIND kind, int32_t slot)
{
    return slot >= 0 && slot < SLOT_COUNT && kind >= 0 && kind < gsrPP_KIND_COUNT;
}

bool gsrPOSTPROC::SetEffect(int32_t slot, const gsrPP_PARAMS& record)
{
    const gsrPP_KIND kind = record.Kind();
    if (!InStore(kind, slot))
        return false;
    dsLOCK_GUARD guard(&m_lock);
    uint32_t& flags = m_flags[kind][slot];
    // Of two radial blurs asked for in one frame the stronger is kept.
    if (kind == PP_RADIAL_BLUR && (flags & gsrPP_STATE_PENDING)) {
        // With 0.8 pending, a request of 0.5 or another 0.8 returns true but leaves the record
        // alone, while 0.9 replaces it. Once nothing is pending, a weaker blur is accepted as
        // well.
        const auto* request = dynamic_cast<const gsrPP_RADIAL_BLUR_PARAMS*>(&record);
        const auto* kept = dynamic_cast<const gsrPP_RADIAL_BLUR_PARAMS*>(m_records[kind][slot].get());
        if (request && kept && request->Strength() <= kept->Strength())
            return true;
    }
    // A record that can't be assigned leaves the flags as they were, so an earlier request or stop
    // still stands.
    if (!m_records[kind][slot]->AssignFrom(record))
        return false;
    flags = (flags & ~gsrPP_STATE_STOPPING) | gsrPP_STATE_PENDING;
    return true;
}

bool gsrPOSTPROC::RequestStop(gsrPP_KIND kind, int32_t slot)
{
    if (!InStore(kind, slot))
        return false;
    dsLOCK_GUARD guard(&m_lock);
    uint32_t& flags = m_flags[kind][slot];
    flags = (flags & ~gsrPP_STATE_PENDING) | gsrPP_STATE_STOPPING;
    return true;
}

bool gsrPOSTPROC::ClearEffect(gsrPP_KIND kind, int32_t slot)
{
    if (!InStore(kind, slot))
        return false;
    dsLOCK_GUARD guard(&m_lock);
    // The pending mark is left alone: a record still waiting will be applied by the next Update.
    m_flags[kind][slot] &= ~(gsrPP_STATE_ACTIVE | gsrPP_STATE_STOPPING);
    return true;
}

void gsrPOSTPROC::Update(uint32_t frameMode, float frameTime)
{
    dsLOCK_GUARD guard(&m_lock);
    // Requests made during a freeze keep their marks and are handled by the first Update without
    // it.
    if (frameMode & gsrPP_MODE_FREEZE)
        return;
    const bool paused = (frameMode & gsrPP_MODE_PAUSE) != 0;
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
        for (int32_t k = 0; k < gsrPP_KIND_COUNT; ++k) {
            gsrPP_EFFECT* effect = m_effects[k].get();
            if (!effect)
                continue;
            // A reference, so the active test below sees what Set or Stop has just written; an
            // effect that becomes active in Set also gets its first Update in this pass.
            uint32_t& flags = m_flags[k][slot];
            if (flags & gsrPP_STATE_PENDING)
                effect->Set(slot, *m_records[k][slot], flags);
            else if (flags & gsrPP_STATE_STOPPING)
                effect->Stop(slot, flags);
            // Pause only holds back the advance; pending records and stops above are carried out
            // regardless.
            if ((flags & gsrPP_STATE_ACTIVE) && !(paused && !(flags & gsrPP_STATE_IN_PAUSE)))
                effect->Update(slot, frameTime, flags);
        }
    }
}

void gsrPOSTPROC::StopAll(int32_t slot)
{
    if (slot < 0 || slot >= SLOT_COUNT)
        return;
    dsLOCK_GUARD guard(&m_lock);
    for (int32_t k = 0; k < gsrPP_KIND_COUNT; ++k)
        if (gsrPP_EFFECT* effect = m_effects[k].get())
            effect->Stop(slot, m_flags[k][slot]);
}

int32_t gsrPOSTPROC::GetMotionBlurState(uint32_t frameMode)
{
    dsLOCK_GUARD guard(&m_lock);
    const gsrPP_EFFECT* blur = m_effects[PP_MOTION_BLUR].get();
    // Checked ahead of the pause and freeze bits, so a cut is reported even then.
    if (blur && blur->SawCameraCut())
        return 2;
    const bool active = ((m_flags[PP_MOTION_BLUR][0] | m_flags[PP_MOTION_BLUR][1]) & gsrPP_STATE_ACTIVE) != 0;
    if (!active || (frameMode & (gsrPP_MODE_PAUSE | gsrPP_MODE_FREEZE)))
        return 0;
    return 1;
}

uint32_t gsrPOSTPROC::GetFlags(gsrPP_KIND kind, int32_t slot)
{
    if (!InStore(kind, slot))
        return 0;
    dsLOCK_GUARD guard(&m_lock);
    return m_flags[kind][slot];
}

bool gsrPOSTPROC::GetRecord(int32_t slot, gsrPP_PARAMS& out)
{
    const gsrPP_KIND kind = out.Kind();
    if (!InStore(kind, slot))
        return false;
    dsLOCK_GUARD guard(&m_lock);
    // The class of the caller's record selects the kind that is read.
    return out.AssignFrom(*m_records[kind][slot]);
}

void gsrPOSTPROC::InstallEffect(gsrPP_KIND kind, std::unique_ptr<gsrPP_EFFECT> effect)
{
    if (kind < 0 || kind >= gsrPP_KIND_COUNT)
        return;
    dsLOCK_GUARD guard(&m_lock);
    m_effects[kind] = std::move(effect);
    // The initial flags are added to the existing ones, so a request marked before the object was
    // installed is carried out by the next Update.
    if (m_effects[kind])
        for (uint32_t& flags : m_flags[kind])
            flags |= m_effects[kind]->InitialFlags();
}

gsrPP_EFFECT* gsrPOSTPROC::GetEffect(gsrPP_KIND kind)
{
    if (kind < 0 || kind >= gsrPP_KIND_COUNT)
        return nullptr;
    dsLOCK_GUARD guard(&m_lock);
    // The lock covers only the lookup. The pointer stays the store's and dies when the kind is
    // replaced or RemoveEffects runs.
    return m_effects[kind].get();
}

void gsrPOSTPROC::RemoveEffects()
{
    dsLOCK_GUARD guard(&m_lock);
    for (auto& effect : m_effects)
        effect.reset();
}

void gsrPOSTPROC::InstallFramePass(std::unique_ptr<gsrPP_FRAME_PASS> pass)
{
    dsLOCK_GUARD guard(&m_lock);
    m_framePass = std::move(pass);
}

void gsrPOSTPROC::RenderCamera(int32_t slot)
{
    if (slot < 0 || slot >= SLOT_COUNT)
        return;
    dsLOCK_GUARD guard(&m_lock);
    // The lock is held for the whole draw; being recursive, it lets the pass call back into the
    // store on the same thread.
    if (m_framePass)
        m_framePass->RenderCamera(*this, slot);
}

gsrPP_OUTPUTS gsrPOSTPROC::GetOutputs(int32_t slot)
{
    dsLOCK_GUARD guard(&m_lock);
    // The returned copy is made before the guard releases the lock, unlike the reference that
    // Outputs gives.
    return Outputs(slot);
}

void gsrPOSTPROC::Reset()
{
    dsLOCK_GUARD guard(&m_lock);
    for (gsrPP_OUTPUTS& outputs : m_outputs)
        outputs = gsrPP_OUTPUTS{};
    for (int32_t k = 0; k < gsrPP_KIND_COUNT; ++k) {
        for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
            // Fills every cell, which SetEffect, Update and GetRecord rely on when they
            // dereference a record unchecked. The constructor gets its first records this way,
            // with no effects installed and so all flags 0.
            m_records[k][slot].reset(gsrPpNewParams(static_cast<gsrPP_KIND>(k)));
            m_flags[k][slot] = m_effects[k] ? m_effects[k]->InitialFlags() : 0;
        }
    }
}

void gsrPOSTPROC::SetManagerFlagsOn(uint32_t bits)
{
    dsLOCK_GUARD guard(&m_lock);
    m_managerFlags |= bits;
}

void gsrPOSTPROC::SetManagerFlagsOff(uint32_t bits)
{
    dsLOCK_GUARD guard(&m_lock);
    m_managerFlags &= ~bits;
}

uint32_t gsrPOSTPROC::GetManagerFlags()
{
    dsLOCK_GUARD guard(&m_lock);
    return m_managerFlags;
}

void gsrPOSTPROC::SetState(dsSTRID state)
{
    dsLOCK_GUARD guard(&m_lock);
    m_state = state;
}

dsSTRID gsrPOSTPROC::GetState()
{
    dsLOCK_GUARD guard(&m_lock);
    return m_state;
}

gsrPOSTPROC& gsrGetPostProc()
{
    static gsrPOSTPROC store;
    return store;
}
