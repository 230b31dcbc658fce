/*
 * Walks the caster lists of static light records and sums faces, vertices and objects, keeping
 * opaque and transhole casters apart. gsSmCountRecord does the counting for both the plain total
 * and the text table, which the log writer prints line by line. Record pointers are dereferenced
 * unchecked, so the vector must hold no nulls.
 */
#include "engine/render/gsr_shadow_stats.h"

#include "engine/obj/m3d_object.h"
#include "engine/os/dbg_debug.h"

namespace {

void StatCountList(const gsSM_CASTER_LIST& list, bool skipShared, int32_t& tris, int32_t& verts, int32_t& objects)
{
    for (const m3dOBJECT* object : list.objects) {
        ++objects;
        // The object was counted just above, so a borrower still raises the object count. A caster
        // without geometry is not taken for a borrower.
        if (skipShared && object->geom && object->geom->source)
            continue;
        tris += object->faceCount;
        verts += object->vertexCount;
    }
}

dsSTRING StatLine(const char* name, const gsSM_STAT_COUNTS& c)
{
    // The argument order must follow the header row built in gsSmStatisticsLines.
    return dsStrFormat("%s, %d, %d, %d, %d, %d, %d, %d, %d, %d", name, c.trisOpaque + c.trisTranshole,
                       c.vertOpaque + c.vertTranshole, c.objOpaque + c.objTranshole, c.trisOpaque, c.trisTranshole,
                       c.vertOpaque, c.vertTranshole, c.objOpaque, c.objTranshole);
}

}   // namespace

void gsSM_STAT_COUNTS::Add(const gsSM_STAT_COUNTS& other)
{
    trisOpaque += other.trisOpaque;
    trisTranshole += other.trisTranshole;
    vertOpaque += other.vertOpaque;
    vertTranshole += other.vertTranshole;
    objOpaque += other.objOpaque;
    objTranshole += other.objTranshole;
}

gsSM_STAT_COUNTS gsSmCountRecord(const gsSM_STATIC_LIGHT& record, bool skipShared)
{
    gsSM_STAT_COUNTS c;
    StatCountList(record.opaque, skipShared, c.trisOpaque, c.vertOpaque, c.objOpaque);
    StatCountList(record.transhole, skipShared, c.trisTranshole, c.vertTranshole, c.objTranshole);
    return c;
}

gsSM_STAT_COUNTS gsSmCountStaticTriangles(const dsVECTOR<gsSM_STATIC_LIGHT*>& records)
{
    gsSM_STAT_COUNTS total;
    for (const gsSM_STATIC_LIGHT* record : records)
        total.Add(gsSmCountRecord(*record, true));
    return total;
}

dsVECTOR<dsSTRING> gsSmStatisticsLines(const dsVECTOR<gsSM_STATIC_LIGHT*>& records)
{
    dsVECTOR<dsSTRING> lines;
    lines.Push(dsSTRING("light_name, tris_total, vert_tatal, obj_total, tris_opaque, tris_transhole, vert_opaque, "
                        "vert_transhole, obj_opaque, obj_transhole"));
    gsSM_STAT_COUNTS total;
    for (const gsSM_STATIC_LIGHT* record : records) {
        // Shared geometry counts at each user here, so the TOTAL row can exceed
        // gsSmCountStaticTriangles: an owner and one borrower of 100 faces give 200 here, 100
        // there.
        const gsSM_STAT_COUNTS c = gsSmCountRecord(*record, false);
        lines.Push(StatLine(record->name, c));
        total.Add(c);
    }
    lines.Push(StatLine("TOTAL", total));
    return lines;
}

void gsSmWriteStatistics(const dsVECTOR<gsSM_STATIC_LIGHT*>& records)
{
    for (const dsSTRING& line : gsSmStatisticsLines(records))
        dbgPrint("~video/shadow_map~%s", line.CStr());
}
