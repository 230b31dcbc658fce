// Smart objects and usables: the use processor "use_processor" and the
// spectator use actions "plr_spectator", entered by the shared-world
// registration.
//
// The least the shell needs: each function below answers success and
// registers nothing yet; the owning subsystem builds it in place.
//
// Main thread only.
#pragma once

// False on failure.
bool soRegisterUseProcessor();
