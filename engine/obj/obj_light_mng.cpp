/*
 * Owns the engine's lights and decides, per camera, which of them are used in a frame. Scene
 * lights and lights made at run time share one reference-counted table, and the per-camera lists
 * hold slot numbers of that table. SelectLights filters and sorts the table into a plain and a
 * shadow list, then Snapshot copies the chosen records, so later questions can be answered from
 * the copy while the live lists change. The mask functions name lights by their place in those
 * lists, so a mask fits only the selection it was made from. Ambient light runs beside this:
 * SetAmbient sets a target, Update blends towards it, and Snapshot refills the cube textures that
 * changed.
 */
#include "engine/obj/obj_light_mng.h"

#include <cstring>

#include "engine/level/lvl_scene_record.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_cell_index.h"
#include "engine/obj/obj_small_sort.h"
#include "engine/render/rnd_frame.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/txm_texture_sw.h"
#include "engine/video/vid_draw_desc.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

objLIGHT_MNG* gManager = nullptr;

// A light is selected only if it has the bit that matches the camera's selectionMode: 0x2 when
// that is set, else 0x1.
constexpr uint32_t kModeBits = 0x1 | 0x2;
constexpr uint32_t kNotVisible = 0x80;
constexpr uint32_t kNotMulti = objLIGHTF_NOT_IN_SPLIT;
constexpr uint32_t kNoShadowMulti = objLIGHTF_NO_SHADOW_IN_SPLIT;
constexpr uint32_t kLightBits = (1u << 25) - 1;   // bits 0..24
constexpr uint32_t kShadowBits = 0xFu << 25;      // bits 25..28
// Takes in the shadow bits and the three bits above them. GetObjectLightMask passes these bits
// through without matching them to a light.
constexpr uint32_t kHighBits = ~kLightBits;       // bits 25..31
constexpr int32_t kTableReserve = 1024;
// The ambient cubes: generated, kept, cube; 32 x 32, "ARGB8888".
constexpr uint32_t kAmbientCubeFlags = txmFLAG_CUBE | txmFLAG_KEPT | txmFLAG_GENERATED;
constexpr int32_t kAmbientCubeSide = 32;
constexpr int32_t kAmbientCubeFormat = 0;
constexpr float kOutsideRadius = 100.0f;

// The weights add up to 1, so white (1, 1, 1) gives 1, and pure green counts over five times as
// much as pure blue.
float LightLuma(const objLIGHT_DESC& d) { return 0.3f * d.r + 0.59f * d.g + 0.11f * d.b; }

// In a split frame a light with kNoShadowMulti sorts among the plain lights. SelectShadowLights
// repeats this condition to find the end of the shadow lights, so the two must stay in step.
bool IsShadowLight(const objLIGHT& l, bool multi)
{
    return (l.desc->flags & objLIGHTD_SHADOW) && !(multi && (l.flags & kNoShadowMulti));
}

// Negative when a comes first.
int CompareLights(const objLIGHT& a, const objLIGHT& b, const m3dV& eye, bool multi)
{
    // During SelectLights each candidate has already passed the mode and visibility tests, so the
    // first two keys tie there and the order starts with the shadow key.
    const bool modeA = (a.flags & kModeBits) != 0, modeB = (b.flags & kModeBits) != 0;
    if (modeA != modeB)
        return modeA ? -1 : 1;
    const bool seenA = !(a.flags & kNotVisible), seenB = !(b.flags & kNotVisible);
    if (seenA != seenB)
        return seenA ? -1 : 1;
    const bool shadowA = IsShadowLight(a, multi), shadowB = IsShadowLight(b, multi);
    if (shadowA != shadowB)
        return shadowA ? -1 : 1;
    const bool texA = a.projected != nullptr, texB = b.projected != nullptr;
    if (texA != texB)
        return texA ? -1 : 1;
    if (a.desc->priority != b.desc->priority)
        return a.desc->priority > b.desc->priority ? -1 : 1;
    // Reached only with equal priorities. At this one priority value the brighter light wins and
    // distance plays no part: colour (1, 0.5, 0) with intensities 2 and 1 gives 1.5 x 2 x 1 / 3 =
    // 1.0. At the other values the light nearer to the eye comes first.
    if (a.desc->priority == objLIGHT_MNG::kPriorityByBrightness) {
        const float ba = (a.desc->r + a.desc->g + a.desc->b) * a.desc->intensity[0] * a.desc->intensity[1] / 3.0f;
        const float bb = (b.desc->r + b.desc->g + b.desc->b) * b.desc->intensity[0] * b.desc->intensity[1] / 3.0f;
        return ba > bb ? -1 : (bb > ba ? 1 : 0);
    }
    const float da = (a.desc->GetPosition() - eye).LengthSq();
    const float db = (b.desc->GetPosition() - eye).LengthSq();
    return da < db ? -1 : (db < da ? 1 : 0);
}

