// The entity operations behind the script methods (ent_entity.h,
// ent_script.h).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_follow.h"
#include "engine/actor/ent_script.h"
#include "engine/actor/ent_sync_hooks.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/draw/vid_mtl_switch.h"
#include "engine/ds/ds_strid.h"
#include "engine/level/gs_level_object_prep.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light_sample.h"
#include "engine/obj/obj_phys_bodies.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_stand_in.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// Instance flag set while the entity is hidden.
constexpr uint32_t kInstEntityHidden = 0x1;
// Instance flag that, with the actor's flag 0x4, makes the instance
// unusable to the counter methods.
constexpr uint32_t kInstUnusable = 0x1000000;
constexpr uint32_t kActorUnusable = 0x4;
// Objects that keep their colour.
constexpr uint32_t kObjNoColor = 0x800;
// SetOrientationByNormal refuses larger components.
constexpr float kNormalMax = 4000000.0f;
constexpr float kEpsilon = 1e-6f;

const m3dV kWorldUp{0.0f, 1.0f, 0.0f};
const m3dV kWorldForward{0.0f, 0.0f, 1.0f};

// The object is changed and each ancestor has a changed child. An object
// that already had a changed child keeps that mark, so that the saved
// state still reaches the child.
void MarkChanged(m3dOBJECT* object)
{
    object->flags |= entOBJ_CHANGED;
    if (object->parent)
        m3dOBJECT::MarkNeededUp(entOBJ_CHILD_CHANGED, object->parent);
}

bool Near(float a, float b) { return std::fabs(a - b) < kEpsilon; }

// The orthonormal placement at position looking along direction
// (normalised): up is the world up with its part along the direction
// removed, the nearest to world up at right angles to it; a direction along
// world up takes the world z axis as reference instead.
m3dMATR LookMatrix(const m3dV& position, m3dV direction)
{
    direction.NormalizeOrUp();
    m3dV up = kWorldUp - direction * m3dV::Dot(direction, kWorldUp);
    if (!up.Normalize()) {
        up = kWorldForward - direction * m3dV::Dot(direction, kWorldForward);
        up.Normalize();
    }
    m3dMATR matrix;
    matrix.SetLookDir(position, direction, up);
    return matrix;
}

// Offered to the properties; the instance takes it when none does.
void PlaceInstance(entENTITY& entity, const m3dMATR& matrix)
{
    propCONTAINER* container = entity.GetContainer();
    if (container && container->OnSetMatrix(matrix))
        return;
    if (objINSTANCE* instance = entity.GetInstance())
        instance->SetMatrix(matrix, 0);
}

// The instance's objects with geometry, in pre-order.
template <class VISIT>
void ForEachGeometryObject(objINSTANCE* instance, VISIT visit)
{
    if (!instance)
        return;
    m3dOBJECT::Walk(instance->GetRootObject(), [&](m3dOBJECT* object) {
        if (object->geom)
            visit(object);
        return true;
    });
}

// The SetMaterial target: the object with geometry of that name (letter
// case counts), or the root for an empty name.
m3dOBJECT* MaterialTarget(objINSTANCE* instance, const char* objectName)
{
    if (!instance)
        return nullptr;
    if (!objectName || !*objectName)
        return instance->GetRootObject();
    return m3dOBJECT::FindIf(instance->GetRootObject(),
                             [&](m3dOBJECT* o) { return o->geom && std::strcmp(o->GetName(), objectName) == 0; });
}

}   // namespace

// --- visibility -------------------------------------------------------------------------------

void entENTITY::Hide()
{
    if (m_entityFlags & entFLAG_HIDDEN)
        return;
    if (entity* desc = GetDesc()) {
        const int32_t start = desc->StateBitStart();
        if (GetStateBits().Test(start)) {
            m_entityFlags |= entFLAG_HIDE_CLEARED_START;
            GetStateBits().Clear(start);
        }
        GetStateBits().Clear(desc->StateBitShow());
        GetStateBits().Set(desc->StateBitHide());
    }
    if (m_instance)
        m_instance->SetFlagsOn(kInstEntityHidden);
    if (m_effects) {
        m_effects->PauseAll();
        m_effects->HideAll();
    }
    const entity* desc = GetDesc();
    if (!desc || !desc->HasFlag(iaDESC_SND_PLAY_HIDDEN))
        GetSoundList().Pause(sndPAUSE_ALL);
    m_entityFlags |= entFLAG_HIDDEN;
    if (propCONTAINER* container = GetContainer())
        container->OnHide();
}

