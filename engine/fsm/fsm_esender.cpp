#include "engine/fsm/fsm_esender.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/fsm/fsm_anim.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gEsenderMap = nullptr;

fsmSTATE* NewEsender() { return new fsmESENDER(); }
fsmSTATE_DESC* NewEsenderDesc() { return new fsmESENDER_DESC(); }

}   // namespace

// --- the description ----------------------------------------------------------------------

const fsmEVENT_MAP* fsmESENDER_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gEsenderMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        map.AddEventHandler(fsmGetEntHolderEventId(), fsmBindEvent<fsmESENDER, &fsmESENDER::OnEntityHolder>());
    });
}

void fsmESENDER_DESC::Load(psSECTION section, const char* /*label*/)
{
    const psARRAY events = section.GetArray("interceptEventList");
    for (int i = 0; i < events.Count(); ++i) {
        const dsSTRID event = events.GetStrId(i, dsSTRID());
        if (!event.IsEmpty())
            interceptEvents.Push(event);
    }
}

void fsmESENDER_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    static_cast<fsmESENDER_DESC&>(destination).interceptEvents =
        static_cast<const fsmESENDER_DESC&>(source).interceptEvents;
}

// --- the state ----------------------------------------------------------------------

dsSTRID fsmESENDER::StateName() const
{
    const auto* desc = static_cast<const fsmSTATE_DESC*>(GetDescription());
    return desc ? desc->name : dsSTRID();
}

void fsmESENDER::OnEntityHolder(entENTITY* entity)
{
    if (entity)
        m_property = dynamic_cast<propFSM*>(propFindFsm(entity->GetContainer()));
}

void fsmESENDER::Enter()
{
    if (!m_property)
        return;
    dsSTRID name = StateName();
    m_property->Notify(fsmGetEnterEventId(), &name);
}

void fsmESENDER::Exit()
{
    if (!m_property)
        return;
    dsSTRID name = StateName();
    m_property->Notify(fsmPropExitId(), &name);
}

bool fsmESENDER::CollectGoals(dsSTRID eventId, dsVECTOR<int>& /*goals*/)
{
    const auto* desc = static_cast<const fsmESENDER_DESC*>(GetDescription());
    if (!desc || !m_property)
        return false;
    bool listed = false;
    for (int i = 0; i < desc->interceptEvents.Count() && !listed; ++i)
        listed = desc->interceptEvents[i] == eventId;
    if (!listed)
        return false;
    fsmINTERCEPT_RECORD record{StateName(), eventId, false};
    m_property->Notify(fsmPropInterceptId(), &record);
    return record.result;
}

void fsmAddEsenderKind(fsmSTATE_FACTORY& factory)
{
    factory.AddKind("esender", &NewEsender, &NewEsenderDesc, &fsmESENDER_DESC::Copy);
}
