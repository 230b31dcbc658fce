/*
 * Runs a state machine on behalf of an entity and carries events between the machine, engine
 * subscribers and scripts. The class description settles which machine to build and registers the
 * script natives; Init then creates the machine, hands it the entity and resets it, and Update
 * drives its root by the frame time. Script calls look up the property from the calling object and
 * end in MoveToState, SendEvent or Notify, while the built-in subscribers carry notices back to
 * the script. Bindings sit in one vector, linked by index into 64 bucket chains behind a bit
 * filter, and a nesting counter stops Unsubscribe from shrinking that vector while a notice walks
 * it.
 */
#include "engine/fsm/fsm_prop.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/fsm/fsm_anim.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_holder.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_param_types.h"
#include "engine/fsm/fsm_state.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"

// --- event ids ----------------------------------------------------------------------

const dsSTRID& fsmPropExitId()
{
    // Joined on the first call and kept in a function-local static, so callers in other static
    // initialisers get a finished id and the returned reference stays valid. The two ids below
    // work the same way.
    static const dsSTRID id = fsmJoinEventId("fsm", "exit");
    return id;
}

const dsSTRID& fsmPropInterceptId()
{
    static const dsSTRID id = fsmJoinEventId("fsm", "call_intercept_tran_cb");
    return id;
}

const dsSTRID& fsmPropInitId()
{
    static const dsSTRID id = fsmJoinEventId("fsm", "init");
    return id;
}

