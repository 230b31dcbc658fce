// The level hooks: the points of a level load and unload at which the level
// system hands work to subsystems it does not link (physics, sound, effects,
// shadow maps, post-processing, the render and light managers, visibility,
// the object library's per-level pools).
//
// Each owner adds its function for the points it acts at; the level system
// runs the functions of a point in the order they were added. A point with
// no function does nothing. The step observer is told of every numbered
// step of a load and an unload as it begins (the loading trace).
//
// Main thread only.
#pragma once

#include <cstdint>

enum gsLEVEL_HOOK : uint8_t {
    // Load and unload.
    gsLEVEL_HOOK_PHYSICS_ENTER,       // first step: the physics system marks itself busy when idle
    gsLEVEL_HOOK_PHYSICS_LEAVE,       // last step (every exit): the busy mark goes
    gsLEVEL_HOOK_LEVEL_POOLS_RESET,   // the object library's per-level material and block pools
    // Load.
    gsLEVEL_HOOK_LOADING_SCREEN_SHOW,     // the loading screen is shown
    gsLEVEL_HOOK_PHYSICS_WORLD_CREATE,    // the physics world of the new level
    gsLEVEL_HOOK_PHYSICS_WORLD_RELEASE,   // a load that failed after the world was made
    gsLEVEL_HOOK_TEXTURE_PROGRESS,        // the texture manager's loading progress callbacks
    gsLEVEL_HOOK_EFFECT_DESCS_REFRESH,    // every description of the effects brand refreshes itself
    gsLEVEL_HOOK_ROOT_REGISTER,           // the scene root's objects with the effects and render managers
    gsLEVEL_HOOK_PHYSICS_BOUNDS,          // the physics system takes the scene bounds
    gsLEVEL_HOOK_SOUND_ZONES_RESET,       // the sound system's sound-zone state for the level
    gsLEVEL_HOOK_SHADOW_MAPS_LOAD,        // the level's static shadow maps
    gsLEVEL_HOOK_PHYSICS_LEVEL_READY,     // the physics level is ready
    gsLEVEL_HOOK_CLASS_SECTION_CACHE,     // the class-description section cache is emptied
    gsLEVEL_HOOK_ANIM_PROJECTS_CLEAR,     // the shared animation projects are destroyed
    gsLEVEL_HOOK_MODEL_DATA_CLEAR,        // the instance constructor's per-model data is freed
    gsLEVEL_HOOK_SMART_DESCS_CLEAR,       // the smart-object description cache is emptied (then the
                                          // state-machine descriptions, fsmLIBRARY::ClearDescs)
    // Messages 1015, 1012 and 1013 to the level object.
    gsLEVEL_HOOK_OBJECTS_CREATED,       // the render manager: the scene's objects exist
    gsLEVEL_HOOK_INSTANCE_REGISTER,     // once per scene instance (hook args: the instance)
    gsLEVEL_HOOK_MANAGERS_TAKE_SCENE,   // the light and render managers take the scene
    gsLEVEL_HOOK_VISIBILITY_START,      // the visibility system takes the scene bounds and instances
    gsLEVEL_HOOK_HDR_LEVEL_START,       // high dynamic range starts the level
    gsLEVEL_HOOK_ANIM_COLLISION,        // the scene finishes its animated-collision set-up
    gsLEVEL_HOOK_LIGHT_LISTS,           // the light manager rebuilds its two light lists
    gsLEVEL_HOOK_VISIBILITY_RELEASE,    // level ended: the visibility system releases the level
    // Unload.
    gsLEVEL_HOOK_OBJECT_PENDING_CLEAR,     // the object library's two per-level pending lists
    gsLEVEL_HOOK_ASYNC_LOADS_CANCEL,       // the table of pending asynchronous loads
    gsLEVEL_HOOK_SHADOW_MAPS_UNLOAD,       // the shadow-map system unloads
    gsLEVEL_HOOK_POSTPROC_STOP,            // every post-processing effect stops (camera slots 0 and 1)
    gsLEVEL_HOOK_VIDEO_LEVEL_RELEASE,      // the video driver's level resources
    gsLEVEL_HOOK_SOUND_LEVEL_END,          // the sound front end ends the level
    gsLEVEL_HOOK_RENDER_RELEASE_ROOT,      // the root's objects leave the render manager (not same level)
    gsLEVEL_HOOK_EFFECTS_RESET,            // the effects manager resets
    gsLEVEL_HOOK_LIGHTS_RESET,             // the light manager's per-level state
    gsLEVEL_HOOK_INSTANCE_WALK,            // the walk over the scene instances (not same level)
    gsLEVEL_HOOK_RENDER_RELEASE_SCENE,     // the render manager releases the scene
    gsLEVEL_HOOK_PHYSICS_LEVEL_RELEASE,    // the physics system releases the level physics
    gsLEVEL_HOOK_POOLED_OBJECTS_RELEASE,   // the pooled shared objects of the attack code
    gsLEVEL_HOOK_TEMPLATE_LISTS_RELEASE,   // the object library's per-template lists
    gsLEVEL_HOOK_ANIM_PRELOAD_CLEAR,       // the animation preloading marks
    gsLEVEL_HOOK_ASYNC_LOADS_CANCEL_2,     // the second table of pending asynchronous loads
    gsLEVEL_HOOK_MATERIAL_LEVEL_RELEASE,   // the material system's per-level records
    gsLEVEL_HOOK_BRAND_DESCS_RELEASE,      // descriptions only their brand references (not same level)
    gsLEVEL_HOOK_MATH_DEFERRED,            // the math library's deferred callbacks, run once and freed
    gsLEVEL_HOOK_COUNT
};

class objINSTANCE;

// What a hook function is told besides its context.
struct gsLEVEL_HOOK_ARGS {
    gsLEVEL_HOOK point = gsLEVEL_HOOK_COUNT;
    bool hasRequest = false;           // the unload has a request (the instance walk: only those 0x400)
    bool sameLevel = false;            // the same level is loaded again
    objINSTANCE* instance = nullptr;   // gsLEVEL_HOOK_INSTANCE_REGISTER
};

using gsLEVEL_HOOK_FUNC = void (*)(void* context, const gsLEVEL_HOOK_ARGS& args);

// Adds the function for the point (after those added before); false for a
// point out of range, a null function or one already added with that
// context.
bool gsAddLevelHook(gsLEVEL_HOOK point, gsLEVEL_HOOK_FUNC function, void* context);
// Takes the function with that context out of the point; nothing when absent.
void gsRemoveLevelHook(gsLEVEL_HOOK point, gsLEVEL_HOOK_FUNC function, void* context);
// Removes every function of every point.
void gsClearLevelHooks();
// Runs the functions of args.point in order.
void gsRunLevelHooks(const gsLEVEL_HOOK_ARGS& args);
void gsRunLevelHooks(gsLEVEL_HOOK point);

// The loading trace: told (unload, step) as each numbered step of a load
// (1-30) or of an unload (1-11) begins. Null: none.
using gsLEVEL_STEP_OBSERVER = void (*)(bool unload, int step);
void gsSetLevelStepObserver(gsLEVEL_STEP_OBSERVER observer);
void gsReportLevelStep(bool unload, int step);
