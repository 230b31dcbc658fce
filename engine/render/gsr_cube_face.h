// The cube-map face renderer: one face of a capture drawn through the scene
// renderer's frame from the probe's position into the device's targets and
// read back into a picture.
//
// gsrDrawCubeFace prepares a frame of one view (the face's camera: its
// position, direction and roll, the horizontal field of view through its
// aspect), feeds it the scene's static objects and instances as the game's
// frame does, draws it without the user interface and without presenting,
// reads the back buffer and scales it to size x size: the projection of
// aspect 1 fills the whole target, so scaling the target to a square gives
// the face. The renderer's warm-up count and render flags are kept. Null
// without an open device that draws pixels (not the null device), a renderer with a render driver, a
// scene, or a size of 1 to 4096.
//
// gsrInstallCubeFaceRenderer installs it (cubeSetFaceRenderer) and the
// pass over the faces between frames (the frame's pre-process callbacks,
// where no job draws): a second call changes nothing.
//
// Main thread only, where no frame's jobs run.
#pragma once

struct cubeFACE_VIEW;
struct pctPICTURE;

pctPICTURE* gsrDrawCubeFace(const cubeFACE_VIEW& view);
void gsrInstallCubeFaceRenderer();
void gsrRemoveCubeFaceRenderer();
