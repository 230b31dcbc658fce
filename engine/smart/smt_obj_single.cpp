/*
 * Takes one user at a time through asking, waiting, being inside and leaving, with m_state
 * deciding which call may act. RequestAttach stores the user and subscribes to its events;
 * Authorise, called at once or from Update when the ownership unit is granted, leads to Enter,
 * which attaches the description's machine to the user's. Leaving runs Detach then CleanUp, since
 * Detach still needs the user and flags that CleanUp resets; a request not yet inside gets CleanUp
 * alone. AttachNow enters without the ownership request. The static handlers bring the user's
 * events to these methods or to the script.
 */
#include "engine/smart/smt_obj_single.h"

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_holder.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/mpactor/prop_ownership_mng.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/smart/smt_mp_sync.h"
#include "engine/smart/smt_obj_group.h"
#include "engine/smart/so_smart_prop.h"

namespace {

uint32_t CurrentFrame() { return uint32_t(gsFRAME_STATE::GetFrameCounter()); }

dsSTRID EventOf(const fsmKEPT_EVENT_ID& kept) { return fsmEVENT_ID(kept).Id(); }

const dsSTRID& SmartObjPending()
{
    static const dsSTRID id("smart_obj_pending");
    return id;
}

// An invalid id becomes an empty string, so a script gets a string argument even when the user
// entered without a named action.
dsDATA TextValue(dsSTRID name) { return dsDATA(dsSTRING(name.IsValid() ? name.GetStr() : "")); }

// The machine a user's state-machine property runs.
fsmMACHINE* UserMachine(propFSM* user) { return user ? dynamic_cast<fsmMACHINE*>(user->GetRoot()) : nullptr; }

}   // namespace

const char* smtUserStateName(smtUSER_STATE state)
{
    // Indexed by the enum's value, so the order must follow smtUSER_STATE: smtUS_EXIT_AUTH is 4
    // and picks "EXIT_AUTH". A state added to the enum needs its name here and a new upper bound
    // in the test below.
    static const char* const names[] = {"UNDEF",         "AWAITING_AUTH", "FSM_ATTACHED", "AUTH_DENIED",
                                        "EXIT_AUTH",     "EXIT_ATTACHED", "ABORT_AUTH",   "ABORT_ATTACHED",
                                        "DETACHING_FSM", "TERMED"};
    return state >= smtUS_UNDEF && state <= smtUS_TERMED ? names[state] : "?";
}

smtOBJ_SINGLE::smtOBJ_SINGLE(const smtDESC_REF& desc) : smtOBJ(desc), m_syncUnit(this)
{
    // A description of another type leaves the extra action lists as constructed.
    const auto* single = dynamic_cast<const smtDESC_SINGLE*>(desc.Get());
    if (single)
        m_actionLists = single->GetActionLists();
}

smtOBJ_SINGLE::~smtOBJ_SINGLE()
{
    // The user's dispatcher and the attached machine hold this object as a bare pointer, so they
    // must drop it before it goes. The use processor likewise points at the member m_userRecord,
    // and is cleared only if it still names this object's record.
    Unsubscribe();
    if (m_useProcessor.Get() && m_useProcessor.Get()->GetCurSmtRecord() == &m_userRecord)
        m_useProcessor.Get()->SetCurSmtObj(nullptr);
}

void smtOBJ_SINGLE::Init(iaIACTOR* entity, smtOBJ* parent, dsSTRID name, int32_t index)
{
    smtOBJ::Init(entity, parent, name, index);
    // An object named "door" gets the unit "door_global". Without a property m_globalUnit stays
    // -1, and RequestAttach turns users away.
    if (propSMT* property = GetProperty()) {
        dsSTRING unit(name.GetStr());
        unit += "_global";
        m_globalUnit = property->GetOwnership().FindOrAdd(dsSTRID(unit.CStr()));
    }
    // A place of a group joins the group's barrier and sees its script
    // object as "group".
    if (auto* group = dynamic_cast<smtOBJ_GROUP*>(parent)) {
        group->GetBarrier().AddUnit(&m_syncUnit);
        dsDATA value;
        dsDataFromObjectRef(value, group->GetScriptObject());
        SetScriptMember("group", value);
    }
}

