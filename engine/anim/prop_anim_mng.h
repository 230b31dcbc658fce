// The property class "prop_anim_mng" (under "prop_syncable"): an entity's
// script face of its instance's animation manager, the instance's
// animation set (anm_body_set.h).
//
// Class keys: "animMng" { type, nameFile (kept in lower case), curClass,
// nameDictSkel } picks the manager (anm_create_manager.h); "LayerList"
// merges layer descriptions into the inherited list by name (appended when
// new; "remove" true removes the inherited one, keeping the order of the
// rest; else it is replaced in place); the flags "isStartAnim",
// "isCycleAnim", "isRootedAnim", "isSyncAnim" (default true),
// "isSyncAnimPhase" and "isDynamicConstraint". A derived class starts from
// a copy of its parent's description.
//
// At init the property makes the manager when the instance has none yet,
// attaches it and builds its layers (the entity's instance is bound only
// after the property was created). Requests: StartAnim, StopAnim,
// PauseAnim and ResumeAnim resolve the name with the manager's find by
// name (an unknown name does nothing) and, with "isSyncAnim" and a
// "prop_syncable_entity" on the owner, travel through the sync interface
// (prop_anim_sync.h), whose delivery to this machine plays them; otherwise
// they run at once. The fraction functions are never sent. The property
// does not advance the manager: the class "anim" (prop_anim_object.h) does
// for the objects it animates, a character's body through its animation
// part.
//
// After each frame's update (not while the instance's animation is paused
// by distance) the property reports the manager's events to
// the owner's script: begin (27) as OnAnimBegin, end (30) as OnAnimEnd,
// any other kind k as OnActionFrame with frame k + 1, each named event as
// OnAnimEvent; the event variable "SyncContext" reads "local" inside the
// calls and is unset afterwards on every way out. With
// "isDynamicConstraint" an advance event of layer 0's animation announces
// the entity to the character collision's dynamic-constraint hook.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/anim/anm_body_part.h"
#include "engine/anim/anm_create_manager.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/mpactor/prop_syncable.h"

class objBODY_SET;
class propANIM_PHASE_SYNC;
struct animTRANSITION_SET;
class sslOBJ_REF;

// Flags of the class description.
inline constexpr uint8_t propANIM_START = 0x01;
inline constexpr uint8_t propANIM_CYCLE = 0x02;
inline constexpr uint8_t propANIM_ROOTED = 0x04;
inline constexpr uint8_t propANIM_SYNC = 0x08;
inline constexpr uint8_t propANIM_SYNC_PHASE = 0x10;
inline constexpr uint8_t propANIM_DYN_CONSTRAINT = 0x40;

// What GetAnim answers with nothing on layer 0.
inline constexpr const char* propANIM_UNDEF = "~UNDEF~";

// The member indices of the class's script interface (-1: not bound).
struct propANIM_MNG_SCRIPT_INDICES {
    int getCurAnimFraction = -1;
    int setCurAnimFraction = -1;
    int startAnim = -1;
    int stopAnim = -1;
    int getAnim = -1;
    int pauseAnim = -1;
    int resumeAnim = -1;
    int onActionFrame = -1;
    int onAnimBegin = -1;
    int onAnimEnd = -1;
    int onAnimEvent = -1;
};

class propANIM_MNG_DESC : public propSYNCABLE_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;
    // The texts, then (once per class) the natives and events.
    bool CompileScripts(const char* context) override;
    void OnCompiled() override;
    void OnReplaced(const dsCLASS_MASK& common) override;

    void ReadMngConfig(const psSECTION& section);
    void ReadLayerList(const psSECTION& section);

    const propANIM_MNG_SCRIPT_INDICES& GetScriptIndices() const { return m_indices; }
    const animMNG_CONFIG& GetConfig() const { return m_config; }
    const animLAYER_DESC_LIST& GetLayers() const { return m_layers; }
    uint8_t GetAnimFlags() const { return m_animFlags; }
    bool HasFlag(uint8_t flag) const { return (m_animFlags & flag) != 0; }

    static dsCLASS_MASK s_classMask;

private:
    bool m_nativesBound = false;
    propANIM_MNG_SCRIPT_INDICES m_indices;
    animMNG_CONFIG m_config;
    animLAYER_DESC_LIST m_layers;
    uint8_t m_animFlags = propANIM_SYNC;
};

class propANIM_MNG : public propSYNCABLE {
public:
    propANIM_MNG();
    ~propANIM_MNG() override;

    // Makes the manager (see above) and, with "isSyncAnimPhase", the
    // phase-sync node. True.
    bool Init() override;
    void PostUpdate() override { DispatchEvents(); }
    void Term() override;

    virtual void StartAnim(const char* name, float time, const char* playback);
    virtual void StopAnim(const char* name);
    // "~UNDEF~" with nothing on layer 0.
    virtual dsSTRING GetAnim() const;
    virtual void PauseAnim(const char* name);
    virtual void ResumeAnim(const char* name, const char* playback);
    // Layer 0's time as a fraction of its animation's span; 0 with none.
    virtual float GetCurAnimFraction() const;
    // Puts layer 0's animation (its default one, played manual, when none)
    // at the fraction of its span, clamped to [0, 1].
    virtual void SetCurAnimFraction(float fraction);

    // The local effects, which the sync interface's messages call too.
    void PlayLocal(const objBODY_KEY& handle, float time, int32_t playback);
    void StopLocal(int32_t index);
    void PauseLocal(const objBODY_KEY& handle);
    void ResumeLocal(const objBODY_KEY& handle, int32_t playback);

    void DispatchEvents();

    // The owner's animation manager; null without one.
    objBODY_SET* GetManager() const;
    const propANIM_MNG_DESC* GetAnimDesc() const;
    float GetPhaseFactor() const { return m_phaseFactor; }
    void SetPhaseFactor(float factor) { m_phaseFactor = factor; }
    float GetPlayRate() const { return m_playRate; }
    void SetPlayRateValue(float rate) { m_playRate = rate; }
    propANIM_PHASE_SYNC* GetPhaseSync() const { return m_phaseSync; }

protected:
    // The transition table the default manager gets, built for the entity
    // (it must live as long as the property); none here.
    virtual const animTRANSITION_SET* BuildTransitionTable() { return nullptr; }

private:
    // Whether requests travel through the sync interface.
    bool IsSynchronised() const;
    // Sends message index with the record's fields; false when not sent.
    bool Send(int32_t index, int32_t animIndex, float time, int32_t playback);
    // Detaches and deletes the set Init made, if its instance still holds it.
    void ReleaseSet();

    float m_phaseFactor = 1.0f;
    float m_playRate = 1.0f;
    propANIM_PHASE_SYNC* m_phaseSync = nullptr;
    uint32_t m_setId = 0;   // the set Init made (objBODY_SET::GetId); 0 when none
};

// The property behind a script object: depth-first in the tree of the
// object's native (an actor's property tree when entityTree, else the
// property's own), the first property of the mask; null when none.
propBASE* propFindAnimOfScriptObject(const sslOBJ_REF& object, bool entityTree, const dsCLASS_MASK& mask);

// Registers "prop_anim_mng" under "prop_syncable" and "anim" under it with
// their class masks. True; nothing when the registry or "prop_syncable" is
// missing, or the classes are there already.
bool propRegisterAnimClasses();
