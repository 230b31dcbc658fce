// The single smart object (smtOBJ_SINGLE, description type "single"): one
// user at a time, taken through a fixed sequence:
//
//   RequestAttach   the user (its "fsm" property) asks to enter by an
//                   action: the object's ownership unit ("NAME_global" in
//                   the property's units) is requested (forced with the
//                   description's 0x20); the user must carry a
//                   "prop_syncable_entity". AWAITING_AUTH,
//                   "OnAttachRequestSmt"(user, action).
//   Authorise       once the unit is granted (at once without a network)
//                   and the answer is not DENIED: every other smart object
//                   the user asked to enter is told "smt__cmd_detach" and
//                   aborts it; then Enter.
//   Enter           the bound usable gets the user entity; the
//                   description's machine is attached into the user's
//                   under the object's name, the user's machine enters that
//                   state and the attached one the action's; FSM_ATTACHED,
//                   "OnEnterSmt"(action), "fsm__enter_smt" to the user.
//   exit or abort   "smt__cmd_detach" from the attached machine (an exit
//                   request), from the user's dispatcher (an abort),
//                   AbortUser, ExitIfAttached or Terminate: the bound
//                   usable loses its user, the machine is
//                   detached, "OnEndSmt" or "OnAbortSmt" then "OnExitSmt"
//                   (user), and the clean-up releases the unit.
//
// An answer that waits (isWaitAnswer: PENDING, given by SetAuthAnswer)
// counts only within the frame it was given: at an update in a later frame
// a PENDING or GRANTED answer becomes DENIED, and the request is denied
// ("OnDenyEnterSmt") whatever the unit says afterwards. AttachNow mirrors a
// user another machine authorised: a current user is denied first.
// Terminate aborts the user and leaves the object TERMED for good.
//
// The action checks (CheckSlotEnter, the place checks, CollectActions) keep
// per user and action two cached obstacle queries, made on first use and
// freed with the object.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_ref.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/smart/smt_desc.h"
#include "engine/smart/smt_logic_sync.h"
#include "engine/smart/so_smart_obj.h"

class fsmMACHINE;

enum smtUSER_STATE : int32_t {
    smtUS_UNDEF = 0,
    smtUS_AWAITING_AUTH = 1,
    smtUS_FSM_ATTACHED = 2,
    smtUS_AUTH_DENIED = 3,
    smtUS_EXIT_AUTH = 4,
    smtUS_EXIT_ATTACHED = 5,
    smtUS_ABORT_AUTH = 6,
    smtUS_ABORT_ATTACHED = 7,
    smtUS_DETACHING_FSM = 8,
    smtUS_TERMED = 9,
};
// "UNDEF" ... "TERMED"; "?" for another value.
const char* smtUserStateName(smtUSER_STATE state);

enum smtAUTH_ANSWER : int32_t {
    smtAUTH_NONE = 0,
    smtAUTH_PENDING = 1,
    smtAUTH_GRANTED = 2,
    smtAUTH_DENIED = 3,
};

class smtOBJ_SINGLE : public smtOBJ, private smtLOGIC_SYNC_LISTENER {
public:
    // The bits of the flags word.
    enum : uint32_t {
        BUSY = 0x01,
        REQUESTED = 0x02,   // the user came through RequestAttach
        WAIT_STREAMING = 0x04,
        OWNER_SET = 0x08,    // the user's owner entity was set while attached
        NET_DETACH = 0x10,   // the detach went to the multiplayer path
        SENDING_DETACH = 0x20,
    };

    explicit smtOBJ_SINGLE(const smtDESC_REF& desc);
    ~smtOBJ_SINGLE() override;

    // The base Init, then the ownership unit "NAME_global".
    void Init(iaIACTOR* entity, smtOBJ* parent, dsSTRID name, int32_t index) override;
    void Terminate() override;
    bool IsIdle() const override;
    bool IsAwaitingAuth(const smtACTION_ID& action, const propFSM* user) const override;
    void SetAuthAnswer(const smtACTION_ID& action, const propFSM* user, bool isGranted) override;
    void Update(float dt) override;
    void RequestAttach(propFSM* user, const smtACTION_ID& action, bool isWaitStreaming, bool isWaitAnswer) override;
    void AbortUser(propFSM* user, bool isForced, bool isFinal) override;
    void AttachNow(propFSM* user, const smtACTION_ID& action) override;
    using smtOBJ::AttachNow;   // the AI's attach of an actor
    void ExitIfAttached(bool isAbort) override;
    propFSM* GetUserFsm() const override { return m_userFsm.Get(); }
    void SetBusy(bool isOn, dsSTRID /*subName*/) override;
    bool IsBusy(dsSTRID /*subName*/) const override { return (m_flags & BUSY) != 0; }
    using smtOBJ::IsOccupied;
    // With a user: whether it is the current user; without: whether there
    // is one (through a state machine or attached directly).
    bool IsOccupied(dsSTRID subName, const propFSM* user) const override;
    // While there is a user, true only for that user; else the base test.
    bool CheckEnter(propFSM* user) override;
    // The base CheckEnter and CheckSlotEnter of the action.
    bool CheckEnterAction(propFSM* user, const smtACTION_ID& action) override;
    smtOBJ* FindSub(dsSTRID /*name*/) override { return this; }
    // The four "Smt ...: " lines.
    void GetDebugText(dsSTRING& text) const override;
    void NotifyOwnershipGranted(dsSTRID action) override;
    void NotifyOwnershipDenied(dsSTRID action) override;
    void NotifyOwnershipRequest(dsSTRID action) override;
    void NotifyOwnershipReleased(dsSTRID action) override;

