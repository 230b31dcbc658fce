#include "game/gravity/dro_gravity_registration.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("droRegisterGravity", "registers the gravity manager droGRAVITY and its script functions");
bool droRegisterGravity() { return true; }

TVX_STAND_IN("droRegisterGravityDomain", "registers the gravity domain and its vector-change action");
bool droRegisterGravityDomain() { return true; }

TVX_STAND_IN("droRegisterPhysicsCategories", "registers the game physics system's categories (\"dro_phys_cat.cls\")");
bool droRegisterPhysicsCategories() { return true; }
