// The blob of liquid "sfx_blob" (an entity class under "entity"): a free
// rigid body with its instance and effects that grows in, answers its own
// speed (shrinks, animates faster, emits more), splits into child blobs
// when it is destroyed in weightlessness, may deal an explosion damage, and
// shrinks out before it ends.
//
// States: 0 active (full size; speed response and the explosion test run
// each frame), 3 growing (0.01 to the target scale), 2 shrinking (to 0.01
// after the explosion), 1 finished (hidden; its host terminates it after
// "termDelay"). The scale is the instance's uniform scale; the mean scale
// is the mean of its three components.
//
// The explosion: a blob whose health property is dead (reason 1) or whose
// mean scale fell below "minimal_scale" (reason 2) records the reason on
// every machine; only its host (IsBlobHost) raises the explosion, which
// then runs on every machine (droBlobRaiseExplosion, sfx_blob_expl.h). A
// blob without a syncable entity property never explodes. The explosion
// spawns `spawns` children (each a blob of "name_child_class", named
// "sfx_blob_child%d" by its index, one generation further, growing in from
// 0.01), or hides the blob at once when there are none, deals the damage
// list "damageExpl" where the blob is hosted, and starts the shrink-out.
// A second explosion of one blob does nothing.
//
// Children are spawned only in weightlessness: a gravity vector (the
// gravity property's first body; a blob without one, or whose body never
// had its gravity set, counts as under (0, -1, 0)) of squared length below
// 1e-12. Generation g < "child_max_generation" spawns
// trunc("child_spawn_count" / "child_spawn_count_coef"^(g - 1)) children,
// at most droBLOB_MAX_CHILDREN, and only after EnableSpawn.
//
// Physics work (the start-up body flags, the body release after 2 s, the
// initial grow-in, the spawn) runs at once while the physics world is not
// stepping, else after the step; an action whose blob died does nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/damage/dmg_dispatcher_list.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/ds_class_mask.h"

class physBODY;
class propPHYS;
namespace ds {
class BIT_STREAM;
}

inline constexpr const char* droSFX_BLOB_CLASS = "sfx_blob";
// The most children one explosion spawns, whatever the keys give.
inline constexpr int32_t droBLOB_MAX_CHILDREN = 64;

enum droBLOB_STATE : int32_t {
    droBLOB_ACTIVE = 0,
    droBLOB_FINISHED = 1,
    droBLOB_SHRINKING = 2,
    droBLOB_GROWING = 3,
};

// Values of droSFX_BLOB::explodeReason.
enum : int32_t {
    droBLOB_REASON_NONE = 0,
    droBLOB_REASON_KILLED = 1,
    droBLOB_REASON_TOO_SMALL = 2,
    droBLOB_REASON_EXPLODED = -1,
};

// What the blob's host decided: every machine spawns `spawns` children.
// On the wire: explType with the bool type's default packer, then spawns
// with the packer of "BLOB_EXPL::spawns" (of the source "dro_sfx_blob").
struct BLOB_EXPL {
    static constexpr const char* kTypeName = "BLOB_EXPL";
    // True when the blob was killed, false when it became too small; read
    // by nothing of the explosion.
    bool explType = false;
    int32_t spawns = 0;
    void Write(ds::BIT_STREAM& stream) const;
    // False, the record as new, when the stream ends before it.
    bool Read(ds::BIT_STREAM& stream);
};

struct droBLOB_SCRIPT_INDICES {
    int32_t setBulletInvisible = -1;
    int32_t enableDamageExpl = -1;
    int32_t enableSpawn = -1;
    int32_t isBlobHost = -1;
};

// The class keys, read from the class section itself.
class droSFX_BLOB_DESC : public entity {
public:
    droSFX_BLOB_DESC() = default;

    // The entity's script methods, then (once per description) the four
    // of the blob: "SetBulletInvisible(isInvisible : bool, forceDamage :
    // bool = false)", "EnableDamageExpl(isEnable    : bool)",
    // "EnableSpawn()", "IsBlobHost() : bool".
    bool RegisterScriptMethods() override;

    float timeToSpawn = 0.5f;
    float timeToDespawn = 0.5f;
    float childScaleInitial = 0.6f;
    int32_t childMaxGeneration = 3;
    // Never negative: a negative key is warned about and taken as 0.
    int32_t childSpawnCount = 3;
    // Above 0: a key at or below 0 is warned about and taken as 1.
    float childSpawnCountCoef = 1.0f;
    float impulseValue = 0.0f;
    float impulseDisp = 0.0f;
    float offsetValue = 0.5f;
    float offsetDisp = 1.0f;
    float termDelay = 2.0f;
    bool isInitialSpawn = false;
    bool isFromBarrel = false;
    float minimalScale = 0.1f;
    // Null when the class gives none (see droSFX_BLOB::ApplySpeedResponse).
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> speedToScale;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> speedToIntencity;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> speedToAnim;
    dsSTRING nameChildClass;
    dmgDISPATCHER_LIST damageExpl;
    dsVECTOR<dsSTRID> constSfx;

