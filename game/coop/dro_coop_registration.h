// Registrations of the co-op, quick-time event and player-helper code, each
// false on failure (the co-op script helpers register through
// game/coop/dro_ssl_helpers.h, the quick-time event state types through
// game/coop/dro_qte.h, the voice-over domain through
// game/coop/dro_voiceover_domain.h).
//
// Main thread only.
#pragma once

// The player damage and death classes ("plr_fireable_dro",
// game/coop/plr_fireable_dro.h); the gravity manager's start-up calls it
// after the gravity and floating-object registrations.
bool coopDamageDeathRegistration();
