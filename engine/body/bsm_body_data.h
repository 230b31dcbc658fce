// The body record (bfsmBODY_DATA): the blackboard of one character's body,
// read and written by its states, its mover and its animation parts. It
// begins with the control record (bfsmPART_CONTROL) the animation parts
// read, with the requests queued for them; the motion block
// (bfsmMOVE_BLOCK) follows, the values the movers (bsm_mover_parts.h) read
// and write; then the states' block (bfsmSTATE_BLOCK), what the body's
// states share.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/anim/anm_body_key.h"
#include "engine/cover/ho_interaction.h"
#include "engine/cover/ho_user.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

// A request to play an animation on the animation part (bsm_anim_part.h):
// the time (-1: from the start), the play mode, the weight, and up to
// three references (the count says how many), and a flag byte.
struct bfsmANIM_REQUEST {
    float time = -1.0f;
    int32_t mode = 0;
    float weight = 1.0f;
    int32_t count = 0;
    objBODY_KEY refs[3];
    uint8_t flag = 0;
};

// The body's control record: the first member of a built body; the
// procedural animation code keeps one of its own. What the fields mean
// beyond their first values belongs to the body's states. The animation
// part (bsm_anim_part.h) reads: controlFlags (bfsmCONTROL_...), the two
// scales (multiplied: the animation speed), vector (the look target),
// word0 (the look mode: 1 and 2 look), lowerBound and upperBound (the
// upper and lower pitch limits), value1 (the extra bone rotation's
// amount), playedLayers (the layers played last frame, sorted) and the
// requests (the animations queued for its next frame).
struct bfsmPART_CONTROL {
    bfsmPART_CONTROL() { matrix.SetIdentity(); }

    m3dV position{0.0f, 0.0f, 0.0f};
    m3dV position2{0.0f, 0.0f, 0.0f};
    bool flag = false;
    uint32_t controlFlags = 0;
    float scale[2] = {1.0f, 1.0f};
    m3dMATR matrix;
    // The crouch offset the mover state eases towards its "offsetCrouch".
    float crouchOffset = 0.0f;
    m3dV vector{0.0f, 0.0f, 0.0f};
    int32_t word0 = 0;
    // The range starts empty: its lower bound above its upper one.
    float lowerBound = 2000000.0f;
    float upperBound = -2000000.0f;
    float value1 = 0.0f;
    int32_t words1[3] = {};
    float values[4] = {};
    dsSTRID name;
    float value2 = 0.0f;
    uint32_t flags = 0;   // bit 0 clear
    int32_t words2[3] = {};
    std::vector<int32_t> playedLayers;
    std::vector<bfsmANIM_REQUEST> requests;
};
// The record's former name.
using bfsmBODY_STATE_REC = bfsmPART_CONTROL;

// The second flag word of the motion block.
enum : uint32_t {
    // The requests of the move states for the frame (the mover's
    // IntegrateRequests clears them): moving, turning proportionally, the
    // mover state drives.
    bfsmMOVE2_MOVING = 0x1,
    bfsmMOVE2_MOVER_ACTIVE = 0x40,
    bfsmMOVE2_FREE_ROTATION = 0x4,
    bfsmMOVE2_SMOOTH_TURN = 0x20,   // also the move controller's proportional rotation
    bfsmMOVE2_ROOT_AS_VELOCITY = 0x1000,
    bfsmMOVE2_TURN_FROM_REFERENCE = 0x2000,
    bfsmMOVE2_VELOCITY_FROZEN = 0x4000,
    bfsmMOVE2_GOAL_NEAR = 0x8000,     // within the goal tolerance (not stopping): the stop request
    bfsmMOVE2_GOAL_EXACT = 0x10000,   // within 0.05: the mover lands on the goal (arrived)
    bfsmMOVE2_GOAL_SEEN = 0x20000,    // goal mode ran this frame
    bfsmMOVE2_GOAL_BITS = 0x38000,
    // Set by a weightless state for the frame: the character does not fall,
    // its velocity (pushes, set speeds) stays its own (cleared with the
    // frozen velocity at the start of the next body update).
    bfsmMOVE2_WEIGHTLESS = 0x40000,
    // Set by "aiming__set": the aim direction was given, and its two
    // shooting marks.
    bfsmMOVE2_AIM_GIVEN = 0x80,
    bfsmMOVE2_AIM_SHOOT_FIRST = 0x200,
    bfsmMOVE2_AIM_SHOOT_SECOND = 0x400,
    // What the end of each body update clears (the frozen velocity goes at
    // the start of the next).
    bfsmMOVE2_FRAME_BITS = bfsmMOVE2_AIM_GIVEN | bfsmMOVE2_AIM_SHOOT_FIRST | bfsmMOVE2_AIM_SHOOT_SECOND,
};

