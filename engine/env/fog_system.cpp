/*
 * Turns tagged level instances into sky-fog presets and keeps one fog record per camera up to
 * date. Domains report cameras entering and leaving, which changes the record's target; the
 * system's update then advances the blends and publishes the results. The records belong to the
 * main thread, while other threads see copies guarded by a lock and a flag. Presets are built from
 * the sky's shared sections, and selecting one overwrites those sections, so the data files must
 * be loaded first and the whole list built before the first selection.
 */
#include "engine/env/fog_system.h"

#include <atomic>
#include <cstring>

#include "engine/actor/ia_manager.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_ref.h"
#include "engine/env/fog_volume_object.h"
#include "engine/env/sky/gsr_fog_volumes.h"
#include "engine/env/sky/gsr_sky.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_lock.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"

namespace {

// Weak, so it does not keep the system alive; users go through fogFindSystem and must handle null.
dsWEAK_REF<iaIACTOR> gFogSystem;

// The cameras' current blocks as the render job reads them: copied under
// the lock after every change on the main thread.
osCRITICAL_SECTION gPublishLock;
fogPARAMS gPublished[fogCAMERA_COUNT];
// Tells readers whether a system stands behind gPublished. The blocks themselves are not reset
// when it turns false.
std::atomic<bool> gPublishing{false};

// Both cameras are copied under one lock, so a reader cannot get a block that is half old and half
// new.
void Publish(const fogCAMERA (&cameras)[fogCAMERA_COUNT])
{
    gPublishLock.Enter();
    for (int32_t i = 0; i < fogCAMERA_COUNT; ++i)
        gPublished[i] = cameras[i].current;
    gPublishLock.Leave();
}

// A fog description is copied whole. From a plain domain description just the base part is
// assigned, which leaves the destination's fog target as it was. Copying onto itself, or to
// something that is no fog description, does nothing.
void CopyFogDesc(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<fogDOMAIN_DESC*>(destination);
    if (!to || to == source)
        return;
    if (const auto* from = dynamic_cast<const fogDOMAIN_DESC*>(source))
        *to = *from;
    else if (const auto* base = dynamic_cast<const gsDOMAIN_DESC*>(source))
        static_cast<gsDOMAIN_DESC&>(*to) = *base;
}

fogSYSTEM* SystemOf(const gsDOMAIN& domain) { return dynamic_cast<fogSYSTEM*>(domain.GetSystem()); }

// The instance's parameter section: its own, else its template's.
psSECTION InstanceSection(const objINSTANCE& instance)
{
    if (!instance.GetParams().IsNull())
        return instance.GetParams();
    const objTEMPLATE* tpl = instance.GetTemplateRef();
    return tpl ? tpl->script : psSECTION();
}

// Answers an empty text rather than null without a root object, because the callers pass the
// result straight to strstr.
const char* TagText(const objINSTANCE& instance)
{
    const m3dOBJECT* root = instance.GetRootObject();
    return root ? root->properties.CStr() : "";
}

}   // namespace

// --- the domain ---------------------------------------------------------------

fogDOMAIN_DESC::fogDOMAIN_DESC() { SetPriority(fogSYSTEM_PRIORITY); }

void fogDOMAIN_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_DESC::DeclareFields(section, context);
    if (section.IsNull())
        return;
    // Runs after the base has read its fields, so without the key 87 stands whatever the base left
    // as the priority.
    if (!section.HasKey("priority"))
        SetPriority(fogSYSTEM_PRIORITY);
    fogReadParams(section, m_target.fog);
    // The present value is the fallback: a section without the key keeps the time already held,
    // which need not be 1.5.
    m_target.transitionTime = section.GetFloatDef("transitionTime", m_target.transitionTime);
}

// The address matters as well as the contents: the camera's entry list stores this pointer, and
// leaving finds the entry by comparing it. The fallback is static for that reason, giving the same
// address on every call.
const fogTARGET* fogDOMAIN::GetTarget() const
{
    static const fogTARGET kNone;
    const auto* desc = dynamic_cast<const fogDOMAIN_DESC*>(GetDomainDesc());
    return desc ? &desc->GetTarget() : &kNone;
}

