// The names the body states, the cover code and the player code compare
// many times a frame, made once at start-up and compared by identity:
// string ids (gBfsmId...), name indices of the state machines' name list,
// which are also the names' flag numbers in the body's flag sets
// (gBfsmName...). The move animations by direction are the sets of
// bsm_move_anim_sets.h; the cached event ids (among them
// "hideout__sit_left_jump_short_ho" and "hideout__sit_right_jump_short_ho")
// are the getters of bsm_event_ids.h.
//
// Each table below is one row per name {Field, "text"}; a name that two
// groups share has one entry (its id and index are the same either way).
// The names of the state machines' own flags ("hideout", "minizoom",
// "loco_stay" ...) are in engine/fsm/fsm_names.h, the composer's entry
// names with the conductor (engine/fsm/fsm_conductor.h).
//
// Built by static initialisation, read-only afterwards; any thread reads.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/fsm/fsm_names.h"

// String ids.
// clang-format off
#define BFSM_STRING_ID_ROWS(X)                                                                                         \
    /* holster and weapon-handling kinds */                                                                            \
    X(Holster, "HOLSTER") X(Grenade, "GRENADE") X(HolsterStealth, "HOLSTER_STEALTH")                                   \
    X(HolsterWounded, "HOLSTER_WOUNDED") X(Default, "default") X(Minizoom, "minizoom") X(Anim, "anim") X(Cs, "cs")     \
    X(Cdt, "cdt") X(Rag, "rag") X(Empty, "empty")                                                                      \
    /* the ragdoll pose */                                                                                             \
    X(RagdollPose, "RagdollPose")                                                                                      \
    /* shooting modes */                                                                                               \
    X(MinizoomNoShoot, "minizoom__no_shoot") X(MinizoomShoot, "minizoom__shoot") X(NoAim, "no_aim")                    \
    X(Shoot, "shoot") X(NoShoot, "no_shoot")                                                                           \
    /* idle and moves */                                                                                               \
    X(Turn, "turn") X(StartMove, "start_move") X(BlShootLeft, "bl_shoot_left") X(BlShoot, "bl_shoot")                  \
    X(BlIdle, "bl_idle") X(BlIdleLeft, "bl_idle_left") X(Idle, "idle") X(Walk, "walk")                                 \
    X(StartWalkFront, "start_walk_front") X(StartWalkBackLeft, "start_walk_back_left")                                 \
    X(StartWalkBackRight, "start_walk_back_right") X(StartWalkLeft, "start_walk_left")                                 \
    X(StartWalkRight, "start_walk_right") X(Exit, "exit") X(ExitForw, "exit_forw") X(Move, "move")                     \
    X(BlGrenadeThrowing, "bl_grenade_throwing")                                                                        \
    /* turns */                                                                                                        \
    X(TurnLeft, "turn_left") X(TurnRight, "turn_right") X(TurnLeftBig, "turn_left_big")                                \
    X(TurnRightBig, "turn_right_big") X(TurnLeftAim, "turn_left_aim") X(TurnRightAim, "turn_right_aim")                \
    X(TurnLeftBigAim, "turn_left_big_aim") X(TurnRightBigAim, "turn_right_big_aim")                                    \
    /* changes */                                                                                                      \
    X(ChangeShort, "change_short") X(ChangeMiddle, "change_middle") X(ChangeLong, "change_long")                       \
    X(ChangeAuxAnimation, "change_aux_animation") X(ChangeAuxAnimationRoll, "change_aux_animation_roll")               \
    X(ChangeShootShort, "change_shoot_short") X(ChangeShootMiddle, "change_shoot_middle")                              \
    X(ChangeShootLong, "change_shoot_long") X(ChangeShootBlindShort, "change_shoot_blind_short")                       \
    X(ChangeShootBlindMiddle, "change_shoot_blind_middle") X(ChangeShootBlindLong, "change_shoot_blind_long")          \
    X(ChangeFastAlong, "change_fast_along") X(ChangeCorner, "change_corner")                                           \
    /* channels and strength */                                                                                        \
    X(Common, "COMMON") X(CommonExt, "COMMON_EXT") X(Strong, "strong") X(Channel, "channel")                           \
    /* hit and death kinds */                                                                                          \
    X(Fall, "fall") X(Fire, "fire") X(Expl, "expl") X(ExplStrong, "expl_strong") X(Phys, "phys")                       \
    X(Crawling, "crawling") X(Big, "big")                                                                              \
    /* hit sides */                                                                                                    \
    X(Back, "back") X(Front, "front") X(Left, "left") X(Right, "right")                                                \
    /* detail levels */                                                                                                \
    X(LowSpec, "low_spec") X(Low, "low") X(Med, "med") X(High, "high")                                                 \
    /* the line holder */                                                                                              \
    X(LineHldInsideMargin, "line_hld__inside_margin") X(LineHldOutsideMargin, "line_hld__outside_margin")              \
    /* animation phases */                                                                                             \
    X(Start, "start") X(Loop, "loop") X(Stop, "stop") X(OnSetAnimFraction, "OnSetAnimFraction")                        \
    /* weapon kinds */                                                                                                 \
    X(SniperRifle, "SNIPER_RIFLE") X(SniperRifle2, "SNIPER_RIFLE_2") X(Machinegun, "MACHINEGUN")                       \
    X(Rocketlauncher, "ROCKETLAUNCHER") X(LavaThrowerBig, "LAVA_THROWER_BIG") X(Lasergun, "LASERGUN")                  \
    X(Shotgun, "SHOTGUN") X(Shotgun2, "SHOTGUN_2") X(Shotgun3, "SHOTGUN_3") X(AssaultRifle2, "ASSAULT_RIFLE_2")        \
    /* cover poses */                                                                                                  \
    X(Lowho, "lowho") X(HoLeft, "ho_left") X(HoRight, "ho_right") X(SitLeft, "sit_left") X(SitRight, "sit_right")      \
    X(StayLeft, "stay_left") X(StayRight, "stay_right") X(StayLeftInner, "stay_left_inner")                            \
    X(StayRightInner, "stay_right_inner") X(SitForward, "sit_forward") X(SitBackward, "sit_backward")                  \
    X(StayForward, "stay_forward") X(StayBackward, "stay_backward") X(StayLeftBackward, "stay_left_backward")          \
    X(StayRightBackward, "stay_right_backward") X(HoSitLeft, "ho_sit_left") X(HoSitRight, "ho_sit_right")              \
    /* the cover interaction */                                                                                        \
    X(ItrcHo, "itrc_ho")

