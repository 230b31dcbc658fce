// The grenade indicator: one managed object, while the UI exists, that
// keeps the live grenades announced by the global events "OnGrenadeInit"
// and "OnGrenadeTerm" ({"obj": the grenade's script object}; the game's
// grenade announces itself, game/fx/dro_grenade.h) and tells the HUD each
// frame where each lies for each local player:
//
//   "asGrenadeIndicatorCreate"  {"index"}                 a grenade announced
//   "asGrenadeIndicatorDestroy" {"index"}                 a grenade gone
//   "asGrenadeIndicatorReIndex" {"oldIndex", "newIndex"}  the last record moved into the gap
//   "asGrenadeIndicatorUpdate"  {"index", "x", "y", "behind", "distance", "player_id"}
//   "asGrenadeIndicatorHide"    {"index", "player_id"}
//
// A record's index is its place in the list, in the order of announcement;
// only grenades with an explosive property are kept, with the largest
// radius of its damage entries as their danger radius. For each camera i of
// the game's camera list whose local player i has a character: a grenade
// thrown by a local player is hidden during its first second; one whose
// danger radius doubled is not greater than its distance from the camera
// is hidden; else x and y are its view coordinates (0 at the centre, 1 at
// the right and bottom edges in front of the camera, through the tangents
// of the half fields of view), behind tells it lies behind the camera and
// distance is its distance from the player's character.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/ia_object.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
struct m3dMATR;

// Where one grenade lies in one view.
struct droGRENADE_SIGHT {
    float x = 0.0f;
    float y = 0.0f;
    bool behind = false;
    float distance = 0.0f;
};
// The view of a grenade at `position` with danger radius `radius` from the
// camera placement (rows: right, up, forward, position) with the tangents of
// its half fields of view, its distance measured from `character`; false
// (nothing written) when twice the radius is not greater than its distance
// from the camera.
bool droGrenadeSight(const m3dMATR& camera, float tanH, float tanV, const m3dV& position, float radius,
                     const m3dV& character, droGRENADE_SIGHT& out);

// What the danger radius is doubled against: the camera's distance.
inline constexpr float droGRENADE_INDICATOR_RADIUS_SCALE = 2.0f;
// How long a local player's own grenade stays hidden (seconds).
inline constexpr float droGRENADE_INDICATOR_OWN_HIDE = 1.0f;

class droGRENADE_INDICATOR_MGR final : public iaOBJECT, public dsEVENT_HANDLER {
public:
    struct RECORD {
        // Compared with what "OnGrenadeTerm" names; read only through
        // `alive`, so a grenade gone before its end event is skipped.
        entENTITY* grenade = nullptr;
        dsWEAK_REF<entENTITY> alive;
        m3dV position{0.0f, 0.0f, 0.0f};
        float radius = 0.0f;
    };

    droGRENADE_INDICATOR_MGR();
    // Unsubscribes both events.
    ~droGRENADE_INDICATOR_MGR() override;

    // 1000 (the frame): Update, 1; the suspend-mask change: applied, 0;
    // anything else 1.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    void HandleEvent(const dsEVENT* event) override;

    // The announcement: kept (and "...Create") when it has an explosive
    // property; false otherwise.
    bool Announce(entENTITY* grenade);
    // The end: "...Destroy" and, unless it was the last, "...ReIndex" of
    // the last into its place; false when it is not kept.
    bool Remove(entENTITY* grenade);
    // One frame for every camera with a local player (see the top).
    void Update();

    int32_t Count() const { return int32_t(m_records.size()); }
    const RECORD& At(int32_t index) const { return m_records[size_t(index)]; }
    // Subscribes to both events for the calling thread (once); false
    // without the event manager.
    bool Subscribe();

private:
    std::vector<RECORD> m_records;
    int32_t m_initEvent = -1;
    int32_t m_termEvent = -1;
    bool m_subscribed = false;
};

// Makes, starts and keeps the indicator (once); false, nothing made,
// without a UI manager or when the start is refused.
bool droCreateGrenadeIndicator();
// The game's registration of it: droCreateGrenadeIndicator's answer, and
// true without a UI (nothing to indicate on).
bool droRegisterGrenadeIndicator();
// Removes the indicator from the actor manager and forgets it.
void droReleaseGrenadeIndicator();
// The indicator; null while none exists.
droGRENADE_INDICATOR_MGR* droGetGrenadeIndicator();
