// cdtQUERY_REC: a cached answer to a segment question that game systems ask
// every frame (is the way between two points blocked, and by what).
//
// The first question through a record is answered at once. Later ones
// return the last published answer and queue a refresh on the collision
// world (the deferred cycle of cdtCACHED_QUERY); a record with a refresh
// queued is not queued again. A record whose refreshInterval (seconds of
// level time, lvlTIMER in engine/appstate/lvl_timer.h) has passed since its
// last question, or with no refresh pending (status -1), is answered at once
// again. A record destroyed while queued is skipped: the world holds it
// through its item handle. Callers without a record of their own go through
// a shared one that always answers at once. A record flagged
// cdtITEM_PUT_ON_FINISHED joins the world's finished list when its refresh
// is published.
//
// A request whose filter has been destroyed by the time it runs answers an
// empty hit (the queries need a filter).
//
// Query and RunNow run on the main thread; Execute may run on a job thread
// and writes only the pending answer.
#pragma once

#include <cstdint>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/colactor/cdt_cached_query.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_instance.h"

// The extended hit record: the entity hit record, the collision result it
// was made from and the hit position.
struct entNAME_REF_EX {
    entHIT_INFO hit;
    cdtRESULT result{};
    m3dV position{0.0f, 0.0f, 0.0f};
};

// A segment question: over the whole scene (count 0 or less) or over the
// listed instances only, with a filter held weakly. The list holds its
// instances weakly too: a question runs later in the frame, and an instance
// destroyed in between is passed over.
struct cdtSEGMENT_REQUEST {
    int32_t count = 0;
    const dsWEAK_REF<objINSTANCE>* instances = nullptr;   // read only when count > 0
    m3dV from{0.0f, 0.0f, 0.0f};
    m3dV to{0.0f, 0.0f, 0.0f};
    dsWEAK_REF<cdtFILTER> filter;
};

// Runs the request into out: one segment cast over the scene, or the listed
// instances' own segment tests in order, each later one only nearer. Out's
// hit is filled from the kept result. Whether anything was hit; false with
// an empty hit when the filter is gone.
bool cdtRunSegmentRequest(const cdtSEGMENT_REQUEST& request, entNAME_REF_EX& out);

class cdtQUERY_REC : public cdtCACHED_QUERY<cdtSEGMENT_REQUEST, entNAME_REF_EX, cdtRunSegmentRequest> {
public:
    cdtQUERY_REC() = default;

    // The published answer is a live hit (entHIT_INFO::IsValid).
    bool HasValidHit() const { return GetPublished().hit.IsValid(); }

    // Answers the request through record (null: the shared record, at
    // once) as described above; the answer is copied to out. Whether out
    // holds a live hit.
    static bool Query(cdtQUERY_REC* record, const cdtSEGMENT_REQUEST& request, int32_t tag, entNAME_REF_EX& out);
    // Runs the request into the record's published answer and copies it out.
    static void RunNow(cdtQUERY_REC& record, const cdtSEGMENT_REQUEST& request, entNAME_REF_EX& out);
    // Query of a whole-scene request from the two points.
    static bool RunShared(const m3dV& from, const m3dV& to, const dsWEAK_REF<cdtFILTER>& filter, entNAME_REF_EX& out,
                          int32_t tag, cdtQUERY_REC* record);

    int32_t GetTag() const { return m_tag; }

    float lastQueryTime = 0.0f;
    float refreshInterval = 2000000.0f;

private:
    int32_t m_tag = 0;
};