namespace {

// The event group of the timers' commands.
constexpr char kTimerGroup[] = "timer__";

// --- script arguments ---------------------------------------------------------------

bool IsNullValue(const dsDATA& value) { return value.IsEmpty() || value.GetType() == &dsGetNullType(); }

// Pairs a value type with the function that digs the record out of such a value. Types are
// compared by address, so `type` must point at the one registered description, which has to
// outlive the table.
struct RECORD_TYPE {
    const dsDATA_TYPE* type;
    propFSM_RECORD_OF recordOf;
};

// The type is erased to void* here, so the caller must have matched the value's type to T first;
// RecordOf does that before it calls.
template <class T>
void* HandleRecord(const dsDATA& value)
{
    return ds_data::dsDATA_TYPE_IMPL<ds_data::REF_TYPE<T>>::ObjectOf(value);
}

std::vector<RECORD_TYPE>& RecordTypes()
{
    // Built on first use, which lets propAddFsmRecordType append during start-up without depending
    // on the order of static initialisers.
    static std::vector<RECORD_TYPE> types = {
        {&fsmGetTimerParamType(), &HandleRecord<TIMER_PARAM>},
        {&fsmGetParamType(), &HandleRecord<fsmPARAM>},
        {&fsmGetEventCbParamType(), &HandleRecord<EVENT_CB_PARAM>},
    };
    return types;
}

// The event record a script value refers to; null for a value that holds
// none of the event record types, or a handle without a record.
void* RecordOf(const dsDATA& value)
{
    // The first entry of the value's type decides: a handle without a record gives null at once
    // and no further entry is tried.
    for (const RECORD_TYPE& entry : RecordTypes())
        if (entry.type == value.GetType())
            return entry.recordOf(value);
    return nullptr;
}

// The event id and record of SendFsmEvent and ActivateCB; false when the
// call sends nothing.
bool ReadEventArguments(int count, dsDATA* arguments, dsSTRID& eventId, void*& record)
{
    if (count < 1 || !arguments)
        return false;
    // The text is held in a local because both the id and the timer test below read its
    // characters.
    const dsSTRING text = arguments[0].AsString();
    if (text.IsEmpty())
        return false;
    eventId = dsSTRID(text.CStr());
    record = nullptr;
    // An absent or null parameter is a valid event without a record. This returns before the timer
    // test, so a "timer__" command without a parameter goes through with a null record.
    if (count < 2 || IsNullValue(arguments[1]))
        return true;
    record = RecordOf(arguments[1]);
    // A parameter was given but yields no record, so the call is dropped rather than sent on with
    // null, which the receiver would take for "no parameter".
    if (!record)
        return false;
    // The timers read a TIMER_PARAM from the record of their commands:
    // another record there would be read past its end.
    if (std::strncmp(text.CStr(), kTimerGroup, sizeof kTimerGroup - 1) == 0 &&
        arguments[1].GetType() != &fsmGetTimerParamType())
        return false;
    return true;
}

// --- natives ----------------------------------------------------------------------

template <bool ENTITY_TREE>
void MoveFsm2State(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    propFSM* fsm = propFindFsmOfScriptObject(self, ENTITY_TREE);
    if (!fsm || count < 1 || !arguments)
        return;
    // The temporary string lives until the end of this statement; MoveToState turns the characters
    // into an id before it returns, so no pointer to them is kept.
    fsm->MoveToState(arguments[0].AsString().CStr());
}

void SendFsmEventEntity(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    propFSM* fsm = propFindFsmOfScriptObject(self, true);
    dsSTRID eventId;
    void* record = nullptr;
    if (fsm && ReadEventArguments(count, arguments, eventId, record))
        fsm->SendEvent(eventId, record);
}

void ActivateCbEntity(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    propFSM* fsm = propFindFsmOfScriptObject(self, true);
    dsSTRID eventId;
    void* record = nullptr;
    if (fsm && ReadEventArguments(count, arguments, eventId, record))
        fsm->Notify(eventId, record);
}

// Classes with a script class of their own: the arguments are released.
void IgnoreCall(int /*count*/, dsDATA* /*arguments*/, sslOBJ_REF /*self*/, dsDATA* /*result*/, sslOBJ_REF /*caller*/) {}

void FillFsmNatives(sslNATIVE_LIST& list)
{
    using INDICES = propFSM_SCRIPT_INDICES;
    // Of the two functions, the first serves classes that share their owner's script class and
    // searches the entity's tree, the second serves classes with their own script class. The
    // offset says which field of propFSM_SCRIPT_INDICES takes the member index.
    sslAddNative(list, &MoveFsm2State<true>, &MoveFsm2State<false>, offsetof(INDICES, moveFsm2State),
                 "MoveFsm2State(str_state : string)");
    sslAddNative(list, &SendFsmEventEntity, &IgnoreCall, offsetof(INDICES, sendFsmEvent),
                 "SendFsmEvent(name : string, par : * = null)");
    sslAddNative(list, &ActivateCbEntity, &IgnoreCall, offsetof(INDICES, activateCb),
                 "ActivateCB(name : string, par : * = null)");
    // Events have no native function; their index is what RaiseStateEvent later uses to call into
    // the script.
    sslAddNative(list, nullptr, nullptr, offsetof(INDICES, onEnterState), "OnEnterState(name : string)");
    sslAddNative(list, nullptr, nullptr, offsetof(INDICES, onExitState), "OnExitState(name : string)");
}

// Constant-initialised, so the list is usable before dynamic initialisers run; the entries come
// from FillFsmNatives.
constinit sslNATIVE_LIST gFsmNatives{&FillFsmNatives};

}   // namespace

// --- the class description ----------------------------------------------------------------------

fsmDESC_REF fsmReadMachineDesc(const psSECTION& section, const fsmDESC_REF& current)
{
    const dsSTRING name = section.GetStringDef("nameFsm", dsSTRING());
    if (!name.IsEmpty())
        return fsmLibrary().GetDesc(name.CStr(), nullptr);
    psSECTION inline_;
    // An empty "descFsm" section counts as absent, so it keeps the inherited description instead
    // of replacing it with a blank one.
    if (section.ReadSection("descFsm", inline_) && !inline_.IsNull() && inline_.Count() > 0)
        return fsmLibrary().ParseDesc(inline_, current, "", nullptr);
    return current;
}

const dsCLASS_MASK& propFSM_DESC::GetClassMask() const { return propGetKindMask(propKIND_FSM); }

void propFSM_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propSYNCABLE_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    // The member is both input and result: it holds the inherited description on entry, and an
    // inline section is parsed over that.
    m_fsmDesc = fsmReadMachineDesc(section, m_fsmDesc);
}

bool propFSM_DESC::CompileScripts(const char* context)
{
    if (!propDESC::CompileScripts(context))
        return false;
    // The flag is set in OnCompiled or OnReplaced, not here, so a registration that fails below
    // does not mark the class as bound.
    if (m_nativesBound)
        return true;
    BuildClass(false, false);
    return sslRegisterNativeList(gFsmNatives, m_indices, GetClass(), SharesOwnerClass()) != 0;
}

