#include "engine/physkit/phys_system.h"

#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"
#include "engine/os/os_stand_in.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_mesh_body.h"
#include "engine/physkit/phys_obox_cast.h"

namespace {
physSYSTEM* gSystem = nullptr;

// The scene's release of a removed instance's physics data.
void ReleaseInstancePhysics(objINSTANCE* instance)
{
    if (gSystem && !(gSystem->GetFlags() & physSYSTEM_TEARING_DOWN))
        gSystem->ReleaseInstanceData(instance);
}

}   // namespace

physSYSTEM::physSYSTEM()
{
    physUseEngineHeap();
    gSystem = this;
    objSetShapeKit(this);
    objSetPhysWorld(&m_queryWorld);
    objSetReleasePhysicsHook(ReleaseInstancePhysics);
    // Templates answer from their collision shapes while physics exists.
    objSetExactCollisionTest(objTemplateShapesTest);
}

physSYSTEM::~physSYSTEM()
{
    if (gSystem == this) {
        gSystem = nullptr;
        objSetReleasePhysicsHook(nullptr);
        objSetExactCollisionTest(nullptr);
        objSetShapeKit(nullptr);
        if (objGetPhysWorld() == &m_queryWorld)
            objSetPhysWorld(nullptr);
    }
}

TVX_STAND_IN(
    "physSYSTEM",
    "the physics kit: the object publishing itself; gravity 0, no stack-overflow handling, a counted hold, a break "
    "notification that does nothing; the release of a removed instance's physics data does nothing; no kit world");
m3dV physSYSTEM::GetGravity(const void*) { return m3dV{0.0f, GetGravityY(), 0.0f}; }

float physSYSTEM::GetGravityY() { return 0.0f; }

int physSYSTEM::OnKitStackOverflow() { return 0; }

bool physSYSTEM::IsMultiThreaded() const { return false; }

bool physSYSTEM::IsStepping() const { return false; }

void physSYSTEM::NotifyBreak(physBREAK_LISTENER* listener) { (void)listener; }

void physSYSTEM::ReleaseInstanceData(objINSTANCE* instance) { (void)instance; }

void physSYSTEM::OnWorldCreated()
{
    SetFlagsOn(physSYSTEM_WORLD_READY);
    cdtBuildAllTemplateShapes();
}

void physSYSTEM::OnWorldDestroyed()
{
    SetFlagsOn(physSYSTEM_TEARING_DOWN);
    cdtReleaseAllTemplateShapes();
    SetFlagsOff(physSYSTEM_TEARING_DOWN | physSYSTEM_WORLD_READY);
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

physMEQ_LOCK::physMEQ_LOCK() : m_system(gSystem)
{
    if (m_system)
        m_system->Hold();
}

physMEQ_LOCK::~physMEQ_LOCK()
{
    // The system the lock held; it outlives every farm pass.
    if (m_system && m_system == gSystem)
        m_system->Release();
}
