/*
 * Forms the base of the physics system: construction registers it with the object layer, and the
 * rest keeps sorted lists of bodies, runs queued operations and body callbacks around a step, and
 * passes asset bytes to the destructible library. Many methods do nothing or return a fixed
 * neutral value, so this class by itself simulates nothing. One shared pointer to the current
 * system links the hooks, the lock guards and physGetSystem, and they must cope with it being
 * null. World creation builds the template shapes and world destruction releases them, under a
 * flag that holds back the instance release hook.
 */
#include "engine/physkit/phys_system.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_hold.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_lock.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_destr_library.h"
#include "engine/physkit/phys_hold_groups.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_obox_cast.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_world_listener.h"

namespace {
// The constructor sets this and the destructor clears it, so it is null before the first system
// and after the last.
physSYSTEM* gSystem = nullptr;

// The scene's release of a removed instance's physics data.
void ReleaseInstancePhysics(objINSTANCE* instance)
{
    if (gSystem && !(gSystem->GetFlags() & physSYSTEM_TEARING_DOWN))
        gSystem->ReleaseInstanceData(instance);
}

// Case is ignored, so "Crate" and "crate" count as equal and the sorted name list keeps only the
// spelling added first.
bool NameLess(const dsSTRING& a, const dsSTRING& b) { return dsStrCompareNoCase(a.CStr(), b.CStr()) < 0; }

}   // namespace

physSYSTEM::physSYSTEM() : m_collisionEvents(std::make_unique<physCOLLISION_EVENTS>())
{
    physUseEngineHeap();
    // Set before the release hook is registered, because the hook does nothing while this pointer
    // is null.
    gSystem = this;
    objSetShapeKit(this);
    objSetPhysWorld(&m_queryWorld);
    objSetPhysHold(this);
    objSetReleasePhysicsHook(ReleaseInstancePhysics);
    // Templates answer from their collision shapes while physics exists.
    objSetExactCollisionTest(objTemplateShapesTest);
}

physSYSTEM::~physSYSTEM()
{
    // If a newer system has been constructed meanwhile, the registrations are its own and the
    // older one must leave them alone.
    if (gSystem == this) {
        gSystem = nullptr;
        objSetReleasePhysicsHook(nullptr);
        objSetExactCollisionTest(nullptr);
        objSetShapeKit(nullptr);
        // The world and hold pointers are compared one by one, since other code can replace either
        // without changing gSystem.
        if (objGetPhysWorld() == &m_queryWorld)
            objSetPhysWorld(nullptr);
        if (objGetPhysHold() == this)
            objSetPhysHold(nullptr);
    }
}

// True means this call took the hold, so a caller can tell whether the hold is its own to release;
// false leaves the state untouched.
bool physSYSTEM::HoldIfIdle()
{
    if (IsMultiThreaded() || IsStepping() || IsHeld())
        return false;
    Hold();
    return true;
}

int physSYSTEM::Slot10(dsSTRING name, void*, void*, void*, void*, void*, void*)
{
    // The by-value name is the caller's reference, released on return.
    (void)name;
    return 0;
}

int physSYSTEM::Slot11(void*, void*, void*, void*, void*) { return 0; }

int physSYSTEM::GetWeightClass(const physBODY_LINK*) { return 0; }

int physSYSTEM::IsWeightClassAtLeast(const physBODY_LINK*, int, int) { return 0; }

// The argument is ignored and the vector is built from GetGravityY, which keeps the two answers in
// agreement.
m3dV physSYSTEM::GetGravity(const void*) { return m3dV{0.0f, GetGravityY(), 0.0f}; }

float physSYSTEM::GetGravityY() { return 0.0f; }

void physSYSTEM::Slot16(void*) {}

physRAGDOLL* physSYSTEM::CreateRagdoll(const char*, objINSTANCE*) { return nullptr; }

void physSYSTEM::ReleaseRagdoll(physRAGDOLL*) {}

void physSYSTEM::OnObjectEvent(void*, int) {}

void physSYSTEM::SetInstanceCollisionMode(void*, bool) {}

bool physSYSTEM::UsesDataArchives() { return false; }

void physSYSTEM::OnBodyBreak(const physBODY*) {}

void physSYSTEM::BindLevelName() {}

void physSYSTEM::SetupCollisionLayers() {}

void physSYSTEM::AttachThread(int) {}

