#include "actor/ia_startup.h"

bool iaInitActorClasses() { return true; }

bool entInitEntities() { return true; }

bool gsInitDomains() { return true; }

bool gsInitFarm() { return true; }
