// Body state machine registration: the call that registers the character
// body state machine's property classes (bsm_prop.h) and binds the script
// names of its event-parameter types; the shared-world registration calls
// it last.
//
// Main thread only.
#pragma once

void bsmRegisterCommands();
