/*
 * Runs a level's rain: curtains around the camera, ground splashes, and further splash objects and
 * strips placed by typed grids. LevelStart reads the parameters, loads or builds the grid, and
 * binds each typed grid to scene instances and strip renderers, which LevelEnd drops again.
 * Between the two, Update places splashes and fills strips for camera 0, and OnRender draws strips
 * and curtains for each view. OnRender also stores the game time that the next Update uses to
 * place ground splashes. One entity at a time is the level's rain, and wfxRainRenderView draws
 * only that one.
 */
#include "engine/fx/wfx_rain.h"

#include <cstdio>

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fx/wfx_rain_strips.h"
#include "engine/fx/wfx_rain_typed.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/render/gsr_named_blob.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_mtl_lib.h"
#include "engine/video/vid_pass.h"

namespace {

// Not an owning pointer. Init sets it when it is empty, and Term or the destructor clears it if it
// still names that entity.
wfxRAIN* gLevelRain = nullptr;

// A missing section leaves both numbers alone, and a missing key inside it leaves just that number
// alone, so the caller's values act as defaults.
void RainReadValueDisp(const psSECTION& section, const char* key, wfxVALUE_DISP& out)
{
    const psSECTION value = section.GetSectionDef(key);
    if (value.IsNull())
        return;
    out.value = value.GetFloatDef("value", out.value);
    out.disp = value.GetFloatDef("disp", out.disp);
}

bool RainReadBool(const psSECTION& section, const char* key, bool def) { return section.GetBoolDef(key, def) != 0; }

// Appends one template per key of the section, in order.
void RainReadTemplates(const psSECTION& list, bool sparks, dsVECTOR<wfxSPLASH_TPL>& out)
{
    if (list.IsNull())
        return;
    for (int i = 0; i < list.Count(); ++i) {
        psSECTION entry;
        if (!psDataToSection(list.GetValueAt(i), entry) || entry.IsNull())
            continue;
        // A fresh template for each entry, so no value carries over from the one before. The
        // entry's key becomes the name that FindTemplate matches against the grid's type names.
        wfxSPLASH_TPL tpl;
        tpl.name = dsSTRING(list.GetKeyName(i).GetStr());
        tpl.Read(entry, sparks);
        out.Push(tpl);
    }
}

}   // namespace

// --- parameters ---------------------------------------------------------------------

bool wfxSPLASH_TPL::IsStripTemplate() const
{
    // All four settings are needed; if one is empty or zero, BindTypedGrids makes no strip
    // renderer and the template's objects are placed instead.
    return tplShape.Length() > 0 && tplTrail.Length() > 0 && scrollTime != 0.0f && spacing != 0.0f;
}

// The common keys fall back to the values already held. The spark keys below fall back to those of
// a newly made template, and are not read at all for "custom" entries.
void wfxSPLASH_TPL::Read(const psSECTION& s, bool sparks)
{
    tpl = s.GetStringDef("tpl", tpl);
    grid = s.GetVectorDef("grid", grid);
    outerRadius = s.GetFloatDef("outerRadius", outerRadius);
    innerRadius = s.GetFloatDef("innerRadius", innerRadius);
    applyTransp = RainReadBool(s, "applyTransp", applyTransp);
    needShootRay = RainReadBool(s, "needShootRay", needShootRay);
    fillHeightStep = s.GetFloatDef("fillHeightStep", fillHeightStep);
    // A step below 1 would stack too many objects: it reads as no stacking.
    if (fillHeightStep < 1.0f)
        fillHeightStep = 0.0f;
    billboardOn = RainReadBool(s, "billboardOn", billboardOn);
    RainReadValueDisp(s, "offsetY", offsetY);
    RainReadValueDisp(s, "rotX", rotX);
    RainReadValueDisp(s, "rotY", rotY);
    RainReadValueDisp(s, "rotZ", rotZ);
    RainReadValueDisp(s, "scale", scale);
    if (!sparks)
        return;
    const wfxSPLASH_TPL defaults;
    tplShape = s.GetStringDef("tplShape", defaults.tplShape);
    tplTrail = s.GetStringDef("tplTrail", defaults.tplTrail);
    scrollTime = s.GetFloatDef("scrollTime", defaults.scrollTime);
    spacing = s.GetFloatDef("spacing", defaults.spacing);
    invertDirection = RainReadBool(s, "invertDirection", defaults.invertDirection);
    useBillboards = RainReadBool(s, "useBillboards", defaults.useBillboards);
    rotationSpeed = s.GetFloatDef("rotationSpeed", defaults.rotationSpeed);
    // Held at 1 or more, so a missing, zero or negative count reads as a single sprite.
    numShapeSprites = s.GetIntDef("numShapeSprites", 0);
    if (numShapeSprites < 1)
        numShapeSprites = 1;
}

