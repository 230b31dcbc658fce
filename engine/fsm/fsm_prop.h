// The property class "fsm": gives an entity a state machine.
//
// The class description reads the machine's description by name
// ("nameFsm", through the description library) or inline ("descFsm", over
// the description inherited so far; ignored when "nameFsm" is given). The
// property builds the machine when it initialises (Init fails without a
// description), names the machine's root after its entity's 3D instance,
// hands the entity to every state ("ent_hld"), and advances the root by
// the frame time at every update. With a description that names a holder
// ("fsm { ... }") the machine runs inside a holder state, and events from
// outside go to the holder.
//
// Each property has a notification point of its own: handler objects
// (dsMEMBER_HANDLER) by event id, called by Notify in the order they were
// bound. Bind binds a member function of a target, Subscribe a function
// with a context; each binding takes the next id of the property's counter
// (the first is 1) and answers it in its subscription record. A handler
// may bind or unbind while a notice runs: what it binds is not called by
// that notice, what it unbinds before its turn is not called. The property
// itself subscribes three: "fsm__enter" and "fsm__exit" (a state name id)
// raise the script events "OnEnterState" and "OnExitState" with the name;
// "fsm__call_intercept_tran_cb" (an fsmINTERCEPT_RECORD) asks the script
// function "InterceptEvent"(state name, event name) and, when the class has
// it, turns the record's result true on a true answer (a false answer
// leaves an earlier true).
//
// Script interface, bound once per class:
//   MoveFsm2State(str_state : string)          queues a move of the machine
//   SendFsmEvent(name : string, par : * = null) sends the event to the machine
//   ActivateCB(name : string, par : * = null)   notifies the property's subscribers
//   OnEnterState(name : string), OnExitState(name : string)   events
// The natives find their property depth-first in the tree of the calling
// object (the entity's property tree when the class shares its owner's
// script class, the property's own tree otherwise) and do nothing when
// there is none. An empty event name sends nothing; a parameter that is
// no event record (fsmPARAM, EVENT_CB_PARAM, TIMER_PARAM, or a type entered
// with propAddFsmRecordType) sends nothing,
// nor does a record other than a TIMER_PARAM with a timer command
// ("timer__...").
// SendFsmEvent and ActivateCB act only for classes that share their
// owner's script class.
//
// Main thread.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_member_handler.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/fsm/fsm_action_flags.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/mpactor/prop_syncable.h"

namespace ds {
class BIT_STREAM;
}
class fsmSTATE;
class fsmSTATE_BASE;
class propFSM;

// "fsm__call_intercept_tran_cb": asks whether the event may make goals.
struct fsmINTERCEPT_RECORD {
    dsSTRID stateName;
    dsSTRID eventId;
    bool result = false;
};

// The record of "bfsm__handle_af", which a body's machine sends for each
// action frame of its animation: the flag's name and its code (the mark's
// bit) + 1. Here, below both the body and the smart objects that hear it.
struct bfsmANIM_FLAG_RECORD {
    dsSTRING name;
    int32_t code = 0;
};

// The member indices of the class's script interface (-1: not bound).
struct propFSM_SCRIPT_INDICES {
    int moveFsm2State = -1;
    int sendFsmEvent = -1;
    int activateCb = -1;
    int onEnterState = -1;
    int onExitState = -1;
};

// Type bits of a state-machine class description (no class key sets them
// yet: the classes that need one set it in code).
enum : uint32_t {
    // The entity may join the physical props' collision group (0x10000)
    // that its physical container asks for.
    propFSM_TYPE_ALLOWS_PROPS_GROUP = 0x40,
};

// The machine description a class section names: "nameFsm" from the
// library, else an inline "descFsm" section parsed over `current`; `current`
// itself when the section names neither (the "fsm" property and the
// controllers that run a machine of their own read it alike).
fsmDESC_REF fsmReadMachineDesc(const psSECTION& section, const fsmDESC_REF& current);

class propFSM_DESC : public propSYNCABLE_DESC {
public:
    // The mask of "fsm" (propKIND_FSM).
    const dsCLASS_MASK& GetClassMask() const override;
    // The syncable keys, then "nameFsm" or "descFsm".
    void ReadParams(const psSECTION& section, const char* context) override;
    // The texts, then (once per class) the natives and the two events.
    bool CompileScripts(const char* context) override;
    void OnCompiled() override;
    void OnReplaced(const dsCLASS_MASK& common) override;

    const fsmDESC_REF& GetFsmDesc() const { return m_fsmDesc; }
    void SetFsmDesc(const fsmDESC_REF& ref) { m_fsmDesc = ref; }
    const propFSM_SCRIPT_INDICES& GetScriptIndices() const { return m_indices; }
    bool AreNativesBound() const { return m_nativesBound; }
    // The description's type bits (propFSM_TYPE_...); 0 by default.
    uint32_t GetTypeFlags() const { return m_typeFlags; }
    void SetTypeFlags(uint32_t flags) { m_typeFlags = flags; }

private:
    fsmDESC_REF m_fsmDesc;
    propFSM_SCRIPT_INDICES m_indices;
    uint32_t m_typeFlags = 0;
    bool m_nativesBound = false;
};

