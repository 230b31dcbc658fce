/*
 * Makes a group of child states act as one: calls, events and queries are passed on to the
 * children, and their answers are merged. The description builds the child list from data,
 * possibly on top of a copied one, and InitFromDesc turns it into live states numbered in order.
 * That number is the children's address in synchronisation: a change on its way up is wrapped with
 * it, and a record on its way down is routed by it. Two peers therefore understand each other only
 * if they hold the same children in the same order.
 */
#include "engine/fsm/fsm_container.h"

#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"

namespace {

// A child index is 8 bits wide: a container holds at most this many.
constexpr size_t kMaxChildren = 256;

fsmEVENT_MAP* gContainerMap = nullptr;

fsmSTATE* NewContainer() { return new fsmCONTAINER(); }
fsmSTATE_DESC* NewContainerDesc() { return new fsmCONTAINER_DESC(); }

}   // namespace

const fsmKEPT_EVENT_ID& fsmGetStraightEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("fsm", "straight_event"));
    return id;
}

// --- the description ----------------------------------------------------------------------

const fsmEVENT_MAP* fsmCONTAINER_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gContainerMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using C = fsmCONTAINER;
        map.AddEventHandler(fsmGetStraightEventId(), fsmBindEvent<C, &C::OnStraightEvent>());
        map.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<C, &C::OnChangeApply>());
        map.AddEventHandler(fsmGetChangeApplyOfflineEventId(), fsmBindEvent<C, &C::OnChangeApplyOffline>());
        map.AddEventHandler(fsmGetSyncUpdateEventId(), fsmBindEvent<C, &C::OnSyncUpdate>());
        map.AddEventHandler(fsmGetChangeActivateEventId(), fsmBindEvent<C, &C::OnChangeActivate>());
        map.AddQueryHandler(fsmQueryTypeNumber<fsmUPDATE_COLLECTION>(), fsmBindQuery<C, &C::OnCollectUpdate>());
    });
}

int fsmCONTAINER_DESC::FindChild(dsSTRID name) const
{
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].name == name)
            return int(i);
    return -1;
}

void fsmCONTAINER_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    auto& to = static_cast<fsmCONTAINER_DESC&>(destination);
    const auto& from = static_cast<const fsmCONTAINER_DESC&>(source);
    to.kind = from.kind;
    to.name = from.name;
    // Load creates the child descriptions through this pointer; without a factory it would add
    // none.
    to.factory = from.factory;
    to.children = from.children;
}

void fsmCONTAINER_DESC::Load(psSECTION section, const char* label)
{
    const psSECTION states = section.GetSectionDef("states");
    const int count = states.Count();
    for (int i = 0; i < count; ++i) {
        const dsSTRID childName = states.GetKeyName(i);
        if (childName.IsEmpty())
            continue;
        psSECTION childSection;
        if (!psDataToSection(states.GetValueAt(i), childSection))
            continue;
        int index = FindChild(childName);
        // Drops an inherited child. Those behind it move down, so removing b from a, b, c changes
        // the index of c from 2 to 1.
        if (childSection.GetBoolDef("remove", 0)) {
            if (index >= 0)
                children.erase(children.begin() + index);
            continue;
        }
        const fsmSTATE_DESC* existing = index >= 0 ? children[size_t(index)].description.Get() : nullptr;
        // An existing child may leave out "type" and keeps its kind, so a section can change a few
        // keys of it and inherit the rest.
        const dsSTRID childKind = childSection.GetStrIdDef("type", existing ? existing->kind : dsSTRID());
        // The factory copies `existing` into the new description when the kind is the same.
        fsmSTATE_DESC* description = factory ? factory->CreateDesc(childKind, existing) : nullptr;
        if (!description)
            continue;
        if (index < 0) {
            // Tested only for new names, so children can still be replaced when the container is
            // full. Beyond the limit, the 8-bit index given in InitFromDesc would wrap and a 257th
            // child would share index 0.
            if (children.size() >= kMaxChildren) {
                osLogOutput("container '%s': more than %d children; '%s' is left out", name.GetStr(), int(kMaxChildren),
                            childName.GetStr());
                // No child owns the new description yet, so it must be deleted by hand on this
                // path.
                delete description;
                continue;
            }
            children.push_back(CHILD{childName, {}});
            index = int(children.size()) - 1;
        }
        CHILD& child = children[size_t(index)];
        // An existing child gets a new description in place of its old one, which is never edited,
        // and keeps its position and with it its index.
        child.description.Reset(description);
        description->name = name;
        // Must precede Load, because a child that is itself a container creates its own children
        // through this factory.
        description->factory = factory;
        description->Load(childSection, label);
    }
}

void fsmCONTAINER_DESC::CollectAnimationNames(dsVECTOR<dsSTRID>& names)
{
    for (CHILD& child : children)
        if (child.description)
            child.description->CollectAnimationNames(names);
}

