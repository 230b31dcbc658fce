// The weapon-list controller "ctrl_wpn_list": weapon switching as a queued
// performance of the character's own state machine.
//
// The controller (a state-machine controller, engine/smart/ctrl_fsm.h) runs
// inside a use processor of a character that has a "wpn_list". Requests
// arrive as weapon-list events on its own listener table ("on_switch",
// "on_switch_slow", "on_switch_empty", "on_change", "on_throw", "on_next",
// "on_prev", each with a WPN_LIST_EVENT_INFO) and are queued. Once per frame,
// when its machine is ready (has reached its goal), it takes one action,
// checks it against the list's slots and sends its machine two events: the
// action's prefix joined with the two slot names (JoinSlotEventName), then
// the action's name translated for the weapon involved. The machine's states
// and their operators then raise the list's command events ("on_switch_action"
// moves the weapon, "on_throw_action" throws it) and tell the body.
//
// Description keys: ctrl_plain's (its trigger tree, which runs ahead of the
// machine's pass), the state-machine controller's, then:
//   translator {
//     WEAPON_TYPE {                        the weapon's wpnType (else its class)
//       ENTRY { slotNameFrom = "back"      absent: any source slot
//               slotNameTo = "right_hand"  absent: any destination slot
//               events { switch = "switch_rifle_back" ... }
//               bodyEvents { PREFIX = "event" ... } }
//       ...                                entries match in reading order
//     } }
// An entry section without keys adds nothing; a key written twice keeps
// its last value. Translation falls back to the action name itself.
//
// Init publishes, in the context the controller is attached to (where the
// operators of wpn_list_ops.h find them): "wpn_list_ctrl" (its own table),
// "wpn_list" (the list's table), "wpn_list_param" (the current event info),
// "wpn_list_prop" (the wpnLIST). It subscribes, on the list: the server-side
// synchronisation's "cur_wpn_changed" (when the owner has "prop_sync_server"),
// "on_switch_action" (MoveSlotWeapon), "on_throw_action" (ThrowFromSlot of the
// record's source) and "reset"; on its own table the seven requests,
// "on_get_event_info" and "reset". The body state machine listens to the
// list's "cur_wpn_changed", "start_wpn_change" and "stop_wpn_change" itself.
//
// While actions run ("changing": from the first frame one runs up to the
// first ready frame with an empty queue) the use processor's flag
// "wpn_change_in_use" is set and the event info keeps the last action's
// record; leaving that state fires the list's "list_changed" once and clears
// both. "reset" (from either table) reports the current weapon, empties the
// queue (its storage kept) and resets the use processor's usables.
//
// Requests that do not fit the slots (unknown slots, an empty source, an
// occupied destination of a switch, an active source of a change) are
// dropped without an event.
//
// Main thread only; the list's events are delivered synchronously.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ptr_multimap.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ds/ds_vector_map.h"
#include "engine/smart/ctrl_fsm.h"
#include "engine/wpn/wpn_list.h"

class ctrlWPN_LIST;
class usePROCESSOR;

inline constexpr const char ctrlWPN_LIST_CLASS[] = "ctrl_wpn_list";

// The parameter of "on_get_event_info": the body event of a prefix for the
// weapon of slotNameFrom; result stays null when nothing answers.
struct WPN_EVENT_QUERY {
    dsSTRID slotNameFrom;
    dsSTRID slotNameTo;
    bool changeInProgress = false;
    dsSTRING prefix;
    dsSTRID result;
};

// One translator entry.
struct WPN_TRANSLATION {
    dsSTRID slotNameFrom;   // null: any
    dsSTRID slotNameTo;     // null: any
    dsVECTOR_MAP<dsSTRING, dsSTRING> events;
    dsVECTOR_MAP<dsSTRING, dsSTRID> bodyEvents;

    bool Matches(dsSTRID from, dsSTRID to) const
    {
        return (slotNameFrom.IsEmpty() || slotNameFrom == from) && (slotNameTo.IsEmpty() || slotNameTo == to);
    }
};

// PREFIX + "__" + text of FROM + "__" + text of TO (a null id adds nothing).
dsSTRING JoinSlotEventName(const char* prefix, dsSTRID from, dsSTRID to);

class ctrlWPN_LIST_DESC : public ctrlFSM_DESC {
public:
    // The state-machine controller's keys, then ReadTranslator.
    void DeclareFields(const psSECTION& section, const char* context) override;
    const dsCLASS_MASK& GetClassMask() const override;

    // Adds the "translator" section's groups and entries to what is held.
    void ReadTranslator(const psSECTION& section);
    // Appends the entry (nothing for a section without keys).
    static void ReadWpnTranslation(const psSECTION& entry, dsVECTOR<WPN_TRANSLATION>& group);
    // The first entry of the type's group matching {from, to}; null.
    const WPN_TRANSLATION* FindTranslation(dsSTRID weaponType, dsSTRID from, dsSTRID to) const;
    // The action's event in that entry; the action itself when there is none.
    dsSTRING Translate(dsSTRID weaponType, dsSTRID from, dsSTRID to, const dsSTRING& action) const;

    dsVECTOR_MAP<dsSTRID, dsVECTOR<WPN_TRANSLATION>> translator;
};

