// The navigation aid manager "navaid_mng" (an entity class under
// "entity"): the level's waypoints and the one a script made active.
//
// A navigation aid is a level object of the object type "navaid" whose
// parameters carry a script text under "ssl_script". The level loader hands
// each one to the manager's class handler, which keeps {name, script
// text} in load order. A script activates an aid by name ("SetWP_"): the
// manager gives it a script class of its own, derived from the manager's,
// compiles the aid's text into it, makes the aid's script object named
// after the aid (its native owner is the manager) and, when the scene has an
// instance of that name, adds a navigation marker ("NavObjIndicator") for it
// to the user-interface observer (player/plr_ui_observer.h). The player's
// code tells the manager when a user enters or leaves the aid's area and
// when the camera has to stop; the manager raises "OnEnter", "OnLeave" and
// "OnForceStopCamera" with the user's name on the active aid's object, and
// with the diagnostics on logs "navaid: USER enters NAME" (or "leaves").
// The aid's area is the sphere of wsNAVAID_REACH around its instance:
// wsNavAidInit installs the player's hooks (player/plr_navaid_notify.h),
// its notice calling UserEnter and UserLeave, its area query answering
// with the active aid's instance.
//
// Script members of the class: "SetWP_(nameObj : string)", "GetWP() :
// string" (both act on the one manager, wsGetNavAidMng) and the three
// events with one parameter "nameUser: string = """. A level load that
// ends the start-up manager leaves the next level's first "navaid" object
// to make a new one.
//
// Activating an aid deactivates the current one first (its marker and its
// object go, without "OnLeave"); the inside flag survives, so a new aid
// hears "OnEnter" with the empty name while a user is inside. The level's
// end deactivates the aid and forgets every aid.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/world/ws_waypoint_script.h"

inline constexpr const char wsNAVAID_MNG_CLASS[] = "navaid_mng";
// The object type the level loader hands to the manager.
inline constexpr const char wsNAVAID_OBJECT_TYPE[] = "navaid";
// How far from the active aid's instance a user stands in its area.
inline constexpr float wsNAVAID_REACH = 2.5f;

class wsNAVAID_MNG_DESC : public entity {
public:
    // Member indices of the bound functions and events; -1 until bound.
    int GetOnEnterIndex() const { return m_members.onEnter; }
    int GetOnLeaveIndex() const { return m_members.onLeave; }
    int GetOnForceStopCameraIndex() const { return m_members.onForceStopCamera; }

protected:
    // The entity keys; then, the first time, the five script members on the
    // class. False at the first binding that fails.
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_bound = 0;
    wsWAYPOINT_MEMBERS m_members;
};

// One aid of the level.
struct wsNAVAID {
    dsSTRING name;
    dsSTRING script;
};

class wsNAVAID_MNG : public entENTITY {
public:
    wsNAVAID_MNG() = default;
    // Deactivates the aid, so that no script object keeps the manager as
    // its native owner; the global goes with it.
    ~wsNAVAID_MNG() override;

    bool Init(intptr_t data) override;
    void Term() override;
    // The level's end: the active aid goes, the aids are forgotten.
    void OnLevelEnded() override;

    // Deactivates the active aid, then activates the first aid of that
    // name (case-sensitive); none: no aid is active.
    virtual void SetWP(const char* name);
    // The name of the active aid's object; empty when none.
    virtual dsSTRING GetWP() const;

    // A user entered or left the aid's area; the camera must stop. The
    // events reach the active aid's object only (the inside flag changes
    // without one).
    void UserEnter(const char* nameUser);
    void UserLeave(const char* nameUser);
    void ForceStopCamera(const char* nameUser);

    void AddAid(const dsSTRING& name, const dsSTRING& script);
    const dsVECTOR<wsNAVAID>& GetAids() const { return m_aids; }
    const sslOBJ_REF& GetActiveObject() const { return m_active; }
    const sslCLASS_REF& GetActiveClass() const { return m_activeClass; }
    bool IsInside() const { return m_inside != 0; }

private:
    const wsNAVAID_MNG_DESC* GetNavAidDesc() const;
    void Activate(const wsNAVAID& aid);
    void Deactivate();
    void RaiseEvent(int index, const char* nameUser) const;

    dsVECTOR<wsNAVAID> m_aids;
    sslCLASS_REF m_activeClass;
    sslOBJ_REF m_active;
    uint32_t m_inside = 0;
};

// The manager "navaid_mng"; null before wsNavAidInit made it and after it
// went.
wsNAVAID_MNG* wsGetNavAidMng();

// The start callback of the module "SYS::wsNavAidInit": registers the class
// (when "entity" exists) and the class handler "navaid", then makes
// the manager entity "navaid_mng" once (its instance, when the current
// scene gives it one, hidden; kept by every level load). True when the manager exists; true too
// without the entity classes (nothing to register under yet).
bool wsNavAidInit(const char* displayName, const char* parentDisplayName);
// The active aid's area for the player's watch: its instance's position and
// wsNAVAID_REACH; false without a manager, an active aid or its instance.
bool wsNavAidArea(m3dV& centre, float& reach);
// Removes the player's hooks and the manager from the actor manager
// (nothing more without one).
void wsReleaseNavAidMng();
