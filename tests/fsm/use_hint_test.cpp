// Use hints: the parameters of "onUseActionAvailable" in their order, and
// which changes of the shown hint withdraw, announce or send nothing.
#include "engine/fsm/use_hint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ds/ds_event.h"

namespace {

struct Notice {
    bool available;
    std::string name;
    int priority;
    std::string param1;
    std::string param2;
    int playerId;
};

std::vector<Notice> gNotices;
std::vector<std::string> gParamNames;

void OnUseHint(const dsEVENT* event)
{
    gParamNames.clear();
    for (int32_t i = 0; i < event->paramCount; ++i)
        gParamNames.emplace_back(event->params[i].name.GetStr());
    ASSERT_EQ(event->paramCount, 6);
    const dsPARAM* p = event->params;
    gNotices.push_back({p[0].value.AsBool(), p[1].value.AsStrId().GetStr(), p[2].value.AsInt(),
                        p[3].value.AsStrId().GetStr(), p[4].value.AsStrId().GetStr(), p[5].value.AsInt()});
}

class UseHint : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dsEVENT_MGR::Create());
        ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText(useHINT_EVENT_NAME), OnUseHint, 0));
        gNotices.clear();
    }
    void TearDown() override { dsEVENT_MGR::Destroy(); }

    static useHINT Hint(const char* name, const char* param1 = "", int32_t priority = 5)
    {
        useHINT hint;
        hint.name = dsSTRID(name);
        hint.param1 = dsSTRID(param1);
        hint.priority = priority;
        return hint;
    }
};

TEST_F(UseHint, NotificationCarriesItsParametersInOrder)
{
    useHINT hint = Hint("open_door", "left", 7);
    hint.param2 = dsSTRID("fast");
    ASSERT_TRUE(useNotifyHint(hint, true, 2));
    const std::vector<std::string> order{"available", "actionString", "priority", "param1", "param2", "player_id"};
    EXPECT_EQ(gParamNames, order);
    ASSERT_EQ(gNotices.size(), 1u);
    const Notice& n = gNotices[0];
    EXPECT_TRUE(n.available);
    EXPECT_EQ(n.name, "open_door");
    EXPECT_EQ(n.priority, 0);   // never the hint's own priority
    EXPECT_EQ(n.param1, "left");
    EXPECT_EQ(n.param2, "fast");
    EXPECT_EQ(n.playerId, 2);
}

TEST_F(UseHint, ShowReplaceKeepAndHide)
{
    useHINT current;

    // Nothing shown, nothing offered: nothing sent.
    useShowHint(current, useHINT(), 0);
    EXPECT_TRUE(gNotices.empty());

    // First hint: the empty one withdrawn, the new one announced.
    useShowHint(current, Hint("open_door"), 0);
    ASSERT_EQ(gNotices.size(), 2u);
    EXPECT_FALSE(gNotices[0].available);
    EXPECT_TRUE(gNotices[1].available);
    EXPECT_EQ(gNotices[1].name, "open_door");
    EXPECT_EQ(current.name, dsSTRID("open_door"));

    // The same hint again, even with another priority: nothing sent.
    gNotices.clear();
    useShowHint(current, Hint("open_door", "", 9), 0);
    EXPECT_TRUE(gNotices.empty());
    EXPECT_EQ(current.priority, 5);

    // Another parameter is another hint.
    useShowHint(current, Hint("open_door", "locked"), 0);
    ASSERT_EQ(gNotices.size(), 2u);
    EXPECT_EQ(gNotices[0].param1, "");
    EXPECT_FALSE(gNotices[0].available);
    EXPECT_EQ(gNotices[1].param1, "locked");
    EXPECT_EQ(current.param1, dsSTRID("locked"));

    // An empty offer hides the shown hint and empties it.
    gNotices.clear();
    useShowHint(current, useHINT(), 0);
    ASSERT_EQ(gNotices.size(), 1u);
    EXPECT_FALSE(gNotices[0].available);
    EXPECT_EQ(gNotices[0].name, "open_door");
    EXPECT_FALSE(current.IsShown());
}

}   // namespace