void entENTITY::Show()
{
    if (!(m_entityFlags & entFLAG_HIDDEN))
        return;
    entity* desc = GetDesc();
    if (m_entityFlags & entFLAG_HIDE_CLEARED_START) {
        m_entityFlags &= ~entFLAG_HIDE_CLEARED_START;
        if (desc)
            GetStateBits().Set(desc->StateBitStart());
    }
    if (desc) {
        GetStateBits().Clear(desc->StateBitHide());
        GetStateBits().Set(desc->StateBitShow());
    }
    if (m_instance) {
        m_instance->SetFlagsOff(kInstEntityHidden);
        if (IsFollowing())
            m_instance->SetDirty(objDIRTY_MATRIX);
    }
    m_entityFlags &= ~entFLAG_HIDDEN;
    if (m_effects) {
        m_effects->UnpauseAll();
        m_effects->ShowAll();
    }
    GetSoundList().Resume();
    if (propCONTAINER* container = GetContainer())
        container->OnShow();
}

namespace {

// The instance flag that hides an instance from one camera's views; 0 for
// a camera without one.
uint32_t EntCameraHiddenFlag(int32_t camera)
{
    return camera == 0 ? objINST2_HIDDEN_CAMERA0 : camera == 1 ? objINST2_HIDDEN_CAMERA1 : 0u;
}

}   // namespace

void entENTITY::HideFromCamera(int32_t camera)
{
    if (m_instance && EntCameraHiddenFlag(camera))
        m_instance->SetFlags2On(EntCameraHiddenFlag(camera));
    if (propCONTAINER* container = GetContainer())
        container->OnHideFromCamera(camera);
}

void entENTITY::ShowToCamera(int32_t camera)
{
    if (m_instance && EntCameraHiddenFlag(camera))
        m_instance->SetFlags2Off(EntCameraHiddenFlag(camera));
    if (propCONTAINER* container = GetContainer())
        container->OnShowToCamera(camera);
}

void entENTITY::HideObj(const char* objectName)
{
    if (!HasUsableInstance())
        return;
    m3dOBJECT* object = m3dOBJECT::FindByName(m_instance->GetRootObject(), objectName);
    if (!object)
        return;
    object->hideFlags |= entOBJ_HIDDEN_COLLISION;
    object->stateFlags |= entOBJ_HIDDEN_RENDER;
    MarkChanged(object);
}

void entENTITY::ShowObj(const char* objectName)
{
    if (!HasUsableInstance())
        return;
    m3dOBJECT* object = m3dOBJECT::FindByName(m_instance->GetRootObject(), objectName);
    if (!object)
        return;
    object->hideFlags &= ~entOBJ_HIDDEN_COLLISION;
    object->stateFlags &= ~entOBJ_HIDDEN_RENDER;
    MarkChanged(object);
}

void entENTITY::Shootable(bool on)
{
    m_entityFlags = on ? (m_entityFlags | entFLAG_SHOOTABLE) : (m_entityFlags & ~entFLAG_SHOOTABLE);
}

void entENTITY::Aimable(bool on)
{
    m_entityFlags = on ? (m_entityFlags | entFLAG_AIMABLE) : (m_entityFlags & ~entFLAG_AIMABLE);
}

void entENTITY::EnableDomEvent(bool on)
{
    m_entityFlags = on ? (m_entityFlags | entFLAG_DOMAIN_EVENTS) : (m_entityFlags & ~entFLAG_DOMAIN_EVENTS);
}

// --- transport --------------------------------------------------------------------------------

void entENTITY::Transport(const char* name, bool useOrient)
{
    if (!m_instance || !name)
        return;
    gsOBJ_PATH path;
    m3dMATR matrix;
    physINSTANCE_BODIES* bodies = objGetPhysBodies();
    if (bodies && bodies->HasBody(m_instance)) {
        if (path.SetByPath(name) && path.GetMatrix(matrix))
            bodies->Teleport(m_instance, matrix);
        return;
    }
    if (useOrient) {
        if (!path.SetByPath(name) || !path.GetMatrix(matrix))
            return;
    } else {
        const objSCENE* scene = objGetScene();
        objINSTANCE* target = scene ? scene->FindInstance(name) : nullptr;
        if (!target)
            return;
        m3dV position;
        m3dV forward;
        target->GetPos(position);
        target->GetDir(forward);
        matrix = LookMatrix(position, forward);
    }
    PlaceInstance(*this, matrix);
}

