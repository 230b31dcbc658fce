#include "engine/level/gs_preload_mng.h"

#include "engine/os/os_stand_in.h"

namespace {
gsPRELOAD_MNG* gManager = nullptr;

// The names of block kinds 0 to 21.
const char* const kKindNames[] = {
    "",                       // 0: the list itself
    "SceneData",              // 1
    "CacheBlock",             // 2
    "Shader",                 // 3
    "ShaderCache",            // 4
    "TexturesInfo",           // 5
    "Textures",               // 6
    "TexturesMips64",         // 7
    "SoundData",              // 8
    "Sounds",                 // 9
    "WaveBanks_mem",          // 10
    "WaveBanks_strm_file",    // 11
    "Templates",              // 12
    "VoiceSplines",           // 13
    "Strings",                // 14
    "Ragdolls",               // 15
    "Scene",                  // 16
    "Hkx",                    // 17
    "Gfx",                    // 18
    "TexturesDistanceFile",   // 19
    "CheckPointTexFile",      // 20
    "LoadingScreenGfx",       // 21
};

constexpr int kKindCount = int(sizeof(kKindNames) / sizeof(kKindNames[0]));

}   // namespace

const char* gsPRELOAD_MNG::GetKindName(int kind) const
{
    return kind >= 0 && kind < kKindCount ? kKindNames[kind] : "";
}

TVX_STAND_IN("gsPRELOAD_MNG", "the preload manager: an empty object");
gsPRELOAD_MNG* gsGetPreloadMng() { return gManager; }
void gsSetPreloadMng(gsPRELOAD_MNG* manager) { gManager = manager; }