void propFSM_DESC::OnCompiled() { m_nativesBound = true; }

void propFSM_DESC::OnReplaced(const dsCLASS_MASK& common)
{
    const dsCLASS_MASK& mine = propGetKindMask(propKIND_FSM);
    // Inclusion both ways holds only when the two masks match, so a common class that is merely a
    // base of "fsm", or one derived from it, leaves the flag alone.
    if (common.Includes(mine) && mine.Includes(common))
        m_nativesBound = true;
}

// --- the property ----------------------------------------------------------------------

propFSM::propFSM()
{
    // The array has no initialiser of its own, and Add follows a bucket's head as soon as it is
    // not negative. It must therefore be filled before the first Subscribe. The three
    // subscriptions below take ids 1, 2 and 3.
    m_firstBound.fill(-1);
    Subscribe(fsmGetEnterEventId(), &OnEnterNotice, this);
    Subscribe(fsmPropExitId(), &OnExitNotice, this);
    Subscribe(fsmPropInterceptId(), &OnInterceptNotice, this);
}

propFSM::~propFSM()
{
    // Bindings go first and the filter drops to zero, so a notice sent while the states are being
    // destroyed reaches nobody instead of a half-destroyed property.
    m_bindings.clear();
    RebuildBoundEvents();
    m_holder = dsSHARED_PTR<fsmSTATE>();
    m_root = dsSHARED_PTR<fsmSTATE>();
}

const propFSM_DESC* propFSM::Desc() const { return dynamic_cast<const propFSM_DESC*>(GetDesc()); }

bool propFSM::Init()
{
    const propFSM_DESC* desc = Desc();
    if (!desc || desc->GetFsmDesc().IsEmpty())
        return false;
    // A description that names a container runs its machine inside its
    // holder.
    const dsSHARED_PTR<fsmSTATE> made = desc->GetFsmDesc().CreateMachine();
    // Null when the description made a bare machine; m_holder then stays empty and GetActiveState
    // answers the root.
    const dsSHARED_PTR<fsmHOLDER> holder = made.DynamicCast<fsmHOLDER>();
    const dsSHARED_PTR<fsmMACHINE> machine = fsmMachineOf(made);
    if (!machine)
        return false;
    // The root goes by the name of the entity's instance.
    const entENTITY* entity = dynamic_cast<const entENTITY*>(GetOwner());
    if (entity && entity->GetInstance())
        machine->SetName(dsSTRID(entity->GetInstance()->GetName().CStr()));
    // Both members must be set before the notice at the end, because GetActiveState reads them.
    m_root = machine;
    m_holder = holder;
    fsmSTATE* root = m_root.Get();
    // The entity goes out before the reset, so states that react to the reset already have it.
    SetEntityHolder(root);
    root->HandleEvent(fsmGetResetEventId(), nullptr);
    Notify(fsmGetAttachSubFsmEventId(), GetActiveState());
    return true;
}

void propFSM::OnLevelStart()
{
    if (fsmSTATE* active = GetActiveState())
        active->HandleEvent(fsmPropInitId(), nullptr);
    if (fsmSTATE* holder = m_holder.Get()) {
        // A holder that is no fsmSTATE_BASE has no Enter to run but still gets the second init
        // event.
        if (auto* base = dynamic_cast<fsmSTATE_BASE*>(holder))
            base->Enter();
        holder->HandleEvent(fsmPropInitId(), nullptr);
    }
}

void propFSM::Update() { Advance(gsFRAME_STATE::GetFrameTime()); }

void propFSM::Term() {}

void propFSM::MoveToState(const char* name)
{
    auto* machine = dynamic_cast<fsmMACHINE*>(m_root.Get());
    if (!name || !*name || !machine)
        return;
    machine->RequestEnter(dsSTRID(name));
}

