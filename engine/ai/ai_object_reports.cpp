/*
 * Keeps at most one hold record and one throw record per object, in two vectors searched linearly.
 * Both report calls first purge records whose object has ended, then overwrite the object's record
 * or append one. The finders only read and return pointers into the vectors, so a result must not
 * be kept past the next report or Clear.
 */
#include "engine/ai/ai_object_reports.h"

#include <algorithm>

#include "engine/actor/ent_entity.h"
#include "engine/appstate/gs_frame_state.h"

aiOBJECT_REPORTS& aiOBJECT_REPORTS::Get()
{
    static aiOBJECT_REPORTS reports;
    return reports;
}

void aiOBJECT_REPORTS::DropEnded()
{
    // Only the object's reference is tested: a report stays when its holder or thrower has ended.
    std::erase_if(m_holds, [](const aiHOLD_REPORT& report) { return !report.object.Get(); });
    std::erase_if(m_throws, [](const aiTHROW_REPORT& report) { return !report.object.Get(); });
}

void aiOBJECT_REPORTS::ReportHold(iaIACTOR* holder, entENTITY* object, const m3dV& holdPoint, const m3dOBOX& box)
{
    if (!object)
        return;
    DropEnded();
    auto it = std::find_if(m_holds.begin(), m_holds.end(),
                           [object](const aiHOLD_REPORT& report) { return report.object.Get() == object; });
    if (it == m_holds.end())
        it = m_holds.insert(m_holds.end(), aiHOLD_REPORT{});
    it->holder.Set(holder);
    it->object.Set(object);
    it->holdPoint = holdPoint;
    it->box = box;
    it->frame = gsFRAME_STATE::GetFrameCounter();
}

void aiOBJECT_REPORTS::ReportThrow(iaIACTOR* thrower, entENTITY* object, const m3dV& velocity, const m3dV& aimPoint,
                                   bool aimAssisted)
{
    if (!object)
        return;
    DropEnded();
    // Without this, FindHold would go on returning the hold into the next frame although the
    // object has left the hand.
    std::erase_if(m_holds, [object](const aiHOLD_REPORT& report) { return report.object.Get() == object; });
    auto it = std::find_if(m_throws.begin(), m_throws.end(),
                           [object](const aiTHROW_REPORT& report) { return report.object.Get() == object; });
    if (it == m_throws.end())
        it = m_throws.insert(m_throws.end(), aiTHROW_REPORT{});
    it->thrower.Set(thrower);
    it->object.Set(object);
    it->velocity = velocity;
    it->aimPoint = aimPoint;
    it->aimAssisted = aimAssisted;
}

const aiHOLD_REPORT* aiOBJECT_REPORTS::FindHold(const entENTITY* object) const
{
    const int32_t now = gsFRAME_STATE::GetFrameCounter();
    for (const aiHOLD_REPORT& report : m_holds)
        if (object && report.object.Get() == object)
            return now - report.frame <= 1 ? &report : nullptr;
    return nullptr;
}

const aiTHROW_REPORT* aiOBJECT_REPORTS::FindThrow(const entENTITY* object) const
{
    for (const aiTHROW_REPORT& report : m_throws)
        if (object && report.object.Get() == object)
            return &report;
    return nullptr;
}

void aiOBJECT_REPORTS::Clear()
{
    m_holds.clear();
    m_throws.clear();
}
