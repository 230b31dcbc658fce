// Material domains: trigger volumes of the kind "mtl" (class "dom_mtl",
// parent "domain", in a system of their own, "dom_mtl_sys") that give a
// hit inside them a game material of their own, whatever surface was hit:
// a puddle, a layer of sand, a pile of leaves.
//
// Class keys, read after the domain's, from the subsection "DOM_MTL":
// "material" (the material's name, "mtlWOOD"; default "???", which names
// no material) and "noMix" (bool, default true: the surface's own material
// is not added after the domain's). The name is resolved to a material id
// through the lookup the material database installs (matSetNameLookup)
// when the domain's volume is built (level start, or start while a level
// runs); a domain without a name, or whose name no material has, gives
// none. With TVX_DEBUG_OUTPUT a domain whose material is found prints
// "materials: DOMAIN: KIND", KIND the material's surface kind (its
// end-effect type, "water").
//
// The domains mark no candidates: the system has none, so their updates
// only follow their instances. They answer only matFindDomainMaterial.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/ds/ds_string.h"

struct m3dV;

// The material id of a name; -1 for none.
using matNAME_LOOKUP = int32_t (*)(const char* name);
// The installed lookup; null removes it (every name then gives none).
void matSetNameLookup(matNAME_LOOKUP lookup);

class matDOMAIN_DESC : public gsDOMAIN_DESC {
public:
    // The domain's keys, then "DOM_MTL" with "material" and "noMix".
    void DeclareFields(const psSECTION& section, const char* context) override;

    const dsSTRING& GetMaterialName() const { return m_material; }
    bool IsNoMix() const { return m_noMix; }
    // For a description made in code.
    void SetMaterialName(const char* name) { m_material = dsSTRING(name ? name : ""); }
    void SetNoMix(bool on) { m_noMix = on; }

private:
    dsSTRING m_material{"???"};
    bool m_noMix = true;
};

// The domain's state bit that marks "noMix" (set with the material when
// the volume is built).
inline constexpr uint32_t matDOM_NO_MIX = 0x200;

class matDOMAIN : public gsDOMAIN {
public:
    // The material id resolved from the description; -1 for none.
    int32_t GetMaterial() const { return m_material; }
    // Whether the state word has matDOM_NO_MIX.
    bool IsNoMix() const;
    // Whether the domain's main volume or one of its extra ones contains
    // the point.
    bool ContainsPoint(const m3dV& point) const;
    // Resolves the material name and sets or clears matDOM_NO_MIX, then
    // the domain's own handling.
    void OnVolumeBuilt() override;

private:
    int32_t m_material = -1;
};

// The system of the material domains: no candidates.
class matDOMAIN_SYS : public gsDOMAIN_SYS {
public:
    int32_t GetCandidateCount() override { return 0; }
};

// Registers "dom_mtl" with its system and starts the system; true when it
// runs (a second call keeps the first system). False when the actor
// registry is missing.
bool matStartDomains();
// Removes the system from the actor manager (its domains go with it).
void matReleaseDomains();
// The running system; null before matStartDomains and after the release.
matDOMAIN_SYS* matGetDomainSystem();

// The first domain of the system, in its order, that contains the point
// and has a material: its id and noMix flag. False when there is none.
bool matFindDomainMaterial(const m3dV& point, int32_t& material, bool& noMix);