void physSYSTEM::DetachThread(int) {}

int physSYSTEM::CreateDestructionWorld() { return 1; }

void physSYSTEM::DestroyDestructionWorld() {}

physDESTRUCTIBLE* physSYSTEM::CreateBreakable(objINSTANCE*, uint32_t) { return nullptr; }

bool physSYSTEM::GetLevelSyncBox(m3dBOX& out) const
{
    // Without a box, out keeps whatever the caller had in it.
    if (!m_hasLevelSyncBox)
        return false;
    out = m_levelSyncBox;
    return true;
}

void physSYSTEM::AddProxyBody(physBODY* body)
{
    if (!body)
        return;
    // The list is sorted by address for binary search and holds a body at most once. std::less
    // gives a total order even for pointers to unrelated objects.
    const auto at = std::lower_bound(m_proxyBodies.begin(), m_proxyBodies.end(), body, std::less<physBODY*>());
    if (at == m_proxyBodies.end() || *at != body)
        m_proxyBodies.insert(at, body);
}

void physSYSTEM::RemoveProxyBody(physBODY* body)
{
    // The pointer is only compared, not followed, so a null or unlisted body falls through without
    // effect.
    const auto at = std::lower_bound(m_proxyBodies.begin(), m_proxyBodies.end(), body, std::less<physBODY*>());
    if (at != m_proxyBodies.end() && *at == body)
        m_proxyBodies.erase(at);
}

int32_t physSYSTEM::CollectOverlapping(const m3dV& centre, float radius, cdtFILTER* filter, objINSTANCE** out,
                                       int32_t capacity)
{
    objSCENE* scene = objGetScene();
    capacity = std::min(capacity, kMaxOverlaps);
    // Written as a negated comparison so that a NaN radius is refused along with a negative one.
    if (!scene || !out || capacity <= 0 || !(radius >= 0.0f))
        return 0;
    const m3dV extent{radius, radius, radius};
    const m3dBOX box{centre - extent, centre + extent};
    // Holds more candidates than can be returned, because the box search also finds instances that
    // the distance test below drops.
    objINSTANCE* found[kMaxOverlaps * 4];
    const int32_t candidates = scene->CollectInBox(box, filter, found, int32_t(std::size(found)));
    int32_t count = 0;
    // The box reaches further than the sphere: with radius 2, an instance near the corner offset
    // (2, 2, 2) has squared distance 12, above 4, and is dropped. A distance of exactly 2 still
    // counts.
    for (int32_t i = 0; i < candidates && count < capacity; ++i)
        if (found[i]->GetBox(true).DistanceSq(centre) <= radius * radius)
            out[count++] = found[i];
    return count;
}

// Brings the body's speed away from the point up to the given speed, instead of adding to it, so
// repeated pushes do not pile up.
void physSYSTEM::PushBody(physBODY& body, const m3dV& from, float speed)
{
    // An inverse mass of zero means a body that cannot be moved. The negated tests also turn away
    // NaN values.
    if (!(speed > 0.0f) || body.IsAnimDriven() || !(body.GetInverseMass() > 0.0f))
        return;
    m3dMATR at;
    body.GetTransform(at);
    m3dV away{at.m[3][0] - from.x, at.m[3][1] - from.y, at.m[3][2] - from.z};
    const float length = std::sqrt(away.LengthSq());
    // A body sitting on the point has no direction to be pushed in, and the division below would
    // blow up.
    if (length < 1e-6f)
        return;
    away = away * (1.0f / length);
    m3dV velocity;
    body.GetLinearVelocity(velocity);
    const float along = velocity.x * away.x + velocity.y * away.y + velocity.z * away.z;
    // Only the missing part is added: for speed 5, a body moving away at 2 gains 3, one
    // approaching at 1 gains 6, and one already at 7 is unchanged. Sideways motion is kept.
    if (along < speed)
        body.SetLinearVelocity(velocity + away * (speed - along));
    // Runs even when the velocity was already high enough.
    body.Activate();
}

void physSYSTEM::WakeBodies(const objINSTANCE* instance)
{
    if (physBODY_SET* set = physGetBodySet(instance))
        for (int32_t i = 0; i < set->Count(); ++i)
            if (physBODY* body = set->At(i))
                body->Activate();
}