// Keys that are absent keep their present values, but templates are appended, so reading twice
// into the same object would double the list. LevelStart prevents that with isParamsRead.
void wfxRAIN_PARAMS::ReadParams(const psSECTION& record)
{
    if (record.IsNull())
        return;
    size = record.GetVectorDef("rain.size", size);
    texNMRM = record.GetStringDef("rain.texNMRM", texNMRM);
    speed = record.GetFloatDef("rain.normal.speed", speed);
    innerRadius = record.GetFloatDef("rain.normal.innerRadius", innerRadius);
    outerRadius = record.GetFloatDef("rain.normal.outerRadius", outerRadius);
    distortScale = record.GetFloatDef("rain.normal.distortScale", distortScale);
    mapping = record.GetVectorDef("rain.normal.mapping", mapping);
    splashGrid = record.GetVectorDef("splashes.grid", splashGrid);
    splashPeriod = record.GetFloatDef("splashes.period", splashPeriod);
    splashInnerRadius = record.GetFloatDef("splashes.innerRadius", splashInnerRadius);
    splashOuterRadius = record.GetFloatDef("splashes.outerRadius", splashOuterRadius);
    splashTpl = record.GetStringDef("splashes.tpl", splashTpl);
    extSplashesTpl = record.GetStringDef("splashes.extSplashesTpl", extSplashesTpl);
    // "custom" is read before "sparks" and FindTemplate returns the first match, so a name present
    // in both resolves to the custom template.
    RainReadTemplates(record.GetSectionDef("custom"), false, templates);
    RainReadTemplates(record.GetSectionDef("sparks"), true, templates);
}

// The result points into the templates list, so it is good only until that list changes.
const wfxSPLASH_TPL* wfxRAIN_PARAMS::FindTemplate(const char* name) const
{
    for (const wfxSPLASH_TPL& tpl : templates)
        if (tpl.name == name)
            return &tpl;
    return nullptr;
}

void wfxRAIN_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    entity::DeclareFields(section, context);
    // Set after the base has declared its fields, so this priority is the one that stands.
    SetPriority(wfxRAIN_UPDATE_PRIORITY);
}

// --- the entity -----------------------------------------------------------------------

wfxRAIN::wfxRAIN() = default;

wfxRAIN::~wfxRAIN()
{
    m_strips.clear();
    // Repeats what Term does, so an entity destroyed without Term leaves no dangling pointer
    // behind.
    if (gLevelRain == this)
        gLevelRain = nullptr;
}

// Null when the description is missing or of another kind; LevelStart and UpdateGroundSplashes
// then use default parameters.
const wfxRAIN_DESC* wfxRAIN::GetRainDesc() const { return dynamic_cast<const wfxRAIN_DESC*>(GetDesc()); }

bool wfxRAIN::Init(intptr_t data)
{
    const bool ok = entENTITY::Init(data);
    // The first rain entity to initialise wins. A later one does not displace it, and Init has to
    // succeed before an entity is published here.
    if (ok && !gLevelRain)
        gLevelRain = this;
    return ok;
}

void wfxRAIN::Term()
{
    // Withdrawn before the base shuts down, so wfxRainRenderView cannot reach an entity that is
    // half ended.
    if (gLevelRain == this)
        gLevelRain = nullptr;
    entENTITY::Term();
}

