// The scene environment's start-up calls: the time map, visibility
// domains, fog, ambient lighting, flares, object modifiers, light zones,
// presets, the common and cube-map domains (the light manager's is
// env_light_manager.h).
//
// Each registers what its file names; false when it cannot be made.
//
// Main thread only.
#pragma once

// Creates the time map "gs_time_map" (env_time_map.h); false without the
// actor registry.
bool gsInitTimeMap();
// Registers the visibility domains "dom_vis" and starts their system
// (env/vis_system.h); false when it cannot be made.
bool gsInitVisibilityDomains();
// Registers the fog domains and starts the fog system (env/fog_system.h),
// which loads the sky's and the fog volumes' files; false when it cannot be
// made.
bool gsInitFog();
// Loads the default ambient and registers "vidSetAmbient" (env_ambient.h).
bool gsInitAmbient();
// Registers the flares' object type "flare" and the manager's class
// (gsFlareRegister, env_flares.h).
bool gsInitFlares();
// Makes the object-modifier registry with its classes and the property
// "prop_obj_modifier" (prop_obj_modifier.h).
bool propRegisterObjModifier();
// Registers the light zones "light_zones" (env_light_zones.h); false
// without the actor registry.
bool gsInitLightZones();
// Makes the preset system "preset_sys" (env_preset_sys.h); false without
// the actor registry.
bool gsInitPresets();
// Registers the common domain "dom_common" (env_common_domain.h); false
// when the base domain system has no actor.
bool gsInitCommonDomain();
// Registers the cube-map builder domain "dom_cubemap_builder" and starts
// its system (env_cubemap.h); false when it cannot be made.
bool gsInitCubemapDomain();
// Makes the flare lock; the manager comes with a level's first flare.
bool gsStartFlareManager();

// Registers the water entity "water" on "entity" (env_water.h), once, the
// entity classes first when they are not yet; false without the actor
// registry.
bool waterRegister();

// Registers the light domain "dom_light" (env_light_domain.h); false when
// the base domain system has no actor.
bool domLightRegister();
