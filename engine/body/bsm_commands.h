// Body state machine registration: the call that registers the character
// body state machine's event-parameter records as script types and event
// records (bsm_param_records.h), its property classes (bsm_prop.h), fills
// the part kinds with its 26 kinds (bsm_part_kinds.h), and installs
// the character collision's state-machine hooks (bsm_cdt_hooks.h), fills
// the state-type registries "human" and "body" (bsm_state_registry.h) and
// sets up the lip-sync folders; the shared-world registration calls it last.
//
// Main thread only.
#pragma once

void bsmRegisterCommands();
