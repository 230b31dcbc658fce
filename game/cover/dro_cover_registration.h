// Registrations of the game's cover code, each false on failure.
//
// The least the shell needs: each function below answers success and
// registers nothing yet; the owning subsystem builds it in place.
//
// Main thread only.
#pragma once

// "plr_ctrl_ho" and its "dro" variant, with their use actions.
bool droRegisterPlayerHideoutCtrl();
// The collision spheres and camera states of wall cover.
bool droRegisterWallHideoutSpheres();
// The cover ("hideout") system and its script functions.
bool droRegisterCoverSystem();
