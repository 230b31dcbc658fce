// The scene light manager's life in the game: made at start-up (row 80),
// handed each level's scene lights when the level starts and reset when it
// unloads (level hooks), destroyed at shut-down (step 3). The frame's
// selection and snapshot are the renderer's (gsrRENDERER::PrepareFrame).
//
// Main thread only.
#pragma once

class objSCENE;
struct lvlSCENE_RECORD;

// Creates the light manager (objLIGHT_MNG::Create) and adds its level
// hooks; false when the manager cannot be made.
bool gsInitLightManager();
// Takes the hooks out and destroys the manager; nothing when none exists.
void gsShutdownLightManager();

// The scene record the light manager reads: the scene's bounds and static
// objects, and its light records as light descriptions (the record's type
// through vidShaderLightType; colour, matrix and name as stored; the outer
// radius the base radius with the two scale factors, the inner radius the
// fall-off start; a spot's cone angle and inner ratio; the shadow settings
// of the "SMParams" section of the light's script, defaults without one).
// Lights without a position have no range.
void gsBuildSceneLightRecord(const objSCENE& scene, lvlSCENE_RECORD& out);
