// cdtSPHERE_QUERY_REC: a cached answer to a sphere sweep that a game system
// asks again and again from nearly the same place (can a character's body
// sphere move this way, and what is in the way).
//
// The first question through a record is answered at once. A later one
// whose two points both lie within the record's distanceLimit of the
// question it answered last takes the kept answer and queues a refresh of
// the new question on the collision world (the deferred cycle of
// cdtCACHED_QUERY); a record with a refresh queued is not queued again.
// A question farther away, or one through a record without a refresh
// pending (status -1) and with no world, is answered at once. With the
// default limit 0 every question is answered at once: the record then only
// keeps the last answer. A record destroyed while queued is skipped (the
// world holds it through its item handle).
//
// The kept answer: the sweep's hit record, bestDistance (the hit distance,
// cdtSPHERE_NO_HIT without a hit) and index (0 for a hit, -1 for none).
//
// A request whose filter has been destroyed by the time it runs answers no
// hit (the sweep needs a filter).
//
// Query runs on the main thread; Execute and Finish on the main thread when
// the world runs its deferred items.
#pragma once

#include <cstdint>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/colactor/cdt_cached_query.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"

inline constexpr float cdtSPHERE_NO_HIT = 2000000.0f;

struct cdtSPHERE_REQUEST {
    m3dV from{0.0f, 0.0f, 0.0f};
    m3dV to{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    dsWEAK_REF<cdtFILTER> filter;
};

// What a sweep answered.
struct cdtSPHERE_ANSWER {
    cdtSWEEP_RESULT hit;
    float bestDistance = cdtSPHERE_NO_HIT;
    int32_t index = -1;
};

// Sweeps the request's sphere through the collision world into out; whether
// it hit. No hit when the filter is gone.
bool cdtRunSphereRequest(const cdtSPHERE_REQUEST& request, cdtSPHERE_ANSWER& out);

class cdtSPHERE_QUERY_REC : public cdtCACHED_QUERY<cdtSPHERE_REQUEST, cdtSPHERE_ANSWER, cdtRunSphereRequest> {
public:
    cdtSPHERE_QUERY_REC() = default;

    // Publication, which also makes the refreshed question the answered one.
    void Finish() override;

    // Answers the request as the file comment says and copies the answer to
    // out; whether it is a hit. A null record answers at once.
    static bool Query(cdtSPHERE_QUERY_REC* record, const cdtSPHERE_REQUEST& request, cdtSPHERE_ANSWER& out);

    float distanceLimit = 0.0f;

private:
    // Whether the request's points lie within the limit of the answered ones.
    bool IsNearAnswered(const cdtSPHERE_REQUEST& request) const;

    m3dV m_answeredFrom{0.0f, 0.0f, 0.0f};
    m3dV m_answeredTo{0.0f, 0.0f, 0.0f};
};