void physSYSTEM::SetLevelSyncBox(const m3dBOX* box)
{
    // A null box only drops the flag; the old values stay stored but GetLevelSyncBox no longer
    // hands them out.
    m_hasLevelSyncBox = box != nullptr;
    if (box)
        m_levelSyncBox = *box;
}

void physSYSTEM::CreateWorld(const float*) {}

void physSYSTEM::InitKit() {}

void physSYSTEM::ShutdownKit() {}

void physSYSTEM::DestroyWorld()
{
    // clear() keeps the storage, so shrink_to_fit asks for it to be given back as well.
    m_preloadedNames.clear();
    m_preloadedNames.shrink_to_fit();
    m_refreshList.clear();
    m_refreshList.shrink_to_fit();
    m_ragdollList.clear();
    m_holdGroups.clear();
    m_holdGroups.shrink_to_fit();
}

void physSYSTEM::BeforeCreateWorld() {}

void physSYSTEM::AfterCreateWorld() {}

void physSYSTEM::Step(float) { RunStartOfStepPass(); }

void physSYSTEM::PostStep(float)
{
    // While this is set, a physMEQ_LOCK made by an operation or callback does not take the busy
    // mark.
    SetInCallback(1);
    m_operations.PostStepPass();
    // Callbacks registered by these run in the next pass.
    std::vector<BODY_CALLBACK> callbacks;
    // The swap leaves the member list empty, so a callback that registers another cannot move the
    // entries under the loop.
    callbacks.swap(m_bodyCallbacks);
    // Each callback runs at most once. If its body no longer resolves, it is dropped without
    // running, and all of them are destroyed with the local list.
    for (BODY_CALLBACK& entry : callbacks)
        if (physBODY* body = entry.body.Get())
            entry.callback->Run(*body);
    SetInCallback(0);
}

void physSYSTEM::RegisterBodyCallback(physBODY* body, physBODY_CALLBACK* callback)
{
    // Ownership is taken before the checks, so a callback passed with a null body is deleted here
    // and the caller must not use it again.
    std::unique_ptr<physBODY_CALLBACK> owned(callback);
    if (!body || !owned)
        return;
    BODY_CALLBACK& entry = m_bodyCallbacks.emplace_back();
    entry.body.Set(body);
    entry.callback = std::move(owned);
}

void physSYSTEM::PostStepSync(float) {}

void physSYSTEM::FrameSync() {}

physSHAPE* physSYSTEM::CreateCylinderShape(float, float) { return nullptr; }

physSHAPE* physSYSTEM::CreateCapsuleShape(const m3dV&, const m3dV&, float) { return nullptr; }

physSHAPE* physSYSTEM::CreateSphereShape(float) { return nullptr; }

physRIGID_OBJECT* physSYSTEM::CreateRigidBody(const physBODY_DESC*, physSHAPE*, objINSTANCE*) { return nullptr; }

void physSYSTEM::RemoveObject(physRIGID_OBJECT*) {}

void physSYSTEM::AddToWorld(physRIGID_OBJECT*) {}

void physSYSTEM::RemoveFromWorld(physRIGID_OBJECT*) {}

physCONSTRAINT* physSYSTEM::CreateConstraint(const void*, physRIGID_OBJECT* const*, const m3dV*) { return nullptr; }

void physSYSTEM::DestroyConstraint(physCONSTRAINT*) {}

void physSYSTEM::EnableLayerCollisions(uint32_t, uint32_t) {}

void physSYSTEM::DisableLayerCollisions(uint32_t, uint32_t) {}

void physSYSTEM::OnDestructiblePiece(objINSTANCE*, const void*) {}

bool physSYSTEM::SkipWakeOnRemove(const physBODY*) { return false; }

void physSYSTEM::DispatchCollisionEvent(physCOLLISION_EVENT*) {}

void physSYSTEM::Slot51(void*) {}

void physSYSTEM::OnRagdollAdded(physRAGDOLL*) {}

bool physSYSTEM::CanLinksCollide(const physBODY_LINK*, const physBODY_LINK*) { return true; }

void physSYSTEM::Slot54(void*) {}

void physSYSTEM::Slot55(void*, void*, void*) {}

void physSYSTEM::Slot56(void*, void*) {}

bool physSYSTEM::SaveSnapshot(const char*, int) { return false; }

void physSYSTEM::SpawnSplash(const m3dV&) {}

void physSYSTEM::DrawDebugLine(const m3dV&, const m3dV&, uint32_t) {}

