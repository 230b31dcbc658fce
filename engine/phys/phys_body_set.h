// physBODY_SET: the physics bodies of a 3D instance, in order.
//
// The set owns the bodies it lists (physBODY, phys_body.h) and deletes them
// with itself; a body deleted elsewhere takes itself out of its owner's
// set. A set belongs to the instance it was attached to (physAttachBodySet)
// and is deleted when it is detached or replaced. physTeleport moves an instance
// that has a body: the bodies' new placement is the matrix, and the
// instance follows it.
//
// Once a frame Update runs the set's own logic: its life time, swinging and
// wind gusts while a camera is near, the activation pass (attached bodies,
// motion applied again, the switch to animation while the owner follows
// one, animation-driven bodies going after their parts), the choice of the
// main body, the instance following its main body, the bodies' nodes
// placed at their bodies, bodies put at their targets, the instance's
// bounds, the detachment of bodies that flew out of them and the watched
// parts. What it asks of the actors above it (the frame number, the game
// time, removing the owning actor, whether the owner follows animation)
// goes through the host (physSetBodySetHost).
//
// Saved state (the entity's physics chunk): the body count (u32), then per
// body the pre-order index of its object in the instance's object tree
// (i32, -1 for none: the body's first node), its flags (u32) and its
// inverse mass (float, the mirror's), each in the file's byte order.
// Loading it into the set of a freshly made instance of the same template
// gives each body found by its object the saved flags and inverse mass,
// and removes the bodies no record names (those thinned out
// before the save). A breakable (engine/physkit/phys_destructible.h)
// saves and loads its physical state in place of it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_stand_in.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_pair_watch.h"
#include "engine/phys/phys_rb_params.h"

class dsDATA;
class fioFILE;
class m3dOBJECT;
class objINSTANCE;
class physINSTANCE_BODIES;
class physBODY_SET;
struct m3dMATR;

// The object flag (m3dOBJECT::flags64[0]) of the objects a body set lists
// as marked (CollectMarkedObjects).
inline constexpr uint32_t physOBJ_MARKED = 0x2000000;

// Runtime flag bits of a body set.
enum : uint32_t {
    physSET_BOUNDS_DIRTY = 0x01,
    physSET_BODY_CHECK = 0x02,         // look whether every body left the world
    physSET_PHYSICAL_MOVE = 0x04,      // the instance is to move physically
    physSET_WHITELIST = 0x20,          // the name list lists the objects it may touch
    physSET_FOLLOWING = 0x10,          // the bodies follow the owner's animation
    physSET_CHOOSE_MAIN_BODY = 0x40,   // the main body is to be chosen again
    physSET_ANIM_SWITCH = 0x100,
    physSET_ASLEEP = 0x200,       // the bodies fell asleep (the island changes set it)
    physSET_BODY_LISTS = 0x400,   // the switch-out or detach list is not empty
    physSET_UPDATED = 0x1000,
    physSET_BODIES_CHANGED = 0x2000,
    physSET_MOTION_AGAIN = 0x4000,        // the bodies' motion is to be applied again
    physSET_HIDE_WHEN_WATCHED = 0x8000,   // a switched-out body is released, not detached
    physSET_SWING_SUPPRESSED = 0x10000,
    physSET_NO_OBJECT_COLLISIONS = 0x20000,
    physSET_FOLLOWS_TARGETS = 0x40000,   // bodies attached to an actor follow it
    physSET_NO_COLLISIONS = 0x80000,
    physSET_REPLACED = 0x100000,   // the owner's replacement entity was made
    physSET_ACTOR_WINDOW_FORCED = 0x400000,
    physSET_NO_ACTOR_COLLISIONS = 0x800000,
    physSET_EMPTY = 0x1000000,
    physSET_CLOSED_TO_UNOWNED = 0x2000000,
    physSET_SELF_COLLISIONS = 0x4000000,
    physSET_MOVED = 0x8000000,
    physSET_FULL_UPDATE = 0x10000000   // the next pass places every body's nodes
};

// Activity bits of a body set.
// The runtime flags the body-pair rules read (phys_pair_watch.h).
inline constexpr uint32_t physSET_PAIR_RULE_FLAGS = physSET_WHITELIST | physSET_NO_OBJECT_COLLISIONS |
                                                    physSET_NO_COLLISIONS | physSET_NO_ACTOR_COLLISIONS |
                                                    physSET_CLOSED_TO_UNOWNED | physSET_SELF_COLLISIONS;

