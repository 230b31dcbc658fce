// The grass entity's life: the singleton, the level's build and release,
// the requests and the classes' registration. Its frames are
// grs_entity_fade.cpp.
#include "engine/env/grass/grs_entity.h"

#include <algorithm>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_data.h"
#include "engine/env/grass/grs_block.h"
#include "engine/env/grass/grs_draw.h"
#include "engine/env/grass/grs_generate.h"
#include "engine/env/grass/grs_level.h"
#include "engine/env/grass/grs_types.h"
#include "engine/env/services/grs_system.h"
#include "engine/env/vis_system.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/pass/vid_pass_grass.h"
#include "engine/ps/ps_section.h"
#include "engine/render/gsr_services.h"

namespace {

// The one live entity: set by Init, cleared by Term or the destructor. The free functions below do
// nothing or return null while it is null.
grsGRASS* gGrass = nullptr;

// The render state entries: one per value of the five bytes.
vidPASS_GRASS_PARAMS gRenderStates[32];
// Set once the table has been filled on the first grsFindRenderState call.
bool gRenderStatesMade = false;

// Packs the five switches into an index from 0 to 31. The bits must match those grsFindRenderState
// fills the table by: wind and double-sided give 2 + 8 = 10.
int32_t StateIndex(const vidPASS_GRASS_PARAMS& p)
{
    return (p.isAffectedByGravity ? 1 : 0) | (p.isAffectedByWind ? 2 : 0) | (p.isVolume ? 4 : 0) |
           (p.isDoubleSided ? 8 : 0) | (p.isApplySSAO ? 16 : 0);
}

// Compares an entry with a bare pointer, for the binary search in FindBatch. Its order must be
// that of the sort in AdoptBatches.
bool LessObject(const grsOBJECT_ENTRY& a, const m3dOBJECT* b) { return a.object < b; }

// The scene's grass areas and their subtrees hidden: the batches draw them.
void HideSubtree(m3dOBJECT* node)
{
    // The iterator is advanced before its first use, so the node itself is hidden separately.
    node->hideFlags |= m3dHIDE_NODE;
    for (m3dOBJECT_ITER it(node); it.Next(), it.Current();)
        it.Current()->hideFlags |= m3dHIDE_NODE;
}

void HideGrassAreas(m3dOBJECT* root)
{
    if (grsIsGrassArea(root)) {
        HideSubtree(root);
        return;
    }
    for (m3dOBJECT_ITER it(root); it.Next(), it.Current();)
        if (grsIsGrassArea(it.Current())) {
            HideSubtree(it.Current());
            // HideSubtree has already dealt with everything below this node.
            it.skipChildren = true;
        }
}

// The render object of a batch: a copy of its mesh's object, else an empty
// node, hidden until the batch turns active.
m3dOBJECT* MakeRenderObject(const grsBATCH& batch, int32_t index)
{
    const grsTYPE_TABLE& table = grsGetTypeTable();
    // A type without a level mesh gives null here, and the batch then gets an empty node. The
    // batch thus has an object to register and look up in either case.
    const grsMESH* mesh = batch.type < table.levelMeshes.Count() ? table.levelMeshes[batch.type] : nullptr;
    m3dOBJECT* object = mesh && mesh->object ? mesh->object->Clone(false) : nullptr;
    if (!object)
        object = m3dOBJECT::Create();
    // Detaches the copy from any scene instance. The batch owns the object, and ReleaseBatches
    // deletes it.
    object->instance = nullptr;
    object->SetName(dsStrFormat("grs_%d", index).CStr());
    object->hideFlags |= m3dHIDE_NODE;
    return object;
}

// These three are the frame's entry points into the grass; grassRegister installs them in the
// renderer's services.
void GrassAfterVisibility(objSCENE*) { grsUpdateActive(); }
void GrassBeforeDrawing() { grsFrameCallback(); }
void GrassDrawOpaque(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view)
{
    grsDrawView(driver, camera, view);
}

// The description of a class copied from its parent: the grass part from
// a grass description, the entity part from a plain entity's.
void CopyGrassDesc(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<grsGRASS_DESC*>(destination);
    if (!to || to == source)
        return;
    // A grass source hands over its version and LOD values as well. From a plain entity only the
    // base part is assigned, so the target keeps its own grass values.
    if (const auto* from = dynamic_cast<const grsGRASS_DESC*>(source))
        *to = *from;
    else if (const auto* base = dynamic_cast<const entity*>(source))
        static_cast<entity&>(*to) = *base;
}

}   // namespace

