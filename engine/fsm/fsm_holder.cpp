/*
 * Joins a container and a nested machine so that they act as one state. Queries, events and frame
 * calls go to the container part first and then to the machine. Enter resets the machine; Exit
 * takes effect once per entry, resets it again and notifies its listeners. Changes of the children
 * and of the machine travel up wrapped in one record type, and PassChange hands them to the
 * matching side on the way down. A holder may have no machine and then counts as finished.
 */
#include "engine/fsm/fsm_holder.h"

#include <algorithm>

#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gHolderMap = nullptr;

fsmSTATE* NewHolder() { return new fsmHOLDER(); }
fsmSTATE_DESC* NewHolderDesc() { return new fsmHOLDER_DESC(); }

const dsSTRID& HolderKind()
{
    static const dsSTRID id("fsm_holder");
    return id;
}

}   // namespace

// --- goal information ---------------------------------------------------------------------

bool fsmGOAL_INFO::LookupKey(uint8_t key, fsmROUTE& route) const
{
    for (const KEY& entry : keys) {
        if (entry.key != key)
            continue;
        // The value packs two bytes, the type in the low one and next above it: 0x0302 gives type
        // 2 and next 3. On a miss the route is left untouched.
        route.type = uint8_t(entry.value & 0xFF);
        route.next = uint8_t(entry.value >> 8);
        route.target = entry.target;
        return true;
    }
    return false;
}

// Appends up to two goals without clearing the list. The first entry for the event settles it,
// even when both its goals are fsmSTATE_NONE.
void fsmGOAL_INFO::LookupGoals(dsSTRID eventId, dsVECTOR<int>& out) const
{
    for (const GOALS& entry : goals) {
        if (entry.eventId != eventId)
            continue;
        if (entry.first != fsmSTATE_NONE)
            out.Push(entry.first);
        if (entry.second != fsmSTATE_NONE)
            out.Push(entry.second);
        return;
    }
}

// --- the description ----------------------------------------------------------------------

const fsmEVENT_MAP* fsmHOLDER_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gHolderMap, &fsmCONTAINER_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using H = fsmHOLDER;
        map.AddEventHandler(fsmGetStraightEventId(), fsmBindEvent<H, &H::OnStraightToMachine>());
        map.AddEventHandler(fsmGetChangeActivateFsmEventId(), fsmBindEvent<H, &H::OnMachineChange>());
    });
}

void fsmHOLDER_DESC::Load(psSECTION section, const char* label)
{
    fsmCONTAINER_DESC::Load(section, label);
    // The current values serve as defaults, so a key missing from the section keeps what the
    // description already had, for example from a template.
    priority = section.GetIntDef("priority", priority);
    const dsSTRING goalInfo = section.GetStringDef("srcGoalInfo", dsSTRING());
    if (!goalInfo.IsEmpty())
        srcGoalInfo = dsSTRID(goalInfo);
    isSyncBySelf = section.GetBoolDef("isSyncBySelf", isSyncBySelf ? 1 : 0) != 0;
    const psSECTION machine = section.GetSectionDef("descFsm");
    // Parsed without a base and under an empty name, so the library does not keep it; the handle
    // here does. Without "descFsm" a nested handle copied in earlier stays.
    if (!machine.IsNull())
        nested = fsmLibrary().ParseDesc(machine, fsmDESC_REF(), "", factory);
}

void fsmHOLDER_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    fsmCONTAINER_DESC::Copy(source, destination);
    // The casts need both sides to be holder descriptions; the factory compares their kinds before
    // it calls this function.
    auto& to = static_cast<fsmHOLDER_DESC&>(destination);
    const auto& from = static_cast<const fsmHOLDER_DESC&>(source);
    to.priority = from.priority;
    to.srcGoalInfo = from.srcGoalInfo;
    to.isSyncBySelf = from.isSyncBySelf;
    // Both descriptions share the nested one. Holders still get separate machines, since each
    // instantiates its own in InitFromDesc.
    to.nested = from.nested;
}

// --- the state ----------------------------------------------------------------------

fsmHOLDER::fsmHOLDER() = default;

fsmHOLDER::~fsmHOLDER()
{
    // Other handles may keep the machine alive after the holder, so its parent pointer must not
    // stay behind. A machine that has since been given another parent is left alone.
    if (m_machine && m_machine->GetParent() == this)
        m_machine->SetParent(nullptr);
}

void fsmHOLDER::SetMachine(const dsSHARED_PTR<fsmMACHINE>& machine)
{
    m_machine = machine;
    if (m_machine)
        m_machine->SetParent(this);
}

