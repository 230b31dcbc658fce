// The body's eye point for the place checker's line of sight
// (ctrlSetEyePointSource, engine/fsm/ctrl_place_checker.h): the world
// position of the head node of the body the user owns ("HEAD"; the
// collision origin on a skeleton without one). A user without a body, or a
// body without either node, has none.
//
// Main thread only.
#pragma once

#include "engine/m3d/m3d_vector.h"

class bfsmBODY;

// The eye point of the body; false when it has no head node.
bool bsmEyePoint(const bfsmBODY& body, m3dV& out);
// Installs the source for the bodies objects own (bsmFindBody); once,
// later calls keep it.
void bsmInstallEyePointSource();
