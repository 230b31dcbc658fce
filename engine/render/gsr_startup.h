// The scene renderer's start-up calls: mirrors and portals, the user
// interface's render object, the scope screens, the scene renderer's
// post-processing and the in-world screens.
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Creates the mirror and portal system.
bool gsInitMirrors();
// Creates the user-interface render object.
bool gsInitGuiRender();
// Creates the scope screen render targets.
bool gsInitScopeScreens();
// Starts the scene renderer (gsrRENDERER::Init: its frame hooks in the
// video driver); true without a renderer.
bool gsInitSceneRender();
// Registers the in-world user-interface screens.
bool gsRegisterWorldScreens();
