/*
 * Turns the lights the light manager names for each camera into shadow light records and queued
 * light views, and keeps the level's static shadow casters ready for them. Level hooks drive the
 * static data: loading tries the cache first and falls back to the level's own objects, while
 * unloading destroys the records unless the same level returns. PrepareFrame fills the prepare
 * side, and SnapshotForRender then has to run before the render side sees the result. Lights refer
 * to static records by index, so LevelUnloaded destroys the records and empties the frame tables
 * of both sides together.
 */
#include "engine/render/gsr_shadow_maps.h"

#include "engine/appstate/ap_app_state.h"
#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/env/vis_system.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fnm_name.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/level/gs_level_path.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_scene.h"
#include "engine/render/gsr_named_blob.h"
#include "engine/render/gsr_shadow_cache.h"
#include "engine/render/gsr_shadow_domains.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Set by the constructor and cleared by the destructor of the same object; not owned here.
gsSHADOW_MAP_SYSTEM* gSystem = nullptr;

// Hide bits of objects that cast no static shadow unless their render flag
// 0x10 says so. They are hide bits (m3dOBJECT::hideFlags), not kind flags:
// every node of the level tree has the kind flag 0x1 (world-space vertices).
constexpr uint32_t kNonCasterHideBits = 0x041100DFu;
// Tested against m3dOBJECT::flags, whereas the kRender masks below are tested against
// m3dOBJECT::stateFlags. The two words use the same bit values for different things, so a mask
// must stay with its own word.
constexpr uint32_t kHiddenState = 0x400u;
constexpr uint16_t kRenderCastsAnyway = 0x10;
constexpr uint16_t kRenderNoStaticShadow = 0x6;
constexpr uint16_t kRenderAlphaTested = 0x1;
// A registered caster: state flag 0x1, render flags 0x1000 (changing
// geometry) and 0x10 (the depth entry only) set, 0x600 (streams and faces
// uploaded) cleared so that they are uploaded afresh.
constexpr uint32_t kCasterState = 0x1u;
constexpr uint16_t kCasterRender = vidRFLAG_CHANGING | vidRFLAG_KIND2_ONLY;
constexpr uint16_t kCasterDropped = vidRFLAG_STREAMS | vidRFLAG_FACES;

// Either bit is enough: flags 0x5 give 0x4 and count as auxiliary, flags 0x8 give 0 and do not.
bool IsAuxiliary(uint32_t flags) { return (flags & 0x14u) != 0; }

void ShadowMapsOnLevelHook(void* context, const gsLEVEL_HOOK_ARGS& args)
{
    // The context is the system pointer handed over with the hook in the constructor, which is
    // what makes this cast valid.
    auto* system = static_cast<gsSHADOW_MAP_SYSTEM*>(context);
    if (args.point == gsLEVEL_HOOK_SHADOW_MAPS_LOAD)
        system->LevelLoaded();
    else if (args.point == gsLEVEL_HOOK_SHADOW_MAPS_UNLOAD)
        system->LevelUnloaded();
}

// On false the box is left untouched. Callers pass a zeroed box, so an object without geometry
// ends up with an empty one.
bool GeometryBox(const m3dOBJECT* object, m3dBOX& box)
{
    if (!object->geom || !object->geom->desc)
        return false;
    box = object->geom->desc->bounds;
    return true;
}

// Casters leave the level's domains before their records go, so that no
// domain keeps a pointer to a destroyed caster.
void LeaveDomains(const dsVECTOR<gsSM_STATIC_LIGHT*>& records)
{
    if (visSYSTEM* domains = visFindSystem())
        gsSmLeaveDomains(*domains, records);
}

dsSTRING CachePath()
{
    // Reading and writing both take their path from here, so LoadStatic opens the same file that
    // WriteStaticCache produced.
    dsSTRING path;
    fioSetExtensionString(path, dsSTRING(gsCurrentLevelPath()), "sm");
    return path;
}

}   // namespace