// The motion flags byte.
enum : uint8_t {
    bfsmMOVE_FROZEN = 0x1,
    bfsmMOVE_ROOT_OFF = 0x2,
    bfsmMOVE_GOAL = 0x4,
    bfsmMOVE_UP_ALIGN_OFF = 0x8,
    bfsmMOVE_PIVOT = 0x10,
    bfsmMOVE_STUCK_TEST = 0x20,
    bfsmMOVE_DRIVE_OFF = 0x40,
};

// What the movers read and write: speeds and limits, velocities and their
// accumulators, the goal and the directions, in world space.
struct bfsmMOVE_BLOCK {
    bfsmMOVE_BLOCK() { Init(); }
    // Root-motion, turn and integration scales 1; every other number,
    // accumulator and velocity, the goal and the target up zero; the up
    // axis, target forward and reference direction the world up
    // (0, 1, 0) and the current forward the world forward (0, 0, 1); the
    // low 18 bits of the second flag word cleared and the word after it 0.
    void Init();

    float bankSpeed;         // degrees per second of the flying bank
    float configuredSpeed;   // the flying spring's speed
    float limit;             // flying: acceleration limit; banking: lean limit
    m3dV keptVelocity;       // the sequence's kept linear velocity (KEEP_LIN_SPEED)
    float rootScale;         // root-motion scale
    float goalTolerance;
    float bankFactor;
    float approachRate;   // flying: fraction of the goal offset per second
    float turnScale;
    float integrationScale;
    m3dV rootVelocity;         // the root motion as a velocity (bfsmMOVE2_ROOT_AS_VELOCITY)
    float maxSpeed;            // the physical movers' speed limit; 0 or below: none
    float damping;             // fraction of the integrated velocity lost a second without drive
    m3dV speedAccumulator;     // velocity to add this frame
    m3dV angularAccumulator;   // angular velocity to add this frame
    m3dV carriedVelocity;      // the set velocity: added to the velocity, not integrated
    m3dV accelAccumulator;
    m3dV driveAcceleration;
    m3dV targetUp;
    m3dV goalPosition;
    m3dV targetForward;
    m3dV referenceDirection;
    m3dV bankResult;
    uint32_t flags2;   // bfsmMOVE2_...
    uint32_t flags3;
    float frameTime;
    uint8_t motionFlags;   // bfsmMOVE_...
    m3dV move;             // the wanted movement the animation part turns into a velocity
    m3dV up;               // the up axis
    m3dV forward;          // the current forward
    m3dV position;
    float movementScale;
    // The move controller's stop distance for the frame (0: none) and the
    // mover state's jump request; the mover's IntegrateRequests takes both.
    float stopDistance;
    bool jumpRequest;
    // The gravity the body is under (a jump falls back along it); the
    // normal 9.81 downwards at the start.
    m3dV gravity;
};

// The body goes under `gravity`: the motion block takes it and, when it
// has a direction, the target up becomes its opposite.
void bfsmApplyGravity(bfsmMOVE_BLOCK& block, const m3dV& gravity);

