// The user-interface observer "ui_observer" (under "iactor", update
// priority 70): the HUD markers that point at objects of the world.
//
// Scripts register observables with it; every frame it projects each one
// onto its player's screen, culls the quantity-limited ones beyond the
// nearest "numberToCullByQuantity", decides which markers show, scales them
// by distance, places the off-screen ones on the screen edge with an arrow
// angle and tells the UI: "uiEntityMarkerAdd" and "uiEntityMarkerUpdate"
// through the pipe "hud", "uiEntityMarkerRemove" and
// "uiEntityMarkerBatchUpdate" through the event manager.
//
// Class keys (all 0 when missing): "numberToCullByQuantity" (int),
// "nearMarkersSize", "farMarkersSize", "distNearMarkersSize",
// "distFarMarkersSize", "cullingDistance", "camDirTreshold" (degrees),
// "plrPosTreshold" (floats).
//
// Script functions on the class: "AddObservable(par    : params)",
// "SetObservableIcon(par    : params)", "RemoveObservable(par    :
// params)", "RemoveAllObservables()", "ShowObservable(par    : params)",
// "ShowObservables(is     : bool, playerID : int)". A call with too few
// arguments does nothing (its count text goes to the log sink).
//
// Observable kinds live in one table by kind name; this file adds
// "NavObjIndicator" (the navigation objective indicator: wants to be shown,
// is shown off screen, follows the show flag). A kind's target is the scene
// instance "nameInst" names, kept by its slot and checked each frame (gone:
// the observable is removed).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class m3dCAMERA;
class objINSTANCE;

inline constexpr const char plrUI_OBSERVER_CLASS[] = "ui_observer";

// The view one batch is computed for.
struct plrOBSERVER_VIEW {
    const m3dCAMERA* camera = nullptr;   // projection, position, forward axis, viewport
    m3dV playerPos{0, 0, 0};
    float frameTime = 0.0f;
};

// One marker as the update message gives it.
struct plrMARKER_UPDATE {
    bool visible = false;
    float distance = 0.0f;   // to the player
    bool inView = false;
    float rotation = 0.0f;
    float rotateOrScale = 0.0f;
    int32_t x = 0;
    int32_t y = 0;
};

// The base of every marker kind. Hide and Show start the fade timer at 0.6
// and do nothing when the state holds already.
class plrOBSERVABLE {
public:
    plrOBSERVABLE() = default;
    plrOBSERVABLE(const plrOBSERVABLE&) = delete;
    plrOBSERVABLE& operator=(const plrOBSERVABLE&) = delete;
    virtual ~plrOBSERVABLE() = default;

    virtual const char* GetKindName() const = 0;
    // The "type" the HUD is told: the kind name here.
    virtual const char* GetTypeName() const { return GetKindName(); }
    // The target: the scene instance of the slot and name Init found, in
    // the scene it was found in; null when it is gone.
    objINSTANCE* GetTarget() const;
    // The target's world position (its first animated node's when it has
    // one); false when the target is gone.
    virtual bool GetPosition(m3dV& out) const;
    // "nameInst" names the target (letter case ignored).
    virtual bool Matches(const dsPARAM_LIST_VIEW& params) const;
    virtual bool WantsShown() const { return false; }        // A
    virtual bool ShownOffScreen() const { return false; }    // O
    virtual bool FollowsShowFlag() const { return false; }   // B
    // "nameInst" (a scene instance; none refuses) and "cullingDistance".
    virtual bool Init(const dsPARAM_LIST_VIEW& params);
    // "uiEntityMarkerUpdate" {"name", "visible", "distance",
    // "isInViewFrustum", "rotation", "rotateOrScale", "x", "y", the kind's
    // entries (AppendUpdateEntries), "player_id"} into the pipe "hud".
    virtual void SendUpdate(const plrMARKER_UPDATE& update);
    // "uiEntityMarkerAdd" {"name", "type", "onlyForVisible", the kind's
    // entries (AppendAddEntries), "player_id"} into the pipe "hud".
    virtual void SendAdd();
    virtual void AppendAddEntries(dsVECTOR_PARAM_LIST&) const {}
    virtual void AppendUpdateEntries(dsVECTOR_PARAM_LIST&) const {}
    virtual void SendRemove();
    virtual void Hide();
    virtual void Show();
    // The kind's own update from the view (inViewFrustum holds this
    // batch's answer); true: it needs an update.
    virtual bool KindUpdate(const plrOBSERVER_VIEW&) { return false; }
    virtual float GetRotation(const m3dV&, const m3dV&) const { return 0.0f; }
    virtual float GetKindValue() const { return 0.1f; }
    virtual bool SetIcon(const dsPARAM_LIST_VIEW&) { return false; }
    virtual bool IsFarCullable() const { return false; }
    virtual bool IsQuantityCulled() const { return false; }   // Q
    virtual void SetQuantityCulled(bool) {}
    virtual bool ShowByParams(const dsPARAM_LIST_VIEW&) { return false; }
    virtual bool UpdatesItself() const { return false; }   // Z

    m3dV lastPoint{0, 0, 0};   // the last sent projected point
    float fadeTimer = 0.0f;
    float distSqToPlayer = 0.0f;
    float distToCamera = 0.0f;
    bool visible = false;
    bool inViewFrustum = false;     // set by the observer before each decision
    dsSTRING name;                  // the target's name
    float cullingDistance = 0.0f;   // 0: the observer's
    int32_t playerIndex = 0;
    bool quantityLimited = false;
    int32_t targetSlot = -1;
    uint32_t targetGeneration = 0;
};