const char* KindText(uint8_t kind)
{
    return kind == objLIGHTD_STATIC ? "Static" : kind == objLIGHTD_DYNAMIC ? "Dynamic" : "";
}

const char* TypeText(int32_t type)
{
    return type == objLIGHT_POINT ? "point" : type == objLIGHT_SPOT ? "spot" : type == objLIGHT_DIRECT ? "direct" : "";
}

}   // namespace

// The manager owns the grid and deletes it when another replaces it or at destruction. Setting the
// same grid again must not delete it, hence the comparison.
void objLIGHT_MNG::SetLightGrid(objCELL_INDEX* grid)
{
    if (grid != m_lightGrid)
        delete m_lightGrid;
    m_lightGrid = grid;
}

// Also releases what Shutdown leaves: the scene list's references and table lights that were still
// held elsewhere or in their grace time. The cubes may be gone by then, which ReleaseAmbientCubes
// allows for.
objLIGHT_MNG::~objLIGHT_MNG()
{
    delete m_lightGrid;
    ReleaseAmbientCubes();
    ClearLists();
    ResetSnapshots();
    // The table's and the scene lights' references.
    for (objLIGHT* l : m_table)
        if (l)
            l->Release();
    for (objLIGHT* l : m_sceneLights)
        if (l)
            l->Release();
}

// A second call finds the manager and returns true without running Init again.
bool objLIGHT_MNG::Create()
{
    if (gManager)
        return true;
    gManager = new objLIGHT_MNG();
    return gManager->Init();
}

void objLIGHT_MNG::Destroy()
{
    if (!gManager)
        return;
    gManager->Shutdown();
    delete gManager;
    gManager = nullptr;
}

// Null before Create and after Destroy.
objLIGHT_MNG* objLIGHT_MNG::Get() { return gManager; }

bool objLIGHT_MNG::Init()
{
    CreateAmbientCubes();
    m_table.Reserve(kTableReserve);
    return true;
}

// Setting the counts to 0 is enough: the old slot numbers stay in the arrays but are not read past
// the count.
void objLIGHT_MNG::ClearLists()
{
    for (int c = 0; c < kCameras; ++c) {
        m_shadows[c].count = 0;
        m_lights[c].count = 0;
        m_extraMask[c] = 0;
    }
}

void objLIGHT_MNG::ResetSnapshots()
{
    for (int c = 0; c < kCameras; ++c) {
        for (objLIGHT_DESC& d : m_lightSnap[c].desc)
            d = objLIGHT_DESC();
        for (objLIGHT_DESC& d : m_shadowSnap[c].desc)
            d = objLIGHT_DESC();
        m_lightSnap[c].count = 0;
        m_shadowSnap[c].count = 0;
        // Snapshot took one reference for each texture that isn't null; they are given back here
        // before the list is cleared.
        for (txmTEXTURE* t : m_textureSnap[c])
            if (t)
                t->DropRef();
        m_textureSnap[c].Clear();
    }
}

