#include "engine/fsm/fsm_conductor.h"

#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/os/os_stand_in.h"

namespace {

fsmEVENT_MAP* gComposerMap = nullptr;

fsmSTATE* NewComposerState() { return new fsmCOMPOSER_STATE(); }
fsmSTATE_DESC* NewComposerDesc() { return new fsmCOMPOSER_DESC(); }

}   // namespace

const dsSTRID& fsmGetSetCtrlContextEventId()
{
    static const dsSTRID id = fsmJoinEventId("conductor", "set_ctrl_context");
    return id;
}

// --- the description --------------------------------------------------------------------

const fsmEVENT_MAP* fsmCOMPOSER_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gComposerMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        // Through the non-virtual callers, so that a derived state's
        // override answers.
        map.AddEventHandler(fsmGetSetCtrlContextEventId(),
                            fsmBindEvent<fsmCOMPOSER_STATE, &fsmCOMPOSER_STATE::CallBindContext>());
        map.AddEventHandler(fsmGetResetEventId(), fsmBindEvent<fsmCOMPOSER_STATE, &fsmCOMPOSER_STATE::CallOnReset>());
    });
}

void fsmCOMPOSER_DESC::Copy(const fsmSTATE_DESC& /*source*/, fsmSTATE_DESC& /*destination*/) {}

// --- the state ---------------------------------------------------------------------------

TVX_STAND_IN("fsmCOMPOSER_STATE", "the composer state runs no controller entries: its description reads no embedded "
                                  "controller, so \"enter\", \"exit\", \"reset\", \"end\" and \"eventTriggers\" do "
                                  "nothing and an armed state finishes at its next update");
void fsmCOMPOSER_STATE::Enter()
{
    m_finished = false;
    m_armed = false;
}

void fsmCOMPOSER_STATE::Exit() {}

void fsmCOMPOSER_STATE::OnReset() {}

void fsmCOMPOSER_STATE::Refresh()
{
    if (m_ctrlContext && (m_ctrlContext->GetPass() & 1u) != 0)
        m_armed = true;
}

void fsmCOMPOSER_STATE::Update(float /*dt*/)
{
    if (m_armed)
        m_finished = true;
}

void fsmCOMPOSER_STATE::BindContext(fsmCONDUCTOR_CONTEXT* record)
{
    m_ctrlContext = record ? record->context : nullptr;
}

// --- the registry ------------------------------------------------------------------------

fsmSTATE_FACTORY& GetConductorRegistry()
{
    // Kept until exit: the description library holds it by name.
    static fsmSTATE_FACTORY* const registry = [] {
        fsmSTATE_FACTORY* factory = fsmMakeCommonFactory("fsm_conductor");
        factory->AddKind("composer_state", &NewComposerState, &NewComposerDesc, &fsmCOMPOSER_DESC::Copy);
        return factory;
    }();
    // A shut-down empties the library: the registry goes in again.
    if (fsmLibrary().FindFactory(registry->GetName()) != registry)
        fsmLibrary().AddFactory(registry->GetName(), registry);
    return *registry;
}
