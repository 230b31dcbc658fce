#include "engine/world/ws_objectives_mng.h"

namespace {
wsOBJECTIVES_MNG* gManager = nullptr;
}   // namespace

wsOBJECTIVES_MNG* wsGetObjectivesMng() { return gManager; }
void wsSetObjectivesMng(wsOBJECTIVES_MNG* manager) { gManager = manager; }
