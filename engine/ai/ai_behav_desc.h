// Behaviour descriptors: the registry "behavior" of the 23 descriptor
// types (`d_simple` and its descendants), the game-wide descriptors of
// "behav.ps" with their presets, the type words of a descriptor's "type"
// key, and the kind-to-class factory table the stack creates from
// (ai_bhv_stack.h: CreateByKind, CreateByName, KindOfType). The table starts
// empty: the behaviour families (engine/aibhv) register their classes and
// their script functions with it at start-up.
//
// A descriptor name beginning with "$" names a preset (a sub-section of
// "behav.ps"): it resolves to an empty section with the preset linked.
// Other names are sub-sections of the unit's descriptor set. A section's
// "preset" key links the named preset behind it (its keys serve as
// fallbacks), and a linked preset's own "preset" is linked in turn; a
// chain that comes back to a preset already linked stops there.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/brand.h"
#include "engine/actor/dsc_desc.h"
#include "engine/ps/ps_section.h"

class aiUNIT;
class bhvBASE;
class sslCLASS_REF;

// A descriptor type's block: the values its behaviour class reads.
class bhvDESC : public sslDESC {
public:
    // Reads the type's keys from a descriptor section. Nothing here.
    virtual void Read(const psSECTION& section) { (void)section; }
    // Registers the behaviour's script functions with the unit's script
    // class.
    virtual void RegisterScriptFunctions(sslCLASS_REF& unitClass) = 0;
};

// The registry "behavior", listed in the brand list (which owns it); made
// on first use.
BRAND& bhvRegistry();
// Registers the 23 types once, in their table order, each under its parent
// ("null" for d_simple). A second call does nothing.
void RegisterDescriptorTypes();
// The registry record of the type; null for a null or unregistered name.
BRAND_ENTRY* FindDescriptorType(const char* name);
// RegisterScriptFunctions of every registered type's prototype, in
// registry order.
void RegisterAllScriptFunctions(sslCLASS_REF& unitClass);

// The game-wide descriptors ("behav.ps"), held for the AI.
void bhvSetGlobalDescriptors(const psSECTION& section);
const psSECTION& bhvGetGlobalDescriptors();
// Adds the "behav.ps" sub-section of the name to `out` as a linked
// section; false when there is none.
bool GlobalDescriptor(const char* name, psSECTION& out);
// The section a descriptor name resolves to in the unit's descriptor set
// (null: the global descriptors), presets linked; false when none.
bool bhvResolveDescriptor(const char* name, const psSECTION& set, psSECTION& out);

// The kind a type word makes (exact case); -1 for any other word.
int32_t bhvKindOfType(const char* word);

// The kinds the factory table holds: 0 to bhvKIND_LIMIT - 1.
inline constexpr int32_t bhvKIND_LIMIT = 64;
// Makes a behaviour of one class for the unit; the caller owns it.
using bhvMAKE_FUNC = bhvBASE* (*)(aiUNIT* unit);
// Adds the class of the kind to the factory table under its name ("bhvHO"),
// replacing the kind's earlier class; false for a kind outside the table or
// a null name or maker.
bool bhvRegisterBuiltIn(int32_t kind, const char* className, bhvMAKE_FUNC make);
// A behaviour of the kind's registered class; null for a kind without one.
bhvBASE* bhvCreateBuiltIn(int32_t kind, aiUNIT* unit);
// The name of the kind's registered class; null for none.
const char* bhvBuiltInClassName(int32_t kind);

// Registers a family's script functions ("HO_...") with a unit's script class.
using bhvSCRIPT_REGISTRAR = bool (*)(const sslCLASS_REF& unitClass);
// The registrar the descriptor type's RegisterScriptFunctions calls, replacing
// its earlier one; false for a type not in the table or a null registrar.
bool bhvRegisterScriptFunctions(const char* type, bhvSCRIPT_REGISTRAR registrar);
