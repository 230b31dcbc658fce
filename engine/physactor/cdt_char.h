// cdtCHAR: the character-collision part of a body.
//
// A part is made for its owner body (cdtCHAR_OWNER: the body's
// collision-mode bits, its collision parameters and whether the object
// that owns the body keeps bodies out) and copies the body's collision
// parameters into a record of its own. Its 45 virtual operations keep a
// fixed slot order (numbered in the class; kinds that derive from it in
// other subsystems rely on it), with three more questions after them. Every
// frame the collision step asks the part a row of those questions, and
// derived parts (the collision kinds of a body, engine/body) replace some
// answers with fixed ones:
//   UsesFloor, UsesSphere, UsesBodies   bits 0x1, 0x2, 0x4 of the body's
//                                       collision-mode bits
//   AppliesParamRadius                  true: a reset takes "radCdt"
//   BreaksGlass                         false; true: the weapon-point check
//                                       runs without side limit and only
//                                       finds the glass to break
//   RestoresParamRadius                 true: a contact restores "radCdt"
//   UsesStepFlag40                      false; true: AI units are not pushed
//   TestsWeaponPoint                    false; true: the weapon point keeps
//                                       the character out of walls
//   GetParams                           the part's own record
//
// Step sets the step flags from the answers and copies GetParams into the
// working state; Reset and OnContact apply the radius rules.
//
// Moving: the owner fills a move request (cdt_char_mover.h) every frame
// and either runs it at once (MoveNow) or hands it to the collision world
// (SubmitRequest; the world runs the mover with its deferred items) and
// takes the result in CompleteMove. The part copies the request, takes the
// mover's capability bits from Step (the step flags are those bits: floor,
// sphere, pushing when the request may push characters, the unlimited
// weapon point, no AI push) and TestsWeaponPoint, the owner's four filters
// and team, applies the
// dynamic constraints, forces a ground ray every 0.5 to 1.0 s of moving,
// runs its mover and keeps the result: the sphere
// centre and radius, the flag word, the steep-floor and wall directions.
// Before the mover runs, the body centre is kept at least "radCdt" + 0.2
// over the character position (KeepsAboveFloor; a kind may turn it off).
// A part given a matrix source (cdtMATRIX_SOURCE) reads the character's
// points from its two matrices and moves and turns both after each move and
// ride; a move's turn (the request's rotation) is handed on in the result.
// After a move the part checks its contacts (cdt_char_contacts.cpp: the
// floor crash check, the character's weight on the physics body below, the
// glass break) and its support tracker follows the instance the floor
// probe touched (cdt_char_support.h), and tells it that the character
// stands on it while it is a moving support (IsMovingSupport, asked again
// after every move); Ride, before the next move, carries the character
// along with it. A move that ends with the sphere at its full "radCdt"
// switches the owner's body collision back on when a part had switched it
// off (TestsBodyCollision). A part whose owner
// does not give all four filters refuses every move and says so in the log
// once.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/col/cdt_deferred.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/os/os_stand_in.h"
#include "engine/physactor/cdt_char_filters.h"
#include "engine/physactor/cdt_char_floor_target.h"
#include "engine/physactor/cdt_char_mover.h"
#include "engine/physactor/cdt_char_params.h"
#include "engine/physactor/cdt_char_support.h"

// Collision-mode bits of a body; a body starts with all three.
enum : uint32_t {
    cdtCHAR_MODE_FLOOR = 0x1,
    cdtCHAR_MODE_SPHERE = 0x2,
    cdtCHAR_MODE_BODIES = 0x4,
    cdtCHAR_MODE_ALL = 0x7,
};

// Step flags: the refinements of one collision step.
enum : uint32_t {
    cdtCHAR_STEP_FLOOR = 0x1,
    cdtCHAR_STEP_SPHERE = 0x2,
    cdtCHAR_STEP_BODIES = 0x4,
    cdtCHAR_STEP_GLASS = 0x20,
    cdtCHAR_STEP_FLAG40 = 0x40,
};

// Option bits of a part.
enum : uint32_t {
    cdtCHAR_OPTION_HO = 0x1000,
};

