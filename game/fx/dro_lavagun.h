// The lava gun: the attack "atk_lavagun" (under "atk_base") and the weapon
// "prop_wpn_lavagun" (under "weapon").
//
// The attack dispatches nothing; it tells aiming how fast lava flies: its
// dispatch report is read once from the flush class "sfx_lava" (speed the
// mean of "pointsSpeedMin" and "pointsSpeedMax", acceleration
// "pointsAccel"). Without that class the first report is refused and later
// ones are empty (flags 0).
//
// The weapon keeps a flush stream (dro_sfx_flush.h) of the class
// "nameFlush" while it shoots ("start_shoot" to "stop_shoot" on its own
// event list): each frame the stream gets the first attack's focus as its
// nozzle, turned onto the weapon's target when that lies less than 15
// degrees off; with "alignFlush2Atk" its points (all but the newest) are
// pulled by "alignFlush2AtkCoeff" toward the ideal arc of the attack; its
// looping sounds "soundSourceName1" (at the far end) and "soundSourceName2"
// (at the middle point once the stream is longer than
// "soundSourceDistMin") play on the weapon's item. An item with the entity
// flag entFLAG_SOUND_DISABLED never starts the first; the second still
// follows the stream's length (an item whose sounds are blocked,
// iaFLAG_SOUND_BLOCK, plays neither). At the weapon's end the stream is
// released (it dies after its "timeLife") and the sounds stop.
//
// Each "shoot" command it receives carries its first flag set and its
// second set when the item's model has a node "last_shot"; the weapon's
// shot report ("weapon__shoot") passes both on.
//
// An empty or unknown "nameFlush" makes no stream: the weapon fires
// nothing and says so once. A "soundSourceDistMin" below 0 is warned and
// kept at its inherited value.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/attack/atk_desc.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "game/fx/dro_sfx_flush.h"

struct sndSOUND_ENTRY;

inline constexpr const char droATK_LAVAGUN_CLASS[] = "atk_lavagun";
inline constexpr const char droWPN_LAVAGUN_CLASS[] = "prop_wpn_lavagun";
inline constexpr const char droLAVA_FLUSH_CLASS[] = "sfx_lava";
// A focus this many degrees or more off the target is left as it is.
inline constexpr float droLAVAGUN_AIM_CORRECTION_MAX = 15.0f;

class droATK_LAVAGUN : public atkDESC {
public:
    // Nothing is dispatched; true.
    bool Attack(const atkSHOT_CONTEXT& context) override;
    // The motion of "sfx_lava" (see the top).
    bool GetDispatchInfo(atkDISPATCH_INFO& info) override;
};
// The next report reads "sfx_lava" again (a new level's classes, tests).
void droLavaGunForgetMotion();

class droWPN_LAVAGUN_DESC : public wpnWEAPON_DESC {
public:
    void ReadParams(const psSECTION& section, const char* context) override;
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();

    dsSTRING nameFlush;
    bool alignFlush2Atk = false;
    float alignFlush2AtkCoeff = 0.0f;
    float soundSourceDistMin = 5.0f;
    dsSTRID soundSourceName1;
    dsSTRID soundSourceName2;
};

// Where the two sounds of a stream play: the first at the far end (the
// oldest point) while the stream has points, the second at the middle
// point (count / 2) once the stream is longer than `distMin`.
struct droLAVA_SOUND_PLAN {
    bool first = false;
    m3dV firstAt{0.0f, 0.0f, 0.0f};
    bool second = false;
    m3dV secondAt{0.0f, 0.0f, 0.0f};
};
droLAVA_SOUND_PLAN droLavaGunSoundPlan(const dsVECTOR<droFLUSH_POINT>& points, float distMin);

// The focus direction turned onto the target: the unit direction to
// `target` when the angle between it and `direction` is below
// droLAVAGUN_AIM_CORRECTION_MAX, else the unit `direction` itself.
m3dV droLavaGunCorrectAim(const m3dV& focus, const m3dV& direction, const m3dV& target);

// Every point but the newest pulled by `coeff` toward the arc from `focus`
// with velocity `velocity` under the gravity direction times
// `acceleration` at the point, kept off the arc's sideways plane.
void droLavaGunAlignPoints(dsVECTOR<droFLUSH_POINT>& points, const m3dV& focus, const m3dV& velocity,
                           float acceleration, float coeff, droFLUSH_GRAVITY gravity);

class droWPN_LAVAGUN : public wpnWEAPON {
public:
    // The shot flags bound ahead of the weapon's own "shoot", the weapon's
    // Init, then "start_shoot" and "stop_shoot".
    bool Init() override;
    // The weapon's update, then the stream (see the top).
    void Update() override;
    // The stream released, the sounds stopped.
    void Term() override;

    bool IsShooting() const { return m_shooting; }
    void SetShooting(bool on) { m_shooting = on; }
    droSFX_FLUSH* GetFlush() const { return dynamic_cast<droSFX_FLUSH*>(m_flush.Get()); }
    const droWPN_LAVAGUN_DESC* Keys() const;

private:
    static void OnShootFlags(void* self, void* data);
    static void OnStartShoot(void* self, void* data);
    static void OnStopShoot(void* self, void* data);
    void FeedStream(droSFX_FLUSH& flush);
    void PlaySounds(const droSFX_FLUSH& flush);
    void StopSounds();
    bool IsPlaying(const sndSOUND_ENTRY* entry) const;

    dsWEAK_REF<entENTITY> m_flush;
    bool m_shooting = false;
    bool m_reportedNoFlush = false;
    bool m_shootFlagsBound = false;
    sndSOUND_ENTRY* m_sound1 = nullptr;
    sndSOUND_ENTRY* m_sound2 = nullptr;
};

// Registers "atk_lavagun" and "prop_wpn_lavagun" (each where its registry
// exists); false when one could not be.
bool droRegisterLavaGun();