class propFSM : public propSYNCABLE {
public:
    using HANDLER = void (*)(void* context, void* data);

    propFSM();
    ~propFSM() override;

    // Builds the machine; false without a description.
    bool Init() override;
    // "fsm__init" to the active state; with a holder, then its Enter and
    // "fsm__init" again.
    void OnLevelStart() override;
    // Advance(frame time).
    void Update() override;
    // Keeps the property's script object (no removal).
    void Term() override;

    // Queues a move of the machine to the state `name` (the machine takes
    // its queued moves in order at its next update).
    virtual void MoveToState(const char* name);
    // The holder around a new machine of `description`
    // (fsmDESC_REF::InstantiateWithHolder), the machine named `name`, added
    // to the main machine as one more state (the main machine owns it);
    // null without a main machine, or for a description without container
    // description ("fsm" section).
    virtual fsmSTATE* AttachSubFsm(dsSTRID name, const fsmDESC_REF& description);
    // Has the active state erase the attached state.
    virtual void DetachSubFsm(fsmSTATE* state);
    virtual void Advance(float dt);
    // Broadcasts "ent_hld" with the owner entity to `state` and every state
    // under it.
    virtual void SetEntityHolder(fsmSTATE* state);

    // Hooks a derived machine property fills: the use-property flags (and
    // the use processor's target record) it reports before and during the
    // use processor's update. Nothing here.
    virtual void ReportFlagsAndTarget(STRID_FLAGS& /*flags*/, void* /*target*/) {}
    virtual void ReportFlags(STRID_FLAGS& /*flags*/) {}

    // The property's own record, which travels after the active state's
    // update record in every update the synchronisation sends
    // (fsm_sync_mng.h): nothing here. Reading answers false for bits that
    // do not fit (the property then keeps its values).
    virtual void WritePropertyRecord(ds::BIT_STREAM& /*stream*/) const {}
    virtual bool ReadPropertyRecord(ds::BIT_STREAM& /*stream*/) { return true; }

    // Sends the event to the active state, with the record when given.
    void SendEvent(dsSTRID eventId, void* record);

    // What a binding answers: its handler's id, the event and the property
    // (id 0 and no property for a refused binding).
    struct SUBSCRIPTION {
        uint32_t id = 0;
        dsSTRID eventId;
        propFSM* table = nullptr;
    };
    // The property's notification point: binds the handler to the event;
    // the null event or a null handler is refused.
    SUBSCRIPTION Subscribe(dsSTRID eventId, HANDLER handler, void* context);
    // Binds target->member (taking the data as a pointer, or nothing).
    template <class T, class FN>
    SUBSCRIPTION Bind(dsSTRID eventId, T* target, FN member)
    {
        if (eventId.IsEmpty() || !target || !member)
            return {};
        auto handler = std::make_unique<dsMEMBER_HANDLER_OF<T, FN>>(m_lastHandlerId + 1, target, member);
        void* context = handler.get();
        return Add(eventId, std::move(handler), &CallHandler, context);
    }
    // Removes every handler bound to `context` (IsBoundTo).
    void Unsubscribe(void* context);
    // Calls every handler bound to the id, in binding order. The filter
    // test is inline: most notices find nobody bound and cost no call.
    void Notify(dsSTRID eventId, void* data)
    {
        const uint32_t bucket = EventBucket(eventId);
        if (m_boundEvents >> bucket & 1u)
            NotifyBound(eventId, bucket, data);
    }
    // An event id with its place in the filter worked out once: what a
    // sender that notifies one id again and again keeps (a member, or a
    // constant made at start-up), so that its notice costs no hashing.
    class NOTICE {
    public:
        explicit NOTICE(dsSTRID eventId) : m_eventId(eventId), m_bit(EventBit(eventId)), m_bucket(EventBucket(eventId))
        {
        }
        dsSTRID GetEventId() const { return m_eventId; }

    private:
        friend class propFSM;
        dsSTRID m_eventId;
        uint64_t m_bit;
        uint32_t m_bucket;
    };
    // Notify of the notice's id.
    void Notify(const NOTICE& notice, void* data)
    {
        if (m_boundEvents & notice.m_bit)
            NotifyBound(notice.m_eventId, notice.m_bucket, data);
    }
    // Whether a handler is bound to the id.
    bool HasHandler(dsSTRID eventId) const;

    // How many characters stand on the entity (their support trackers count
    // themselves on and off, engine/physactor/cdt_char_support.h); a byte
    // that stays within 0..255.
    uint8_t GetStandingCount() const { return m_standing; }
    void ChangeStandingCount(int32_t change);
    // The body-collision switch: off while the character's collision part
    // keeps the body out (its sphere shrunk or turned off); other bodies are
    // pushed by the character only while it is on.
    void SetBodyCollisionOff(bool off) { m_bodyCollisionOff = off; }
    bool IsBodyCollisionOff() const { return m_bodyCollisionOff; }

