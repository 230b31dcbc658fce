/*
 * Runs a state machine as a controller: the description reads which machine to use, the first
 * attach builds it and tells its states their surroundings, and later passes, updates and events
 * are forwarded to it. Those calls go through the root state, which may be a holder around the
 * machine, while the readiness queries ask the machine itself. Root and machine therefore have to
 * be set together, either by Init or beforehand by the host. The description's machine can be
 * inherited and then overlaid by a section's own keys.
 */
#include "engine/smart/ctrl_fsm.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fsm/fsm_anim.h"
#include "engine/fsm/fsm_conductor.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_holder.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/ps/ps_section.h"

const ctrlCONTEXT_KEY gCtrlKeyWpnCtrl = ctrlCONTEXT_KEY::Registered(dsSTRID("wpn_ctrl"));

namespace {

dsCLASS_MASK gFsmMask;

// The cast to ctrlBASE comes before the pointer loses its type, so whoever receives the void
// pointer must turn it back into a ctrlBASE pointer.
void* CreateFsmController() { return static_cast<ctrlBASE*>(new ctrlFSM()); }

}   // namespace

// --- the description ----------------------------------------------------------------------------

void ctrlFSM_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlBASE_DESC::DeclareFields(section, context);
    ReadMachine(section);
}

void ctrlFSM_DESC::ReadMachine(const psSECTION& section)
{
    // The machine already held is handed in as the base for the read; a null section leaves it as
    // it is.
    if (!section.IsNull())
        m_fsmDesc = fsmReadMachineDesc(section, m_fsmDesc);
}

const dsCLASS_MASK& ctrlFSM_DESC::GetClassMask() const { return gFsmMask; }

// --- the controller -----------------------------------------------------------------------------

ctrlFSM::ctrlFSM() = default;

ctrlFSM::~ctrlFSM() = default;

bool ctrlFSM::Attach(ctrlCONTEXT* parent)
{
    ctrlBASE::Attach(parent);
    if (m_initialised)
        return true;
    // Raised before Init runs, so Init is tried once at most, whatever its result.
    m_initialised = true;
    return Init(parent);
}

bool ctrlFSM::Init(ctrlCONTEXT* /*parent*/)
{
    // A machine given through SetMachine skips this block, so such a controller needs no
    // description with a machine in it.
    if (!m_machine) {
        const auto* desc = dynamic_cast<const ctrlFSM_DESC*>(GetDesc());
        if (!desc || desc->GetFsmDesc().IsEmpty())
            return false;
        m_root = desc->GetFsmDesc().CreateMachine();
        m_machine = fsmMachineOf(m_root);
        if (!m_machine)
            return false;
    }
    m_context.SetValue(gCtrlKeyWpnCtrl, m_machine.Get());
    // A holder hands the context to its children only: the machine gets it
    // itself.
    fsmSTATE* root = m_root.Get();
    m_machine->SetContext(&m_context);
    if (root != m_machine.Get())
        root->SetContext(&m_context);
    // Every state learns the entity it runs for and the context its
    // controller entries run in.
    root->BroadcastEvent(fsmGetEntHolderEventId(), dynamic_cast<entENTITY*>(GetActor()));
    // This record lives on the stack and is valid only during the broadcast; the context it points
    // to is a member of the controller.
    fsmCONDUCTOR_CONTEXT record{&m_context};
    root->BroadcastEvent(fsmGetSetCtrlContextEventId(), &record);
    // The reset comes after both broadcasts, so the states it enters already know their entity and
    // context.
    root->HandleEvent(fsmGetResetEventId(), nullptr);
    // The reset leads to the default state "UNDEF"; a machine without one
    // starts in its first state.
    if (m_machine->GetCurrent() < 0)
        m_machine->GoToState(0);
    return true;
}

void ctrlFSM::Process()
{
    if (fsmSTATE* root = m_root.Get())
        root->Refresh();
}

void ctrlFSM::Execute() { Update(gsFRAME_STATE::GetFrameTime()); }

void ctrlFSM::OnEvent(dsSTRID eventId, dsPARAM_LIST_VIEW* params)
{
    // Before a successful Init there is no root, and the event is dropped, not kept for later.
    fsmSTATE* root = m_root.Get();
    if (!root || !eventId.IsValid())
        return;
    if (params)
        root->HandleEvent(fsmEVENT_ID(eventId), params);
    else
        root->HandleEventId(fsmEVENT_ID(eventId));
}

void ctrlFSM::RunTrigger(const char* /*name*/, dsPARAM_LIST_VIEW* /*params*/) {}

void ctrlFSM::Update(float dt)
{
    if (fsmSTATE* root = m_root.Get())
        root->Update(dt);
}

void ctrlFSM::DeliverEvent(dsSTRID /*eventId*/, void* /*data*/) {}

bool ctrlFSM::IsReady() const
{
    const fsmMACHINE* machine = m_machine.Get();
    return !machine || machine->IsInTargetState();
}

bool ctrlFSM::IsDefaultCurrent() const
{
    const fsmMACHINE* machine = m_machine.Get();
    return !machine || machine->IsDefaultCurrent();
}

// --- registration -------------------------------------------------------------------------------

const dsCLASS_MASK& ctrlGetFsmMask() { return gFsmMask; }

bool soRegisterFsmController()
{
    BRAND_KIND* controllers = ctrlGetControllerBrand();
    if (!controllers || !controllers->FindDesc("ctrl_base"))
        return false;
    // The lookup makes repeated calls harmless: the class is registered once.
    if (!controllers->FindDesc(ctrlFSM_CLASS))
        BrandRegisterKindClass(controllers, ctrlFSM_CLASS, "ctrl_base", &BrandCreateDesc<ctrlFSM_DESC>,
                               &BrandCopyDesc<ctrlFSM_DESC>, &CreateFsmController, gFsmMask, &ctrlGetBaseMask());
    return controllers->FindDesc(ctrlFSM_CLASS) != nullptr;
}