// Name indices (flag numbers).
#define BFSM_NAME_INDEX_ROWS(X)                                                                                        \
    /* shooting, reloading and body flags */                                                                           \
    X(AfShooting, "af_shooting") X(AnimShooting, "anim_shooting") X(DisabledAnimShooting, "disabled_anim_shooting")    \
    X(ShootingAnimApproval, "shooting_anim_approval") X(BodyShootingEnd, "body_shooting_end")                          \
    X(BodyShootingStart, "body_shooting_start") X(BodyShootingLimitedEnd, "body_shooting_limited_end")                 \
    X(BodyShootingAnim, "body_shooting_anim") X(Holster, "HOLSTER") X(SmoothRagdoll, "smooth_ragdoll")                 \
    X(BodyShooting, "body_shooting") X(BodyMelee, "body_melee") X(BodyReloading, "body_reloading")                     \
    X(BodyReloadingEnd, "body_reloading_end") X(LeftOrient, "left_orient") X(RightOrient, "right_orient")              \
    X(AfReloading, "af_reloading") X(FlagIsProcAimNotClamped, "flag_is_proc_aim_not_clamped")                          \
    X(MoveStop, "move_stop") X(Want2Die, "want_2_die") X(BodyShowGrenade, "body_show_grenade")                         \
    X(HitExpl, "hit_expl") X(Aim2Dir, "aim_2_dir") X(Aim2DirClamp, "aim_2_dir_clamp") X(Aim2DirProp, "aim_2_dir_prop") \
    X(InheritSpeed, "inherit_speed") X(InheritAngleSpeed, "inherit_angle_speed") X(StartIdling, "start_idling")        \
    X(StopIdling, "stop_idling") X(NoAction, "no_action") X(GvlBodyPumpIdle, "gvl__body_pump_idle")                    \
    /* aiming modes ("minizoom" is the state machines' own) */                                                         \
    X(AimNone, "none") X(AimFull, "full") X(AimBlind, "blind")                                                         \
    /* cover position flags, read and written by the cover code */                                                     \
    X(UaHoPosLeft, "ua_ho_pos_left") X(UaHoPosRight, "ua_ho_pos_right")                                                \
    X(UaHoPosLeftBlocked, "ua_ho_pos_left_blocked") X(UaHoPosRightBlocked, "ua_ho_pos_right_blocked")                  \
    X(UaHoPosOuter, "ua_ho_pos_outer") X(UaHoPosLow, "ua_ho_pos_low") X(UaHoForceOut, "ua_ho_force_out")               \
    X(UaHoIsReached, "ua_ho_is_reached") X(UaHoWasReached, "ua_ho_was_reached")                                        \
    X(UaHoPosCanRunLeft, "ua_ho_pos_can_run_left") X(UaHoPosCanRunRight, "ua_ho_pos_can_run_right")                    \
    X(UaHoPosCanRollLeft, "ua_ho_pos_can_roll_left") X(UaHoPosCanRollRight, "ua_ho_pos_can_roll_right")                \
    X(UaHoPosCanFlip, "ua_ho_pos_can_flip") X(UaHoPosCanLook, "ua_ho_pos_can_look")                                    \
    X(UaHoPosCanLookRight, "ua_ho_pos_can_look_right") X(UaHoPosCanLookLeft, "ua_ho_pos_can_look_left")                \
    X(UaHoPosCanJumpOver, "ua_ho_pos_can_jump_over") X(UaHoPosExtreme, "ua_ho_pos_extreme")                            \
    X(UaHoPosDisableJumps, "ua_ho_pos_disable_jumps") X(UaHoPosTransition, "ua_ho_pos_transition")                     \
    X(UaHoPosMinizoomCorner, "ua_ho_pos_minizoom_corner") X(UaHoPosAcceptMoveLeft, "ua_ho_pos_accept_move_left")       \
    X(UaHoPosAcceptMoveRight, "ua_ho_pos_accept_move_right")
// clang-format on

#define BFSM_DECLARE_STRING_ID(Field, text) extern const dsSTRID gBfsmId##Field;
#define BFSM_DECLARE_NAME_INDEX(Field, text) extern const fsmNAME_ID gBfsmName##Field;
BFSM_STRING_ID_ROWS(BFSM_DECLARE_STRING_ID)
BFSM_NAME_INDEX_ROWS(BFSM_DECLARE_NAME_INDEX)
#undef BFSM_DECLARE_STRING_ID
#undef BFSM_DECLARE_NAME_INDEX
