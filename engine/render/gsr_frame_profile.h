// The frame profile: the GPU time of each step of the scene renderer's
// frame, from timestamp queries the step marks issue (the renderer's step
// trace, gsrSetStepTrace), read back frames later without waiting.
//
// A step's time is the time between the mark before it and its own mark:
// "frame" opens a frame, every later mark of the frame closes the work
// since the one before ("depth 0": the depth pre-pass of view 0). A mark
// issues its query only when the device did work since the last issued
// mark (its SubmittedWork moved: a draw, clear, copy or read-back), so a
// step that drew nothing has no time and no line, and the next step with
// work is measured from the last issued mark. Marks of one name and view
// within a frame add up. The report gives, for every issued mark in the
// frame's order (a step first seen in a later frame goes after the step
// before it there), the median of its per-frame times over the measured
// frames and that median's share of the sum of all medians.
// Each mark is handed to the device as it is issued (a flush), so that a
// rasteriser that batches a target's draws charges them to their own step;
// a profiled frame is a little slower than a plain one.
//
// gsrStartFrameProfile installs the step trace (which the profile then
// owns) on the main thread; the marks come on the render thread under the
// video lock, the report on the main thread once gsrFrameProfileDone or
// after the render thread has stopped.
#pragma once

#include <cstdint>
#include <cstdio>

// Starts measuring `frames` frames (1 or more); false while one runs or
// for a count below 1.
bool gsrStartFrameProfile(int32_t frames);
// Whether the requested frames have all been measured.
bool gsrFrameProfileDone();
// The frames measured so far.
int32_t gsrFrameProfileFrames();
// Prints "frame profile: N frames" and a line a step of measurable time:
// "  NAME  MEDIAN ms  SHARE %"; then stops the profile (the trace removed,
// the queries released). False, and nothing printed, without a profile.
bool gsrReportFrameProfile(FILE* out);