bool fsmHOLDER::Query(int16_t queryType, void* result)
{
    bool answered = fsmCONTAINER::Query(queryType, result);
    // The machine's Query stands left of the "||" so that it runs even when the container has
    // answered; being last, it can write over the container's result.
    if (m_machine)
        answered = m_machine->Query(queryType, result) || answered;
    return answered;
}

void fsmHOLDER::ReceiveEvent(fsmEVENT_ID eventId, void* data)
{
    fsmCONTAINER::ReceiveEvent(eventId, data);
    if (m_machine)
        m_machine->HandleEvent(eventId, data);
}

void fsmHOLDER::BroadcastEvent(fsmEVENT_ID eventId, void* data)
{
    fsmCONTAINER::BroadcastEvent(eventId, data);
    if (m_machine)
        m_machine->BroadcastEvent(eventId, data);
}

fsmLISTENER_MAP* fsmHOLDER::GetListenerMap() { return m_machine ? m_machine->GetListenerMap() : nullptr; }

bool fsmHOLDER::IsInTargetState() const { return m_machine ? m_machine->IsInTargetState() : true; }

bool fsmHOLDER::IsRootFlagSet() const
{
    // Inside another machine the outer parent decides; the holder's own machine is asked only when
    // there is no parent.
    if (const fsmSTATE* parent = GetParent())
        return parent->IsRootFlagSet();
    return m_machine ? m_machine->IsRootFlagSet() : false;
}

void fsmHOLDER::Update(float dt)
{
    fsmCONTAINER::Update(dt);
    if (m_machine)
        m_machine->Update(dt);
}

void fsmHOLDER::ApplyFrame()
{
    fsmCONTAINER::ApplyFrame();
    if (m_machine)
        m_machine->ApplyFrame();
}

void fsmHOLDER::Refresh()
{
    fsmCONTAINER::Refresh();
    if (m_machine)
        m_machine->Refresh();
}

std::unique_ptr<fsmSYNC_RECORD> fsmHOLDER::CreateChangeRecord() { return std::make_unique<fsmHOLDER_CHANGE_REC>(); }

std::unique_ptr<fsmSYNC_RECORD> fsmHOLDER::CreateUpdateRecord() { return std::make_unique<fsmHOLDER_UPDATE_REC>(); }

void fsmHOLDER::Enter()
{
    // Cleared before the container's Enter, so that an Exit called from within it is not skipped.
    m_terminated = false;
    m_finishedOverride = false;
    fsmCONTAINER::Enter();
    if (m_machine)
        m_machine->HandleEvent(fsmGetResetEventId(), nullptr);
}

void fsmHOLDER::Exit()
{
    // Once per entry: a machine may leave a state that a reset leaves again.
    if (m_terminated)
        return;
    m_terminated = true;
    fsmCONTAINER::Exit();
    if (!m_machine)
        return;
    // Read before the reset event, which can change the answer. The first value of the notice is
    // true when the machine was left unfinished.
    const bool finished = fsmMachineFinished(*m_machine);
    m_machine->HandleEvent(fsmGetResetEventId(), nullptr);
    fsmDETACH_NOTICE notice{!finished, true};
    m_machine->GetListenerMap()->Fire(smtGetCmdDetachEventId(), &notice);
}

bool fsmHOLDER::IsFinished()
{
    if (m_finishedOverride)
        return true;
    return m_machine ? fsmMachineFinished(*m_machine) : true;
}

int fsmHOLDER::GetPriority() const
{
    // No description, or one of another kind, gives priority 1, even if its type derives from
    // fsmHOLDER_DESC.
    const auto* desc = dynamic_cast<const fsmHOLDER_DESC*>(GetDescription());
    return desc && desc->kind == HolderKind() ? desc->priority : 1;
}

bool fsmHOLDER::LookupGoalSlot(int target, fsmROUTE& route) const
{
    // The range is tested before the cast, because 256 would wrap to key 0.
    return m_goalInfo && target >= 0 && target < 256 && m_goalInfo->LookupKey(uint8_t(target), route);
}

bool fsmHOLDER::DefersSwitch(const fsmSTATE_ENTRY* target)
{
    return m_deferOverride || fsmCONTAINER::DefersSwitch(target);
}

bool fsmHOLDER::CollectGoals(dsSTRID eventId, dsVECTOR<int>& goals)
{
    if (fsmCONTAINER::CollectGoals(eventId, goals))
        return true;
    // Goals from the table are added while the answer stays false; only the container's own answer
    // can be true.
    if (m_goalInfo)
        m_goalInfo->LookupGoals(eventId, goals);
    return false;
}