void smtOBJ_SINGLE::SetState(smtUSER_STATE state)
{
    // TERMED is final: the SetState(smtUS_UNDEF) at the end of a later CleanUp cannot bring the
    // object back into use.
    if (m_state != smtUS_TERMED)
        m_state = state;
}

void smtOBJ_SINGLE::Terminate()
{
    // The abort comes first because AbortUser does nothing once the state is TERMED. It is forced,
    // to reach a user placed by AttachNow, and final, to reach one whose exit is still waiting for
    // Update.
    AbortUser(m_userFsm.Get(), true, true);
    SetState(smtUS_TERMED);
}

bool smtOBJ_SINGLE::IsIdle() const
{
    if (m_flags & BUSY)
        return false;
    return m_state == smtUS_UNDEF || m_state == smtUS_TERMED;
}

bool smtOBJ_SINGLE::IsAwaitingAuth(const smtACTION_ID& action, const propFSM* user) const
{
    // Any answer but NONE passes, so a request already granted or denied still counts as awaiting
    // until the state moves on. NONE means the request was made without isWaitAnswer.
    return m_state == smtUS_AWAITING_AUTH && m_answer != smtAUTH_NONE && user && user == m_userFsm.Get() &&
           action == m_entry;
}

void smtOBJ_SINGLE::SetAuthAnswer(const smtACTION_ID& /*action*/, const propFSM* /*user*/, bool isGranted)
{
    // Only records the answer and its frame; Authorise or Update acts on it later. Neither the
    // action nor the user is compared here, that match being what IsAwaitingAuth tests.
    m_answer = isGranted ? smtAUTH_GRANTED : smtAUTH_DENIED;
    m_answerStamp = CurrentFrame();
}

void smtOBJ_SINGLE::SetBusy(bool isOn, dsSTRID /*subName*/) { m_flags = isOn ? m_flags | BUSY : m_flags & ~BUSY; }

void smtOBJ_SINGLE::Subscribe(dsSTRID eventId, void (*handler)(void*, void*))
{
    propFSM* user = m_userFsm.Get();
    if (!user)
        return;
    // Remembers the dispatcher apart from m_userFsm, so that Unsubscribe reaches the one actually
    // subscribed to. The context passed is a smtOBJ_SINGLE pointer and the handlers must cast it
    // back to exactly that type, as the class has two bases.
    m_subscribed.Set(user);
    user->Subscribe(eventId, handler, this);
}

void smtOBJ_SINGLE::Unsubscribe()
{
    if (propFSM* user = m_subscribed.Get())
        user->Unsubscribe(this);
    m_subscribed.Set(nullptr);
    // The listener is taken off while the handle still keeps the machine alive. Both parts are
    // skipped when there is nothing to remove, so Detach may already have dropped the machine
    // before CleanUp calls this.
    if (m_attached)
        m_attached->GetListenerMap()->Remove(EventOf(smtGetCmdDetachEventId()), this);
    m_attached.Release();
}

