// The floor cover translator "floor_ho_translator" (bfsmHO_TRANSLATOR_STATE):
// while the character is in floor cover it turns chosen events into the
// cover's own forms and raises them on the machine, and keeps the cover's
// orientation properties raised every frame. It plays nothing.
//
// The current cover: the mover's interaction when it is valid; else, with
// "useSharedItrc", the body's shared one when that is valid; else the
// mover's as it is. Without a valid cover nothing is translated (the
// generic handlers still run).
//
// An event of "translateList" (which always holds "hideout__enter",
// "hideout__enter_stand" and "hideout__enter_back") refreshes the cover
// (minizoom for "aiming__minizoom") and raises, in this order:
// - the situation form: EVENT_stay_left[_inner], EVENT_stay_right[_inner],
//   EVENT_sit_left or EVENT_sit_right (high cover: stay; low: sit);
// - with a parent, the facing form: EVENT_stay_forward / EVENT_sit_forward
//   when the look is more than 90 degrees from the cover's direction, else
//   the _backward one;
// - at the left end, EVENT_stay_left_angle / EVENT_sit_left_angle when the
//   model's forward is at least 80 and below 160 degrees from the cover's
//   direction about its axis;
// - on high cover, outside an inner corner and not facing,
//   EVENT_stay_left_backward or EVENT_stay_right_backward.
// Another event whose text begins with a text of "translateWildCardList"
// is raised as "ho_sit_" + EVENT. The data goes with every form. Events
// that reach the state while it raises its forms are not translated.
//
// Each update (with a parent and a valid cover) raises `left_orient` or
// `right_orient`, `ho_inner` in a high inner corner, and `aim_ho_front`
// when the look is more than 130 degrees from the cover's direction, else
// `aim_ho_back`. "eventOnEnter" is translated on entry.
//
// The floor cover state "floor_ho" (bfsmFLOOR_HO_STATE, over the type "base":
// its keys, events and duties, but no base checks in Poll): the character
// behind floor cover, low (it sits) or high (it stands), at the cover's
// left or right side, staying or moving along it; taking a cover wakes the
// physics bodies of its object. Entry takes the body's shared cover (a network client takes it and drops it)
// and clears the floor's twist (the copy a roll reads too);
// "hideout__enter" (data: hoHANDLE_LIST) takes the list's first user's cover
// (bfsmFirstCover: valid while its user is held; a holder holding it
// carries the character there). It plays the situation's table
// ("stay_left", "stay_right", "sit_left", "sit_right"; the groups are actions, the keys holdings, "HOLSTER" read as
// "HOLSTER_STEALTH" or "HOLSTER_WOUNDED" while the body is so): "turn" when
// it changed side, "move" while moving, else "idle" or, aiming, "bl_shoot".
// "move__move" (data: the point) moves it to the left when the point is to
// the left of the facing, else to the right; "move__move_left",
// "move__move_right", "move__stay", the turns and "floor_hideout__look"
// as their names say. "hideout__change", "hideout__change_side" and
// "hideout__change_along" jump or roll to another cover: the group by kind
// and distance ("change_short" below 2.6, "_middle" below 3.4, "_long"
// beyond; the shoot forms while the state above asks to aim), with the
// auxiliary group ("change_aux_animation", "..._roll" for a sequence
// named with "ROLL"), played as "action", then "action__attach" (or
// "action__attach_itrc" round a corner) for the target. "hideout__leave"
// plays "exit" or "exit_forw" (look more than 80 degrees off the facing)
// and leaves the cover (the cover is stopped: a cover user leaves it);
// without an exit sequence it hands "hideout__leave" on once. On low cover "floor_hideout__jump_over_roadblock"
// and "hideout__jump_short" raise the side's jump-short event. A hit names
// its reaction by the situation ("stay_left" ... "sit_right"). Each change
// of mode, side or height goes to the other machines (bfsmFLOOR_HO_SYNC).
// Each update raises `loco_stay` while staying and `left_orient` or
// `right_orient`. The aim: the state above answers hoAIM_REQUEST_MSG (1
// aim, 2 cancel, 4 grenade); an aim holds the aimed look for "timeAiming"
// (0.8 s with "ASSAULT_RIFLE_2"; not for an AI brain or a rocket
// launcher), in which it plays "bl_idle" ("bl_idle_left" for the
// alternative idle of others at a high cover's left, one time in two),
// aiming "bl_shoot" ("bl_shoot_left"), "bl_grenade_throwing" for a throw.
// A local player turns to aim through the 360-degree sequences
// "HO_SIT_360_BL" / "HO_STAY_360_BL" (mode-3 requests at the aim angle):
// off aim a standing one goes back to +-80 degrees at 280 a second; aiming
// the angle follows the look (standing: eased, at most 650 degrees a
// second), pushed out to the edge at an inner corner, kept over the cover
// when the edge beside it is open, turning the side when the aim passes
// 80 degrees or its edge is closed (the shooting pose waits while the
// angle is more than 5 degrees off); `disable_wpn_shoot` while a standing
// player aims into a closed edge. A cover that wants the character's
// placement gets its world matrix each update.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/body/bsm_base_state.h"
#include "engine/body/bsm_variant_table.h"
#include "engine/fsm/fsm_rand_value.h"
#include "engine/fsm/fsm_sync.h"

