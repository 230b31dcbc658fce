// Registrations of the gravity mechanics and of the game physics system's
// categories, each false on failure.
//
// The gravity manager's and the gravity domain's are still the least the
// shell needs (they answer success and register nothing yet).
//
// Main thread only.
#pragma once

// The gravity manager droGRAVITY and its script functions.
bool droRegisterGravity();
// The gravity domain and its vector-change action.
bool droRegisterGravityDomain();
// The game physics system's categories: "dro_base" and "default" under the
// category registry's root "base" (the registry is made when missing), and
// the class file "dro_phys_cat.cls" in the registry's list files. Once: a
// later call finds "dro_base" and changes nothing.
bool droRegisterPhysicsCategories();
