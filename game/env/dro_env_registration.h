// The game's scene-environment registration: its grass entity class
// "dro_grass".
//
// The least the shell needs: each function below answers success and
// registers nothing yet; the owning subsystem builds it in place.
//
// Main thread only.
#pragma once

// Registers "dro_grass".
bool droRegisterGrass();