// --- the state ----------------------------------------------------------------------

fsmCONTAINER::~fsmCONTAINER() = default;

bool fsmCONTAINER::Query(int16_t queryType, void* result)
{
    bool answered = fsmSTATE::Query(queryType, result);
    // The call stands to the left of "||", so each child is asked even after another has answered.
    // All of them receive the same result pointer.
    for (CHILD& child : m_children)
        answered = child.state->Query(queryType, result) || answered;
    return answered;
}

void fsmCONTAINER::ReceiveEvent(fsmEVENT_ID eventId, void* data)
{
    RunEventHandlers(eventId, data);
    // Differs from BroadcastEvent in the call made on the children: HandleEvent here,
    // BroadcastEvent there. In both, the container's own handlers run first.
    for (CHILD& child : m_children)
        child.state->HandleEvent(eventId, data);
}

void fsmCONTAINER::BroadcastEvent(fsmEVENT_ID eventId, void* data)
{
    RunEventHandlers(eventId, data);
    for (CHILD& child : m_children)
        child.state->BroadcastEvent(eventId, data);
}

void fsmCONTAINER::OnStraightEvent(void* data)
{
    // Runs the children's handlers directly, without their HandleEvent. A nested container has
    // this same handler in its map and so passes the event one level further down.
    for (CHILD& child : m_children)
        child.state->RunEventHandlers(fsmGetStraightEventId(), data);
}

std::unique_ptr<fsmSYNC_RECORD> fsmCONTAINER::CreateChangeRecord()
{
    return std::make_unique<fsmCONTAINER_CHANGE_REC>();
}

std::unique_ptr<fsmSYNC_RECORD> fsmCONTAINER::CreateUpdateRecord()
{
    return std::make_unique<fsmCONTAINER_UPDATE_REC>();
}

void fsmCONTAINER::PassChange(dsSTRID eventId, fsmSYNC_RECORD* record)
{
    auto* change = dynamic_cast<fsmCONTAINER_CHANGE_REC*>(record);
    // A record from a peer may name a child this container does not have.
    if (!change || change->index < 0 || change->index >= ChildCount() || !change->child)
        return;
    // Removes one layer of wrapping: the child sees only the inner record, and a nested container
    // finds its own layer there. The child borrows the record, which stays owned by the outer one.
    GetChild(change->index)->RunEventHandlers(eventId, change->child.get());
}

void fsmCONTAINER::OnSyncUpdate(fsmSYNC_RECORD* record)
{
    auto* update = dynamic_cast<fsmCONTAINER_UPDATE_REC*>(record);
    if (!update)
        return;
    // Entries are checked one by one, so an entry without a record or with an unknown index is
    // skipped and the others still arrive.
    for (fsmCONTAINER_UPDATE_REC::ENTRY& entry : update->entries)
        if (entry.record && entry.index >= 0 && entry.index < ChildCount())
            GetChild(entry.index)->RunEventHandlers(fsmGetSyncUpdateEventId(), entry.record.get());
}

void fsmCONTAINER::OnChangeActivate(fsmCHANGE_NOTICE* notice)
{
    fsmSTATE* parent = GetParent();
    if (!notice || !parent)
        return;
    // Each level adds one layer. If child 2 of a container with 4 children reports a change and
    // the container has index 5 in its parent, the record carries index 2 and count 4, and the
    // notice sent up carries index 5.
    auto wrapped = std::make_unique<fsmCONTAINER_CHANGE_REC>();
    wrapped->index = notice->index;
    wrapped->count = ChildCount();
    // The record is moved out, so the notice passed in no longer holds one when this returns.
    wrapped->child = std::move(notice->record);
    fsmCHANGE_NOTICE up;
    up.flag = notice->flag;
    up.index = GetIndex();
    up.record = std::move(wrapped);
    parent->RunEventHandlers(fsmGetChangeActivateEventId(), &up);
}

std::unique_ptr<fsmCONTAINER_UPDATE_REC> fsmCONTAINER::CollectChildren()
{
    auto update = std::make_unique<fsmCONTAINER_UPDATE_REC>();
    for (int i = 0; i < ChildCount(); ++i) {
        fsmSTATE_BASE* child = GetChild(i);
        // Serves twice: null means that the child has no update record and is skipped, otherwise
        // it is the fallback when collecting yields nothing.
        std::unique_ptr<fsmSYNC_RECORD> fresh = child->CreateUpdateRecord();
        if (!fresh)
            continue;
        std::unique_ptr<fsmSYNC_RECORD> record = fsmCollectUpdate(*child);
        // The child's position is stored with its record because skipped children leave gaps: if
        // only 0 and 2 have records, the two entries carry 0 and 2.
        update->entries.push_back({i, record ? std::move(record) : std::move(fresh)});
    }
    return update;
}

