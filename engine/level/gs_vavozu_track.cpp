#include "engine/level/gs_vavozu_track.h"

bool gsVavozuOwnedActorNeeded(const gsVAVOZU_ITEM& item, int frame)
{
    if (item.animTracks.empty())
        return false;
    for (const gsVAVOZU_ANIM_EVENT& event : item.animTracks.front())
        if (event.start - 1 <= frame && frame <= event.end + 1)
            return true;
    return false;
}

gsVAVOZU_LENS gsVavozuCameraLens(float scaleX, float scaleY) { return {scaleX, scaleY - 1000.0f}; }
