// The gravity link's conductor "fsm_gvl_conductor": the state machine of
// the player that keeps the gravity link's target up to date and answers
// the weapon's target questions.
//
// State types, in their order: "composer_state" (the framework's),
// "gvl_target_update_state", "gvl_target_update_wln_state",
// "gvl_target_update_wln_ho_state" (the target states below),
// "gvl_shooting_state" and "gvl_shooting_state_plr" (the push states,
// gvl_push_states.h).
//
// Target state description keys (after the composer's):
//   queryTimer  float 0.2   seconds between two target rays
//   updateCond  section     its "condition" is a flag expression over the
//                           controller context's effective flags; the
//                           states search only while it holds (no section
//                           or no "condition": always)
//
// Each frame a target state, while updateCond holds: runs the composer's
// Update; counts its timer down and, at or below 0, restarts it and casts a
// deferred ray from the camera (context item "camera") along its forward
// axis for the global grab distance (droGetMaxGrabDistance), unless the
// last ray still waits; then, once the ray's result is there, takes the hit
// when AcceptTarget (gvl_target_search.h) accepts it, else the cylinder
// search's first accepted candidate within "grabRadius". The result stays
// and is taken again every frame until the next ray. Without a collision
// world the ray runs at once.
//
// The target's autoselect flag: when the target becomes a new entity, the
// action its gravity property answers ("gvl_autoselect_lowg" or
// "gvl_autoselect_hig") is set in the controller context's persistent
// flags; losing every target clears both; keeping the target changes
// nothing.
//
// Between Enter and Exit a state answers "gvl__request_tgt" of the
// context item "ent_usable"'s gravity link with its target (an
// entHIT_INFO*); the wall state ("gvl_target_update_wln_state") also
// answers "gvl__request_tgt_ho" with its wall target (an hoEDGE_HIDEOUT*,
// null for none). Exit empties the target. A machine without a gravity
// link answers nothing and keeps no target.
//
// The ray filter refuses the state's own entity's instance ("ent_hld"),
// the weapon user's, instances without an entity or whose entity is no
// gravity object (entity flag 0x2000), and AI characters in cover (use
// flag "hideout"). The wall states keep a filter of their own with the
// same rules that also refuses any entity holding a place in cover and any
// whose floating-object property excludes it from wall targets.
//
// Main thread only; the ray runs on the collision world's deferred jobs.
#pragma once

#include <cstdint>

#include "engine/col/cdt_filter.h"
#include "engine/colactor/cdt_query_rec.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/ds/ds_ref.h"
#include "engine/fsm/fsm_conductor.h"
#include "engine/fsm/fsm_flag_expression.h"
#include "engine/m3d/m3d_matrix.h"
#include "game/gravlink/gvl_target_search.h"

class dro_hideout_sys;
class entENTITY;
class hoEDGE_HIDEOUT;
struct hoEDGE_QUERY;
class wpnGRAVLINK;

// The conductor's state-type table, built on first use (and entered in the
// description library again after a shut-down emptied it).
fsmSTATE_FACTORY& gvlGetConductorRegistry();

class gvlTARGET_STATE_DESC : public fsmCOMPOSER_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    // The composer's map plus "ent_hld".
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    float queryTimer = 0.2f;
    fsmFLAG_EXPRESSION updateCond;
};

// The target ray's filter (see the top).
class gvlTARGET_FILTER : public cdtFILTER {
public:
    gvlTARGET_FILTER();
    bool AcceptInstance(objINSTANCE* instance) override;

    // The weapon user's instance; null for none.
    objINSTANCE* userInstance = nullptr;
};

// The wall states' filter: the target filter's rules, no entity that holds
// a place in cover (the cover system's occupancy list), and none whose
// floating-object property excludes it from wall targets.
class gvlWALL_TARGET_FILTER : public gvlTARGET_FILTER {
public:
    bool AcceptInstance(objINSTANCE* instance) override;
};

