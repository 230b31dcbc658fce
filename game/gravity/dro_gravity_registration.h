// Registrations of the gravity mechanics and of the game physics system's
// categories, each false on failure.
//
// The least the shell needs: each function below answers success and
// registers nothing yet; the owning subsystem builds it in place.
//
// Main thread only.
#pragma once

// The gravity manager droGRAVITY and its script functions.
bool droRegisterGravity();
// The gravity domain and its vector-change action.
bool droRegisterGravityDomain();
// The game physics system's categories ("dro_phys_cat.cls").
bool droRegisterPhysicsCategories();