void physSYSTEM::CreateWorldFromBounds(const float*) {}

bool physSYSTEM::IsMultiThreaded() const { return false; }

bool physSYSTEM::IsStepping() const { return m_inStep != 0; }

void physSYSTEM::NotifyBreak(physBREAK_LISTENER* listener) { (void)listener; }

void physSYSTEM::ReleaseInstanceData(objINSTANCE* instance)
{
    // The tables of the instance's body set and ragdoll must not outlive
    // it: the set goes with it, the ragdoll (its owner's) is only unlinked.
    physAttachBodySet(instance, nullptr);
    physSetRagdoll(instance, nullptr);
}

void physSYSTEM::RunStartOfStepPass() { m_operations.StartPass(); }

void physSYSTEM::RunSubstepPass(float length) { m_operations.SubstepPass(length); }

void physSYSTEM::RunEndOfStepPass() { m_operations.EndOfStepPass(); }

void physSYSTEM::RunPendingPass()
{
    RunEndOfStepPass();
    m_operations.PromoteSteps();
}

void physSYSTEM::ClearOperations() { m_operations.ClearAll(); }

void physSYSTEM::OnTemplateLoaded(objTEMPLATE* tpl)
{
    physDESTR_LIBRARY* library = physGetDestrLibrary();
    if (!tpl || !tpl->blobList || !library)
        return;
    // A template named "wall" gives "wall.hkx", the same name LoadAssetBlock makes from "wall" or
    // "wall.hkx".
    const std::string assetName = std::string(tpl->name.CStr()) + ".hkx";
    ReportProgress();
    int32_t size = 0;
    const void* bytes = tpl->blobList->Find("hkxData", size);
    library->LoadFromMemory(assetName, size, bytes);
}

void physSYSTEM::LoadAssetBlock(const char* name, fioFILE& stream)
{
    std::string assetName = name ? name : "";
    // The length is tested first because size() - 4 would wrap around for a shorter name. The
    // match is case-sensitive: "wall.HKX" becomes "wall.HKX.hkx".
    if (assetName.size() < 4 || assetName.compare(assetName.size() - 4, 4, ".hkx") != 0)
        assetName += ".hkx";
    InitKit();
    physDESTR_LIBRARY* library = physGetDestrLibrary();
    // The stream is not read in this case, so its position stays where the caller left it.
    if (!library) {
        osDebugPrint(("physics: the asset block " + assetName + " is skipped: no asset library\n").c_str());
        return;
    }
    // The block has no length of its own: everything left in the stream is taken as the asset.
    const int32_t size = stream.GetBytesLeft();
    // A negative count is clamped to zero, as its conversion to size_t would ask for a huge
    // buffer.
    std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
    if (size <= 0 || stream.Read(bytes.data(), size) != size || stream.HasError()) {
        osDebugPrint(("physics: the asset block " + assetName + " cannot be read\n").c_str());
        return;
    }
    ReportProgress();
    // The buffer dies on return, so the library must not keep this pointer beyond the call.
    library->LoadFromMemory(assetName, size, bytes.data());
}

void physSYSTEM::AddPreloadedName(dsSTRING name)
{
    auto at = std::lower_bound(m_preloadedNames.begin(), m_preloadedNames.end(), name, NameLess);
    // lower_bound gives the first name not less than the new one; if the new one is not less
    // either, the two are equal and nothing is added.
    if (at != m_preloadedNames.end() && !NameLess(name, *at))
        return;
    m_preloadedNames.insert(at, std::move(name));
}

void physSYSTEM::ListForRefresh(physBODY* body)
{
    if (!body)
        return;
    // Sorted by address without duplicates, so a body listed twice is still refreshed once per
    // pass.
    auto at = std::lower_bound(m_refreshList.begin(), m_refreshList.end(), body);
    if (at == m_refreshList.end() || *at != body)
        m_refreshList.insert(at, body);
}

void physSYSTEM::UnlistForRefresh(const physBODY* body)
{
    auto at = std::lower_bound(m_refreshList.begin(), m_refreshList.end(), body);
    if (at != m_refreshList.end() && *at == body)
        m_refreshList.erase(at);
}