// Also works without a render driver: the flags are set all the same, and the next CreateTargets
// registers the record casters again through RegisterStaticCasters.
void gsSmRegisterCaster(m3dOBJECT* object)
{
    if (!object)
        return;
    vidREND_DRIVER* driver = vidGetRendDriver();
    if (driver)
        driver->ReleaseObjectBuffers(object);
    object->flags |= kCasterState;
    // The flags change between the release and the prepare, so that the driver meets the object
    // with its upload bits already cleared. For example, 0x0601 loses 0x600 and gains 0x1010,
    // which gives 0x1011.
    object->stateFlags = uint16_t((object->stateFlags & ~kCasterDropped) | kCasterRender);
    if (driver)
        driver->PrepareSceneObject(object);
}

void gsSmReleaseCaster(m3dOBJECT* object)
{
    if (vidREND_DRIVER* driver = vidGetRendDriver(); driver && object)
        driver->ReleaseObjectBuffers(object);
}

gsSHADOW_MAP_SYSTEM* gsGetShadowMapSystem() { return gSystem; }

gsSHADOW_MAP_SYSTEM::gsSHADOW_MAP_SYSTEM()
{
    gSystem = this;
    gsAddLevelHook(gsLEVEL_HOOK_SHADOW_MAPS_LOAD, ShadowMapsOnLevelHook, this);
    gsAddLevelHook(gsLEVEL_HOOK_SHADOW_MAPS_UNLOAD, ShadowMapsOnLevelHook, this);
    ClearFrameTables();
    // Copied after the clear, because a default SIDE has zeroed view bytes and 0 is a valid view
    // index. Without the copy the render side would start out naming view 0 instead of kNoView.
    m_render = m_prepare;
}

gsSHADOW_MAP_SYSTEM::~gsSHADOW_MAP_SYSTEM()
{
    // Removal passes the same function and context as the registration did. The hooks go first, so
    // no level event can reach the object once its records are being destroyed.
    gsRemoveLevelHook(gsLEVEL_HOOK_SHADOW_MAPS_LOAD, ShadowMapsOnLevelHook, this);
    gsRemoveLevelHook(gsLEVEL_HOOK_SHADOW_MAPS_UNLOAD, ShadowMapsOnLevelHook, this);
    LeaveDomains(m_staticLights);
    gsSmDestroyRecords(m_staticLights);
    // A system constructed later may have published itself already; it then stays published.
    if (gSystem == this)
        gSystem = nullptr;
}

// --- targets ---------------------------------------------------------------------

bool gsSHADOW_MAP_SYSTEM::CreateTargets(vidDRIVER& driver)
{
    // A failure returns before the sun flags and the casters are touched.
    if (!gsSmCreateTargets(driver, m_targets))
        return false;
    m_sunValid = false;
    m_sunMapDrawn = false;
    RegisterStaticCasters();
    return true;
}

void gsSHADOW_MAP_SYSTEM::ReleaseTargets()
{
    // Only casters of the static records are released. The collected lists hold the level's own
    // objects, whose render data is not dropped here.
    for (gsSM_STATIC_LIGHT* record : m_staticLights) {
        for (m3dOBJECT* object : record->opaque.objects)
            gsSmReleaseCaster(object);
        for (m3dOBJECT* object : record->transhole.objects)
            gsSmReleaseCaster(object);
    }
    gsSmReleaseTargets(m_targets);
    gsSmReleaseTestTargets(m_targets);
}

// --- per frame -------------------------------------------------------------------