namespace {

// The table's references to scene lights, given back (the scene's own list
// keeps its reference until the scene goes).
void DropSceneLights(dsVECTOR<objLIGHT*>& table)
{
    // Slots are set to null, not removed, so the other lights keep their slot numbers. The test
    // reads the light's record, so the scene's records must still exist when this runs.
    for (objLIGHT*& l : table) {
        if (l && l->desc && (l->desc->flags & objLIGHTD_FROM_SCENE)) {
            l->Release();
            l = nullptr;
        }
    }
}

}   // namespace

void objLIGHT_MNG::Shutdown()
{
    ClearLists();
    ResetSnapshots();
    DropSceneLights(m_table);
    PurgeLights();
    ReleaseAmbientCubes();
}

// The lights point at the records inside scene.lights and don't copy them. That array must not
// move or go away until Reset has dropped the lights.
bool objLIGHT_MNG::LoadSceneLights(lvlSCENE_RECORD& scene)
{
    m_sceneBounds = scene.bounds;
    m_sceneLights.Reserve(scene.lights.Count());
    for (int32_t i = 0; i < scene.lights.Count(); ++i) {
        objLIGHT_DESC& d = scene.lights[i];
        objLIGHT* light = new objLIGHT(&d, false);
        m_sceneLights.Push(light);
        d.flags |= objLIGHTD_FROM_SCENE;
        // The id is the position in m_sceneLights, not the table slot that the same light also
        // takes.
        d.SetIdKind(uint16_t(m_sceneLights.Count() - 1), objLIGHTD_STATIC);
        light->SetFlags(true, kModeBits);
        // The selection walks the table: the scene light takes a slot
        // there too, held by both lists until the scene goes.
        light->AddRef();
        m_table.Push(light);
        // Notes the lights that stand outside the scene bounds although their range is short: with
        // a range and a base radius of 60 a light is noted, with 100 or more it isn't. Without
        // bounds none is.
        if (m_sceneBounds && !m_sceneBounds->Contains(d.GetPosition()) && d.hasRange && d.baseRadius < kOutsideRadius)
            m_outside.Push(m_sceneLights.Count() - 1);
    }
    m_sceneLights.ShrinkToFit();
    m_sceneValue = scene.value;
    m_values.Reserve(10);
    m_cameraCount = 0;
    objLIGHT_REGISTRY::Get().Clear();

    // Takes the first positive maximum found in object order, not the largest in the scene. Within
    // an object the first part with such a layer decides; if its value is 0, the search goes on
    // with the next object.
    m_sceneMaxIntensity = 0.0f;
    for (m3dOBJECT* o : scene.objects) {
        const m3dGEOM_PARTS* parts = o ? o->GetParts() : nullptr;
        if (!parts)
            continue;
        float found = 0.0f;
        for (uint16_t p = 0; p < parts->count; ++p) {
            if (vidMTL_LAYER* base = parts->items[p]->layers.FindByKind(2)) {
                found = base->GetMaxIntensity();
                break;
            }
        }
        if (found > 0.0f) {
            m_sceneMaxIntensity = found;
            break;
        }
    }
    return true;
}

// Call it while the scene's light records still exist, since DropSceneLights reads them.
void objLIGHT_MNG::Reset()
{
    ++m_frameCounter;
    ClearLists();
    ResetSnapshots();
    // The scene lights leave the table first: their records go with the
    // scene.
    DropSceneLights(m_table);
    // Two passes, because a light in its grace time only counts down in a pass: one with grace 0
    // goes in the first, one with grace 1 in the second. Lights that others still hold stay in the
    // table.
    PurgeLights();
    PurgeLights();
    objLIGHT_REGISTRY::Get().Clear();
    for (objLIGHT* l : m_sceneLights)
        if (l)
            l->Release();
    m_sceneLights.Destroy();
    m_outside.Destroy();
    word = 0;
}

