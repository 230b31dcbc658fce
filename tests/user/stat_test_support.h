// Test support for the statistic items and trophies: sections from text and
// events fired with parameters.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/ps/ps_text_reader.h"

namespace stattest {

inline psSECTION Parse(const std::string& text)
{
    psPARSER parser;
    psSECTION section;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), section)) << parser.GetError().CStr();
    return section;
}

// Fires the event with the parameters and delivers what it queued.
inline void Fire(const char* name, const std::vector<std::pair<const char*, dsDATA>>& params = {})
{
    dsVECTOR_PARAM_LIST list;
    for (const auto& [key, value] : params)
        list.Add(dsSTRID(key), value);
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText(name), &list);
    dsEVENT_MGR::ProcessEvents();
}

inline dsDATA Text(const char* text) { return dsDATA::FromString(dsSTRING(text)); }

// "EVENT VALUE" of each trophy event delivered since the last Take: the
// "id" of the unlock and milestone events, the "RP" of the reward ones.
class TROPHY_LOG {
public:
    TROPHY_LOG()
    {
        for (const char* name : {"OnTrophyUnlocked", "OnTrophyUnlockedEventOnly", "OnTrophyMilestoneReached",
                                 "Stat_AddReward", "Stat_RPChanged"}) {
            const int32_t event = dsEVENT_MGR::RegisterEventByText(name);
            dsEVENT_MGR::SubscribeFunction(event, &Record, 0);
            m_events.push_back(event);
        }
        Lines().clear();
    }
    ~TROPHY_LOG()
    {
        for (const int32_t event : m_events)
            dsEVENT_MGR::Unsubscribe(event, &Record, 0);
    }
    static std::vector<std::string> Take()
    {
        dsEVENT_MGR::ProcessEvents();
        std::vector<std::string> taken;
        taken.swap(Lines());
        return taken;
    }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Record(const dsEVENT* event)
    {
        std::string line = dsEVENT_MGR::GetEventName(event->eventIndex).GetStr();
        for (int32_t i = 0; i < event->paramCount; ++i) {
            dsSTRING text;
            event->params[i].value.GetString(text, 2);
            line += std::string(" ") + text.CStr();
        }
        Lines().push_back(line);
    }

    std::vector<int32_t> m_events;
};

}   // namespace stattest
