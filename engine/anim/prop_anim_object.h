// The property class "anim" (under "prop_anim_mng", prop_anim_mng.h):
// simple animated objects. Besides the manager property's keys it reads
// "nameStartAnim" and the transition descriptions of "animTranGraph"
// (anm_tran_desc.h; its "inherit_parent" decides whether the parent's are
// kept).
//
// Each entity compiles the descriptions against its instance's sequences
// into a transition table of its own (one layer, no cache), which the
// default manager gets; descriptions naming sequences the instance lacks
// compile as far as they can and the object still animates. At init, after
// the manager was made: "isStartAnim" plays "nameStartAnim" (the first
// animation when the name is unknown) from 0, cycling with "isCycleAnim",
// on this machine alone; "isRootedAnim" marks every animation with root
// motion. Each frame (not while the instance's animation is paused by
// distance) the object's animation advances by play rate x phase
// factor x frame time, the phase factor then relaxing as f x 0.9 + 0.1
// (this is what advances a project or bank manager of an object without
// a body; a body's animation part advances its own);
// with "isRootedAnim" layer 0's root move of the frame (its translation
// scaled by the mean of the object's scales) moves the instance.
//
// Script: SetPlayRate(time = 1.0) keeps the rate in [0.000001, 2000000];
// GetAngleYaw() answers the forward axis's angle to world z in degrees
// (negative when it leans to +x); SetAngleYaw(degrees) turns the forward
// axis to (-sin a, 0, cos a), keeping the position. None is synchronised.
//
// Main thread only.
#pragma once

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_tran_desc.h"
#include "engine/anim/prop_anim_mng.h"

class objBODY_SET;
class objINSTANCE;

// One frame of an animated object: the set (null: none) advances by
// rate x phase factor x frame time; with rooted, layer 0's root move of the
// frame moves the instance. A set with an attached part (a character's
// body, which advances it) is left alone. Answers the phase factor relaxed
// towards 1.
float propAnimAdvanceFrame(objBODY_SET* set, objINSTANCE& instance, float rate, float phaseFactor, float frameTime,
                           bool rooted);

struct propANIM_SCRIPT_INDICES {
    int setPlayRate = -1;
    int getAngleYaw = -1;
    int setAngleYaw = -1;
};

inline constexpr float propANIM_MIN_RATE = 0.000001f;
inline constexpr float propANIM_MAX_RATE = 2000000.0f;

class propANIM_DESC : public propANIM_MNG_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;
    bool CompileScripts(const char* context) override;
    void OnCompiled() override;
    void OnReplaced(const dsCLASS_MASK& common) override;

    const dsSTRING& GetStartAnim() const { return m_nameStartAnim; }
    const animTRAN_DESC_LIST& GetTransitions() const { return m_transitions; }

    static dsCLASS_MASK s_classMask;

private:
    bool m_nativesBound = false;
    propANIM_SCRIPT_INDICES m_indices;
    dsSTRING m_nameStartAnim;
    animTRAN_DESC_LIST m_transitions;
};

class propANIM : public propANIM_MNG {
public:
    bool Init() override;
    void OnLevelEnd() override {}
    void Update() override;

    virtual void SetPlayRate(float rate);
    virtual float GetAngleYaw() const;
    virtual void SetAngleYaw(float degrees);

    // The entity's compiled transitions (empty before init or without
    // sequences).
    const animTRANSITION_SET& GetTransitionSet() const { return m_transitions; }

protected:
    const animTRANSITION_SET* BuildTransitionTable() override;

private:
    animTRANSITION_SET m_transitions;
};