enum : uint8_t { physSET_WIND_ACTIVE = 0x01, physSET_SWING_ACTIVE = 0x02 };

// What a body set asks of the actors that own it.
class physBODY_SET_HOST {
public:
    virtual ~physBODY_SET_HOST() = default;
    // The number of the frame being run.
    virtual uint32_t GetFrameNumber() = 0;
    // The game time in seconds.
    virtual double GetGameTime() = 0;
    // Removes the actor that owns the set (returned to its pool or
    // terminated); the set may be deleted by it.
    virtual void RemoveOwner(physBODY_SET& set) = 0;
    // A piece broke off one of the set's breakable bodies: the owner hears
    // it (after the step that broke it). Nothing by default.
    virtual void OwnerBroke(physBODY_SET& set) { (void)set; }
    // Whether the owner of the set's instance follows animation (the set
    // then goes animated, and physical again when it stops). False by
    // default.
    virtual bool OwnerFollowsAnimation(physBODY_SET& set)
    {
        (void)set;
        return false;
    }
};

// What one body of a set follows while the set follows targets (runtime
// flag 0x40000): the code that attaches the body (an entity's rigid-body
// link) makes it, the set owns it.
class physBODY_TARGET {
public:
    virtual ~physBODY_TARGET() = default;
    // The world matrix the body takes; false, the body staying where it is,
    // once the target is gone.
    virtual bool GetMatrix(m3dMATR& out) = 0;
};

// The host every body set asks; null: none (the sets never remove their
// owner, the frame number and game time read 0). The caller keeps it.
void physSetBodySetHost(physBODY_SET_HOST* host);
physBODY_SET_HOST* physGetBodySetHost();

// The fraction of the wind force a gust gives at the time since the
// wind's offset: 0 outside a gust, ramping over `delta` at both ends.
float physWindGustFactor(float time, float gustTime, float period, float delta);

class physBODY_SET : public dsWEAK_TARGET {
public:
    physBODY_SET() = default;
    physBODY_SET(objINSTANCE* instance, const physRB_PARAMS& params);
    physBODY_SET(const physBODY_SET&) = delete;
    physBODY_SET& operator=(const physBODY_SET&) = delete;
    // Deletes the bodies (each once, however often listed).
    virtual ~physBODY_SET();

    // Activity notifications: 3 started, 4 stopped (the wind or swinging).
    virtual void OnActivity(int32_t notification);
    // A one-value notice of the owner entity, which its physics property
    // passes on (the entity model gives the value its meaning); nothing
    // here.
    virtual void OnOwnerValue(const dsDATA& value);
    // The body-removal hook: a body the set removes (Remove, a release)
    // passes here before it is deleted; nothing here.
    virtual void RemoveBody(physBODY* body);

    int32_t Count() const { return m_bodies.Count(); }
    // The body at the index; null out of range.
    physBODY* At(int32_t index) const { return index >= 0 && index < m_bodies.Count() ? m_bodies[index] : nullptr; }
    // The index of the body's first entry; -1 when it is not listed.
    int32_t IndexOf(const physBODY* body) const { return m_bodies.FindFrom(const_cast<physBODY*>(body)); }
    // Lists the body (the main body is then chosen again); the set owns it
    // from then on. Null is not listed.
    void Add(physBODY* body);
    // Takes the body at the index out of the list (the later ones move
    // down), marks the main body to be chosen again and deletes it;
    // nothing out of range.
    void Remove(int32_t index);
    // Takes every entry of the body out of the list without deleting it and
    // marks the main body to be chosen again (a body being deleted calls
    // it; a set that keeps more about its bodies forgets that too).
    virtual void Forget(const physBODY* body);

    uint32_t GetRuntimeFlags() const { return m_runtimeFlags; }
    void SetRuntimeFlags(uint32_t flags) { m_runtimeFlags = flags; }
    const physRB_PARAMS& GetParams() const { return m_params; }
    // New settings (the description applied again); the timers keep running.
    void SetParams(const physRB_PARAMS& params)
    {
        m_params = params;
        physPairRulesChanged();
    }
    objINSTANCE* GetInstance() const { return m_instance; }
    uint8_t GetActivity() const { return m_activity; }

