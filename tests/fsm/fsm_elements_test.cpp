// The state-machine element registries, the machine parameters the
// elements see, and the reading and copying of element lists.
#include <gtest/gtest.h>

#include <string>

#include "engine/fsm/fsm_elements.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// A condition that holds while the int "n" is at least its "least".
class AT_LEAST : public fsmCONDITION {
public:
    // The current value serves as the default, so a section without the key leaves it unchanged.
    void Load(const psSECTION& section) override { least = section.GetIntDef("least", least); }
    // Uses FindInt so that asking doesn't create the parameter. A missing "n" means false,
    // whatever the threshold is.
    bool Holds(fsmPARAMS& params) override
    {
        const int32_t* n = params.FindInt(dsSTRID("n"));
        return n && *n >= least;
    }
    int least = 1;
};

// The raw pointer passes to whoever calls it; through the registry's Create the element arrives in
// an owning pointer.
fsmCONDITION* NewAtLeast() { return new AT_LEAST(); }
// The casts are unchecked, so both elements must be AT_LEAST. That holds because this function is
// registered only beside NewAtLeast. It copies the key alone; the type name is not its business.
void CopyAtLeast(const fsmCONDITION& from, fsmCONDITION& to)
{
    static_cast<AT_LEAST&>(to).least = static_cast<const AT_LEAST&>(from).least;
}

TEST(FsmElements, TheRegistryEntersEachNameOnceUnderAKnownParent)
{
    fsmCONDITION_REGISTRY registry;
    EXPECT_TRUE(registry.Has(dsSTRID("base")));
    // Three refusals, each for one reason: an unknown parent, no maker, an empty name. None of
    // them takes the name, since the valid registration after them succeeds.
    EXPECT_FALSE(registry.Register("at_least", "nowhere", &NewAtLeast, &CopyAtLeast));
    EXPECT_FALSE(registry.Register("at_least", "base", nullptr, &CopyAtLeast));
    EXPECT_FALSE(registry.Register("", "base", &NewAtLeast, &CopyAtLeast));
    EXPECT_TRUE(registry.Register("at_least", "base", &NewAtLeast, &CopyAtLeast));
    EXPECT_FALSE(registry.Register("at_least", "base", &NewAtLeast, &CopyAtLeast));
    EXPECT_TRUE(registry.Register("at_least_2", "at_least", &NewAtLeast, &CopyAtLeast));
    EXPECT_EQ(registry.ParentOf(dsSTRID("at_least_2")), dsSTRID("at_least"));
    // The root type has no parent and answers the null name.
    EXPECT_EQ(registry.ParentOf(dsSTRID("base")), dsSTRID());
    EXPECT_EQ(registry.Create(dsSTRID("missing")), nullptr);

    // The base never holds; a made element knows its type, a clone its keys.
    fsmPARAMS params;
    EXPECT_FALSE(registry.Create(dsSTRID("base"))->Holds(params));
    auto made = registry.Create(dsSTRID("at_least"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), dsSTRID("at_least"));
    // 7 differs from the initial 1, so the clone can match only if the copy function ran.
    static_cast<AT_LEAST&>(*made).least = 7;
    auto copy = registry.Clone(*made);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), dsSTRID("at_least"));
    EXPECT_EQ(static_cast<AT_LEAST&>(*copy).least, 7);

    fsmACTION_REGISTRY actions;
    fsmPARAMS none;
    EXPECT_FALSE(actions.Create(dsSTRID("base"))->Run(none));   // does nothing
}

TEST(FsmElements, ParametersAreMadeOnFirstRequestWithMinusOne)
{
    fsmPARAMS params;
    const dsSTRID n("n"), t("t");
    EXPECT_EQ(params.FindInt(n), nullptr);
    EXPECT_EQ(params.GetOrCreateInt(n), -1);
    EXPECT_EQ(params.GetOrCreateFloat(t), -1.0f);
    // The call gives a reference into the parameters, so assigning to it changes the stored value.
    params.GetOrCreateInt(n) = 4;
    ASSERT_NE(params.FindInt(n), nullptr);
    EXPECT_EQ(*params.FindInt(n), 4);
    EXPECT_EQ(params.FindFloat(n), nullptr);   // ints and floats apart
    EXPECT_EQ(params.GetUsable(), nullptr);
}

TEST(FsmElements, AListReadsItsKnownElementsInOrderAndCopiesThem)
{
    fsmCONDITION_REGISTRY registry;
    ASSERT_TRUE(registry.Register("at_least", "base", &NewAtLeast, &CopyAtLeast));
    psLOADER loader;
    // Here the root itself is the list. Only a and e become elements: b has an unknown type, c has
    // no type, and d is a plain value, not a section.
    const psSECTION section = loader.ParseText(dsSTRING("a { type = \"at_least\"; least = 3 }\n"
                                                        "b { type = \"unknown\" }\n"
                                                        "c { least = 9 }\n"
                                                        "d = 5\n"
                                                        "e { type = \"at_least\" }\n"),
                                               "x", "", "mem");
    fsmCONDITION_LIST list;
    fsmReadElements(section, registry, list, "test");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(static_cast<AT_LEAST&>(*list[0]).least, 3);
    EXPECT_EQ(static_cast<AT_LEAST&>(*list[1]).least, 1);

    fsmPARAMS params;
    // 2 lies between the thresholds 3 and 1, so the two elements must answer differently.
    params.GetOrCreateInt(dsSTRID("n")) = 2;
    EXPECT_FALSE(list[0]->Holds(params));
    EXPECT_TRUE(list[1]->Holds(params));

    fsmCONDITION_LIST copy;
    // An element already in the target shows that copying replaces the list: the size ends at 2,
    // not 3.
    copy.push_back(registry.Create(dsSTRID("base")));
    fsmCopyElements(registry, list, copy);
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(static_cast<AT_LEAST&>(*copy[0]).least, 3);
    // The copies are separate objects, not shared ones.
    EXPECT_NE(copy[0].get(), list[0].get());
}

}   // namespace
