// The registration of the springs property, which the shared gameplay
// registration runs in its order (engine/app/gs_shared_init.h).
//
// Main thread only.
#pragma once

// Registers the springs property "springs" under "prop_syncable"
// (prop_springs.h), once; true, nothing done, without the property
// registry.
bool springsRegister();