// --- the description ----------------------------------------------------------------------

grsGRASS_DESC::grsGRASS_DESC() { SetPriority(grsGRASS_PRIORITY); }

grsGRASS_DESC::~grsGRASS_DESC() = default;

bool grsGRASS_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    // Runs after the base class has parsed, so a section without its own priority ends with the
    // grass one whatever the base left there.
    if (!section.HasKey("priority"))
        SetPriority(grsGRASS_PRIORITY);
    // The current value is the default, so a key that is absent keeps what was copied from the
    // parent class. The LOD keys below work alike.
    m_version = section.GetIntDef("grsVersion", m_version);
    psSECTION lod;
    if (section.ReadSection("lod", lod) && !lod.IsNull()) {
        m_lodMul = lod.GetFloatDef("mul", m_lodMul);
        m_lodAdd = lod.GetFloatDef("add", m_lodAdd);
        m_lodPow = lod.GetFloatDef("pow", m_lodPow);
    }
    return true;
}

// --- the entity -----------------------------------------------------------------------------

grsGRASS::grsGRASS() = default;

grsGRASS::~grsGRASS()
{
    // Must precede the clearing of gGrass, because ReleaseBatches clears the system's patches only
    // while this entity is the current one.
    ReleaseBatches();
    // An entity refused by Init is not the current one and must leave the other's pointer alone.
    if (gGrass == this)
        gGrass = nullptr;
}

grsGRASS* grsGetGrass() { return gGrass; }

bool grsGRASS::Init(intptr_t data)
{
    // Refuses a second grass entity, while the current one may be initialised again.
    if (gGrass && gGrass != this)
        return false;
    if (!entENTITY::Init(data))
        return false;
    m_loaded = false;
    gGrass = this;
    return true;
}

void grsGRASS::Term()
{
    // Also leaves the destructor nothing to release later, since the lists are empty after this.
    ReleaseBatches();
    if (gGrass == this) {
        grsSYSTEM::ClearPatches();
        gGrass = nullptr;
    }
    entENTITY::Term();
}

bool grsGRASS::LevelStart()
{
    const bool started = entENTITY::LevelStart();
    m_forceAll = true;
    // A restart of the same level stops here: the kept batches still refer to the type table, so
    // its counts must stay.
    if (apTestState2(APP_SAME_LEVEL))
        return started;
    grsTYPE_TABLE& table = grsGetTypeTable();
    // Level indices are dealt from usedTypes upwards when a block is read, so a new level has to
    // start from zero.
    table.usedTypes = 0;
    table.usedMeshes = 0;
    if (objINSTANCE* instance = GetInstance()) {
        instance->SetName("Grass");
        instance->Hide();
    }
    return started;
}

int grsGRASS::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    // The grass is built on this message rather than in LevelStart, and before the base class
    // handles it.
    if (id == iaMSG_LEVEL_AFTER_START)
        Build();
    return entENTITY::DefaultMessage(id, data, sender);
}

