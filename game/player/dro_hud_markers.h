// The game's HUD marker kinds, made by the UI observer
// (engine/player/plr_ui_observer.h) from the "type" of "AddObservable":
//
//   kind                    family                 type sent      view edge switch culled own
//   MPPointCapture/Defend   droMARKER_MP_POINT     the kind       yes  yes  no     no     no
//     Red/Blue
//   WeaponMarker, AmmoMarker droMARKER_ITEM        the kind       yes  no   yes    yes    no
//   EnemyMarker             droMARKER_ENTITY       the kind       yes  no   yes    no     no
//   AllyMarker, NeutralMarker droMARKER_ENTITY     the kind       yes  no   yes    yes    no
//   BleedingMateMarker, SmtObjNeedHelpMarker, MPKingOfGravity, MPSafeZone
//                           droMARKER_ENTITY       the kind       yes  yes  no     no     no
//   MPIconEnemy             droMARKER_MP_ICON_ENEMY "MPTopText"   yes  no   no     yes    yes
//   MPIconFriend            droMARKER_MP_ICON      "MPTopText"    yes  no   no     yes    no
//   MPIconCoop              droMARKER_MP_ICON      "MPTopText"    yes  no   yes    yes    no
//   GrenadeIndicator        droMARKER_ENTITY       the kind       yes  yes  no     yes    no
//   MPExperience            droMARKER_MP_EXPERIENCE the kind      yes  yes  no     no     yes
//
// (view: shown while on screen; edge: also at the screen edge; switch:
// only while "ShowObservables" switched the markers on; culled: hidden
// beyond the culling distance; own: the kind decides first.)
//
// Placement of the entity families (not MP points): the reference point is
// the entity instance's position and its oriented box; the lift e is the
// height offset (0.1; an item's "markerOffset" when above 1e-6 in
// magnitude) plus "customOffset" when that is above 1e-6, else plus the
// box's size along the axis of the first non-zero component of the
// gravity direction g (the entity's gravity property's, made unit, else
// the gravity manager's direction there). The point is the reference point
// minus e g, so a zero g leaves it at the reference point. An MP point sits
// one unit against the gravity direction at its point.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/player/plr_ui_observer.h"

// The lift of an entity marker at `reference` with the box's sizes,
// gravity direction g and height e before the custom offset (see the top).
m3dV droMarkerLift(const m3dV& reference, const float boxSize[3], const m3dV& gravity, float heightOffset,
                   float customOffset);

class droMARKER_ENTITY : public plrOBSERVABLE_ENTITY {
public:
    // kind: one of the entity kinds of the table (its flags by name).
    explicit droMARKER_ENTITY(const char* kind);
    const char* GetKindName() const override { return m_kind; }
    bool WantsShown() const override { return true; }
    bool ShownOffScreen() const override { return m_edge; }
    bool FollowsShowFlag() const override { return m_switch; }
    bool IsFarCullable() const override { return m_culled; }
    bool Init(const dsPARAM_LIST_VIEW& params) override;
    bool GetPosition(m3dV& out) const override;
    // The signed angle (degrees) about the listener's direction between
    // the gravity directions at the listener and at the entity.
    float GetRotation(const m3dV& listener, const m3dV& direction) const override;

    float customOffset = 0.0f;

protected:
    // Algorithm of the entity families' placement (see the top).
    bool EntityPoint(m3dV& out) const;

private:
    const char* m_kind;
    bool m_edge = false;
    bool m_switch = false;
    bool m_culled = false;
};

class droMARKER_ITEM : public droMARKER_ENTITY {
public:
    explicit droMARKER_ITEM(const char* kind) : droMARKER_ENTITY(kind) {}
    // The entity's keys, "itemType" (an empty one refuses), "markerOffset";
    // the marker takes part in the observer's quantity budget.
    bool Init(const dsPARAM_LIST_VIEW& params) override;
    float GetKindValue() const override { return hasMarkerOffset ? markerOffset : 0.1f; }
    void AppendAddEntries(dsVECTOR_PARAM_LIST& params) const override;
    bool IsQuantityCulled() const override { return suppressed; }
    void SetQuantityCulled(bool culled) override;
    void Show() override;

    dsSTRING itemType;
    bool suppressed = false;
    bool hasMarkerOffset = false;
    float markerOffset = 0.0f;
};

