/*
 * Recreates a level's saved objects from a ".slo" record stream once the level has loaded. The
 * stream is either a memory copy handed over beforehand or a file read from beside the level file,
 * and both end up in the same held member, so the later steps do not care which it was. Reading
 * calls back once per record to make its entity, and that callback shares the stream with the
 * reader. One global instance, started and removed by the two free functions at the end, answers
 * the level messages.
 */
#include "engine/world/ws_level_objects.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fx/fx_decals.h"
#include "engine/level/gs_level_files.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_slo_file.h"
#include "engine/os/os_crash.h"
#include "engine/physactor/phys_chain.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

wsLEVEL_OBJECTS* gLevelObjects = nullptr;

constexpr char kBloodDecal[] = "scr_blood_shoot_big";
constexpr int32_t kBloodMin = 2, kBloodMax = 5;
constexpr float kBloodConeDegrees = 45.0f;
constexpr float kBloodRay = 5.0f;

// "dbgLastCreatedEnt () : object": nothing records a last created entity.
void DbgLastCreatedEnt(int, dsDATA*, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    dsDataFromObjectRef(*result, sslOBJ_REF());
}

// The level file's folder and base name with the extension "slo".
dsSTRING SloPathBeside(const char* levelFile)
{
    // The dot is searched only after the last slash, so a dot in a folder name is never taken for
    // the extension: "levels/a.lev" keeps its first 8 characters and gives "levels/a.slo", while
    // "v1.2/intro" has no dot in its name and gives "v1.2/intro.slo".
    const char* name = levelFile;
    for (const char* c = levelFile; *c; ++c)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    const char* dot = std::strrchr(name, '.');
    const size_t stem = dot ? size_t(dot - levelFile) : std::strlen(levelFile);
    return dsSTRING(levelFile, int32_t(stem)) + ".slo";
}

// Blood around a restored body: rays from a point 1 above it, each within
// 45 degrees of straight down; a decal where one meets a surface whose
// normal reads. The body's own instance is not hit.
void SplashBlood(objINSTANCE* instance)
{
    m3dV from;
    instance->GetPos(from);
    from.y += 1.0f;
    m3dRAND& random = m3dSharedRand();
    const int32_t count = random.NextIntRange(kBloodMin, kBloodMax);
    for (int32_t i = 0; i < count; ++i) {
        m3dV direction;
        random.NextDirInCone(m3dV{0.0f, -1.0f, 0.0f}, kBloodConeDegrees, direction);
        cdtFILTER filter(0, ~0u, ~uint64_t(0), instance);
        cdtRESULT hit;
        m3dV normal;
        // A ray that misses, or whose hit gives no normal, is not retried, so fewer decals than
        // the drawn count may be laid.
        if (cdtWORLD::CastRay(from, direction, kBloodRay, &filter, &hit) && hit.IsHit() && hit.GetNormal(normal))
            fxPlaceDecal(kBloodDecal, hit, normal.NormalizeOrUp());
    }
}

}   // namespace

wsLEVEL_OBJECTS::wsLEVEL_OBJECTS() : iaOBJECT(UPDATE_PRIORITY) {}

wsLEVEL_OBJECTS::~wsLEVEL_OBJECTS()
{
    // A restorer that the actor manager refused is deleted before it is published, so the pointer
    // is cleared only when it is this object's.
    if (gLevelObjects == this)
        gLevelObjects = nullptr;
}

int wsLEVEL_OBJECTS::DefaultMessage(int32_t id, intptr_t, iaOBJECT*)
{
    if (id == iaMSG_LEVEL_ENDED) {
        Reset();
    } else if (id == iaMSG_LEVEL_LOADING) {
        // The flag is set only at the end of a successful copy, so a hand-over that failed part
        // way still falls back to the disk file.
        if (!m_handedOver)
            LoadFromDisk(gsRunningLevelFile());
        ReadRecords();
    }
    return iaREPLY_CONTINUE;
}

void wsLEVEL_OBJECTS::Reset()
{
    m_stream.reset();
    m_handedOver = false;
    m_spawnCounter = 0;
}