void fogDOMAIN::ObjectEnter(int32_t index)
{
    gsDOMAIN::ObjectEnter(index);
    // The range check is needed because GetCamera maps every nonzero index to camera 1; without
    // it, candidate 5 would retarget camera 1.
    if (fogSYSTEM* system = SystemOf(*this); system && index >= 0 && index < fogCAMERA_COUNT)
        fogEnterDomain(system->GetCamera(index), GetTarget());
}

void fogDOMAIN::ObjectLeave(int32_t index)
{
    gsDOMAIN::ObjectLeave(index);
    if (fogSYSTEM* system = SystemOf(*this); system && index >= 0 && index < fogCAMERA_COUNT)
        fogLeaveDomain(system->GetCamera(index), GetTarget());
}

// --- the system ---------------------------------------------------------------

fogSYSTEM::fogSYSTEM() { SetFlags(fogACTOR_FLAG); }

fogSYSTEM::~fogSYSTEM()
{
    // A system that is not the registered one leaves the reference and the flag alone when it is
    // destroyed.
    if (gFogSystem.Get() == this) {
        gPublishing.store(false, std::memory_order_release);
        gFogSystem.Set(nullptr);
    }
}

int fogSYSTEM::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == iaMSG_LEVEL_AFTER_START) {
        // The reload must come before the rebuild: each preset starts from the sky and fog data,
        // and an earlier selection may have replaced these with a preset's own section.
        gsrLoadSkyData();
        RebuildPresets(objGetScene());
        return iaREPLY_DONE;
    }
    return gsDOMAIN_SYS::DefaultMessage(id, data, sender);
}

void fogSYSTEM::Update()
{
    // The base goes first, so a camera it reports as entering or leaving has its new target before
    // the blend advances and is published in the same update.
    gsDOMAIN_SYS::Update();
    const float seconds = gsFRAME_STATE::GetFrameTime();
    for (fogCAMERA& camera : m_cameras)
        fogAdvance(camera, seconds);
    Publish(m_cameras);
}

void fogSYSTEM::LevelEnd()
{
    gsDOMAIN_SYS::LevelEnd();
    // The entries point into domain descriptions that this code does not own, so they must not
    // outlast the level. Clearing them starts no blend; the current blocks stay as they are.
    for (fogCAMERA& camera : m_cameras)
        camera.entered.Clear();
    m_presets.Clear();
    m_presets.ShrinkToFit();
    gsrClearFogVolumes();
    gsrReleaseSkyTexture();
}

// The candidates are the game cameras, so a candidate's index is also the camera index that
// ObjectEnter and ObjectLeave receive.
int32_t fogSYSTEM::GetCandidateCount() { return gsGetCameraCount(); }

bool fogSYSTEM::GetCandidate(int32_t index, m3dV& point, m3dV& up, gsDOMAIN* asking)
{
    (void)asking;
    up = {0.0f, 0.0f, 0.0f};
    return gsGetCameraPosition(index, point);
}

iaIACTOR* fogSYSTEM::GetCandidateObject(int32_t index)
{
    (void)index;
    return nullptr;
}

int32_t fogSYSTEM::AddPreset(const psSECTION& section, const char* name)
{
    const gsrSKY& sky = gsrGetSky();
    // Cloned so that merging this preset does not write into the sky's own data, which the next
    // preset starts from too.
    psSECTION merged = sky.skyData.IsNull() ? psSECTION() : sky.skyData.Clone();
    auto mergeIn = [&merged](const psSECTION& from) {
        if (from.IsNull())
            return;
        if (merged.IsNull())
            merged = from.Clone();
        else
            merged.Merge(from, PS_SET_REPLACE);
    };
    // The order sets the precedence: sky data lowest, fog data over it, the instance's section
    // last.
    mergeIn(sky.fogData);
    mergeIn(section);
    fogPRESET preset;
    preset.sky = gsrGetSkyParams();
    dsSTRING refusal;
    if (!merged.IsNull() && !gsrReadSkyParams(merged, preset.sky, &refusal))
        osErrorOutput("fog: preset \"%s\": its sky is refused (%s); the sky data's kept\n", name, refusal.CStr());
    fogReadParams(merged, preset.fog);
    preset.section = merged;
    preset.name = dsSTRING(name);
    return m_presets.Push(preset);
}