    // The frame's update (frame time t, seconds): the empty check, the
    // timers, swinging and wind, the body lists, the main body and the
    // bounds. True when the set is finished (every body left the world).
    bool Update(float t);
    // Makes the main-body choice when it is pending (runtime flag 0x40).
    void ChooseMainBody();
    // The main body; null when none.
    physBODY* GetMainBody() const { return At(m_mainBody); }
    // The centre of the instance's oriented box (which the set's update
    // keeps around the bodies); false, out unchanged, without an instance.
    bool GetCenter(m3dV& out) const;
    // The world matrix of the main body's part (its first node), else the
    // instance's matrix; false, out unchanged, without either.
    bool GetMainPartMatrix(m3dMATR& out) const;
    // The instance's bounds from the bodies (world space); bodies outside
    // the keeping box (the first bounds grown by obbAddSize) are detached.
    void GetBounds(m3dBOX& out);
    // The box used for the bounds with calcOBBFromStartActor.
    void SetStartBounds(const m3dBOX& box) { m_startBounds = box; }

    // The timers; negative life: none running.
    float GetLifeTimer() const { return m_lifeTimer; }
    void SetLifeTimer(float seconds) { m_lifeTimer = seconds; }
    // Runtime flag 0x20000 for the seconds, then the bodies are activated.
    void BlockObjectCollisions(float seconds);
    float GetActorWindowTimer() const { return m_actorWindowTimer; }
    // The actor window stays open while its timer is at most this.
    static constexpr float ACTOR_WINDOW_SECONDS = 10.0f;
    // The window of actor collisions: the timer at most 10 or flag 0x400000.
    bool IsActorWindowOpen() const;
    // Opens the window for the body: the timer restarts; when it was closed
    // the body is activated and takes quality kind 2, and a body whose link
    // is excluded from collisions (flag 0x04) gets an operation on the set
    // that clears its link flags 0x04 and 0x01, refreshes its collision
    // filter and activates it (dropped when the set or the body is gone
    // first).
    void OpenActorWindow(physBODY* body);
    // The swing's random walk (x, z).
    float GetSwingX() const { return m_swingX; }
    float GetSwingZ() const { return m_swingZ; }
    // True with isAffectedByPlayer, or isAffectedDynamic once the set moved.
    bool IsAffected() const;
    // The thrown mark of the set's owner: set by the code that throws the
    // bodies, consumed by the owner's first contact event after the throw.
    bool IsThrown() const { return m_thrown; }
    void SetThrown(bool thrown) { m_thrown = thrown; }

    // --- states: 0 physical, 1 animated, 2 terminated ----------------------
    int32_t GetState() const { return m_state; }
    // Every body animation-driven (those not refusing: fixed, frozen by
    // flag 0x800), then state 1; entering it drops a pending physical move
    // (runtime flag 0x04).
    void MakeAnimated();
    // Every body's motion restored; leaving another state the instance's
    // matrix becomes the start transform and the state 0.
    void MakePhysical();
    // Ends the updates for good (state 2).
    void Terminate() { m_state = 2; }
    // The instance's matrix as the start transform (the moved test's
    // reference); nothing without an instance.
    void StoreStartTransform();
    // Back to the start: state 0, or state 1 when checkMotion is given and
    // the instance's animation plays parts; in state 0 runtime flag 0x04
    // asks for a physical move unless keep. The instance's matrix becomes
    // the start transform.
    void ResetToStart(bool checkMotion, bool keep);
    const m3dMATR& GetStartTransform() const { return m_startTransform; }