// Reuses the first empty slot, so the table grows only when it has no hole.
objLIGHT* objLIGHT_MNG::CreateLight()
{
    int32_t slot = -1;
    for (int32_t i = 0; i < m_table.Count() && slot < 0; ++i)
        if (!m_table[i])
            slot = i;
    if (slot < 0) {
        m_table.Push(nullptr);
        slot = m_table.Count() - 1;
    }
    objLIGHT* light = new objLIGHT(new objLIGHT_DESC(), true);
    m_table[slot] = light;
    light->desc->SetIdKind(uint16_t(slot), objLIGHTD_DYNAMIC);
    // This second reference belongs to the caller, who must release it. While it is held the count
    // is above 1 and PurgeLights leaves the light alone.
    light->AddRef();
    return light;
}

objLIGHT* objLIGHT_MNG::CreateShadowLight()
{
    objLIGHT* light = CreateLight();
    light->desc->flags |= objLIGHTD_SHADOW;
    return light;
}

// Only the first light with the name is changed, and the table is searched before the scene list.
// False means no match or a null name.
bool objLIGHT_MNG::SetLightFlagsByName(const char* name, bool on, uint32_t bits)
{
    if (!name)
        return false;
    for (const dsVECTOR<objLIGHT*>* list : {&m_table, &m_sceneLights}) {
        for (objLIGHT* l : *list) {
            if (l && l->desc && std::strcmp(l->desc->name.CStr(), name) == 0) {
                l->SetFlags(on, bits);
                return true;
            }
        }
    }
    return false;
}

void objLIGHT_MNG::Update(float dt)
{
    for (objLIGHT* l : m_sceneLights)
        if (l)
            l->Update(dt);
    for (objLIGHT* l : m_table)
        if (l)
            l->Update(dt);
    UpdateAmbient(dt);
}

// Passes on only objects with flag bit 0x10 set. Walking the table is enough to reach the scene
// lights too, as they hold slots there.
void objLIGHT_MNG::NotifyObject(m3dOBJECT* object)
{
    if (!object || !(object->flags & 0x10))
        return;
    for (objLIGHT* l : m_table)
        if (l)
            l->ForgetObject(object);
}

// --- selection ---------------------------------------------------------------------------------

void objLIGHT_MNG::SelectLights(const rndFRAME& frame)
{
    ++m_frameCounter;
    ClearLists();
    m_cameraCount = frame.cameraCount;
    const bool multi = frame.cameraCount > 1;
    // A camera index without a camera keeps the empty lists from ClearLists, yet still counts for
    // the split-frame rules, which follow cameraCount.
    for (int c = 0; c < frame.cameraCount && c < kCameras; ++c) {
        const m3dCAMERA* camera = frame.cameras[c].camera;
        if (!camera)
            continue;
        m_candidates.Clear();
        const uint32_t modeBit = frame.cameras[c].selectionMode ? 0x2 : 0x1;
        for (int32_t j = 0; j < m_table.Count(); ++j) {
            objLIGHT* l = m_table[j];
            if (!l || !l->desc)
                continue;
            // Marked as not visible first, so a light that fails any test below keeps the mark;
            // only a light that passes them all has it cleared. The flag is shared by all cameras
            // and is written anew for each one.
            l->flags |= kNotVisible;
            if ((multi && (l->flags & kNotMulti)) || !(l->flags & modeBit) || !l->desc->IsLit())
                continue;
            // Lights without a limited reach have nothing to test against the camera, so
            // IsVisibleFrom is asked only for the rest.
            const bool visible = l->desc->type == objLIGHT_NO_ATTENUATION || l->desc->type == objLIGHT_DIRECT ||
                                 !l->desc->hasRange || l->IsVisibleFrom(*camera);
            if (!visible)
                continue;
            l->flags &= ~kNotVisible;
            m_candidates.Push(j);
        }
        const m3dV eye = camera->GetPosition();
        // Both lists below are filled from this order, so when a list is full it's the lights
        // sorted last that are left out.
        objSmallSort(m_candidates.Data(), size_t(m_candidates.Count()),
                     [&](int32_t a, int32_t b) { return CompareLights(*m_table[a], *m_table[b], eye, multi) < 0; });
        SelectShadowLights(c, multi);
        INDEX_LIST<kMaxLights>& list = m_lights[c];
        for (int32_t j : m_candidates) {
            if (list.count >= kMaxLights)
                break;
            const objLIGHT& l = *m_table[j];
            // A light with the shadow flag never enters this list, even if it got no place among
            // the shadow lights.
            if ((l.flags & kModeBits) && l.desc->IsLit() && !(l.flags & kNotVisible) &&
                !(l.desc->flags & objLIGHTD_SHADOW))
                list.index[list.count++] = j;
        }
    }
}

