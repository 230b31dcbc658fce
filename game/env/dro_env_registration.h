// The game's scene-environment registration: the grass entity classes
// "grass" and the interactive grass "dro_grass" (dro_grass.h). The grass
// types and texture list are read by the shared registration
// (grassRegister, engine/env/grass/grs_entity.h).
//
// Main thread only.
#pragma once

// Registers "grass" and "dro_grass"; false without the entity class.
bool droRegisterGrass();
