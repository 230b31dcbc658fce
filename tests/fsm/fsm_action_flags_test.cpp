// Action flags: an owner's list and mask over the one global list of
// names, and the sequence commands' text parsed into (part, value) pairs.
#include "engine/fsm/fsm_action_flags.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "engine/fsm/fsm_set_sequence.h"

namespace {

TEST(FsmActionFlags, AnOwnersFirst64FlagsHaveBitsAndLaterOnesAreOnlyRegistered)
{
    fsmACTION_FLAGS owner;
    for (int i = 0; i < fsmACTION_FLAGS::MAX_BITS; ++i)
        EXPECT_TRUE(owner.Set(dsSTRID(("af_test_" + std::to_string(i)).c_str()))) << i;
    EXPECT_EQ(owner.GetMask(), ~uint64_t(0));
    const dsSTRID late("af_test_late");
    EXPECT_FALSE(owner.Set(late));
    EXPECT_EQ(owner.Count(), 65);
    EXPECT_EQ(owner.IndexOf(late), 64);
    EXPECT_FALSE(owner.IsSet(late));
    const int32_t global = fsmACTION_FLAGS::Register(late);
    EXPECT_GE(global, 0);
    EXPECT_EQ(fsmACTION_FLAGS::GlobalName(global), late);
    EXPECT_FALSE(owner.Set(dsSTRID()));

    // Another owner numbers its flags by its own list.
    fsmACTION_FLAGS other;
    EXPECT_TRUE(other.Set(late));
    EXPECT_EQ(other.GetMask(), uint64_t(1));
    EXPECT_TRUE(other.IsSet(late));
    other.ClearMask();
    EXPECT_FALSE(other.IsSet(late));
}

TEST(FsmSetSequence, EntriesGiveAPartAndAValue)
{
    struct CASE {
        const char* text;
        std::string parts;   // "part=value" joined by spaces
    };
    const CASE cases[] = {
        {nullptr, ""},        {"", ""},
        {"slide", "slide=0"}, {" slide : 2.5 , bolt:1", "slide=2.5 bolt=1"},
        {",,, ,", ""},        {"mag:x, bolt:, :3, shell:4", "shell=4"},
    };
    for (const CASE& c : cases) {
        std::string parts;
        for (const fsmSET_SEQUENCE& pair : fsmParseSetSequence(c.text)) {
            char value[32];
            std::snprintf(value, sizeof(value), "%g", double(pair.value));
            parts += (parts.empty() ? "" : " ") + std::string(pair.part.GetStr()) + "=" + value;
        }
        EXPECT_EQ(parts, c.parts) << (c.text ? c.text : "null");
    }
}

}   // namespace