void smtOBJ_SINGLE::RequestAttach(propFSM* user, const smtACTION_ID& action, bool isWaitStreaming, bool isWaitAnswer)
{
    // Another user present holds the unit: on one machine its request
    // would be granted again and take the object from under that user.
    if (!user || m_userFsm.Get() || m_state == smtUS_TERMED)
        return;
    propSMT* property = GetProperty();
    if (!property)
        return;
    const int32_t granted =
        GetFlags() & smtFORCE_OWNERSHIP ? property->ForceUnit(m_globalUnit) : property->RequestUnit(m_globalUnit);
    // PENDING and OCCUPIED also go on, as a waiting request. If the unit is still OCCUPIED at the
    // next Update the request is denied there, so the user gets its denial through CleanUp like
    // any other.
    if (granted != OS_PENDING && granted != OS_OCCUPIED && granted != OS_GRANTED)
        return;
    if (!mpFindSyncableEntity(user->GetOwner())) {
        // Refused: the unit taken for the request goes back.
        if (granted == OS_GRANTED)
            property->ReleaseUnit(m_globalUnit);
        return;
    }

    m_entry = action.IsSet() ? action : smtACTION_ID{};
    m_userFsm.Set(user);
    m_useProcessor.Set(useFindProcessor(user->GetOwner()));
    if (usePROCESSOR* processor = m_useProcessor.Get()) {
        processor->SetProperty(SmartObjPending().GetStr());
        processor->GetContext().SetAwaitedAction(m_entry.group, m_entry.name);
    }
    // REQUESTED separates this user from one placed by AttachNow: it allows unforced aborts and
    // exit requests, and makes Enter and Detach tell the other machines.
    m_flags |= REQUESTED;
    m_answer = isWaitAnswer ? smtAUTH_PENDING : smtAUTH_NONE;
    m_answerStamp = CurrentFrame();
    // A detach or destroy notice from the user's dispatcher is an ordinary abort, while the
    // terminating one is forced and final and also cuts short an exit in progress.
    Subscribe(EventOf(smtGetCmdDetachEventId()), &OnAbortNotice);
    Subscribe(fsmJoinEventId("fsm", "destroy"), &OnAbortNotice);
    Subscribe(EventOf(smtGetCmdDetachTermEventId()), &OnFinalAbortNotice);
    SetState(smtUS_AWAITING_AUTH);
    m_flags = isWaitStreaming ? m_flags | WAIT_STREAMING : m_flags & ~WAIT_STREAMING;
    dsDATA arguments[2] = {UserValue(user), TextValue(m_entry.name)};
    // The script runs before Authorise, so a denial recorded during this call is honoured even
    // when the unit was granted at once.
    RaiseScript("OnAttachRequestSmt", 2, arguments);
    if (granted == OS_GRANTED)
        Authorise();
}

void smtOBJ_SINGLE::Authorise()
{
    // Only DENIED stops the entry; NONE, PENDING and GRANTED all go on. The state is set before
    // CleanUp because CleanUp calls DenyEnter only in AUTH_DENIED.
    if (m_answer == smtAUTH_DENIED) {
        SetState(smtUS_AUTH_DENIED);
        CleanUp();
        return;
    }
    if (usePROCESSOR* processor = m_useProcessor.Get()) {
        processor->ClearProperty(SmartObjPending().GetStr());
        processor->GetContext().ClearAwaitedAction();
    }
    // Every other smart object the user asked to enter lets it go.
    if (propFSM* user = m_userFsm.Get()) {
        fsmDETACH_NOTICE notice{true, false};
        // This object is itself subscribed to the event it is about to send. The flag makes its
        // own OnAbortNotice ignore it; without it the object would abort the user it is letting
        // in.
        m_flags |= SENDING_DETACH;
        user->Notify(EventOf(smtGetCmdDetachEventId()), &notice);
        m_flags &= ~SENDING_DETACH;
    }
    // The notice runs other listeners, which may have ended this request meanwhile, so the state
    // is tested again before entering.
    if (m_state == smtUS_AWAITING_AUTH)
        Enter();
}

