// The body state machine's event ids: every row of the table, its own and
// those whose getters engine/fsm keeps.
#include "engine/body/bsm_event_ids.h"

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One line of the id table: the two parts of the text and the function that answers the id.
struct EVENT_ROW {
    const char* group;
    const char* event;
    // It returns a reference, not a value, so that the test can compare the addresses of two
    // calls.
    const dsSTRID& (*getter)();
};

// An own row pastes its name into the getter's name, while a shared row is handed the getter
// itself. The lambdas capture nothing and state the same return type, so both kinds convert to the
// one plain function pointer of the row.
#define TEST_OWN_ROW(group, event, Name)                                                                               \
    EVENT_ROW{group, event, []() -> const dsSTRID& { return bsmGet##Name##EventId(); }},
#define TEST_SHARED_ROW(group, event, getter) EVENT_ROW{group, event, []() -> const dsSTRID& { return getter(); }},
// The rows come from the same list macro as the ids, so a row added there is tested here without a
// further edit.
const std::vector<EVENT_ROW> kEventRows = {BSM_EVENT_IDS(TEST_OWN_ROW, TEST_SHARED_ROW)};
#undef TEST_OWN_ROW
#undef TEST_SHARED_ROW

TEST(BsmEventIds, EveryGetterAnswersOneIdOfItsGroupAndEvent)
{
    // This set orders pointers, not characters: an insert fails when two rows answer the same text
    // address.
    std::set<const char*> texts;
    for (const EVENT_ROW& row : kEventRows) {
        SCOPED_TRACE(row.event);
        const std::string group = row.group;
        // Group "a" with event "b" expects "a__b"; with an empty group the event stands alone,
        // without the two underscores.
        const std::string expected = group.empty() ? std::string(row.event) : group + "__" + row.event;
        const dsSTRID& first = row.getter();
        const dsSTRID& second = row.getter();
        // One static, built on the first call.
        EXPECT_EQ(&first, &second);
        EXPECT_EQ(first, dsSTRID(expected.c_str()));
        EXPECT_EQ(std::string(first.GetStr()), expected);
        // Case matters: the same text with a letter in upper case is another id.
        std::string upper = expected;
        // toupper is undefined for negative values other than EOF, which a plain char may hold,
        // hence the cast to unsigned char first.
        upper[0] = char(std::toupper(static_cast<unsigned char>(upper[0])));
        EXPECT_NE(first, dsSTRID(upper.c_str()));
        // No two rows share an id.
        EXPECT_TRUE(texts.insert(first.GetStr()).second);
    }
    EXPECT_EQ(texts.size(), kEventRows.size());
}

TEST(BsmEventIds, AnOwnIdIsKeptWithItsEvent)
{
    int rows = 0;
// A kept id must give the same event id whether it is converted directly or through a plain string
// id made from it. The braces give each row its own scope, since the list expands into statements
// of one function and every row declares "kept".
#define TEST_KEPT_ROW(group, event, Name)                                                                              \
    {                                                                                                                  \
        const fsmKEPT_EVENT_ID& kept = bsmGet##Name##EventId();                                                        \
        EXPECT_TRUE(fsmEVENT_ID(kept) == fsmEVENT_ID(dsSTRID(kept))) << kept.GetStr();                                 \
        ++rows;                                                                                                        \
    }
// Shared rows expand to nothing, so they are not counted below either.
#define TEST_SKIP_ROW(group, event, getter)
    BSM_EVENT_IDS(TEST_KEPT_ROW, TEST_SKIP_ROW)
#undef TEST_KEPT_ROW
#undef TEST_SKIP_ROW
    EXPECT_GT(rows, 100);
}

TEST(BsmEventIds, PlayAnimHasNoGroup)
{
    EXPECT_STREQ(bsmGetPlayAnimEventId().GetStr(), "play_anim");
    EXPECT_EQ(std::string(bsmGetPlayAnimEventId().GetStr()).find("__"), std::string::npos);
    EXPECT_STREQ(bsmGetPlayAnimSetPlayRateEventId().GetStr(), "play_anim__set_play_rate");
}

}   // namespace
