// The collision search's query buffers: the start-up call that gives the
// calling thread its buffer.
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Creates the calling thread's collision query buffer (4,000 entries).
bool cdtInitQueryBuffers();
