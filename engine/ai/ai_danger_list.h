// aiDANGER_LIST: the AI system's registry of the dangers AI units get away
// from (flying grenades, fires, timed bombs), the rocket alarm and the
// victims list. It stands beside the danger map (ai_danger_map.h), which
// weighs sources at navigation nodes; this list tells units about dangers.
//
// Scripts and the game's projectile code announce each danger when it
// starts and when it ends. Once per AI system update, Update refreshes the
// position of every danger (the centre of its instance's oriented box),
// forgets dangers whose object is gone, and hands each danger to every
// living unit in range whose perception holds no danger yet (one danger at
// a time per unit): grenades first, then fires, then bombs, each list from
// the front, the units in the order of their records in the AI system's
// target registry (a unit records itself at its level start). A
// grenade of a thrower's team reaches only units whose team it is the enemy
// of (relation 1); one without a team ("NEUTRAL") reaches every unit. The
// ranges: the unit's grenade avoidance radius, "radAvoidBonfire",
// "radAvoidBomb" of its class (a unit at exactly the range is noticed).
//
// Danger objects are matched by object (the actor) and looked up by its
// handle (the id every actor carries). Each list keeps the order of
// announcement; the same object may be listed twice, a removal drops all
// its entries. An entry whose object is gone stays until the next Update
// and is passed over by the look-ups meanwhile.
//
// The victims: targets of the AI system's target registry a group has made
// its victim; each listed target holds one reference of its registry entry,
// given back when it leaves the list.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/ai/ai_target.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class aiDANGER_LIST;
class entENTITY;
class aiPERCEPTION;
class aiUNIT;
class sslSystem;
struct aiGLOBAL_ROW;

// The common record of every danger.
struct aiDANGER {
    dsWEAK_REF<iaIACTOR> thrower;   // empty for fires and bombs
    dsWEAK_REF<iaIACTOR> object;
    // The object as an entity (read only while the object lives).
    const entENTITY* entity = nullptr;
    dsSTRID team;                         // the thrower's; "NEUTRAL" without one
    m3dV position = {0.0f, 0.0f, 0.0f};   // refreshed by Update
};

struct aiGRENADE_DANGER : aiDANGER {
    // Taken when the grenade was announced; handed to the avoidance.
    m3dV launchPoint = {0.0f, 0.0f, 0.0f};
    m3dV throwerPoint = {0.0f, 0.0f, 0.0f};
};
struct aiFIRE_DANGER : aiDANGER {
    bool permanent = false;
};
struct aiBOMB_DANGER : aiDANGER {
    float time = 0.0f;
};

// Told of every removed fire and grenade (the AI system's danger listeners).
class aiDANGER_LISTENER {
public:
    virtual ~aiDANGER_LISTENER() = default;
    virtual void OnDangerRemoved(iaIACTOR* object) = 0;
};

// The owner of a rocket: the actor that fired it, for an object of the
// rocket class; null for anything else. Set by the layer that knows the
// projectiles (none: no object is a rocket).
using aiROCKET_OWNER_FN = iaIACTOR* (*)(const iaIACTOR* object);
void aiSetRocketOwnerTest(aiROCKET_OWNER_FN test);

// The position of a danger object: its instance's oriented box centre (the
// instance's position while the box is not valid); false without one.
bool aiDangerCentre(const iaIACTOR* object, m3dV& out);

// What "NoticeFlyingGrenade(obj1 : object)" does with a grenade: nothing in
// the engine; the game's AI installs the handler that predicts its landing
// and announces it with AddGrenade when its thrower passes the game's test.
using aiFLYING_GRENADE_FN = void (*)(aiDANGER_LIST& list, iaIACTOR* grenade);
void aiSetFlyingGrenadeHandler(aiFLYING_GRENADE_FN handler);
// The global AI table's danger notices ("NoticeFlyingGrenade",
// "NoticeGrenadeExplosion", "NoticeFlyingRocket", "NoticeBonfireInit",
// "NoticeBonfireTerm", "NoticeTimedBombInit", "NoticeTimedBombTerm"), in
// that order (ai_global_desc.h); `count` receives their number.
const aiGLOBAL_ROW* aiDangerGlobalRows(int32_t& count);

// The grenade cost's terms: 20 / d, plus (7 - d) x 50 below 7.
inline constexpr float aiGRENADE_COST_NEAR = 7.0f;
// How far AwayFromBomb steps from the bomb.
inline constexpr float aiBOMB_STEP_AWAY = 2.5f;

class aiDANGER_LIST {
public:
    aiDANGER_LIST() = default;
    // Gives no references back: the list goes with the AI system, whose
    // registry is gone by then.
    ~aiDANGER_LIST() = default;
    aiDANGER_LIST(const aiDANGER_LIST&) = delete;
    aiDANGER_LIST& operator=(const aiDANGER_LIST&) = delete;

