// hotool: the hideout geometry of collision objects as the game builds it.
//
//   hotool walls FILE.tpl   one line per record of each object of the
//                           template: "OBJECT kind wln: E edges, V valid, O
//                           open" (kind normal for floor records): the edges
//                           the extraction found, those valid after the
//                           build, and those with an open end.
//   hotool edges FILE.tpl [-cache OUT]
//                           the floor cover of the template's objects as the
//                           level's static geometry: one line per edge,
//                           "OBJECT#ID len L valid|invalid low|high ends
//                           0xA/0xB", then "N geometries, E edges, V valid";
//                           with -cache, the cover cache written to OUT.
//   hotool cache OUT        reads a cover cache by itself: "format 24: S
//                           static, T templates, G geometries".
//   hotool find FILE.tpl TYPE X Y Z DX DY DZ
//                           the search of that query type from the place
//                           facing the direction (up +y): "edge OBJECT#INDEX
//                           offset D" (INDEX the edge's place in its record)
//                           or "no edge". Types 0 to 8 search the floor
//                           cover of the objects as the level's static
//                           geometry (with their collision) for a
//                           character standing at the place; 9 and above
//                           are the wall moves, read in place without a
//                           level and in zero gravity (the clearance test
//                           and the moves' casts meet no geometry). Moves
//                           from a held edge (13, 17, 18, 20) hold the edge
//                           the enter search (type 11) finds there.
//   hotool kinds            the weightless body state types the cover
//                           registration enters, in its order: "state NAME
//                           on BASE"; then it runs wall cover's body
//                           registration and prints its part kinds in table
//                           order: "CATEGORY NAME" ("collision
//                           cdt_sphere_wln", "movement cs_wln", ...).
//   hotool ctrl             runs the game's cover registrations (the
//                           controller registries, the engine's cover
//                           controls, then the player's weightless cover
//                           classes) and prints each class of the latter
//                           in registration order: "CLASS on PARENT
//                           (REGISTRY)", the parent as registered.
//   hotool target L DT      the movement target's walk towards its place on
//                           a straight edge from L away, DT seconds an
//                           update: "update N: step S left R" each update,
//                           then "reached after N updates" (at most 100000
//                           updates, else "not reached after ..." and exit 1).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/col/cdt_result.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/cover/ho_edge_search.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/cover/ho_occupancy.h"
#include "engine/ds/ds_tool_main.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/use_action.h"
#include "engine/level/lvl_static_world.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_ray.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_file.h"
#include "engine/physkit/phys_system.h"
#include "engine/player/plr_shared_registration.h"
#include "game/cover/dro_cover_registration.h"
#include "game/cover/dro_ho_edge_search.h"
#include "game/cover/dro_ho_geom_db.h"
#include "game/cover/dro_ho_wln_search.h"
#include "game/cover/dro_wln_body_parts.h"
#include "game/cover/dro_wln_states.h"
#include "tests/support/static_mesh_world.h"