void gsSHADOW_MAP_SYSTEM::PrepareFrame(const gsSM_CAMERA* cameras, int32_t cameraCount, const gsSM_FRAME& frame,
                                       objLIGHT_MNG* lights, bool final)
{
    m_quality = frame.quality;
    m_resolution = frame.resolution;
    if (!final) {
        m_adaptive.Step(frame.framesPerSecond);
        std::memset(m_prepare.views, kNoView, sizeof m_prepare.views);
    }
    // The final call queues every light view again: what the first call
    // left on the frame's views (when nothing was added after it) goes.
    if (rendVIEW_LIST* list = frame.views) {
        // With 3 views on the list before the first call and 5 after it, the final call finds 5,
        // goes back to 3 and queues afresh. If another view was added in between, the list holds
        // 6, the counts differ, and the final call queues behind it, so the foreign view is not
        // lost.
        if (final && m_queuedFrom[0] >= 0 && list->count == m_queuedTo[0] && list->eyeCount == m_queuedTo[1]) {
            list->count = m_queuedFrom[0];
            list->eyeCount = m_queuedFrom[1];
        }
        m_queuedFrom[0] = list->count;
        m_queuedFrom[1] = list->eyeCount;
    }
    // The bank starts at the position the frame's list has reached, so a light view gets the same
    // index in both. Without a list the bank starts at 0.
    m_prepare.bank.count = frame.views ? frame.views->count : 0;
    cameraCount = std::clamp(cameraCount, 0, kCameras);
    for (int32_t c = 0; c < cameraCount; ++c) {
        if (IsAuxiliary(cameras[c].flags))
            continue;
        // A count of 0 also skips the preparation loop below, so no light view is queued for this
        // camera.
        if (m_quality == 0)
            m_prepare.lightCount[c] = 0;
        else
            ChooseLights(c, lights);
        for (int32_t i = 0; i < m_prepare.lightCount[c]; ++i)
            PrepareLight(c, i, cameras[c], frame, final);
    }
    if (frame.views) {
        m_queuedTo[0] = frame.views->count;
        m_queuedTo[1] = frame.views->eyeCount;
    }
    // Drops the start mark, so a final call that no first call preceded rewinds nothing.
    if (final)
        m_queuedFrom[0] = -1;
}

// Records are packed: skipped entries leave no gap. If the list names slots 5, -1 and 9, the
// lights of slots 5 and 9 become records 0 and 1, so a record's position need not match its
// position in the manager's list.
void gsSHADOW_MAP_SYSTEM::ChooseLights(int32_t camera, objLIGHT_MNG* lights)
{
    m_prepare.lightCount[camera] = 0;
    if (!lights || camera >= objLIGHT_MNG::kCameras)
        return;
    const auto& list = lights->GetShadowList(camera);
    const int32_t count = std::min(list.count, kLightsPerCamera);
    int32_t filled = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = list.index[i];
        if (index < 0 || index >= lights->GetTableCount())
            continue;
        objLIGHT* light = *lights->GetTableSlot(index);
        if (!light || !light->desc)
            continue;
        // The reference is held while the record is filled from the light's description.
        light->AddRef();
        gsSM_LIGHT& record = m_prepare.lights[camera][filled];
        // The slot still holds an earlier light, so it is reset before being filled; nothing of
        // the old light, such as its static link, may carry over.
        record = gsSM_LIGHT();
        record.FromLight(*light->desc);
        light->Release();
        gsSmLinkStaticLight(record, m_staticLights);
        ++filled;
    }
    m_prepare.lightCount[camera] = filled;
}