// Fills the camera's shadow list from the sorted candidates, limiting how many lights of one
// priority get in.
void objLIGHT_MNG::SelectShadowLights(int camera, bool multi)
{
    INDEX_LIST<kMaxShadows>& list = m_shadows[camera];
    list.count = 0;
    bool limitOneMet = false;
    for (int32_t j : m_candidates) {
        objLIGHT* l = m_table[j];
        // Held by nothing but the table: passed over.
        if (l->GetRefCount() <= 1)
            continue;
        // The sort puts the shadow lights first, so the first candidate that isn't one ends the
        // search.
        if ((l->flags & kNotVisible) || !(l->desc->flags & objLIGHTD_SHADOW) || (multi && (l->flags & kNoShadowMulti)))
            break;
        // A light gets in while fewer than limit lights of its priority are listed. Limit 2 counts
        // as 3 until a limit 1 light is met: three equal lights of limit 2 all get in, but after a
        // listed limit 1 light of the same priority only one more does.
        int32_t limit = l->desc->shadowLimit;
        if (limit == 1)
            limitOneMet = true;
        else if (limit == 2 && !limitOneMet)
            limit = 3;
        int32_t same = 0;
        for (int k = 0; k < list.count; ++k)
            if (m_table[list.index[k]]->desc->priority == l->desc->priority)
                ++same;
        if (same < limit)
            list.index[list.count++] = j;
        if (list.count >= kMaxShadows)
            break;
    }
}

// Copies the live lists by value and takes references on the projected textures, so the copy stays
// valid when lights change or go.
void objLIGHT_MNG::Snapshot()
{
    vidSetCameraCount(m_cameraCount);
    ResetSnapshots();
    for (int c = 0; c < kCameras; ++c) {
        for (int k = 0; k < m_lights[c].count; ++k) {
            const objLIGHT* l = m_table[m_lights[c].index[k]];
            if (!l)
                continue;
            m_lightSnap[c].desc[m_lightSnap[c].count++] = *l->desc;
            if (l->projected)
                l->projected->AddRef();
            // Pushed even when null, so that entry k here belongs to record k.
            m_textureSnap[c].Push(l->projected);
        }
        for (int k = 0; k < m_shadows[c].count; ++k) {
            const objLIGHT* l = m_table[m_shadows[c].index[k]];
            if (l)
                m_shadowSnap[c].desc[m_shadowSnap[c].count++] = *l->desc;
        }
        m_snapExtraMask[c] = m_extraMask[c];
    }
    RefreshAmbientCubes();
}

// Releases the lights that only the table still holds. One with grace left stays for now but loses
// its mode bits and is no longer selected: with grace 2 it goes in the third pass.
void objLIGHT_MNG::PurgeLights()
{
    for (objLIGHT*& l : m_table) {
        if (!l || l->GetRefCount() > 1)
            continue;
        if (l->grace > 0) {
            --l->grace;
            l->SetFlags(false, kModeBits);
        } else {
            l->Release();
            l = nullptr;
        }
    }
    // Only empty slots at the end are removed. Holes further in must stay, as lists, ids and
    // handles refer to lights by slot number.
    while (!m_table.IsEmpty() && !m_table.Last())
        m_table.Pop();
}

// --- questions ---------------------------------------------------------------------------------

