// Projectiles: the entity class `pjl_base` under "phys_point" that the
// projectile dispatcher `dsp_pjl` (atk_disp.h) creates with a launch record
// (pjlLAUNCH). It flies as a physics point, may pass through glass or
// water, may ricochet, and on each hit builds the dispatch parameters and
// hands them to its dispatcher's damage list, scaled by the flown distance.
//
// Class keys (after the physics point's; a missing flag leaves its bit,
// a missing value keeps the default): the flags "isAlignWithSpeedOnStart"
// 0x1, "isAlignWithSpeed" 0x2, "isUseCylCollision" 0x4, "isAnimated" 0x8,
// "isCycleAnim" 0x10, "isLargeSize" 0x80, "isNoFlyThroughWater" 0x100,
// "isNoFlyThroughGlass" 0x200, "isUseSphCollision" 0x400,
// "isExplodeOnTimeout" 0x800, "noShootThroughEffect" 0x1000; "timeTerm"
// (-1: removed the moment it ends), "timeLife" (-1: none), "cdtMax" (-1),
// "flybyRange" (2), "flybyProb" (0.3), "isHideOnTerm", "turnOnSpeedRecording",
// "distNoCdt", "distFullDamage", "distNoDamage", "ricochetProbability" (1,
// clamped to 0..1), "ricochetDirRand" (0, clamped to 0..1). The physics
// point's "maxElapsedTime" stays 0.033.
//
// Events: the state-machine events "HIT" (a hit or "cdtMax" stopped it),
// "PJL_INCOMING" (past the top of its arc) and "FLY_BY" (within
// "flybyRange" of a player of the player list, by chance "flybyProb" per
// frame; not for a local player's shots), and the script event "OnHit" before a hit's damage.
// Script native: "GetShooterSsl() : object".
//
// The shooter is not collided with over the first 2.0 m of flight. A
// projectile aimed at a point (launch flag 0x8000) and a display copy
// (pjlSetNoDamage) deal no damage. Message 1250 removes a projectile.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/col/cdt_result.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/physactor/phys_point.h"

class dspDESC;
struct dspPARAMS;
class entENTITY;
struct cdtRESULT;
struct pjlLAUNCH;

// Flag bits of the class description.
enum : uint32_t {
    pjlALIGN_ON_START = 0x1,
    pjlALIGN_WITH_SPEED = 0x2,
    pjlCYL_COLLISION = 0x4,
    pjlANIMATED = 0x8,
    pjlCYCLE_ANIM = 0x10,
    pjlLARGE_SIZE = 0x80,
    pjlNO_FLY_THROUGH_WATER = 0x100,
    pjlNO_FLY_THROUGH_GLASS = 0x200,
    pjlSPH_COLLISION = 0x400,
    pjlEXPLODE_ON_TIMEOUT = 0x800,
    pjlNO_SHOOT_THROUGH_EFFECT = 0x1000,
};

// Bits of the launch record's flags the projectile reads.
enum : uint32_t {
    pjlLAUNCH_AIMED = 0x8000,
    pjlLAUNCH_MARK = 0x40000,
    pjlLAUNCH_BY_PROJECTILE = 0x80000,
};

// Bits of the projectile's state.
enum : uint32_t {
    pjlSTATE_ENDED = 0x1,
    pjlSTATE_NO_DAMAGE = 0x40,
};

// Collision-type bits of a hit object (its flags64[0]) the projectile
// reads: glass is 0x800 without 0x20; water 0x40000.
inline constexpr uint32_t pjlOBJ_GLASS = 0x800;
inline constexpr uint32_t pjlOBJ_NOT_GLASS = 0x20;
inline constexpr uint32_t pjlOBJ_WATER = 0x40000;

