/*
 * Joins a weapon to the AI runtime that plays a unit's strikes with it. Questions about the
 * machine look it up anew through a weak reference, so once the weapon is gone they answer not
 * running, no flag or zero speed, while events and timers travel the other way, into the weapon.
 * The runtime subscribes to two requests of the weapon when built and answers them from its user's
 * aim point and from the machines' parameters, until its destructor unsubscribes.
 */
#include "engine/wpn/wpn_ai_runtime.h"

#include "engine/actor/prop_find.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/damage/dsp_desc.h"
#include "engine/ds/ds_flags.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_container.h"
#include "engine/fsm/fsm_flag_expression.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_param_types.h"
#include "engine/fsm/fsm_timer.h"
#include "engine/wpn/wpn_strike_state.h"

const aiWPN_USABLE_DESC* wpnAiUsageOf(const wpnWEAPON& weapon)
{
    iaIACTOR* owner = weapon.GetOwner();
    if (!owner || !owner->GetContainer())
        return nullptr;
    propBASE* usable = propFindByMask(owner->GetContainer(), aiWPN_USABLE_DESC::s_classMask);
    return usable ? dynamic_cast<const aiWPN_USABLE_DESC*>(usable->GetDesc()) : nullptr;
}

// --- the machines ---------------------------------------------------------------------------

fsmMACHINE* wpnAI_MACHINES::Machine() const
{
    wpnWEAPON* weapon = m_weapon.Get();
    return weapon ? dynamic_cast<fsmMACHINE*>(weapon->GetRoot()) : nullptr;
}

int32_t wpnAI_MACHINES::Count() const { return Machine() ? 1 : 0; }

bool wpnAI_MACHINES::IsRunning(int32_t machine) const
{
    // Index 0 is the one machine there is; another index, or a weapon whose root is not an
    // fsmMACHINE, reads as not running.
    fsmMACHINE* root = machine == 0 ? Machine() : nullptr;
    return root && !root->IsIdle();
}

bool wpnAI_MACHINES::FlagsOf(int32_t machine, STRID_FLAGS& flags) const
{
    // Cleared before the lookup, so a caller that gets false holds an empty set and not its old
    // flags.
    flags.ClearAll();
    fsmMACHINE* root = machine == 0 ? Machine() : nullptr;
    if (!root)
        return false;
    const fsmSTATE_BASE* current = root->GetCurrentState();
    if (const ctrlCONTEXT* context = current ? current->GetContext() : nullptr)
        flags.Assign(context->GetEffectiveFlags());
    // Reached even when the machine has no current state or context: the weapon's own flags still
    // count then, and the result is true. The weapon is not null here, since Machine() found its
    // root.
    m_weapon.Get()->ReportFlags(flags);
    return true;
}

bool wpnAI_MACHINES::HasFlag(int32_t machine, dsSTRID flag) const
{
    STRID_FLAGS flags;
    const int index = flag.IsValid() ? fsmNameIndex(flag) : -1;
    // Index 0 is refused along with -1, so a flag whose name maps to 0 reads as not set.
    return index > 0 && FlagsOf(machine, flags) && flags.Test(uint32_t(index));
}

float wpnAI_MACHINES::ProjectileSpeed() const
{
    const wpnWEAPON* weapon = m_weapon.Get();
    atkDISPATCH_INFO info;
    if (!weapon || !weapon->GetAttackInfo(0, info) || (info.flags & atkDISPATCH_INFO::INSTANT) ||
        !(info.flags & atkDISPATCH_INFO::HAS_SPEED))
        return 0.0f;
    return info.speed;
}

bool wpnAI_MACHINES::Holds(int32_t machine, const fsmFLAG_EXPRESSION& condition) const
{
    STRID_FLAGS flags;
    return FlagsOf(machine, flags) && condition.Evaluate(flags);
}

void wpnAI_MACHINES::FireEvent(dsSTRID event)
{
    // An invalid or empty id is dropped here, whereas SendEvent below passes on whatever id it
    // gets.
    if (wpnWEAPON* weapon = m_weapon.Get(); weapon && event.IsValid() && !event.IsEmpty())
        weapon->SendEvent(event, nullptr);
}

