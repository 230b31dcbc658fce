// Player camera registration: the player camera classes and the camera
// controller, entered by the shared-world registration.
//
// The least the shell needs: each function below answers success and
// registers nothing yet; the owning subsystem builds it in place.
//
// Main thread only.
#pragma once

// False on failure.
bool plrRegisterCamera();