// The deferred target ray: its answer is ready when GetStatus() is 1.
class gvlRAY_QUERY : public cdtCACHED_QUERY<cdtSEGMENT_REQUEST, entNAME_REF_EX, cdtRunSegmentRequest> {
public:
    // Queued on the collision world; at once without one.
    void Issue(const cdtSEGMENT_REQUEST& request);
    // A live hit on a live, not dead entity (when it names one).
    bool IsHit() const;
};

class gvlTARGET_STATE : public fsmCOMPOSER_STATE {
public:
    ~gvlTARGET_STATE() override;

    void Update(float dt) override;
    void Enter() override;
    void Exit() override;
    void BindContext(fsmCONDUCTOR_CONTEXT* record) override;

    // The camera placement the ray starts from (rows 1 up, 2 forward, 3
    // position).
    virtual void IssueQuery(const m3dMATR& camera);
    virtual gvlTARGET_FILTER& GetRayFilter() { return m_rayFilter; }
    // The ray's result into the target (see the top).
    void ProcessQuery();
    void OnEntityHolder(entENTITY* entity);

    const entHIT_INFO& GetTarget() const { return m_target; }
    float GetTimer() const { return m_timer; }
    const gvlRAY_QUERY& GetQuery() const { return m_query; }
    wpnGRAVLINK* GetGravlink();

protected:
    virtual void Subscribe();
    void Unsubscribe();
    const gvlTARGET_STATE_DESC* Desc() const;
    const m3dMATR& GetCamera() const { return m_camera; }
    wpnGRAVLINK* SubscribedGravlink() const;

private:
    static void OnRequestTarget(void* self, void* data);
    void UpdateAutoselect();

    dsWEAK_REF<wpnGRAVLINK> m_gravlink;
    bool m_gravlinkLooked = false;
    dsWEAK_REF<wpnGRAVLINK> m_subscribed;
    bool m_entered = false;
    gvlTARGET_FILTER m_rayFilter;
    entHIT_INFO m_target;
    dsWEAK_REF<entENTITY> m_lastTarget;
    gvlRAY_QUERY m_query;
    float m_timer = 0.0f;
    m3dMATR m_camera;
    dsVECTOR<gvlCANDIDATE> m_candidates;
};

// "gvl_target_update_wln_ho_state": the target search with the wall filter.
class gvlTARGET_WLN_HO_STATE : public gvlTARGET_STATE {
public:
    gvlTARGET_FILTER& GetRayFilter() override { return m_hoFilter; }

private:
    gvlWALL_TARGET_FILTER m_hoFilter;
};

// "gvl_target_update_wln_state": also the wall hideout a wall jump would
// reach along the camera's line.
class gvlTARGET_WLN_STATE : public gvlTARGET_WLN_HO_STATE {
public:
    ~gvlTARGET_WLN_STATE() override;
    void Exit() override;
    // The ray, then the wall search.
    void IssueQuery(const m3dMATR& camera) override;

    hoEDGE_HIDEOUT* GetWallTarget() const { return m_wallTarget; }

protected:
    void Subscribe() override;

private:
    static void OnRequestWallTarget(void* self, void* data);
    void SetWallTarget(hoEDGE_HIDEOUT* hideout);
    // The wall search: the hideout along the camera's line; when the way
    // to its entry point is blocked by another object, the hideout on that
    // object instead (none when the search finds none there); none beyond
    // 30 degrees of the camera's forward axis.
    void SearchWall(const m3dMATR& camera);
    // The hideout lies on the hit's object or on the hit's entity.
    static bool IsOnHitObject(const hoEDGE_HIDEOUT& hideout, const entHIT_INFO& hit);
    // The query's answer becomes the wall target (none when it is not
    // valid); whether there is one.
    bool FindWallTarget(dro_hideout_sys& system, const hoEDGE_QUERY& query);

    hoEDGE_HIDEOUT* m_wallTarget = nullptr;   // owned
};

// The registrations of the conductor, its conditions, operators and
// controllers; false when a class could not be registered in a registry
// that exists (a missing registry is skipped).
bool gvlRegisterConductor();