class droMARKER_MP_ICON : public droMARKER_ENTITY {
public:
    explicit droMARKER_MP_ICON(const char* kind) : droMARKER_ENTITY(kind) {}
    const char* GetTypeName() const override { return "MPTopText"; }
    float GetRotation(const m3dV&, const m3dV&) const override { return 0.0f; }
    // The entity's keys, "nickName" (an empty one refuses), "team" (1
    // "blue", 2 "red", else no colour); the state "idle".
    bool Init(const dsPARAM_LIST_VIEW& params) override;
    // "|state_colour| nickName".
    dsSTRING IconText() const;
    void AppendAddEntries(dsVECTOR_PARAM_LIST& params) const override;
    void AppendUpdateEntries(dsVECTOR_PARAM_LIST& params) const override;
    // {"object" this marker's entity, "state" not empty}: the state, a
    // refresh; false otherwise.
    bool SetIcon(const dsPARAM_LIST_VIEW& params) override;

    dsSTRING nickName;
    dsSTRING state;
    dsSTRING colour;
};

class droMARKER_MP_ICON_ENEMY : public droMARKER_MP_ICON {
public:
    droMARKER_MP_ICON_ENEMY() : droMARKER_MP_ICON("MPIconEnemy") {}
    bool UpdatesItself() const override { return true; }
    // Without forceShowAll a shown marker hides (true); with it, a hidden
    // marker in view shows, a shown one out of view hides (true); else
    // false.
    bool KindUpdate(const plrOBSERVER_VIEW& view) override;
    void AppendAddEntries(dsVECTOR_PARAM_LIST& params) const override;
    void AppendUpdateEntries(dsVECTOR_PARAM_LIST& params) const override;
    bool SetIcon(const dsPARAM_LIST_VIEW&) override { return false; }
    // {"forceShowAll"}: taken into the flag, not accepted; {"object"}: none
    // hides a shown marker (accepted), its own entity shows a hidden one
    // (not accepted).
    bool ShowByParams(const dsPARAM_LIST_VIEW& params) override;

    bool forceShowAll = false;
};

class droMARKER_MP_POINT : public plrOBSERVABLE {
public:
    explicit droMARKER_MP_POINT(const char* kind) : m_kind(kind) {}
    const char* GetKindName() const override { return m_kind; }
    bool WantsShown() const override { return true; }
    bool ShownOffScreen() const override { return true; }
    // "object" (any script object: its name and the running count name
    // the marker), "MPPointPosX/Y/Z".
    bool Init(const dsPARAM_LIST_VIEW& params) override;
    bool GetPosition(m3dV& out) const override;
    // A request whose "object" has a name the marker's name contains.
    bool Matches(const dsPARAM_LIST_VIEW& params) const override;

    m3dV point{0.0f, 0.0f, 0.0f};

private:
    const char* m_kind;
};

class droMARKER_MP_EXPERIENCE : public droMARKER_ENTITY {
public:
    droMARKER_MP_EXPERIENCE() : droMARKER_ENTITY("MPExperience") {}
    bool UpdatesItself() const override { return true; }
    // The entity's keys, "exp", "timeUpdatePos", "timeVisible"; the point
    // is frozen where it is now, the marker shown and refreshed every frame.
    bool Init(const dsPARAM_LIST_VIEW& params) override;
    // Follows the entity while the elapsed time is within timeUpdatePos,
    // then stays at the frozen point.
    bool GetPosition(m3dV& out) const override;
    bool Matches(const dsPARAM_LIST_VIEW&) const override { return expired; }
    void AppendAddEntries(dsVECTOR_PARAM_LIST& params) const override;
    // The update, then the elapsed time grows by the frame time: past
    // timeVisible it hides, past timeVisible + 0.6 it is expired.
    void SendUpdate(const plrMARKER_UPDATE& update) override;

    int32_t exp = 0;
    float elapsed = 0.0f;
    float timeUpdatePos = 0.0f;
    float timeVisible = 0.0f;
    bool expired = false;

private:
    mutable m3dV m_frozen{0.0f, 0.0f, 0.0f};
};

// Enters the 18 kinds of the table (a kind name already there keeps its
// first maker); true.
bool droRegisterHudMarkers();