namespace {

const char kUsage[] = "usage: hotool walls FILE.tpl\n"
                      "       hotool edges FILE.tpl [-cache OUT]\n"
                      "       hotool cache OUT\n"
                      "       hotool find FILE.tpl TYPE X Y Z DX DY DZ\n"
                      "       hotool kinds\n"
                      "       hotool ctrl\n"
                      "       hotool target L DT\n"
                      "  walls FILE.tpl   prints each hideout record of the template's objects\n"
                      "  edges FILE.tpl   prints each floor cover edge of the objects as static geometry\n"
                      "  cache OUT        prints what a cover cache holds\n"
                      "  find ...         the floor search or wall move of the query type from the place and facing\n"
                      "  kinds            prints the weightless body state types and wall body part kinds in order\n"
                      "  ctrl             prints the player's cover classes in registration order\n"
                      "  target L DT      the movement target's walk steps from L away, DT seconds an update\n";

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

// The template's objects with faces as the level's static world (each
// object's index its place there) and its collision: segments and spheres
// against their triangles (both sides), the first hit.
class TEMPLATE_LEVEL {
public:
    explicit TEMPLATE_LEVEL(objTEMPLATE& tpl)
    {
        m3dOBJECT::Walk(tpl.root, [&](m3dOBJECT* object) {
            if (object->faceCount > 0 && m_world.GetObjectCount() < 0x7FFF) {
                object->nodeIndex = int16_t(m_world.GetObjectCount());
                object->ComputeLocalBox(nullptr);
                m_world.AddObject(object);
                m_scene.staticObjects.Push(object);
            }
            return true;
        });
        const m3dBOX bounds = {{-1000, -1000, -1000}, {1000, 1000, 1000}};
        m_scene.SetBounds(&bounds);
        m_scene.BuildInstanceGrid();
        objSetScene(&m_scene);
        objSetPhysWorld(&m_collision);
        lvlSetStaticWorld(&m_world);
    }
    ~TEMPLATE_LEVEL()
    {
        lvlSetStaticWorld(nullptr);
        objSetPhysWorld(nullptr);
        m_scene.staticObjects.Clear();
        objSetScene(nullptr);
    }
    TEMPLATE_LEVEL(const TEMPLATE_LEVEL&) = delete;
    TEMPLATE_LEVEL& operator=(const TEMPLATE_LEVEL&) = delete;

private:
    lvlSTATIC_WORLD m_world;
    physSYSTEM m_physics;
    objSCENE m_scene;
    phystest::STEPPED_SWEEP_WORLD m_collision;
};

int Edges(const char* path, const char* cachePath, std::FILE* out, std::FILE* err)
{
    objTEMPLATE tpl;
    if (!LoadTemplate(path, tpl, err))
        return 1;
    const TEMPLATE_LEVEL level(tpl);
    hoGEOM_DB db;
    db.Build();
    int32_t edges = 0;
    int32_t valid = 0;
    for (const hoGEOM_REC* record : db.NormalTable())
        for (int32_t i = 0; i < record->edges.Count(); ++i) {
            const hoEDGE& edge = *record->edges[i];
            const bool isValid = (edge.flags & hoEDGE_VALID) != 0;
            std::fprintf(out, "%s#%d len %.3f %s %s ends 0x%02X/0x%02X\n", record->Object()->GetName(), int(i),
                         double(edge.length), isValid ? "valid" : "invalid", (edge.flags & hoEDGE_LOW) ? "low" : "high",
                         unsigned(edge.endFlags[0]), unsigned(edge.endFlags[1]));
            ++edges;
            valid += isValid ? 1 : 0;
        }
    std::fprintf(out, "%d geometries, %d edges, %d valid\n", int(db.NormalTable().Count()), int(edges), int(valid));
    bool written = true;
    if (cachePath) {
        fioFILE_DISK disk;
        written = disk.Open(cachePath, fioFLAG_WRITE, 0);
        if (written) {
            db.Write(disk);
            written = disk.Close();
        }
        if (!written)
            std::fprintf(err, "hotool: %s: cannot write\n", cachePath);
    }
    return written ? 0 : 1;
}

int Cache(const char* path, std::FILE* out, std::FILE* err)
{
    fioFILE_MEM file;
    errno = 0;
    if (!file.LoadFile(path)) {
        std::fprintf(err, "hotool: %s: cannot read: %s\n", path, osErrorText(errno != 0 ? errno : EIO));
        return 1;
    }
    hoGEOM_DB db;
    db.SetSceneless(true);
    if (!db.Read(file) || file.GetBytesLeft() != 0) {
        std::fprintf(err, "hotool: %s: not a cover cache of format %d, or damaged\n", path,
                     int(hoGEOM_DB::CACHE_VERSION));
        return 1;
    }
    int32_t geometries = db.NormalTable().Count();
    for (int32_t i = 0; i < db.TemplateCount(); ++i)
        geometries += db.TemplateAt(i)->records.Count();
    std::fprintf(out, "format %d: %d static, %d templates, %d geometries\n", int(db.CacheVersion()),
                 int(db.NormalTable().Count()), int(db.TemplateCount()), int(geometries));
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

// The floor searches are the query types up to 8; the wall moves follow.
constexpr long kLastFloorType = 8;

void PrintFound(const hoEDGE_REF& found, std::FILE* out)
{
    const hoEDGE* edge = found.GetEdge();
    if (!edge) {
        std::fputs("no edge\n", out);
        return;
    }
    const hoGEOM_REC* record = edge->Owner();
    std::fprintf(out, "edge %s#%d offset %.3f\n", record && record->Object() ? record->Object()->GetName() : "?",
                 int(record ? record->IndexOfEdge(edge) : -1), double(found.GetDistance()));
}

// The search of the type (hoFindEdgeOfKind; type 7 needs a current edge,
// which the tool has none of) of a character standing at the place facing
// the direction (up +y; the search record's defaults, so its point raised
// by their cover height 0.7) among the template's floor cover, built as
// the level's static geometry with its collision.
int FindFloor(objTEMPLATE& tpl, uint8_t type, const m3dV& at, const m3dV& facing, std::FILE* out)
{
    const TEMPLATE_LEVEL level(tpl);
    hoGEOM_DB db;
    db.Build();
    m3dMATR frame;
    frame.SetIdentity();
    const m3dV up{0.0f, 1.0f, 0.0f};
    const m3dV side = m3dV::Cross(up, facing);
    const m3dV rows[4] = {side, up, facing, at};
    for (int32_t r = 0; r < 4; ++r) {
        frame.m[r][0] = rows[r].x;
        frame.m[r][1] = rows[r].y;
        frame.m[r][2] = rows[r].z;
    }
    hoPARAMS query;
    query.SetFrame(frame, frame, type);
    query.RaiseToCoverHeight();
    PrintFound(hoFindEdgeOfKind(query), out);
    return 0;
}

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
    if (type <= kLastFloorType)
        return FindFloor(tpl, uint8_t(type), {v[0], v[1], v[2]}, facing, out);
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
    if (!droSearchWallMove(query, found))
        found.Reset();
    PrintFound(found, out);
    droSetCoverGravitySource(nullptr);
    return 0;
}

int Kinds(std::FILE* out, std::FILE* err)
{
    for (const bfsmWLN_STATE_ROW& row : bfsmWlnStateRows())
        std::fprintf(out, "state %s on %s\n", row.name, row.base);
    if (!droRegisterWallHideoutSpheres()) {
        std::fputs("hotool: the wall cover's body part kinds could not be registered\n", err);
        return 1;
    }
    for (const droWLN_BODY_KIND& row : droWlnBodyKindRows())
        std::fprintf(out, "%s %s\n", row.category, row.name);
    return 0;
}

// The player's cover classes as the registration made them.
int Ctrl(std::FILE* out, std::FILE* err)
{
    // The hint and input kinds the engine's cover controls derive from
    // come with the operators.
    const bool registered = ctrlRegisterDescriptions() && ctrlRegisterOperators() && useRegisterActionBase() &&
                            plrRegisterControls() && droRegisterPlayerHideoutCtrl();
    int status = registered ? 0 : 1;
    if (!registered)
        std::fprintf(err, "hotool: the player's cover classes could not be registered\n");
    for (const droHO_CLASS_ROW& row : droPlayerHideoutClassRows()) {
        BRAND* brand = std::strcmp(row.registry, "controllers") == 0  ? static_cast<BRAND*>(ctrlGetControllerBrand())
                       : std::strcmp(row.registry, "conditions") == 0 ? static_cast<BRAND*>(ctrlGetConditionBrand())
                                                                      : static_cast<BRAND*>(ctrlGetTriggerBrand());
        const BRAND_ENTRY* entry = brand ? brand->FindDesc(row.name) : nullptr;
        if (!entry || !entry->parent) {
            std::fprintf(err, "hotool: %s is not registered\n", row.name);
            status = 1;
            continue;
        }
        std::fprintf(out, "%s on %s (%s)\n", row.name, entry->parent->name.CStr(), row.registry);
    }
    ctrlUnregisterDescriptions();
    return status;
}

// The walk of a movement target on a straight edge: the character starts
// out of the cover by L from its place and takes each answer's displacement.
int Target(const char* remainingText, const char* stepText, std::FILE* out, std::FILE* err)
{
    constexpr int32_t kMostUpdates = 100000;
    constexpr float kEdgeLength = 10.0f;
    constexpr float kCovered = 0.001f;
    // Farther than a level reaches is no walk to print.
    constexpr float kFarthest = 10000.0f;
    float remaining = 0.0f;
    float step = 0.0f;
    if (!ParseFloat(remainingText, remaining) || !ParseFloat(stepText, step) || remaining < 0.0f ||
        remaining > kFarthest || step <= 0.0f) {
        std::fprintf(err, "hotool: target wants a distance of 0 to 10000 and a time step above 0\n");
        return 2;
    }
    hoGEOM_REC record;
    auto* edge = new hoEDGE(0, 1, 0);
    edge->PlaceStraight({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, kEdgeLength);
    edge->owner = &record;
    record.edges.Push(edge);
    auto* hideout = new hoEDGE_HIDEOUT(hoPARAMS{}, hoKIND_NORMAL);
    hideout->position.Set(edge, kEdgeLength * 0.5f);
    hideout->UpdatePlacement();
    hoMOVER mover(hideout);
    m3dMATR frame;
    mover.GetFrame(frame);
    hoMOVE_REQUEST request;
    request.position = hoMatrixRow(frame, 3) + hoMatrixRow(frame, 2) * remaining;
    request.step = step;
    request.moveMode = hoMOVE_WALK;
    int32_t updates = 0;
    while (updates < kMostUpdates) {
        hoMOVE_RESULT result;
        mover.Update(request, result);
        ++updates;
        request.position = request.position + result.displacement;
        // Printed to four places: the float sums' last bits are noise.
        constexpr float kPrinted = 0.00001f;
        float left = (hoMatrixRow(frame, 3) - request.position).Length();
        if (left < kPrinted)
            left = 0.0f;
        std::fprintf(out, "update %d: step %.4g left %.4g\n", updates, double(result.displacement.Length()),
                     double(left));
        if (mover.IsReached() || left <= kCovered) {
            std::fprintf(out, "reached after %d updates\n", updates);
            hoOCCUPANCY_LIST::Get().Clear();
            return 0;
        }
    }
    std::fprintf(out, "not reached after %d updates\n", updates);
    hoOCCUPANCY_LIST::Get().Clear();
    return 1;
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, out);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "walls") == 0)
        return Walls(argv[2], out, err);
    if ((argc == 3 || (argc == 5 && std::strcmp(argv[3], "-cache") == 0)) && std::strcmp(argv[1], "edges") == 0)
        return Edges(argv[2], argc == 5 ? argv[4] : nullptr, out, err);
    if (argc == 3 && std::strcmp(argv[1], "cache") == 0)
        return Cache(argv[2], out, err);
    if (argc == 10 && std::strcmp(argv[1], "find") == 0)
        return Find(argv + 2, out, err);
    if (argc == 2 && std::strcmp(argv[1], "kinds") == 0)
        return Kinds(out, err);
    if (argc == 2 && std::strcmp(argv[1], "ctrl") == 0)
        return Ctrl(out, err);
    if (argc == 4 && std::strcmp(argv[1], "target") == 0)
        return Target(argv[2], argv[3], out, err);
    std::fputs(kUsage, err);
    return 2;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