// The attack dispatcher a glass contact is hit with.
inline constexpr char cdtCHAR_GLASS_DISPATCHER[] = "dsp_melee";

// The record of "move__cdt_processed": what a move did.
struct cdtMOVE_PROCESSED {
    m3dV position{0.0f, 0.0f, 0.0f};       // the character position after the move
    m3dV displacement{0.0f, 0.0f, 0.0f};   // the applied displacement
    const cdtRESULT* bodiesHit = nullptr;
    const cdtRESULT* sphereHit = nullptr;
    bool rotationCopied = false;
};

// The record of "move__ride_processed": what a ride did.
struct cdtRIDE_PROCESSED {
    m3dV displacement{0.0f, 0.0f, 0.0f};
    m3dV velocity{0.0f, 0.0f, 0.0f};
    m3dQUAT rotation{1.0f, 0.0f, 0.0f, 0.0f};   // the support's turn
    float dt = 0.0f;
    bool riding = false;
};

// The event ids the owner's state machine is told with.
dsSTRID cdtMoveProcessedId();   // "move__cdt_processed"
dsSTRID cdtRideProcessedId();   // "move__ride_processed"

// The two matrices of a character that its movement code keeps and the part
// moves (cdtCHAR::SetMatrixSource): the character matrix (its position the
// character's position) and the collision matrix (its position the body
// sphere's centre; its rows the side, up and forward axes).
struct cdtMATRIX_SOURCE {
    cdtMATRIX_SOURCE()
    {
        character.SetIdentity();
        collision.SetIdentity();
    }
    m3dMATR character;
    m3dMATR collision;
};

// Moves the matrix by `translation` after turning it by the unit
// quaternion `rotation` about the point `pivot`.
void cdtApplyMotion(m3dMATR& matrix, const m3dV& pivot, const m3dV& translation, const m3dQUAT& rotation);

// What a collision part asks of the body that owns it.
class cdtCHAR_OWNER {
public:
    virtual ~cdtCHAR_OWNER() = default;
    // cdtCHAR_MODE_* bits.
    virtual uint32_t GetCollisionMode() const = 0;
    // The collision parameters of the body's parameters.
    virtual const cdtCHAR_PARAMS& GetCdtParams() const = 0;
    // Flag 0x4000 of the object that owns the body: no bodies refinement.
    virtual bool KeepsBodiesOut() const = 0;
    // The owner's filter for a cdtCHAR_FILTER_SLOT; null: it has none.
    virtual cdtFILTER* GetCdtFilter(int32_t slot) const
    {
        (void)slot;
        return nullptr;
    }
    // Whether the part counts as on floor while it probes no floor.
    virtual bool MarksOnFloorUnprobed() const { return false; }
    // The team of the owner's game-info property; the null id without one.
    virtual dsSTRID GetTeamId() const { return dsSTRID(); }
    // Tells the owner's state machine the event with its record
    // (cdtMOVE_PROCESSED or cdtRIDE_PROCESSED); an owner without one
    // ignores it.
    virtual void NotifyStateMachine(dsSTRID eventId, void* record)
    {
        (void)eventId;
        (void)record;
    }
    // The owner's floor-info target; null without one.
    virtual cdtFLOOR_TARGET* GetFloorTarget() const { return nullptr; }
    // The body-collision switch of the owner's state machine: off while the
    // character's sphere is shrunk or turned off (a part switches it off and
    // back on); an owner without a state machine ignores it.
    virtual void SetBodyCollisionOff(bool off) { (void)off; }
    // Whether the owner's state machine lets the character push other
    // bodies (CanMove counts the characters in the way only then).
    virtual bool AllowsBodyPushing() const { return true; }
    // The character matrix (its instance's) and the collision matrix; false
    // when the owner keeps none.
    virtual bool GetMatrices(m3dMATR& character, m3dMATR& collision) const
    {
        (void)character;
        (void)collision;
        return false;
    }
};

// How far below its new centre a placed character looks for the object it
// stands on.
inline constexpr float cdtPLACE_PROBE_LENGTH = 2.0f;

