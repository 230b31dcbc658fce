// The level's shadow domains: which of the level's visibility domains a
// static shadow caster lies in, and the loaded casters joined to them.
//
// The cache builder gives each caster a 256-bit mask, bit j set when the
// caster's box meets the box of domain j of the visibility system's domain
// list (env/vis_system.h; domains past 255 have no bit). When a level's
// cache is loaded, each caster is registered with every domain its mask
// names that takes static objects (description flag visDOM_INCLUDE_STAT),
// so that the domain shows and hides it with the level's own static
// objects; before the casters are destroyed they leave every domain.
//
// Main thread only (level start and end, the builder).
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/render/gsr_shadow_light.h"

class visSYSTEM;
struct m3dBOX;

// The domains of the system whose box meets the box.
gsSM_DOMAIN_MASK gsSmDomainMaskOfBox(const visSYSTEM& system, const m3dBOX& box);
// The builder's domain callback: context is the visSYSTEM (null: no
// domains, a zero mask).
gsSM_DOMAIN_MASK gsSmLevelDomainsOf(const m3dBOX& box, void* context);

// Registers every caster of the records with each domain its mask names
// whose description has visDOM_INCLUDE_STAT; a bit past the end of the
// domain list registers nothing. Answers how many registrations were made.
int32_t gsSmJoinDomains(visSYSTEM& system, const dsVECTOR<gsSM_STATIC_LIGHT*>& records);
// Takes every caster of the records out of the system's domains.
void gsSmLeaveDomains(visSYSTEM& system, const dsVECTOR<gsSM_STATIC_LIGHT*>& records);