void entENTITY::TransportPosDir(const m3dV& position, const m3dV& direction)
{
    PlaceInstance(*this, LookMatrix(position, direction));
}

void entENTITY::GetPosDir(m3dV& position, m3dV& direction)
{
    position = {0.0f, 0.0f, 0.0f};
    direction = {0.0f, 0.0f, 0.0f};
    if (m_instance) {
        m_instance->GetPos(position);
        m_instance->GetDir(direction);
    }
}

void entENTITY::TransportToEntity(entENTITY* target, const char* objectName, bool useOrient)
{
    objINSTANCE* targetInstance = target ? target->GetInstance() : nullptr;
    if (!m_instance || !targetInstance)
        return;
    gsOBJ_PATH path;
    if (objectName && *objectName) {
        if (!path.SetByNodeName(targetInstance, objectName))
            return;
    } else if (!path.SetByNodeName(targetInstance, "ROOT")) {
        path.SetObject(targetInstance);
    }
    m3dMATR world;
    if (!path.GetMatrix(world))
        return;
    world.RemoveScale();
    physINSTANCE_BODIES* bodies = objGetPhysBodies();
    if (bodies && bodies->HasBody(m_instance)) {
        bodies->Teleport(m_instance, world);
        return;
    }
    if (!useOrient) {
        const m3dV position{world.m[3][0], world.m[3][1], world.m[3][2]};
        const m3dV forward{world.m[2][0], world.m[2][1], world.m[2][2]};
        world = LookMatrix(position, forward);
    }
    PlaceInstance(*this, world);
}

void entENTITY::SetOrientationByNormal(float x, float y, float z)
{
    if (!m_instance)
        return;
    const float components[3] = {x, y, z};
    bool allSmall = true;
    for (float c : components) {
        if (!std::isfinite(c) || std::fabs(c) > kNormalMax)
            return;
        if (std::fabs(c) >= kEpsilon)
            allSmall = false;
    }
    if (allSmall)
        return;
    m3dV normal{x, y, z};
    normal.Normalize();
    m3dMATR matrix;
    m_instance->GetMatrix(matrix);
    m3dV side{matrix.m[0][0], matrix.m[0][1], matrix.m[0][2]};
    // A side axis along the normal gives no frame: take another one from
    // the normal's own components.
    if (Near(side.x, normal.x) && Near(side.y, normal.y) && Near(side.z, normal.z)) {
        if (!Near(x, side.x))
            side = {y, x, z};
        else if (Near(y, side.y) && Near(z, side.z))
            ;
        else if (Near(y, side.y))
            side = {z, y, x};
        else
            side = {y, z, x};
    }
    m3dV forward = m3dV::Cross(side, normal);
    // A side axis that still runs along the normal (a unit normal equal to
    // it keeps it) would give a zero frame: any axis across the normal
    // serves instead.
    if (!forward.Normalize()) {
        side = std::fabs(normal.z) < 0.9f ? m3dV{0.0f, 0.0f, 1.0f} : m3dV{1.0f, 0.0f, 0.0f};
        forward = m3dV::Cross(side, normal);
        forward.Normalize();
    }
    side = m3dV::Cross(normal, forward);
    side.Normalize();
    const m3dV rows[3] = {side, normal, forward};
    for (int r = 0; r < 3; ++r) {
        matrix.m[r][0] = rows[r].x;
        matrix.m[r][1] = rows[r].y;
        matrix.m[r][2] = rows[r].z;
    }
    m_instance->SetMatrix(matrix, 0);
}

// --- spawn marks and light sets ---------------------------------------------------------------

bool entENTITY::IsSpawnedFrom(const void* native) const
{
    return m_creationMarker != 0 && m_creationMarker == reinterpret_cast<intptr_t>(native);
}

// An instance of a template: its objects' light sets made where they ask
// for one, and the instance's own sampled at the centre of its oriented box.
void entENTITY::InitLightSet()
{
    if (!m_instance || !m_instance->GetTemplateRef())
        return;
    gsRegenerateInstanceLightSets(m_instance);
    m_instance->SetLightSample(nullptr);
    if (objLIGHT_SAMPLE* sample = m_instance->GetLightSample()) {
        m3dV centre;
        m_instance->GetOBox().GetCenter(centre);
        sample->SetPosition(centre);
        sample->Release();
    }
}

// --- effects -----------------------------------------------------------------------------------

