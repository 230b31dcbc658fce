#include "engine/app/ws_preload_mng.h"

namespace {

// The game's block kinds, from 22 on.
constexpr int kFirstGameKind = 22;
const char* const kGameKindNames[] = {
    "SceneGrs",       // 22
    "SceneScr",       // 23
    "SceneAnimbin",   // 24
    "SceneRain",      // 25
    "SceneCDT",       // 26
    "SceneSM",        // 27
    "SceneSLO",       // 28
    "SceneVis",       // 29
    "AnimStream",     // 30
    "AnimBank",       // 31
};

constexpr int kGameKindCount = int(sizeof(kGameKindNames) / sizeof(kGameKindNames[0]));

}   // namespace

const char* wsPRELOAD_MNG::GetKindName(int kind) const
{
    if (kind >= kFirstGameKind && kind < kFirstGameKind + kGameKindCount)
        return kGameKindNames[kind - kFirstGameKind];
    return gsPRELOAD_MNG::GetKindName(kind);
}