uint32_t objLIGHT_MNG::GetObjectLightMask(bool useSnapshot, int camera, uint32_t mask, const m3dV& point, int maxCount,
                                          uint8_t* outCount, uint8_t* outShadowCount, bool dropShadows,
                                          bool shadowsOnly) const
{
    // The two out counts are not written on this return.
    if (camera < 0 || camera >= kCameras)
        return 0;
    const objLIGHT_DESC* descs[kMaxLights] = {};
    int32_t count = 0;
    if (useSnapshot) {
        count = m_lightSnap[camera].count;
        for (int k = 0; k < count; ++k)
            descs[k] = &m_lightSnap[camera].desc[k];
        mask |= m_snapExtraMask[camera];
    } else {
        count = m_lights[camera].count;
        for (int k = 0; k < count; ++k) {
            const objLIGHT* l = m_table[m_lights[camera].index[k]];
            descs[k] = l ? l->desc : nullptr;
        }
        mask |= m_extraMask[camera];
    }
    // Clears bits 25 to 31, not just the shadow bits; shadowsOnly keeps exactly those. With both
    // set the result is 0.
    if (dropShadows)
        mask &= kLightBits;
    if (shadowsOnly)
        mask &= kHighBits;

    int32_t named[kMaxLights];
    int32_t n = 0;
    // Bits that point past the list or at an empty slot are dropped here and don't reach the
    // result.
    for (int bit = 0; bit < kMaxLights; ++bit)
        if (((mask >> bit) & 1) && bit < count && descs[bit])
            named[n++] = bit;
    uint32_t picked = 0;
    int32_t pickedCount = 0;
    // Too many lights: keeps the maxCount that are strongest at the point. With bits 0, 3 and 5
    // scoring 0.2, 0.7 and 0.7 and maxCount 2, the passes take bit 3 and then bit 5, giving 0x28.
    if (n > maxCount) {
        float score[kMaxLights];
        for (int k = 0; k < n; ++k) {
            const objLIGHT_DESC& d = *descs[named[k]];
            score[k] = LightLuma(d) * d.intensity[0] * d.intensity[1] * d.GetAttenuation(point);
        }
        bool taken[kMaxLights] = {};
        for (int pass = 0; pass < maxCount; ++pass) {
            int best = -1;
            // A later light must lead by more than 1e-6 to win, so near ties go to the lower bit,
            // the light selected earlier. This keeps the choice from flickering on rounding noise.
            for (int k = 0; k < n; ++k)
                if (!taken[k] && (best < 0 || score[k] > score[best] + 1e-6f))
                    best = k;
            if (best < 0)
                break;
            taken[best] = true;
            picked |= 1u << named[best];
            ++pickedCount;
        }
    } else {
        for (int k = 0; k < n; ++k)
            picked |= 1u << named[k];
        pickedCount = n;
    }
    // The high bits come on top of the picked lights: maxCount doesn't limit them and outCount
    // doesn't include them.
    const uint32_t result = (mask & kHighBits) | picked;
    if (outCount)
        *outCount = uint8_t(pickedCount);
    if (outShadowCount)
        *outShadowCount = uint8_t(__builtin_popcount(result & kShadowBits));
    return result;
}

// Bit k stands for plain light k and bit 25 + k for shadow light k of the snapshot, the layout
// GetObjectLightMask takes. The camera must be a valid index, as it isn't checked here.
uint32_t objLIGHT_MNG::GetTouchingLights(const m3dBOX& box, int camera) const
{
    uint32_t mask = 0;
    auto touches = [&box](const objLIGHT_DESC& d) {
        return d.type == objLIGHT_NO_ATTENUATION || d.type == objLIGHT_DIRECT || !d.hasRange || d.TouchesBox(box);
    };
    for (int k = 0; k < m_lightSnap[camera].count; ++k)
        if (touches(m_lightSnap[camera].desc[k]))
            mask |= 1u << k;
    for (int k = 0; k < m_shadowSnap[camera].count; ++k)
        if (touches(m_shadowSnap[camera].desc[k]))
            mask |= 1u << (25 + k);
    return mask;
}

