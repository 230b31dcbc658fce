// The start-up calls of the synchronised actor side: the synchronised
// properties' registration (mpactor/prop_syncable.cpp) and the domains'
// synchronised side (mpactor/dom_sync.cpp).
//
// Main thread only.
#pragma once

// Registers "prop_syncable" under "prop_base" and "prop_syncable_entity"
// under it in the property registry, with their class masks, and builds the
// entities' script-event interface. True; nothing is registered when the
// registry does not exist yet.
bool propRegisterSyncable();
// Builds the domains' sync interface "gsDOMAIN" and installs their
// synchronised side in place of the single-machine one. True.
bool gsDomainInstallSync();
