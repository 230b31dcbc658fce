// The physics game systems' start-up registrations: the physical object
// classes (the engine system actors, the script globals, "phys_rb",
// "phys_chain", the compounds and the floor-info property are
// engine/physactor's phys_eng_sys.h, phys_script_globals.h, phys_rb.h,
// phys_chain.h, phys_compound.h and prop_floor_info.h).
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Registers "phys_point".
bool physRegisterPoint();
// Registers "phys_shard".
bool physRegisterShard();
