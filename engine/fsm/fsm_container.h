// The container kind: a state that runs an ordered list of named child
// states side by side.
//
// Its description lists the children under "states", one section per child
// name, each with the child's "type" and parameters. A description that
// starts from an inherited one changes a child in place when it repeats the
// child's name with the same type (only the values it gives change), gives
// it a fresh description for another type, and deletes it with
// "remove = true" (the later children move up one place). An unregistered
// type and an empty name are skipped.
//
// The run-time container passes everything on to every child in list
// order: entering and leaving, updates, frames, refreshes, the context,
// events and queries (after its own handlers). It is finished when every
// child is, polls when any child polls, and holds back a switch when any
// child does.
//
// It also carries its children's synchronisation (fsm/fsm_sync.h): a
// child's change ("sync__change_activate") goes up wrapped in a container
// change record with the child's index; "sync__change_apply" and
// "sync__change_apply_offline" hand such a record's inner record to that
// child, "sync__update" each record of a container update record to its
// child. A record naming a child the container does not have is dropped.
// The update collection answers a record for every child that can make one
// (a fresh one for a child with nothing to tell), so that a reader, which
// reads one for every such child, stays in step.
//
// Main thread.
#pragma once

#include <memory>
#include <vector>

#include "engine/ds/ds_shared_ptr.h"
#include "engine/fsm/fsm_event_id.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/fsm_sync.h"

class fsmCONTAINER_DESC : public fsmSTATE_DESC {
public:
    struct CHILD {
        dsSTRID name;
        dsSHARED_PTR<fsmSTATE_DESC> description;
    };

    // The container's map: "fsm__straight_event" runs every child's own
    // handlers of that event with the same data; the synchronisation
    // events and the update collection (see the header).
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();

    void Load(psSECTION section, const char* label) override;
    void CollectAnimationNames(dsVECTOR<dsSTRID>& names) override;

    // Position of the child `name`; -1 when absent.
    int FindChild(dsSTRID name) const;
    // Copies the container's own content (the children share their
    // descriptions with the source).
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    // In order of first appearance; names unique.
    std::vector<CHILD> children;
};

class fsmCONTAINER : public fsmSTATE_BASE {
public:
    fsmCONTAINER() { UseEventHook(); }
    ~fsmCONTAINER() override;

    bool Query(int16_t queryType, void* result) override;
    void BroadcastEvent(fsmEVENT_ID eventId, void* data) override;
    void Update(float dt) override;
    void ApplyFrame() override;
    void SetContext(ctrlCONTEXT* context) override;
    void Refresh() override;

    void Enter() override;
    void Exit() override;
    bool IsFinished() override;
    bool Poll() override;
    bool DefersSwitch(const fsmSTATE_ENTRY* target) override;
    bool CollectGoals(dsSTRID eventId, dsVECTOR<int>& goals) override;
    // Builds one child per child of the description, in its order; a child
    // whose kind the factory cannot make is left out.
    void InitFromDesc(const fsmSTATE_DESC* description, fsmSTATE_FACTORY* factory) override;
    // "(" + the children's names separated by ", " + ")", with a line
    // break before the 7th, 13th, 19th ... name.
    dsSTRING Describe() const override;

    // A new container change record, container update record.
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override;
    std::unique_ptr<fsmSYNC_RECORD> CreateUpdateRecord() override;

    int ChildCount() const { return int(m_children.size()); }
    fsmSTATE_BASE* GetChild(int index) const { return m_children[size_t(index)].state.get(); }
    dsSTRID GetChildName(int index) const { return m_children[size_t(index)].name; }

    // "fsm__straight_event": the children's handlers of the event, not
    // their HandleEvent (which would pass it on further).
    void OnStraightEvent(void* data);
    // "sync__change_apply" and "sync__change_apply_offline".
    void OnChangeApply(fsmSYNC_RECORD* record) { PassChange(fsmGetChangeApplyEventId(), record); }
    void OnChangeApplyOffline(fsmSYNC_RECORD* record) { PassChange(fsmGetChangeApplyOfflineEventId(), record); }
    // The child a change record names runs its handlers of `eventId` with
    // the inner record.
    virtual void PassChange(dsSTRID eventId, fsmSYNC_RECORD* record);
    // "sync__update".
    virtual void OnSyncUpdate(fsmSYNC_RECORD* record);
    // "sync__change_activate": a child's change goes up, wrapped.
    virtual void OnChangeActivate(fsmCHANGE_NOTICE* notice);
    // The update collection; always answers (see the header).
    virtual bool OnCollectUpdate(fsmUPDATE_COLLECTION* collection);

protected:
    // The container's handlers, then each child's HandleEvent.
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override;
    // Every child's update record (see the header).
    std::unique_ptr<fsmCONTAINER_UPDATE_REC> CollectChildren();

private:
    struct CHILD {
        dsSTRID name;
        std::unique_ptr<fsmSTATE_BASE> state;
    };
    std::vector<CHILD> m_children;
};

// "fsm__straight_event".
const fsmKEPT_EVENT_ID& fsmGetStraightEventId();

// Enters the kind "container" in `factory`.
void fsmAddContainerKind(fsmSTATE_FACTORY& factory);