    // --- the announcements ---
    // A grenade entry {thrower, grenade, the thrower's team}; nothing for a
    // null grenade or one without an instance.
    void AddGrenade(iaIACTOR* thrower, iaIACTOR* grenade, const m3dV& launchPoint, const m3dV& throwerPoint);
    // The units, then the list, then the listeners.
    void RemoveGrenade(iaIACTOR* grenade);
    // Nothing for a null object or one without an instance.
    void AddFire(iaIACTOR* object, bool permanent);
    // The listeners, then the list, then the units.
    void RemoveFire(iaIACTOR* object);
    void AddBomb(iaIACTOR* object, float time);
    // The list, then the units.
    void RemoveBomb(iaIACTOR* object);
    // An object of the rocket class fired by a local player sets the alarm
    // to 2; Update lowers it by one while above 0.
    void NoticeFlyingRocket(const iaIACTOR* object);

    // --- the look-ups ---
    // The first entry from the front whose object exists and has that id.
    const aiGRENADE_DANGER* FindGrenade(int32_t id) const;
    const aiFIRE_DANGER* FindFire(int32_t id) const;
    // Grenades, then fires.
    const aiDANGER* FindDanger(int32_t id) const;
    bool IsFireListed(const iaIACTOR* object) const;
    // point + 2.5 x the unit vector from the bomb of that id to the point
    // (up for a zero vector); the point unchanged without such a bomb.
    m3dV AwayFromBomb(int32_t id, const m3dV& point) const;
    // The danger of standing at the point, summed over the grenades: with
    // d = distance + 0.000001, 20 / d, plus (7 - d) x 50 below 7; 0 without.
    float GrenadeCost(const m3dV& point) const;
    // Whether the unit may throw a grenade at its current enemy now: a
    // valid target record; then
    // always when the unit has no group or is a boss (aiFLAG2_BOSS); at a target out of cover as its class's
    // "abilThrowGrenadeAtOpenEnemy" says; at one in cover only while it is
    // a victim.
    bool MayThrowGrenade(const aiUNIT* unit) const;

    // --- the frame ---
    // The victims cleaned (CleanVictims), the positions refreshed (gone
    // objects dropped), the notices, the alarm.
    void Update();
    // "Grenades: N [a(thrower), ]\r\n\tFires: ...\r\n\tBombs: ...\r\n\tvictims: [x, ]".
    void Dump(dsSTRING& out) const;
    // Every entry and victim dropped, the alarm 0 (a level's end).
    void Clear();

    // --- the victims ---
    // The target of the object, when the registry holds one and it is not
    // listed yet, appended with one reference; whether it was appended.
    bool AddVictim(iaIACTOR* target);
    // Every node of the target goes, its references given back.
    void RemoveVictim(const aiTARGET* target);
    bool IsVictim(const aiTARGET* target) const;
    // Drops the victims whose target is gone, no longer valid or no longer
    // in cover (run before Update).
    void CleanVictims();

    // The listeners (not owned; a listener removes itself before it goes).
    void AddListener(aiDANGER_LISTENER* listener);
    void RemoveListener(aiDANGER_LISTENER* listener);

    int32_t GetRocketAlarm() const { return m_rocketAlarm; }
    const dsVECTOR<aiGRENADE_DANGER>& GetGrenades() const { return m_grenades; }
    const dsVECTOR<aiFIRE_DANGER>& GetFires() const { return m_fires; }
    const dsVECTOR<aiBOMB_DANGER>& GetBombs() const { return m_bombs; }
    int32_t CountVictims() const { return m_victims.Count(); }

private:
    void TellUnitsRemoved(iaIACTOR* object) const;
    void TellListeners(iaIACTOR* object) const;
    void NotifyUnits();
    void ReleaseVictim(int32_t index);

    // The units Update may tell, kept between updates for their storage:
    // the arrays only grow; `count` of their entries are in use.
    struct NOTICE_UNITS {
        // No unit in use (the storage stays).
        void Clear() { count = 0; }
        // Room for n units, each open, nothing else read yet: the entries
        // read before they are written (the open marks, the perceptions,
        // the team marks, the near marks' padding) are set again, the rest
        // is left for the filling to write.
        void Size(int32_t n);
        int32_t Padded() const { return (count + 7) & ~7; }
        int32_t count = 0;
        dsVECTOR<aiUNIT*> units;
        dsVECTOR<aiPERCEPTION*> perceptions;   // null until looked at
        dsVECTOR<float> xs, ys, zs;            // the positions
        dsVECTOR<float> rangeSq[3];            // the class's widest: grenade, fire, bomb
        dsVECTOR<float> grenadeSq;             // the unit's own grenade radius, once looked at
        dsVECTOR<int32_t> open;                // 1: may still be told
        dsVECTOR<uint8_t> near;                // 1: in range of the danger at hand (whole 8-byte words)
        dsVECTOR<dsSTRID> teams;               // read once a grenade with a team needs it
        dsVECTOR<uint8_t> teamRead;
    };

    int32_t m_rocketAlarm = 0;
    dsVECTOR<aiGRENADE_DANGER> m_grenades;
    dsVECTOR<aiFIRE_DANGER> m_fires;
    dsVECTOR<aiBOMB_DANGER> m_bombs;
    dsVECTOR<dsSHARED_PTR<aiTARGET>> m_victims;   // each holds one registry reference
    dsVECTOR<aiDANGER_LISTENER*> m_listeners;
    NOTICE_UNITS m_noticeUnits;
};

// The AI system's danger list; null without an AI system.
aiDANGER_LIST* aiGetDangerList();
