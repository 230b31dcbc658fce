#include "engine/pass/vid_pass_registry.h"

#include "engine/pass/vid_pass_decal.h"
#include "engine/pass/vid_pass_glt.h"
#include "engine/pass/vid_pass_particles.h"
#include "engine/pass/vid_pass_trail.h"
#include "engine/video/vid_pass.h"

namespace {

// The singleton of each index, built on its first call; null for a kind
// this library does not build yet. Kinds are added here as they are built.
using PASS_SINGLETON = vidPASS* (*)();
constexpr PASS_SINGLETON kSingletons[vidPASS_COUNT] = {
    nullptr, vidGetPassDecal, nullptr, nullptr, nullptr, nullptr,   nullptr, nullptr, nullptr, vidGetPassGlt,
    nullptr, nullptr,         nullptr, nullptr, nullptr, nullptr,   nullptr, nullptr, nullptr, nullptr,
    vidGetPassParticles, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    vidGetPassTrail,
};

}   // namespace

void RegisterAllPasses()
{
    // Built in index order: the statics of the singletons are destroyed in
    // reverse.
    vidPASS* passes[vidPASS_COUNT] = {};
    for (int32_t i = 0; i < vidPASS_COUNT; ++i)
        passes[i] = kSingletons[i] ? kSingletons[i]() : nullptr;
    for (int32_t i = 0; i < vidPASS_COUNT; ++i)
        vidSetPass(i, passes[i]);
}
