// The registrations of the small properties the shared gameplay
// registration runs in its order (engine/app/gs_shared_init.h). Each is a
// stand-in so far: true, nothing registered.
//
// Main thread only.
#pragma once

// The springs property "springs" (parent "prop_syncable"; the push it takes
// is prop_springs.h's).
bool springsRegister();
// The turret "turret" (parent "prop_syncable"), beside the aiming property
// "turret_aim" (prop_turret_aim.h).
bool turretRegister();
