// The network relay's routing: its start-up call.
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Creates the relay's routing blocks and registers the relay's messages.
bool netInitRouting();