    // --- the bodies together -------------------------------------------------
    // An activation operation for every body.
    void ActivateAll();
    // No bodies, or the first one frozen.
    bool IsEmpty() const;
    // True, and the main body's position becomes the reference, when the
    // main body is more than 1 unit from the reference; false without one.
    bool MainBodyMoved();
    // Appends every body whose bounds come within the radius of the centre.
    void BodiesWithin(float radius, const m3dV& centre, dsVECTOR<physBODY*>& out);
    // The body and the bodies joined to it by enabled constraints, directly
    // or through others (at most 128 in all): each of them in this set that
    // is animation-driven and does not refuse (made fixed, flag 0x800, or
    // fixed in the world) gets its motion back; when no body of the set is
    // animation-driven then, the set goes to state 0. Nothing for null.
    void MakeDynamicFrom(physBODY* body);
    // The most bodies MakeDynamicFrom collects.
    static constexpr int32_t DYNAMIC_FROM_MAX = 128;
    // The body a node answers to: from the node up its parents, the first
    // node that is a body's node (any of its three); that node in
    // *bodyPart when given. Null (and *bodyPart null) when none is.
    physBODY* FindBodyByPart(const m3dOBJECT* part, m3dOBJECT** bodyPart = nullptr) const;
    // The body of the instance's node of that name; null when none.
    physBODY* FindBodyByName(const char* path) const;

    // The sorted object names the body-pair rules test (runtime flag 0x20
    // makes it a whitelist).
    void AddListedName(const dsSTRING& name);
    bool IsNameListed(const dsSTRING& name) const;
    int32_t CountListedNames() const { return m_names.Count(); }
    // Nothing when the name is not listed.
    void RemoveListedName(const dsSTRING& name);
    void ClearListedNames()
    {
        m_names.Clear();
        physPairRulesChanged();
    }
    // Every body's collision filter refreshed, in body order.
    void RefreshFilters();

    // --- hit counters and camera checks -------------------------------------
    // The node's counter plus 1 (a new counter starts at 0); the new count.
    int32_t AdvanceHitCounter(const m3dOBJECT* node);
    // Sets the body's camera check (held weakly): a new check, or an
    // existing one made pending again, at the distance; a negative distance
    // removes it. Nothing for a null body.
    void SetCameraCheck(physBODY* body, float distance);
    int32_t CountCameraChecks() const { return m_cameraChecks.Count(); }
    // Walks the checks from last to first: one whose body is gone is left;
    // one whose body's world bounds come within its distance of the camera
    // position appends the body to `fired` and is removed; the others keep
    // their order.
    void RunCameraChecks(const m3dV& camera, dsVECTOR<physBODY*>& fired);

    // A leaving body is listed (Detach, EnterSwitchOut, Release of the
    // body): the detach list is released once no camera sees the body, the
    // switch-out list when its release timer ends, the release list at the
    // next update; a released body leaves the set.
    void ListDetached(physBODY* body);
    void ListSwitchOut(physBODY* body);
    void ListReleased(physBODY* body);
    int32_t CountDetached() const { return m_detach.Count(); }
    int32_t CountSwitchOut() const { return m_switchOut.Count(); }
    // Whether a camera is within the squared distance of the instance's box.
    bool CameraNear(float squaredDistance) const;

    // --- attachments, explosions and hits (phys_body_set_hits.cpp) ---------
    // Holds the body (weakly) to the node: its gravity factor becomes 0,
    // and each update damps it (5) and keyframes it softly (all four
    // factors 5) to the node's world matrix. Nothing for a null body or
    // node.
    void Attach(physBODY* body, m3dOBJECT* part);
    // Every attached body's gravity factor back to 1; no attachments.
    void DetachAll();
    int32_t CountAttachments() const { return m_attachments.Count(); }

    // --- followed targets (phys_body_set_follow.cpp) ------------------------
    // Gives the body (of this set) its target, replacing an earlier one;
    // null takes the body's target away. While runtime flag 0x40000 is set
    // each frame puts the body at its target's matrix (after the nodes were
    // placed), and an animated set's follow pass leaves the body alone.
    // Nothing for a null body or one the set does not list; a body that
    // leaves the set loses its target.
    void SetTarget(physBODY* body, std::unique_ptr<physBODY_TARGET> target);
    int32_t CountTargets() const { return static_cast<int32_t>(m_targets.size()); }
    // The body's target; null when it has none.
    physBODY_TARGET* GetTarget(const physBODY* body) const;

