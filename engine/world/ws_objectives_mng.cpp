#include "engine/world/ws_objectives_mng.h"

#include "engine/os/os_stand_in.h"

namespace {
wsOBJECTIVES_MNG* gManager = nullptr;
}   // namespace

TVX_STAND_IN("wsOBJECTIVES_MNG", "the objectives manager: an empty object");
wsOBJECTIVES_MNG* wsGetObjectivesMng() { return gManager; }
void wsSetObjectivesMng(wsOBJECTIVES_MNG* manager) { gManager = manager; }
