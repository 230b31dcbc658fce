/*
 * Prepares a query (placement, body dimensions, raised search point) and runs the generic halves
 * of a best-edge search: gathering records, then picking one edge. Collect runs the virtual Search
 * and filters its result through the virtual AcceptRecord, so a derived collector can replace
 * either step alone. The halves share data only through the candidate vector, which passes from
 * collector to scorer. A query needs its frame set before it is raised, since SetFrame overwrites
 * the position.
 */
#include "engine/cover/ho_edge_query.h"

#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/ps/ps_section.h"

hoEDGE_QUERY::hoEDGE_QUERY() = default;

hoPARAMS::hoPARAMS()
{
    angleLimit = 90.0f;
    centerBodyOffset = 0.2f;
    rightBodyOffset = 0.4f;
    meleeUseLeftPoint = true;
    meleeUseRightPoint = true;
    meleeUseCenterPoint = true;
}

void hoPARAMS::ReadParams(const psSECTION& section)
{
    kindName = section.GetName();
    centerBodyOffset = section.GetFloatDef("centerBodyOffset", centerBodyOffset);
    leftBodyOffset = section.GetFloatDef("leftBodyOffset", leftBodyOffset);
    rightBodyOffset = section.GetFloatDef("rightBodyOffset", rightBodyOffset);
    meleeUseLeftPoint = section.GetBoolDef("meleeUseLeftPoint", meleeUseLeftPoint) != 0;
    meleeUseRightPoint = section.GetBoolDef("meleeUseRightPoint", meleeUseRightPoint) != 0;
    meleeUseCenterPoint = section.GetBoolDef("meleeUseCenterPoint", meleeUseCenterPoint) != 0;
    cornerRadiusLow = section.GetFloatDef("cdtRadius", cornerRadiusLow);
    cornerRadius = section.GetFloatDef("cdtRadiusHigh", cornerRadius);
    coverHeight = section.GetFloatDef("cdtHeight", coverHeight);
    edgeOffsetLeft = section.GetFloatDef("egdeOffsetLeft", edgeOffsetLeft);
    edgeOffsetRight = section.GetFloatDef("egdeOffsetRight", edgeOffsetRight);
    edgeOffsetLeftHigh = section.GetFloatDef("egdeOffsetLeftHigh", edgeOffsetLeftHigh);
    edgeOffsetRightHigh = section.GetFloatDef("egdeOffsetRightHigh", edgeOffsetRightHigh);
}

void hoEDGE_QUERY::SetFrame(const m3dMATR& a, const m3dMATR& b, uint8_t type)
{
    position = hoMatrixRow(a, 3);
    up = hoMatrixRow(a, 1);
    forward = hoMatrixRow(a, 2);
    wantedPosition = hoMatrixRow(b, 3);
    wantedUp = hoMatrixRow(b, 1);
    wantedForward = hoMatrixRow(b, 2);
    direction = wantedForward;
    directionCopy = wantedForward;
    queryType = type;
}

void hoEDGE_QUERY::RaiseToCoverHeight()
{
    if (flags & hoQF_ZERO_GRAVITY)
        return;
    m3dV lift = up;
    // Only `position` moves: `wantedPosition` stays where SetFrame put it. A second call raises
    // again, with the default height from 0 to 0.7 and then to 1.4.
    if (lift.Normalize())
        position = position + lift * coverHeight;
}

void hoEDGE_COLLECTOR::Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point)
{
    hoGEOM_DB* db = hoGetGeomDb();
    if (!db)
        return;
    if (!query.searchObject) {
        db->RecordsNear(point, query.searchDistance, Kind(), candidates);
        return;
    }
    // With a named object the point and the search distance play no part: its records qualify
    // however far away they are.
    dsVECTOR<hoGEOM_REC*> records;
    db->CollectRecords(records, Kind());
    for (hoGEOM_REC* record : records)
        if (record->Object() == query.searchObject)
            candidates.Push(record);
}

bool hoEDGE_COLLECTOR::AcceptRecord(const hoEDGE_QUERY& query, const hoGEOM_REC& record)
{
    if ((query.flags & hoQF_PLAYER) && (record.flags & hoREC_DISABLE_FOR_PLAYER))
        return false;
    if (&record == query.excluded || record.objectIndex == -1)
        return false;
    if (record.hasOwner && !record.OwnerEntity())
        return false;
    return record.enabled != 0;
}

void hoEDGE_COLLECTOR::Collect(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point)
{
    Search(query, candidates, point);
    // Compacts in place: `to` never passes `i`, so no unread entry is overwritten, and the order
    // that decides ties in the pick survives. Entries already in the vector before the search are
    // filtered too.
    int32_t to = 0;
    for (int32_t i = 0; i < candidates.Count(); ++i)
        if (AcceptRecord(query, *candidates[i]))
            candidates[to++] = candidates[i];
    candidates.Truncate(to);
}

bool hoCollectCandidates(hoEDGE_COLLECTOR& collector, const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates,
                         const m3dV& point)
{
    collector.Collect(query, candidates, point);
    return !candidates.IsEmpty();
}

void hoPickBestEdge(hoEDGE_SCORER& scorer, hoEDGE_REF& out, const hoEDGE_QUERY& query, const m3dV& point)
{
    // Emptied first, so that every early return leaves no edge from an earlier search.
    out.Reset();
    if (!scorer.CanSearch(query))
        return;
    hoSCORE_RESULT best;
    best.score = hoSCORE_START;
    for (hoGEOM_REC* record : scorer.candidates) {
        for (hoEDGE* edge : record->edges) {
            hoSCORE_RESULT result;
            scorer.Score(result, edge, query, point);
            if (result.valid && result.score < best.score)
                best = result;
        }
    }
    // Accept sees the winner alone: when it refuses, the result stays empty and no runner-up is
    // tried.
    if (!best.valid || !best.edge || !scorer.Accept(best, query, point))
        return;
    out.Set(best.edge, best.hasDistance ? best.distance : scorer.Distance(best.edge, query));
}
