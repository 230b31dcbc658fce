// Light domains: trigger volumes of the kind "light" (class "dom_light",
// parent "domain", served by the base domain system "domain_sys", whose
// viewers are the local players) that switch light zones
// (env_light_zones.h) for the view of the player who enters them.
//
// Class keys, read after the domain's: "EffectedGroups", a section of zone
// name = bool (true puts the zone on the enable list, any other value on
// the disable list, in key order); "isCinematicLock" (default false). A node
// with a parameter section of its own appends its groups to the class's.
//
// Entering (ObjectEnter) while the domain holds no locks switches the
// disable list off, then the enable list on, for the entering player's
// view: the first view for the first local player, the second for anyone
// else. With "isCinematicLock", a suspend-mask change that leaves bit 2
// alone and sets bit 0x10 calls the script event "OnLocked"; one that
// clears 0x10 first releases the light zones' zone-only lock, then calls
// "OnUnlocked".
//
// The domain binds to the light zones when its volume is built: the level
// scene's instance "Light_zones" when it belongs to a light-zones entity;
// without it every application does nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dom_domain.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class gsLIGHT_ZONES;

// The level scene's instance the light domains bind to.
inline constexpr const char* gsLIGHT_ZONES_INSTANCE = "Light_zones";
// Suspend-mask bits a cinematic lock watches.
inline constexpr uint32_t gsLIGHT_DOM_CINEMATIC_BIT = 0x10;
inline constexpr uint32_t gsLIGHT_DOM_IGNORED_BIT = 0x2;

class gsLIGHT_DOMAIN_DESC : public gsDOMAIN_DESC {
public:
    // The domain's keys, then "EffectedGroups" and "isCinematicLock".
    void DeclareFields(const psSECTION& section, const char* context) override;

    const dsVECTOR<dsSTRING>& GetEnableList() const { return m_enable; }
    const dsVECTOR<dsSTRING>& GetDisableList() const { return m_disable; }
    bool IsCinematicLock() const { return m_cinematicLock; }
    // The bound light zones; null before binding or once they are gone.
    gsLIGHT_ZONES* GetLightZones() const;
    void SetLightZones(gsLIGHT_ZONES* zones);
    // For a description made in code.
    void AddGroup(const char* name, bool enable);
    void SetCinematicLock(bool on) { m_cinematicLock = on; }

private:
    dsVECTOR<dsSTRING> m_enable;
    dsVECTOR<dsSTRING> m_disable;
    bool m_cinematicLock = false;
    dsWEAK_REF<iaIACTOR> m_lightZones;
};

class gsLIGHT_DOMAIN : public gsDOMAIN {
public:
    // The disable list off, then the enable list on, through EnableZone
    // with exclusive = secondView; nothing without light zones or while
    // their zone-only lock is set.
    void ApplyEffectedGroups(bool secondView);
    // The lists for the viewer's view (see the file comment), then the
    // domain's own handling.
    void ObjectEnter(int32_t index) override;
    // Binds the light zones.
    void OnVolumeBuilt() override;
    // The cinematic lock (see the file comment), then the domain's own
    // handling.
    void ChangeSuspendMask(uint32_t previousMode, uint32_t newMode) override;

private:
    gsLIGHT_DOMAIN_DESC* LightDesc() const;
    void CallEvent(int member);
};

// Registers "dom_light" with the base domain system; false when that
// system has no live actor.
bool gsRegisterLightDomain();
