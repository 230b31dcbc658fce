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

namespace {

dsCLASS_MASK gFsmMask;

void* CreateFsmController() { return static_cast<ctrlBASE*>(new ctrlFSM()); }

}   // namespace

// --- the description ----------------------------------------------------------------------------

void ctrlFSM_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlPLAIN_DESC::DeclareFields(section, context);
    if (section.IsNull())
        return;
    m_fsmDesc = fsmReadMachineDesc(section, m_fsmDesc);
}

const dsCLASS_MASK& ctrlFSM_DESC::GetClassMask() const { return gFsmMask; }

// --- the controller -----------------------------------------------------------------------------

ctrlFSM::ctrlFSM() = default;

ctrlFSM::~ctrlFSM() = default;

bool ctrlFSM::Attach(ctrlCONTEXT* parent)
{
    ctrlPLAIN::Attach(parent);
    if (m_initialised)
        return true;
    m_initialised = true;
    return Init(parent);
}

bool ctrlFSM::Init(ctrlCONTEXT* /*parent*/)
{
    if (!m_machine) {
        const auto* desc = dynamic_cast<const ctrlFSM_DESC*>(GetDesc());
        if (!desc || desc->GetFsmDesc().IsEmpty())
            return false;
        m_root = desc->GetFsmDesc().CreateMachine();
        m_machine = fsmMachineOf(m_root);
        if (!m_machine)
            return false;
    }
    // A holder hands the context to its children only: the machine gets it
    // itself.
    fsmSTATE* root = m_root.Get();
    m_machine->SetContext(&m_context);
    if (root != m_machine.Get())
        root->SetContext(&m_context);
    // Every state learns the entity it runs for and the context its
    // controller entries run in.
    root->BroadcastEvent(fsmGetEntHolderEventId(), dynamic_cast<entENTITY*>(GetActor()));
    fsmCONDUCTOR_CONTEXT record{&m_context};
    root->BroadcastEvent(fsmGetSetCtrlContextEventId(), &record);
    root->HandleEvent(fsmGetResetEventId(), nullptr);
    return true;
}

void ctrlFSM::Process()
{
    ctrlPLAIN::Process();
    if (fsmSTATE* root = m_root.Get())
        root->Refresh();
    if (m_context.GetPass() & ctrlPASS_MAIN)
        Update(gsFRAME_STATE::GetFrameTime());
}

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

// --- registration -------------------------------------------------------------------------------

const dsCLASS_MASK& ctrlGetFsmMask() { return gFsmMask; }

bool soRegisterFsmController()
{
    BRAND_KIND* controllers = ctrlGetControllerBrand();
    if (!controllers || !controllers->FindDesc("ctrl_plain"))
        return false;
    if (!controllers->FindDesc(ctrlFSM_CLASS))
        BrandRegisterKindClass(controllers, ctrlFSM_CLASS, "ctrl_plain", &BrandCreateDesc<ctrlFSM_DESC>,
                               &BrandCopyDesc<ctrlFSM_DESC>, &CreateFsmController, gFsmMask, &ctrlGetPlainMask());
    return controllers->FindDesc(ctrlFSM_CLASS) != nullptr;
}