// The size class has to be settled before the views are prepared, since it is passed on in the
// input. Directional lights take it from their own size index, the other kinds from their distance
// to the camera. Spot lights keep a split count of 0.
void gsSHADOW_MAP_SYSTEM::PrepareLight(int32_t camera, int32_t light, const gsSM_CAMERA& view, const gsSM_FRAME& frame,
                                       bool final)
{
    const gsSM_LIGHT& record = m_prepare.lights[camera][light];
    int32_t& sizeClass = m_prepare.sizeClass[camera][light];
    int32_t& splitCount = m_prepare.splitCount[camera][light];
    float* splits = m_prepare.splits[camera][light];
    uint8_t(&bytes)[kViewBytes] = m_prepare.views[camera][light];
    splitCount = 0;
    gsSM_VIEW_INPUT input;
    input.camera = view.camera;
    input.position = view.position;
    input.nearDistance = view.nearDistance;
    input.farDistance = view.farDistance;
    input.softFilter = m_softFilter;
    input.twoViews = frame.twoViewTextures;
    input.final = final;
    // Null, not a zeroed box, stands for no bounds, so that an empty box at the origin is not
    // taken for real ones.
    input.staticBounds = m_hasStaticBounds ? &m_staticBounds : nullptr;
    gsSM_VIEW_QUEUE queue(m_prepare.bank, frame.views);
    if (record.kind == gsSM_KIND_DIRECTIONAL) {
        sizeClass = gsSmSizeIndex(record.sizeIndex, frame.twoViews, m_resolution);
        // Capped because n splits need n + 1 ends: 7 splits fill the 8 floats of the row exactly.
        splitCount = std::min(gsSmSplitCount(record), kMaxSplits);
        if (splitCount > 0)
            gsSmSplitDistances(view.nearDistance, record.shadowDistance, splitCount, splits);
        input.sizeClass = sizeClass;
        gsSmPrepareDirectional(record, input, queue, bytes, m_sunValid, m_sunDirection);
        return;
    }
    const float distance = std::sqrt((view.position - record.position).LengthSq());
    sizeClass = gsSmSizeIndexByDistance(record, distance, frame.twoViews, m_resolution);
    input.sizeClass = sizeClass;
    if (record.kind != gsSM_KIND_POINT) {
        gsSmPrepareSpot(record, input, queue, bytes);
        return;
    }
    splitCount = gsSmPointBandCount(record, sizeClass);
    float d0 = 0.0f;
    float d1 = 0.0f;
    gsSmPointBands(record.boundingRadius, d0, d1);
    // Three ends enclose two bands, from the near distance to d0 and from d0 to d1. They are
    // written whatever the band count is.
    splits[0] = view.nearDistance;
    splits[1] = d0;
    splits[2] = d1;
    gsSmPreparePoint(record, input, queue, bytes);
}

// The bank is copied along with the view bytes, so the bytes go on indexing the views they were
// made for.
void gsSHADOW_MAP_SYSTEM::SnapshotForRender() { m_render = m_prepare; }

// Touches the prepare side only; the constructor and LevelUnloaded copy it to the render side
// afterwards. The light records stay in place, but with a count of 0 the loops over them do not
// reach them.
void gsSHADOW_MAP_SYSTEM::ClearFrameTables()
{
    std::memset(m_prepare.views, kNoView, sizeof m_prepare.views);
    std::memset(m_prepare.lightCount, 0, sizeof m_prepare.lightCount);
}

// --- static data ------------------------------------------------------------------

void gsSHADOW_MAP_SYSTEM::AddBounds(const m3dBOX& box)
{
    // The first box replaces the bounds instead of being merged. Merged into the zeroed box, a
    // caster spanning 10 to 20 on an axis would stretch the bounds to 0 to 20.
    if (!m_hasStaticBounds) {
        m_staticBounds = box;
        m_hasStaticBounds = true;
    } else {
        m_staticBounds.AddBox(box);
    }
}

void gsSHADOW_MAP_SYSTEM::LevelLoaded()
{
    m_sunValid = false;
    m_staticListDirty = true;
    LoadStatic();
    // Cleared after LoadStatic, not before it: a ReadStaticCache call made ahead of the level
    // start has set the flag, and LoadStatic then leaves the side file alone. Clearing it here
    // readies the next level start.
    m_cacheReadAttempted = false;
    m_hasStaticBounds = false;
    m_staticBounds = {};
    for (int32_t r = 0; r < m_staticLights.Count(); ++r) {
        gsSM_STATIC_LIGHT& record = *m_staticLights[r];
        for (gsSM_CASTER_LIST* list : {&record.opaque, &record.transhole}) {
            // boxes[i] belongs to objects[i], so a caster without geometry still takes up an
            // entry, an empty one.
            list->boxes.Resize(list->objects.Count());
            for (int32_t i = 0; i < list->objects.Count(); ++i) {
                m3dOBJECT* object = list->objects[i];
                m3dBOX box = {};
                if (GeometryBox(object, box))
                    AddBounds(box);
                list->boxes[i] = box;
                if (object->geom)
                    object->geom->tagWord = record.CasterTag(r, *list, i);
            }
        }
    }
    // Without records the loop above added no bounds, so nothing is lost when the collection
    // resets them and builds its own.
    if (m_staticLights.IsEmpty())
        CollectStaticCasters();
}

