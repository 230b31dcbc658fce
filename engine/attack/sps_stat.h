// Shooting precision statistics "shooting_precision_stat": one actor
// (under "iactor", update priority 70) that counts the local players'
// shots and hits per weapon type and turns them into events of the event
// manager, where trophy and interface logic listen:
//
//   "ShootingStat" {type, numShots, numHits}  every so many shots of a type:
//                  on the shot past the type's threshold, or on the hit
//                  that follows the threshold's shot; both counts restart
//   "KillEnemy" {type}                        every kill by a counted type
//   "Rocketman"                               three kills by one shot id of
//                  "ROCKETLAUNCHER" (case counts); a fourth starts a new run
//
// and, in competitive multiplayer ("IsMP" true, "IsCoop" false), the named
// flag "SHOOT_ENEMY" or "SHOOT_FRIEND" on a local shooter by the team
// relation of its game info and the wounded one's.
//
// Its inputs are keyed notifications on its own handler map: "sps_shoot"
// (data: the weapon type, a dsSTRID), "sps_hit" (data: an spsHIT_REC) and
// "sps_miss" (ignored). Producers test for the actor first (spsGetStat).
// A hit of a type never shot since the start is not counted. The class
// section's sub-sections give the thresholds, one per type ("numShots",
// default 0); a type without one has 10:
//
//   shooting_precision_stat { PISTOL { numShots = 20 } }
//
// Script: "OnHitSSL(dmg : dmgDAMAGE, wounded : object)" posts a hit of the
// damage's gun type on an actor; it never counts as a kill.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/ds/ds_ptr_multimap.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"

class entENTITY;

inline constexpr const char spsSTAT_CLASS[] = "shooting_precision_stat";
// The threshold of a type the description does not list.
inline constexpr int32_t spsDEFAULT_THRESHOLD = 10;
// The kills by one rocket shot that make a "Rocketman".
inline constexpr int32_t spsROCKET_RUN = 3;

// The payload of "sps_hit".
struct spsHIT_REC {
    dsSTRID gunType;
    uint32_t word = 0;   // copied from the damage, not read here
    bool killed = false;
    int32_t shotId = 0;   // the serial of the attack; 0 for none
    dsWEAK_REF<entENTITY> shooter;
    dsWEAK_REF<entENTITY> wounded;
};

class spsSTAT_DESC : public iactor {
public:
    struct THRESHOLD {
        dsSTRID type;
        int32_t numShots = 0;
    };

    // The actor keys, then one threshold per sub-section of the class
    // section, in order (the list read anew); "OnHitSSL" is bound once per
    // description tree.
    void DeclareFields(const psSECTION& section, const char* context) override;

    // The first entry's numShots for the type; 10 without one.
    int32_t GetThreshold(dsSTRID type) const;
    const std::vector<THRESHOLD>& GetThresholds() const { return m_thresholds; }
    void AddThreshold(dsSTRID type, int32_t numShots) { m_thresholds.push_back({type, numShots}); }

private:
    std::vector<THRESHOLD> m_thresholds;
    uint8_t m_bound = 0;
};

class spsSTAT : public iaIACTOR {
public:
    struct COUNTER {
        int32_t shots = 0;
        int32_t hits = 0;
    };

    // The container's start, then the three subscriptions.
    bool Init(intptr_t data) override;

    dsPTR_MULTIMAP& GetHandlers() { return m_handlers; }
    // Posts under the key ("sps_shoot", "sps_hit", "sps_miss").
    void Post(dsSTRID key, void* data) { m_handlers.Notify(key.GetStr(), data); }

    void OnShot(dsSTRID type);
    void OnHit(const spsHIT_REC& record);

    // The type's counter; null before its first shot.
    const COUNTER* FindCounter(dsSTRID type) const;

private:
    int32_t Threshold(dsSTRID type) const;
    void Report(dsSTRID type, COUNTER& counter);
    void MarkShootTeam(const spsHIT_REC& record);

    std::unordered_map<const char*, COUNTER> m_counters;   // by interned text
    int32_t m_lastRocketShot = 0;
    int32_t m_rocketRun = 0;
    dsPTR_MULTIMAP m_handlers;
};

// The event keys, interned once.
dsSTRID spsShootKey();
dsSTRID spsHitKey();
dsSTRID spsMissKey();

// The running actor; null while none exists.
spsSTAT* spsGetStat();
// Registers the class and starts the actor (a running one is kept). True
// without the actor registry (nothing to register in); false when the
// actor cannot be made.
bool spsRegister();
// Removes the actor.
void spsRelease();
