/*
 * Runs one ray probe per target candidate, waits until all have ended and keeps the first clear
 * line, preferring shootable entities.
 */
#include "engine/ai/ai_fire_line_query.h"

#include "engine/actor/ent_entity.h"

namespace {

bool IsShootable(const iaIACTOR* object)
{
    const auto* entity = dynamic_cast<const entENTITY*>(object);
    return entity && (entity->GetEntityFlags() & entFLAG_SHOOTABLE);
}

}   // namespace

void aiFIRE_LINE_QUERY::Init(const aiFIRE_LINE_REQUEST& request)
{
    for (const aiFIRE_LINE_RECORD& record : request.records) {
        // Records past the fixed array are dropped, so the order of the request decides which are
        // probed.
        if (m_count == aiFIRE_LINE_MAX_RECORDS)
            return;
        m_probes[m_count].emplace(timeToLive);
        m_probes[m_count]->Setup(record.probe);
        m_objects[m_count].Set(record.object);
        ++m_count;
    }
}

void aiFIRE_LINE_QUERY::Start()
{
    for (int32_t i = 0; i < m_count; ++i)
        m_probes[i]->Start();
}

void aiFIRE_LINE_QUERY::Step()
{
    if (done)
        return;
    // One unfinished probe postpones the whole answer, as an earlier record may still win.
    for (int32_t i = 0; i < m_count; ++i)
        if (!m_probes[i]->Poll())
            return;
    int32_t chosen = -1;
    for (int32_t i = 0; i < m_count; ++i) {
        // A probe whose unit went ends without a result: no clear line.
        const aiPROBE_SINGLE_RAY& probe = *m_probes[i];
        if (!probe.HasResult() || !(probe.GetResult() > 0.0f) || !m_objects[i].Get())
            continue;
        // A shootable entity ends the search at once; another clear candidate is only remembered,
        // and only the first one.
        if (IsShootable(m_objects[i].Get())) {
            chosen = i;
            break;
        }
        if (chosen < 0)
            chosen = i;
    }
    // Copied before Clear, which releases the object references and the probes.
    m_result = chosen >= 0 ? m_objects[chosen] : dsWEAK_REF<iaIACTOR>();
    done = true;
    Clear();
}

void aiFIRE_LINE_QUERY::Clear()
{
    for (int32_t i = 0; i < m_count; ++i) {
        m_probes[i].reset();
        m_objects[i].Release();
    }
    m_count = 0;
}
