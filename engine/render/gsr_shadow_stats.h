// Statistics of a level's static shadow data: triangles, vertices and
// objects of each static light record's opaque and transhole casters, as a
// table of comma-separated lines (a header, one line per record, a "TOTAL"
// line with the column sums).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/render/gsr_shadow_light.h"

struct gsSM_STAT_COUNTS {
    int32_t trisOpaque = 0;
    int32_t trisTranshole = 0;
    int32_t vertOpaque = 0;
    int32_t vertTranshole = 0;
    int32_t objOpaque = 0;
    int32_t objTranshole = 0;

    void Add(const gsSM_STAT_COUNTS& other);
};

// The counts of one record: every caster counts as an object; its
// triangles and vertices are its geometry's. skipShared leaves the
// triangles and vertices of casters that borrow another node's geometry
// out of the sums (each shared buffer counted once, at its owner).
gsSM_STAT_COUNTS gsSmCountRecord(const gsSM_STATIC_LIGHT& record, bool skipShared);

// The sums over all records, shared geometry left out.
gsSM_STAT_COUNTS gsSmCountStaticTriangles(const dsVECTOR<gsSM_STATIC_LIGHT*>& records);

// The table's lines, header first and "TOTAL, ..." last.
dsVECTOR<dsSTRING> gsSmStatisticsLines(const dsVECTOR<gsSM_STATIC_LIGHT*>& records);

// Each line of the table to the debug log under the channel "video/shadow_map".
void gsSmWriteStatistics(const dsVECTOR<gsSM_STATIC_LIGHT*>& records);
