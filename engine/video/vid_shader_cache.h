// The shader caches: the start-up call that loads their archives.
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Loads the shader cache archives.
bool vidLoadShaderCaches();
