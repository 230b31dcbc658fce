// The synchronised properties' start-up registration.
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Registers the synchronised entity properties.
bool propRegisterSyncable();
