/*
 * Works out the frame ranges that decide whether an owned actor must exist and how long a chosen
 * anim event can be kept without another lookup.
 */
#include "engine/level/gs_vavozu_track.h"

bool gsVavozuOwnedActorNeeded(const gsVAVOZU_ITEM& item, int frame)
{
    if (item.animTracks.empty())
        return false;
    // The first track alone counts: an event from 10 to 20 makes the actor needed from frame 9
    // through 21.
    for (const gsVAVOZU_ANIM_EVENT& event : item.animTracks.front())
        if (event.start - 1 <= frame && frame <= event.end + 1)
            return true;
    return false;
}

void gsVavozuKeepChoice(const gsVAVOZU_ANIM_TRACK& track, int frame, gsVAVOZU_TRACK_STATE& state)
{
    // Cleared first, so that each early return leaves an empty range.
    state.keptEvent = -1;
    state.keptFrom = state.keptUntil = 0;
    const int current = state.current;
    if (current < 0 || current >= static_cast<int>(track.size()))
        return;
    const gsVAVOZU_ANIM_EVENT& chosen = track[static_cast<size_t>(current)];
    int from = chosen.start;
    int until = chosen.end;
    // A chosen event 0 to 100 with earlier events 10 to 20 and 60 to 70 is kept, around frame 30,
    // from 20 up to 60.
    for (int i = 0; i < current; ++i) {
        const gsVAVOZU_ANIM_EVENT& before = track[static_cast<size_t>(i)];
        if (before.start <= frame && frame < before.end)
            return;
        // Before `frame` it covered frames up to its end; after, from its start.
        if (before.start > frame)
            until = std::min(until, before.start);
        else
            from = std::max(from, before.end);
    }
    state.keptEvent = current;
    state.keptFrom = from;
    state.keptUntil = std::max(from, until);
}

gsVAVOZU_LENS gsVavozuCameraLens(float scaleX, float scaleY) { return {scaleX, scaleY - 1000.0f}; }
