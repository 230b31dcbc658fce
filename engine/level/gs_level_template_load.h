// Loading one template from an open file into the current scene: the
// level's own template files and the template blocks of preload packages
// and archives go through the same steps.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"

class fioFILE;
class objSCENE;
class objTEMPLATE;

// Takes a free template slot of the scene, reads the template named `name`
// from the file at its position (its texture list first), prepares it for
// the level (gsLevelApplyObjectFlags) and marks it objTPL_IN_SCENE, keeping
// the loading screen alive between the steps. Null, with the slot given
// back, when no slot is free, the template does not read or the level's
// preparation refuses it; then `reason` (when given) says why, as the
// object tools do ("ends early at byte N (what was still due)", "not a
// template").
objTEMPLATE* gsLevelLoadTemplateFromFile(objSCENE& scene, const char* name, fioFILE& file, dsSTRING* reason = nullptr);
