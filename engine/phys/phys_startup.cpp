#include "engine/phys/phys_startup.h"

bool physRegisterScriptGlobals() { return true; }

bool physInitEngineSystem() { return true; }

bool physRegisterRigidBody() { return true; }

bool physRegisterChain() { return true; }

bool physRegisterPoint() { return true; }

bool physRegisterShard() { return true; }

bool physRegisterCompound() { return true; }

bool propRegisterFloorInfo() { return true; }
