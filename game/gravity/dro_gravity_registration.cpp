#include "game/gravity/dro_gravity_registration.h"

bool droRegisterGravity() { return true; }

bool droRegisterGravityDomain() { return true; }

bool droRegisterPhysicsCategories() { return true; }
