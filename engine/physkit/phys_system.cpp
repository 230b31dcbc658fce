#include "engine/physkit/phys_system.h"

namespace {
physSYSTEM* gSystem = nullptr;
}   // namespace

physSYSTEM::physSYSTEM() { gSystem = this; }

physSYSTEM::~physSYSTEM()
{
    if (gSystem == this)
        gSystem = nullptr;
}

m3dV physSYSTEM::GetGravity(const void*) { return m3dV{0.0f, GetGravityY(), 0.0f}; }

float physSYSTEM::GetGravityY() { return 0.0f; }

int physSYSTEM::OnKitStackOverflow() { return 0; }

physSYSTEM* physGetSystem() { return gSystem; }
