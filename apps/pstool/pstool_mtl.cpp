/*
 * Loads a material file, builds a fresh material database from its one record and prints the
 * database by id, so the built-ins appear even when the record adds nothing.
 */
#include "apps/pstool/pstool_mtl.h"

#include "apps/pstool/pstool.h"
#include "engine/ps/ps_section.h"
#include "engine/world/ws_material_db.h"

namespace {

void PrintMaterial(const wsMATERIAL_DB& db, int32_t id, std::FILE* out)
{
    const wsGAME_MATERIAL& m = db.GetRecord(id);
    std::fprintf(out, "mtl %d %s ricochet %g dust %d endEffect %s\n", id, db.GetMaterialName(id).CStr(),
                 double(m.ricochet), m.isThrowingDust ? 1 : 0, m.endEffect.GetStr());
}

}   // namespace

int pstoolMtl(const char* path, std::FILE* out, std::FILE* err)
{
    psSECTION file;
    if (!pstoolLoadFile(path, file, err))
        return 1;
    // A null file yields a null record without a lookup, so both cases end in the same message.
    const psSECTION record = file.IsNull() ? psSECTION() : file.GetSectionDef(wsMTL_RECORD);
    if (record.IsNull()) {
        std::fprintf(err, "pstool: %s: no record %s\n", path, wsMTL_RECORD);
        return 1;
    }
    wsMATERIAL_DB db;
    db.LoadRecord(record);
    // The built-ins, then the file's new names in id order.
    for (int32_t id = 0; id < db.GetCount(); ++id)
        PrintMaterial(db, id, out);
    // Flushing first lets ferror also see a failure to write buffered text.
    std::fflush(out);
    return std::ferror(out) ? 1 : 0;
}