// The same mask over the live lists. Pass it on with useSnapshot false, since a bit may name
// another light in the snapshot.
uint32_t objLIGHT_MNG::GetTouchingLightsLive(const m3dBOX& box, int camera) const
{
    uint32_t mask = 0;
    auto touches = [&box](const objLIGHT_DESC& d) {
        return d.type == objLIGHT_NO_ATTENUATION || d.type == objLIGHT_DIRECT || !d.hasRange || d.TouchesBox(box);
    };
    for (int k = 0; k < m_lights[camera].count; ++k)
        if (const objLIGHT* l = m_table[m_lights[camera].index[k]]; l && touches(*l->desc))
            mask |= 1u << k;
    for (int k = 0; k < m_shadows[camera].count; ++k)
        if (const objLIGHT* l = m_table[m_shadows[camera].index[k]]; l && touches(*l->desc))
            mask |= 1u << (25 + k);
    return mask;
}

// Kind 0 indexes the scene list, kind 1 the table. A valid handle can still name an empty slot,
// for which GetLight returns null.
bool objLIGHT_MNG::IsValidHandle(objLIGHT_HANDLE handle) const
{
    if (handle.kind == 0)
        return handle.index < m_sceneLights.Count();
    if (handle.kind == 1)
        return handle.index < m_table.Count();
    return false;
}

objLIGHT* objLIGHT_MNG::GetLight(objLIGHT_HANDLE handle) const
{
    if (!IsValidHandle(handle))
        return nullptr;
    objLIGHT* l = handle.kind == 0 ? m_sceneLights[handle.index] : m_table[handle.index];
    // The caller gets a reference of its own and must release it.
    if (l)
        l->AddRef();
    return l;
}

// Returns the first match in selection order, which need not be the nearest, and looks only at the
// plain lights. The distance must be below radius, so radius 0 finds nothing. Unlike GetLight it
// adds no reference.
objLIGHT* objLIGHT_MNG::FindListedLightNear(int camera, const objINSTANCE* const* owners, int32_t ownerCount,
                                            const m3dV& point, float radius, int32_t* ownerIndex) const
{
    if (radius < 0.0f || camera < 0 || camera >= kCameras)
        return nullptr;
    for (int k = 0; k < m_lights[camera].count; ++k) {
        objLIGHT* l = m_table[m_lights[camera].index[k]];
        if (!l || !l->owner)
            continue;
        for (int32_t o = 0; o < ownerCount; ++o) {
            if (owners[o] != l->owner)
                continue;
            if ((l->desc->GetPosition() - point).Length() < radius) {
                if (ownerIndex)
                    *ownerIndex = o;
                return l;
            }
        }
    }
    return nullptr;
}

void objLIGHT_MNG::RemoveValue(int32_t value)
{
    // Runs backwards so that an Erase doesn't shift entries still to be checked; every duplicate
    // of the value is removed.
    for (int32_t i = m_values.Count() - 1; i >= 0; --i)
        if (m_values[i] == value)
            m_values.Erase(i);
}

// --- ambient cubes -------------------------------------------------------------------------------

void objLIGHT_MNG::SetAmbient(int camera, const objAMBIENT& value, bool immediate)
{
    // -1 stands for cameras 0 and 1 together.
    if (camera == -1) {
        SetAmbient(0, value, immediate);
        SetAmbient(1, value, immediate);
        return;
    }
    if (camera < 0 || camera >= kCameras)
        return;
    AMBIENT_STATE& a = m_ambient[camera];
    a.target = value;
    if (immediate) {
        a.current = value;
        a.changed = 1;
    }
    // Starts the blend over towards the new target. Without immediate, current stays as it is and
    // moves only in UpdateAmbient.
    a.blend.progress = 0.0f;
}

void objLIGHT_MNG::UpdateAmbient(float dt)
{
    for (AMBIENT_STATE& a : m_ambient) {
        const float t = a.blend.Advance(dt);
        objAMBIENT next;
        // Blends from the last result, not from a fixed start: going from 0 to 1 with t = 0.25 and
        // then 0.5 gives 0.25, then 0.25 + 0.5 x 0.75 = 0.625.
        objAMBIENT::Lerp(next, a.current, a.target, t);
        // Steps below 1/255, one step of an 8-bit channel, don't mark the cube for refilling,
        // though current still moves on.
        if (objAMBIENT::MaxLumaDelta(next, a.current) >= 1.0f / 255.0f)
            a.changed = 1;
        a.current = next;
    }
}

