#include "apps/pstool/pstool_mtl.h"

#include "apps/pstool/pstool.h"
#include "engine/ps/ps_section.h"
#include "engine/world/ws_material_db.h"

namespace {

void PrintMaterial(const wsMATERIAL_DB& db, int32_t id, const char* name, std::FILE* out)
{
    const wsGAME_MATERIAL& m = db.GetRecord(id);
    std::fprintf(out, "mtl %d %s ricochet %g dust %d endEffect %s\n", id, name, double(m.ricochet),
                 m.isThrowingDust ? 1 : 0, m.endEffect.GetStr());
}

}   // namespace

int pstoolMtl(const char* path, std::FILE* out, std::FILE* err)
{
    psSECTION file;
    if (!pstoolLoadFile(path, file, err))
        return 1;
    const psSECTION record = file.IsNull() ? psSECTION() : file.GetSectionDef(wsMTL_RECORD);
    if (record.IsNull()) {
        std::fprintf(err, "pstool: %s: no record %s\n", path, wsMTL_RECORD);
        return 1;
    }
    wsMATERIAL_DB db;
    db.LoadRecord(record);
    for (int32_t id = 0; id < wsMTL_BUILT_IN_COUNT; ++id)
        PrintMaterial(db, id, wsMTL_BUILT_IN_NAMES[id], out);
    // The database keeps no names: the file's keys give them, and each new
    // one took the next id in key order.
    int32_t next = wsMTL_BUILT_IN_COUNT;
    for (int32_t i = 0; i < record.Count(); ++i) {
        const char* name = record.GetKeyName(i).GetStr();
        if (db.FindMaterial(wsMATERIAL_DB::HashName(name)) == next)
            PrintMaterial(db, next++, name, out);
    }
    std::fflush(out);
    return std::ferror(out) ? 1 : 0;
}
