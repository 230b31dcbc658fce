// The level's object load hooks: what the object library's reader does
// with every object it makes (its single new-object hook, obj_chunks.h),
// and the level's object loading that installs them.
//
// The material hook gives an object with geometry the texture densities of
// its parts (m3dGEOM_PART::ComputeDensity) where the file left them at
// their defaults: parts are taken in order while each of their ten values
// is 0 or 1 (within 1e-6); the first part with any other value ends the
// walk. Objects whose faces are compressed per part (m3dFMT_SECOND_PARTS)
// and objects without faces are left alone. The reader makes each part's
// texture-coordinate streams itself, so the hook has none to make.
//
// The loaded hook, installed once a level's objects have loaded, does the
// same for every later object (templates read on demand, compound skins).
// Nothing else is due at load: an object's render data is made by the
// renderer when it first draws the object, and the scene's draw list and
// instance grids take the level's objects and instances when the level is
// prepared (objSCENE::PrepareLevel) and instances are shown.
//
// While the hooks are suppressed (gsSetObjectLoadHooksSuppressed) both do
// nothing: a tool that reads objects for what the file holds sets it.
//
// Main thread and the loading thread (the suppression is atomic).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"

class m3dOBJECT;
class objSCENE;

// The reader's hooks (objNEW_OBJECT_HOOK); a null object does nothing.
void gsObjectMaterialHook(m3dOBJECT* object, int32_t mode);
void gsObjectLoadedHook(m3dOBJECT* object, int32_t mode);
// Makes the hook the object library's new-object hook.
void gsInstallObjectMaterialHook();
void gsInstallObjectLoadedHook();

void gsSetObjectLoadHooksSuppressed(bool suppressed);
bool gsObjectLoadHooksSuppressed();

// The level's objects: the material hook installed, then the level switch
// (gsLevelSwitchPackages: the preload list, else the scene file). On
// failure the templates the scene file brought leave the scene
// (objSCENE::DropTemplates), the hook installed before comes back and the
// answer is false with the reason in `reason`. On success the loaded hook
// stays installed and the answer is true.
bool gsLoadLevelObjects(const char* levelPath, const char* sceneFolder, objSCENE& scene, dsSTRING& reason);
