// The network relay's start-up call.
//
// Main thread only.
#pragma once

// Registers the relay's record types and its 21 message types (ids 0-20)
// before any other message type; true.
bool netInitRouting();