void fsmHOLDER::InitFromDesc(const fsmSTATE_DESC* description, fsmSTATE_FACTORY* factory)
{
    fsmCONTAINER::InitFromDesc(description, factory);
    const auto* desc = dynamic_cast<const fsmHOLDER_DESC*>(description);
    // The machine does not count its description, so the nested handle in this description has to
    // live as long as the machine.
    if (desc && !desc->nested.IsEmpty())
        SetMachine(desc->nested.Instantiate());
}

// --- synchronisation ------------------------------------------------------------------

void fsmHOLDER::PassChange(dsSTRID eventId, fsmSYNC_RECORD* record)
{
    auto* change = dynamic_cast<fsmHOLDER_CHANGE_REC*>(record);
    // A record marked as the machine's never goes on to the container, even when the holder has no
    // machine or the record has no child.
    if (change && change->fromMachine) {
        if (m_machine && change->child)
            m_machine->RunEventHandlers(eventId, change->child.get());
        return;
    }
    fsmCONTAINER::PassChange(eventId, record);
}

void fsmHOLDER::OnSyncUpdate(fsmSYNC_RECORD* record)
{
    auto* update = dynamic_cast<fsmHOLDER_UPDATE_REC*>(record);
    if (!update)
        return;
    if (m_machine && update->machine)
        m_machine->RunEventHandlers(fsmGetSyncUpdateEventId(), update->machine.get());
    // Both parts are lent as raw pointers; the holder's record goes on owning them.
    if (update->children)
        fsmCONTAINER::OnSyncUpdate(update->children.get());
}

void fsmHOLDER::OnChangeActivate(fsmCHANGE_NOTICE* notice)
{
    if (!notice)
        return;
    auto record = std::make_unique<fsmHOLDER_CHANGE_REC>();
    record->index = notice->index;
    record->count = ChildCount();
    // The move empties the notice, so its sender no longer has the record after this handler.
    record->child = std::move(notice->record);
    PassOn(std::move(record));
}

void fsmHOLDER::OnMachineChange(fsmCHANGE_NOTICE* notice)
{
    if (!notice)
        return;
    auto record = std::make_unique<fsmHOLDER_CHANGE_REC>();
    record->fromMachine = true;
    record->child = std::move(notice->record);
    PassOn(std::move(record));
}

void fsmHOLDER::PassOn(std::unique_ptr<fsmHOLDER_CHANGE_REC> record)
{
    fsmCHANGE_NOTICE notice;
    // A change in child 2 of a holder at index 5 becomes a record with index 2 inside a notice
    // with index 5, so a receiver can find its way down level by level.
    notice.index = GetIndex();
    notice.record = std::move(record);
    // With neither a parent nor a machine nobody is told, and the record is deleted with the
    // notice.
    if (fsmSTATE* parent = GetParent())
        parent->RunEventHandlers(fsmGetChangeActivateFsmEventId(), &notice);
    else if (m_machine)
        m_machine->GetListenerMap()->Fire(fsmGetChangeActivateFsmEventId(), &notice);
}

bool fsmHOLDER::OnCollectUpdate(fsmUPDATE_COLLECTION* collection)
{
    if (!collection)
        return false;
    auto record = std::make_unique<fsmHOLDER_UPDATE_REC>();
    if (m_machine)
        record->machine = fsmCollectUpdate(*m_machine);
    // OnSyncUpdate takes the same two parts out again and skips one that is null, such as the
    // machine's part when there is no machine.
    record->children = CollectChildren();
    collection->record = std::move(record);
    return true;
}

void fsmHOLDER::OnStraightToMachine(fsmSTRAIGHT_EVENT* event)
{
    if (m_machine)
        m_machine->RunEventHandlers(fsmGetStraightEventId(), event);
}

void fsmAddHolderKind(fsmSTATE_FACTORY& factory)
{
    factory.AddKind("fsm_holder", &NewHolder, &NewHolderDesc, &fsmHOLDER_DESC::Copy);
}

dsSHARED_PTR<fsmMACHINE> fsmMachineOf(const dsSHARED_PTR<fsmSTATE>& root)
{
    // A holder's answer is final: its machine handle is returned even when it is null.
    if (const dsSHARED_PTR<fsmHOLDER> holder = root.DynamicCast<fsmHOLDER>())
        return holder->GetMachineHandle();
    return root.DynamicCast<fsmMACHINE>();
}
