// The item tracker: the script value type "ref_ItemTracker" that points the
// HUD at an object of the level.
//
// "ref_New" makes a tracker: id "default", no target, the first player of
// the player list. "Start(id : string, item : string, player : object)"
// sets the id, the target's instance name and the player (the first player
// when the object has no entity); it keeps a target that still lives.
// "SetItem(obj : object)" takes the object's entity as the target (and its
// instance's name); an object without one changes nothing. "Stop" clears
// the id, the name, the target and the player. A call with too few
// arguments does nothing.
//
// Every frame (the tracker's updater, an object of the actor manager) a
// missing target is looked for by its instance name, a missing player
// replaced by the first one; with both, the bearing of the target seen
// from the player (degrees about the player's up axis from its side
// vector) that moved by at least 1e-5 degrees since the last one sent goes
// to the UI as "uiTrackTargetUpdate" {"id", "dir", "distance", "player_id"
// (0 or 1 for a local player, else -1)}. The first bearing is always sent.
//
// Main thread only.
#pragma once

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_object.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"

class objINSTANCE;
class sslOBJ_REF;
struct m3dV;
class gsITEM_TRACKER;

// Runs its tracker's update each frame.
class gsITEM_TRACKER_UPDATER final : public iaOBJECT {
public:
    explicit gsITEM_TRACKER_UPDATER(gsITEM_TRACKER* tracker) : m_tracker(tracker) {}
    ~gsITEM_TRACKER_UPDATER() override;
    // The update runs the tracker's; the termination tells the tracker.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    void Forget() { m_tracker = nullptr; }

private:
    gsITEM_TRACKER* m_tracker;
};

class gsITEM_TRACKER {
public:
    using REF = ds_data::REF_TYPE<gsITEM_TRACKER>;

    // The updater made and started.
    gsITEM_TRACKER();
    gsITEM_TRACKER(const gsITEM_TRACKER&) = delete;
    gsITEM_TRACKER& operator=(const gsITEM_TRACKER&) = delete;
    // The updater's removal asked of the actor manager.
    ~gsITEM_TRACKER();

    void Start(const dsSTRING& id, const dsSTRING& item, const sslOBJ_REF& player);
    void SetItem(const sslOBJ_REF& object);
    void Stop();
    // One frame's work (see the top).
    void Update();
    void ForgetUpdater() { m_updater = nullptr; }

    const dsSTRING& GetId() const { return m_id; }
    const dsSTRING& GetItemName() const { return m_itemName; }
    entENTITY* GetTarget() const { return m_target.Get(); }
    iaIACTOR* GetPlayer() const { return m_player.Get(); }
    float GetLastBearing() const { return m_lastBearing; }
    gsITEM_TRACKER_UPDATER* GetUpdater() const { return m_updater; }

private:
    dsSTRING m_id{"default"};
    dsWEAK_REF<entENTITY> m_target;
    dsSTRING m_itemName;
    dsWEAK_REF<iaIACTOR> m_player;
    float m_lastBearing = 1000.0f;
    gsITEM_TRACKER_UPDATER* m_updater = nullptr;
};

namespace ds_data {

template <>
struct REF_TRAITS<gsITEM_TRACKER> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refItemTracker";
};

}   // namespace ds_data

// The value type with its methods, put in the type table on first use.
const dsDATA_TYPE& gsGetItemTrackerType();

// The instance's up axis (normalised) and side vector: up x (0, 0, 1), or
// up x (0, 1, 0) when that is shorter than 0.5, normalised.
void gsInstanceSideVector(objINSTANCE* instance, m3dV& side, m3dV& up);
