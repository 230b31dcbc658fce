/*
 * Carries an operation from submission to its target. Submitting records the kind and target, then
 * hands the object to the physics system's registry with a flag saying whether it may be applied
 * at once; Run later picks the apply method by kind and looks the target up again, since it may
 * have died while the operation waited. Step operations go to a queue of their own.
 */
#include "engine/phys/phys_cmd.h"

#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_system.h"

physCMD_TARGET::~physCMD_TARGET() { Destroy(); }

bool physCMD::HasTarget() const
{
    // Tested first because this kind has no pointer to look up. The range check below then rejects
    // 0 and 5, leaving 1 to 3.
    if (m_kind == physCMD_NO_TARGET)
        return true;
    if (m_kind < physCMD_BODY_SET || m_kind > physCMD_NO_TARGET)
        return false;
    if (m_kind == physCMD_BODY_SET)
        return m_set.Get() != nullptr;
    // For a body this proves only that its mirror lives; Run still skips one whose kit body is
    // absent.
    return GetTarget() != nullptr;
}

void physCMD::Run()
{
    switch (m_kind) {
    case physCMD_NO_TARGET: Apply(); break;
    case physCMD_BODY:
        // Operations on one body hold its mirror, which the body owns.
        if (physCMD_TARGET* mirror = GetTarget()) {
            physBODY* body = mirror->GetBody();
            if (body && !physTestBits(body->GetLink().state, physLINK_KIT_BODY_ABSENT))
                ApplyToBody(body);
        }
        break;
    case physCMD_BODY_SET:
        if (physBODY_SET* set = m_set.Get())
            ApplyToSet(set);
        break;
    case physCMD_OTHER:
        if (physCMD_TARGET* target = GetTarget())
            ApplyToTarget(target);
        break;
    default: break;
    }
}

void physCMD::Apply() {}

void physCMD::ApplyToSet(physBODY_SET*) {}

void physCMD::ApplyToBody(physBODY*) {}

void physCMD::ApplyToTarget(physCMD_TARGET*) {}

bool physCMD::Matches(intptr_t) const { return false; }

bool physCMD::WantsClamp() const { return false; }

bool physCMD::MustQueue() const
{
    const physSYSTEM* system = physGetSystem();
    return !system || !system->MayTouchDirectly();
}

void physCMD::Submit(physCMD* op, int32_t kind, physCMD_TARGET* target)
{
    if (!op)
        return;
    op->m_kind = kind;
    op->m_target.Set(target);
    physSYSTEM* system = physGetSystem();
    // No registry exists to take ownership here, so the operation is deleted on the spot.
    if (!system) {
        delete op;
        return;
    }
    system->GetOperations().Submit(op, !op->MustQueue());
}

void physCMD::SubmitToBody(physBODY_MIRROR* mirror, physCMD* op) { Submit(op, physCMD_BODY, mirror); }

void physCMD::SubmitToSet(physBODY_SET* set, physCMD* op)
{
    if (!op)
        return;
    // Recorded before Submit, which gives the operation away and may run and delete it before
    // returning.
    op->m_set.Set(set);
    Submit(op, physCMD_BODY_SET, nullptr);
}

void physCMD::SubmitToTarget(physCMD_TARGET* target, physCMD* op) { Submit(op, physCMD_OTHER, target); }

void physCMD::SubmitNoTarget(physCMD* op) { Submit(op, physCMD_NO_TARGET, nullptr); }

void physCMD::SubmitToList(physCMD* op, int32_t k)
{
    if (!op)
        return;
    physSYSTEM* system = physGetSystem();
    // A k of 4 is the start list and is accepted; -1 or 5 is not.
    if (!system || k < 0 || k > physOP_REGISTRY::START_LIST) {
        delete op;
        return;
    }
    op->m_kind = physCMD_NO_TARGET;
    op->m_target.Set(nullptr);
    // When it may be applied at once, k plays no part.
    if (!op->MustQueue()) {
        system->GetOperations().Submit(op, true);
        return;
    }
    system->GetOperations().QueueOrdered(op, k);
}

physSTEP_CMD::physSTEP_CMD(physBODY* body) : m_body(body) {}

physSTEP_CMD::~physSTEP_CMD() { Destroy(); }

physBODY* physSTEP_CMD::GetBody() const
{
    // Looked up on each call, so a body lost between two substeps yields null in the second.
    physBODY* body = m_body.Get();
    return body && !physTestBits(body->GetLink().state, physLINK_KIT_BODY_ABSENT) ? body : nullptr;
}

void physSTEP_CMD::SubmitStep(physSTEP_CMD* op)
{
    if (!op)
        return;
    physSYSTEM* system = physGetSystem();
    if (!system) {
        delete op;
        return;
    }
    system->GetOperations().QueueStep(op, system->MayTouchDirectly());
}