void smtOBJ_SINGLE::Enter()
{
    propFSM* user = m_userFsm.Get();
    if (!user)
        return;
    SetScriptMember("user", UserValue(user));
    if (useUSABLE* usable = GetUsable())
        usable->SetUser(user->GetOwner());
    SetAttachedUser(user->GetOwner(), m_entry);
    if (m_useProcessor.Get()) {
        // The processor is given the address of this member, which must be withdrawn before the
        // object dies or takes another user; CleanUp and the destructor do so.
        m_userRecord.scriptObject = GetScriptObject();
        m_userRecord.object = this;
        m_useProcessor.Get()->SetCurSmtObj(&m_userRecord);
    }
    Subscribe(fsmJoinEventId("bfsm", "handle_anim_event"), &OnAnimEventNotice);
    Subscribe(fsmJoinEventId("bfsm", "handle_af"), &OnActionFrameNotice);
    Subscribe(EventOf(fsmGetEnterEventId()), &OnEnterNotice);
    Subscribe(fsmPropExitId(), &OnExitNotice);
    Subscribe(fsmPropInterceptId(), &OnInterceptNotice);

    const auto* single = dynamic_cast<const smtDESC_SINGLE*>(GetDesc().Get());
    // With no machine in the description, or none attached, the user still enters: the state,
    // script calls and events below go on, and only the steps that need the machine are skipped.
    fsmSTATE* attached =
        single && !single->GetFsm().IsEmpty() ? user->AttachSubFsm(GetName(), single->GetFsm()) : nullptr;
    auto* holder = dynamic_cast<fsmHOLDER*>(attached);
    fsmMACHINE* machine = holder ? holder->GetMachine() : nullptr;
    if (machine)
        machine->BroadcastEvent(EventOf(smtGetCmdUpdatePlaceHldEventId()), GetEntity());
    // Set before any enter event is handled, because a machine may ask to leave while entering. In
    // AWAITING_AUTH, ExitRequest would treat that as a request not yet inside and clean up without
    // Detach.
    SetState(smtUS_FSM_ATTACHED);
    if ((m_flags & REQUESTED) && machine) {
        // The handle keeps the machine alive until its listener is removed. A user placed by
        // AttachNow gets no such listener, so its machine's detach event does not end the stay
        // here.
        m_attached = holder->GetMachineHandle();
        machine->GetListenerMap()->Add(EventOf(smtGetCmdDetachEventId()), &OnExitRequest, this);
    }
    propCONTAINER* container = GetEntity() ? GetEntity()->GetContainer() : nullptr;
    auto* own = container ? dynamic_cast<propFSM*>(propFindFsm(container)) : nullptr;
    if (own && own->GetRoot())
        own->GetRoot()->BroadcastEvent(fsmJoinEventId("evt", "handler"), UserMachine(user));

    if (fsmMACHINE* userMachine = UserMachine(user)) {
        const dsSTRID name = GetName();
        fsmENTER_LIST list{&name, 1};
        // The list points at the local name, which must outlive this call. The user's machine
        // enters the object's state first, and only then is the attached machine inside it sent to
        // the action's state.
        userMachine->HandleEvent(fsmGetEnterEventId(), &list);
    }
    if (machine && m_entry.name.IsValid()) {
        fsmENTER_LIST list{&m_entry.name, 1};
        machine->HandleEvent(fsmGetEnterEventId(), &list);
    }
    // An AttachNow user is not announced, as it already mirrors an attach from another machine.
    if (m_flags & REQUESTED)
        NetNotifyAttach(m_entry.name);
    dsDATA argument = TextValue(m_entry.name);
    RaiseScript("OnEnterSmt", 1, &argument);
    user->SendEvent(fsmJoinEventId("fsm", "enter_smt"), nullptr);
}

void smtOBJ_SINGLE::Update(float dt)
{
    smtOBJ::Update(dt);
    switch (m_state) {
    case smtUS_AWAITING_AUTH: {
        const uint32_t now = CurrentFrame();
        // An answer given in frame 100 still counts in an update of frame 100; in frame 101 the
        // stamp is older and it turns into DENIED, so a unit granted from then on leads Authorise
        // to refuse. NONE does not expire.
        if ((m_answer == smtAUTH_PENDING || m_answer == smtAUTH_GRANTED) && m_answerStamp < now) {
            m_answer = smtAUTH_DENIED;
            m_answerStamp = now;
        }
        propSMT* property = GetProperty();
        const mpOWNERSHIP_STATE unit = property ? property->GetOwnership().GetState(m_globalUnit) : OS_UNDEF;
        // AVAILABLE or OCCUPIED means the request did not win the unit. Other states, such as
        // PENDING, or UNDEF when there is no property, leave the request waiting for a later
        // update.
        if (unit == OS_AVAILABLE || unit == OS_OCCUPIED) {
            SetState(smtUS_AUTH_DENIED);
            CleanUp();
        } else if (unit == OS_GRANTED) {
            Authorise();
        }
        break;
    }
    // Reached when ExitRequest put off its work during the wait. No machine was attached yet, so
    // there is nothing to detach.
    case smtUS_EXIT_AUTH:
    case smtUS_ABORT_AUTH: CleanUp(); break;
    case smtUS_FSM_ATTACHED:
        if (m_useProcessor.Get() && m_useProcessor.Get()->IsPropertySet("smt_need_owner")) {
            // OWNER_SET makes this fire once per appearance of the property rather than at each
            // update; when the property goes away the flag drops and a new appearance sends the
            // event again.
            if (!(m_flags & OWNER_SET)) {
                m_flags |= OWNER_SET;
                if (propFSM* user = m_userFsm.Get())
                    user->SendEvent(fsmJoinEventId("set_owner", "set_owner_ent"), GetEntity());
            }
        } else {
            m_flags &= ~OWNER_SET;
        }
        break;
    case smtUS_EXIT_ATTACHED:
    case smtUS_ABORT_ATTACHED:
        Detach();
        CleanUp();
        break;
    default: break;
    }
}