void entENTITY::SetSfxParam(const char* effect, const char* param, float value)
{
    if (m_effects && effect)
        m_effects->SetParam(dsSTRID(effect), param, value);
}

void entENTITY::StartSfx(const char* effect)
{
    if (m_effects && effect)
        m_effects->Start(dsSTRID(effect));
}

void entENTITY::StopSfx(const char* effect)
{
    if (m_effects && effect)
        m_effects->Stop(dsSTRID(effect));
}

void entENTITY::StopSfxAll()
{
    if (m_effects)
        m_effects->StopAll();
}

void entENTITY::RestartSfx(const char* effect)
{
    StopSfx(effect);
    StartSfx(effect);
}

void entENTITY::PlaySfx(const char* effect, const char* objectName, float scale)
{
    const entPLAY_SFX_HANDLER handler = entGetPlaySfxHandler();
    if (!handler || !effect || !*effect)
        return;
    m3dOBJECT* node = nullptr;
    if (m_instance) {
        node = objectName && *objectName ? m_instance->FindObject(objectName) : nullptr;
        if (!node)
            node = m_instance->GetRootObject();
    }
    handler(dsSTRID(effect), this, node, scale);
}

void entENTITY::PlaySfxAll()
{
    if (m_effects)
        m_effects->RestartAll();
}

void entENTITY::HideSfxAll()
{
    if (m_effects)
        m_effects->HideAll();
}

void entENTITY::ShowSfxAll()
{
    if (m_effects)
        m_effects->ShowAll();
}

void entENTITY::SetIntensity(const char* effect, float intensity)
{
    if (m_effects && effect)
        m_effects->SetIntensity(dsSTRID(effect), intensity);
}

// --- instance queries and scale ------------------------------------------------------------

TVX_STAND_IN("entENTITY::HaveAffix", "instances carry no affix text yet: false");
bool entENTITY::HaveAffix(const char* affix) const
{
    (void)affix;
    return false;
}

void entENTITY::SetScale(float scale)
{
    if (!(scale > 0.0f) || !m_instance)
        return;
    m_instance->SetScale(scale, scale, scale, true);
    if (m_effects)
        m_effects->SetScaleAll(scale);
}

void entENTITY::Scale(float scale)
{
    if (!(scale > 0.0f) || !m_instance)
        return;
    m_instance->SetScale(scale, scale, scale, true);
    if (m_effects)
        m_effects->ScaleAll(scale);
}

float entENTITY::GetScale()
{
    if (!m_instance)
        return 0.0f;
    const m3dV scale = m_instance->GetScale();
    return (scale.x + scale.y + scale.z) * 0.33333334f;
}

TVX_STAND_IN("entENTITY::SetLOD", "instances carry no level-of-detail record yet: nothing");
void entENTITY::SetLOD(int32_t level) { (void)level; }

dsSTRING entENTITY::GetClassName() const { return m_instance ? m_createdClass : dsSTRING(); }

bool entENTITY::HasTag(const char* tag) const
{
    const entity* desc = GetDesc();
    if (!desc || !tag)
        return false;
    const dsSTRID id(tag);
    for (const dsSTRID& own : desc->GetTags())
        if (own == id)
            return true;
    return false;
}

bool entENTITY::IsNearCamera(const char* objectName, float distance)
{
    if (!m_instance)
        return false;
    // A named node must exist; no name means the whole instance.
    m3dOBJECT* node = nullptr;
    if (objectName && *objectName) {
        node = m3dOBJECT::FindByName(m_instance->GetRootObject(), objectName);
        if (!node)
            return false;
    }
    gsOBJ_PATH path;
    const bool resolved = node ? path.SetObjectNode(m_instance, node) : path.SetObject(m_instance);
    m3dV position;
    if (!resolved || !path.GetPosition(position))
        return false;
    const float limit = distance * distance;
    for (int i = 0; i < gsGetCameraCount(); ++i) {
        const m3dCAMERA* camera = gsGetCamera(i);
        if (!camera)
            continue;
        const m3dV offset = camera->GetPosition() - position;
        if (offset.LengthSq() <= limit && camera->IsPointOutside(position) < 0)
            return true;
    }
    return false;
}

// --- multiplayer -------------------------------------------------------------------------------

