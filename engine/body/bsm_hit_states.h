// The hit reaction states over the action state (bsm_anim_states.h): "hit"
// (bfsmHIT_STATE, a living character's reaction), the flame class
// (bfsmFLAME_HIT_STATE: fire and moving reactions, the leave-goal and late
// marks), "floor_death" (bfsmFLOOR_DEATH_STATE: a dying reaction that
// leaves the machine's goal) and "floor_wounding" (bfsmFLOOR_WOUNDING_STATE).
// One description class: the action keys, then "animation" and
// "animation_holster" (variant tables: reactions by group and key, the
// second while the tool is "HOLSTER"), "timeSparse" (hits ignored for that
// long after a reaction; a number or a range) and "isChannelAnim" (a part's
// reaction under the tool's group, else in any group).
//
// "hit__wounding" and "hit__death" carry a bfsmHIT_RECORD (bsm_commands.h):
// the hit's strengths are its type list ("front", "back", "left", "right",
// "high", "fall", "phys", "expl", "big", "crawling", "low", "low_spec"),
// its reaction kind an explicit group; a state that plays a reaction marks
// it handled. "hit__play" (bfsmHIT_PLAY) names a reaction by group and key.
// The action state's "play_anim" and "action" are not handled.
//
// While a reaction plays the state raises its flags ("strong_hit" for a
// strong hit), "uncontrolled" (the body faces the facing stored at the
// hit, turned at most 120 degrees towards a "fall", "high", "crawling" or
// "expl" hit's direction), "hit_expl" for a local player's explosion,
// "hit_stand_up" once the reaction on the main layer has played more than
// a fifth of its length, and marks the body's next locomotion update
// forced. A reaction that starts writes "body: NAME reacts to a hit with
// SEQUENCE" to the diagnostics.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_variant_table.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_rand_value.h"

// "hit__play": a reaction named by group and key.
struct bfsmHIT_PLAY {
    dsSTRID group;
    dsSTRID key;
};

// What a reaction is chosen by: the hit part (the key, "chest" without
// one), whether the character moves, the explicit group, whether the hit
// is strong, and the type list.
struct bfsmHIT_KEY {
    dsSTRID part;
    bool moving = false;
    dsSTRID group;
    bool strong = false;
    const bfsmHIT_RECORD* record = nullptr;

    bool Has(const char* type) const;
};

class bfsmHIT_DESC : public bfsmACTION_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    animVARIANT_TABLE animation;
    animVARIANT_TABLE animationHolster;
    fsmRAND_VALUE timeSparse;
    bool isChannelAnim = false;
};

class bfsmHIT_STATE : public bfsmACTION_STATE {
public:
    void Update(float dt) override;
    void Enter() override;
    void BindAnimations(const objBODY_SET& set) override;

    // The reaction to a hit (see the top); nothing for null.
    virtual void React(bfsmHIT_RECORD* record);
    // The reaction animation for the key; none (and NotPlayed) without one.
    virtual animSEQ_REF Choose(const bfsmHIT_KEY& key);
    // A hit that got no reaction.
    virtual void NotPlayed() {}

    void OnHit(bfsmHIT_RECORD* record) { React(record); }
    void OnHitPlay(bfsmHIT_PLAY* play);

    float GetSparseTimer() const { return m_sparseTimer; }
    bool IsExplosion() const { return m_explosion; }
    const m3dV& GetStoredFacing() const { return m_facing; }

protected:
    const bfsmHIT_DESC* HitDesc() const { return static_cast<const bfsmHIT_DESC*>(GetDescription()); }
    // The table of the current tool ("animation_holster" with "HOLSTER").
    const animVARIANT_REFS& Table() const;
    // One of the list at random; none for an empty one.
    static animSEQ_REF PickOne(const dsVECTOR<animSEQ_REF>& list);
    // The "hit" choice: by the type list (see the top).
    animSEQ_REF ChooseHit(const bfsmHIT_KEY& key);
    // The part's reaction: under the tool's group with isChannelAnim, else
    // in any group.
    animSEQ_REF ChooseByPart(const bfsmHIT_KEY& key) const;
    // Plays a reaction (play flags 5, synchronised) at a rate from 0.75 to
    // 1.25, with the table's follow-up as candidates.
    void PlayReaction(const animSEQ_REF& sequence);
    // An enumeration value of the character's current animation: its
    // position among the type's `count` values (from 1), 0 when unset.
    int32_t CurrentEnum(const int32_t* values, int32_t count) const;

    // Set by the flame class; the strong mark of every later key.
    bool m_late = false;

private:
    float m_sparseTimer = 0.0f;
    bool m_explosion = false;
    bool m_strongFlag = false;
    m3dV m_facing{0.0f, 0.0f, 1.0f};
    bool m_tablesBound = false;
    animVARIANT_REFS m_animation;
    animVARIANT_REFS m_holster;
};

// The flame reactions: "fire" for a flame group, "move" for a moving high
// hit (seven times in ten), else the "hit" choice. On entering, the
// leave-goal mark when the current animation on the main layer does not
// play death or its time lies strictly between its markers 9 and 10 (the
// times of its events 9 and 10, counted from 0; 0 for an event it lacks),
// and the late mark when marker 10 is above 1e-6 and the time has reached
// it.
class bfsmFLAME_HIT_STATE : public bfsmHIT_STATE {
public:
    void Enter() override;
    animSEQ_REF Choose(const bfsmHIT_KEY& key) override;
    bool LeavesGoal() const { return m_leaveGoal; }
    bool IsLate() const { return m_late; }

protected:
    animSEQ_REF ChooseFlame(const bfsmHIT_KEY& key);
    bool m_leaveGoal = false;
};

class bfsmFLOOR_DEATH_STATE : public bfsmFLAME_HIT_STATE {
public:
    void Update(float dt) override;
    void Enter() override;
    bool IsFinished() override;
    // "fsm__pop_goal_stack" to the machine while the leave-goal mark is set.
    bool Poll() override;
    void React(bfsmHIT_RECORD* record) override;
    animSEQ_REF Choose(const bfsmHIT_KEY& key) override;
    void NotPlayed() override;
    bool IsDeadEnd() const { return m_deadEnd; }

private:
    float m_dyingTimer = 1.6f;
    bool m_deadEnd = false;
};

class bfsmFLOOR_WOUNDING_STATE : public bfsmFLAME_HIT_STATE {
public:
    animSEQ_REF Choose(const bfsmHIT_KEY& key) override;
};

void bfsmAddHitKind(fsmSTATE_FACTORY& registry);
void bfsmAddFloorDeathKind(fsmSTATE_FACTORY& registry);
void bfsmAddFloorWoundingKind(fsmSTATE_FACTORY& registry);
