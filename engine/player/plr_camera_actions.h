// The camera's rule-language actions (sml_registry.h):
//   ShakeCamera(name, label = "", scale = 1.0)  starts the camera's preset
//       shake as the native "StartShakeCamera" does (the preset's own times);
//   StopShakeCamera(nameOrLabel = "")           stops the shakes matching it.
// Other argument counts fail the compilation with the syntax code and
// "Wrong parameters count for action ShakeCamera" (StopShakeCamera).
// The camera of both is the actor's own when it is a local player;
// otherwise the camera of the holder of the actor's first weapon property.
//
// Main thread only.
#pragma once

class iaIACTOR;
class plrCAMERA_BASE;

// The camera the two actions work on (above); null without one.
plrCAMERA_BASE* plrFindActionCamera(iaIACTOR* actor);

// Adds both to the rule-language registry; a name registered already keeps
// its first handler and is reported by the registry's duplicate code. True
// when both were added.
bool plrRegisterCameraActions();
