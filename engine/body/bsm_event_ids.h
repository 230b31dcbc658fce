// The event ids of the character body state machine.
//
// Body states talk to each other, to the body and to gameplay code (player
// controls, AI, smart objects, cover) through named events. An id joins a
// group and an event with two underscores ("move__set": group "move", event
// "set"); "play_anim" has no group and is its text alone. Ids are
// case-sensitive interned names.
//
// Every id is one row of BSM_EVENT_IDS: OWN(group, event, Name) rows are
// defined here, each with the getter bsmGet<Name>EventId; SHARED(group,
// event, getter) rows are ids of the state-machine run time that body states
// handle or raise, whose getters stay in engine/fsm (fsm_event_ids.h and the
// kinds' headers). A new id is a new row. A getter interns its id on the
// first call and answers the same id ever after, without a lock: getters run
// on the main thread, and a handler table takes the id from the getter when
// it is built. An own row's id is kept with its event id
// (fsmKEPT_EVENT_ID), so that sending it takes no look-up.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/fsm/fsm_event_id.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_sync.h"
#include "engine/fsm/fsm_timer.h"

// clang-format off
#define BSM_EVENT_IDS(OWN, SHARED)                                                              \
    /* moving */                                                                                \
    OWN("move", "move", MoveMove)                                                               \
    OWN("move", "move_start", MoveMoveStart)                                                    \
    OWN("move", "freeze_root", MoveFreezeRoot)                                                  \
    OWN("move", "unfreeze_root", MoveUnfreezeRoot)                                              \
    OWN("move", "set", MoveSet)                                                                 \
    OWN("move", "constrained", MoveConstrained)                                                 \
    OWN("move", "stuck", MoveStuck)                                                             \
    OWN("move", "stop_idling", MoveStopIdling)                                                  \
    OWN("move", "stay", MoveStay)                                                               \
    OWN("move", "move_left", MoveMoveLeft)                                                      \
    OWN("move", "move_right", MoveMoveRight)                                                               \
    /* moving on the floor */                                                                   \
    OWN("move_floor", "sit_down", MoveFloorSitDown)                                             \
    OWN("move_floor", "stand_up", MoveFloorStandUp)                                             \
    OWN("move_floor", "run", MoveFloorRun)                                                      \
    OWN("move_floor", "sprint", MoveFloorSprint)                                                \
    OWN("move_floor", "walk", MoveFloorWalk)                                                    \
    OWN("move_floor", "roll", MoveFloorRoll)                                                    \
    OWN("move_floor", "jump", MoveFloorJump)                                                    \
    OWN("move_floor", "placed", MoveFloorPlaced)                                                \
    OWN("move_floor", "on_pivot_turn", MoveFloorOnPivotTurn)                                    \
    OWN("move_floor", "off_pivot_turn", MoveFloorOffPivotTurn)                                  \
    OWN("move_floor", "stealth_on", MoveFloorStealthOn)                                         \
    OWN("move_floor", "stealth_off", MoveFloorStealthOff)                                       \
    OWN("move_floor", "wounded_on", MoveFloorWoundedOn)                                         \
    OWN("move_floor", "wounded_off", MoveFloorWoundedOff)                                       \
    OWN("move_floor", "grap_mode_on", MoveFloorGrapModeOn)                                      \
    OWN("move_floor", "grap_mode_off", MoveFloorGrapModeOff)                                    \
    OWN("move_floor", "inertia_forced", MoveFloorInertiaForced)                                 \
    /* aiming */                                                                                \
    OWN("aiming", "none_internal", AimingNoneInternal)                                          \
    OWN("aiming", "none", AimingNone)                                                           \
    OWN("aiming", "minizoom_off", AimingMinizoomOff)                                            \
    OWN("aiming", "minizoom", AimingMinizoom)                                                   \
    OWN("aiming", "blind", AimingBlind)                                                         \
    OWN("aiming", "full", AimingFull)                                                           \
    OWN("aiming", "blind_on", AimingBlindOn)                                                    \
    OWN("aiming", "blind_off", AimingBlindOff)                                                  \
    OWN("aiming", "special_on", AimingSpecialOn)                                                \
    OWN("aiming", "special_off", AimingSpecialOff)                                              \
    OWN("aiming", "special_off_internal", AimingSpecialOffInternal)                             \
    OWN("aiming", "look_at", AimingLookAt)                                                      \
    OWN("aiming", "off_look_at", AimingOffLookAt)                                               \
    OWN("aiming", "disaim", AimingDisaim)                                                       \
    OWN("aiming", "dir", AimingDir)                                                             \
    OWN("aiming", "keep_aimed_hack", AimingKeepAimedHack)                                       \
    OWN("aiming", "cancel_aimed", AimingCancelAimed)                                            \
    OWN("aiming", "keep_aimed", AimingKeepAimed)                                                \
    /* hits */                                                                                  \
    OWN("hit", "play", HitPlay)                                                                 \
    OWN("hit", "apply", HitApply)                                                               \
    OWN("hit", "death", HitDeath)                                                               \
    OWN("hit", "wounding", HitWounding)                                                         \
    /* weapons */                                                                               \
    OWN("wpn", "start_shooting", WpnStartShooting)                                              \
    OWN("wpn", "end_shooting", WpnEndShooting)                                                  \
    OWN("wpn", "stop_shooting", WpnStopShooting)                                                \
    OWN("wpn", "restart_shooting", WpnRestartShooting)                                          \
    OWN("wpn", "restart_reloading", WpnRestartReloading)                                        \
    OWN("wpn", "reload", WpnReload)                                                             \
    OWN("wpn", "reload_skip", WpnReloadSkip)                                                    \
    OWN("wpn", "mini_reload", WpnMiniReload)                                                    \
    OWN("wpn", "melee", WpnMelee)                                                               \
    OWN("wpn", "melee_stay", WpnMeleeStay)                                                      \
    OWN("wpn", "skip_melee", WpnSkipMelee)                                                      \
    OWN("wpn", "skip_recharge", WpnSkipRecharge)                                                \
    OWN("wpn", "throw_grenade", WpnThrowGrenade)                                                \
    /* ragdolls */                                                                              \
    OWN("ragdoll", "start_throw", RagdollStartThrow)                                            \
    OWN("ragdoll", "stop_by_touch", RagdollStopByTouch)                                         \
    /* cover */                                                                                 \
    OWN("hideout", "enter", HideoutEnter)                                                        \
    OWN("hideout", "leave", HideoutLeave)                                                        \
    OWN("hideout", "change", HideoutChange)                                                      \
    OWN("hideout", "store_ho_itrc", HideoutStoreHoItrc)                                          \
    OWN("hideout", "enter_stand", HideoutEnterStand)                                            \
    OWN("hideout", "enter_back", HideoutEnterBack)                                              \
    OWN("hideout", "change_side", HideoutChangeSide)                                            \
    OWN("hideout", "change_along", HideoutChangeAlong)                                          \
    OWN("hideout", "jump_short", HideoutJumpShort)                                              \
    OWN("hideout", "sit_left_jump_short_ho", HideoutSitLeftJumpShortHo)                         \
    OWN("hideout", "sit_right_jump_short_ho", HideoutSitRightJumpShortHo)                       \
    OWN("hideout", "jump_attack", HideoutJumpAttack)                                            \
    OWN("hideout", "cancel_jump_attack", HideoutCancelJumpAttack)                               \
    OWN("hideout", "jump_clear_list", HideoutJumpClearList)                                     \
    OWN("hideout", "enable_fast_jump", HideoutEnableFastJump)                                   \
    OWN("hideout", "disable_fast_jump", HideoutDisableFastJump)                                 \
    OWN("hideout", "disable_action_jump", HideoutDisableActionJump)                             \
    OWN("hideout", "enable_somersault", HideoutEnableSomersault)                                \
    OWN("hideout", "disable_somersault", HideoutDisableSomersault)                              \
    /* interaction places */                                                                    \
    OWN("action", "attach", ActionAttach)                                                       \
    OWN("action", "attach_itrc", ActionAttachItrc)                                              \
    OWN("line_hld", "inside_margin", LineHldInsideMargin)                                       \
    OWN("line_hld", "outside_margin", LineHldOutsideMargin)                                                       \
    OWN("action", "update_status", ActionUpdateStatus)                                          \
    OWN("action", "scale_rooted_transform", ActionScaleRootedTransform)                         \
    /* floor cover */                                                                           \
    OWN("floor_hideout", "turn_left", FloorHideoutTurnLeft)                                     \
    OWN("floor_hideout", "turn_right", FloorHideoutTurnRight)                                   \
    OWN("floor_hideout", "change", FloorHideoutChange)                                          \
    OWN("floor_hideout", "exit", FloorHideoutExit)                                              \
    OWN("floor_hideout", "jump_over_roadblock", FloorHideoutJumpOverRoadblock)                  \
    OWN("floor_hideout", "look", FloorHideoutLook)                                              \
    OWN("floor_hideout", "set_itrc", FloorHideoutSetItrc)                                       \
    /* the others; "play_anim" has no group */                                                  \
    OWN("", "play_anim", PlayAnim)                                                              \
    OWN("", "orient_up", OrientUp)                                                              \
    OWN("gravity", "normal", GravityNormal)                                                     \
    OWN("gravity", "high", GravityHigh)                                                         \
    OWN("phys", "apply_speed", PhysApplySpeed)                                                  \
    OWN("phys", "apply_ang_speed", PhysApplyAngSpeed)                                           \
    OWN("phys", "apply_accel", PhysApplyAccel)                                                  \
    OWN("phys", "set_speed", PhysSetSpeed)                                                      \
    OWN("", "action", Action)                                                                   \
    OWN("play_anim", "set_play_rate", PlayAnimSetPlayRate)                                      \
    OWN("set_owner", "set_owner_ent", SetOwnerSetOwnerEnt)                                      \
    OWN("set_owner", "set_owner_ssl", SetOwnerSetOwnerSsl)                                      \
    OWN("bfsm", "get_ho_enter_param", BfsmGetHoEnterParam)                                      \
    OWN("bfsm", "get_ho_info", BfsmGetHoInfo)                                                   \
    OWN("bfsm", "set_pos_dir", BfsmSetPosDir)                                                   \
    OWN("bfsm", "revitalize_body", BfsmRevitalizeBody)                                          \
    OWN("bfsm", "get_cur_lin_speed", BfsmGetCurLinSpeed)                                        \
    OWN("bfsm", "dbg_get_info_sys", BfsmDbgGetInfoSys)                                          \
    OWN("bfsm", "disable_hits", BfsmDisableHits)                                                \
    OWN("bfsm", "enable_cdt", BfsmEnableCdt)                                                    \
    OWN("bfsm", "switch_cdt_to_phys", BfsmSwitchCdtToPhys)                                      \
    OWN("bfsm", "get_cur_aiming", BfsmGetCurAiming)                                             \
    OWN("bfsm", "set_body", BfsmSetBody)                                                        \
    OWN("bfsm", "handle_af", BfsmHandleAf)                                                      \
    OWN("bfsm", "handle_anim_event", BfsmHandleAnimEvent)                                       \
    OWN("aiming", "set", AimingSet)                                                             \
    OWN("bfsm", "radial_hld_dir_in", BfsmRadialHldDirIn)                                        \
    OWN("bfsm", "radial_hld_dir_out", BfsmRadialHldDirOut)                                      \
    OWN("bfsm", "keep_grp_action_clamped_on", BfsmKeepGrpActionClampedOn)                      \
    OWN("bfsm", "keep_grp_action_clamped_off", BfsmKeepGrpActionClampedOff)                    \
    OWN("qte_turret", "send_wpn_changed", QteTurretSendWpnChanged)                              \
    OWN("lipsync", "stop", LipsyncStop)                                                         \
    OWN("lipsync", "start", LipsyncStart)                                                       \
    OWN("lipsync", "release", LipsyncRelease)                                                   \
    OWN("anim_manual", "set_on", AnimManualSetOn)                                               \
    OWN("anim_manual", "set_off", AnimManualSetOff)                                             \
    OWN("anim_multiseq", "update", AnimMultiseqUpdate)                                          \
    OWN("aiming", "set_fixed", AimingSetFixed)                                                  \
    /* the state-machine run time's, as body states use them */                                 \
    SHARED("fsm", "reset", fsmGetResetEventId)                                                  \
    SHARED("fsm", "reset_multi", fsmGetResetMultiEventId)                                       \
    SHARED("fsm", "attach_sub_fsm", fsmGetAttachSubFsmEventId)                                  \
    SHARED("smt", "cmd_detach", smtGetCmdDetachEventId)                                         \
    SHARED("smt", "cmd_detach_term", smtGetCmdDetachTermEventId)                                \
    SHARED("smt", "cmd_update_place_hld", smtGetCmdUpdatePlaceHldEventId)                       \
    SHARED("timer", "restart", fsmGetTimerRestartEventId)                                       \
    SHARED("anim_manual", "set_fraction", fsmGetAnimSetFractionEventId)                         \
    SHARED("sync", "change_activate", fsmGetChangeActivateEventId)                              \
    SHARED("sync", "change_apply", fsmGetChangeApplyEventId)                                    \
    SHARED("sync", "update", fsmGetSyncUpdateEventId)                                           \
    SHARED("sync", "client_start", fsmGetClientStartEventId)                                    \
    SHARED("sync", "client_stop", fsmGetClientStopEventId)
// clang-format on

#define BSM_DECLARE_EVENT_ID(group, event, Name) const fsmKEPT_EVENT_ID& bsmGet##Name##EventId();
// Makes the SHARED rows vanish from this expansion, since their getters come from the engine/fsm
// headers included above. In such a row the third argument is the getter's whole name, such as
// fsmGetResetEventId, while in an OWN row it is only the middle part of a name; a row moved from
// one kind to the other needs that argument changed too.
#define BSM_SKIP_EVENT_ID(group, event, getter)
// Declares one getter for each OWN row: OWN("move", "set", MoveSet) becomes
// bsmGetMoveSetEventId(), whose id is "move__set". The third argument must be a valid part of an
// identifier and unique in the list, because a repeated one would define the same function twice
// in the source file. The order of the rows has no effect on the ids. The list is one spliced
// macro line, so a row needs its trailing backslash unless it is the last, and a comment between
// rows must be of the block kind, as a line comment would swallow the rows after it.
BSM_EVENT_IDS(BSM_DECLARE_EVENT_ID, BSM_SKIP_EVENT_ID)
#undef BSM_DECLARE_EVENT_ID
#undef BSM_SKIP_EVENT_ID