void wpnAI_MACHINES::SendEvent(dsSTRID eventId, void* data)
{
    if (wpnWEAPON* weapon = m_weapon.Get())
        weapon->SendEvent(eventId, data);
}

void wpnAI_MACHINES::SetIntParam(dsSTRID name, int32_t value) { m_params.GetOrCreateInt(name) = value; }

void wpnAI_MACHINES::SetFloatParam(dsSTRID name, float value) { m_params.GetOrCreateFloat(name) = value; }

bool wpnAI_MACHINES::GetIntParam(dsSTRID name, int32_t& value) const
{
    // FindInt does not create the parameter; when there is none, the caller's value stays as it
    // was.
    const int32_t* param = m_params.FindInt(name);
    if (param)
        value = *param;
    return param != nullptr;
}

bool wpnAI_MACHINES::GetFloatParam(dsSTRID name, float& value) const
{
    const float* param = m_params.FindFloat(name);
    if (param)
        value = *param;
    return param != nullptr;
}

void wpnAI_MACHINES::SetTimer(dsSTRID timer, float time, bool straight)
{
    wpnWEAPON* weapon = m_weapon.Get();
    if (!weapon)
        return;
    // The parameter and the straight event around it live on this stack frame, so a receiver must
    // copy what it wants to keep after SendEvent returns.
    TIMER_PARAM param;
    param.time = time;
    param.nameTag = timer;
    if (!straight) {
        weapon->SendEvent(fsmGetTimerSetEventId(), &param);
        return;
    }
    fsmSTRAIGHT_EVENT event;
    event.eventId = fsmGetTimerSetEventId();
    event.data = &param;
    weapon->SendEvent(fsmGetStraightEventId(), &event);
}

bool wpnAI_MACHINES::Stop()
{
    static const dsSTRID count("multistrike_count");
    // Zeroed before the machine is looked up, so the repetitions end even when the weapon is gone.
    // A count that was never set is not created.
    if (int32_t* repetitions = m_params.FindInt(count))
        *repetitions = 0;
    fsmMACHINE* root = Machine();
    if (!root)
        return false;
    root->GoToDefault();
    return !root->IsIdle();
}

// --- the runtime ----------------------------------------------------------------------------

wpnAI_RUNTIME::wpnAI_RUNTIME(wpnWEAPON* weapon, aiUNIT* unit)
    : m_weapon(weapon), m_machines(weapon),
      m_runtime(weapon ? wpnAiUsageOf(*weapon) : nullptr, &m_machines, weapon ? weapon->GetOwner() : nullptr)
{
    m_runtime.SetUser(unit);
    if (weapon) {
        // The weapon is handed a plain pointer to this object, which is why the destructor has to
        // unsubscribe it.
        weapon->Subscribe(wpnTargetRequestId(), &wpnAI_RUNTIME::OnTargetRequest, this);
        weapon->Subscribe(wpnParamsRequestId(), &wpnAI_RUNTIME::OnParamsRequest, this);
    }
}

wpnAI_RUNTIME::~wpnAI_RUNTIME()
{
    if (wpnWEAPON* weapon = m_weapon.Get())
        weapon->Unsubscribe(this);
}

void wpnAI_RUNTIME::OnParamsRequest(void* self, void* data)
{
    // The pointer handed out leads into this runtime's machines and is valid only while the
    // runtime lives.
    if (data)
        static_cast<wpnPARAMS_REQUEST*>(data)->params = &static_cast<wpnAI_RUNTIME*>(self)->m_machines.GetParams();
}

void wpnAI_RUNTIME::OnTargetRequest(void* self, void* data)
{
    const aiUNIT* user = static_cast<wpnAI_RUNTIME*>(self)->m_runtime.GetUser();
    // Without a user that has aimed, the request's hit is left untouched.
    if (data && user && user->HasAimPoints())
        static_cast<wpnTARGET_REQUEST*>(data)->hit.SetPoint(user->GetAimPoint());
}