// The first physics body's flag: a character standing on too steep a face
// of the body crashes (cdtCHAR::FLOOR_CRASH).
inline constexpr uint32_t cdtBODY_CRASH_FLOOR = 0x800;

// The floor crash check on a flag word (cdt_char_contacts.cpp): without a
// floor hit on an instance's valid face both crash flags are cleared;
// else FLOOR_CRASH_BEGAN is cleared, and on a body flagged
// cdtBODY_CRASH_FLOOR whose face is more than 30 degrees steep against
// `down` both are set when FLOOR_CRASH was clear (it stays set else); any
// other floor clears both.
uint32_t cdtCheckFloorCrash(uint32_t flags, const cdtRESULT& floorHit, const m3dV& down);

// What the step is asked to do this frame.
struct cdtCHAR_STEP_INPUT {
    bool wantsBodies = true;
};

// A contact of the collision sphere with a surface.
struct cdtCHAR_CONTACT {
    const char* material = "";   // the surface's material name
    // The step's own reason to break what it touches (a fast move).
    bool stepBreaks = false;
};

class cdtQUERY_HOLDER;
class cdtSUPPORT_TRACKER;

// Slot 17's question: whether the character components have set the object
// they share (none does yet: the question answers true).
void cdtSetComponentsObject(const void* object);

class cdtCHAR {
public:
    // Copies the owner's collision parameters; the radius starts at their
    // "radCdt". Tuning values 0.3, 0.2, 0.3, angle limit 20 degrees.
    explicit cdtCHAR(cdtCHAR_OWNER& owner);
    cdtCHAR(const cdtCHAR&) = delete;
    cdtCHAR& operator=(const cdtCHAR&) = delete;

