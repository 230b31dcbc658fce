// Light zones: named groups of render lights a level switches on and off as
// the player moves. The level's one entity of the class "light_zones"
// (gsLIGHT_ZONES, parent "entity", update priority 102 unless its class
// section gives one) reads its zones from its class section: every key is a
// zone, its value an array of render-light names (a value that is no array
// gives a zone without lights; a later key of a name replaces the earlier).
//
// Requests from scripts, light domains (env_light_domain.h) and presets
// gather as switch records (gsLIGHT_SWITCH), one per light name, and are
// applied once a frame, in the entity's update, under the physics
// mesh-queue guard: each render light of the name (objLIGHT_MNG::
// SetLightFlagsByName) is switched in the views the record addresses. In
// split-screen play (two views drawn) a zone request addresses the second
// view when `exclusive` is true and the first when false; outside it, and
// for single lights, both. A light named "OBJECT|LIGHT" belongs to the
// entity farm's object OBJECT: switching it on brings the object into the
// world first, switching it off in both views releases the object after.
//
// Script functions of "light_zones": "EnableZone(zoneName  : string, enable
// : bool, exclusive : bool = true)", "EnableZoneOnly(zoneName  : string)"
// (every zone of "zone_all" off, this zone on, then the zone-only lock:
// later EnableZone requests are dropped until "ResetZoneOnly()" or a change
// of the entity's suspend mask that clears bit 0x10), "EnableLight(lightName
// : string, enable : bool, exclusive : bool = true)" (one light, both
// views), "EnableDom(domName : string)" (the light domain of that name, as
// if the first view entered it).
//
// With TVX_DEBUG_OUTPUT each zone request taken prints "light zones: ZONE
// on|off (views V)".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class objLIGHT;

// The class name and default update priority of the light-zones entity.
inline constexpr const char* gsLIGHT_ZONES_CLASS = "light_zones";
inline constexpr int32_t gsLIGHT_ZONES_PRIORITY = 102;
// The zone EnableZoneOnly switches off first.
inline constexpr const char* gsLIGHT_ZONE_ALL = "zone_all";
// The entity farm's suspend bit whose clearing releases the zone-only lock.
inline constexpr uint32_t gsLIGHT_ZONES_LOCK_BIT = 0x10;

// View bits.
enum : uint8_t { gsLIGHT_VIEW_FIRST = 1, gsLIGHT_VIEW_SECOND = 2, gsLIGHT_VIEW_BOTH = 3 };

struct gsLIGHT_SWITCH {
    dsSTRING lightName;
    uint8_t views = 0;           // the views addressed this frame
    uint8_t state = 0;           // of those, the views switched on
    bool objectExists = false;   // the farm knows the object the name starts with
};

// Whether two views are drawn (split-screen play).
bool gsLightZonesSplitScreen();
// The name of the farm object of a light: the part before its last "|", the
// whole name when there is none.
dsSTRING gsLightObjectName(const char* lightName);

// Pending switches kept sorted by light name (byte-wise); the light zones
// and the "lightzones" preset each keep one.
class gsLIGHT_SWITCHES {
public:
    // The light's record (made when missing) addresses the views of the
    // choice as well (both outside split-screen play) and is on or off in
    // every view it addresses.
    void Add(const char* lightName, bool enable, uint8_t viewChoice);
    // Switches the render lights of the records (see the file comment) and
    // empties the list; under the physics mesh-queue guard when it is free.
    void Apply();
    const dsVECTOR<gsLIGHT_SWITCH>& GetSwitches() const { return m_switches; }

private:
    dsVECTOR<gsLIGHT_SWITCH> m_switches;
};

class gsLIGHT_ZONES_DESC : public entity {
public:
    gsLIGHT_ZONES_DESC();
    // The zone's light names; null for a zone the map does not hold.
    const dsVECTOR<dsSTRING>* FindZone(const char* name) const;
    const dsHASH_MAP<dsSTRING, dsVECTOR<dsSTRING>>& GetZones() const { return m_zones; }
    // For a description made in code.
    void SetZone(const char* name, const dsVECTOR<dsSTRING>& lights);

protected:
    // The entity keys, then the zones; the first description parsed binds
    // the five script functions.
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_zonesBound = 0;
    dsHASH_MAP<dsSTRING, dsVECTOR<dsSTRING>> m_zones;
};

class gsLIGHT_ZONES : public entENTITY {
public:
    // The new entity becomes the light-zones singleton.
    gsLIGHT_ZONES();
    // Clears the singleton when it is this entity.
    ~gsLIGHT_ZONES() override;

    // The entity's update, then the frame's switches.
    void Update() override;
    // The entity's handling, then a cleared bit 0x10 releases the lock.
    void ChangeSuspendMask(uint32_t previousMode, uint32_t newMode) override;

    // Dropped while the zone-only lock is set, and for a zone the class does
    // not hold. The current zone becomes the zone (enable) or empty.
    virtual void EnableZone(const char* zoneName, bool enable, bool exclusive);
    virtual void EnableZoneOnly(const char* zoneName);
    // exclusive changes nothing: both views.
    virtual void EnableLight(const char* lightName, bool enable, bool exclusive);
    virtual void EnableDom(const char* domName);
    virtual void ResetZoneOnly() { m_zoneOnlyLock = false; }

    // Whether an effect light may be shown under the current zone: any light
    // without shadow map or without an owner is; a shadow-casting one is
    // when it is in the current zone, or outside it unless split-screen
    // play leaves it out ("splitScreenDisabled"); none is while no zone is
    // current.
    bool IsLightAllowed(const objLIGHT& light) const;

    const dsSTRING& GetCurrentZone() const { return m_currentZone; }
    bool IsZoneOnlyLocked() const { return m_zoneOnlyLock; }
    const gsLIGHT_SWITCHES& GetPending() const { return m_pending; }
    // Applies the pending switches now (the update's second step).
    void ApplySwitches() { m_pending.Apply(); }

private:
    const gsLIGHT_ZONES_DESC* ZonesDesc() const;

    gsLIGHT_SWITCHES m_pending;
    dsSTRING m_currentZone;
    bool m_zoneOnlyLock = false;
};

// The light-zones singleton; null while there is none.
gsLIGHT_ZONES* gsGetLightZones();
// gsLIGHT_ZONES::IsLightAllowed of the singleton; true without one.
bool IsLightAllowedByZone(const objLIGHT& light);
// Registers the class "light_zones" (parent "entity") in the actor
// registry; false without the registry or its "entity".
bool gsRegisterLightZones();
