/*
 * Runs the decal manager as an actor and connects it to the level's life and to the renderer.
 * Starting registers the class and creates the actor; a level load reads the texture sets again,
 * builds the grid and adds the pre-placed decals; each update farms by camera position; the
 * level's end empties the decals. The render functions reach the same DecalManager through
 * gScorchManager, which is null before the start and after the stop, so they test for it first.
 */
#include "engine/fx/fx_scorch_manager.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/vid_imm_draw.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_system.h"
#include "engine/fx/scr_registry.h"
#include "engine/level/lvl_static_world.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/pass/vid_pass_decal.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass.h"

namespace {

// Cleared by the destructor, by Term and by fxStopScorchManager, whichever comes first, so that it
// does not outlive the actor.
fxSCORCH_MANAGER* gScorchManager = nullptr;

// The largest ".scr" read: far above any level's list, so that a file
// that is not one is refused before it is read whole.
constexpr int32_t kScorchMaxListBytes = 64 * 1024 * 1024;

dsREF_PTR<scrBASE> ScorchFindType(const char* name)
{
    scrSCORCH_MARKS* registry = scrGetRegistry();
    return registry ? registry->FindType(name) : dsREF_PTR<scrBASE>();
}

// The level file's path with its extension (after the last '.' of its
// file name) replaced by ".scr".
std::string ScorchListPath(const char* levelFile)
{
    std::string path = levelFile ? levelFile : "";
    if (path.empty())
        return path;
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // A dot counts only after the last slash: levels/arena.dat gives levels/arena.scr, while
    // levels/v1.2/arena keeps its folder name and gives levels/v1.2/arena.scr.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.resize(dot);
    return path + ".scr";
}

}   // namespace

void fxSCORCH_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    if (section.IsNull())
        return;
    settings.distOff = section.GetFloatDef("voxDistOff", settings.distOff);
    settings.distFarm = section.GetFloatDef("voxDistFarm", settings.distFarm);
    settings.distUnfarm = section.GetFloatDef("voxDistUnfarm", settings.distUnfarm);
    settings.staticLimit = section.GetIntDef("memMaxUsedForStatMax", settings.staticLimit);
    settings.dynamicLimit = section.GetIntDef("memMaxSUsedForDynMax", settings.dynamicLimit);
    const psARRAY names = section.GetArray("aliases");
    // Only an array with entries replaces the list; a missing or empty one keeps the names already
    // there.
    if (names.Count() > 0) {
        aliases.clear();
        for (int i = 0; i < names.Count(); ++i) {
            const dsSTRING name = names.GetString(i, dsSTRING());
            if (!name.IsEmpty())
                aliases.push_back(name);
        }
    }
}

fxSCORCH_MANAGER::~fxSCORCH_MANAGER()
{
    if (gScorchManager == this)
        gScorchManager = nullptr;
}

bool fxSCORCH_MANAGER::Init(intptr_t data)
{
    if (!iaIACTOR::Init(data))
        return false;
    iaMANAGER::Get().AddListener(entMSG_TERMINATED, this);
    iaMANAGER::Get().AddListener(iaMSG_LEVEL_ENDED, this);
    m_decals.Clear();
    ApplyDescription();
    return true;
}

void fxSCORCH_MANAGER::ApplyDescription()
{
    const auto* desc = dynamic_cast<const fxSCORCH_DESC*>(GetClassDesc());
    if (!desc)
        return;
    m_decals.SetSettings(desc->settings);
    // Emptied before reading, so that the repeated calls from Init and from each level load do not
    // pile up sets.
    m_decals.ClearTextureSets();
    psLOADER* loader = psLOADER::Get();
    // A record may wrap its sets in a section of its own name; that section is read when present,
    // otherwise the record itself.
    for (const dsSTRING& name : desc->aliases)
        if (loader)
            if (const psSECTION record = loader->LoadPakRecord(name.CStr(), "", ""); !record.IsNull())
                m_decals.ReadTextureSets(
                    record.GetSectionDef(name.CStr()).IsNull() ? record : record.GetSectionDef(name.CStr()));
}

void fxSCORCH_MANAGER::Update()
{
    iaIACTOR::Update();
    std::vector<m3dV> players;
    for (int i = 0; i < gsGetCameraCount(); ++i)
        if (const m3dCAMERA* camera = gsGetCamera(i))
            players.push_back(camera->GetPosition());
    m_decals.Farm(players.data(), int32_t(players.size()));
}