// Prepares the batches for a new level, then registers the render objects with the visibility
// domains in every case, because LevelEnd unregisters them even when the grass is kept.
void grsGRASS::Build()
{
    const objSCENE* scene = objGetScene();
    // Skipped only when the same level restarts with its grass still built; cuts made earlier
    // therefore survive.
    if (!(apTestState2(APP_SAME_LEVEL) && m_built)) {
        if (scene && scene->staticRoot && !m_loaded) {
            const auto* desc = dynamic_cast<const grsGRASS_DESC*>(GetClassDesc());
            grsBATCH_LIST batches;
            // Assigned before AdoptBatches, which reads m_loaded to decide whether the instances
            // are to be streamed from the open block.
            m_loaded = grsPrepareLevelGrass(batches, desc ? desc->GetVersion() : grsDEFAULT_VERSION);
            AdoptBatches(std::move(batches));
            // Done after the batches are prepared, so the source objects are not hidden until
            // then.
            HideGrassAreas(scene->staticRoot);
        }
    }
    // The block read (or left from a reload) is not needed any more: the
    // streams hold the instances.
    grsReleaseBlock();
    m_built = true;
    m_roundRobin = 0;
    // One bit for each of 256 domains, in eight words of 32. Domain 70, for example, is bit 6 of
    // word 2. A batch is registered once for every bit set.
    for (grsBATCH& batch : m_batches)
        for (int32_t j = 0; j < 256; ++j)
            if (batch.domainMask[j / 32] & (1u << (j % 32)))
                visRegisterObject(batch.renderObject, j);
}

void grsGRASS::AdoptBatches(grsBATCH_LIST&& batches)
{
    // The old batches own render objects that the visibility system may know, so they are released
    // before the list is overwritten. This also empties the object map, which is only appended to
    // below.
    ReleaseBatches();
    m_batches = std::move(batches);
    const auto* desc = dynamic_cast<const grsGRASS_DESC*>(GetClassDesc());
    const bool streamFromBlock = m_loaded;
    m_constants.Clear();
    // Constants and boxes run parallel to m_batches: index i means the same batch in all three.
    m_constants.Resize(m_batches.Count());
    m_boxes.Clear();
    m_boxes.Reserve(m_batches.Count());
    for (int32_t i = 0; i < m_batches.Count(); ++i) {
        grsBATCH& batch = m_batches[i];
        // The coarse sphere: centre at the rectangle's far corner at mid
        // height, through the near corner at the bottom.
        const m3dV centre = {batch.origin[0] + batch.edgeA[0] + batch.edgeB[0], (batch.minY + batch.maxY) * 0.5f,
                             batch.origin[1] + batch.edgeA[1] + batch.edgeB[1]};
        const m3dV corner = {batch.origin[0], batch.minY, batch.origin[1]};
        batch.sphere[0] = centre.x;
        batch.sphere[1] = centre.y;
        batch.sphere[2] = centre.z;
        batch.sphere[3] = (centre - corner).Length();
        // 0, 1, 1 counts as not set, so such a batch takes the class description's LOD values. Any
        // other combination is the batch's own and stays.
        if (desc && batch.lodMul == 0.0f && batch.lodAdd == 1.0f && batch.lodPow == 1.0f) {
            batch.lodMul = desc->GetLodMul();
            batch.lodAdd = desc->GetLodAdd();
            batch.lodPow = desc->GetLodPow();
        }
        // Only for batches read from the block. Generated ones already hold their packed
        // instances.
        if (streamFromBlock && batch.streamOffset >= 0 && batch.packed.Count() == 0) {
            // The stream needs room for all its records beforehand. If reading fails, the
            // half-filled stream is dropped and the batch stays in place, but is not drawn.
            batch.packed.Resize(batch.count);
            if (!grsStreamInstances(batch, batch.packed.Data(), batch.count))
                batch.packed.Clear();
        }
        m_boxes.Push(grsBatchBox(batch));
        batch.flags &= uint8_t(~grsBATCH_FADED);
        // Batches start outside the active list, whatever links they arrived with.
        batch.link = grsLINK{};
        batch.renderObject = MakeRenderObject(batch, i);
        vidPASS_GRASS_PARAMS state;
        state.isAffectedByGravity = 0;
        state.isAffectedByWind = (batch.flags & grsBATCH_WIND) ? 1 : 0;
        state.isVolume = (batch.flags & grsBATCH_VOLUME) ? 1 : 0;
        state.isDoubleSided = (batch.flags & grsBATCH_DOUBLE_SIDED) ? 1 : 0;
        state.isApplySSAO = (batch.flags & grsBATCH_SSAO) ? 1 : 0;
        // Gravity starts off for every batch. Wind starts from the batch's flag and is later
        // switched by distance in ApplyRequests.
        batch.renderState = grsFindRenderState(state);
        grsCONSTANT_BLOCK& block = m_constants[i];
        // Fade start and fade length: a fade from 40 to 60 is stored as 40 and 20.
        const float r0[4] = {batch.fadeStart, batch.fadeEnd - batch.fadeStart, 0.0f, 0.0f};
        const float r1[4] = {float(batch.quantMin[0]), float(batch.quantMin[1]), float(batch.quantMin[2]), 0.0f};
        const float r2[4] = {float(batch.quantMax[0]), float(batch.quantMax[1]), float(batch.quantMax[2]), 0.0f};
        std::copy(r0, r0 + 4, block.rows[0]);
        std::copy(r1, r1 + 4, block.rows[1]);
        std::copy(r2, r2 + 4, block.rows[2]);
        block.frameStamp = -1;
        block.count = grsFIXED_CONSTANT_ROWS;
        // Stores the index, not a pointer, since the batch is reached through m_batches.
        m_objectMap.Push(grsOBJECT_ENTRY{batch.renderObject, i});
    }
    // The draws' vertex lists, one per mesh of the level's types.
    const grsTYPE_TABLE& table = grsGetTypeTable();
    m_drawMeshes.Clear();
    // Indexed by batch type, like levelMeshes. A missing mesh leaves an empty entry, which
    // grsDrawView skips.
    m_drawMeshes.Resize(table.levelMeshes.Count());
    for (int32_t t = 0; t < table.levelMeshes.Count(); ++t)
        if (const grsMESH* mesh = table.levelMeshes[t])
            grsBuildDrawMesh(mesh->object, m_drawMeshes[t]);
    // FindBatch searches by halving, so the map must be sorted once all entries are in and not
    // appended to afterwards.
    std::sort(m_objectMap.begin(), m_objectMap.end(),
              [](const grsOBJECT_ENTRY& a, const grsOBJECT_ENTRY& b) { return a.object < b.object; });
    for (int32_t i = 0; i < m_batches.Count(); ++i)
        RefreshConstants(i);
    m_built = true;
    m_forceAll = true;
    m_roundRobin = 0;
    m_reportPending = true;
}

