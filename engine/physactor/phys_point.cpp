/*
 * Runs a point-like entity whose motion is worked out by a physPOINT_MOVER that it owns. Init
 * hands the mover the launch data or the instance's matrix; each Update steps the mover, copies
 * its matrix to the instance, and then reports contacts and stops through OnHit and OnStop. A
 * point outside the collision world asks for its own termination. The mover may be null, from the
 * constructor or after Term, so the methods test it before use.
 */
#include "engine/physactor/phys_point.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_world.h"
#include "engine/fx/sfx_update_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/physactor/phys_point_mover.h"
#include "engine/ps/ps_section.h"

namespace {

// The update priority of points unless their class section gives one.
constexpr int32_t kPointPriority = 40;
// Below this a clamp time counts as none.
constexpr float kNoClamp = 1e-6f;
// Motion below this squared length gives no frame velocity.
constexpr float kSmallVectorSq = 1e-12f;

}   // namespace

dsCLASS_MASK physPOINT_DESC::s_classMask;

physPOINT_DESC::physPOINT_DESC() { SetPriority(kPointPriority); }

physPOINT_DESC::~physPOINT_DESC() = default;

void physPOINT_DESC::GetClassMask(dsCLASS_MASK& out) const { out = s_classMask; }

bool physPOINT_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    // The entity's fields set its own priority; SetPriority keeps one the
    // class section gave.
    SetPriority(kPointPriority);
    section.GetFloat("maxElapsedTime", m_maxElapsedTime);
    return true;
}

physPOINT::physPOINT() : physPOINT(new physPOINT_MOVER) {}

// Takes ownership of `mover`.
physPOINT::physPOINT(physPOINT_MOVER* mover) : m_mover(mover)
{
    if (m_mover)
        m_mover->SetOwner(this);
}

// Term sets the pointer to null after deleting, so a terminated point deletes nothing here.
physPOINT::~physPOINT() { delete m_mover; }

int physPOINT::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    // `data` carries the address of the object being removed. The class mask is checked before the
    // dynamic_cast, and the message goes on to the base class in either case.
    if (id == iaMSG_REMOVING && data) {
        auto* object = reinterpret_cast<iaOBJECT*>(data);
        dsCLASS_MASK mask;
        object->GetClassMask(mask);
        if (!entity::ClassMask().IsEmpty() && mask.Includes(entity::ClassMask()))
            if (auto* removed = dynamic_cast<entENTITY*>(object))
                BindObject(removed);
    }
    return entENTITY::DefaultMessage(id, data, sender);
}

void physPOINT::BindObject(entENTITY* object)
{
    if (m_mover && object)
        m_mover->BindObject(object->GetInstance());
}

// Does nothing by default; Update calls it when a step ends with a contact.
void physPOINT::OnHit(const cdtRESULT& hit) { (void)hit; }

float physPOINT::ClampedStep(float frameTime) const
{
    const auto* desc = dynamic_cast<const physPOINT_DESC*>(GetDesc());
    const float clamp = desc ? desc->GetMaxElapsedTime() : physPOINT_MAX_ELAPSED_TIME;
    // With a clamp of 0.1, a frame of 0.25 gives 0.1 and a frame of 0.016 stays 0.016; a clamp of
    // 0 leaves both as they are.
    return clamp > kNoClamp && clamp < frameTime ? clamp : frameTime;
}

