// The engine's physics system: the one object through which the engine
// reaches physics.
//
// The object publishes itself: its constructor makes it the global physics
// system (physGetSystem) and its destructor clears the global when it is
// still the current one. The application creates the game's subclass at
// start-up; the layers above replace some operations and keep the others.
//
// The least the shell needs: the object and its defaults for the gravity
// answers (no world exists yet, so the vertical gravity reads 0) and the
// kit's stack-overflow hook. The physics kit wrapper builds the kit world and
// the remaining operations in place.
//
// Main thread only.
#pragma once

#include "engine/m3d/m3d_vector.h"

class physSYSTEM {
public:
    physSYSTEM();
    physSYSTEM(const physSYSTEM&) = delete;
    physSYSTEM& operator=(const physSYSTEM&) = delete;
    virtual ~physSYSTEM();

    // The gravity acting on an object: (0, GetGravityY(), 0) for any object.
    virtual m3dV GetGravity(const void* object);
    // The vertical component of the world's gravity; 0 without a world.
    virtual float GetGravityY();
    // Asked when the physics kit's stack overflows; 0.
    virtual int OnKitStackOverflow();
};

// The physics system; null when none exists.
physSYSTEM* physGetSystem();
