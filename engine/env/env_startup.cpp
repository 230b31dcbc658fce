#include "engine/env/env_startup.h"

bool gsInitTimeMap() { return true; }

bool gsInitLightManager() { return true; }

bool gsInitVisibilityDomains() { return true; }

bool gsInitFog() { return true; }

bool gsInitAmbient() { return true; }

bool gsInitFlares() { return true; }

bool propRegisterObjModifier() { return true; }

bool gsInitLightZones() { return true; }

bool gsInitPresets() { return true; }

bool gsInitCommonDomain() { return true; }

bool gsInitCubemapDomain() { return true; }

bool gsStartFlareManager() { return true; }
