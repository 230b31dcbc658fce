// The registration of the springs property, which the shared gameplay
// registration runs in its order (engine/app/gs_shared_init.h). A stand-in
// so far: true, nothing registered.
//
// Main thread only.
#pragma once

// The springs property "springs" (parent "prop_syncable"; the push it takes
// is prop_springs.h's).
bool springsRegister();