bool physPOINT::Init(intptr_t data)
{
    if (!entENTITY::Init(data))
        return false;
    // `data` must be zero or the address of a physPOINT_LAUNCH; nothing checks its type.
    const auto* launch = reinterpret_cast<const physPOINT_LAUNCH*>(data);
    objINSTANCE* instance = GetInstance();
    if (m_mover && launch) {
        if (instance)
            instance->SetMatrix(launch->matrix);
        // The caller's launch is const, so the step time is filled in on a copy.
        physPOINT_LAUNCH first = *launch;
        // The first path is predicted over this frame, clamped as every
        // later step is.
        first.firstStepTime = gsFRAME_STATE::GetFrameTime();
        first.firstStepTime = ClampedStep(first.firstStepTime);
        if (!m_mover->Init(first))
            return false;
    } else if (m_mover && instance) {
        // Without a launch the point starts where its instance is.
        m3dMATR matrix;
        instance->GetMatrix(matrix);
        m_mover->SetMatrix(matrix);
    }
    if (launch)
        m_initialVelocity = launch->velocity;
    // Gives the first Update a starting point; otherwise its motion would be measured from an
    // unrelated position.
    if (instance)
        instance->GetPos(m_prevPosition);
    // Registered last, so an Init that fails earlier leaves no listener behind.
    iaMANAGER::Get().AddListener(iaMSG_REMOVING, this);
    return true;
}

void physPOINT::Update()
{
    const float frameTime = gsFRAME_STATE::GetFrameTime();
    sfxUpdateList(GetEffects(), this, frameTime);
    iaIACTOR::Update();
    if (!m_mover)
        return;

    physPOINT_STEP_RESULT result;
    m_mover->Step(ClampedStep(frameTime), result);

    const m3dV position = m_mover->GetPosition();
    const m3dV moved = position - m_prevPosition;
    // The divisor is the full frame time, though the step was clamped: at speed 10 with a frame of
    // 0.25 and a step of 0.1 the point moves 1.0 and the frame velocity is 4. For tiny motion or a
    // zero frame time the previous value stays.
    if (!(moved.LengthSq() < kSmallVectorSq) && frameTime > 0.0f)
        m_frameVelocity = moved * (1.0f / frameTime);
    m_lastDistance = moved.Length();
    m_prevPosition = position;

    // The instance is moved before the callbacks, so OnHit and OnStop find it at its new place.
    if (objINSTANCE* instance = GetInstance())
        instance->SetMatrix(m_mover->GetMatrix());
    if (result.contact.IsHit())
        OnHit(result.contact);
    if (result.flags & physPOINT_STEP_STOPPED)
        OnStop();

    cdtWORLD* world = cdtGetWorld();
    // Termination is queued instead of calling Term here, while the point is still in its own
    // Update.
    if (world && !world->TestPosition(position))
        iaMANAGER::Get().QueueMessage(this, iaMSG_TERM, this);
}

void physPOINT::Term()
{
    if (m_mover) {
        // The hook needs a living mover, so it runs before the delete.
        m_mover->OnStopHook();
        delete m_mover;
        m_mover = nullptr;
    }
    // Undoes the registration made at the end of Init.
    iaMANAGER::Get().RemoveListener(this, iaMSG_REMOVING);
    entENTITY::Term();
}

void physPOINT::SaveState(fioFILE* file)
{
    entENTITY::SaveState(file);
    if (m_mover)
        m_mover->Save(file);
}

// Reads in the order SaveState writes: entity first, then mover.
void physPOINT::LoadState(fioFILE* file)
{
    entENTITY::LoadState(file);
    if (m_mover && m_mover->Load(file))
        m_prevPosition = m_mover->GetPosition();
}

bool physRegisterPoint()
{
    // The entity classes first (whoever registers first makes them).
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !entRegisterEntityClasses())
        return false;
    // Registering again is harmless: an existing "phys_point" is kept. The base entity classes
    // have to exist first, because the new class names "entity" as its parent and uses its mask.
    if (!brand->FindDesc("phys_point"))
        BrandRegisterKindClass(brand, "phys_point", "entity", &BrandCreateDesc<physPOINT_DESC>,
                               &BrandCopyDesc<physPOINT_DESC>, &iaCreateActorObject<physPOINT>,
                               physPOINT_DESC::s_classMask, &entity::ClassMask());
    return brand->FindDesc("phys_point") != nullptr;
}
