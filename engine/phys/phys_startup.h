// The physics game systems' start-up registrations: the physical object
// classes and the floor-info property (the engine system actors, the
// script globals, "phys_rb", "phys_point" and "phys_shard" are
// engine/physactor's phys_eng_sys.h, phys_script_globals.h, phys_rb.h,
// phys_point.h and phys_shard.h).
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Registers "phys_chain".
bool physRegisterChain();
// Registers "compound".
bool physRegisterCompound();
// Registers the floor-info property.
bool propRegisterFloorInfo();
