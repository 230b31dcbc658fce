// The state kind "aim_mng": the character's aiming mode and look-at target.
//
// Aim modes: 0 none, 1 full, 2 blind, 3 minizoom; the mode is kept in the
// body record (bfsmSTATE_BLOCK::aimMode) for the other states. Look
// channels: 0 none, 1 "HEAD", 2 "HEAD_STEP", 3 "TORSO", 4 "FULL".
//
// Events: "aiming__none", "aiming__full", "aiming__blind",
// "aiming__minizoom" set the mode and copy the point they carry (an m3dV,
// or none) into the body's aim target; "aiming__none" also raises
// "aiming__none_internal" unless special aiming is held. The held switches
// "aiming__special_on" / "_off" and "aiming__blind_on" / "_off" raise the
// mode events; "aiming__minizoom_off" returns to the held mode, or to none
// from minizoom. "aiming__look_at" (a bfsmLOOK_AT_EVENT) sets the channel,
// the target and the body's look-at-held mark; a channel name it does not
// know changes nothing. "aiming__off_look_at" clears them; "fsm__reset_multi"
// returns to the values of activation.
//
// Each update raises the property named after the mode ("none", "full",
// "blind", "minizoom"), writes the look channel and targets into the body
// (only while not aiming), and keeps the minizoom mark (control flags
// 0x10).
//
// Synchronisation: a change record {mode} on each change while this
// machine owns the state's synchronisation; an update record {the aim
// target relative to the instance, at most 100 long, a packed vector}.
// A client ("sync__client_start") smooths towards the received offset:
// the remote rotation turns the offset's direction over the time between
// two updates (clamped to 0.01..0.3 s), a turn limit of 3000 degrees a
// second catches up, and the length approaches the received one by at
// most 550 a second.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/body/bsm_state_base.h"
#include "engine/fsm/fsm_sync.h"
#include "engine/m3d/m3d_quat.h"

namespace ds {
class BIT_STREAM;
}

enum : int32_t {
    bfsmAIM_NONE = 0,
    bfsmAIM_FULL = 1,
    bfsmAIM_BLIND = 2,
    bfsmAIM_MINIZOOM = 3,
};

enum : int32_t {
    bfsmLOOK_NONE = 0,
    bfsmLOOK_HEAD = 1,
    bfsmLOOK_HEAD_STEP = 2,
    bfsmLOOK_TORSO = 3,
    bfsmLOOK_FULL = 4,
};

// The longest aim offset the update record carries.
inline constexpr float bfsmAIM_OFFSET_MAX = 100.0f;

// The data of "aiming__look_at". The state marks it handled.
struct bfsmLOOK_AT_EVENT {
    dsSTRID channel;
    m3dV target{0.0f, 0.0f, 0.0f};
    bool hold = false;
    bool handled = false;
};

// The aim status query (fsmSTATE::Ask).
struct bfsmAIM_STATUS {
    int32_t aimMode = bfsmAIM_NONE;
    bool lookHeadOrTorso = false;
    bool lookHeadStep = false;
    m3dV lookTarget{0.0f, 0.0f, 0.0f};
};

class bfsmAIM_CHANGE_REC : public fsmSYNC_RECORD {
public:
    // The mode ranged over 0..3.
    void Write(ds::BIT_STREAM& stream) const override;
    // False for a mode outside the four.
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    int32_t mode = bfsmAIM_NONE;
};

class bfsmAIM_SYNC_REC : public fsmSYNC_RECORD {
public:
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    m3dV offset{0.0f, 0.0f, 0.0f};
};

// The network aim rotation: the turn from the previous offset direction
// to the received one, spread over the time between the two updates.
struct bfsmNET_AIM_ROTATION {
    m3dQUAT turn;             // the whole turn
    float rate = 0.0f;        // of the whole turn, per second
    float remaining = 0.0f;   // of the whole turn still to go (0..1)

    void Reset()
    {
        turn.SetIdentity();
        rate = 0.0f;
        remaining = 0.0f;
    }
    // The part of the turn for `step` seconds, taken off what remains.
    m3dQUAT Advance(float step);
};

class bfsmAIM_MNG_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class bfsmAIM_MNG : public bfsmBODY_STATE {
public:
    bfsmAIM_MNG() { m_rotation.Reset(); }

    // Stores a new mode and, while this machine owns the synchronisation,
    // raises its change; nothing for the current mode.
    void SetAimMode(int32_t mode);
    int32_t GetAimMode() const { return m_mode; }
    int32_t GetLookChannel() const { return m_channel; }
    const m3dV& GetLookTarget() const { return m_target; }
    bool IsSpecialHeld() const { return m_special; }
    bool IsBlindHeld() const { return m_blind; }
    bool IsFollowingRemote() const { return m_remote; }
    const bfsmNET_AIM_ROTATION& GetNetRotation() const { return m_rotation; }
    // The time between the last two remote updates, as used (0.01..0.3 s).
    float GetLastUpdateInterval() const { return m_lastInterval; }

    void Update(float dt) override;
    void Enter() override;
    void Exit() override;
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override;
    std::unique_ptr<fsmSYNC_RECORD> CreateUpdateRecord() override;

    // The handlers.
    void OnNone(m3dV* point);
    void OnFull(m3dV* point);
    void OnBlind(m3dV* point);
    void OnMinizoom(m3dV* point);
    void OnMinizoomOff();
    void OnSpecialOn();
    void OnSpecialOff();
    void OnBlindOn();
    void OnBlindOff();
    void OnSpecialOffInternal();
    void OnLookAt(bfsmLOOK_AT_EVENT* event);
    void OnOffLookAt();
    void OnResetMulti();
    void OnChangeApply(fsmSYNC_RECORD* record);
    void OnSyncUpdate(fsmSYNC_RECORD* record);
    void OnClientStart();
    void OnClientStop();
    bool OnStatus(bfsmAIM_STATUS* status);
    bool OnCollectUpdate(fsmUPDATE_COLLECTION* collection);

private:
    void CopyPoint(const m3dV* point);
    void Reset();
    void FollowRemote(float dt);

    int32_t m_mode = bfsmAIM_NONE;
    int32_t m_channel = bfsmLOOK_NONE;
    m3dV m_target{0.0f, 0.0f, 0.0f};
    bool m_special = false;
    bool m_blind = false;
    bool m_remote = false;
    // The state's clock (seconds of updates), the time of remote updates.
    double m_clock = 0.0;
    float m_lastInterval = 0.0f;
    bfsmNET_AIM_ROTATION m_rotation;
};

// Enters the kind "aim_mng" in a registry.
void bfsmAddAimMngKind(fsmSTATE_FACTORY& registry);