fsmSTATE* propFSM::AttachSubFsm(dsSTRID name, const fsmDESC_REF& description)
{
    auto* main = dynamic_cast<fsmMACHINE*>(m_root.Get());
    // Without a main machine nothing is instantiated, so there is no holder to dispose of.
    std::unique_ptr<fsmHOLDER> made = main ? description.InstantiateWithHolder() : nullptr;
    if (!made)
        return nullptr;
    fsmHOLDER* holder = made.release();
    // Name, entity and reset come before the add event, so the main machine receives a holder that
    // is already set up.
    holder->GetMachine()->SetName(name);
    SetEntityHolder(holder);
    holder->HandleEvent(fsmGetResetEventId(), nullptr);
    // The main machine takes the holder.
    fsmADD_STATE add{holder, name, -1};
    main->RunEventHandlers(fsmGetAddEventId(), &add);
    // Whether the machine took the holder is read back by name. If the name already belongs to
    // another state, FindState leads to that one, the pointers differ and the answer is null. The
    // test for a negative index comes first because GetState needs a valid one.
    if (main->FindState(name) < 0 || main->GetState(main->FindState(name)) != holder)
        return nullptr;
    holder->SetParent(main);
    holder->SetOwner(holder);
    Notify(fsmGetAttachSubFsmEventId(), holder);
    return holder;
}

void propFSM::DetachSubFsm(fsmSTATE* state)
{
    // `state` is only compared by address and never dereferenced, so a pointer that the main
    // machine does not hold is simply not found.
    auto* main = dynamic_cast<fsmMACHINE*>(m_root.Get());
    fsmSTATE* active = GetActiveState();
    if (!main || !active || !state)
        return;
    for (int i = 0; i < main->StateCount(); ++i) {
        if (main->GetState(i) == state) {
            // A local copy, since the event carries its address and erasing the state may remove
            // the machine's own entry. The loop ends right after, because the state list may have
            // changed.
            dsSTRID name = main->GetStateName(i);
            active->HandleEvent(fsmGetEraseEventId(), &name);
            return;
        }
    }
}

void propFSM::Advance(float dt)
{
    fsmSTATE* root = m_root.Get();
    if (!root)
        return;
    // IsUpdating answers true just while the root runs. The root is what gets advanced even when a
    // holder exists; the holder is the target for events, not for this update.
    m_updating = true;
    root->Update(dt);
    m_updating = false;
}

void propFSM::SetEntityHolder(fsmSTATE* state)
{
    if (!state)
        return;
    // Null when the owner is no entity; the broadcast still goes out, so receivers must accept a
    // null entity.
    entENTITY* entity = dynamic_cast<entENTITY*>(GetOwner());
    state->BroadcastEvent(fsmGetEntHolderEventId(), entity);
}

void propFSM::SendEvent(dsSTRID eventId, void* record)
{
    fsmSTATE* active = GetActiveState();
    if (!active || eventId.IsEmpty())
        return;
    if (record)
        active->HandleEvent(eventId, record);
    else
        active->HandleEventId(eventId);
}

propFSM::SUBSCRIPTION propFSM::Subscribe(dsSTRID eventId, HANDLER handler, void* context)
{
    if (eventId.IsEmpty() || !handler)
        return {};
    // Add raises the counter after this argument is built, hence the + 1: the handler and the
    // returned subscription carry the same id. A refused call never reaches Add and uses up no id.
    return Add(eventId, std::make_unique<dsFUNCTION_HANDLER>(m_lastHandlerId + 1, handler, context), handler, context);
}

propFSM::SUBSCRIPTION propFSM::Add(dsSTRID eventId, std::unique_ptr<dsMEMBER_HANDLER> handler, HANDLER call,
                                   void* context)
{
    ++m_lastHandlerId;
    // Appended to its bucket's chain, which stays in binding order.
    int32_t* link = &m_firstBound[EventBucket(eventId)];
    // `link` may point into m_bindings, so the new index has to be written before push_back, which
    // can move the storage. With four bindings and a bucket chain 1, 3, the walk stops at the
    // `next` of binding 3, stores 4 there, and the new binding lands at index 4 with its own
    // `next` at -1.
    while (*link >= 0)
        link = &m_bindings[size_t(*link)].next;
    *link = int32_t(m_bindings.size());
    m_bindings.push_back(BINDING{eventId, std::move(handler), call, context});
    m_boundEvents |= EventBit(eventId);
    return SUBSCRIPTION{m_lastHandlerId, eventId, this};
}