struct bfsmHIT_RECORD;
struct hoHANDLE_LIST;

class hoINTERACTION;

class bfsmHO_TRANSLATOR_DESC : public bfsmBODY_STATE_DESC {
public:
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);
    bool Translates(dsSTRID event) const;

    std::vector<dsSTRID> translateList;   // sorted by the id's value
    std::vector<std::string> translateWildCardList;
    dsSTRID eventOnEnter;
    bool useSharedItrc = false;
};

class bfsmHO_TRANSLATOR_STATE : public bfsmBODY_STATE {
public:
    bfsmHO_TRANSLATOR_STATE() { UseEventHook(); }
    void Update(float dt) override;
    void Enter() override;

    bool IsStay() const { return m_stay; }
    bool IsLeft() const { return m_left; }
    bool IsInner() const { return m_inner; }

protected:
    // The body state's handlers, then the event translated (not those it
    // raises itself).
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override;

private:
    const bfsmHO_TRANSLATOR_DESC* Desc() const { return static_cast<const bfsmHO_TRANSLATOR_DESC*>(GetDescription()); }
    hoINTERACTION* CurrentCover() const;
    // Refreshes the current cover and takes its orientation; false when
    // there is no valid cover.
    bool RefreshCover(bool minizoom);
    void Translate(dsSTRID eventId, void* data);
    void Raise(const char* event, const char* suffix, void* data);

    bool m_stay = false;
    bool m_left = false;
    bool m_inner = false;
    bool m_translating = false;
};

void bfsmAddHoTranslatorKind(fsmSTATE_FACTORY& registry);

// The first cover user of the list as a cover handle (valid while the user
// is held, hoUSER::IsHeld; held, it carries the character, hoUSER::Carry;
// started again, it first takes up the edge where the character stands,
// hoUSER::Rejoin; stopped, the user leaves); null for an empty list or
// none.
std::shared_ptr<hoINTERACTION> bfsmFirstCover(const hoHANDLE_LIST* list);

// The change record of "floor_ho": mode, side and height, one bit each.
class bfsmFLOOR_HO_SYNC : public fsmSYNC_RECORD {
public:
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    uint32_t mode = 0;
    uint32_t side = 0;
    uint32_t low = 0;
};

class bfsmFLOOR_HO_DESC : public bfsmBASE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    animVARIANT_TABLE stayLeft;
    animVARIANT_TABLE stayRight;
    animVARIANT_TABLE sitLeft;
    animVARIANT_TABLE sitRight;
    fsmRAND_VALUE timeAiming;
};

class bfsmFLOOR_HO_STATE : public bfsmBASE_STATE {
public:
    enum : int32_t { MODE_STAY = 0, MODE_MOVE = 1, SIDE_LEFT = 0, SIDE_RIGHT = 1 };

    void Enter() override;
    void Exit() override;
    void Update(float dt) override;
    // The cover reports nothing of its own and leaves the base checks
    // (placed, stuck, disaim) to the states around it.
    bool Poll() override { return false; }
    void BindAnimations(const objBODY_SET& set) override;
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override { return std::make_unique<bfsmFLOOR_HO_SYNC>(); }

    void Attach(const std::shared_ptr<hoINTERACTION>& cover);
    void SetMoving(int32_t side);
    void Turn(int32_t side);
    void Leave();
    // Jumps or rolls to the target: kind 0 along, 1 round the corner, 2 fast
    // along; false when there is nothing to play or no way to get there.
    bool ChangeCover(int32_t kind, const std::shared_ptr<hoINTERACTION>& target);
    // The situation's name: "stay_left" ... "sit_right".
    dsSTRID SituationName() const;
    // The holding key (with the "HOLSTER" forms).
    dsSTRID HoldingKey() const;

