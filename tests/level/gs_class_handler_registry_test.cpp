// The class handler registry: the first handler added under a name is the
// one found, names compare exactly, and names the table cannot hold are
// refused when added and find nothing when looked up, reading no byte past
// what the caller gives.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/level/gs_class_handler_registry.h"

namespace {

struct KEEPING_HANDLER final : gsCLASS_HANDLER {
    bool TakeInstance(objINSTANCE*) override { return true; }
};

}   // namespace

TEST(ClassHandlerRegistry, TheFirstHandlerOfANameIsFoundAndNamesCompareExactly)
{
    const gsCLASS_HANDLER_REGISTRY::SCOPED_EMPTY table;
    KEEPING_HANDLER first, second;
    const std::string name63(63, 'n'), name64(64, 'n');

    // Each step: an Add (name, handler, its answer; no name: no Add), then a
    // Find of `looked` and the handler it gives.
    struct CASE {
        const char* what;
        const char* added;
        gsCLASS_HANDLER* handler;
        bool addAnswer;
        const char* looked;
        gsCLASS_HANDLER* found;
    };
    const CASE cases[] = {
        {"before any Add", nullptr, nullptr, false, "flare", nullptr},
        {"the first handler", "flare", &first, true, "flare", &first},
        {"a second one under the name", "flare", &second, false, "flare", &first},
        {"another case", nullptr, nullptr, false, "Flare", nullptr},
        {"a longer name", nullptr, nullptr, false, "flares", nullptr},
        {"a shorter name", nullptr, nullptr, false, "flar", nullptr},
        {"63 characters fit", name63.c_str(), &second, true, name63.c_str(), &second},
        {"64 do not", name64.c_str(), &second, false, name64.c_str(), nullptr},
        {"an empty name", "", &second, false, "", nullptr},
        {"a null handler", "navaid", nullptr, false, "navaid", nullptr},
        {"a null name", nullptr, nullptr, false, nullptr, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.added) {
            EXPECT_EQ(gsCLASS_HANDLER_REGISTRY::Add(c.added, c.handler), c.addAnswer);
        }
        EXPECT_EQ(gsCLASS_HANDLER_REGISTRY::Find(c.looked), c.found);
    }
    EXPECT_EQ(gsCLASS_HANDLER_REGISTRY::Count(), 2);
    EXPECT_EQ(gsCLASS_HANDLER_REGISTRY::Add(nullptr, &first), false);
}

// Names from files: bytes with a length, not always ending in a zero. The
// lookup reads only the bytes given (the buffers end exactly there, so a
// read past them is the address sanitizer's to see).
TEST(ClassHandlerRegistry, ANameOfBytesFindsOnlyWhatItSpellsExactly)
{
    const gsCLASS_HANDLER_REGISTRY::SCOPED_EMPTY table;
    KEEPING_HANDLER handler;
    ASSERT_TRUE(gsCLASS_HANDLER_REGISTRY::Add("flare", &handler));

    const auto bytes = [](const char* text, size_t length) {
        auto copy = std::make_unique<char[]>(length);
        std::memcpy(copy.get(), text, length);
        return copy;
    };
    const struct {
        const char* what;
        const char* text;
        size_t length;
        bool found;
    } cases[] = {
        {"the name, no zero after it", "flare", 5, true},
        {"its first bytes", "flare", 4, false},
        {"a zero inside", "flare\0x", 7, false},
        {"a zero at the end", "flare\0", 6, false},
        {"no bytes", "flare", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto copy = bytes(c.text, c.length ? c.length : 1);
        EXPECT_EQ(gsCLASS_HANDLER_REGISTRY::Find(copy.get(), c.length) != nullptr, c.found);
    }
    // A huge name is refused on its length, and an unterminated one of 64
    // bytes or more is read no further than the table's names reach.
    const std::string huge(1 << 20, 'f');
    EXPECT_EQ(gsCLASS_HANDLER_REGISTRY::Find(huge.data(), huge.size()), nullptr);
    const auto unterminated = bytes(huge.data(), 64);
    EXPECT_EQ(gsCLASS_HANDLER_REGISTRY::Find(unterminated.get()), nullptr);
}

// The empty table of a scope goes with it; what was registered before is
// found again.
TEST(ClassHandlerRegistry, AnEmptyTableForAScopeGivesTheProgramsTableBack)
{
    KEEPING_HANDLER outer, inner;
    const gsCLASS_HANDLER_REGISTRY::SCOPED_EMPTY table;
    ASSERT_TRUE(gsCLASS_HANDLER_REGISTRY::Add("flare", &outer));
    {
        const gsCLASS_HANDLER_REGISTRY::SCOPED_EMPTY scoped;
        EXPECT_EQ(gsCLASS_HANDLER_REGISTRY::Find("flare"), nullptr);
        EXPECT_TRUE(gsCLASS_HANDLER_REGISTRY::Add("flare", &inner));
    }
    EXPECT_EQ(gsCLASS_HANDLER_REGISTRY::Find("flare"), &outer);
    EXPECT_EQ(gsCLASS_HANDLER_REGISTRY::Count(), 1);
}
