// The group smart object (smtOBJ_GROUP, description type "group"): one
// entity offering several places, each a single smart object of its own
// (smt_obj_single.h) built from the group description's members (abstract
// members skipped) and named after the group: "GROUP_member".
//
// Every per-place operation goes to the sub-object the caller names (the
// first member of the action id, or the name given); a name no sub-object
// has answers false, nothing or null, except IsBusy and IsOccupied, which
// answer true for it. Whole-group questions ask every sub-object: the group
// is idle, busy or occupied when all of them are (so a group without
// sub-objects is all three), available or enterable when at least one is.
// A request without an action goes to the first sub-object that has no
// user, and to no other even when that one refuses.
//
// A script call "a.b.Func" walks down: "a" names a sub-object of this group,
// which receives "b.Func" (a nested group handles it again).
//
// The group's barrier (smtLOGIC_SYNC_GROUP) lists the sub-objects' logic
// units, which each single sub-object adds at its Init; the barrier's
// update runs before the sub-objects' updates each frame.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/smart/smt_desc.h"
#include "engine/smart/smt_logic_sync.h"
#include "engine/smart/so_smart_obj.h"

class smtOBJ_GROUP : public smtOBJ, private smtLOGIC_SYNC_LISTENER {
public:
    struct SUB {
        dsSTRID name;
        dsSHARED_PTR<smtOBJ> object;
    };

    // The sub-objects of the description's members that are not abstract,
    // in member order.
    explicit smtOBJ_GROUP(const smtDESC_REF& desc);
    // The sub-objects go first, then the barrier's unit list.
    ~smtOBJ_GROUP() override;

    // The base Init (index -1), then each sub-object's with the name
    // "NAME_member", this group and its position.
    void Init(iaIACTOR* entity, smtOBJ* parent, dsSTRID name, int32_t index) override;
    void Terminate() override;
    bool IsIdle() const override;
    void SetScriptFlag(bool isOn) override;
    bool IsAwaitingAuth(const smtACTION_ID& action, const propFSM* user) const override;
    void SetAuthAnswer(const smtACTION_ID& action, const propFSM* user, bool isGranted) override;
    void Update(float dt) override;
    void RequestAttach(propFSM* user, const smtACTION_ID& action, bool isWaitStreaming, bool isWaitAnswer) override;
    void AbortUser(propFSM* user, bool isForced, bool isFinal) override;
    void SetBusy(bool isOn, dsSTRID subName) override;
    bool IsBusy(dsSTRID subName) const override;
    using smtOBJ::IsOccupied;
    bool IsOccupied(dsSTRID subName, const propFSM* user) const override;
    bool CheckEnter(propFSM* user) override;
    bool CheckEnterAction(propFSM* user, const smtACTION_ID& action) override;
    bool IsAvailable() override;
    bool CheckPlace(const smtACTION_ID& action, propFSM* user, const smtPOSE_HINT* hint, uint32_t mode) override;
    bool CheckPlaceAny(propFSM* user, const smtPOSE_HINT* hint, bool isStrict) override;
    bool CheckPlaceAction(const smtACTION_ID& action, propFSM* user, const smtPOSE_HINT* hint, bool isStrict) override;
    // Each sub-object's list, every element's sub-object member set to that
    // sub-object's name.
    void CollectActions(dsVECTOR<smtACTION_ITEM>& list, bool isOnlyFree, propFSM* user) override;
    const smtACTION* FindAction(const smtACTION_ID& action) const override;
    void CallScript(const char* name, const dsVECTOR_PARAM_LIST& params) override;
    smtOBJ* FindSub(dsSTRID name) override;
    int32_t GetSubCount() const override { return m_subs.Count(); }

    // The sub-object at the position; null outside 0 .. count - 1.
    smtOBJ* GetSub(int32_t index) const;
    const SUB* FindSubEntry(dsSTRID name) const;
    smtLOGIC_SYNC_GROUP& GetBarrier() { return m_barrier; }

private:
    void OnSyncStart(int32_t stateSync) override;
    void OnSyncStop(int32_t stateSync) override;

    smtLOGIC_SYNC_GROUP m_barrier;
    dsVECTOR<SUB> m_subs;
};
