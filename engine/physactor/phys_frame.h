// The physics work of one frame: the world steps once with the frame time
// and the post-step work runs after it, at fixed points of the frame.
//
// The frame clears the once-per-frame flag at its start; the first
// physStepOnce of the frame sets it and steps (unless the current mode
// word has "pause", bit 2); "phys_eng_sys_mt_sync" runs the post-step work
// (physPostStepFrame), and the frame's post-processing then runs only the
// light post-step, or the whole post-step work when nothing ran it, and
// clears the stepping flags. Nothing happens without a physics system, and
// without a world its Step does nothing.
//
// Main thread only.
#pragma once

// The start of a frame: the once-per-frame flag cleared.
void physBeginFrame();
bool physSteppedThisFrame();
// Steps the world once per frame: a second call in the frame does
// nothing, whatever its frame time.
void physStepOnce(float frameTime);
// The post-step work with the frame's frame time: marks it run, then under
// the physics lock (when it can be taken) the pending pass, PostStep,
// PostStepSync and the final pass.
void physPostStepFrame();
// The frame's post-processing: when the post-step work ran, only PostStep
// and the final pass; when the world stepped and it did not, the whole
// work; then both stepping flags cleared.
void physPostProcessFrame();
