// The handler registry: registration, duplicate names, ownership.
#include <gtest/gtest.h>

#include "engine/sml/sml_registry.h"

namespace {

// A condition answering a fixed value and counting its destruction.
class FIXED : public smlCONDITION {
public:
    FIXED(bool value, int* deaths) : value(value), deaths(deaths) {}
    ~FIXED() override { ++*deaths; }
    void Parse(sslRESULT&, dscDESC*, const dsVECTOR<dsSTRING>&, dsVECTOR<int32_t>&) override {}
    bool Run(void*, int, int32_t*) override { return value; }

    bool value;
    int* deaths;
};

class NOOP : public smlACTION {
public:
    explicit NOOP(int* deaths) : deaths(deaths) {}
    ~NOOP() override { ++*deaths; }
    void Parse(sslRESULT&, dscDESC*, const dsVECTOR<dsSTRING>&, dsVECTOR<int32_t>&) override {}
    void Run(void*, int, int32_t*) override {}

    int* deaths;
};

TEST(SmlRegistry, DuplicateConditionKeepsTheFirst)
{
    int deaths = 0;   // outlives the registry, whose handlers count into it
    smlREGISTRY registry;
    EXPECT_EQ(registry.AddCondition("Ready", new FIXED(true, &deaths)).code, 0);
    EXPECT_EQ(registry.AddCondition("Other", new FIXED(false, &deaths)).code, 0);
    EXPECT_EQ(registry.AddCondition("Ready", new FIXED(false, &deaths)).code, 5);
    // The refused handler is deleted at once; the first one stays in place.
    EXPECT_EQ(deaths, 1);
    ASSERT_EQ(registry.ConditionCount(), 2);
    const int index = registry.FindCondition(dsSTRID("Ready"));
    ASSERT_EQ(index, 0);
    EXPECT_TRUE(registry.GetCondition(index)->Run(nullptr, 0, nullptr));
    EXPECT_EQ(registry.FindCondition(dsSTRID("Other")), 1);
    EXPECT_EQ(registry.FindCondition(dsSTRID("Missing")), -1);
    // Conditions and actions are separate name spaces.
    EXPECT_EQ(registry.FindAction(dsSTRID("Ready")), -1);
}

TEST(SmlRegistry, DuplicateActionAndUnusableInput)
{
    int deaths = 0;   // outlives the registry, whose handlers count into it
    smlREGISTRY registry;
    EXPECT_EQ(registry.AddAction("Go", new NOOP(&deaths)).code, 0);
    EXPECT_EQ(registry.AddAction("Go", new NOOP(&deaths)).code, 5);
    EXPECT_EQ(registry.AddAction("", new NOOP(&deaths)).code, 1);
    EXPECT_EQ(registry.AddAction(nullptr, new NOOP(&deaths)).code, 1);
    EXPECT_EQ(registry.AddAction("Null", nullptr).code, 1);
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(registry.ActionCount(), 1);
    EXPECT_EQ(registry.GetAction(1), nullptr);
    EXPECT_EQ(registry.GetAction(-1), nullptr);
}

TEST(SmlRegistry, DestroyedWithItsHandlers)
{
    int deaths = 0;
    {
        smlREGISTRY registry;
        registry.AddCondition("A", new FIXED(true, &deaths));
        registry.AddAction("B", new NOOP(&deaths));
        registry.Clear();
        EXPECT_EQ(deaths, 2);
        EXPECT_EQ(registry.ConditionCount(), 0);
        registry.AddAction("B", new NOOP(&deaths));
    }
    EXPECT_EQ(deaths, 3);
}

}   // namespace
