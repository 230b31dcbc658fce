#include "engine/fx/cdt_cached_queries.h"

#include "engine/appstate/lvl_timer.h"
#include "engine/col/cdt_world.h"
#include "engine/obj/obj_instance.h"

namespace {

// The sweep of the request's sphere: against the world, or against each
// listed instance in turn with the end moved to each hit.
bool Sweep(const cdtSPHERE_SEGMENT_REQUEST& request, bool useList, cdtSWEEP_RESULT& kept)
{
    kept.ClearSweep();
    const cdtSEGMENT_REQUEST& segment = request.segment;
    cdtFILTER* filter = segment.filter.Get();
    if (!filter)
        return false;
    if (!useList || segment.count < 1)
        return cdtWORLD::CastSphere(segment.from, segment.to, request.radius, filter, &kept);
    bool hit = false;
    m3dV end = segment.to;
    for (int32_t i = 0; segment.instances && i < segment.count; ++i) {
        objINSTANCE* instance = segment.instances[i].Get();
        cdtSWEEP_RESULT local;
        local.ClearSweep();
        if (!instance || !instance->SweepTest(segment.from, request.radius, end, filter, local))
            continue;
        kept = local;
        end = local.centre;
        hit = true;
    }
    return hit;
}

void Fill(entNAME_REF_EX& out, const cdtRESULT& result, const m3dV& position)
{
    out.hit.SetFromResult(result);
    out.result = result;
    out.position = position;
}

// The cached query of a sphere record: Ask with the record's freshness,
// then the time of use.
template <class REC>
bool CachedSphere(REC* record, const cdtSPHERE_SEGMENT_REQUEST& request, int32_t value, entNAME_REF_EX& out,
                  bool (*run)(const cdtSPHERE_SEGMENT_REQUEST&, entNAME_REF_EX&))
{
    if (!record) {
        run(request, out);
        return cdtIsAnswerUsable(out);
    }
    const float now = lvlTIMER::GetTime();
    if (record->Ask(request, record->timeOfUse + record->validity < now, cdtGetWorld(), out) == REC::ASKED_KEPT_QUEUED)
        record->value = value;
    record->timeOfUse = now;
    return cdtIsAnswerUsable(out);
}

}   // namespace

bool cdtRunShootRay(const cdtSEGMENT_REQUEST& request, entNAME_REF_EX& out)
{
    return cdtRunSegmentRequest(request, out);
}

bool cdtRunShootCyl(const cdtSPHERE_SEGMENT_REQUEST& request, entNAME_REF_EX& out)
{
    cdtSWEEP_RESULT kept;
    const bool hit = Sweep(request, true, kept);
    Fill(out, kept, hit ? kept.centre : request.segment.to);
    return hit;
}

bool cdtRunConstSphere(const cdtSPHERE_SEGMENT_REQUEST& request, entNAME_REF_EX& out)
{
    cdtSWEEP_RESULT kept;
    const bool hit = Sweep(request, false, kept);
    m3dV end = request.segment.to;
    if (hit) {
        end = kept.centre;
        kept.dist = (end - request.segment.from).Length();
    }
    Fill(out, kept, end);
    return hit;
}

bool cdtIsAnswerUsable(const entNAME_REF_EX& answer) { return answer.hit.IsValid() && !answer.hit.IsEntityDead(); }

bool cdtCachedShootRay(cdtQUERY_REC* record, const cdtSEGMENT_REQUEST& request, int32_t value, entNAME_REF_EX& out)
{
    cdtQUERY_REC::Query(record, request, value, out);
    return cdtIsAnswerUsable(out);
}

bool cdtCachedShootCyl(cdtSHOOT_CYL_REC* record, const cdtSPHERE_SEGMENT_REQUEST& request, int32_t value,
                       entNAME_REF_EX& out)
{
    return CachedSphere(record, request, value, out, &cdtRunShootCyl);
}

bool cdtCachedConstSphere(cdtCONST_SPHERE_REC* record, const cdtSPHERE_SEGMENT_REQUEST& request, int32_t value,
                          entNAME_REF_EX& out)
{
    return CachedSphere(record, request, value, out, &cdtRunConstSphere);
}

namespace {

cdtSPHERE_SEGMENT_REQUEST WorldRequest(const m3dV& from, const m3dV& to, float radius,
                                       const dsWEAK_REF<cdtFILTER>& filter)
{
    cdtSPHERE_SEGMENT_REQUEST request;
    request.segment.from = from;
    request.segment.to = to;
    request.segment.filter = filter;
    request.radius = radius;
    return request;
}

}   // namespace

bool cdtQueryShootCylShared(const m3dV& from, const m3dV& to, float radius, const dsWEAK_REF<cdtFILTER>& filter,
                            entNAME_REF_EX& out)
{
    // Made on first use on the main thread; kept until exit (a refresh may
    // still be queued on the world).
    static cdtSHOOT_CYL_REC* shared = new cdtSHOOT_CYL_REC;
    return cdtCachedShootCyl(shared, WorldRequest(from, to, radius, filter), 0, out);
}

bool cdtQueryConstSphereShared(const m3dV& from, const m3dV& to, float radius, const dsWEAK_REF<cdtFILTER>& filter,
                               entNAME_REF_EX& out)
{
    static cdtCONST_SPHERE_REC* shared = new cdtCONST_SPHERE_REC;
    return cdtCachedConstSphere(shared, WorldRequest(from, to, radius, filter), 0, out);
}
