#include "game/coop/dro_coop_registration.h"

bool droRegisterGrenadeIndicator() { return true; }

bool droRegisterVoiceOverDomain() { return true; }

bool droRegisterCoopHelpers() { return true; }

bool droRegisterDebugActor() { return true; }

bool droRegisterHudMarkers() { return true; }

bool droRegisterKillStats() { return true; }

bool droRegisterConeChecker() { return true; }