void fxSCORCH_MANAGER::Term()
{
    EndLevel();
    iaMANAGER::Get().RemoveListener(this, 0);
    iaIACTOR::Term();
    if (gScorchManager == this)
        gScorchManager = nullptr;
}

void fxSCORCH_MANAGER::OnLevelEnded()
{
    EndLevel();
    iaIACTOR::OnLevelEnded();
}

int fxSCORCH_MANAGER::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == entMSG_TERMINATED)
        m_decals.DetachEntity(dynamic_cast<iaIACTOR*>(sender));
    else if (id == iaMSG_LEVEL_LOADING) {
        // Without scene bounds the grid gets a box of zero size at the origin, and without a
        // static world the empty path means no list is loaded.
        const objSCENE* scene = objGetScene();
        const m3dBOX* box = scene ? scene->GetBounds() : nullptr;
        const lvlSTATIC_WORLD* world = lvlGetStaticWorld();
        OnLevelObjects(box ? *box : m3dBOX{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, world ? world->GetFilePath() : "");
    }
    return iaIACTOR::DefaultMessage(id, data, sender);
}

void fxSCORCH_MANAGER::OnLevelObjects(const m3dBOX& level, const char* levelFile)
{
    // The texture sets again: the textures they take may not have existed
    // when the manager started (before the video did).
    ApplyDescription();
    m_decals.BuildGrid(level);
    // Set before the list is looked for, so that a level without one still counts as held and can
    // get its statistics line at the end.
    m_holdsLevel = true;
    const std::string path = ScorchListPath(levelFile);
    if (path.empty())
        return;
    fioFILE* file = fioSYSTEM::Get().OpenPath(path.c_str());
    if (!file)
        return;
    const int32_t size = file->GetSize();
    std::vector<uint8_t> bytes;
    if (size > 0 && size <= kScorchMaxListBytes) {
        bytes.resize(size_t(size));
        // Trims to what was really read: if 600 of 1000 bytes arrive, 600 are kept, and a negative
        // result leaves 0, so the parser never takes the zero filling for data.
        bytes.resize(size_t(std::max(file->Read(bytes.data(), size), 0)));
    } else if (size > kScorchMaxListBytes) {
        std::fprintf(stderr, "decals: %s: %d bytes, not read\n", path.c_str(), size);
    }
    fioCloseFile(file);
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    m_decals.AddPlacedDecals(bytes.data(), bytes.size(), name.c_str(), &ScorchFindType);
}

void fxSCORCH_MANAGER::EndLevel()
{
    // Several paths end here, such as OnLevelEnded followed by Term; the flag keeps the line to
    // one per level, and it must be built before Clear drops the counts.
    if (m_holdsLevel && osDebugOutputOn())
        osDebugPrint((fxDecalStatsLine(m_decals) + "\n").c_str());
    m_holdsLevel = false;
    m_decals.Clear();
}

std::string fxDecalStatsLine(const DecalManager& decals)
{
    // Six 32-bit numbers of at most 11 characters each plus 46 of fixed text make 112, so the line
    // is not cut short.
    char line[200];
    std::snprintf(line, sizeof(line), "decals: %d static, %d dynamic, %d of %d and %d of %d bytes",
                  decals.StaticCount(), decals.DynamicCount(), decals.StaticBytes(), decals.GetSettings().staticLimit,
                  decals.DynamicBytes(), decals.GetSettings().dynamicLimit);
    return line;
}

bool fxStartScorchManager()
{
    BRAND_KIND* brand = iaGetActorBrand();
    // Having no actor classes is not a failure: the caller gets true and no manager is started.
    if (!brand || !brand->FindDesc("iactor"))
        return true;
    // Stopping does not unregister the class, so a later start must not register it again.
    if (!brand->FindDesc(fxSCORCH_MANAGER_CLASS)) {
        static dsCLASS_MASK mask;
        iaRegisterActorClass<fxSCORCH_DESC, fxSCORCH_MANAGER>(brand, fxSCORCH_MANAGER_CLASS, mask);
    }
    if (gScorchManager)
        return true;
    gScorchManager =
        iaStartActorOfClass<fxSCORCH_MANAGER>(fxSCORCH_MANAGER_CLASS, fxSCORCH_MANAGER_CLASS, fxSCORCH_UPDATE_PRIORITY);
    return gScorchManager != nullptr;
}