    void OnMove(m3dV* point);
    void OnMoveLeft() { SetMoving(SIDE_LEFT); }
    void OnMoveRight() { SetMoving(SIDE_RIGHT); }
    void OnStay();
    void OnConstrained();
    void OnEnterCover(hoHANDLE_LIST* list);
    void OnLeave() { Leave(); }
    void OnTurnLeft() { Turn(SIDE_LEFT); }
    void OnTurnRight() { Turn(SIDE_RIGHT); }
    void OnChange(hoHANDLE_LIST* list) { ChangeCover(0, bfsmFirstCover(list)); }
    void OnChangeSide(hoHANDLE_LIST* list) { ChangeCover(1, bfsmFirstCover(list)); }
    void OnChangeAlong(hoHANDLE_LIST* list) { ChangeCover(2, bfsmFirstCover(list)); }
    void OnJumpShort();
    void OnChangeApply(fsmSYNC_RECORD* record);
    void OnLook();
    void OnHit(bfsmHIT_RECORD* hit);
    void OnClientStart() { m_client = true; }
    void OnClientStop() { m_client = false; }

    int32_t GetMode() const { return m_mode; }
    int32_t GetSide() const { return m_side; }
    bool IsLow() const { return m_low; }
    const std::shared_ptr<hoINTERACTION>& GetCover() const { return m_cover; }
    float GetAimTimer() const { return m_aimTimer; }
    // The last group the state played ("" none).
    dsSTRID GetPlayedGroup() const { return m_playedGroup; }
    // The aim: the body's yaw from its cover pose (degrees), the side it
    // aims round, whether the aim is kept over the cover, whether the
    // shooting pose was held back this frame, the turn to aim under way,
    // the idle variant (0 none, 1 normal, 2 alternative) and the look
    // target kind of the frame (0 none, 2 aimed).
    float GetAimAngle() const { return m_aimAngle; }
    int32_t GetAimSide() const { return m_aimSide; }
    bool IsAimOverCover() const { return m_aimOver; }
    bool IsShootHeld() const { return m_shootHeld; }
    bool IsTurningToAim() const { return m_turningToAim; }
    int32_t GetIdleVariant() const { return m_idleVariant; }
    int32_t GetTargetKind() const { return m_targetKind; }
    // Whether the character is a local player, for a record without a
    // body (a tool's or a test's); with a body its owner decides.
    void SetLocalPlayer(bool on) { m_localPlayer = on ? 1 : 0; }

private:
    const bfsmFLOOR_HO_DESC* Desc() const { return static_cast<const bfsmFLOOR_HO_DESC*>(GetDescription()); }
    const animVARIANT_REFS& SituationTable() const;
    void ResetSituation();
    void SendRecord(bool resetTimer);
    // Plays the group of the situation table for the holding key (the
    // request's weight), unless it plays already.
    void PlayGroup(dsSTRID group, float weight = 1.0f);
    int32_t AskAim();
    bool LocalPlayer() const;
    // The aim of the frame (the aim request's answer); false when the
    // update ends with the full-turn pose.
    bool UpdateAim(const LOOK_FRAME& frame, int32_t aim, float dt);
    // Shows the full-turn sequence at the aim angle.
    void ShowFullTurn(const animSEQ_REF& sequence);
    void PlayPose(int32_t aim);

    int32_t m_mode = MODE_STAY;
    int32_t m_side = SIDE_LEFT;
    bool m_low = false;
    std::shared_ptr<hoINTERACTION> m_cover;
    float m_aimTimer = 0.0f;
    bool m_turnPending = false;
    float m_aimAngle = 0.0f;
    int32_t m_aimSide = SIDE_LEFT;
    int32_t m_idleVariant = 0;
    int32_t m_targetKind = 0;
    int32_t m_localPlayer = -1;   // -1: the body's owner decides
    bool m_aimOver = false;
    bool m_shootHeld = false;
    bool m_turningToAim = false;
    bool m_client = false;
    bool m_bound = false;
    dsSTRID m_playedGroup;
    const animVARIANT_REFS* m_playedTable = nullptr;
    animVARIANT_REFS m_stayLeft;
    animVARIANT_REFS m_stayRight;
    animVARIANT_REFS m_sitLeft;
    animVARIANT_REFS m_sitRight;
    // The 360-degree aim sequences of a local player, sitting and standing.
    animSEQ_REF m_sitFullTurn;
    animSEQ_REF m_standFullTurn;
};

void bfsmAddFloorHoKind(fsmSTATE_FACTORY& registry);
