#include "engine/level/gs_vavozu_track.h"

#include <algorithm>
#include <cmath>

float gsVavozuAnimPhase(const gsVAVOZU_ANIM_EVENT& event, float tf, float lengthFrames)
{
    if (event.timing == gsVAVOZU_ANIM_EVENT::TIMING_DIRECT) {
        if (lengthFrames <= 0.0f)
            return 0.0f;
        const float phase = (tf - static_cast<float>(event.start) + static_cast<float>(event.animOfs)) / lengthFrames;
        return event.animLoop ? phase - std::trunc(phase) : std::min(phase, 1.0f);
    }
    const int span = event.end - event.start;
    if (span <= 0)
        return 0.0f;
    const float phase = (tf - static_cast<float>(event.start)) / static_cast<float>(span) * event.animScale;
    return phase - std::trunc(phase);
}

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