    // The action flags the machine's states raise (fsm_action_flags.h).
    fsmACTION_FLAGS& GetActionFlags() { return m_actionFlags; }
    const fsmACTION_FLAGS& GetActionFlags() const { return m_actionFlags; }

    fsmSTATE* GetRoot() const { return m_root.Get(); }
    fsmSTATE* GetHolder() const { return m_holder.Get(); }
    // The holder when there is one, else the root.
    fsmSTATE* GetActiveState() const { return m_holder ? m_holder.Get() : m_root.Get(); }
    bool IsUpdating() const { return m_updating; }

private:
    // A binding calls `call(context, data)`: a subscribed function with its
    // context straight, a member handler through CallHandler with the
    // handler as the context. The handler object owns the binding's target
    // and id either way.
    struct BINDING {
        dsSTRID eventId;   // null once unbound during a notice
        std::unique_ptr<dsMEMBER_HANDLER> handler;
        HANDLER call = nullptr;
        void* context = nullptr;
        // The next binding of the same bucket, in binding order (-1: none).
        int32_t next = -1;
    };

    SUBSCRIPTION Add(dsSTRID eventId, std::unique_ptr<dsMEMBER_HANDLER> handler, HANDLER call, void* context);
    static void CallHandler(void* handler, void* data);
    // Notify past the filter, with the id's bucket: a bucket of one binding
    // is one test of its id and one call; a longer one is walked.
    void NotifyBound(dsSTRID eventId, uint32_t bucket, void* data);
    void NotifyChain(dsSTRID eventId, int32_t first, void* data);
    // The end of a notice: the handlers unbound meanwhile go once the
    // outermost notice ends.
    void EndNotice()
    {
        if (--m_notifying == 0 && !m_unbound.empty())
            DropUnbound();
    }
    void DropUnbound();
    // One of 64 bits for an event id; m_boundEvents holds the bits of every
    // bound id (a superset while unbound ones wait), so a notice nobody
    // binds costs one test instead of a walk over the bindings.
    static uint32_t EventBucket(dsSTRID eventId)
    {
        const auto text = reinterpret_cast<uintptr_t>(eventId.GetStr());
        return uint32_t(text >> 4 ^ text >> 10) & 63u;
    }
    static uint64_t EventBit(dsSTRID eventId) { return uint64_t(1) << EventBucket(eventId); }
    // The filter bits and the bucket chains anew from the bindings.
    void RebuildBoundEvents();

    const propFSM_DESC* Desc() const;
    // Raises a script event of the class with the name's text.
    void RaiseStateEvent(int index, dsSTRID name);
    static void OnEnterNotice(void* context, void* data);
    static void OnExitNotice(void* context, void* data);
    static void OnInterceptNotice(void* context, void* data);

    dsSHARED_PTR<fsmSTATE> m_root;
    dsSHARED_PTR<fsmSTATE> m_holder;
    std::vector<BINDING> m_bindings;
    uint64_t m_boundEvents = 0;
    // The first binding of each bucket (-1: none): a notice walks only the
    // chain of its id's bucket.
    std::array<int32_t, 64> m_firstBound;
    // Handlers unbound during a notice, kept until the outermost notice ends.
    std::vector<std::unique_ptr<dsMEMBER_HANDLER>> m_unbound;
    uint32_t m_lastHandlerId = 0;
    int32_t m_notifying = 0;
    bool m_updating = false;
    uint8_t m_standing = 0;
    bool m_bodyCollisionOff = false;
    fsmACTION_FLAGS m_actionFlags;
};

// The property behind a script object: depth-first in the tree of the
// object's native (an actor's property tree when `entityTree`, else the
// property's own), the first "fsm" or a class derived from it; null when
// none.
propFSM* propFindFsmOfScriptObject(const sslOBJ_REF& object, bool entityTree);

// The record a script value of one event-record type holds; null when it
// holds none.
using propFSM_RECORD_OF = void* (*)(const dsDATA& value);
// Makes the values of `type` event records that SendFsmEvent and ActivateCB
// pass on, `recordOf` reaching the record. The three record types of this
// library are there from the start; a type entered again keeps its first
// `recordOf`. Start-up only (main thread).
void propAddFsmRecordType(const dsDATA_TYPE& type, propFSM_RECORD_OF recordOf);

// "fsm__exit", "fsm__call_intercept_tran_cb", "fsm__init" ("fsm__enter" is
// the machine's fsmGetEnterEventId, fsm_machine.h).
const dsSTRID& fsmPropExitId();
const dsSTRID& fsmPropInterceptId();
const dsSTRID& fsmPropInitId();

// Registers "fsm" under "prop_syncable" in the property registry with its
// class mask. True; nothing when the registry or "prop_syncable" is
// missing, or "fsm" is there already.
bool propRegisterFsm();
