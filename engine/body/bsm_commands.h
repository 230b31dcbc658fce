// Body state machine commands: the registration call that enters the
// character body state machine's commands; the shared-world registration
// calls it last.
//
// The least the shell needs: the call below registers nothing yet; the owning subsystem builds it in place.
//
// Main thread only.
#pragma once

void bsmRegisterCommands();
