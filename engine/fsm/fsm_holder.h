// The "fsm_holder" kind: a container that also owns a nested state
// machine, so that a whole machine stands as one state of another machine,
// beside parallel child states.
//
// Its description is a container description with "priority" (the level of
// the owning machine's goal stack it takes when that machine asks it),
// "srcGoalInfo" (the name of the goal information its owner gives it),
// "isSyncBySelf" (a machine wrapped in a holder of this description keeps
// its changes to itself) and "descFsm", the nested machine's description
// (read like a description of the library: "nameStateFactory", "parent"
// and the description's own keys).
//
// Everything that reaches the holder goes to its children, then to the
// nested machine. Entering resets the nested machine; leaving acts once per
// entry: it resets the machine and tells the machine's listeners
// "smt__cmd_detach" with {the machine had not finished, true}. The holder
// is finished when its nested machine is.
//
// Changes of the nested machine and of the children leave as holder change
// records with "sync__change_activate_fsm", to the parent's handlers or,
// without a parent, to the nested machine's listeners.
//
// Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_shared_ptr.h"
#include "engine/fsm/fsm_container.h"
#include "engine/fsm/fsm_factory.h"

class fsmMACHINE;

// A named goal-information record of a machine description: per key byte
// a step {16-bit value: route type and next state, target byte}, per event
// up to two goal states.
struct fsmGOAL_INFO {
    struct KEY {
        uint8_t key;
        uint16_t value;
        uint8_t target;
    };
    struct GOALS {
        dsSTRID eventId;
        uint8_t first = 255;
        uint8_t second = 255;
    };
    dsSTRID name;
    std::vector<KEY> keys;
    std::vector<GOALS> goals;

    // The step of `key` into `route`; false when the key is absent.
    bool LookupKey(uint8_t key, fsmROUTE& route) const;
    // Appends the goal states of the event (255 skipped).
    void LookupGoals(dsSTRID eventId, dsVECTOR<int>& out) const;
};

// The data of "smt__cmd_detach" as a holder fires it.
struct fsmDETACH_NOTICE {
    bool unfinished;
    bool fromHolder;
};

class fsmHOLDER_DESC : public fsmCONTAINER_DESC {
public:
    // The container's map with "sync__change_activate_fsm" and a second
    // "fsm__straight_event" handler for the nested machine.
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();

    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    int priority = 0;
    dsSTRID srcGoalInfo;
    bool isSyncBySelf = false;
    // Empty without "descFsm".
    fsmDESC_REF nested;
};

class fsmHOLDER : public fsmCONTAINER {
public:
    fsmHOLDER();
    ~fsmHOLDER() override;

    bool Query(int16_t queryType, void* result) override;
    void BroadcastEvent(fsmEVENT_ID eventId, void* data) override;
    fsmLISTENER_MAP* GetListenerMap() override;
    bool IsInTargetState() const override;
    // The parent's answer; without a parent the nested machine's.
    bool IsRootFlagSet() const override;
    void Update(float dt) override;
    void ApplyFrame() override;
    void Refresh() override;
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override;
    std::unique_ptr<fsmSYNC_RECORD> CreateUpdateRecord() override;

    void Enter() override;
    void Exit() override;
    bool IsFinished() override;
    int GetPriority() const override;
    bool LookupGoalSlot(int target, fsmROUTE& route) const override;
    bool DefersSwitch(const fsmSTATE_ENTRY* target) override;
    bool CollectGoals(dsSTRID eventId, dsVECTOR<int>& goals) override;
    // The children, then the nested machine when the description has one.
    void InitFromDesc(const fsmSTATE_DESC* description, fsmSTATE_FACTORY* factory) override;

    fsmMACHINE* GetMachine() const { return m_machine.Get(); }
    const dsSHARED_PTR<fsmMACHINE>& GetMachineHandle() const { return m_machine; }
    // Gives the holder its nested machine (a machine built without one).
    void SetMachine(const dsSHARED_PTR<fsmMACHINE>& machine);
    void SetGoalInfo(const fsmGOAL_INFO* info) { m_goalInfo = info; }
    void SetFinishedOverride(bool on) { m_finishedOverride = on; }
    void SetDeferOverride(bool on) { m_deferOverride = on; }

    // Container handlers, of the holder's records.
    void PassChange(dsSTRID eventId, fsmSYNC_RECORD* record) override;
    void OnSyncUpdate(fsmSYNC_RECORD* record) override;
    void OnChangeActivate(fsmCHANGE_NOTICE* notice) override;
    bool OnCollectUpdate(fsmUPDATE_COLLECTION* collection) override;
    // "sync__change_activate_fsm", raised by the nested machine.
    void OnMachineChange(fsmCHANGE_NOTICE* notice);
    // The second "fsm__straight_event" handler.
    void OnStraightToMachine(fsmSTRAIGHT_EVENT* event);

protected:
    // The container's delivery, then the nested machine's HandleEvent.
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override;

private:
    void PassOn(std::unique_ptr<fsmHOLDER_CHANGE_REC> record);

    dsSHARED_PTR<fsmMACHINE> m_machine;
    const fsmGOAL_INFO* m_goalInfo = nullptr;
    bool m_terminated = false;
    bool m_finishedOverride = false;
    bool m_deferOverride = false;
};

// Enters the kind "fsm_holder" in `factory`.
void fsmAddHolderKind(fsmSTATE_FACTORY& factory);

// The machine of a root fsmDESC_REF::CreateMachine made: a holder's nested
// machine, or the root itself when it is a machine; null otherwise.
dsSHARED_PTR<fsmMACHINE> fsmMachineOf(const dsSHARED_PTR<fsmSTATE>& root);