// The event goes through the entity's network identity (its syncable
// entity property); an entity without one sends nothing, and says so on
// the debug output.
void entENTITY::MPSendEvent(int32_t clientId, const char* name, const dsVECTOR_PARAM_LIST& args)
{
    const entSYNC_HOOKS& hooks = entGetSyncHooks();
    if (!hooks.sendScriptEvent || !hooks.sendScriptEvent(this, clientId, name, args))
        osLogOutput("%s: MPSendEvent('%s') not sent (no network identity, or a target, name or parameters "
                    "that do not travel)\n",
                    GetName().CStr(), name ? name : "");
}

// The message and the event go through the world synchronisation's
// listener with this entity's network id and the parameter list (entity
// references in it arrive as the same entities); each machine's world event
// listeners receive them. Nothing leaves for an entity without an id, a list
// that does not travel, or outside a started domain.
void entENTITY::MPSendMessage(int32_t clientId, const char* name, const dsVECTOR_PARAM_LIST& args)
{
    mpWorldSendEntityMessage(clientId, mpGetEntityNetId(this), name, &args);
}

void entENTITY::MPIssueEvent(const char* name, const dsVECTOR_PARAM_LIST& args)
{
    mpWorldIssueEntityEvent(mpGetEntityNetId(this), name, &args);
}

// The identity's remove operation ends the entity on every machine; an
// entity without one ends here.
void entENTITY::MPRemoveSelf()
{
    const entSYNC_HOOKS& hooks = entGetSyncHooks();
    if (!hooks.removeSelf || !hooks.removeSelf(this))
        iaMANAGER::Get().QueueMessage(this, iaMSG_TERM, this);
}

// --- counters ----------------------------------------------------------------------------------

bool entENTITY::HasUsableInstance() const
{
    return m_instance && !((GetFlags() & kActorUnusable) && (m_instance->GetFlags() & kInstUnusable));
}

void entENTITY::SetFarmCounter(const char* name, int32_t value)
{
    if (HasUsableInstance())
        SetCounter(name, value);
}

int32_t entENTITY::GetFarmCounter(const char* name) { return GetCounter(name); }

int32_t entENTITY::ChangeFarmCounter(const char* name, int32_t delta)
{
    const int32_t current = GetCounter(name);
    if (!HasUsableInstance() || !name)
        return current;
    SetCounter(name, current + delta);
    return current + delta;
}

// --- appearance --------------------------------------------------------------------------------

void entENTITY::SetColor(float r, float g, float b, float a)
{
    const uint32_t color = entPackColor(r, g, b, a);
    ForEachGeometryObject(m_instance, [&](m3dOBJECT* object) {
        if (!(object->flags & kObjNoColor))
            object->geom->constantColor = color;
    });
}

void entENTITY::SetTransparency(int32_t value)
{
    // The value is the opacity byte: 0 transparent, 255 opaque.
    const float opacity = static_cast<float>(std::clamp(value, 0, 255)) / 255.0f;
    ForEachGeometryObject(m_instance, [&](m3dOBJECT* object) { object->geom->opacity = opacity; });
}

void entENTITY::SetMaterial(const char* material, const char* objectName)
{
    vidMtlScriptSetMaterial(MaterialTarget(m_instance, objectName), material);
    ReapplyMaterials();
}

void entENTITY::ChangeMaterial(const char* current, const char* target, const char* objectName)
{
    vidMtlScriptChangeMaterial(MaterialTarget(m_instance, objectName), current, target);
    ReapplyMaterials();
}

void entENTITY::ReapplyMaterials() {}

// --- follow ------------------------------------------------------------------------------------

void entENTITY::SetFollow(const char* track, bool positionOnly)
{
    ClearFlags(iaFLAG_NO_UPDATE);
    m_follow.FollowPath(track, positionOnly);
}

void entENTITY::SetFollowCurOffset(const char* track, bool positionOnly)
{
    if (!m_instance)
        return;
    m3dMATR placement;
    m_instance->GetMatrix(placement);
    // Through the operation, so that a class's own SetFollow runs.
    SetFollow(track, positionOnly);
    m_follow.SetOffsetFromMatrix(placement);
}

void entENTITY::SetFollowToEntity(entENTITY* target, const char* objectName)
{
    if (!target)
        return;
    ClearFlags(iaFLAG_NO_UPDATE);
    objINSTANCE* instance = target->GetInstance();
    m3dOBJECT* node =
        instance && objectName && *objectName ? m3dOBJECT::FindByName(instance->GetRootObject(), objectName) : nullptr;
    m_follow.FollowEntity(target, node, false);
}

void entENTITY::EndFollow() { m_follow.Clear(); }

bool entENTITY::IsFollowing() const { return m_follow.IsSet(); }
