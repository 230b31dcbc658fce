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
    m_probes.Reserve(m_probes.Count() + request.records.Count());
    for (const aiFIRE_LINE_RECORD& record : request.records) {
        PROBE entry;
        entry.probe = new aiPROBE_SINGLE_RAY(timeToLive);
        entry.probe->Setup(record.probe);
        entry.object.Set(record.object);
        m_probes.Push(entry);
    }
}

void aiFIRE_LINE_QUERY::Start()
{
    for (PROBE& entry : m_probes)
        entry.probe->Start();
}

void aiFIRE_LINE_QUERY::Step()
{
    if (done)
        return;
    for (PROBE& entry : m_probes)
        if (!entry.probe->Poll())
            return;
    const PROBE* chosen = nullptr;
    for (const PROBE& entry : m_probes) {
        // A probe whose unit went ends without a result: no clear line.
        if (!entry.probe->HasResult() || !(entry.probe->GetResult() > 0.0f) || !entry.object.Get())
            continue;
        if (IsShootable(entry.object.Get())) {
            chosen = &entry;
            break;
        }
        if (!chosen)
            chosen = &entry;
    }
    m_result = chosen ? chosen->object : dsWEAK_REF<iaIACTOR>();
    done = true;
    Clear();
}

void aiFIRE_LINE_QUERY::Clear()
{
    for (PROBE& entry : m_probes)
        delete entry.probe;
    m_probes.Clear();
}