void propFSM::CallHandler(void* handler, void* data) { static_cast<dsMEMBER_HANDLER*>(handler)->Call(data); }

void propFSM::Unsubscribe(void* context)
{
    if (m_notifying == 0) {
        // Handlers can be used here without a null test, since DropUnbound removed the emptied
        // bindings when the last notice ended. Erasing shifts the indices, so the chains must be
        // rebuilt.
        std::erase_if(m_bindings, [context](const BINDING& b) { return b.handler->IsBoundTo(context); });
        RebuildBoundEvents();
        return;
    }
    // A notice is walking the bindings: the handler (perhaps the one
    // running) lives on until the notice ends, and is not called again.
    for (BINDING& binding : m_bindings) {
        // The handler is null when an earlier Unsubscribe in the same notice already took it. The
        // emptied binding stays in place, which keeps the indices and `next` links of the running
        // walk valid; its null id makes the walk pass over it.
        if (binding.handler && binding.handler->IsBoundTo(context)) {
            binding.eventId = dsSTRID();
            m_unbound.push_back(std::move(binding.handler));
        }
    }
}

void propFSM::RebuildBoundEvents()
{
    m_boundEvents = 0;
    m_firstBound.fill(-1);
    // Walked backwards, each binding goes in front of its bucket's chain.
    for (size_t i = m_bindings.size(); i-- > 0;) {
        BINDING& binding = m_bindings[i];
        const uint32_t bucket = EventBucket(binding.eventId);
        binding.next = m_firstBound[bucket];
        m_firstBound[bucket] = int32_t(i);
        if (!binding.eventId.IsEmpty())
            m_boundEvents |= EventBit(binding.eventId);
    }
}

void propFSM::NotifyBound(dsSTRID eventId, uint32_t bucket, void* data)
{
    // The null id binds nothing, but its bit may be another id's, and
    // bindings unbound during a notice carry it. A set bit always has a
    // chain; the test only guards the index.
    const int32_t first = m_firstBound[bucket];
    if (eventId.IsEmpty() || first < 0)
        return;
    const BINDING& binding = m_bindings[size_t(first)];
    if (binding.next >= 0) {
        NotifyChain(eventId, first, data);
        return;
    }
    // Different ids can share a bucket, so a set filter bit only says that somebody there may be
    // interested; the id itself decides.
    if (binding.eventId != eventId)
        return;
    // The call may bind (growing the list) or unbind: nothing of the
    // binding is read after it.
    ++m_notifying;
    binding.call(binding.context, data);
    EndNotice();
}

[[gnu::noinline]] void propFSM::NotifyChain(dsSTRID eventId, int32_t first, void* data)
{
    // What a handler binds meanwhile comes after `count` (a chain runs in
    // binding order, so the walk ends there).
    const int32_t count = int32_t(m_bindings.size());
    ++m_notifying;
    // The walk goes by index and reads `next` again after the call, because a handler may bind and
    // move the vector. With three bindings and a chain 0, 2, a handler that binds into this bucket
    // extends it to 0, 2, 3, and the walk stops at 3 because `count` is 3.
    for (int32_t i = first; i >= 0 && i < count; i = m_bindings[size_t(i)].next) {
        const BINDING& binding = m_bindings[size_t(i)];
        if (binding.eventId == eventId)
            binding.call(binding.context, data);
    }
    EndNotice();
}

[[gnu::noinline]] void propFSM::DropUnbound()
{
    // Runs once the outermost notice has ended, so no walk depends on the indices. The bindings go
    // before the handlers, as a member binding's context points at its handler.
    std::erase_if(m_bindings, [](const BINDING& b) { return !b.handler; });
    m_unbound.clear();
    RebuildBoundEvents();
}

bool propFSM::HasHandler(dsSTRID eventId) const
{
    // The filter bit may be stale during a notice, but unbound bindings carry the null id, so the
    // walk already answers false for them.
    if (eventId.IsEmpty() || !(m_boundEvents & EventBit(eventId)))
        return false;
    for (int32_t i = m_firstBound[EventBucket(eventId)]; i >= 0; i = m_bindings[size_t(i)].next)
        if (m_bindings[size_t(i)].eventId == eventId)
            return true;
    return false;
}

