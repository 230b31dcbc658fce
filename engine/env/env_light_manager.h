// The scene light manager's life in the game: made at start-up (row 80),
// handed each level's scene lights when the level starts and reset when it
// unloads (level hooks), destroyed at shut-down (step 3). The frame's
// selection and snapshot are the renderer's (gsrRENDERER::PrepareFrame).
//
// Beside it the actor "gs_light_manager" (gsLIGHT_MANAGER), whose class
// description holds the light logic types: the sub-section "LogicTypes" of
// its class section, each key a type's name (case-sensitive, the empty name
// allowed) and its value a section with "priority" (default 0) and
// "maxLights" (default 1); a later key of a name replaces the earlier one.
// Render lights made from light descriptions take their priority and their
// limit of shadow lights of one priority from it (env_light_render.h).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_string.h"

class objSCENE;
struct lvlSCENE_RECORD;

// The class name of the light manager actor.
inline constexpr const char* gsLIGHT_MANAGER_CLASS = "gs_light_manager";

struct gsLIGHT_LOGIC_TYPE {
    int32_t priority = 0;
    int32_t maxLights = 1;
};

class gsLIGHT_MANAGER_DESC : public iactor {
public:
    // The actor keys, then "LogicTypes" (see the file comment).
    void DeclareFields(const psSECTION& section, const char* context) override;
    // Null for a name the map does not hold.
    const gsLIGHT_LOGIC_TYPE* FindLogicType(const char* name) const;
    const dsHASH_MAP<dsSTRING, gsLIGHT_LOGIC_TYPE>& GetLogicTypes() const { return m_logicTypes; }

private:
    dsHASH_MAP<dsSTRING, gsLIGHT_LOGIC_TYPE> m_logicTypes;
};

// Reads the types of a "LogicTypes" section into the map (a type of a name
// it holds replaces the one held).
void gsReadLightLogicTypes(const psSECTION& types, dsHASH_MAP<dsSTRING, gsLIGHT_LOGIC_TYPE>& out);

// The actor adds nothing to iaIACTOR: it holds its class description.
class gsLIGHT_MANAGER : public iaIACTOR {
public:
    // The logic type of the name from the class description; null when
    // there is none.
    const gsLIGHT_LOGIC_TYPE* FindLogicType(const char* name) const;
};

// The running light manager actor; null before gsInitLightManager made it
// and after gsShutdownLightManager.
gsLIGHT_MANAGER* gsGetLightManager();
// Registers the class "gs_light_manager" (parent "iactor") in the actor
// registry when it is missing. False without the registry.
bool gsRegisterLightManagerClass();

// Creates the scene light manager (objLIGHT_MNG::Create) and adds its level
// hooks, then registers "gs_light_manager" and the entity property "light"
// (env_light_prop.h) and starts the manager actor; false when the scene
// light manager cannot be made or the actor cannot be started. A program
// without the actor registry (a tool or a test of the render side) gets the
// scene light manager and its hooks alone.
bool gsInitLightManager();
// Takes the hooks out and destroys the manager, removes the actor; nothing
// for what does not exist.
void gsShutdownLightManager();

// The scene record the light manager reads: the scene's bounds and static
// objects, and its light records as light descriptions (the record's type
// through vidShaderLightType; colour, matrix and name as stored; the outer
// radius the base radius with the two scale factors, the inner radius the
// fall-off start; a spot's cone angle and inner ratio; the shadow settings
// of the "SMParams" section of the light's script, defaults without one).
// Lights without a position have no range.
void gsBuildSceneLightRecord(const objSCENE& scene, lvlSCENE_RECORD& out);