void grsGRASS::LevelEnd()
{
    entENTITY::LevelEnd();
    // The active list is emptied while the batches still exist, because its head and links are
    // indices into m_batches. Each call must move the head, or the loop would not end.
    while (m_activeHead >= 0)
        UnlinkActive(m_activeHead);
    m_requests.Clear();
    m_requests.ShrinkToFit();
    if (apTestState2(APP_SAME_LEVEL)) {
        // The grass and its cuts stay for the same level: only the
        // visibility domains forget the render objects (they register again
        // at the build).
        SetEntityFlags(4);
        UnregisterObjects();
        return;
    }
    ClearEntityFlags(4);
    m_built = false;
    m_loaded = false;
    // A real level end drops everything, and with m_built and m_loaded cleared the next Build
    // prepares batches anew.
    ReleaseBatches();
    grsResetLevel();
}

void grsGRASS::UnregisterObjects()
{
    // Without a visibility system there is nothing to forget.
    if (visSYSTEM* visibility = visFindSystem())
        for (const grsBATCH& batch : m_batches)
            if (batch.renderObject)
                visibility->UnregisterObject(batch.renderObject);
}

void grsGRASS::ReleaseBatches()
{
    while (m_activeHead >= 0)
        UnlinkActive(m_activeHead);
    // Must come before the deletes, or the visibility domains would keep pointers to freed
    // objects.
    UnregisterObjects();
    if (gGrass == this)
        grsSYSTEM::ClearPatches();
    for (grsBATCH& batch : m_batches) {
        delete batch.renderObject;
        batch.renderObject = nullptr;
    }
    m_batches.Clear();
    m_objectMap.Clear();
    m_constants.Clear();
    m_boxes.Clear();
    m_drawMeshes.Clear();
    m_drawLists[0].Clear();
    m_drawLists[1].Clear();
}

