// Cinematic track rules: phases, owned-actor lifetime, event choice, lens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/level/gs_vavozu_track.h"

namespace {

gsVAVOZU_ANIM_EVENT Event(int start, int end, const char* name = "")
{
    gsVAVOZU_ANIM_EVENT event;
    event.animName = name;
    event.start = start;
    event.end = end;
    return event;
}

TEST(VavozuTrack, DirectPhase)
{
    struct CASE {
        float tf;
        bool loop;
        float phase;
    };
    const CASE cases[] = {{40.0f, false, 0.5f}, {100.0f, false, 1.0f}, {100.0f, true, 0.5f}, {10.0f, false, 0.0f}};
    for (const CASE& c : cases) {
        gsVAVOZU_ANIM_EVENT event = Event(10, 200);
        event.timing = gsVAVOZU_ANIM_EVENT::TIMING_DIRECT;
        event.animLoop = c.loop;
        EXPECT_NEAR(gsVavozuAnimPhase(event, c.tf, 60.0f), c.phase, 1e-5f) << c.tf << " " << c.loop;
    }
    gsVAVOZU_ANIM_EVENT offset = Event(10, 200);
    offset.timing = gsVAVOZU_ANIM_EVENT::TIMING_DIRECT;
    offset.animOfs = 15;
    EXPECT_NEAR(gsVavozuAnimPhase(offset, 25.0f, 60.0f), 0.5f, 1e-5f);
    // An animation of no length has no phase to give.
    EXPECT_EQ(gsVavozuAnimPhase(offset, 25.0f, 0.0f), 0.0f);
}

TEST(VavozuTrack, ScaledPhase)
{
    gsVAVOZU_ANIM_EVENT event = Event(0, 100);
    event.animScale = 2.0f;
    EXPECT_NEAR(gsVavozuAnimPhase(event, 75.0f, 60.0f), 0.5f, 1e-5f);
    EXPECT_NEAR(gsVavozuAnimPhase(event, 25.0f, 60.0f), 0.5f, 1e-5f);
    // Scale 0 holds the first pose.
    event.animScale = 0.0f;
    EXPECT_EQ(gsVavozuAnimPhase(event, 75.0f, 60.0f), 0.0f);
    // An empty span gives the first pose, not a division by zero.
    gsVAVOZU_ANIM_EVENT empty = Event(5, 5);
    empty.animScale = 1.0f;
    EXPECT_EQ(gsVavozuAnimPhase(empty, 5.0f, 60.0f), 0.0f);
}

TEST(VavozuTrack, FarmableActorLivesAroundItsEvent)
{
    gsVAVOZU_ITEM item;
    item.animTracks.push_back({Event(50, 80)});
    for (int frame : {48, 49, 50, 80, 81, 82})
        EXPECT_EQ(gsVavozuOwnedActorNeeded(item, frame), frame >= 49 && frame <= 81) << frame;
    // Only the first track counts.
    gsVAVOZU_ITEM second;
    second.animTracks.push_back({});
    second.animTracks.push_back({Event(0, 10)});
    EXPECT_FALSE(gsVavozuOwnedActorNeeded(second, 5));
    EXPECT_FALSE(gsVavozuOwnedActorNeeded(gsVAVOZU_ITEM(), 5));
}

TEST(VavozuTrack, EventChoice)
{
    const gsVAVOZU_ANIM_TRACK track = {Event(0, 10, "a"), Event(5, 20, "missing"), Event(8, 30, "b")};
    std::vector<std::string> looked;
    auto lookup = [&looked](const dsSTRING& name) {
        looked.emplace_back(name.CStr());
        return !(name == "missing");
    };
    // The current event is kept without a lookup.
    gsVAVOZU_EVENT_CHOICE choice = gsVavozuChooseEvent(track, 9, 0, lookup);
    EXPECT_EQ(choice.chosen, 0);
    EXPECT_TRUE(choice.found);
    EXPECT_TRUE(looked.empty());
    // A missing animation is passed over to the next covering event.
    choice = gsVavozuChooseEvent(track, 12, 0, lookup);
    EXPECT_EQ(choice.chosen, 2);
    EXPECT_TRUE(choice.found);
    EXPECT_EQ(looked, (std::vector<std::string>{"missing", "b"}));
    // Only the missing one covers the frame: chosen, not found.
    const gsVAVOZU_ANIM_TRACK lone = {Event(5, 20, "missing")};
    choice = gsVavozuChooseEvent(lone, 6, -1, lookup);
    EXPECT_EQ(choice.chosen, 0);
    EXPECT_FALSE(choice.found);
    // Nothing covers the end frame itself.
    choice = gsVavozuChooseEvent(lone, 20, -1, lookup);
    EXPECT_EQ(choice.chosen, -1);
}

// Over the kept range the walk answers the current event found without a
// lookup, whatever the lookups would say; the range is empty where an event
// before the current one covers the frame, and holds the frame otherwise.
TEST(VavozuTrack, KeptChoiceIsWhereTheWalkKeepsTheCurrentEventUnasked)
{
    const std::vector<gsVAVOZU_ANIM_TRACK> tracks = {
        {Event(0, 10), Event(5, 20), Event(8, 30)},      // overlapping, sorted
        {Event(10, 40), Event(0, 5), Event(20, 25)},     // not sorted
        {Event(0, 100), Event(30, 30), Event(60, 50)},   // empty and reversed events
        {Event(0, 1000)},
    };
    for (size_t t = 0; t < tracks.size(); ++t) {
        const gsVAVOZU_ANIM_TRACK& track = tracks[t];
        for (int current = 0; current < static_cast<int>(track.size()); ++current)
            for (int frame = -2; frame < 45; ++frame) {
                SCOPED_TRACE(testing::Message() << "track " << t << " current " << current << " frame " << frame);
                const gsVAVOZU_ANIM_EVENT& own = track[static_cast<size_t>(current)];
                bool earlierCovers = false;
                for (int i = 0; i < current; ++i)
                    earlierCovers |= track[size_t(i)].start <= frame && frame < track[size_t(i)].end;
                gsVAVOZU_TRACK_STATE state;
                state.current = current;
                gsVavozuKeepChoice(track, frame, state);
                EXPECT_EQ(state.Keeps(frame), !earlierCovers && own.start <= frame && frame < own.end);
                for (int at = state.keptFrom; at < state.keptUntil; ++at) {
                    for (const bool found : {false, true}) {
                        int lookups = 0;
                        const gsVAVOZU_EVENT_CHOICE choice =
                            gsVavozuChooseEvent(track, at, current, [&](const dsSTRING&) {
                                ++lookups;
                                return found;
                            });
                        EXPECT_EQ(choice.chosen, current) << at;
                        EXPECT_TRUE(choice.found) << at;
                        EXPECT_EQ(lookups, 0) << at;
                    }
                }
            }
    }
    // Another current event, or none, is not kept.
    gsVAVOZU_TRACK_STATE state;
    state.current = 0;
    gsVavozuKeepChoice(tracks[0], 5, state);
    ASSERT_TRUE(state.Keeps(5));
    state.current = 1;
    EXPECT_FALSE(state.Keeps(5));
    state.current = -1;
    EXPECT_FALSE(state.Keeps(5));
    gsVavozuKeepChoice(tracks[0], 5, state);
    EXPECT_FALSE(state.Keeps(5));
}

TEST(VavozuTrack, CameraLens)
{
    const gsVAVOZU_LENS lens = gsVavozuCameraLens(55.0f, 1000.0f);
    EXPECT_FLOAT_EQ(lens.fovDegrees, 55.0f);
    EXPECT_EQ(lens.rollDegrees, 0.0f);
    EXPECT_FLOAT_EQ(gsVavozuCameraLens(40.0f, 1012.5f).rollDegrees, 12.5f);
}

}   // namespace