    // --- the action checks ---
    // The entity alive, the action listed, the permission test with the
    // description's and the action's flags, then the script's
    // "CheckSlotEnter"(action name, user entity) when the class has it.
    bool CheckSlotEnter(dsSTRID action, propFSM* user);
    // The action's place test in the query mode (7 normal, 15 strict; see
    // smtCheckPlace) and then CheckSlotEnter; false for a missing action,
    // while the unit is OS_OCCUPIED or another user is inside.
    bool CheckPlace(const smtACTION_ID& action, propFSM* user, const smtPOSE_HINT* hint, uint32_t mode) override;
    // Some action's place passes (an "alwaysReachable" one always, one with
    // no place set only for the current user); true for the current user.
    bool CheckPlaceAny(propFSM* user, const smtPOSE_HINT* hint, bool isStrict) override;
    bool CheckPlaceAction(const smtACTION_ID& action, propFSM* user, const smtPOSE_HINT* hint, bool isStrict) override;
    // The enter actions open to the user: all of them without a user; else
    // those whose place passes (or names no place) and CheckSlotEnter.
    // Nothing with isOnlyFree while the object is occupied or busy.
    void CollectActions(dsVECTOR<smtACTION_ITEM>& list, bool isOnlyFree, propFSM* user) override;
    const smtACTION* FindAction(const smtACTION_ID& action) const override;

    smtUSER_STATE GetUserState() const { return m_state; }
    smtAUTH_ANSWER GetAuthAnswer() const { return m_answer; }
    uint32_t GetFlagsWord() const { return m_flags; }
    int32_t GetGlobalUnit() const { return m_globalUnit; }
    smtLOGIC_SYNC_UNIT& GetSyncUnit() { return m_syncUnit; }
    const smtLOGIC_SYNC_UNIT& GetSyncUnit() const { return m_syncUnit; }
    // The streaming preloads the other machines announced for the place
    // (never below 0).
    void AddStreamingPreload(int32_t delta);
    int32_t GetStreamingPreloadCount() const { return m_streamingPreload; }
    // The cached query records of the users (tests).
    int32_t PlaceCacheUserCount() const { return int32_t(m_placeCache.size()); }

private:
    // The user's attach (with the entry action's name) and detach to the
    // other machines (smt_mp_sync.h).
    void NetNotifyAttach(dsSTRID action);
    void NetNotifyDetach(bool isAbort);

    // A cached obstacle query: its filter (which ignores the object's and
    // the user's instances) and the reach test's record.
    struct PLACE_QUERY {
        std::unique_ptr<cdtFILTER> filter;
        smtREACH_CACHE cache;
    };
    struct PLACE_ENTRY {
        int32_t action = -1;
        std::unique_ptr<PLACE_QUERY> queries[2];
    };
    struct PLACE_USER {
        dsWEAK_REF<iaIACTOR> user;
        std::vector<PLACE_ENTRY> entries;
    };

    void SetState(smtUSER_STATE state);
    void Authorise();
    void Enter();
    void Detach();
    void CleanUp();
    void ExitRequest(const void* data);
    void Subscribe(dsSTRID eventId, void (*handler)(void*, void*));
    void Unsubscribe();
    // The place test of action `index` for the user with its cached queries.
    bool PlaceTest(int32_t index, propFSM* user, const smtPOSE_HINT* hint, uint32_t mode);
    PLACE_ENTRY& PlaceEntry(iaIACTOR* user, int32_t index);
    // Whether the action's place names something to test.
    bool IsPlaceConfigured(const smtACTION& action) const;

    void OnSyncStart(int32_t stateSync) override;
    void OnSyncStop(int32_t stateSync) override;
    void OnSyncTimeout(int32_t stateSync) override;
    // The unit's state, or its reset, to the other machines.
    void NetSendSet() override;
    void NetSendReset() override;

    static void OnAbortNotice(void* self, void* data);
    static void OnFinalAbortNotice(void* self, void* data);
    static void OnEnterNotice(void* self, void* data);
    static void OnExitNotice(void* self, void* data);
    static void OnAnimEventNotice(void* self, void* data);
    static void OnActionFrameNotice(void* self, void* data);
    static void OnInterceptNotice(void* self, void* data);
    static void OnExitRequest(void* self, dsSTRID eventId, void* data);

    smtLOGIC_SYNC_UNIT m_syncUnit;
    smtUSER_STATE m_state = smtUS_UNDEF;
    smtAUTH_ANSWER m_answer = smtAUTH_NONE;
    uint32_t m_answerStamp = 0;
    dsWEAK_REF<propFSM> m_userFsm;
    dsWEAK_REF<usePROCESSOR> m_useProcessor;
    smtACTION_ID m_entry;
    uint32_t m_flags = 0;
    // The user's dispatcher the object has subscribed to (null: none).
    dsWEAK_REF<propFSM> m_subscribed;
    // The attached machine, whose listeners hold this object while it is
    // attached (the handle keeps it for the removal).
    dsSHARED_PTR<fsmMACHINE> m_attached;
    smtACTION_LISTS m_actionLists;   // the lists beyond "enter"
    int32_t m_globalUnit = -1;
    std::vector<PLACE_USER> m_placeCache;
    // The user's use processor's current smart object while it is inside.
    smtOBJECT_REC m_userRecord;
    int32_t m_streamingPreload = 0;
};

// The place test of an action for a user instance: its reach record in the
// query mode (7 normal, 15 strict: its bits as smtReachTest takes them),
// with the two cached query records (either may be null).
bool smtCheckPlace(smtPLACE_CHECK_PARAMS& params, objINSTANCE* user, const smtPOSE_HINT* hint, uint32_t mode,
                   smtREACH_CACHE* first, smtREACH_CACHE* second);