    // --- the virtual operations, in their slot order (0 to 44) -----------
    virtual ~cdtCHAR();   // 0
    // 1: the matrices the part reads its moves from and moves (null: the
    // request's own points); a source given is filled from the owner's
    // matrices when the owner keeps them. With a source, a request's
    // position, centre and axes are taken from it, and after each move and
    // ride both matrices are moved (translation, and the turn about the
    // character position).
    virtual void SetMatrixSource(cdtMATRIX_SOURCE* source);
    // 2: runs the submitted mover when the world has not run it yet, and
    // keeps its result (MoveStep); false when no request was submitted.
    // Clears the request-applied mark.
    virtual bool CompleteMove();
    // 3: carries the character with its support: RIDING is set while the
    // tracker follows a moving support (IsSupportValid), SUPPORT_MOVING
    // while its velocity is not zero. Answers the support's displacement
    // over dt (zero without one); with `moveCentre` the sphere centre moves
    // by it, and the matrix source by it and the support's turn about the
    // up axis.
    virtual m3dV Ride(float dt, bool moveCentre);
    // 4: whether a character standing on the instance is carried with it:
    // an instance whose physics body (its body set's first) animation
    // drives or that moved at the last step; without a physics body, any
    // instance not in the group "phys_regular". False without an instance.
    virtual bool IsMovingSupport(const objINSTANCE* instance) const;
    // 5: whether the tracker follows a moving support.
    virtual bool IsSupportValid(const cdtSUPPORT_TRACKER& tracker) const;
    // 6: copies the request and queues the mover with the collision world's
    // deferred items (run at once when there is no world). False as MoveNow.
    virtual bool SubmitRequest(const cdtMOVE_REQUEST& request);
    // 7: copies the request and runs the mover at once, then keeps its
    // result. False, and nothing changed, when the owner lacks one of its
    // filters.
    virtual bool MoveNow(const cdtMOVE_REQUEST& request);
    virtual bool IsOnFloor() const { return (m_flags & cdtRES_ON_FLOOR) != 0; }   // 8
    // The part holds the character still: its requests kept it in place too long.
    bool IsStuck() const { return m_request.holdStill; }
    virtual bool IsFloorFound() const { return (m_flags & cdtRES_FLOOR_FOUND) != 0; }       // 9
    virtual void ClearOnFloor() { m_flags &= ~cdtRES_ON_FLOOR; }                            // 10
    virtual bool IsFloorCrashBegan() const { return (m_flags & FLOOR_CRASH_BEGAN) != 0; }   // 11
    virtual void ClearFloorCrashBegan() { m_flags &= ~FLOOR_CRASH_BEGAN; }                  // 12
    virtual bool IsPlaced() const { return (m_flags & cdtRES_PLACED) != 0; }                // 13
    // 14: the last move hit something (the move-hit operation's mark).
    virtual bool WasMoveHit() const { return (m_flags & cdtRES_SPHERE_FLAG) != 0; }
    virtual bool IsHeld() const { return (m_flags & cdtRES_HOLD) != 0; }   // 15
    // 16: puts the sphere centre at `centre`, its radius "radCdtSafe", and
    // sets cdtRES_PLACED (with cdtRES_PLACED_KEEP when `keep`); the next
    // move probes the floor. The support tracker leaves its support and,
    // when the part uses the floor, follows the instance under the new
    // centre (a ray of cdtPLACE_PROBE_LENGTH along the down direction with
    // the owner's floor filter).
    virtual void Place(const m3dV& centre, bool keep);
    // 17: true while the character components' shared object is not set.
    virtual bool HasNoComponentsObject() const;
    // 18: a request was copied and no CompleteMove has kept its move since
    // (MoveNow leaves it set).
    virtual bool IsRequestApplied() const { return m_requestApplied; }
    // 19: the distance of the last ground ray's hit; 0 before one hit.
    virtual float GetGroundRayDistance() const { return m_groundRayDistance; }
    // 20: false for a move into the steep-floor direction (within 90
    // degrees about up) or into the wall direction (within 30 degrees).
    virtual bool DirectionAllowed(const m3dV& move, const m3dV& up) const;
    // 21, 22: switch the owner state machine's body collision off and on,
    // and remember it.
    virtual void SwitchBodyCollisionOff();
    virtual void SwitchBodyCollisionOn();
    // 23: the sphere centre; true.
    virtual bool GetPosition(m3dV& out) const
    {
        out = m_centre;
        return true;
    }
    // 24: whether the character can make `move` (up: unit up axis) from its
    // sphere centre; outDistance becomes the sphere's hit distance, 2e6
    // without a hit (cdt_char_ahead.h). The context (null: none) is handed
    // to SphereQuery.
    virtual bool CanMove(const m3dV& move, const m3dV& up, cdtQUERY_HOLDER* context, float& outDistance);
    // 25: whether the part counts as on floor while it probes no floor.
    virtual bool MarksOnFloorUnprobed() const { return m_owner.MarksOnFloorUnprobed(); }
    // 26 to 29: the owner's four filters (null when it lacks one).
    virtual cdtFILTER* GetFloorFilter() const { return m_owner.GetCdtFilter(cdtCHAR_FILTER_FLOOR); }
    virtual cdtFILTER* GetSphereFilter() const { return m_owner.GetCdtFilter(cdtCHAR_FILTER_SPHERE); }
    virtual cdtFILTER* GetBodiesFilter() const { return m_owner.GetCdtFilter(cdtCHAR_FILTER_BODIES); }
    virtual cdtFILTER* GetColourFilter() const { return m_owner.GetCdtFilter(cdtCHAR_FILTER_COLOUR); }
    // 30: the filter of CanMove: (0x404, 0xFFFE9277, type 0x1) with the
    // floor acceptance.
    virtual cdtFILTER& GetMoveFilter() { return m_moveFilter; }
    // 31 to 33: bits 0x1, 0x2 and 0x4 of the owner's collision-mode bits.
    virtual bool UsesFloor() const;
    virtual bool UsesSphere() const;
    virtual bool UsesBodies() const;
    // 34: whether the weapon point keeps the character out of walls (the
    // weapon-point check when "wpnPointDistMin" is not 0); false here.
    virtual bool TestsWeaponPoint() const { return false; }
    // 35: true: a reset takes "radCdt".
    virtual bool AppliesParamRadius() const;
    // 36: sweeps the sphere from `from` to `to` with the filter into `hit`,
    // through the context's record when the context holds one; true when
    // nothing is in the way.
    virtual bool SphereQuery(const m3dV& from, const m3dV& to, float radius, cdtFILTER& filter, cdtSWEEP_RESULT& hit,
                             cdtQUERY_HOLDER* context);

protected:
    // 37: on the copied request: the down direction normalised and the body
    // centre kept over the position (KeepsAboveFloor).
    virtual void PreMove();
    // 38: keeps the mover's result: the sphere state, the flag word, the
    // body-collision switch back on, the contacts, the reports and the
    // support tracker.
    virtual void MoveStep();
    // 39: the move hit something: marks cdtRES_SPHERE_FLAG.
    virtual void OnMoveHit() { m_flags |= cdtRES_SPHERE_FLAG; }
    // 40: tells the owner's state machine "move__cdt_processed".
    virtual void NotifyCdtProcessed(cdtMOVE_PROCESSED& processed);

public:
    // 41: false; true: the weapon-point check runs without side limit and
    // only finds the glass to break.
    virtual bool BreaksGlass() const;
    // 42: true: a contact restores "radCdt".
    virtual bool RestoresParamRadius() const;
    // 43: false; true: AI units are not pushed.
    virtual bool UsesStepFlag40() const;
    // 44: the parameters the step works with: the part's own copy here.
    virtual const cdtCHAR_PARAMS& GetParams();

