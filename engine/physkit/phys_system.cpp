#include "engine/physkit/phys_system.h"

#include "engine/os/os_stand_in.h"

namespace {
physSYSTEM* gSystem = nullptr;
}   // namespace

physSYSTEM::physSYSTEM() { gSystem = this; }

physSYSTEM::~physSYSTEM()
{
    if (gSystem == this)
        gSystem = nullptr;
}

TVX_STAND_IN(
    "physSYSTEM",
    "the physics kit: the object publishing itself; gravity 0 and no stack-overflow handling; no other operation");
m3dV physSYSTEM::GetGravity(const void*) { return m3dV{0.0f, GetGravityY(), 0.0f}; }

float physSYSTEM::GetGravityY() { return 0.0f; }

int physSYSTEM::OnKitStackOverflow() { return 0; }

physSYSTEM* physGetSystem() { return gSystem; }
