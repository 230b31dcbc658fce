/*
 * Answers sphere sweeps, either directly or through a record that keeps its last answer. Query
 * compares the new points with the last answered ones, then either sweeps now or hands out the
 * kept answer.
 */
#include "engine/colactor/cdt_sphere_query.h"

#include "engine/col/cdt_world.h"

bool cdtRunSphereRequest(const cdtSPHERE_REQUEST& request, cdtSPHERE_ANSWER& out)
{
    // Cleared before the filter test, so an early return still leaves a complete no-hit answer.
    out.hit.ClearSweep();
    out.bestDistance = cdtSPHERE_NO_HIT;
    out.index = -1;
    cdtFILTER* filter = request.filter.Get();
    if (!filter || !cdtWORLD::CastSphere(request.from, request.to, request.radius, filter, &out.hit))
        return false;
    out.bestDistance = out.hit.dist;
    out.index = 0;
    return true;
}

void cdtSPHERE_QUERY_REC::Finish()
{
    m_answeredFrom = GetQueuedRequest().from;
    m_answeredTo = GetQueuedRequest().to;
    cdtCACHED_QUERY::Finish();
}

bool cdtSPHERE_QUERY_REC::IsNearAnswered(const cdtSPHERE_REQUEST& request) const
{
    const float limitSq = distanceLimit * distanceLimit;
    // Without the test above 0, a repeated identical question would pass as 0 <= 0. With limit
    // 0.5, a point moved 0.4 passes (0.16 <= 0.25).
    return distanceLimit > 0.0f && (request.from - m_answeredFrom).LengthSq() <= limitSq &&
           (request.to - m_answeredTo).LengthSq() <= limitSq;
}

bool cdtSPHERE_QUERY_REC::Query(cdtSPHERE_QUERY_REC* record, const cdtSPHERE_REQUEST& request, cdtSPHERE_ANSWER& out)
{
    if (!record)
        return cdtRunSphereRequest(request, out);
    cdtWORLD* world = cdtGetWorld();
    const int32_t status = record->GetStatus();
    if (status == -1 || !record->IsNearAnswered(request) || (!world && status != 0)) {
        // Answered at once; a refresh still queued publishes later over it.
        record->AnswerNow(request);
        record->m_answeredFrom = request.from;
        record->m_answeredTo = request.to;
        // Status 0 is left alone, so a queued refresh stays queued.
        if (status != 0)
            record->SetStatus(1);
    } else if (status != 0 && world) {
        record->QueueRefresh(*world, request);
    }
    out = record->GetPublished();
    return out.index >= 0;
}