    // --- further questions a kind may answer ---------------------------------
    // Whether the character keeps its body centre at least "radCdt" + 0.2
    // over its position (PreMove); true here.
    virtual bool KeepsAboveFloor() const { return true; }
    // The collision frame the part keeps for the part that follows it on
    // its body (an offset across right, up and forward), when it keeps one;
    // false here.
    virtual bool GetStoredFrame(m3dV&) const { return false; }
    // Whether a move switches the owner's body collision back on once the
    // sphere has its full radius again; true here.
    virtual bool TestsBodyCollision() const { return true; }

    // One frame's step: sets and answers the step flags, and copies
    // GetParams into the working state.
    uint32_t Step(const cdtCHAR_STEP_INPUT& input);
    // The radius becomes "radCdt" of GetParams when AppliesParamRadius.
    void Reset();
    // Restores a changed radius (RestoresParamRadius, radius not locked);
    // answers whether the surface is glass to be hit with
    // cdtCHAR_GLASS_DISPATCHER: always with BreaksGlass, otherwise only for
    // the step's own reason.
    bool OnContact(const cdtCHAR_CONTACT& contact);

    cdtCHAR_OWNER& GetOwner() const { return m_owner; }
    // The copy taken from the owner at construction.
    cdtCHAR_PARAMS& GetOwnParams() { return m_params; }
    const cdtCHAR_PARAMS& GetWorking() const { return m_working; }
    uint32_t GetStepFlags() const { return m_stepFlags; }
    float GetRadius() const { return m_radius; }
    void SetRadius(float radius) { m_radius = radius; }
    bool IsRadiusLocked() const { return m_radiusLocked; }
    void LockRadius(bool locked) { m_radiusLocked = locked; }
    float GetTuning(int index) const { return m_tuning[index]; }

    cdtMATRIX_SOURCE* GetMatrixSource() const { return m_source; }
    bool IsPending() const { return m_pending; }
    // Whether the owner's body collision is switched off by this part.
    bool IsBodyCollisionOff() const { return m_bodyCollisionOff; }
    // The push record a neighbour's mover collects for this character, as
    // MakePushRecord with the parameters it works with: its base where it
    // stands now (its matrix source's position, else its position after
    // its last move, or where it was placed).
    void FillPushRecord(cdtPUSH_BODY& out) const;

    const cdtMOVE_RESULT& GetResult() const { return m_result; }
    uint32_t GetFlags() const { return m_flags; }
    const m3dV& GetPosition() const { return m_centre; }
    const m3dV& GetSteepFloorDirection() const { return m_steepDir; }
    const m3dV& GetWallDirection() const { return m_wallDir; }
    cdtCHAR_MOVER& GetMover() { return m_mover; }

