// The game's scene-environment registration: its grass entity class
// "dro_grass".
//
// The class itself is not registered yet: the registration reads the grass
// types and texture list and starts the level grass (grs_level.h).
//
// Main thread only.
#pragma once

// Registers "dro_grass".
bool droRegisterGrass();
