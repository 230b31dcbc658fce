#include "engine/level/gs_vavozu_track.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// phase - trunc(phase): the whole passes dropped, the sign kept. The
// processor's truncating conversion does it for any phase a cinematic
// reaches; the library's trunc only beyond that.
float FractionalPart(float phase)
{
    if (std::fabs(phase) < 1.0e9f)
        return phase - static_cast<float>(static_cast<int64_t>(phase));
    return phase - std::trunc(phase);
}

}   // namespace

float gsVavozuAnimPhase(const gsVAVOZU_ANIM_EVENT& event, float tf, float lengthFrames)
{
    if (event.timing == gsVAVOZU_ANIM_EVENT::TIMING_DIRECT) {
        if (lengthFrames <= 0.0f)
            return 0.0f;
        const float phase = (tf - static_cast<float>(event.start) + static_cast<float>(event.animOfs)) / lengthFrames;
        return event.animLoop ? FractionalPart(phase) : std::min(phase, 1.0f);
    }
    const int span = event.end - event.start;
    if (span <= 0)
        return 0.0f;
    const float phase = (tf - static_cast<float>(event.start)) / static_cast<float>(span) * event.animScale;
    return FractionalPart(phase);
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
