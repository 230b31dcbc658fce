// The weapon manager state "wpn_mng": the body's weapon actions over the
// action state (bsm_anim_states.h). Its kind (bfsmWPN_ACTION) is none,
// shooting, recharge, mini reload, melee, melee standing or grenade; none
// and shooting play the action's own sequence ("nameSeq"), the others the
// first animation of their "animation" table ("recharge", "mini_reload",
// "melee", "melee_stay", "grenade"; other keys are ignored) in the group of
// the body's current tool. While an action runs the state raises
// "body_shooting", "body_melee", "af_reloading", "body_reloading" and
// "body_reloading_end", and a grenade throw "body_show_grenade" in the frame
// its sequence reports an action frame (an event of kinds 0 to 25: the
// grenade comes into the hand); a finished action returns to none. An
// action other than none that plays a sequence writes "body: NAME plays its
// weapon action with SEQUENCE" to the diagnostics.
//
// Events: "wpn__start_shooting" (from none), "wpn__stop_shooting" and
// "wpn__end_shooting" (from shooting or grenade), "wpn__reload" (from none
// or shooting), "wpn__mini_reload" (any), "wpn__throw_grenade" (from none),
// "wpn__reload_skip" (in a recharge: its layer stopped), "wpn__melee",
// "wpn__melee_stay", "wpn__skip_recharge" (in a reload), "wpn__skip_melee"
// (in melee); "sync__change_apply" takes a received kind. The action
// state's "play_anim", "action" and "play_anim__set_play_rate" are not
// handled here.
//
// Leaving the state in an action remembers it in the body with the frame
// counter: a weapon manager entered in the same frame resumes a reload. With
// "isKeepShooting" the body keeps shooting into the next one.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_variant_table.h"

enum bfsmWPN_ACTION : int32_t {
    bfsmWPN_NONE = 0,
    bfsmWPN_SHOOTING = 1,
    bfsmWPN_RECHARGE = 2,
    bfsmWPN_MINI_RELOAD = 3,
    bfsmWPN_MELEE = 4,
    bfsmWPN_MELEE_STAY = 5,
    bfsmWPN_GRENADE = 6,
    bfsmWPN_ACTION_MAX = 6,
};

// The change record: the kind in 3 bits; 7 is dropped (Read answers false).
class bfsmWPN_MNG_CHANGE_REC : public fsmSYNC_RECORD {
public:
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    int32_t kind = bfsmWPN_NONE;
};

class bfsmWPN_MNG_DESC : public bfsmACTION_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    struct TABLE {
        int32_t kind = bfsmWPN_NONE;
        animVARIANT_TABLE table;
    };
    std::vector<TABLE> tables;
    bool isKeepShooting = false;
};

class bfsmWPN_MNG : public bfsmACTION_STATE {
public:
    // False (nothing done) for the current kind or one outside 0 to 6.
    bool SetWeaponAction(int32_t kind, bool send);
    int32_t GetWeaponAction() const { return m_kind; }
    // 0 none, 1 shooting, 2 reload (recharge, mini reload), 3 melee, 4 grenade.
    int32_t GetWeaponActionClass() const;
    bool IsKeepShootingPending() const { return m_keepShootingPending; }

    void Update(float dt) override;
    void PostUpdate() override;
    void Enter() override;
    void Exit() override;
    bool IsFinished() override;
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override;
    void BindAnimations(const objBODY_SET& set) override;

    void OnStartShooting();
    void OnStopShooting();
    void OnReload();
    void OnMiniReload();
    void OnThrowGrenade();
    void OnReloadSkip();
    void OnMelee();
    void OnMeleeStay();
    void OnSkipRecharge();
    void OnSkipMelee();
    void OnWeaponChangeApply(fsmSYNC_RECORD* record);

private:
    const bfsmWPN_MNG_DESC* WpnDesc() const { return static_cast<const bfsmWPN_MNG_DESC*>(GetDescription()); }
    // Plays the kind's animation (see the top).
    void PlayKind();

    struct TABLE {
        int32_t kind = bfsmWPN_NONE;
        animVARIANT_REFS refs;
    };
    int32_t m_kind = bfsmWPN_NONE;
    bool m_keepShootingPending = false;
    bool m_tablesBound = false;
    std::vector<TABLE> m_tables;
};

void bfsmAddWpnMngKind(fsmSTATE_FACTORY& registry);
