// The fire-line query (kind aiQUERY_FIRE_LINE of aiQUERIES): which of a
// unit's best target candidates it can shoot at without the line of fire
// being blocked.
//
// aiRequestFireLineQuery (ai_target_candidates.h) fills a request with the
// first ten candidates of the unit's sorted list and posts the query; the
// query service starts it at its next update and steps it every update
// after; aiFetchOrRequestFireLineTarget takes the answer once it is done.
// Each record gets one single-ray probe (aiPROBE_SINGLE_RAY, ai_probe.h)
// from the unit's eye to a point round the candidate's aim point; the
// probes run asynchronously, so the answer comes some updates later.
//
// The answer, walking the records in order (ascending score): the first
// clear line to a shootable entity, else the first clear line; a candidate
// gone meanwhile is passed over; none when no line is clear.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/ai/ai_probe.h"
#include "engine/ai/ai_queries.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"

class aiUNIT;
class iaIACTOR;

// The records a request holds at most.
inline constexpr int32_t aiFIRE_LINE_MAX_RECORDS = 10;

// One candidate: its object and its probe's parameters (the unit, p1 its
// eye, p3 the candidate's aim point, p5 the candidate's velocity).
struct aiFIRE_LINE_RECORD {
    iaIACTOR* object = nullptr;
    aiPROBE_PARAMS probe;
};

struct aiFIRE_LINE_REQUEST {
    aiUNIT* unit = nullptr;
    dsVECTOR<aiFIRE_LINE_RECORD> records;
};

class aiFIRE_LINE_QUERY final : public aiQUERY {
public:
    // Lives time + 1 s once started.
    explicit aiFIRE_LINE_QUERY(float time) : aiQUERY(time) {}
    ~aiFIRE_LINE_QUERY() override { Clear(); }

    // One probe per record, in order, each with the query's lifetime, for
    // the first aiFIRE_LINE_MAX_RECORDS records; the records' objects are
    // held weakly.
    void Init(const aiFIRE_LINE_REQUEST& request);
    // Starts every probe.
    void Start() override;
    // Nothing while a probe runs; else the answer is chosen, done set and
    // the probes deleted. Done already: nothing.
    void Step() override;
    // Deletes every probe (their collision queries with them).
    void Clear();

    // The answer once done; null for none or once its object has gone.
    iaIACTOR* GetResult() const { return m_result.Get(); }
    int32_t CountProbes() const { return m_count; }

private:
    // Kept in the query: a request takes no allocation per probe.
    std::optional<aiPROBE_SINGLE_RAY> m_probes[aiFIRE_LINE_MAX_RECORDS];
    dsWEAK_REF<iaIACTOR> m_objects[aiFIRE_LINE_MAX_RECORDS];
    int32_t m_count = 0;
    dsWEAK_REF<iaIACTOR> m_result;
};
