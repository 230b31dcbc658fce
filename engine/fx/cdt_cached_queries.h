// Cached collision queries of the three kinds gameplay asks every frame:
// "shoot_ray" (is the segment clear), "shoot_cyl" (does a sphere swept
// along it hit) and "const_sphere" (where does one sphere sweep stop).
//
// Each kind has its immediate run (cdtRunShootRay, cdtRunShootCyl,
// cdtRunConstSphere) and its cached query (cdtCachedShootRay, ...) through
// a record: a record never answered, or whose answer has grown stale (its
// last use plus its validity, 2,000,000 s at first, is before the level's
// time), is answered at once; otherwise the record hands out its kept
// answer and queues a background refresh of the new question on the
// collision world (the deferred cycle of engine/colactor's
// cdtCACHED_QUERY, one refresh at a time). A query answers true when the
// answer is a hit whose entity, if it has one, is not dead: the record
// keeps a hit on an entity that died since, and answers false for it.
// Without a record the question is answered at once.
//
// The "shoot_ray" record is engine/colactor's cdtQUERY_REC; the shared
// forms cdtQueryShootCylShared and cdtQueryConstSphereShared go through one
// record of their kind made on first use.
//
// Queries run on the main thread; a refresh runs on the collision world's
// deferred jobs and writes only the record's pending answer, which the
// collection publishes on the main thread: a caller never reads an answer
// a refresh is writing.
#pragma once

#include "engine/colactor/cdt_query_rec.h"

// A "shoot_cyl" or "const_sphere" question: the segment question (list,
// segment, filter) and the sphere's radius.
struct cdtSPHERE_SEGMENT_REQUEST {
    cdtSEGMENT_REQUEST segment;
    float radius = 0.0f;
};

// The immediate runs; each answers whether anything was hit, out filled
// from the result (an empty hit when the filter is gone).
// "shoot_ray": the segment against the world, or against each listed
// instance in turn, each later one only nearer (cdtRunSegmentRequest).
bool cdtRunShootRay(const cdtSEGMENT_REQUEST& request, entNAME_REF_EX& out);
// "shoot_cyl": the same with the sphere swept along the segment; out's
// position is where the sphere's centre stops.
bool cdtRunShootCyl(const cdtSPHERE_SEGMENT_REQUEST& request, entNAME_REF_EX& out);
// "const_sphere": one sweep against the world (the list is not used); on a
// hit the segment's end moves to where the centre stops, the hit distance
// becomes its distance from the start, and out's position is that end (the
// segment's end without a hit).
bool cdtRunConstSphere(const cdtSPHERE_SEGMENT_REQUEST& request, entNAME_REF_EX& out);

// A record of the cached "shoot_cyl" or "const_sphere" question.
template <bool (*RUN)(const cdtSPHERE_SEGMENT_REQUEST&, entNAME_REF_EX&)>
class cdtSPHERE_SEGMENT_REC : public cdtCACHED_QUERY<cdtSPHERE_SEGMENT_REQUEST, entNAME_REF_EX, RUN> {
public:
    // The hit is live and its entity not dead.
    bool IsAnswerUsable() const;

    // Game time of the last use, and how long after it an answer stays
    // fresh.
    float timeOfUse = 0.0f;
    float validity = 2000000.0f;
    // The caller's value stored with each queued refresh.
    int32_t value = 0;
};
using cdtSHOOT_CYL_REC = cdtSPHERE_SEGMENT_REC<cdtRunShootCyl>;
using cdtCONST_SPHERE_REC = cdtSPHERE_SEGMENT_REC<cdtRunConstSphere>;

// Whether an answer counts: a live hit whose entity is not dead.
bool cdtIsAnswerUsable(const entNAME_REF_EX& answer);

// The cached queries (see the top); out receives the answer handed out.
// value is stored with a queued refresh. A null record answers at once.
bool cdtCachedShootRay(cdtQUERY_REC* record, const cdtSEGMENT_REQUEST& request, int32_t value, entNAME_REF_EX& out);
bool cdtCachedShootCyl(cdtSHOOT_CYL_REC* record, const cdtSPHERE_SEGMENT_REQUEST& request, int32_t value,
                       entNAME_REF_EX& out);
bool cdtCachedConstSphere(cdtCONST_SPHERE_REC* record, const cdtSPHERE_SEGMENT_REQUEST& request, int32_t value,
                          entNAME_REF_EX& out);

// The cached query of a whole-world question from `from` to `to` through
// the kind's shared record (made on first use, on the main thread).
bool cdtQueryShootCylShared(const m3dV& from, const m3dV& to, float radius, const dsWEAK_REF<cdtFILTER>& filter,
                            entNAME_REF_EX& out);
bool cdtQueryConstSphereShared(const m3dV& from, const m3dV& to, float radius, const dsWEAK_REF<cdtFILTER>& filter,
                               entNAME_REF_EX& out);

template <bool (*RUN)(const cdtSPHERE_SEGMENT_REQUEST&, entNAME_REF_EX&)>
bool cdtSPHERE_SEGMENT_REC<RUN>::IsAnswerUsable() const
{
    return cdtIsAnswerUsable(this->GetPublished());
}
