#include "engine/world/ws_shared_registrations.h"

bool wsRegisterPjlTracer() { return true; }

bool wsRegisterSwarmRocket() { return true; }

bool wsRegisterPjlPhys() { return true; }

bool wsStartObjectivesMng() { return true; }

bool wsRegisterShotgun() { return true; }

bool wsRegisterLookTrigger() { return true; }

bool wsRegisterVehicle() { return true; }

bool wsRegisterSaveLoadMng() { return true; }

bool wsRegisterObjectives() { return true; }

bool wsRegisterGibs() { return true; }

bool wsNavAidInit(const char*, const char*) { return true; }
