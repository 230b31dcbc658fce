// The registration of the wall-hideout movement code: its states, events
// and animations. Wall cover's body registration calls it at its end.
//
// Main thread only.
#pragma once

// True; registers nothing yet.
bool hoRegisterWlnMovement();