// The message that removes a projectile.
inline constexpr int32_t pjlMSG_REMOVE = 1250;
// The message a shooter hears of each hit of its projectile (unless it
// carries one of the entity flags 0x2, 0x8, 0x10), its data the address of
// a pjlHIT_NOTICE that lives for the call.
inline constexpr int32_t pjlMSG_HIT = 1247;
struct pjlHIT_NOTICE {
    cdtRESULT hit;
    // The distance flown before this step.
    float distTravelled = 0.0f;
};
// The distance after which the shooter can be hit.
inline constexpr float pjlSHOOTER_SAFE_DISTANCE = 2.0f;

class pjlBASE_DESC : public physPOINT_DESC {
public:
    pjlBASE_DESC();
    pjlBASE_DESC(const pjlBASE_DESC&) = default;
    pjlBASE_DESC& operator=(const pjlBASE_DESC&) = default;
    ~pjlBASE_DESC() override;

    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK s_classMask;

    uint32_t flags = 0;
    float timeTerm = -1.0f;
    float timeLife = -1.0f;
    int32_t cdtMax = -1;
    float flybyRange = 2.0f;
    float flybyProb = 0.3f;
    bool isHideOnTerm = false;
    bool turnOnSpeedRecording = false;
    float distNoCdt = 0.0f;
    float distFullDamage = 0.0f;
    float distNoDamage = 0.0f;
    float ricochetProbability = 1.0f;
    float ricochetDirRand = 0.0f;

    // The entity's members, then the projectile's own native
    // "GetShooterSsl() : object" (the shooter's script object, or none), on a
    // class of its own, once per description tree.
    bool RegisterScriptMethods() override;

protected:
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    bool m_pjlBound = false;
};

class pjlBASE : public physPOINT {
public:
    pjlBASE();
    ~pjlBASE() override;

    // pjlMSG_REMOVE removes the projectile; then the point's.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // data: a const pjlLAUNCH* (0: a point without a launch).
    bool Init(intptr_t data) override;
    void Update() override;
    // Gives its network id back, then the point's.
    void Term() override;
    void OnHit(const cdtRESULT& hit) override;

    // Bends the velocity toward v, faster the longer v is.
    virtual void Steer(const m3dV& v);
    // The hit at r (null: where the projectile is).
    virtual void Hit(const cdtRESULT* r);
    // Unless ended: Hit(r), then the collision count is spent.
    virtual void Explode(const cdtRESULT* r);
    // False for glass when the class says "isNoFlyThroughGlass"; otherwise
    // whether the hit object is glass or water (what the point lets
    // through).
    virtual bool IsPassMaterial(const cdtRESULT& r) const;
    // The dispatcher's end effect at r, for glass only.
    virtual void ImpactEffect(const cdtRESULT& r);
    // Stops the point; removed at once when "timeTerm" is 1e-6 or less.
    virtual void End();
    // Water under "isNoFlyThroughWater".
    virtual bool StopsInWater(const cdtRESULT& r) const;
    // A hit that stops the projectile, at `position`, just before it ends;
    // `params` are the hit's dispatch parameters when it dealt damage
    // (null otherwise). Nothing here.
    virtual void OnCollide(const m3dV& position, const dspPARAMS* params);

    // Moves the projectile to `position` and ends it there, without a hit;
    // nothing once ended.
    void TerminateAt(const m3dV& position);
    // Launched on this machine (not made from another machine's record).
    bool IsOwnedHere() const { return !m_fromRecord; }
    // The network id it flies under on this machine (mpGetEntityNetId):
    // one registered for it before its start is kept; else a launched
    // projectile takes a new one (pjlNewNetId) and one made from another
    // machine's record the id the record came with, when it is free. -1
    // for a point without a launch. Released when the projectile goes.
    int32_t GetNetId() const;