void propFSM::ChangeStandingCount(int32_t change)
{
    // Widened to int32_t before adding so the byte cannot wrap: 0 with -1 stays 0, and 254 with +3
    // gives 257, stored as 255.
    m_standing = uint8_t(std::clamp(int32_t(m_standing) + change, 0, 255));
}

void propFSM::RaiseStateEvent(int index, dsSTRID name)
{
    const sslOBJ_REF object = GetSslObj();
    // A negative index means the class never bound the event.
    if (!object || index < 0)
        return;
    dsDATA argument = dsDATA::FromString(dsSTRING(name.IsEmpty() ? "" : name.GetStr()));
    object.HandleEvent(index, 1, &argument);
}

void propFSM::OnEnterNotice(void* context, void* data)
{
    auto* self = static_cast<propFSM*>(context);
    const propFSM_DESC* desc = self->Desc();
    // The notice's data must be the address of a dsSTRID with the state's name; it is copied here,
    // so it need not outlive the notice. OnExitNotice expects the same.
    if (desc && data)
        self->RaiseStateEvent(desc->GetScriptIndices().onEnterState, *static_cast<const dsSTRID*>(data));
}

void propFSM::OnExitNotice(void* context, void* data)
{
    auto* self = static_cast<propFSM*>(context);
    const propFSM_DESC* desc = self->Desc();
    if (desc && data)
        self->RaiseStateEvent(desc->GetScriptIndices().onExitState, *static_cast<const dsSTRID*>(data));
}

void propFSM::OnInterceptNotice(void* context, void* data)
{
    auto* self = static_cast<propFSM*>(context);
    auto* record = static_cast<fsmINTERCEPT_RECORD*>(data);
    const sslOBJ_REF object = self->GetSslObj();
    if (!record || !object || !object.HasFunc(gFsmIdInterceptEvent))
        return;
    dsDATA arguments[2] = {dsDATA::FromString(dsSTRING(record->stateName.IsEmpty() ? "" : record->stateName.GetStr())),
                           dsDATA::FromString(dsSTRING(record->eventId.IsEmpty() ? "" : record->eventId.GetStr()))};
    dsDATA answer;
    // A failed script call leaves the record as earlier subscribers set it, just as a class
    // without the function does.
    if (!object.CallFuncByName(gFsmIdInterceptEvent, arguments, 2, &answer).IsOk())
        return;
    record->result = record->result || answer.AsBool();
}

// --- lookup and registration ----------------------------------------------------------------------

propFSM* propFindFsmOfScriptObject(const sslOBJ_REF& object, bool entityTree)
{
    void* native = object.GetNative();
    if (!native)
        return nullptr;
    propBASE* root = nullptr;
    // The native pointer is untyped, so `entityTree` must match how the script class was bound: an
    // actor for shared classes, a property otherwise. The casts cannot detect a wrong choice.
    if (entityTree)
        root = static_cast<iaIACTOR*>(native)->GetContainer();
    else
        root = static_cast<propBASE*>(native);
    return dynamic_cast<propFSM*>(propFindFsm(root));
}

void propAddFsmRecordType(const dsDATA_TYPE& type, propFSM_RECORD_OF recordOf)
{
    // RecordOf calls the function without testing it, so a null one must not enter the table.
    if (!recordOf)
        return;
    std::vector<RECORD_TYPE>& types = RecordTypes();
    for (const RECORD_TYPE& entry : types)
        if (entry.type == &type)
            return;
    types.push_back(RECORD_TYPE{&type, recordOf});
}

bool propRegisterFsm()
{
    BRAND_KIND* brand = propGetBrand();
    // Each of these cases answers true as well, so the result does not tell whether "fsm" was
    // registered. "prop_syncable" has to be registered before this call for it to have an effect.
    if (!brand || !brand->FindDesc("prop_syncable") || brand->FindDesc("fsm"))
        return true;
    RegisterKindClass<propFSM_DESC, propFSM>("fsm", "prop_syncable", brand, propGetKindMask(propKIND_FSM),
                                             &propGetKindMask(propKIND_SYNCABLE));
    return true;
}
