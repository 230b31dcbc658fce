// hotool: the hideout geometry of collision objects as the game builds it.
//
//   hotool walls FILE.tpl   one line per record of each object of the
//                           template: "OBJECT kind wln: E edges, V valid, O
//                           open" (kind normal for floor records): the edges
//                           the extraction found, those valid after the
//                           build, and those with an open end.
//   hotool find FILE.tpl TYPE X Y Z DX DY DZ
//                           the wall move of that query type from the place
//                           facing the direction (up +y): "edge OBJECT#INDEX
//                           offset D" (INDEX the edge's place in its record)
//                           or "no edge". Moves from a held edge (13, 17, 18,
//                           20) hold the edge the enter search (type 11)
//                           finds there.
//
// Objects are read in place, without a level and in zero gravity: the
// clearance test and the moves' casts meet no geometry.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
#include "game/cover/dro_ho_edge_search.h"
#include "game/cover/dro_ho_geom_db.h"
#include "game/cover/dro_ho_wln_search.h"

namespace {

const char kUsage[] = "usage: hotool walls FILE.tpl\n"
                      "       hotool find FILE.tpl TYPE X Y Z DX DY DZ\n"
                      "  walls FILE.tpl   prints each hideout record of the template's objects\n"
                      "  find ...         the wall move of the query type from the place and facing\n";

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

// The template at the path, loaded into tpl; false (the error printed)
// when it cannot be.
bool LoadTemplate(const char* path, objTEMPLATE& tpl, std::FILE* err)
{
    fioFILE_MEM file;
    errno = 0;
    if (!file.LoadFile(path)) {
        std::fprintf(err, "hotool: %s: cannot read: %s\n", path, osErrorText(errno != 0 ? errno : EIO));
        return false;
    }
    fioClearEarlyEnd();
    objSetLoadFile(&file, true);
    const bool loaded = tpl.Load(nullptr, true, nullptr);
    objSetLoadFile(nullptr, false);
    if (!loaded) {
        std::fprintf(err, "hotool: %s: not a template\n", path);
        return false;
    }
    return true;
}

int Walls(const char* path, std::FILE* out, std::FILE* err)
{
    objTEMPLATE tpl;
    if (!LoadTemplate(path, tpl, err))
        return 1;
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

// A finite float of the whole text.
bool ParseFloat(const char* text, float& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtof(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(out);
}

m3dV NoGravity(const m3dV&) { return {0.0f, 0.0f, 0.0f}; }

int Find(const char* const* argv, std::FILE* out, std::FILE* err)
{
    char* end = nullptr;
    const long type = std::strtol(argv[1], &end, 10);
    float v[6] = {};
    bool numbers = end != argv[1] && *end == '\0' && type >= 0 && type <= 255;
    for (int32_t i = 0; i < 6 && numbers; ++i)
        numbers = ParseFloat(argv[2 + i], v[i]);
    m3dV facing{v[3], v[4], v[5]};
    if (!numbers || !facing.Normalize()) {
        std::fprintf(err, "hotool: find wants a type 0..255, a place and a direction that is not zero\n");
        return 2;
    }
    objTEMPLATE tpl;
    if (!LoadTemplate(argv[0], tpl, err))
        return 1;
    droSetCoverGravitySource(&NoGravity);
    hoGEOM_DB_GAME db;
    m3dOBJECT::Walk(tpl.root, [&](m3dOBJECT* object) {
        if (object->faceCount > 0)
            db.AddObject(object);
        return true;
    });
    hoEDGE_QUERY query;
    query.flags = hoQF_ZERO_GRAVITY;
    query.position = query.wantedPosition = m3dV{v[0], v[1], v[2]};
    query.forward = query.wantedForward = query.direction = query.directionCopy = facing;
    query.searchDistance = 5.0f;
    query.queryType = 11;
    const uint8_t move = uint8_t(type);
    if (move == droMOVE_BACK || move == droMOVE_STRAFE_LEFT || move == droMOVE_STRAFE_RIGHT || move == droMOVE_SIDE)
        query.current = hoFindEdge(query);
    query.queryType = move;
    hoEDGE_REF found;
    if (droSearchWallMove(query, found) && found.GetEdge()) {
        const hoEDGE* edge = found.GetEdge();
        const hoGEOM_REC* record = edge->Owner();
        std::fprintf(out, "edge %s#%d offset %.3f\n", record && record->Object() ? record->Object()->GetName() : "?",
                     int(record ? record->IndexOfEdge(edge) : -1), double(found.GetDistance()));
    } else {
        std::fputs("no edge\n", out);
    }
    droSetCoverGravitySource(nullptr);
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
    if (argc == 10 && std::strcmp(argv[1], "find") == 0)
        return Find(argv + 2, out, err);
    std::fputs(kUsage, err);
    return 2;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