void fogSYSTEM::AddVolumesOf(objINSTANCE& instance)
{
    // The first object with geometry, then its siblings.
    m3dOBJECT* first =
        m3dOBJECT::FindIf(instance.GetRootObject(), [](const m3dOBJECT* o) { return o->vertexCount > 0; });
    if (!first)
        return;
    const psSECTION section = InstanceSection(instance);
    m3dOBJECT* object = first;
    // Ends both on a sibling list that closes into a ring and on one that ends in null. The
    // siblings after the first are handed over without the vertex test.
    do {
        gsrAddFogVolumeFromObject(object, section);
        object = object->nextSibling;
    } while (object && object != first);
}

void fogSYSTEM::RebuildPresets(objSCENE* scene)
{
    for (fogCAMERA& camera : m_cameras) {
        // The unset mark defeats the early return in SelectPreset. Otherwise a camera that had
        // preset 0 in the last level would ignore preset 0 of the new list.
        camera.selected = fogPRESET_UNSET;
        camera.entered.Clear();
    }
    m_presets.Clear();
    gsrClearFogVolumes();

    int32_t found = -1;
    for (objINSTANCE* instance = scene ? scene->NextInstance(nullptr) : nullptr; instance;
         instance = scene->NextInstance(instance)) {
        const char* tags = TagText(*instance);
        // These are substring tests, so "fog_global_default" alone also counts as "fog_global",
        // and one instance can give both volumes and a preset.
        if (std::strstr(tags, "fog_volume"))
            AddVolumesOf(*instance);
        if (!std::strstr(tags, "fog_global"))
            continue;
        const int32_t index = AddPreset(InstanceSection(*instance), instance->GetName().CStr());
        if (found < 0 && std::strstr(tags, "fog_global_default"))
            found = index;
    }
    // The default is 0 even for an empty list. SelectPreset then finds index 0 invalid and takes
    // the fog from the sky's data, and the debug print below checks the count before indexing.
    m_default = found >= 0 ? found : 0;
    for (int32_t i = 0; i < fogCAMERA_COUNT; ++i)
        SelectPreset(m_default, i, i == 0);
    SetUpdatePriority(fogSYSTEM_PRIORITY);

    if (osDebugOutputOn()) {
        osDebugPrint(dsStrFormat("fog: %d presets, default %s\n", m_presets.Count(),
                                 m_presets.Count() > 0 ? m_presets[m_default].name.CStr() : "none")
                         .CStr());
        const gsrFOG_VOLUMES& volumes = gsrGetFogVolumes();
        dsSTRING names;
        for (int32_t i = 0; i < volumes.volumes.Count(); ++i) {
            if (i > 0)
                names += ", ";
            names += volumes.volumes[i].name;
        }
        osDebugPrint(dsStrFormat("fog volumes: %d (%s)\n", volumes.volumes.Count(), names.CStr()).CStr());
    }
}

void fogSYSTEM::SelectPreset(int32_t preset, int32_t camera, bool applySky)
{
    fogCAMERA& record = GetCamera(camera);
    const bool valid = preset >= 0 && preset < m_presets.Count();
    // The second test catches a repeated request for none: with 3 presets, asking for 9 stores -1,
    // and asking for 9 again stops here. The unset value -2 passes, so the first selection of a
    // level does its work even without presets.
    if (preset == record.selected || (!valid && record.selected == -1))
        return;
    gsrSKY& sky = gsrGetSky();
    fogPARAMS fog;
    if (valid) {
        const fogPRESET& p = m_presets[preset];
        fog = p.fog;
        sky.fogData = p.section;
        if (applySky) {
            sky.skyData = p.section;
            gsrSetSkyParams(p.sky);
        }
    } else {
        fogReadParams(sky.fogData, fog);
        if (applySky) {
            gsrSKY_PARAMS params = gsrGetSkyParams();
            gsrReadSkyParams(sky.skyData, params);
            gsrSetSkyParams(params);
        }
        preset = -1;
    }
    record.selected = preset;
    fogSetCameraFog(record, fog);
    // Published at once, so readers need not wait for the next update to see the new fog.
    Publish(m_cameras);
    if (valid && osDebugOutputOn())
        osDebugPrint(dsStrFormat("fog: camera %d preset %s\n", camera, m_presets[preset].name.CStr()).CStr());
}