// The renderer finds the outdoor ambient at level 0 of a camera's cube and
// the indoor ambient at level 1.
static void FillAmbientCube(txmTEXTURE& cube, const objAMBIENT& ambient)
{
    objAMBIENT::FillCubeLevel(cube, 0, &ambient.colours[objAMBIENT::kOutdoor]);
    objAMBIENT::FillCubeLevel(cube, 1, &ambient.colours[objAMBIENT::kIndoor]);
}

// Can run again: a camera that has its cube keeps it and only gets the default ambient filled in.
void objLIGHT_MNG::CreateAmbientCubes()
{
    for (int c = 0; c < kCameras; ++c) {
        AMBIENT_STATE& a = m_ambient[c];
        a.current = objAMBIENT();
        a.target = objAMBIENT();
        if (!a.cube) {
            // Through the texture manager, which keeps it (a device texture
            // when there is a device); without one, a software cube.
            const dsSTRING name = dsStrFormat("__AMBIENT_CUBE__%d", c);
            txmMANAGER* manager = txmGetManager();
            a.cube = manager ? manager->GetTexture(name.CStr(), kAmbientCubeFlags, true)
                             : new txmTEXTURE_SW(name.CStr(), kAmbientCubeFlags);
            // Remembers who must delete the cube: this class when it made the software cube
            // itself, otherwise the texture manager.
            a.ownsCube = !manager;
            if (!a.cube)
                continue;
            a.cube->AddRef();
            a.cube->Create(kAmbientCubeSide, kAmbientCubeSide, 2, kAmbientCubeFormat, 6, 1);
        }
        FillAmbientCube(*a.cube, a.current);
        a.changed = 0;
    }
}

// Refills only the cubes marked as changed since their last fill, and is run from Snapshot.
void objLIGHT_MNG::RefreshAmbientCubes()
{
    for (AMBIENT_STATE& a : m_ambient) {
        if (!a.changed || !a.cube)
            continue;
        FillAmbientCube(*a.cube, a.current);
        a.changed = 0;
    }
}

void objLIGHT_MNG::ReleaseAmbientCubes()
{
    // DropRef stands before the ownsCube test so that the reference is given back for a manager's
    // cube as well. The pointer is then cleared, which makes a second call do nothing.
    for (AMBIENT_STATE& a : m_ambient) {
        // A manager's cube stays in the manager, which destroys it.
        if (a.cube && a.cube->DropRef() <= 0 && a.ownsCube)
            delete a.cube;
        a.cube = nullptr;
        a.ownsCube = false;
    }
}

// Appends to text and lists only the plain lights of the live selection, not the shadow list.
bool objLIGHT_MNG::Dump(dsSTRING& text) const
{
    for (int c = 0; c < kCameras; ++c) {
        text += dsStrFormat("\n--------------------- LIGHTS CAMERA %d-------------------------", c);
        for (int k = 0; k < m_lights[c].count; ++k) {
            const objLIGHT* l = m_table[m_lights[c].index[k]];
            if (!l)
                continue;
            const objLIGHT_DESC& d = *l->desc;
            dsSTRING kind = KindText(d.kind);
            if (d.flags & objLIGHTD_SHADOW)
                kind += " SM";
            // The plain mean of the colour times both intensities, the same measure CompareLights
            // sorts by, not the weighted LightLuma.
            const float intensity = (d.r + d.g + d.b) / 3.0f * d.intensity[0] * d.intensity[1];
            text += dsStrFormat("\n%s: %s  Type: %s  Radius: %.2f  Intensity: %.2f", kind.CStr(), d.name.CStr(),
                                TypeText(d.type), double(d.GetRadius()), double(intensity));
        }
    }
    return true;
}