bool gsSHADOW_MAP_SYSTEM::LoadStatic()
{
    // LevelUnloaded kept the records under this same state, so they only need registering again
    // and no file is opened.
    if (apTestState2(APP_SAME_LEVEL)) {
        RegisterStaticCasters();
        m_staticLoaded = true;
    } else if (!m_cacheReadAttempted) {
        fioFILE_DISK file;
        if (file.Open(CachePath().CStr(), fioFLAG_READ, -1)) {
            // Counts opened files, even those whose content is then rejected.
            ++m_cacheFileReads;
            ReadStaticCache(file);
        }
    }
    // The casters join the level's domains that take static objects.
    if (visSYSTEM* domains = visFindSystem(); domains && m_staticLoaded)
        gsSmJoinDomains(*domains, m_staticLights);
    return m_staticLoaded;
}

bool gsSHADOW_MAP_SYSTEM::ReadStaticCache(fioFILE& stream)
{
    // Set before reading, so a rejected cache also counts as an attempt and LoadStatic does not
    // try the side file after it.
    m_cacheReadAttempted = true;
    m_staticLoaded = false;
    LeaveDomains(m_staticLights);
    uint8_t signature[gsrSIGNATURE_SIZE];
    const bool level = gsrGetLevelSignature(signature);
    if (gsSmReadCache(stream, level ? signature : nullptr, nullptr, m_staticLights) != gsSM_CACHE_READ::OK)
        return false;
    RegisterStaticCasters();
    m_staticLoaded = true;
    return true;
}

void gsSHADOW_MAP_SYSTEM::RegisterStaticCasters()
{
    for (gsSM_STATIC_LIGHT* record : m_staticLights) {
        for (m3dOBJECT* object : record->opaque.objects)
            gsSmRegisterCaster(object);
        for (m3dOBJECT* object : record->transhole.objects)
            gsSmRegisterCaster(object);
    }
}

bool gsSHADOW_MAP_SYSTEM::WriteStaticCache(fioFILE& file) const
{
    uint8_t signature[gsrSIGNATURE_SIZE];
    if (!gsrGetLevelSignature(signature))
        return false;
    return gsSmWriteCache(file, signature, m_staticLights);
}

bool gsSHADOW_MAP_SYSTEM::WriteStaticCache()
{
    if (!objGetScene())
        return false;
    fioFILE_DISK file;
    if (!file.Open(CachePath().CStr(), fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS, 0))
        return false;
    if (!WriteStaticCache(file)) {
        file.Discard();
        return false;
    }
    // The result of closing is the answer, so an error that shows up only at this point is still
    // reported.
    return file.Close();
}

// Fills the lists with the level's own objects, which are neither registered as casters nor owned
// here. The dirty flag makes repeated calls cheap until a level start or ReleaseStaticObjects sets
// it again.
void gsSHADOW_MAP_SYSTEM::CollectStaticCasters()
{
    if (!m_staticListDirty)
        return;
    objSCENE* scene = objGetScene();
    const int32_t objects = scene ? scene->staticObjects.Count() : 0;
    // First guesses that ShrinkToFit trims later: 300 objects reserve 201 opaque and 151
    // alpha-tested entries.
    if (m_opaqueCasters.IsEmpty())
        m_opaqueCasters.Reserve(objects * 2 / 3 + 1);
    if (m_alphaCasters.IsEmpty())
        m_alphaCasters.Reserve(objects / 2 + 1);
    m_hasStaticBounds = false;
    m_staticBounds = {};
    m_opaqueCasters.Clear();
    m_alphaCasters.Clear();
    for (int32_t i = 0; i < objects; ++i) {
        m3dOBJECT* object = scene->staticObjects[i];
        m3dBOX box = {};
        // The null test has to come first, since GeometryBox reads through the object.
        if (!object || !GeometryBox(object, box) || (object->flags & kHiddenState) != 0)
            continue;
        if ((object->hideFlags & kNonCasterHideBits) != 0 && (object->stateFlags & kRenderCastsAnyway) == 0)
            continue;
        // The level's own object keeps its drawing: only its render data
        // is made.
        if (vidREND_DRIVER* driver = vidGetRendDriver())
            driver->PrepareSceneObject(object);
        // Tested after the prepare call, so these objects still get their render data although
        // they enter neither list nor the bounds. Either of the two bits excludes an object.
        if ((object->stateFlags & kRenderNoStaticShadow) != 0)
            continue;
        AddBounds(box);
        if ((object->stateFlags & kRenderAlphaTested) != 0)
            m_alphaCasters.Push(object);
        else
            m_opaqueCasters.Push(object);
    }
    m_opaqueCasters.ShrinkToFit();
    m_alphaCasters.ShrinkToFit();
    m_staticListDirty = false;
}