    // Flags of the part's word beyond the move result's.
    static constexpr uint32_t FLOOR_CRASH = 0x8;          // standing on too steep a physics body
    static constexpr uint32_t FLOOR_CRASH_BEGAN = 0x10;   // and it began this move
    static constexpr uint32_t RIDING = 0x200;             // the support tracker is followed
    static constexpr uint32_t SUPPORT_MOVING = 0x400;     // and it moves
    cdtSUPPORT_TRACKER& GetSupport() { return m_support; }

    float GetAngleLimitDeg() const { return m_angleLimitDeg; }
    uint32_t GetOptions() const { return m_options; }

protected:
    float m_tuning[3] = {0.3f, 0.2f, 0.3f};
    float m_angleLimitDeg = 20.0f;
    uint32_t m_options = 0;

private:
    // The collision world's item that runs a submitted mover.
    class MOVE_ITEM final : public cdtDEFERRED_ITEM {
    public:
        explicit MOVE_ITEM(cdtCHAR& part) : m_part(part) {}
        void Execute() override;
        void Finish() override {}

    private:
        cdtCHAR& m_part;
    };

    bool CopyRequest(const cdtMOVE_REQUEST& request);
    // A push record of this character standing at `base`: the side rows of
    // the matrix source (else of the last request), the owner's team,
    // "radCdtAnim" and "heightCdtAnim" of `params`; no owner (a body that
    // knows its entity fills it in).
    void MakePushRecord(const m3dV& base, const cdtCHAR_PARAMS& params, cdtPUSH_BODY& out) const;
    // The owner's filter of the slot, through the slot operations 26 to 29.
    cdtFILTER* FilterOf(int32_t slot) const;
    // Runs the mover on the copied request; the floor filter changed for a
    // move as a physics object is restored.
    void RunMover();
    // After a move: the floor crash check and the weight on the support
    // (while standing on the tracked support), then the glass break.
    void ApplyContacts();
    // Breaks the glass the weapon point hit with cdtCHAR_GLASS_DISPATCHER:
    // an entity of class "glass", alive, whose object does not block
    // walking; nothing without the dispatcher.
    void BreakGlass();
    // Tells the state machine what the move did (NotifyCdtProcessed), marks
    // a hit (OnMoveHit) and hands the floor and ground-ray hits to the floor
    // target.
    void ReportMove();

    cdtCHAR_OWNER& m_owner;
    cdtCHAR_PARAMS m_params;
    cdtCHAR_PARAMS m_working;
    uint32_t m_stepFlags = 0;
    float m_radius = 0.0f;
    bool m_radiusLocked = false;

    cdtCHAR_MOVER m_mover;
    cdtMOVE_REQUEST m_request;
    cdtMOVER_SETUP m_setup;
    cdtMOVE_RESULT m_result;
    MOVE_ITEM m_item{*this};
    bool m_pending = false;   // submitted, the mover not run yet
    bool m_ran = false;       // the mover ran, its result not kept yet
    bool m_refusalLogged = false;
    bool m_requestApplied = false;
    bool m_bodyCollisionOff = false;   // the owner's body collision is switched off
    bool m_physicsFloor = false;       // the floor filter's type mask is changed for this move
    uint64_t m_floorTypeMask = 0;      // and was this
    uint32_t m_flags = 0;
    m3dV m_centre{0.0f, 0.0f, 0.0f};
    m3dV m_wallDir{0.0f, 0.0f, 0.0f};
    m3dV m_steepDir{0.0f, 0.0f, 0.0f};
    m3dV m_probedAt{0.0f, 0.0f, 0.0f};
    m3dV m_lastPosition{0.0f, 0.0f, 0.0f};   // the character position after the last move
    cdtSUPPORT_TRACKER m_support;
    cdtMATRIX_SOURCE* m_source = nullptr;
    cdtFLOOR_FILTER m_moveFilter{0x404, 0xFFFE9277u, 0x1};
    float m_stuckTime = 0.0f;
    float m_groundRayDistance = 0.0f;
    float m_groundRayTimer = 0.0f;   // seconds to the next ground ray while moving
};
