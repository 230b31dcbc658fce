#include "engine/fsm/fsm_event_id.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fsm/fsm_event_map.h"
#include "engine/fsm/fsm_state.h"

namespace {

TEST(FsmEventId, OneRecordANameANumberOnlyOnceAMapHandlesIt)
{
    const fsmEVENT_ID first("test__id_first");
    const fsmEVENT_ID again(dsSTRID("test__id_first"));
    EXPECT_TRUE(first == again);
    EXPECT_TRUE(first == dsSTRID("test__id_first"));
    EXPECT_STREQ(first.GetStr(), "test__id_first");
    EXPECT_EQ(first.Number(), fsmEVENT_ID::NO_NUMBER) << "no map handles it yet";
    EXPECT_EQ(first.PlaceOffset(), 0u) << "the first place, which nothing takes";

    const uint32_t before = fsmEventNumberCount();
    const uint32_t number = first.TakeNumber();
    EXPECT_EQ(number, before);
    EXPECT_EQ(again.Number(), number) << "every id of the name sees it";
    EXPECT_EQ(first.TakeNumber(), number) << "kept";
    EXPECT_EQ(fsmEventNumberCount(), before + 1);
    EXPECT_EQ(again.PlaceOffset(), (number + 1) * fsmEVENT_PLACE_SIZE);
    EXPECT_LT(number + 1, fsmEventPlaceCount()) << "every table spans its place";

    // The null event, from any empty name, never takes a number.
    for (const fsmEVENT_ID& null : {fsmEVENT_ID(), fsmEVENT_ID(dsSTRID()), fsmEVENT_ID("")}) {
        EXPECT_FALSE(null.IsValid());
        EXPECT_TRUE(null == fsmEVENT_ID());
        EXPECT_EQ(null.TakeNumber(), fsmEVENT_ID::NO_NUMBER);
        EXPECT_EQ(null.PlaceOffset(), 0u);
    }
}

// A kept name is its name where a name is asked for and its event where an
// event is; made before any map numbers the event, it still sees the number
// a map gives it later.
TEST(FsmEventId, AKeptNameIsBothItsNameAndItsEvent)
{
    const fsmKEPT_EVENT_ID kept(dsSTRID("test__id_kept"));
    const dsSTRID& name = kept;
    EXPECT_EQ(name, dsSTRID("test__id_kept"));
    const fsmEVENT_ID event = kept;
    EXPECT_TRUE(event == fsmEVENT_ID("test__id_kept"));
    EXPECT_EQ(event.Number(), fsmEVENT_ID::NO_NUMBER);
    const uint32_t number = fsmEVENT_ID("test__id_kept").TakeNumber();
    EXPECT_EQ(fsmEVENT_ID(kept).Number(), number);
    EXPECT_TRUE(event == kept) << "compared as a name";
    // The null name keeps the null event.
    const fsmKEPT_EVENT_ID none{dsSTRID()};
    EXPECT_TRUE(fsmEVENT_ID(none) == fsmEVENT_ID());
    EXPECT_EQ(fsmEVENT_ID(none).TakeNumber(), fsmEVENT_ID::NO_NUMBER);
}

TEST(FsmEventId, ThousandsOfNamesFromSeveralThreadsKeepOneRecordEach)
{
    // Enough names to grow the registry's table several times while the
    // threads look each other's names up.
    constexpr int kNames = 6000;
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i)
        names.push_back("test__id_many_" + std::to_string(i));
    std::vector<std::vector<fsmEVENT_ID>> seen(4, std::vector<fsmEVENT_ID>(kNames));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNames; ++i) {
                // Each thread walks every name, from its own place.
                const int at = int((size_t(i) * 7919 + t * 1500) % kNames);
                seen[t][size_t(at)] = fsmEVENT_ID(names[size_t(at)].c_str());
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kNames; ++i) {
        for (size_t t = 1; t < seen.size(); ++t)
            ASSERT_TRUE(seen[t][size_t(i)] == seen[0][size_t(i)]) << names[size_t(i)];
        ASSERT_EQ(std::string(seen[0][size_t(i)].GetStr()), names[size_t(i)]);
    }
}

// Events numbered far apart reach their own handlers only; an event numbered
// by another class's map, beyond or inside this table, reaches none.
class NUMBERED_STATE : public fsmSTATE {
public:
    void Low() { runs.push_back("low"); }
    void High() { runs.push_back("high"); }
    std::vector<std::string> runs;
};

fsmEVENT_MAP* gNumberedMap;

class NUMBERED_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override
    {
        return fsmBuildClassEventMap(gNumberedMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
            map.AddEventHandler(fsmEVENT_ID("test__id_low"), fsmBindEvent<NUMBERED_STATE, &NUMBERED_STATE::Low>());
            // Numbers taken between the two leave a gap in the table.
            for (int i = 0; i < 40; ++i)
                fsmEVENT_ID(("test__id_gap_" + std::to_string(i)).c_str()).TakeNumber();
            map.AddEventHandler(fsmEVENT_ID("test__id_high"), fsmBindEvent<NUMBERED_STATE, &NUMBERED_STATE::High>());
            // A handler for the null event is dropped.
            map.AddEventHandler(fsmEVENT_ID(), fsmBindEvent<NUMBERED_STATE, &NUMBERED_STATE::Low>());
        });
    }
};

TEST(FsmEventId, DeliveryReachesTheHandlerAtTheEventsNumberOnly)
{
    const NUMBERED_DESC desc;
    NUMBERED_STATE state;
    state.SetDescription(&desc);
    state.HandleEvent("test__id_high", nullptr);
    state.HandleEvent("test__id_low", nullptr);
    state.HandleEvent("test__id_gap_7", nullptr);
    state.HandleEvent(fsmEVENT_ID(), nullptr);
    const fsmEVENT_ID later("test__id_numbered_later");
    later.TakeNumber();
    state.HandleEvent(later, nullptr);
    EXPECT_EQ(state.runs, (std::vector<std::string>{"high", "low"}));
    EXPECT_EQ(desc.GetEventMap()->EventHandlerCount(), 2);
    fsmReleaseEventMaps();
}

}   // namespace