// The body flag word of the states block.
enum : uint32_t {
    bfsmBODY_LAST_MOVE = 0x1,     // the move request is the last: the move controller stops at its target
    bfsmBODY_JUMP_ATTACK = 0x2,   // the jump attack is armed (kept in step by "attack_sync")
    bfsmBODY_FAST_JUMP_OFF = 0x4,
    bfsmBODY_ACTION_JUMP_OFF = 0x8,   // for the frame
    bfsmBODY_SOMERSAULT_OFF = 0x10,
    bfsmBODY_LOOK_AT_HELD = 0x20,   // the aim manager holds a look-at target
    bfsmBODY_STEALTH = 0x40,
    bfsmBODY_WOUNDED = 0x80,
    bfsmBODY_KEEP_AIMED = 0x100,
    bfsmBODY_GRAPPLE = 0x800,
    bfsmBODY_RESTART_SHOOT = 0x200,         // the shooting starts again (for the frame)
    bfsmBODY_RESTART_RELOAD = 0x400,        // the reload plays again once over
    bfsmBODY_FORCED_STOP = 0x1000,          // a stop ends at once, without a stop animation
    bfsmBODY_KEEP_SHOOTING = 0x2000,        // the next weapon manager goes on shooting
    bfsmBODY_GRP_ACTION_CLAMPED = 0x4000,   // a group action's ended sequence stays current
    bfsmBODY_TRAN_PJL = 0x8000,             // cleared at the start of each body update
    bfsmBODY_PARAMS_APPLIED = 0x10000,      // the current state's body parameters are the body's
    bfsmBODY_CDT_FRAME = 0x20000,           // cdtFrame holds the frame a collision part left for the next one
    bfsmBODY_FRAME_BITS = 0x2608,           // cleared at the end of each body update
};

// The second flag word of the states block.
enum : uint32_t {
    bfsmBODY2_AIM_AT_ONCE = 0x4,
    bfsmBODY2_SHORT_AIM = 0x8,
    bfsmBODY2_PIVOT_TURN = 0x10,
    bfsmBODY2_AIM_TO_DIR_PROP = 0x20,    // "aim_2_dir_prop"
    bfsmBODY2_MOVE_FLAG = 0x100,         // the stop byte of the last "move__set" with a target
    bfsmBODY2_NO_FACING_ANGLE = 0x400,   // a local player's heading is measured from the move
    bfsmBODY2_FORCED_MOVE = 0x800,       // the next locomotion update does nothing
    bfsmBODY2_INHERIT_SPEED = 0x1000,    // the mover keeps the speed the body has
    bfsmBODY2_INHERIT_ANGLE_SPEED = 0x2000,
};

// The control flags bits of the mini-zoom aim (bfsmCONTROL_AIM_OFF is 0x2),
// of hits turned off ("bfsm__disable_hits") and of a moving character's
// hits reacting by body part (the hit states' wounding choice).
inline constexpr uint32_t bfsmCONTROL_MINIZOOM = 0x10;
inline constexpr uint32_t bfsmCONTROL_HITS_OFF = 0x40;
inline constexpr uint32_t bfsmCONTROL_MOVING_PART = 0x80;

// What the body's states share: the marks, the tool, the move request the
// locomotion follows, the aim and look targets, and what the aim manager
// keeps of a remote owner's aim.
struct bfsmSTATE_BLOCK {
    bfsmSTATE_BLOCK()
    {
        placement.SetIdentity();
        centre.SetIdentity();
        jumpLanding.SetIdentity();
    }