void gsSHADOW_MAP_SYSTEM::ReleaseStaticObjects()
{
    // The domains hold caster pointers that the next call invalidates, so the order of these two
    // calls matters.
    LeaveDomains(m_staticLights);
    gsSmDestroyRecords(m_staticLights);
    m_staticLoaded = false;
    m_staticListDirty = true;
}

void gsSHADOW_MAP_SYSTEM::LevelUnloaded()
{
    if (apTestState2(APP_SAME_LEVEL))
        return;
    ReleaseStaticObjects();
    ClearFrameTables();
    // Empties the render side too; otherwise its lights would still refer to the records just
    // destroyed.
    m_render = m_prepare;
    // These pointers belong to the level's objects and must not outlive the level.
    m_opaqueCasters.Clear();
    m_alphaCasters.Clear();
    m_alphaCasters.ShrinkToFit();
    m_hasStaticBounds = false;
}

// Compares addresses through every record, so the cost grows with the number of casters. Objects
// from CollectStaticCasters are not looked up and give false.
bool gsSHADOW_MAP_SYSTEM::IsStaticCaster(const m3dOBJECT* object) const
{
    for (const gsSM_STATIC_LIGHT* record : m_staticLights) {
        for (const gsSM_CASTER_LIST* list : {&record->opaque, &record->transhole}) {
            for (const m3dOBJECT* caster : list->objects) {
                if (caster == object)
                    return true;
            }
        }
    }
    return false;
}

// Appends to both vectors without clearing them and adds one box per caster, so they stay parallel
// if they were so on entry. It reads the prepare side.
void gsSHADOW_MAP_SYSTEM::GatherStaticCasters(dsVECTOR<m3dOBJECT*>& casters, dsVECTOR<m3dBOX>& boxes) const
{
    dsVECTOR<int32_t> taken;
    for (int32_t c = 0; c < kCameras; ++c) {
        for (int32_t i = 0; i < m_prepare.lightCount[c]; ++i) {
            const int32_t index = m_prepare.lights[c][i].staticIndex;
            // Skips lights without a static record and records already taken: when two cameras
            // link to record 3, its casters are added once. The check is per record, so an object
            // listed in two records appears twice.
            if (index < 0 || index >= m_staticLights.Count() ||
                std::find(taken.begin(), taken.end(), index) != taken.end())
                continue;
            taken.Push(index);
            for (const gsSM_CASTER_LIST* list : {&m_staticLights[index]->opaque, &m_staticLights[index]->transhole}) {
                for (int32_t k = 0; k < list->objects.Count(); ++k) {
                    casters.Push(list->objects[k]);
                    boxes.Push(k < list->boxes.Count() ? list->boxes[k] : m3dBOX{});
                }
            }
        }
    }
}

void gsSmCollectStaticCasters(dsVECTOR<m3dOBJECT*>& casters, dsVECTOR<m3dBOX>& boxes)
{
    if (gSystem)
        gSystem->GatherStaticCasters(casters, boxes);
}
