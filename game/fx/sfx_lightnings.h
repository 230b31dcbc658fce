// The lightning entity "sfx_lightnings" (under "entity"): crackles with
// bolt entities at targets around itself.
//
// Start (Init): the entity's own start, then it follows the object of the
// first gravity entry within 2 m (droGRAVITY::CollectBodiesInSphere);
// without one it does not start.
//
// Each frame (Update): the entity's update, then the search timer grows by
// the frame time; when it passes a threshold drawn from [1, 2) it restarts
// at 0 and finds targets: the gravity entries of objects within
// searchRadius (FindObjectTargets, at most 30) or, with "isRandom", 50
// points along random directions within 65 degrees of the local gravity
// (FindRandomTargets). SpawnBolt makes one bolt per candidate (an entity of
// class "sfxLightningEffect" with a template picked from
// "sfxLightningTpls"), none within 0.15 of an existing target and none past
// 51 bolts. A bolt is removed when its target object is gone, its target
// lies more than 8 m away, or the angle between the gravity and the target
// leaves the allowed range (random mode: above 90 degrees; object mode:
// below 60). UpdateBolt stretches each bolt from its start to its target;
// UpdateLight moves the effect "light" to the bolts' centre (the part
// "sfx_source_pt2") and sets its strength from the bolts' total length:
// 0.2 with none, 1 from 10 m on, rising at once and falling by 0.2 a
// second; half that in random mode.
//
// A bolt's end follows the part its target was found on (or its instance);
// each new bolt whose instance has an animation set starts its first
// animation at a random time of its cycle (droLightningRandomPhase).
//
// Class keys besides the entity's: "isRandom", "sfxLightningEffect",
// "sfxLightningTpls", and "searchRadius" (7) and "searchTimer" (the first
// timer value, 2,000,000 so the first update searches). A class with a
// searchRadius at or below 0 or a negative searchTimer is warned about on
// stderr when read; a bolt class that is not registered is warned about at
// start. Such an entity makes no bolt and ends as usual.
//
// With TVX_DEBUG_OUTPUT each bolt made at an object prints
// `sfx_lightnings: bolt to NAME` (NAME the target instance's name).
//
// Terminate: the effects go as the entity's do, and every bolt is queued
// for removal.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/ds_class_mask.h"

class m3dOBJECT;
class objINSTANCE;

inline constexpr const char* droSFX_LIGHTNINGS_CLASS = "sfx_lightnings";
// A bolt farther than this (8 m, squared) is removed.
inline constexpr float droLIGHTNING_MAX_DIST_SQ = 64.0f;
// No new bolt closer than this (0.15 m, squared) to an existing target.
inline constexpr float droLIGHTNING_MIN_GAP_SQ = 0.0225f;
// SpawnBolt makes nothing once there are more bolts than this.
inline constexpr int32_t droLIGHTNING_MAX_BOLTS = 50;
// The light's level with no bolt.
inline constexpr float droLIGHTNING_IDLE_LIGHT = 0.2f;

// A bolt instance's first animation (key {0, -1}) moved to a time drawn
// from [0, its duration) on every layer that plays it; nothing without an
// animation set, parts or a playable first animation.
void droLightningRandomPhase(objINSTANCE* boltInstance);

class droSFX_LIGHTNINGS_DESC : public entity {
public:
    bool isRandom = false;
    dsSTRING sfxLightningEffect;
    std::vector<dsSTRING> sfxLightningTpls;
    float searchRadius = 7.0f;
    float searchTimer = 2000000.0f;

    // searchRadius finite and above 0, searchTimer finite and not below 0.
    bool IsUsable() const;

protected:
    bool ParseFields(const psSECTION& section, const char* context) override;
};

// A place a bolt may go to: a point, and the instance (and part) it lies on.
struct droLIGHTNING_TARGET {
    m3dV point{0.0f, 0.0f, 0.0f};
    objINSTANCE* instance = nullptr;
    m3dOBJECT* part = nullptr;
};

// A bolt and where it goes.
struct droLIGHTNING_BOLT {
    gsOBJ_PATH target;
    // The entity of the target instance, when it had one.
    dsWEAK_REF<entENTITY> targetEntity;
    bool targetHasEntity = false;
    dsWEAK_REF<entENTITY> bolt;
    bool onObject = false;
};

class droSFX_LIGHTNINGS : public entENTITY {
public:
    bool Init(intptr_t data) override;
    void Update() override;
    void Term() override;

    // The candidates become the gravity entries' points of the objects
    // within `radius` of `position`, at most `maxCount`; the number found.
    int32_t FindObjectTargets(int32_t maxCount, const m3dV& position, float radius);
    // The candidates become 50 points along directions within 65 degrees
    // of `gravityDir`, each at `radius` or at 0.3 to 0.7 of it, cut at the
    // first obstacle; 50.
    int32_t FindRandomTargets(const m3dV& position, float radius, const m3dV& gravityDir);
    // A bolt towards the candidate (see the top); false when none is made.
    bool SpawnBolt(const droLIGHTNING_TARGET& candidate);
    // Removes the bolts whose target is gone, too far or at a wrong angle.
    void PruneBolts();
    void UpdateBolt(droLIGHTNING_BOLT& record);
    void UpdateLight();

    const std::vector<droLIGHTNING_TARGET>& GetCandidates() const { return m_candidates; }
    int32_t GetBoltCount() const { return int32_t(m_bolts.size()); }
    entENTITY* GetBolt(int32_t i) const { return m_bolts[size_t(i)].bolt.Get(); }
    // Where bolt i ends now; false when its target gives no position.
    bool GetBoltTarget(int32_t i, m3dV& out) { return m_bolts[size_t(i)].target.GetPosition(out); }
    float GetLightLevel() const { return m_lightLevel; }
    // The light's offset from the entity last set (the bolts' centre).
    const m3dV& GetLightOffset() const { return m_lightOffset; }
    // Whether the class's keys and bolt class let the entity work.
    bool IsActive() const { return m_active; }

    static dsCLASS_MASK s_classMask;

private:
    const droSFX_LIGHTNINGS_DESC& Keys() const;
    m3dV GravityDirAt(const m3dV& position) const;
    void RemoveBolt(size_t index);

    std::vector<droLIGHTNING_BOLT> m_bolts;
    std::vector<droLIGHTNING_TARGET> m_candidates;
    float m_searchTimer = 2000000.0f;
    float m_searchRadius = 7.0f;
    float m_lightLevel = 0.0f;
    m3dV m_lightOffset{0.0f, 0.0f, 0.0f};
    bool m_active = false;
};
