// Common domains: trigger volumes of the kind "common" (class
// "dom_common", parent "domain", served by the base domain system
// "domain_sys", whose viewers are the players) that switch presets of the
// preset system (env_preset_sys.h) on as each viewer enters them and off as
// each leaves: two viewers entering switch them on twice.
//
// The level lists the presets per domain in its scene parameters'
// "presets.DOM.list": each element names a domain ("name", compared
// exactly with the domain's name) and every other key of it is a preset
// type whose value is the preset to switch; several elements of one domain
// all add, in order. An element naming no domain is ignored. The list is
// built when the level starts (actor message 1012), where the domains also
// take a weak handle on the preset system (made then if missing); once that
// system is gone entering and leaving switch nothing (the domain's own
// events still run). A pair whose type the system does not hold is skipped.
//
// Class key "isCinematicLock" (default false): a suspend-mask change that
// adds exactly the cinematic bit 0x10 calls the domain's script method
// "Lock", else one that removes exactly that bit calls "Unlock" (so script
// classes may override them). A locked domain switches nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dom_domain.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class psSECTION;

// The suspend-mask bit a cinematic sets.
inline constexpr uint32_t gsCOMMON_DOM_CINEMATIC_BIT = 0x10;

class gsCOMMON_DOMAIN_DESC : public gsDOMAIN_DESC {
public:
    // The domain's keys, then "isCinematicLock".
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool IsCinematicLock() const { return m_cinematicLock; }
    // For a description made in code.
    void SetCinematicLock(bool on) { m_cinematicLock = on; }

private:
    bool m_cinematicLock = false;
};

struct gsCOMMON_PRESET {
    dsSTRING typeName;
    dsSTRING presetName;
};

class gsCOMMON_DOMAIN : public gsDOMAIN {
public:
    // iaMSG_LEVEL_STARTED: the preset list (see the file comment);
    // iaMSG_MODE_CHANGE: the cinematic lock. Then the domain's handling.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // Unless locked, the presets on (off), then the domain's handling.
    void ObjectEnter(int32_t index) override;
    void ObjectLeave(int32_t index) override;

    // The pairs of the domain's name from a level's "presets.DOM.list"
    // (replacing the list).
    void BuildPresetList(const psSECTION& sceneParams);
    // Each pair's preset activated (on) or deactivated through the preset
    // system the domains hold; nothing once it is gone.
    void SwitchPresets(bool on);
    const dsVECTOR<gsCOMMON_PRESET>& GetPresets() const { return m_presets; }

private:
    bool IsCinematicLock() const;
    void CallScriptMethod(const char* name);

    dsVECTOR<gsCOMMON_PRESET> m_presets;
};

// Registers "dom_common" with the base domain system; false when that
// system has no live actor.
bool gsRegisterCommonDomain();
