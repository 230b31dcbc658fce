// The animation core's start-up registration.
//
// animInit fills the runtime layers' message maps, once however often it
// is called. (The animation properties' registration, above the actors, is
// prop_anim_startup.h's.)
//
// Main thread only.
#pragma once

// The animation initialisation (start-up row 114 runs it): registers the
// runtime layers' message handlers, the pose controller's, the blend-tree
// layers' and the auxiliary layers' with their faders', and builds the
// template parameter schema (animTPL_FLAGS) before any bank or project
// loads (the first call only).
void animInit();
