#include "engine/actor/ent_entity.h"

entENTITY::entENTITY() : iaOBJECT(entUPDATE_PRIORITY) {}

entENTITY::~entENTITY() = default;