    void SetNoDamage() { m_state |= pjlSTATE_NO_DAMAGE; }
    uint32_t GetState() const { return m_state; }
    bool IsEnded() const { return (m_state & pjlSTATE_ENDED) != 0; }
    float GetDistTravelled() const { return m_distTravelled; }
    float GetDmgScale() const { return m_dmgScale; }
    int32_t GetHitCount() const { return m_hitCount; }
    float GetLifeTime() const { return m_lifeTime; }
    // The termination phase's time left once ended (-1 before).
    float GetTermTimeLeft() const { return m_termTimer; }
    uint32_t GetLaunchFlags() const { return m_launchFlags; }
    entENTITY* GetShooter() const { return m_shooter.Get(); }
    entENTITY* GetSender() const { return m_sender.Get(); }
    dspDESC* GetDispatch() const { return m_dispatch.Get(); }
    const m3dV& GetLaunchPosition() const { return m_launchPosition; }
    const m3dV& GetLaunchDirection() const { return m_launchDirection; }
    const pjlBASE_DESC* PjlDesc() const;

private:
    bool Ricochet(const cdtRESULT& r);
    // The state-machine event of the entity's "fsm" property.
    void FireFsmEvent(dsSTRID event);
    void RemoveNow();
    void Align();
    void TakeNetId(int32_t given);
    void ReleaseNetId();

    dsWEAK_REF<entENTITY> m_sender;
    dsWEAK_REF<entENTITY> m_shooter;
    dsREF_PTR<dspDESC> m_dispatch;
    float m_dmgScale = 1.0f;
    float m_lifeTime = -1.0f;
    float m_termTimer = -1.0f;
    float m_distTravelled = 0.0f;
    float m_distNoCdtLeft = 0.0f;
    uint32_t m_state = 0;
    int32_t m_itemId = -1;
    dsSTRID m_typeGun;
    int32_t m_hitCount = 0;
    uint32_t m_launchFlags = 0;
    // The collision count Explode spent ("cdtMax" more than the point's).
    int32_t m_extraCollisions = 0;
    bool m_shooterIgnored = false;
    bool m_fromRecord = false;
    m3dV m_target{0.0f, 0.0f, 0.0f};
    m3dV m_launchPosition{0.0f, 0.0f, 0.0f};
    m3dV m_launchDirection{0.0f, 0.0f, 0.0f};
    // The id it registered itself under, in the map of the machine
    // current at its start.
    mpSYNC_RECORD m_netRecord;
    mpENTITY_MAP* m_netMap = nullptr;
};

// A new network id for a projectile launched on this machine, free in the
// current machine's map: its creator the local client (0xFF without one),
// its serial the next of the projectiles' own range 0x800000-0xFFFFFF
// (wrapping), so that the ids of a salvo differ. -1 when none is free
// among the next 256.
int32_t pjlNewNetId();

// The damage factor at a flown distance: 1 up to `full`, 0 from `none` on,
// linear between; 1 unless both exceed 1e-6.
float pjlDistanceFactor(float distance, float full, float none);
// The ricochet direction of velocity v off a surface of unit normal n:
// the mirror direction, spread by a random direction within a cone of
// min(dirRand x 90, grazing angle) degrees (dirRand clamped to 0..1).
m3dV pjlRicochetDirection(const m3dV& v, const m3dV& n, float dirRand);

// The material's ricochet chance at a hit (0..1); without a lookup every
// surface answers 0 (no ricochet).
using pjlRICOCHET_LOOKUP = float (*)(const cdtRESULT& hit);
void pjlSetRicochetLookup(pjlRICOCHET_LOOKUP lookup);

// True when the entity's class is `pjl_base` or derived from it.
bool pjlIsProjectile(const entENTITY* entity);
// Marks a display copy: its hits deal no damage.
void pjlSetNoDamage(entENTITY* projectile);

// Registers `pjl_base` under "phys_point" (and "phys_point" when missing)
// and `prop_pjl_replicator` under "prop_base"; once. False without the
// actor brand. Tells the end effects who launched a projectile (its
// shooter, engine/fx/ee_base.h).
bool pjlRegister();