// Replaces texture and material together. LevelStart calls TakeCurtainMaterial, which discards
// whatever was set here before.
void wfxRAIN::SetCurtainMaterial(txmTEXTURE* texture, const vidMTL_PASS_REF& material)
{
    m_curtainTexture.Assign(texture);
    m_curtainMaterial = material;
}

void wfxRAIN::TakeCurtainMaterial(const wfxRAIN_PARAMS& params)
{
    // Both are dropped first, so an empty name or a failed lookup leaves no curtain material from
    // an earlier level.
    m_curtainTexture.Release();
    m_curtainMaterial.Reset();
    if (params.texNMRM.Length() == 0)
        return;
    if (txmMANAGER* textures = txmGetManager())
        m_curtainTexture.Assign(textures->GetTexture(params.texNMRM.CStr(), 0));
    vidMTL_PASS_LIST passes;
    vidMTL_LIB::Get().GetEffectMaterial(params.texNMRM.CStr(), "default", passes);
    // Curtains draw only through the rain pass.
    if (!passes.IsEmpty() && passes[0].pass == vidPASS_INDEX_RAIN)
        m_curtainMaterial = passes[0];
}

bool wfxRAIN::LevelStart()
{
    const bool started = entENTITY::LevelStart();
    auto* desc = const_cast<wfxRAIN_DESC*>(GetRainDesc());
    if (desc && !desc->isParamsRead) {
        // The flag lives on the description, which entities may share, and is raised before
        // loading. The record is therefore tried once, even if the loader is absent or the record
        // is null.
        desc->isParamsRead = true;
        if (psLOADER* loader = psLOADER::Get())
            desc->ReadParams(loader->LoadPakRecord("rain_params", "", ""));
    }
    // Must be declared in this scope: params may refer to it until the end of the function.
    const wfxRAIN_PARAMS defaults;
    const wfxRAIN_PARAMS& params = desc ? static_cast<const wfxRAIN_PARAMS&>(*desc) : defaults;
    TakeCurtainMaterial(params);
    gsrNAMED_BLOB& block = wfxGetRainBlock();
    bool damaged = false;
    m_gridFromCache = m_grid.Load(block, &damaged);
    // A missing block and a damaged one are both rebuilt and saved for the next load; only the
    // damaged one is reported.
    if (!m_gridFromCache) {
        if (damaged)
            std::fprintf(stderr, "rain: the cached block is unusable, built again\n");
        m_grid.Build(params);
        m_grid.Save(block);
    }
    if (m_grid.HasRows()) {
        if (objINSTANCE* splashes = GetTemplateInstance("splashes", params.splashTpl.CStr()))
            wfxBuildSplashPool(splashes, m_splashPool);
        // Kept the same size as the pool, because UpdateGroundSplashes passes the pool's size as
        // the limit for writing into this array.
        m_splashPlacements.resize(m_splashPool.size());
    }
    // Needs the grid in place, since it walks the grid's typed grids.
    BindTypedGrids(params);
    if (m_grid.HasRows()) {
        char line[160];
        std::snprintf(line, sizeof line, "rain: curtain grid %d x %d cells, %d under rain, %s\n", m_grid.Header().nx,
                      m_grid.Header().nz, m_grid.CoveredCells(), m_gridFromCache ? "read from the cache" : "built");
        osDebugPrint(line);
    }
    return started;
}

void wfxRAIN::LevelEnd()
{
    entENTITY::LevelEnd();
    m_grid.Clear();
    m_curtainTexture.Release();
    m_curtainMaterial.Reset();
    m_splashPool.clear();
    m_splashPlacements.clear();
    // The bindings hold plain pointers to strip renderers and to child objects of the instances,
    // so they go before either of those. The instances are removed last.
    m_typed.clear();
    m_strips.clear();
    objSCENE* scene = objGetScene();
    // Without a scene there is nothing to remove them from, and the records are simply forgotten.
    for (TEMPLATE_INSTANCE& held : m_instances)
        if (scene && held.instance)
            scene->RemoveInstance(held.instance);
    m_instances.clear();
}