void fxStopScorchManager()
{
    fxSCORCH_MANAGER* manager = gScorchManager;
    if (!manager)
        return;
    manager->EndLevel();
    // Cleared before the object is removed, so that fxGetDecalManager cannot hand out the decals
    // of an actor being removed.
    gScorchManager = nullptr;
    iaMANAGER::Get().RemoveListener(manager, 0);
    iaMANAGER::Get().RemoveObject(manager, nullptr);
}

fxSCORCH_MANAGER* fxGetScorchManager() { return gScorchManager; }

DecalManager* fxGetDecalManager() { return gScorchManager ? &gScorchManager->Decals() : nullptr; }

void fxDecalsUpdateViews(const m3dCAMERA* const* cameras, int32_t count)
{
    DecalManager* decals = fxGetDecalManager();
    if (!decals || !cameras)
        return;
    DecalView views[fxDECAL_MAX_VIEWS];
    int32_t used = 0;
    // Null cameras leave no gap: A, null, B become views 0 and 1. Cameras past fxDECAL_MAX_VIEWS
    // are dropped.
    for (int32_t i = 0; i < count && used < fxDECAL_MAX_VIEWS; ++i)
        if (cameras[i]) {
            views[used].position = cameras[i]->GetPosition();
            views[used].camera = cameras[i];
            ++used;
        }
    decals->UpdateDecalViews(views, used, uint32_t(gsFRAME_STATE::GetFrameCounter()), gsFRAME_STATE::GetGameTime());
}

void fxDecalsDraw(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view, int32_t pass)
{
    DecalManager* decals = fxGetDecalManager();
    if (!decals)
        return;
    // Held to the end of the function, because batches holds pointers to the manager's batches and
    // the geometry below points at their vectors instead of copying them.
    dsLOCK_GUARD hold(&decals->Lock());
    std::vector<DecalBatch*> batches;
    decals->CollectDraws(view, camera.GetPosition(), pass, batches);
    for (DecalBatch* batch : batches) {
        vidPASS_DECAL_PARAMS record;
        record.dif = batch->key.textures[fxDECAL_TEX_COLOUR];
        record.base = batch->key.surfaceColour;
        record.nm = batch->key.textures[fxDECAL_TEX_NORMAL];
        record.detnm = batch->key.textures[fxDECAL_TEX_DETAIL_NORMAL];
        record.hm = batch->key.textures[fxDECAL_TEX_HEIGHT];
        record.cube = batch->key.textures[fxDECAL_TEX_CUBE];
        record.squaredDistToCam = batch->distanceSq;
        record.blendMode = batch->key.blend;
        record.glowIntensity = batch->key.glowing ? 1.0f : 0.0f;
        vidONE_OFF_DRAW draw;
        // The 64-bit vertex format is split into its low and high halves here, and the same split
        // is repeated for the geometry so that both describe the same vertices.
        if (driver.BuildOneOffRecord(draw, vidPASS_INDEX_DECAL, &record, uint32_t(vidDECAL_VERTEX_FORMAT),
                                     uint32_t(vidDECAL_VERTEX_FORMAT >> 32), vidOBJ_COORD_WORLD, vidBLOCK_MAIN))
            driver.ApplyOneOffRecord(draw);
        // Set for each batch, so that one without an object does not inherit the matrix of the one
        // drawn before it.
        driver.SetWorldMatrix(batch->object ? &batch->world : nullptr);
        vidIMM_DRAW geometry;
        geometry.kind = vidPRIM_TRIANGLE_LIST;
        geometry.vertices = batch->vertices.data();
        geometry.vertexCount = int32_t(batch->vertices.size());
        geometry.indices = batch->indices.data();
        geometry.indexCount = int32_t(batch->indices.size());
        geometry.formatFlags = uint32_t(vidDECAL_VERTEX_FORMAT);
        geometry.formatVariant = int32_t(uint32_t(vidDECAL_VERTEX_FORMAT >> 32));
        geometry.vertexSize = int32_t(sizeof(DecalVertex));
        geometry.tag = vidMakeTag("SCOR");
        driver.DrawImmediate(geometry);
        batch->dirty = false;
    }
    // Later draws would otherwise start with the last batch's matrix.
    driver.SetWorldMatrix(nullptr);
}