void wsLEVEL_OBJECTS::AcceptStream(fioFILE& stream)
{
    if (m_stream)
        return;
    Reset();
    std::vector<uint8_t> bytes(size_t(stream.GetBytesLeft()));
    const int32_t size = int32_t(bytes.size());
    if (size > 0 && stream.ReadLarge(bytes.data(), size) != size)
        return;
    auto copy = std::make_unique<fioFILE_MEM>();
    if (!copy->OpenWrite(size, fioFLAG_WRITE | fioFLAG_READ))
        return;
    copy->Write(bytes.data(), size);
    // Writing leaves the position at the end; without the rewind the reader would find no records.
    copy->SetPosition(0);
    m_stream = std::move(copy);
    m_handedOver = true;
}

void wsLEVEL_OBJECTS::LoadFromDisk(const char* levelFile)
{
    if (m_stream || !levelFile || !*levelFile)
        return;
    auto file = std::make_unique<fioFILE_MEM>();
    if (file->LoadFile(SloPathBeside(levelFile).CStr()))
        m_stream = std::move(file);
}

void wsLEVEL_OBJECTS::ReadRecords()
{
    if (!m_stream) {
        Reset();
        return;
    }
    fioFILE& stream = *m_stream;
    objSLO_HEADER header;
    dsSTRING error;
    // Entities are made while the file is still being read, so those made before an error stay.
    // The stream must outlive this call, which is why it is dropped only afterwards.
    const bool read = objReadSloFile(
        stream, header, [this, &stream](const objSLO_RECORD& record) { CreateObject(record, stream); }, error);
    if (!read) {
        char line[256];
        std::snprintf(line, sizeof line, "level objects: %s\n", error.CStr());
        osDebugPrint(line);
    }
    // A file without the header chunk is held until the level ends.
    if (header.version >= 0)
        m_stream.reset();
}

void wsLEVEL_OBJECTS::CreateObject(const objSLO_RECORD& record, fioFILE& stream)
{
    char name[64];
    std::snprintf(name, sizeof name, "slo_%d", int(m_spawnCounter));
    // The number is used up before the entity is made, so a failed record leaves a gap: if the
    // second of three fails, the names are slo_0 and slo_2.
    ++m_spawnCounter;
    entINST_PARAMS params;
    params.matrix = record.placement;
    params.name = name;
    // Made as received world state is: a synchronised world does not send
    // these on as requests of its own.
    const bool applying = apTestState(APP_APPLYING_HOST_STATE);
    apSetState(APP_APPLYING_HOST_STATE);
    entENTITY* entity = entCreateEntity(objGetScene(), record.className.CStr(), nullptr, &params, 0);
    if (!applying)
        apClearState(APP_APPLYING_HOST_STATE);
    if (!entity)
        return;
    char line[160];
    std::snprintf(line, sizeof line, "level objects: restored %s (%s)\n", name, record.className.CStr());
    osDebugPrint(line);
    if (record.flag != 1)
        return;
    // The chain reads its state from the record stream itself, starting where the reader left it.
    if (auto* chain = dynamic_cast<entPHYS_CHAIN*>(entity))
        chain->LoadState(&stream);
    if (objINSTANCE* instance = entity->GetInstance())
        SplashBlood(instance);
}

bool wsRegisterLevelObjects()
{
    if (!gLevelObjects) {
        auto* restorer = new wsLEVEL_OBJECTS();
        if (!iaMANAGER::Get().StartObject(restorer, 0)) {
            delete restorer;
            return false;
        }
        gLevelObjects = restorer;
    }
    // Runs on every call, even when the restorer already exists; without a script system the
    // binding is skipped and the result is still true.
    if (sslSystem* system = sslGetSystem())
        system->GetGlobalObject().GetClass().AddCbFuncEx("dbgLastCreatedEnt () : object", &DbgLastCreatedEnt, nullptr,
                                                         nullptr);
    return true;
}

void wsRemoveLevelObjects()
{
    wsLEVEL_OBJECTS* restorer = gLevelObjects;
    if (!restorer)
        return;
    // Cleared before the removal, so code running during it already gets null from
    // wsGetLevelObjects.
    gLevelObjects = nullptr;
    iaMANAGER::Get().RemoveObject(restorer, nullptr);
}

wsLEVEL_OBJECTS* wsGetLevelObjects() { return gLevelObjects; }