// A marker that tracks an entity: "object" (a script object whose native
// is an entity) is kept weakly; the name is the entity's followed by
// "_observable_N" (N from a running count shared by every marker); the
// position is the entity instance's; it matches a request naming its
// entity as "object", and once its entity is gone.
class plrOBSERVABLE_ENTITY : public plrOBSERVABLE {
public:
    entENTITY* GetEntity() const;
    bool GetPosition(m3dV& out) const override;
    bool Matches(const dsPARAM_LIST_VIEW& params) const override;
    // "object" (refused without an entity) and "cullingDistance".
    bool Init(const dsPARAM_LIST_VIEW& params) override;

protected:
    dsWEAK_REF<entENTITY> m_entity;
};

// The entity native of the script object under the key; null when none.
entENTITY* plrParamEntity(const dsPARAM_LIST_VIEW& params, const char* key);
// The next number of the markers' running count (from 0).
int32_t plrNextObservableNumber();

using plrOBSERVABLE_FACTORY = plrOBSERVABLE* (*)();

// Enters (or replaces) a kind of that name in the kind table.
void plrRegisterObservableKind(const char* kind, plrOBSERVABLE_FACTORY factory);
// Enters the kind unless one of that name is there (the first stays);
// false then.
bool plrAddObservableKind(const char* kind, plrOBSERVABLE_FACTORY factory);
// Enters this file's kind "NavObjIndicator".
void plrRegisterObservableKinds();
// A new observable of the kind; null for an unknown kind.
plrOBSERVABLE* plrCreateObservable(const char* kind);

class plrUI_OBSERVER_DESC : public iactor {
public:
    // The actor keys, then those listed at the top; the script functions
    // bound once per description tree.
    void DeclareFields(const psSECTION& section, const char* context) override;

    int32_t numberToCullByQuantity = 0;
    float nearMarkersSize = 0.0f;
    float farMarkersSize = 0.0f;
    float distNearMarkersSize = 0.0f;
    float distFarMarkersSize = 0.0f;
    float cullingDistance = 0.0f;
    float camDirTreshold = 0.0f;
    float plrPosTreshold = 0.0f;

private:
    uint8_t m_bound = 0;
};

class plrUI_OBSERVER : public iaIACTOR {
public:
    plrUI_OBSERVER() = default;
    ~plrUI_OBSERVER() override;

    int PreMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

    // --- the script functions ---
    // A new observable of the kind "type", initialised from params and
    // appended (with "uiEntityMarkerAdd"; for an entity marker also the
    // diagnostic line "hud: uiEntityMarkerAdd KIND ENTITY"); then the same
    // on the secondary.
    // False when this observer refused it.
    bool AddObservable(const dsPARAM_LIST_VIEW& params);
    // With "IsMP" set: the first observable whose icon hook takes params.
    void SetObservableIcon(const dsPARAM_LIST_VIEW& params);
    // The first matching observable here, then in the secondary.
    void RemoveObservable(const dsPARAM_LIST_VIEW& params);
    void RemoveAllObservables();
    void ShowObservable(const dsPARAM_LIST_VIEW& params);
    // Nothing when show is true in the cinematic mode; else on this
    // observer and its secondary, when at player index 0: the show flag and
    // a fade of 0.6.
    void ShowObservables(bool show, int32_t playerId);

    // One batch for the view (see the top); true when any marker was sent.
    bool ComputeBatch(const plrOBSERVER_VIEW& view);
    // The frame: the view of the player (none: nothing), the batch, and
    // "uiEntityMarkerBatchUpdate" when it sent any marker.
    void UpdateFrame(float frameTime);
    // Marker scale for a distance.
    float DistanceScale(float distance) const;

    int GetObservableCount() const { return int(m_observables.size()); }
    plrOBSERVABLE* GetObservable(int index) const { return m_observables[size_t(index)].get(); }
    bool IsShowing() const { return m_show; }
    bool IsSecondary() const { return m_secondary; }
    int32_t GetPlayerIndex() const { return m_playerIndex; }
    plrUI_OBSERVER* GetSecondary() const;
    const plrUI_OBSERVER_DESC* GetObserverDesc() const;

private:
    void RemoveAt(size_t index);
    void LevelStarted();
    void LevelEnded();

    std::vector<std::unique_ptr<plrOBSERVABLE>> m_observables;
    int32_t m_playerIndex = 0;
    bool m_secondary = false;
    bool m_show = false;
    bool m_viewChanged = false;
    float m_fadeTimer = 0.0f;
    m3dV m_lastCameraPos{0, 0, 0};
    m3dV m_lastCameraDir{0, 0, 1};
    // Per batch, kept for their storage: the positions and the
    // quantity-limited observables. A key orders by the squared distance
    // (its bits, which order as the value for the finite non-negative
    // distances there are), then by the index in the list.
    struct LIMITED {
        uint64_t key;
        plrOBSERVABLE* observable;
    };
    std::vector<m3dV> m_positions;
    std::vector<LIMITED> m_limited;
};

// Registers "ui_observer" under "iactor" with "NavObjIndicator" in the kind
// table and starts the primary observer "ui_observer" (once). True without
// the actor registry (nothing to register in yet).
bool plrRegisterUiObserverClass();
// Removes the primary and the secondary observer from the actor manager
// and clears their globals.
void plrReleaseUiObservers();
// The primary observer; null when there is none.
plrUI_OBSERVER* plrGetUiObserver();
// Makes `observer` the primary (null: none). The actor manager owns a
// started observer.
void plrSetUiObserver(plrUI_OBSERVER* observer);
