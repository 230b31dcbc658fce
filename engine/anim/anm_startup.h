// The animation core's start-up registration.
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Registers the animation-manager property.
bool propRegisterAnimManager();