    uint32_t flags = 0;    // bfsmBODY_...
    uint32_t flags2 = 0;   // bfsmBODY2_...
    // The kind of the weapon the body holds ("HOLSTER" until it is given one),
    // the kind it is switching to (null: none) and the held weapon's name
    // (null: none).
    dsSTRID tool{"HOLSTER"};
    dsSTRID nextTool;
    dsSTRID weaponName;
    // The placement "bfsm__set_pos_dir" last gave the body, and the body's
    // centre (its instance's matrix at the start of each body update; the
    // ragdoll's root while the ragdoll has taken the character over).
    m3dMATR placement;
    m3dMATR centre;
    // The latest weightless jump: the frame of the hideout point its flight
    // goes to, set when the flight starts; hasJump false before the first.
    m3dMATR jumpLanding;
    bool hasJump = false;
    // The collision switches: on ("bfsm__enable_cdt"), whether the
    // character pushes other characters and is pushed by them
    // (SetChar2CharCdtMode; both off after "bfsm__switch_cdt_to_phys"),
    // whether it passes the special constraints, and the one-frame request
    // to hand its collision to physics.
    // The weapon action a weapon manager state left in and the frame it
    // left in (-1: none).
    int32_t rememberedWeaponAction = 0;
    int32_t rememberedWeaponFrame = -1;
    bool collisionEnabled = true;
    bool char2charAffect = true;
    bool char2charAffected = true;
    bool passSpecialConstraints = false;
    bool switchCdtToPhys = false;
    // The aim manager's mode (0 none, 1 full, 2 blind, 3 minizoom), kept
    // current for the other states; the one it had when it was left.
    int32_t aimMode = 0;
    int32_t aimModeOnExit = 0;
    // The state value the ragdoll parts give the character's instance when
    // the ragdoll starts: 0x4000 (its collision off) or 128, from the
    // description's "isDisableCdtOnRag".
    int32_t ragdollValue = 0x4000;
    // The collision frame the last collision part given up kept
    // (cdtCHAR::GetStoredFrame; valid with bfsmBODY_CDT_FRAME): the
    // collision parts are placed that far off the character's lift, across
    // (right, up, forward).
    m3dV cdtFrame{0.0f, 0.0f, 0.0f};
    // The mover's state word (bfsmMOVER_SHOOT_..., bsm_part_lists.h),
    // copied each frame.
    uint32_t moverState = 0;
    // The weapon states' shooting mark: the upper body shoots this frame.
    bool shooting = false;
    // Set by the locomotion in mode 0 for the frame.
    bool standing = false;
    // The phase a move controller left in (0 start, 1 loop, 2 stop; -1
    // none): the next one goes on in it.
    int32_t moveCtrlPhase = -1;
    m3dV aimDirection{0.0f, 0.0f, 1.0f};
    m3dV aimTarget{0.0f, 0.0f, 0.0f};
    // The move request ("move__set").
    m3dV moveTarget{0.0f, 0.0f, 0.0f};
    m3dV wantedOrientation{0.0f, 0.0f, 1.0f};
    m3dV targetVelocity{0.0f, 0.0f, 0.0f};
    float turnAngle = 0.0f;   // degrees this frame
    // The locomotion's twist and lean of the upper body (degrees), the copy
    // of the twist the roll reads, and the motion's speed scale (1 unless
    // the locomotion sets it for the frame).
    float twist = 0.0f;
    float lean = 0.0f;
    float twistCopy = 0.0f;
    float motionScale = 1.0f;
    // A remote owner's aim: the offset from the instance last received,
    // the smoothed offset the aim target follows, the time (the aim
    // manager's clock, seconds) of the last update; -1 before the first.
    m3dV netAimOffset{0.0f, 0.0f, 0.0f};
    m3dV smoothAimOffset{0.0f, 0.0f, 0.0f};
    double netAimTime = -1.0;
    // The gravity "gravity__normal" without data goes back to.
    m3dV gravityParams{0.0f, -9.81f, 0.0f};
    // The body's shared cover handles (the cover states hand them on).
    hoBODY_INTERACTION_SLOTS interactions;
    // The cover users a jump goes through, first the next one
    // ("hideout__jump_clear_list" keeps only it; the query hoHANDLE_LIST
    // of a base state hands them all on).
    hoHANDLE_LIST handles;
};

// The data of "move__set": the move target, whether the move stops there,
// the wanted orientation and velocity and the turn this frame (degrees). A
// target of bfsmNO_POSITION sets no target.
inline constexpr m3dV bfsmNO_POSITION{2000000.0f, 2000000.0f, 2000000.0f};
struct bfsmMOVE_REQUEST {
    m3dV target{0.0f, 0.0f, 0.0f};
    uint8_t stop = 0;
    m3dV orientation{0.0f, 0.0f, 1.0f};
    m3dV velocity{0.0f, 0.0f, 0.0f};
    float turnAngle = 0.0f;
};

// The block the weightless body states share (the game's cover states,
// game/cover/dro_wln_states_data.h).
struct bfsmBODY_HO_DATA;

// The body record: the control record, then the motion block, then what
// the states share.
struct bfsmBODY_DATA : bfsmPART_CONTROL {
    bfsmMOVE_BLOCK move;
    bfsmSTATE_BLOCK states;
    // A player's look direction (unit length), which its common controller
    // writes each frame from its camera's view; (0, 0, 1) until then.
    m3dV lookDirection{0.0f, 0.0f, 1.0f};
    // The hideout block of the weightless states: made by the first of them
    // that asks (bfsmAcquireBodyHoData), it goes with the record.
    std::shared_ptr<bfsmBODY_HO_DATA> hideout;
};
