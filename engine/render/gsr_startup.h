// The scene renderer's start-up calls: mirrors and portals, the GUI render
// targets, the scope screens, the scene renderer's post-processing and the
// in-world screens; and the shut-down of what they made.
//
// Main thread only.
#pragma once

// Registers the class "mirrorSys" and starts its one actor "mirror_sys"
// (gsrMIRROR_SYS); false when either fails.
bool gsInitMirrors();
// Removes the mirror system's actor.
void gsShutdownMirrors();
// Creates the GUI render targets (gsrGUI_TARGETS) and their texture pool.
bool gsInitGuiRender();
// Creates the scope view (gsrSNIPER_SCREEN) and its texture.
bool gsInitScopeScreens();
// Starts the scene renderer (gsrRENDERER::Init: its frame hooks in the
// video driver, the high-dynamic-range parameters and script functions,
// the post-processing effects and their level hooks) and installs the
// cube-map face renderer (gsr_cube_face.h); true without a renderer.
bool gsInitSceneRender();
// Registers the in-world screens "gfx" and "video" with the object-modifier
// registry (made first by propRegisterObjModifier).
bool gsRegisterWorldScreens();
// Deletes the GUI render targets and the scope screens and removes the
// cube-map face renderer.
void gsShutdownWorldScreens();

// The video parameters "video". A stand-in: true, nothing
// registered yet.
bool videoParamsRegister();
