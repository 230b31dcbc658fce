// The root of state descriptions: its one event map, its Load that reads
// nothing, and what a factory sets on a new description.
#include "engine/fsm/fsm_state.h"

#include <memory>

#include <gtest/gtest.h>

#include "engine/ds/ds_data.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_body.h"

namespace {

TEST(StateDescRoot, EveryRootAnswersOneEmptyMapThatTheLevelsReleaseLeaves)
{
    const fsmSTATE_DESC first;
    const fsmSTATE_DESC second;
    const fsmEVENT_MAP* map = first.GetEventMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(first.GetEventMap(), map);
    EXPECT_EQ(second.GetEventMap(), map);
    EXPECT_EQ(fsmSTATE_DESC::ClassEventMap(), map);
    EXPECT_EQ(map->EventHandlerCount() + map->QueryHandlerCount(), 0);

    // Not one of the lazily built maps: a level's release keeps it.
    const int lazy = fsmLazyEventMapCount();
    EXPECT_EQ(first.GetEventMap(), map);
    EXPECT_EQ(fsmLazyEventMapCount(), lazy);
    fsmReleaseEventMaps();
    EXPECT_EQ(first.GetEventMap(), map);
    EXPECT_EQ(map->EventHandlerCount(), 0);
}

TEST(StateDescRoot, LoadChangesNothingAndGivesTheSectionBack)
{
    psSECTION section;
    section.Create();
    ASSERT_TRUE(section.SetValue("nameSeq", dsDATA(dsSTRING("idle"))));
    fsmSTATE_FACTORY factory("root_load_test");
    fsmSTATE_DESC desc;
    desc.kind = dsSTRID("base");
    desc.name = dsSTRID("idle_state");
    desc.factory = &factory;
    const int handles = section.GetBody()->refCount;
    const int outside = section.GetBody()->tree->count;

    desc.Load(section, "test");
    EXPECT_EQ(section.GetBody()->refCount, handles);
    EXPECT_EQ(section.GetBody()->tree->count, outside);
    EXPECT_EQ(desc.kind, dsSTRID("base"));
    EXPECT_EQ(desc.name, dsSTRID("idle_state"));
    EXPECT_EQ(desc.factory, &factory);
    EXPECT_EQ(desc.GetEventMap(), fsmSTATE_DESC::ClassEventMap());

    // A null section is read the same way.
    desc.Load(psSECTION(), "test");
    EXPECT_EQ(desc.name, dsSTRID("idle_state"));
}

TEST(StateDescRoot, AFactoryMadeDescriptionCarriesItsKindBeforeLoad)
{
    fsmSTATE_FACTORY factory("root_kind_test");
    factory.AddKind(
        "plain", nullptr, [] { return new fsmSTATE_DESC(); }, nullptr);
    const std::unique_ptr<fsmSTATE_DESC> desc(factory.CreateDesc(dsSTRID("plain"), nullptr));
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->kind, dsSTRID("plain"));
    // The name and the factory are the description reader's to set.
    EXPECT_FALSE(desc->name.IsValid());
    EXPECT_EQ(desc->factory, nullptr);
}

}   // namespace
