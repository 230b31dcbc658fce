// The animation core's start-up registration.
//
// propRegisterAnimManager is the least the shell's start-up needs: it
// answers success and does nothing else yet; the owning subsystem builds
// it in place. animInit fills the runtime layers' message maps, once
// however often it is called.
//
// Main thread only.
#pragma once

// Registers the animation-manager property.
bool propRegisterAnimManager();

// The animation initialisation (start-up row 114 runs it): registers the
// runtime layers' message handlers (the first call only).
void animInit();