    // --- watched parts (phys_body_set_follow.cpp) ---------------------------
    // Parts of the set's own instance the set watches, held by their node
    // index (a part the instance no longer has is never reached): each pass
    // that recomputes the bounds keeps a part while a body of the set
    // answers for it and its box overlaps the instance's bounds from the
    // bodies (GetBounds; with watchOBBPersonalLogic: any body's bounds
    // shrunk by 0.3); any other part leaves the list. Null, a part of
    // another instance or one missing from its instance's node table is not
    // listed; a part is listed once.
    void AddWatchedPart(m3dOBJECT* part);
    int32_t CountWatchedParts() const { return m_watched.Count(); }
    // Watched part i; null out of range or when the instance lost it.
    m3dOBJECT* GetWatchedPart(int32_t i) const;
    // --- marked objects and the companion (phys_body_set_follow.cpp) --------
    // The objects of the set's instance that carry physOBJ_MARKED in their
    // first flag word and have geometry parts, in a depth-first walk (each
    // object, then its children in order), found again: the list is
    // emptied first. Held by node index, as the watched parts.
    void CollectMarkedObjects();
    int32_t CountMarkedObjects() const { return m_marked.Count(); }
    // Marked object i; null out of range or when the instance lost it.
    m3dOBJECT* GetMarkedObject(int32_t i) const;
    // The companion the set's owner made (a hanging body or corpse: an
    // entity, set only by the owner's rigid-body link), held weakly: null
    // once it is gone. Setting replaces the earlier one.
    void SetCompanion(dsWEAK_TARGET* companion) { m_companion.Set(companion); }
    dsWEAK_TARGET* GetCompanion() const { return m_companion.Get(); }

    // Sends every body flying from the instance's node of that name: from
    // its position outwards (fromCentre), else along its second axis
    // turned about its third by a random angle; each body's speed is
    // strength plus a random share of spread, its spin a random direction
    // of length spin. False (nothing done) without such a node.
    bool Explode(bool fromCentre, float strength, float spread, float spin, const char* originPath);
    // The description's response to a hit on one of the set's bodies
    // (nothing for an animation-driven one): the spin unless noSpin, a
    // share of the hit direction's impulse (when given), and the speed
    // limits of an explosion or a direct hit.
    void ApplyHit(physBODY* body, bool explosion, bool noSpin, const m3dV* hitDirection);
    // What a hit on one of the set's pieces may do (a destructible's
    // property asks): whether melee hits push pieces (unless the
    // description's noMeleePush); the factor of an explosion's radius
    // within which it releases pieces marked physBODY_BLAST_RELEASE (the
    // description's fjConstrDisablingRadius; 0 none); whether a pushed
    // piece first takes the bodies joined to it out of animation
    // (MakeDynamicFrom; the description's autoAnimSwitch).
    bool AllowsMeleePush() const { return !m_params.Has(physRB_NO_MELEE_PUSH); }
    float GetBreakRadiusFactor() const { return m_params.fjConstrDisablingRadius; }
    bool FreesConnectedOnPush() const { return m_params.Has(physRB_AUTO_ANIM_SWITCH); }
    // Breaks a piece of the set apart at the point (a world position),
    // after its health ran out: here it breaks loose (Release: it leaves
    // the set at the next update); a breakable splits a piece that still
    // holds more than one part of its tree instead.
    virtual void BreakPiece(physBODY* piece, const m3dV& point);

    // Whether the set has state to save: at least one body.
    bool HasStateToSave() const { return Count() > 0; }
    // Writes the saved state; `root` is the instance's object tree.
    virtual void SaveState(fioFILE* file, m3dOBJECT* root) const;
    // Reads a saved state that ends at `end` (bytes past it are never
    // read) into the set: each record goes to the first body of its object
    // not given one yet; once every record was read, the bodies no record
    // reached are removed. False, changing nothing, when the count is more
    // than the bytes up to `end` hold.
    virtual bool LoadState(fioFILE* file, int32_t end, m3dOBJECT* root);

private:
    void TickTimers(float t);
    void Swing();
    void Wind();
    void RunBodyLists(float t);
    void RunReleaseList();
    // Each body that has not left the world and has a constraint gets the
    // push over the next step, unless it is flagged `skip` or too small.
    void Push(const m3dV& force, uint32_t skip);
    void DropBody(physBODY* body);
    // The activation pass's first step: the attached bodies follow.
    void FollowAttachments();
    // The rest of the activation pass (phys_body_set_follow.cpp): motion
    // applied again, the follow check, animation-driven bodies after their
    // parts.
    void ApplyMotionAgain();
    void CheckFollow();
    void FollowParts();
    // The placement after the lists: the main body, the instance after it,
    // the nodes at their bodies, the bounds, the moved test and the watched
    // parts; then the settled check.
    void Place();
    // In state 0, the instance placed so that the main body's node sits at
    // the main body; true when the instance moved.
    bool FollowMainBody();
    void PlaceNodes(bool all);
    // With runtime flag 0x40000: each body with a target takes its matrix.
    void FollowTargets();
    // Whether the body is one of the set's.
    bool Lists(const physBODY* body) const;
    // The body's target goes (the body leaves the set).
    void DropTarget(const physBODY* body);
    void CheckWatchedParts(const m3dBOX& bounds);
    void CheckSettled();