// Instances are shared by key: typed grids whose templates name the same tpl get the same
// instance. A failure is not recorded, so a later call tries again and m_instances never holds a
// null.
objINSTANCE* wfxRAIN::GetTemplateInstance(const char* key, const char* templateName)
{
    for (TEMPLATE_INSTANCE& held : m_instances)
        if (held.key == key)
            return held.instance;
    objSCENE* scene = objGetScene();
    objTEMPLATE* tpl = scene && templateName && *templateName ? scene->FindTemplate(templateName) : nullptr;
    objINSTANCE* instance = tpl ? scene->CreateInstance(tpl, nullptr) : nullptr;
    if (!instance)
        return nullptr;
    instance->SetName(key);
    instance->SetFlagsOn(0x200000u | 0x4801u);
    m_instances.push_back(TEMPLATE_INSTANCE{dsSTRING(key), instance, 0});
    return instance;
}

int32_t wfxRAIN::UpdateGroundSplashes(const m3dV& camera, const m3dV& forward)
{
    m_splashesPlaced = 0;
    if (m_splashPool.empty())
        return 0;
    const wfxRAIN_DESC* desc = GetRainDesc();
    const wfxRAIN_PARAMS defaults;
    // Placement is limited to the pool's size, and m_renderTime is the time of the latest
    // OnRender, not of this update.
    m_splashesPlaced =
        wfxPlaceGroundSplashes(m_grid, desc ? static_cast<const wfxRAIN_PARAMS&>(*desc) : defaults, camera, forward,
                               m_renderTime, int32_t(m_splashPool.size()), m_splashPlacements.data());
    wfxApplySplashPlacements(m_splashPool, m_splashPlacements.data(), m_splashesPlaced);
    // Reports activity whenever there is a pool, even if no splash was placed this time.
    return 1;
}

void wfxRAIN::BindTypedGrids(const wfxRAIN_PARAMS& params)
{
    m_typed.clear();
    for (const wfxTYPE_GRID& grid : m_grid.TypeGrids()) {
        const wfxSPLASH_TPL* tpl = params.FindTemplate(grid.name.CStr());
        // A typed grid without a matching template or without cells gets no binding, so the
        // per-frame fill never visits it.
        if (!tpl || !grid.HasCells())
            continue;
        TYPED_BINDING binding;
        binding.name = grid.name;
        binding.instance = GetTemplateInstance(tpl->tpl.CStr(), tpl->tpl.CStr());
        if (m3dOBJECT* root = binding.instance ? binding.instance->GetRootObject() : nullptr) {
            // The root's own node is hidden and its children serve as the placeable objects;
            // children already hidden are left out.
            root->hideFlags |= m3dHIDE_NODE;
            m3dOBJECT* child = root->firstChild;
            while (child) {
                if (!(child->hideFlags & m3dHIDE_NODE))
                    binding.objects.push_back(child);
                child = child->nextSibling;
                // The sibling list may be circular, so the walk ends on returning to the first
                // child as well as on null.
                if (child == root->firstChild)
                    break;
            }
        }
        if (tpl->IsStripTemplate()) {
            // A renderer already made for this template name is reused, so each strip template has
            // one. A new renderer that turns out invalid is dropped, and the binding falls back to
            // placing objects.
            for (const auto& renderer : m_strips)
                if (renderer->Template().name == tpl->name)
                    binding.strips = renderer.get();
            if (!binding.strips) {
                auto renderer = std::make_unique<wfxSTRIP_RENDERER>(*tpl);
                renderer->Init();
                if (renderer->IsValid()) {
                    // The raw pointer stays good after the move below, which hands over ownership
                    // without relocating the renderer.
                    binding.strips = renderer.get();
                    m_strips.push_back(std::move(renderer));
                }
            }
        }
        m_typed.push_back(std::move(binding));
    }
}

