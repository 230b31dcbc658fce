// The renderer's visibility pass run at once, outside a frame: play that
// jumps to a checkpoint needs the visibility domains right for the cameras
// where they now are before its scripts go on.
//
// Main thread only.
#pragma once

struct m3dV;

// The camera positions (the second null for one view) go to the
// visibility domains as a jump (every domain classified anew, as on a cut
// of the frame's view), and the domains refresh against the level scene.
// Nothing without the visibility domains.
void gsrForceVisibility(const m3dV& first, const m3dV* second);