void physSYSTEM::RefreshMirrors()
{
    // The list holds plain pointers that are followed here, so a body must be unlisted before it
    // is destroyed. Refresh must not list or unlist bodies, as that would invalidate this loop.
    for (physBODY* body : m_refreshList)
        if (body->GetMirror() && body->GetProxy() && !physTestBits(body->GetLink().state, physLINK_KIT_BODY_ABSENT))
            body->GetMirror()->Refresh(*body->GetProxy());
}

void physSYSTEM::OnWorldCreated()
{
    // Marked ready before the shapes are built, so code that asks during the build already sees a
    // ready world.
    m_worldReady = 1;
    cdtBuildAllTemplateShapes();
}

void physSYSTEM::OnWorldDestroyed()
{
    // While the flag is set, ReleaseInstancePhysics skips its work; it is lowered again so that
    // later instance removals release their data.
    SetFlagsOn(physSYSTEM_TEARING_DOWN);
    cdtReleaseAllTemplateShapes();
    SetFlagsOff(physSYSTEM_TEARING_DOWN);
    m_worldReady = 0;
}

physCOLLISION_BODY* physSYSTEM::CreateBody(const m3dOBJECT& object, const uint8_t* payload, int32_t payloadSize,
                                           bool& usedCache)
{
    return physCreateMeshBody(object, payload, payloadSize, usedCache);
}

bool physSYSTEM::SphereCastOBox(const m3dV& origin, float radius, const m3dV& direction, float length,
                                const m3dOBOX& box, m3dV& hitPoint)
{
    return physSphereCastOBox(origin, radius, direction, length, box, hitPoint);
}

physSYSTEM* physGetSystem() { return gSystem; }

osCRITICAL_SECTION& physGetCriticalSection()
{
    // Constructed on the first call, and only once even if several threads arrive together.
    static osCRITICAL_SECTION section;
    return section;
}

physMEQ_LOCK::physMEQ_LOCK()
{
    physSYSTEM* system = gSystem;
    // This never waits: inside a callback, or when already busy, it goes on without taking the
    // mark. With nested locks only the outermost takes it, so an inner one ending does not clear
    // it early.
    if (system && system->GetInCallback() == 0 && system->GetBusy() == 0) {
        system->SetBusy(1);
        m_taken = 1;
    }
}

physMEQ_LOCK::~physMEQ_LOCK()
{
    // The system is looked up again because it may have been destroyed during the lock's lifetime.
    if (gSystem && m_taken)
        gSystem->SetBusy(0);
}

physCRITICAL_GUARD::physCRITICAL_GUARD()
{
    physSYSTEM* system = gSystem;
    // Without a system, or when direct access is not allowed, the section is entered. m_taken
    // records that, so the destructor leaves it even if the answer has changed since.
    if (!system || !system->MayTouchDirectly()) {
        physGetCriticalSection().Enter();
        m_taken = true;
    }
}

physCRITICAL_GUARD::~physCRITICAL_GUARD()
{
    if (m_taken)
        physGetCriticalSection().Leave();
}

// Writes the node's world matrix directly, then recomputes its descendants so that they follow.
void physPlaceObject(m3dOBJECT* node, const m3dMATR& matrix)
{
    if (!node)
        return;
    m3dMATR& world = node->AllocWorldMatrix();
    world = matrix;
    if (node->instance) {
        float scale[3] = {1.0f, 1.0f, 1.0f};
        node->instance->GetScale(scale[0], scale[1], scale[2]);
        // Each of the three axis rows is multiplied by its own scale: with scale (2, 1, 1), row 0
        // goes from (1, 0, 0) to (2, 0, 0). The position in row 3 is untouched. A scale already in
        // the matrix passed in would be applied twice.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                world.m[row][col] *= scale[row];
    }
    dsVECTOR<m3dOBJECT*> stack;
    m3dOBJECT::PushChildren(node, stack);
    // The limit ends the walk even if the links form a loop; descendants beyond it keep their old
    // matrices.
    for (int32_t seen = 0; !stack.IsEmpty() && seen < m3dOBJECT::kWalkLimit; ++seen) {
        m3dOBJECT* o = stack.Last();
        stack.Pop();
        // Children are pushed only after this test, so the whole subtree under an independent node
        // is left as it was.
        if (o->flags64[0] & m3dOBJ_INDEPENDENT)
            continue;
        // A node is pushed only once its parent is up to date, so the parent matrix used here is
        // already the new one.
        o->UpdateWorldMatrix(o->parent);
        m3dOBJECT::PushChildren(o, stack);
    }
}