void smtOBJ_SINGLE::AbortUser(propFSM* user, bool isForced, bool isFinal)
{
    // DETACHING_FSM is refused even for a final abort: Detach is already running, and the scripts
    // and events it raises may lead back here.
    if (m_state == smtUS_UNDEF || m_state == smtUS_DETACHING_FSM || m_state == smtUS_TERMED)
        return;
    // Relies on the four exit and abort states being consecutive, 4 to 7. An ordinary abort leaves
    // a pending exit to Update; a final one carries on and finishes it now.
    if (!isFinal && m_state >= smtUS_EXIT_AUTH && m_state <= smtUS_ABORT_ATTACHED)
        return;
    propFSM* current = m_userFsm.Get();
    // A null user matches whoever is inside. Unforced, the abort reaches only a user who came
    // through RequestAttach.
    if (!current || (user && user != current) || !(isForced || (m_flags & REQUESTED)))
        return;
    // A pending exit is turned into an abort: EXIT_ATTACHED becomes ABORT_ATTACHED, so Detach
    // raises "OnAbortSmt" instead of "OnEndSmt". A state that was already an abort stays and is
    // completed below.
    if (m_state == smtUS_AWAITING_AUTH || m_state == smtUS_EXIT_AUTH)
        SetState(smtUS_ABORT_AUTH);
    else if (m_state == smtUS_FSM_ATTACHED || m_state == smtUS_EXIT_ATTACHED)
        SetState(smtUS_ABORT_ATTACHED);
    if (m_state == smtUS_ABORT_ATTACHED) {
        Detach();
        CleanUp();
    } else if (m_state == smtUS_ABORT_AUTH) {
        CleanUp();
    }
}

void smtOBJ_SINGLE::ExitRequest(const void* data)
{
    if (!(m_flags & REQUESTED) || (m_state != smtUS_AWAITING_AUTH && m_state != smtUS_FSM_ATTACHED))
        return;
    const auto* notice = static_cast<const fsmDETACH_NOTICE*>(data);
    // Without data the request is a plain exit, carried out at once.
    const bool isAbort = notice && notice->unfinished;
    const bool isNet = notice && notice->fromHolder;
    if (m_state == smtUS_AWAITING_AUTH)
        SetState(isAbort ? smtUS_ABORT_AUTH : smtUS_EXIT_AUTH);
    else
        SetState(isAbort ? smtUS_ABORT_ATTACHED : smtUS_EXIT_ATTACHED);
    if (isNet) {
        // Detached at the next update: the machine asking is still running.
        NetNotifyDetach(isAbort);
        // The other machines have just been told, so the later Detach must not announce it a
        // second time.
        m_flags |= NET_DETACH;
        return;
    }
    if (m_state == smtUS_EXIT_ATTACHED || m_state == smtUS_ABORT_ATTACHED)
        Detach();
    CleanUp();
}

