#include "game/fx/dro_fx_registration.h"

bool droRegisterSfxRay() { return true; }

bool droRegisterSfxFlush() { return true; }

bool droRegisterSfxLightnings() { return true; }

bool droRegisterSfxBlob() { return true; }

bool droRegisterJet() { return true; }

bool droRegisterLavaGun() { return true; }

bool droRegisterGrenade() { return true; }

bool droRegisterBlood() { return true; }

bool droRegisterRbProps() { return true; }

bool droRegisterRbPropsSd() { return true; }

bool droRegisterGibs() { return true; }

bool droRegisterShockwave() { return true; }

bool droRegisterSpawner() { return true; }

bool droRegisterProjectiles() { return true; }