bool fogSYSTEM::SelectPresetByName(const char* name, int32_t camera)
{
    for (int32_t p = 0; name && p < m_presets.Count(); ++p) {
        if (std::strcmp(m_presets[p].name.CStr(), name) != 0)
            continue;
        // The sky is shared by both cameras, so it is applied just once, with camera 0. The answer
        // reports whether the name was found: camera 5 selects nothing, yet the result is true.
        if (camera == -1) {
            for (int32_t i = 0; i < fogCAMERA_COUNT; ++i)
                SelectPreset(p, i, i == 0);
        } else if (camera >= 0 && camera < fogCAMERA_COUNT) {
            SelectPreset(p, camera, camera == 0);
        }
        return true;
    }
    return false;
}

void fogSYSTEM::DumpState(dsSTRING& text) const
{
    text += "Current sky-fog presets:\n";
    if (m_presets.Count() == 0)
        text += "   <no presets>\n";
    for (const fogPRESET& p : m_presets)
        text += dsStrFormat("   %s\n", p.name.CStr());
    text += "Selected presets:\n";
    for (int32_t i = 0; i < fogCAMERA_COUNT; ++i) {
        const int32_t s = m_cameras[i].selected;
        // Both -1 (none) and -2 (not selected yet) fall outside the list and print as "no preset".
        const char* name = s >= 0 && s < m_presets.Count() ? m_presets[s].name.CStr() : "no preset";
        text += dsStrFormat("   Camera%i: %s\n", i, name);
    }
    text += "Fog parameters per camera:\n";
    for (int32_t i = 0; i < fogCAMERA_COUNT; ++i) {
        text += dsStrFormat("Camera %i:\n", i);
        fogDumpParams(text, m_cameras[i].current);
    }
}

// --- registration and the calls by name -----------------------------------------

bool fogRegisterDomainType()
{
    if (fogFindSystem())
        return true;
    gsDOMAIN_KIND_FACTORIES factories = gsDomainKindFactories<fogDOMAIN_DESC, fogDOMAIN, fogSYSTEM>();
    factories.copyDesc = &CopyFogDesc;
    gsDOMAIN_SYS* system = gsDomainRegisterWithSystem("dom_fog", "domain", "fog", factories);
    auto* fog = dynamic_cast<fogSYSTEM*>(system);
    if (!fog) {
        delete system;
        return false;
    }
    gFogSystem.Set(fog);
    gPublishing.store(true, std::memory_order_release);
    // The priority its level start gives it, from the start: the level's
    // domain systems are walked in update order, and the order of that walk
    // is the order of the shared ids of their domains, so a priority that
    // changed after the first level would give every later load of the same
    // level other ids.
    fog->SetUpdatePriority(fogSYSTEM_PRIORITY);
    if (!fog->Start())
        return false;
    // The description is optional here: without a loader it is left alone and registration goes
    // on.
    if (psLOADER* loader = psLOADER::Get())
        fog->GetDescription() = loader->LoadPakRecord("fogdom_desc.ps", "", "");
    gsrLoadSkyDescriptions();
    gsrLoadFogVolumeDescription();
    return true;
}

void fogRemoveSystem()
{
    if (iaIACTOR* system = gFogSystem.Get()) {
        // The description is dropped while the system can still be reached, before the manager is
        // asked to remove it.
        if (fogSYSTEM* fog = fogFindSystem())
            fog->GetDescription() = psSECTION();
        iaMANAGER::Get().RemoveObject(system, nullptr);
    }
    gPublishing.store(false, std::memory_order_release);
    gFogSystem.Set(nullptr);
}

fogSYSTEM* fogFindSystem() { return dynamic_cast<fogSYSTEM*>(gFogSystem.Get()); }

void fogSelectPreset(int32_t preset, int32_t camera, bool applySky)
{
    if (fogSYSTEM* system = fogFindSystem())
        system->SelectPreset(preset, camera, applySky);
}

bool fogSelectPresetByName(const char* name, int32_t camera)
{
    fogSYSTEM* system = fogFindSystem();
    return system && system->SelectPresetByName(name, camera);
}

void fogDumpState(dsSTRING& text)
{
    if (const fogSYSTEM* system = fogFindSystem())
        system->DumpState(text);
}

bool fogGetCameraFog(int32_t camera, fogPARAMS& out)
{
    // The acquire load pairs with the release stores made at registration and removal. The copy is
    // made under the lock, so the caller owns a whole block and holds no reference into shared
    // state.
    if (!gPublishing.load(std::memory_order_acquire))
        return false;
    gPublishLock.Enter();
    out = gPublished[camera != 0 ? 1 : 0];
    gPublishLock.Leave();
    return true;
}