void smtOBJ_SINGLE::Detach()
{
    // Read before the next line overwrites the state; it chooses the script call and the
    // announcement at the end.
    const bool aborted = m_state == smtUS_ABORT_ATTACHED;
    SetState(smtUS_DETACHING_FSM);
    // Keeps REQUESTED for the announcement further down. Clearing the flag itself now makes
    // ExitRequest refuse anything the detaching machine may still send.
    const uint32_t before = m_flags;
    m_flags &= ~(REQUESTED | OWNER_SET);

    propCONTAINER* container = GetEntity() ? GetEntity()->GetContainer() : nullptr;
    auto* own = container ? dynamic_cast<propFSM*>(propFindFsm(container)) : nullptr;
    if (own && own->GetRoot())
        own->GetRoot()->BroadcastEvent(fsmJoinEventId("evt", "handler"), nullptr);
    if (useUSABLE* usable = GetUsable())
        usable->SetUser(nullptr);

    // The exit listener goes before the machine is detached, while the handle still holds it.
    if (m_attached)
        m_attached->GetListenerMap()->Remove(EventOf(smtGetCmdDetachEventId()), this);
    m_attached.Release();
    propFSM* user = m_userFsm.Get();
    if (fsmMACHINE* machine = UserMachine(user)) {
        // The attached state is found again by the object's name, so a user's machine must not
        // hold two under the same name. A null machine, as when the user is gone, skips this, and
        // the scripts below still run.
        const int index = machine->FindState(GetName());
        if (index >= 0)
            user->DetachSubFsm(dynamic_cast<fsmSTATE*>(machine->GetState(index)));
    }
    SetScriptMember("user", dsDATA());
    if (m_flags & NET_DETACH)
        m_flags &= ~NET_DETACH;
    else if (before & REQUESTED)
        NetNotifyDetach(aborted);
    dsDATA argument = UserValue(user);
    RaiseScript(aborted ? "OnAbortSmt" : "OnEndSmt", 1, &argument);
    RaiseScript("OnExitSmt", 1, &argument);
}

void smtOBJ_SINGLE::CleanUp()
{
    Unsubscribe();
    if (m_state == smtUS_AUTH_DENIED) {
        if (usePROCESSOR* processor = m_useProcessor.Get()) {
            processor->ClearProperty(SmartObjPending().GetStr());
            processor->GetContext().ClearAwaitedAction();
        }
        // Must come before the resets below, since it needs the user and the action that was
        // refused.
        DenyEnter(m_userFsm.Get(), m_entry);
    }
    // The user may have taken another smart object as current since then; that record must be left
    // alone.
    if (m_useProcessor.Get() && m_useProcessor.Get()->GetCurSmtRecord() == &m_userRecord)
        m_useProcessor.Get()->SetCurSmtObj(nullptr);
    if (propSMT* property = GetProperty())
        property->ReleaseUnit(m_globalUnit);
    // Flags and state are cleared together, so the next user starts without a leftover NET_DETACH,
    // which would silence its own detach announcement.
    m_flags &= ~(BUSY | REQUESTED | WAIT_STREAMING | OWNER_SET | NET_DETACH | SENDING_DETACH);
    SetState(smtUS_UNDEF);
    m_userFsm.Set(nullptr);
    m_useProcessor.Set(nullptr);
    m_answer = smtAUTH_NONE;
    m_answerStamp = CurrentFrame();
    m_entry = smtACTION_ID{};
    SetAttachedUser(nullptr, smtACTION_ID{});
}