bool fsmCONTAINER::OnCollectUpdate(fsmUPDATE_COLLECTION* collection)
{
    if (!collection)
        return false;
    // Answers true even when no child had a record; the collection then holds a record without
    // entries.
    collection->record = CollectChildren();
    return true;
}

void fsmCONTAINER::Update(float dt)
{
    for (CHILD& child : m_children)
        child.state->Update(dt);
}

void fsmCONTAINER::ApplyFrame()
{
    for (CHILD& child : m_children)
        child.state->ApplyFrame();
}

void fsmCONTAINER::SetContext(ctrlCONTEXT* context)
{
    fsmSTATE_BASE::SetContext(context);
    // Reaches only the children that exist now, so InitFromDesc has to come first.
    for (CHILD& child : m_children)
        child.state->SetContext(context);
}

void fsmCONTAINER::Refresh()
{
    for (CHILD& child : m_children)
        child.state->Refresh();
}

void fsmCONTAINER::Enter()
{
    for (CHILD& child : m_children)
        fsmEnterState(*child.state);
}

void fsmCONTAINER::Exit()
{
    for (CHILD& child : m_children)
        child.state->Exit();
}

bool fsmCONTAINER::IsFinished()
{
    // All children must be finished; a container without children is finished at once.
    for (CHILD& child : m_children)
        if (!child.state->IsFinished())
            return false;
    return true;
}

bool fsmCONTAINER::Poll()
{
    bool any = false;
    for (CHILD& child : m_children)
        any = child.state->Poll() || any;
    return any;
}

bool fsmCONTAINER::DefersSwitch(const fsmSTATE_ENTRY* target)
{
    // One deferring child is enough to hold the switch, and those after it are not asked, unlike
    // in Poll, which calls each child.
    for (CHILD& child : m_children)
        if (child.state->DefersSwitch(target))
            return true;
    return false;
}

bool fsmCONTAINER::CollectGoals(dsSTRID eventId, dsVECTOR<int>& goals)
{
    bool any = false;
    // Each child is asked and all share one goal list, so the result says only that at least one
    // of them answered.
    for (CHILD& child : m_children)
        any = child.state->CollectGoals(eventId, goals) || any;
    return any;
}

void fsmCONTAINER::InitFromDesc(const fsmSTATE_DESC* description, fsmSTATE_FACTORY* factory)
{
    fsmSTATE_BASE::InitFromDesc(description, factory);
    // Clearing destroys the old children without calling their Exit. It happens before the checks,
    // so a null description or factory leaves the container empty.
    m_children.clear();
    const auto* desc = static_cast<const fsmCONTAINER_DESC*>(description);
    if (!desc || !factory)
        return;
    m_children.reserve(desc->children.size());
    for (const fsmCONTAINER_DESC::CHILD& entry : desc->children) {
        const fsmSTATE_DESC* childDesc = entry.description.Get();
        if (!childDesc)
            continue;
        std::unique_ptr<fsmSTATE> made(factory->CreateState(childDesc->kind));
        // Until the cast has succeeded the unique_ptr keeps ownership, so a state of an unsuitable
        // type is destroyed when the loop moves on.
        auto* state = dynamic_cast<fsmSTATE_BASE*>(made.get());
        if (!state) {
            osLogOutput("container: no state of kind '%s' for child '%s'; left out", childDesc->kind.GetStr(),
                        entry.name.GetStr());
            continue;
        }
        made.release();
        state->InitFromDesc(childDesc, factory);
        state->SetParent(this);
        // Taken before the push, so the first child gets 0. Children left out use up no number: if
        // the second of three cannot be made, the third gets index 1, not its place in the
        // description.
        state->SetIndex(uint8_t(m_children.size()));
        m_children.push_back(CHILD{childDesc->name, std::unique_ptr<fsmSTATE_BASE>(state)});
    }
}

dsSTRING fsmCONTAINER::Describe() const
{
    dsSTRING text("(");
    const auto* desc = static_cast<const fsmCONTAINER_DESC*>(GetDescription());
    if (desc) {
        // Lists the description's children, so one that InitFromDesc left out is still named.
        for (size_t i = 0; i < desc->children.size(); ++i) {
            if (i > 0) {
                text += ", ";
                // Breaks the line before the 7th name, the 13th and so on, which puts six names on
                // each full line.
                if (i % 6 == 0)
                    text += "\n";
            }
            text += desc->children[i].name.GetStr();
        }
    }
    text += ")";
    return text;
}

void fsmAddContainerKind(fsmSTATE_FACTORY& factory)
{
    factory.AddKind("container", &NewContainer, &NewContainerDesc, &fsmCONTAINER_DESC::Copy);
}
