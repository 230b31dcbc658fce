/*
 * Manages what a body owns (mirror, proxy, pin, target transform, break observers) and gives the
 * answers of a body without a kit body. The mirror is made at construction, while a derived body
 * supplies the proxy through SetProxy, which also keeps the physics system's refresh list in step.
 * Destruction first takes the body out of its set and the system, then frees the parts.
 */
#include "engine/phys/phys_body.h"

#include <new>

#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_system.h"

physBODY_LINK::~physBODY_LINK() { Destroy(); }

m3dV physBODY_LINK::GetForce(int32_t i) const
{
    return i >= 0 && i < m_forces.Count() ? m_forces[i] : m3dV{0.0f, 0.0f, 0.0f};
}

physVELOCITY_GOAL physBODY_LINK::GetLinearGoal(int32_t i) const
{
    return i >= 0 && i < m_linearGoals.Count() ? m_linearGoals[i] : physVELOCITY_GOAL{};
}

physVELOCITY_GOAL* physBODY_LINK::GetAngularGoal(int32_t i)
{
    // Points into the list, so the caller can change the goal in place; GetLinearGoal hands out a
    // copy.
    return i >= 0 && i < m_angularGoals.Count() ? &m_angularGoals[i] : nullptr;
}

bool physBODY_LINK::Tick(dsVECTOR<physVELOCITY_GOAL>& goals, int32_t i, float dt)
{
    // The sign is tested before dt is taken, so the step that uses up the time still counts: 0.01
    // left with dt 0.02 answers true and leaves -0.01, and the next call answers false.
    if (i < 0 || i >= goals.Count() || goals[i].remaining < 0.0f)
        return false;
    goals[i].remaining -= dt;
    return true;
}

physBREAK_OBSERVER::~physBREAK_OBSERVER() { Destroy(); }

physBODY::physBODY(objINSTANCE* owner) : m_link(owner)
{
    m_mirror = new (std::nothrow) physBODY_MIRROR(this);
    m_flags |= physBODY_CONSTRUCTED;
}

physBODY::~physBODY()
{
    // An observer that died earlier yields null here, and deleting null does nothing.
    for (dsWEAK_REF<physBREAK_OBSERVER>& observer : m_breakObservers)
        delete observer.Get();
    m_breakObservers.Clear();
    if (physBODY_SET* set = physGetBodySet(GetOwner()))
        set->Forget(this);
    if (physSYSTEM* system = physGetSystem()) {
        system->UnlistForRefresh(this);
        // Pending collision events name the link.
        system->RemoveCollisionEvents(&m_link);
    }
    delete m_pin;
    m_pin = nullptr;
    delete m_proxy;
    m_proxy = nullptr;
    delete m_mirror;
    m_mirror = nullptr;
    delete m_targetTransform;
    Destroy();
}

void physBODY::SetProxy(physBODY_PROXY* proxy)
{
    // Without this return, setting the held proxy again would delete it and then store the
    // dangling pointer.
    if (proxy == m_proxy)
        return;
    delete m_proxy;
    m_proxy = proxy;
    if (physSYSTEM* system = physGetSystem()) {
        if (proxy)
            system->ListForRefresh(this);
        else
            system->UnlistForRefresh(this);
    }
}

void physBODY::SetPin(physCONSTRAINT* pin)
{
    if (pin != m_pin)
        delete m_pin;
    m_pin = pin;
}

void physBODY::SetCollisionLayer(int32_t) {}

bool physBODY::GetLocalBox(m3dOBOX*) const { return false; }

int32_t physBODY::SetConstraintsActive(bool) { return 0; }

void physBODY::LimitVelocities(float, float, float) {}

void physBODY::ClampVelocities() {}

void physBODY::CaptureState(physSNAPSHOT_LIST&) {}

int32_t physBODY::RestoreState(physSNAPSHOT_LIST&) { return 0; }

void physBODY::SetTargetTransform(const m3dMATR& target)
{
    // Allocated once and then overwritten, so a pointer from GetTargetTransform stays good until
    // the body is destroyed, though its contents change.
    if (!m_targetTransform)
        m_targetTransform = new m3dMATR(target);
    else
        *m_targetTransform = target;
}

void physBODY::AddBreakObserver(physBREAK_OBSERVER* observer)
{
    if (observer)
        m_breakObservers.Push(dsWEAK_REF<physBREAK_OBSERVER>(observer));
}

void physBODY::ReleaseBreakObservers() { m_breakObservers.Clear(); }

void physBODY::TellBreakObservers(physBODY* const* pieces, int32_t count)
{
    // The list is taken first: an observer may register another on this
    // body while it is told.
    dsVECTOR<dsWEAK_REF<physBREAK_OBSERVER>> observers = std::move(m_breakObservers);
    // Makes the member empty whatever the move left in it; an observer added during the loop then
    // waits there for a later break.
    m_breakObservers.Clear();
    for (dsWEAK_REF<physBREAK_OBSERVER>& ref : observers) {
        physBREAK_OBSERVER* observer = ref.Get();
        // Checked at each turn, because an observer told earlier may have destroyed this one.
        if (!observer)
            continue;
        for (int32_t i = 0; i < count; ++i)
            observer->PieceCreated(pieces[i]);
        observer->PiecesDone();
        delete observer;
    }
}