void smtOBJ_SINGLE::AttachNow(propFSM* user, const smtACTION_ID& action)
{
    if (!user || m_state == smtUS_TERMED)
        return;
    if (m_userFsm.Get()) {
        // A user inside leaves first: its machine would keep the attached
        // one under this object's name.
        if (m_state == smtUS_FSM_ATTACHED) {
            SetState(smtUS_ABORT_ATTACHED);
            Detach();
        }
        // Detach left the state at DETACHING_FSM; setting AUTH_DENIED makes CleanUp tell the
        // displaced user through DenyEnter. This also covers a user still waiting for its
        // authorisation.
        SetState(smtUS_AUTH_DENIED);
        CleanUp();
    }
    m_userFsm.Set(user);
    m_useProcessor.Set(useFindProcessor(user->GetOwner()));
    // Only the action's name is kept, with its group left empty. REQUESTED is not set, so an
    // ordinary detach notice cannot end this stay, and of the leaving notices only the terminating
    // one is subscribed to.
    m_entry = smtACTION_ID{dsSTRID(), action.name};
    Subscribe(EventOf(smtGetCmdDetachTermEventId()), &OnFinalAbortNotice);
    SetState(smtUS_AWAITING_AUTH);
    // Enter is called directly, passing over Authorise: no answer is looked at and the user's
    // other smart objects are not told to let go.
    Enter();
    if (fsmMACHINE* machine = UserMachine(user))
        machine->BroadcastEvent(fsmJoinEventId("sync", "client_start"), nullptr);
}

void smtOBJ_SINGLE::ExitIfAttached(bool isAbort)
{
    // REQUESTED is not tested, so this also ends the stay of a user placed by AttachNow. A request
    // still waiting is left as it is.
    if (m_state != smtUS_FSM_ATTACHED)
        return;
    SetState(isAbort ? smtUS_ABORT_ATTACHED : smtUS_EXIT_ATTACHED);
    Detach();
    CleanUp();
}

bool smtOBJ_SINGLE::CheckEnter(propFSM* user)
{
    if (propFSM* current = m_userFsm.Get())
        return user == current;
    return smtOBJ::CheckEnter(user);
}

bool smtOBJ_SINGLE::CheckEnterAction(propFSM* user, const smtACTION_ID& action)
{
    // Calls the base test by name, so the rule of CheckEnter above about the current user is not
    // applied. The slot test, which may call the script, runs only if the base one passes.
    return smtOBJ::CheckEnter(user) && CheckSlotEnter(action.name, user);
}

void smtOBJ_SINGLE::GetDebugText(dsSTRING& text) const
{
    const propFSM* user = m_userFsm.Get();
    const iaIACTOR* entity = user ? user->GetOwner() : nullptr;
    text += "Smt Name: ";
    text += GetName().IsValid() ? GetName().GetStr() : "";
    text += "\nSmt State: ";
    text += smtUserStateName(m_state);
    text += "\nSmt User: ";
    text += entity ? entity->GetName().CStr() : "none";
    text += "\nSmt entry point: ";
    text += m_entry.name.IsValid() ? m_entry.name.GetStr() : "";
    text += "\n";
}

void smtOBJ_SINGLE::NotifyOwnershipGranted(dsSTRID action)
{
    // These ownership notices only inform the script. The entry itself does not depend on them,
    // because Update reads the unit's state for itself.
    dsDATA argument = TextValue(action);
    RaiseScript("OnOwnershipGranted", 1, &argument);
}

void smtOBJ_SINGLE::NotifyOwnershipDenied(dsSTRID action)
{
    dsDATA argument = TextValue(action);
    RaiseScript("OnOwnershipDenied", 1, &argument);
}

void smtOBJ_SINGLE::NotifyOwnershipRequest(dsSTRID action)
{
    dsDATA argument = TextValue(action);
    RaiseScript("OnOwnershipRequest", 1, &argument);
}

void smtOBJ_SINGLE::NotifyOwnershipReleased(dsSTRID action)
{
    dsDATA argument = TextValue(action);
    RaiseScript("OnOwnershipReleased", 1, &argument);
}

void smtOBJ_SINGLE::OnSyncStart(int32_t stateSync)
{
    // The sync unit was given this object as its listener in the constructor; its start, stop and
    // timeout are passed to the script with the state's number.
    dsDATA argument{int(stateSync)};
    RaiseScript("OnLogicSyncStart", 1, &argument);
}

void smtOBJ_SINGLE::OnSyncStop(int32_t stateSync)
{
    dsDATA argument{int(stateSync)};
    RaiseScript("OnLogicSyncStop", 1, &argument);
}

void smtOBJ_SINGLE::OnSyncTimeout(int32_t stateSync)
{
    dsDATA argument{int(stateSync)};
    RaiseScript("OnLogicSyncTimeout", 1, &argument);
}