    // With isAffectedDynamic, once updated: flag 0x8000000 as soon as the
    // bounds' centre is more than 1 unit from the start position.
    void TestMoved(const m3dBOX& bounds);

    dsVECTOR<physBODY*> m_bodies;
    physWATCHED_FLAGS<uint32_t, physSET_PAIR_RULE_FLAGS> m_runtimeFlags;
    int32_t m_state = 0;
    m3dMATR m_startTransform;
    m3dV m_reference = m3dV{0.0f, 0.0f, 0.0f};
    physRB_PARAMS m_params;
    objINSTANCE* m_instance = nullptr;
    int32_t m_mainBody = -1;
    float m_lifeTimer = 0.0f;
    float m_noObjectTimer = 0.0f;
    float m_actorWindowTimer = 2000000.0f;
    float m_swingX = 0.0f;
    float m_swingZ = 0.0f;
    float m_windOffset = 0.0f;
    uint8_t m_activity = 0;
    bool m_thrown = false;
    m3dBOX m_startBounds{};
    dsVECTOR<dsWEAK_REF<physBODY>> m_detach;
    dsVECTOR<dsWEAK_REF<physBODY>> m_release;
    dsVECTOR<dsWEAK_REF<physBODY>> m_switchOut;
    dsVECTOR<dsSTRING> m_names;
    dsVECTOR<int32_t> m_watched;   // node indices in m_instance
    dsVECTOR<int32_t> m_marked;    // node indices in m_instance
    dsWEAK_REF<dsWEAK_TARGET> m_companion;
    struct ATTACHMENT {
        dsWEAK_REF<physBODY> body;
        m3dOBJECT* part = nullptr;
    };
    dsVECTOR<ATTACHMENT> m_attachments;
    struct TARGET {
        dsWEAK_REF<physBODY> body;
        std::unique_ptr<physBODY_TARGET> target;
    };
    std::vector<TARGET> m_targets;
    struct HIT_COUNTER {
        const m3dOBJECT* node = nullptr;
        int32_t count = 0;
    };
    dsVECTOR<HIT_COUNTER> m_hitCounters;
    struct CAMERA_CHECK {
        bool done = false;
        float distance = -1.0f;
        dsWEAK_REF<physBODY> body;
    };
    dsVECTOR<CAMERA_CHECK> m_cameraChecks;
};

// The body set of an instance; null when it has none.
physBODY_SET* physGetBodySet(const objINSTANCE* instance);
// Gives the instance the set (null detaches); a previous set is deleted.
void physAttachBodySet(objINSTANCE* instance, physBODY_SET* set);
// Whether the instance has a body set with at least one body.
bool physHasBody(const objINSTANCE* instance);
// Marks the body awake or asleep in its world (physBODY_AWAKE, the mark the
// step keeps from the kit's islands). A change tells the body set of the
// body's owner: waking, that its bodies changed (physSET_BODIES_CHANGED, its
// physSET_ASLEEP cleared), so that its frame runs and its instance follows
// the bodies again; falling asleep, that they fell asleep (physSET_ASLEEP and
// physSET_MOTION_AGAIN). Whatever sets the mark goes through here: a body
// marked awake behind its set's back is never seen waking, and its set would
// stay settled while the body moves.
void physMarkBodyAwake(physBODY& body, bool awake);
// Moves the instance's bodies, and the instance with them, to the matrix;
// false when the instance has no body.
bool physTeleport(objINSTANCE* instance, const m3dMATR& matrix);
// The body sets as the libraries below the physics layer reach them
// (obj/obj_phys_bodies.h), installed when the table of sets first exists.
physINSTANCE_BODIES& physGetInstanceBodies();