class ctrlWPN_LIST : public ctrlFSM {
public:
    using ACTION = void (ctrlWPN_LIST::*)(const WPN_LIST_EVENT_INFO& record);
    struct WPN_ACTION {
        ACTION handler = nullptr;
        WPN_LIST_EVENT_INFO record;
    };
    // A double-ended ring of actions; grows to one and a half times the
    // count it needs, keeps its storage when emptied.
    class ACTION_QUEUE {
    public:
        void PushBack(const WPN_ACTION& action);
        void PushFront(const WPN_ACTION& action);
        // False when empty.
        bool PopFront(WPN_ACTION& out);
        void Clear() { m_head = m_tail = m_count = 0; }
        int32_t Count() const { return m_count; }
        int32_t Capacity() const { return m_items.Count(); }
        const WPN_ACTION& At(int32_t i) const { return m_items[(m_head + i) % m_items.Count()]; }

    private:
        void Grow();
        dsVECTOR<WPN_ACTION> m_items;
        int32_t m_head = 0;
        int32_t m_tail = 0;
        int32_t m_count = 0;
    };

    ctrlWPN_LIST();
    // Withdraws its subscriptions from a list that is still there.
    ~ctrlWPN_LIST() override;

    // See the top; false (nothing subscribed) without a weapon list or a
    // machine.
    bool Init(ctrlCONTEXT* parent) override;
    // The machine's step, then at most one queued action (see the top).
    void Update(float dt) override;
    // Notifies its own table.
    void DeliverEvent(dsSTRID eventId, void* data) override;
    // Its trigger tree as ctrl_plain runs it, then the machine's pass;
    // the main pass then advances the machine and the queue (Update by the
    // frame time): its owners run it by passes alone.
    void Process() override;
    // Nothing: Process updates.
    void Execute() override;
    // The reset event and named triggers are its tree's, as ctrl_plain's.
    void OnEvent(dsSTRID eventId, dsPARAM_LIST_VIEW* params) override;
    void RunTrigger(const char* name, dsPARAM_LIST_VIEW* params) override;

    // A copy of the record at the back of the queue; nothing for null.
    void QueueAction(ACTION handler, const WPN_LIST_EVENT_INFO* record);
    void DoSwitch(const WPN_LIST_EVENT_INFO& record);
    void DoSwitchSlow(const WPN_LIST_EVENT_INFO& record);
    void DoSwitchEmpty(const WPN_LIST_EVENT_INFO& record);
    void DoChange(const WPN_LIST_EVENT_INFO& record);
    void DoThrow(const WPN_LIST_EVENT_INFO& record);
    void DoNext(const WPN_LIST_EVENT_INFO& record);
    void DoPrev(const WPN_LIST_EVENT_INFO& record);
    // The action's name translated for the weapon in the record's source slot.
    dsSTRING Translate(const WPN_LIST_EVENT_INFO& record, const dsSTRING& action) const;
    // The event info becomes the record, then the two events go to the machine.
    void FireActionEvents(const WPN_LIST_EVENT_INFO& record, const char* prefix, const dsSTRING& translated);
    void OnGetEventInfo(WPN_EVENT_QUERY* query);
    void OnReset();

    dsPTR_MULTIMAP& GetTable() { return m_table; }
    const WPN_LIST_EVENT_INFO& GetEventInfo() const { return m_info; }
    const ACTION_QUEUE& GetQueue() const { return m_queue; }
    bool IsChanging() const { return m_changing; }
    // The owner's "wpn_list"; null before Init.
    wpnLIST* GetList() const;
    const ctrlWPN_LIST_DESC* GetWpnDesc() const;

private:
    // The use processor under "use_processor"; null when none.
    usePROCESSOR* FindProcessor() const;
    void SetChanging(bool changing);
    void SendMachineEvent(const dsSTRING& name);
    void Subscribe();

    dsWEAK_REF<wpnLIST_BASE> m_list;
    ACTION_QUEUE m_queue;
    WPN_LIST_EVENT_INFO m_info;
    dsPTR_MULTIMAP m_table;
    bool m_changing = false;
    bool m_subscribed = false;
};

// The class mask of "ctrl_wpn_list".
const dsCLASS_MASK& ctrlGetWpnListMask();
// Registers "ctrl_fsm" (when missing) and "ctrl_wpn_list" under it in the
// controller registry; false without the registry.
bool wpnRegisterListController();

// The context keys the controller publishes and its operators read.
extern const ctrlCONTEXT_KEY gCtrlKeyWpnListCtrl;    // "wpn_list_ctrl": ctrlWPN_LIST's dsPTR_MULTIMAP
extern const ctrlCONTEXT_KEY gCtrlKeyWpnList;        // "wpn_list": the list's dsPTR_MULTIMAP
extern const ctrlCONTEXT_KEY gCtrlKeyWpnListParam;   // "wpn_list_param": WPN_LIST_EVENT_INFO
extern const ctrlCONTEXT_KEY gCtrlKeyWpnListProp;    // "wpn_list_prop": wpnLIST
extern const ctrlCONTEXT_KEY gCtrlKeyWpn;            // "wpn": a weapon's fsmSTATE