void smtOBJ_SINGLE::NetSendSet() { smtNetSendLogicSync(*this, true); }
void smtOBJ_SINGLE::NetSendReset() { smtNetSendLogicSync(*this, false); }

void smtOBJ_SINGLE::NetNotifyAttach(dsSTRID action) { smtNetSendAttach(*this, action); }
void smtOBJ_SINGLE::NetNotifyDetach(bool isAbort) { smtNetSendDetach(*this, isAbort); }

void smtOBJ_SINGLE::AddStreamingPreload(int32_t delta)
{
    // The count stops at zero: with 1 held, a delta of -3 gives 0 rather than -2, so surplus
    // removals are not carried over to later additions.
    m_streamingPreload = m_streamingPreload + delta < 0 ? 0 : m_streamingPreload + delta;
}

// --- the user's events ---

void smtOBJ_SINGLE::OnAbortNotice(void* self, void* /*data*/)
{
    auto* object = static_cast<smtOBJ_SINGLE*>(self);
    // Neither forced nor final, so an exit already waiting for Update is left to finish as an
    // exit.
    if (!(object->m_flags & SENDING_DETACH))
        object->AbortUser(object->m_userFsm.Get(), false, false);
}

void smtOBJ_SINGLE::OnFinalAbortNotice(void* self, void* /*data*/)
{
    auto* object = static_cast<smtOBJ_SINGLE*>(self);
    object->AbortUser(object->m_userFsm.Get(), true, true);
}

void smtOBJ_SINGLE::OnExitRequest(void* self, dsSTRID /*eventId*/, void* data)
{
    static_cast<smtOBJ_SINGLE*>(self)->ExitRequest(data);
}

void smtOBJ_SINGLE::OnEnterNotice(void* self, void* data)
{
    if (!data)
        return;
    // The data is the address of a string id, valid for the call; the script receives its text as
    // a copy.
    dsDATA argument = TextValue(*static_cast<const dsSTRID*>(data));
    static_cast<smtOBJ_SINGLE*>(self)->RaiseScript("OnEnter", 1, &argument);
}

void smtOBJ_SINGLE::OnExitNotice(void* self, void* data)
{
    if (!data)
        return;
    dsDATA argument = TextValue(*static_cast<const dsSTRID*>(data));
    static_cast<smtOBJ_SINGLE*>(self)->RaiseScript("OnExit", 1, &argument);
}

void smtOBJ_SINGLE::OnAnimEventNotice(void* self, void* data)
{
    if (!data)
        return;
    dsDATA argument = TextValue(*static_cast<const dsSTRID*>(data));
    static_cast<smtOBJ_SINGLE*>(self)->RaiseScript("OnUserAnimEvent", 1, &argument);
}

void smtOBJ_SINGLE::OnActionFrameNotice(void* self, void* data)
{
    const auto* record = static_cast<const bfsmANIM_FLAG_RECORD*>(data);
    if (!record)
        return;
    dsDATA arguments[2] = {dsDATA(record->name), dsDATA(int(record->code))};
    static_cast<smtOBJ_SINGLE*>(self)->RaiseScript("OnUserActionFrame", 2, arguments);
}

void smtOBJ_SINGLE::OnInterceptNotice(void* self, void* data)
{
    auto* record = static_cast<fsmINTERCEPT_RECORD*>(data);
    const sslOBJ_REF& script = static_cast<smtOBJ_SINGLE*>(self)->GetScriptObject();
    if (!record || !script || !script.HasFunc(dsSTRID("InterceptEvent")))
        return;
    dsDATA arguments[2] = {TextValue(record->stateName), TextValue(record->eventId)};
    dsDATA result;
    bool answer = false;
    // The result is only ever raised to true: a missing function, a failed call, a result that is
    // not a boolean or a false answer leaves the record as it came, so a true set earlier by
    // another listener stands.
    if (script.CallFuncByName(dsSTRID("InterceptEvent"), arguments, 2, &result).IsOk() && result.GetBool(answer, 0) &&
        answer)
        record->result = true;
}
