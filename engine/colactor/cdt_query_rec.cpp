/*
 * Runs segment questions against the scene or a list of instances and serves them through cached
 * records. Query lets the record choose between a fresh and a kept answer, while callers without a
 * record go through one shared record and are answered at once.
 */
#include "engine/colactor/cdt_query_rec.h"

#include <memory>

#include "engine/appstate/lvl_timer.h"
#include "engine/col/cdt_world.h"
#include "engine/obj/obj_instance.h"

namespace {

// The record of callers that keep none; made on first use, kept until exit.
cdtQUERY_REC& QrShared()
{
    static cdtQUERY_REC* shared = new cdtQUERY_REC;
    return *shared;
}

}   // namespace

bool cdtRunSegmentRequest(const cdtSEGMENT_REQUEST& request, entNAME_REF_EX& out)
{
    cdtRESULT kept;
    kept.Clear();
    cdtFILTER* filter = request.filter.Get();
    bool hit = false;
    // A filter that no longer exists means no test at all: the cleared result is written and the
    // answer is a miss.
    if (filter) {
        if (request.count < 1) {
            hit = cdtWORLD::CastSegment(request.from, request.to, filter, &kept);
        } else if (request.instances) {
            m3dV end = request.to;
            for (int32_t i = 0; i < request.count; ++i) {
                objINSTANCE* instance = request.instances[i].Get();
                cdtRESULT local;
                if (!instance || !instance->SegmentTestFrom(request.from, end, filter, local))
                    continue;
                kept = local;
                // Shortening the segment to each hit leaves the nearest one at the end. If the
                // first instance is hit at 6 of 10, the next is tested only up to 6, and a hit at
                // 4 replaces it.
                end = local.point;
                hit = true;
            }
        }
    }
    out.hit.SetFromResult(kept);
    out.result = kept;
    out.position = kept.point;
    return hit;
}

void cdtQUERY_REC::RunNow(cdtQUERY_REC& record, const cdtSEGMENT_REQUEST& request, entNAME_REF_EX& out)
{
    // The status is not touched, so the shared record stays at -1.
    record.AnswerNow(request);
    out = record.GetPublished();
}

bool cdtQUERY_REC::Query(cdtQUERY_REC* record, const cdtSEGMENT_REQUEST& request, int32_t tag, entNAME_REF_EX& out)
{
    if (!record) {
        RunNow(QrShared(), request, out);
        return out.hit.IsValid();
    }
    const float now = lvlTIMER::GetTime();
    // Staleness counts from the last question, not from the answer's age. Asked at 10 with
    // interval 0.5, a question at 10.4 takes the kept answer and one at 10.6 runs at once. The tag
    // changes only with a newly queued request.
    if (record->Ask(request, record->lastQueryTime + record->refreshInterval < now, cdtGetWorld(), out) ==
        ASKED_KEPT_QUEUED)
        record->m_tag = tag;
    record->lastQueryTime = now;
    return out.hit.IsValid();
}

bool cdtQUERY_REC::RunShared(const m3dV& from, const m3dV& to, const dsWEAK_REF<cdtFILTER>& filter, entNAME_REF_EX& out,
                             int32_t tag, cdtQUERY_REC* record)
{
    cdtSEGMENT_REQUEST request;
    request.from = from;
    request.to = to;
    request.filter = filter;
    // Despite the name, the shared record serves only when record is null.
    return Query(record, request, tag, out);
}