// The pointer leads into m_batches and holds only until the batches are released or replaced.
const grsBATCH* grsGRASS::GetBatchOf(const m3dOBJECT* object) const
{
    const int32_t index = FindBatch(object);
    return index < 0 ? nullptr : &m_batches[index];
}

const grsDRAW_MESH* grsGRASS::GetDrawMesh(int32_t type) const
{
    return type >= 0 && type < m_drawMeshes.Count() ? &m_drawMeshes[type] : nullptr;
}

int32_t grsGRASS::FindBatch(const m3dOBJECT* object) const
{
    // The search gives the first entry not below the object, which may be a different one, so the
    // match is checked. An unknown object gives -1.
    const grsOBJECT_ENTRY* at = std::lower_bound(m_objectMap.begin(), m_objectMap.end(), object, LessObject);
    return at != m_objectMap.end() && at->object == object ? at->batch : -1;
}

// --- requests ----------------------------------------------------------------------------------

void grsGRASS::ApplyRequests()
{
    // Applied in the order queued: a cut followed by a restore leaves the grass standing, while a
    // restore followed by a cut leaves the hole.
    for (const grsREQUEST& request : m_requests)
        ApplyRequest(request);
    m_requests.Clear();
    m_requests.ShrinkToFit();
    // The wind state: on while a camera is within the falloff's reach.
    for (int32_t i = m_activeHead; i >= 0; i = m_batches[i].link.next) {
        grsBATCH& batch = m_batches[i];
        // With anim[3] at 10 and anim[4] at 5, wind is on up to a distance of 15 and off beyond
        // it. Batches without the wind flag are not touched.
        if (batch.flags & grsBATCH_WIND)
            SwitchRenderState(batch, 1, batch.anim[3] + batch.anim[4] >= batch.distance);
    }
    m_previousClock = m_clock;
}

void grsGRASS::ApplyRequest(const grsREQUEST& request)
{
    // A restore ignores the position and radius and visits all batches, active or not.
    if (request.restore) {
        for (grsBATCH& batch : m_batches) {
            bool changed = false;
            for (grsPACKED_INSTANCE& instance : batch.packed)
                if (!(instance.state & grsSTATE_VISIBLE)) {
                    instance.state |= grsSTATE_VISIBLE;
                    changed = true;
                }
            // Flags are cleared only on a batch whose instances really changed, so the others keep
            // theirs.
            if (changed && batch.renderObject)
                batch.renderObject->stateFlags &= uint16_t(~0x600u);
        }
        return;
    }
    const m3dV centre = {request.x, request.y, request.z};
    // Compared with squared lengths, which saves a root per instance. With a radius of 2 the limit
    // is 4: an instance 1.5 away (2.25) is cut, one exactly 2 away stays.
    const float radiusSq = request.radius * request.radius;
    const auto cut = [&](grsBATCH& batch) {
        // The oriented box within the radius of the point.
        if (grsBoxDistance(grsBatchBox(batch), centre, request.radius) > request.radius)
            return;
        bool changed = false;
        for (grsPACKED_INSTANCE& instance : batch.packed)
            if ((instance.state & grsSTATE_VISIBLE) &&
                (batch.Dequantise(instance.position) - centre).LengthSq() < radiusSq) {
                // The instance stays in the stream with its bit cleared. Count and order do not
                // change, and a restore can bring it back.
                instance.state &= uint8_t(~grsSTATE_VISIBLE);
                changed = true;
            }
        if (changed && batch.renderObject)
            batch.renderObject->stateFlags &= uint16_t(~0x600u);
    };
    // Without the all flag only batches in the active list are cut; grass in inactive ones stays
    // even within the radius.
    if (request.all)
        for (grsBATCH& batch : m_batches)
            cut(batch);
    else
        for (int32_t i = m_activeHead; i >= 0; i = m_batches[i].link.next)
            cut(m_batches[i]);
}

