// hotool: the hideout geometry of collision objects as the game builds it.
//
//   hotool walls FILE.tpl   one line per record of each object of the
//                           template: "OBJECT kind wln: E edges, V valid, O
//                           open" (kind normal for floor records): the edges
//                           the extraction found, those valid after the
//                           build, and those with an open end.
//
// Objects are read in place, without a level: the clearance test meets no
// other geometry.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/ds/ds_tool_main.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_file.h"
#include "game/cover/dro_ho_geom_db.h"

namespace {

const char kUsage[] = "usage: hotool walls FILE.tpl\n"
                      "  walls FILE.tpl   prints each hideout record of the template's objects\n";

// One record of the object: extracted, built, counted.
void PrintRecord(hoGEOM_DB_GAME& db, m3dOBJECT* object, uint8_t kind, std::FILE* out)
{
    hoGEOM_REC* record = db.CreateRecord(nullptr, object, kind, false);
    record->ExtractEdges();
    const int32_t edges = record->EdgeCount();
    record->Build();
    record->ReadProperties();
    int32_t valid = 0;
    int32_t open = 0;
    for (const hoEDGE* edge : record->edges) {
        valid += (edge->flags & hoEDGE_VALID) != 0;
        open += ((edge->endFlags[0] | edge->endFlags[1]) & hoEND_OPEN) != 0;
    }
    std::fprintf(out, "%s kind %s: %d edges, %d valid, %d open\n", object->GetName(),
                 kind == hoKIND_WLN ? "wln" : "normal", int(edges), int(valid), int(open));
    delete record;
}

int Walls(const char* path, std::FILE* out, std::FILE* err)
{
    fioFILE_MEM file;
    errno = 0;
    if (!file.LoadFile(path)) {
        std::fprintf(err, "hotool: %s: cannot read: %s\n", path, osErrorText(errno != 0 ? errno : EIO));
        return 1;
    }
    fioClearEarlyEnd();
    objSetLoadFile(&file, true);
    objTEMPLATE tpl;
    const bool loaded = tpl.Load(nullptr, true, nullptr);
    objSetLoadFile(nullptr, false);
    if (!loaded) {
        std::fprintf(err, "hotool: %s: not a template\n", path);
        return 1;
    }
    hoGEOM_DB_GAME db;
    m3dOBJECT::Walk(tpl.root, [&](m3dOBJECT* object) {
        if (object->faceCount > 0)
            for (uint8_t kind : {hoKIND_WLN, hoKIND_NORMAL})
                if (db.AcceptObject(object, kind))
                    PrintRecord(db, object, kind, out);
        return true;
    });
    return 0;
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, out);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "walls") == 0)
        return Walls(argv[2], out, err);
    std::fputs(kUsage, err);
    return 2;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
