// A kit physics system with a world (bounds -100..100) whose ragdoll
// library holds the five-bone test template, for the tests that make real
// ragdolls: physics, body parts and the cover's wall bodies.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_system_hk.h"
#include "tests/physkit/phys_ragdoll_fixture.h"

namespace phystest {

// Starts the kit and its world and adds the template under name (empty: the
// asset's own name, "dummy"); false when the world or library is missing.
inline bool StartWorldWithFiveBones(physSYSTEM_HK& system, const char* name)
{
    const float bounds[6] = {-100, -100, -100, 100, 100, 100};
    system.InitKit();
    system.CreateWorld(bounds);
    if (!system.HasWorld() || !system.GetRagdollLibrary())
        return false;
    std::vector<uint8_t> bytes;
    physWriteAsset(Template(kFiveBones), bytes);
    system.GetRagdollLibrary()->Add(
        system.GetRagdollLibrary()->LoadTemplate(name, bytes.data(), int32_t(bytes.size())));
    return true;
}

}   // namespace phystest