void grsGRASS::SwitchRenderState(grsBATCH& batch, int32_t byte, bool on)
{
    // Works on a copy, as the table's entries are shared: changing one in place would switch every
    // batch that points to it.
    vidPASS_GRASS_PARAMS state = batch.renderState ? *batch.renderState : vidPASS_GRASS_PARAMS{};
    // Byte 0 selects gravity; any other value selects wind.
    uint8_t& slot = byte == 0 ? state.isAffectedByGravity : state.isAffectedByWind;
    // No change keeps the same entry and leaves the render object's flags alone.
    if ((slot != 0) == on)
        return;
    slot = on ? 1 : 0;
    batch.renderState = grsFindRenderState(state);
    if (batch.renderObject)
        batch.renderObject->stateFlags &= uint16_t(~0x100u);
}

// Only queues the cut. The instances change when ApplyRequests next runs, and without a grass
// entity the call is dropped.
void grsCutGrass(float x, float y, float z, float radius, bool all)
{
    if (gGrass)
        gGrass->QueueRequest(grsREQUEST{x, y, z, radius, all, false});
}

void grsRestoreGrass()
{
    if (gGrass) {
        // The remaining fields keep their defaults, since a restore does not read them.
        grsREQUEST request;
        request.restore = true;
        gGrass->QueueRequest(request);
    }
}

// Equal values give the same pointer, which stays valid for the whole run because the table is
// static. The table is filled on first use.
const vidPASS_GRASS_PARAMS* grsFindRenderState(const vidPASS_GRASS_PARAMS& value)
{
    if (!gRenderStatesMade) {
        for (int32_t i = 0; i < 32; ++i) {
            // The reverse of StateIndex: entry 10 (2 + 8) has wind and double-sided set.
            vidPASS_GRASS_PARAMS& p = gRenderStates[i];
            p.isAffectedByGravity = (i & 1) ? 1 : 0;
            p.isAffectedByWind = (i & 2) ? 1 : 0;
            p.isVolume = (i & 4) ? 1 : 0;
            p.isDoubleSided = (i & 8) ? 1 : 0;
            p.isApplySSAO = (i & 16) ? 1 : 0;
        }
        gRenderStatesMade = true;
    }
    return &gRenderStates[StateIndex(value)];
}

// --- registration ---------------------------------------------------------------------------------

bool grsRegisterGrassClass()
{
    // The class derives from "entity", so that one must be registered first.
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("entity"))
        return false;
    if (!brand->FindDesc(grsGRASS_CLASS))
        BrandRegisterKindClass(brand, grsGRASS_CLASS, "entity", &BrandCreateDesc<grsGRASS_DESC>, &CopyGrassDesc,
                               &iaCreateActorObject<grsGRASS>, entity::ClassMask(), &iactor::ClassMask());
    // Looked up again, so the answer is true both for a new registration and for one made earlier.
    return brand->FindDesc(grsGRASS_CLASS) != nullptr;
}

bool grassRegister()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("entity"))
        return false;
    if (!brand->FindDesc("dro_grass") && !grsRegisterGrassClass())
        return false;
    if (!brand->FindDesc(grsGRASS_ANIM_CLASS))
        BrandRegisterKindClass(brand, grsGRASS_ANIM_CLASS, "entity", &BrandCreateDesc<entity>, &BrandCopyDesc<entity>,
                               &iaCreateActorObject<entENTITY>, entity::ClassMask(), &iactor::ClassMask());
    // The table is emptied before the loads below fill it for this run.
    grsClearTypeTable();
    grsLoadTextureList();
    grsLoadTypes();
    // Read, changed and set back, so services installed by others are kept.
    gsrSERVICES services = gsrGetServices();
    services.afterVisibility = &GrassAfterVisibility;
    services.beforeDrawing = &GrassBeforeDrawing;
    services.drawOpaque = &GrassDrawOpaque;
    gsrSetServices(services);
    // The callback answers whether a grass entity took the request, not whether any grass was cut.
    grsSYSTEM::SetCut([](float x, float y, float z, float radius, bool all) {
        if (!grsGetGrass())
            return false;
        grsCutGrass(x, y, z, radius, all);
        return true;
    });
    return brand->FindDesc(grsGRASS_ANIM_CLASS) != nullptr;
}
