// The synchronised properties' start-up registration (mp/prop_syncable.cpp).
//
// Main thread only.
#pragma once

// Registers "prop_syncable" under "prop_base" and "prop_syncable_entity"
// under it in the property registry, with their class masks. True; nothing
// is registered when the registry does not exist yet.
bool propRegisterSyncable();
