/*
 * Implements a state whose behaviour comes from data: a list of controller entries that is
 * processed on each Refresh, with some named entries taken out to be run at set moments. The
 * description looks those entries up whenever it is loaded or copied, and the state fetches them
 * through it at each use. The context has to be bound before Enter, or the entering entry is
 * silently skipped. Finishing takes two steps, since Refresh must arm the state before Update asks
 * whether it is over.
 */
#include "engine/fsm/fsm_conductor.h"

#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gComposerMap = nullptr;

fsmSTATE* NewComposerState() { return new fsmCOMPOSER_STATE(); }
fsmSTATE_DESC* NewComposerDesc() { return new fsmCOMPOSER_DESC(); }

}   // namespace

const fsmKEPT_EVENT_ID& fsmGetSetCtrlContextEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("conductor", "set_ctrl_context"));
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

// Begins with an empty list instead of null, because FindEntries and Copy dereference the list
// without checking it.
fsmCOMPOSER_DESC::fsmCOMPOSER_DESC() : m_controller(new ctrlLIST_DESC()) {}

void fsmCOMPOSER_DESC::Load(psSECTION section, const char* label)
{
    fsmSTATE_DESC::Load(section, label);
    if (section.IsNull())
        return;
    // Either key replaces the whole list: entries inherited through Copy are dropped, not merged
    // with the new ones.
    if (section.HasKey("triggers") || section.HasKey("actions")) {
        m_controller = new ctrlLIST_DESC();
        m_controller->DeclareFields(section, label);
        // The list runs in every pass one of its entries runs in, never in
        // the post-execution pass itself.
        m_controller->flags &= static_cast<uint8_t>(~ctrlPASS_BITS);
        // The collected value is not read afterwards; the call matters for the passes it leaves on
        // the list. That is why the list's own pass bits are cleared before it and the post pass
        // is taken out after it.
        uint8_t collected = 0;
        m_controller->CollectPasses(collected);
        m_controller->flags &= static_cast<uint8_t>(~ctrlPASS_POST);
    }
    psARRAY names;
    if (section.ReadArray("eventTriggers", names)) {
        m_triggerNames.Clear();
        for (int i = 0; i < names.Count(); ++i)
            m_triggerNames.Push(dsSTRID(names.GetString(i, dsSTRING()).CStr()));
    }
    // Needed even when the list was not replaced, since new trigger names must then be looked up
    // in the old list.
    FindEntries();
}

void fsmCOMPOSER_DESC::FindEntries()
{
    static const dsSTRID kEnd("end");
    static const dsSTRID kEnter("enter");
    static const dsSTRID kExit("exit");
    static const dsSTRID kReset("reset");
    const ctrlLIST_DESC& list = *m_controller;
    m_end = ctrlFindChild(list, kEnd);
    m_enter = ctrlFindChild(list, kEnter);
    m_exit = ctrlFindChild(list, kExit);
    m_reset = ctrlFindChild(list, kReset);
    for (ctrlDESC* entry : {m_end.Get(), m_enter.Get(), m_exit.Get(), m_reset.Get()})
        if (entry)
            entry->SetPasses(ctrlPASS_EXCLUDED);
    m_triggers.Clear();
    // Unknown names leave no gap, so a position in m_triggers need not match the one in
    // m_triggerNames: if the second of three names is missing, the third ends up at position 1.
    for (const dsSTRID& name : m_triggerNames)
        if (dsREF_PTR<ctrlDESC> entry = ctrlFindChild(list, name)) {
            entry->SetPasses(ctrlPASS_EXCLUDED);
            m_triggers.Push(entry);
        }
}

void fsmCOMPOSER_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    const auto* from = dynamic_cast<const fsmCOMPOSER_DESC*>(&source);
    auto* to = dynamic_cast<fsmCOMPOSER_DESC*>(&destination);
    if (!from || !to || from == to)
        return;
    to->m_controller = new ctrlLIST_DESC(*from->m_controller);
    to->m_triggerNames = from->m_triggerNames;
    // The entry pointers are not copied, as they would still point into the source's list; they
    // are looked up again in the new one.
    to->FindEntries();
}

// --- the state ---------------------------------------------------------------------------

const fsmCOMPOSER_DESC* fsmCOMPOSER_STATE::ComposerDesc() const
{
    return dynamic_cast<const fsmCOMPOSER_DESC*>(GetDescription());
}

bool fsmCOMPOSER_STATE::RunEntry(ctrlDESC* entry)
{
    return entry && m_ctrlContext && ctrlRunInPass(entry, *m_ctrlContext, ctrlPASS_EXCLUDED);
}

void fsmCOMPOSER_STATE::Enter()
{
    // Both flags are cleared before the entry runs, so a state entered again does not look
    // finished from its last run.
    m_finished = false;
    m_armed = false;
    if (const fsmCOMPOSER_DESC* desc = ComposerDesc())
        RunEntry(desc->GetEnter());
}

void fsmCOMPOSER_STATE::Exit()
{
    if (const fsmCOMPOSER_DESC* desc = ComposerDesc())
        RunEntry(desc->GetExit());
}

void fsmCOMPOSER_STATE::OnReset()
{
    if (const fsmCOMPOSER_DESC* desc = ComposerDesc())
        RunEntry(desc->GetReset());
}

void fsmCOMPOSER_STATE::Refresh()
{
    if (!m_ctrlContext)
        return;
    if (const fsmCOMPOSER_DESC* desc = ComposerDesc())
        if (ctrlLIST_DESC* controller = desc->GetController())
            controller->Process(*m_ctrlContext);
    // Comes after Process, so that the list has been processed in a main pass before Update may
    // finish the state.
    if ((m_ctrlContext->GetPass() & ctrlPASS_MAIN) != 0)
        m_armed = true;
}

void fsmCOMPOSER_STATE::Update(float /*dt*/)
{
    if (!m_armed)
        return;
    const fsmCOMPOSER_DESC* desc = ComposerDesc();
    ctrlDESC* end = desc ? desc->GetEnd() : nullptr;
    // The answer is stored afresh on each update, so a finished state becomes unfinished again if
    // its "end" entry later answers false.
    m_finished = end ? RunEntry(end) : true;
}

void fsmCOMPOSER_STATE::BindContext(fsmCONDUCTOR_CONTEXT* record)
{
    // A null record unbinds the context; from then on Refresh returns early and RunEntry answers
    // false.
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