    // The script class's member indices of the four methods (-1 unbound).
    droBLOB_SCRIPT_INDICES scriptIndices;

protected:
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_nativesBound = 0;
};

class droSFX_BLOB : public entENTITY {
public:
    droSFX_BLOB();
    ~droSFX_BLOB() override;

    // The host (see IsBlobHost), the entity's Init, then the start-up body
    // action; false when the entity's Init fails.
    bool Init(intptr_t data) override;
    // One frame: the initial grow-in (which ends the frame), the body
    // release timer, the effects and properties, the scale animation, the
    // speed response and the explosion test.
    void Update() override;

    // --- the script methods ---
    // On the instance's root object and every object chained to it: object
    // flag 0x20 (hit by bullets) = !isInvisible, 0x40 = forceDamage, 0x800
    // (hit by effects) = isInvisible.
    virtual void SetBulletInvisible(bool isInvisible, bool forceDamage);
    virtual void EnableDamageExpl(bool enable) { damageExplEnabled = enable; }
    virtual void EnableSpawn() { spawnEnabled = true; }
    // Whether this machine decides for the blob: always without a running
    // session; else when its client index is known and equals hostClientId.
    virtual bool IsBlobHost() const;

    // --- the explosion ---
    // The children an explosion decided now spawns (see the top).
    int32_t ChildSpawnCount() const;
    // The most children the class allows this blob's generation, whatever
    // EnableSpawn and the gravity say: a received explosion asking for more
    // is refused.
    int32_t MaxChildSpawnCount() const;
    // On the host only: after the shrink-out the termination ("termDelay");
    // else, with a recorded reason and a syncable property, the explosion
    // for every machine.
    void TryExplode();
    // The explosion itself (see the top); nothing when it ran already.
    void Explode(const BLOB_EXPL& record);
    // `count` children of "name_child_class" around the blob (a class that
    // makes no entity is skipped).
    void SpawnChildren(int32_t count);
    // The child one generation further, taking the parent's gravity and
    // growing in to the parent's mean scale times its "child_scale_initial".
    static void InheritFromParent(droSFX_BLOB& child, const droSFX_BLOB& parent);

    // --- the network side (sfx_blob_expl.cpp) ---
    // The synchronised state: explodeReason (32 bits, byte-swapped when the
    // stream swaps), hostClientId (32 bits as is). A read that does not
    // give a known reason and a client index of -1 to 63 changes nothing
    // and answers false; a reader whose blob exploded keeps -1.
    void WriteSyncState(ds::BIT_STREAM& stream) const;
    bool ReadSyncState(ds::BIT_STREAM& stream);
    // A new managed host: a blob without a host (-1) is adopted when
    // `newHost` is this machine's client, and its recorded decision is
    // carried out at once (TryExplode). Otherwise nothing.
    void OnManagedHostChanged(int32_t newHost);
    // Client `client` left: when it hosted the blob, the event domain's
    // host (-1 while none is chosen) takes the blob over and TryExplode
    // runs.
    void OnManagedClientLeft(int32_t client);

    // --- per frame ---
    // With a rigid body: the animation rate ("speed_to_anim", default 1,
    // held to [1, 4]), the scale times "speed_to_scale" (default 1, held to
    // [0, 1]), the emission ("speed_to_intencity", default 0, never below 0).
    void ApplySpeedResponse();
    // The same for a blob moving at `speed` (m/s), with or without a body.
    void ApplySpeedAt(float speed);
    // Every particle effect not named in "constSfx": above 0.1 each emitter
    // switched on at that intensity, else off.
    void SetEmitterIntensity(float intensity);
    void UpdateScaleAnimation();
    // Starts a scale animation in `state`.
    void StartScaleAnimation(int32_t state, float from, float to, float duration);

    // The mean of the instance's scale components (1 without an instance);
    // the uniform scale set (replacing).
    float MeanScale() const;
    void SetBlobScale(float scale);
    // The entity's rigid body (its physics property's main body, the
    // property found once); null without one.
    physBODY* RigidBody();
    const droSFX_BLOB_DESC& Keys() const;

    float scaleTimer = 0.0f;
    float scaleFrom = 1.0f;
    float scaleTo = 1.0f;
    float scaleDuration = 0.3f;
    int32_t state = droBLOB_ACTIVE;
    int32_t generation = 1;
    float bodyReleaseTimer = 2.0f;
    bool initialSpawnQueued = false;
    bool damageExplEnabled = true;
    bool spawnEnabled = false;
    bool terminateRequested = false;
    int32_t explodeReason = droBLOB_REASON_NONE;
    int32_t hostClientId = -1;
    // The record of the explosion that ran (all zero before).
    BLOB_EXPL lastExplosion;

    static dsCLASS_MASK s_classMask;

private:
    void DealExplosionDamage();

    dsWEAK_REF<propPHYS> m_phys;
    bool m_physSearched = false;
};

// "sfx_blob" under "entity" (registered once); true without an actor
// registry. In dro_fx_registration.h too.
bool droRegisterSfxBlob();