// Returns true if at least one binding had its grid, template and objects, whether or not anything
// ended up placed.
bool wfxRAIN::FillTypedGrids(const m3dV& camera, const m3dV& forward)
{
    const wfxRAIN_DESC* desc = GetRainDesc();
    bool active = false;
    for (TYPED_BINDING& binding : m_typed) {
        wfxTYPE_GRID* grid = m_grid.FindTypeGrid(binding.name.CStr());
        const wfxSPLASH_TPL* tpl = desc ? desc->FindTemplate(binding.name.CStr()) : nullptr;
        if (!grid || !tpl || binding.objects.empty())
            continue;
        active = true;
        if (binding.strips) {
            wfxFillStrips(*grid, *tpl, *binding.strips, camera, forward);
            continue;
        }
        for (TEMPLATE_INSTANCE& held : m_instances)
            if (held.instance == binding.instance)
                held.placed = wfxFillTypeObjects(*grid, *tpl, binding.objects, held.placed, camera, forward);
    }
    return active;
}

void wfxRAIN::Update()
{
    entENTITY::Update();
    bool active = false;
    const m3dCAMERA* camera = gsGetCamera(0);
    if (camera && m_grid.SplashHeader().nx > 0 && !m_splashPool.empty())
        active = UpdateGroundSplashes(camera->GetPosition(), camera->GetDirection()) != 0;
    // Has to be cleared before FillTypedGrids, which continues from these counts.
    for (TEMPLATE_INSTANCE& held : m_instances)
        held.placed = 0;
    // Every renderer is opened and closed each update, even with no camera or nothing to fill, so
    // BeginWrite and EndWrite stay paired.
    for (const auto& renderer : m_strips)
        renderer->BeginWrite();
    if (camera && FillTypedGrids(camera->GetPosition(), camera->GetDirection()))
        active = true;
    for (const auto& renderer : m_strips)
        renderer->EndWrite();
    for (TEMPLATE_INSTANCE& held : m_instances) {
        // One active flag serves all instances: if either the ground splashes or a typed grid were
        // active, flag 1 is lowered on every instance, unless the entity is hidden.
        if ((GetEntityFlags() & entFLAG_HIDDEN) || !active)
            held.instance->SetFlagsOn(1);
        else
            held.instance->SetFlagsOff(1);
        held.instance->SetDirty(0x200000u);
    }
}

void wfxRAIN::OnRender(const wfxRAIN_VIEW& view, float /*frameTime*/)
{
    // Stored before the hidden test, so the time used for splash placement keeps advancing while
    // the rain is hidden.
    m_renderTime = gsFRAME_STATE::GetGameTime();
    if (GetEntityFlags() & entFLAG_HIDDEN)
        return;
    // Strips are left out of a distortion view; the curtains are handed every view.
    if (!view.distortion)
        for (const auto& renderer : m_strips)
            renderer->Draw(view.driver, gsFRAME_STATE::GetGameTime());
    if (m_grid.HasRows())
        DrawCurtains(view);
}

wfxRAIN* wfxGetLevelRain() { return gLevelRain; }

void wfxRainRenderView(const wfxRAIN_VIEW& view, float frameTime)
{
    if (gLevelRain)
        gLevelRain->OnRender(view, frameTime);
}

bool rainRegister()
{
    // Without the entity classes there is nothing to register under.
    BRAND_KIND* brand = iaGetActorBrand();
    // Having no entity classes counts as success, so a program without them does not see a failed
    // registration.
    if (!brand || !brand->FindDesc("entity"))
        return true;
    // An existing kind is left alone, which makes repeated calls harmless. The lookup at the end
    // reports whether the kind is really there.
    if (!brand->FindDesc("wfx_rain"))
        BrandRegisterKindClass(brand, "wfx_rain", "entity", &BrandCreateDesc<wfxRAIN_DESC>,
                               &BrandCopyDesc<wfxRAIN_DESC>, &iaCreateActorObject<wfxRAIN>, entity::ClassMask(),
                               &iactor::ClassMask());
    return brand->FindDesc("wfx_rain") != nullptr;
}
