// The weapon's state kind "wpn_cmd": its reaction tables as read from a
// section, and the reactions it runs on entering, leaving, events and the
// body set's animation events: weapon events with the attack, action
// flags on the weapon, sequence commands on the body set.
#include "engine/attack/wpn_cmd_handler.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/attack/wpn_weapon.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

struct SEEN {
    std::string command;
    int32_t attack;
};
std::vector<SEEN> gSeen;

void Record(void* context, void* data)
{
    gSeen.push_back({static_cast<const char*>(context), static_cast<wpnCMD_DATA*>(data)->attack});
}

class WpnCmdHandler : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSeen.clear();
        for (const char* command : {"shoot", "reload", "click"})
            m_weapon.Subscribe(dsSTRID(command), &Record, const_cast<char*>(command));
    }

    // A description of the kind read from the keys, and a state of it
    // handed the weapon.
    void Make(const std::string& keys)
    {
        fsmSTATE_FACTORY& factory = wpnGetStateFactory();
        const psSECTION section = m_loader.ParseText(dsSTRING(keys.c_str()), "s", "", "mem");
        m_desc.reset(static_cast<WPN_CMD_DESC*>(factory.CreateDesc(dsSTRID("wpn_cmd"), nullptr)));
        ASSERT_NE(m_desc, nullptr);
        m_desc->Load(section, "test");
        m_state.reset(static_cast<WPN_CMD*>(factory.CreateState(dsSTRID("wpn_cmd"))));
        ASSERT_NE(m_state, nullptr);
        m_state->SetDescription(m_desc.get());
        m_state->SetWeapon(&m_weapon, nullptr);
    }

    psLOADER m_loader;
    propFSM m_weapon;
    std::unique_ptr<WPN_CMD_DESC> m_desc;
    std::unique_ptr<WPN_CMD> m_state;
};

TEST_F(WpnCmdHandler, TheWeaponFactoryOffersTheKindBesideTheCommonOnes)
{
    fsmSTATE_FACTORY& factory = wpnGetStateFactory();
    EXPECT_EQ(factory.GetName(), dsSTRID("weapon"));
    EXPECT_TRUE(factory.HasKind(dsSTRID("wpn_cmd")));
    EXPECT_TRUE(factory.HasKind(dsSTRID("base")));
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("weapon")), &factory);
}

TEST_F(WpnCmdHandler, ElementsSortIntoEventsFlagsAndSequencesAndPrefixesAloneAddNothing)
{
    Make("attack = 3\n"
         "event { shot = [\"shoot\", \"sml__hot\", \"setseq__slide:2\", \"sml__\", \"setseq__\", \"\", 4]\n"
         "        other = \"not a list\"; more { x = 1 } }\n"
         "func { activate = [\"reload\"] }\n");
    EXPECT_EQ(m_desc->attack, 3);
    EXPECT_EQ(m_desc->events.Count(), 1);
    const wpnCMD_REACTION* shot = m_desc->events.Find(dsSTRID("shot"));
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->events.size(), 1u);
    EXPECT_EQ(shot->events[0], dsSTRID("shoot"));
    ASSERT_EQ(shot->flags.size(), 1u);
    EXPECT_EQ(shot->flags[0], dsSTRID("hot"));
    ASSERT_EQ(shot->sequences.size(), 1u);
    EXPECT_STREQ(shot->sequences[0].CStr(), "slide:2");
    EXPECT_TRUE(m_desc->bodySet.IsEmpty());

    // A copy takes all three tables and the attack; a key read again
    // replaces its reaction.
    WPN_CMD_DESC copy;
    WPN_CMD_DESC::Copy(*m_desc, copy);
    EXPECT_EQ(copy.attack, 3);
    EXPECT_NE(copy.lifecycle.Find(dsSTRID("activate")), nullptr);
    copy.events.Read(m_loader.ParseText(dsSTRING("shot = [\"click\"]"), "s", "", "mem"));
    EXPECT_EQ(copy.events.Count(), 1);
    EXPECT_EQ(copy.events.Find(dsSTRID("shot"))->events[0], dsSTRID("click"));
}

TEST_F(WpnCmdHandler, ReactionsRaiseWeaponEventsWithTheAttackAndSetFlags)
{
    Make("attack = 2\n"
         "event { shot_done = [\"reload\", \"sml__empty\"] }\n"
         "func { activate = [\"shoot\"]; deactivate = [\"click\"]; update = [\"sml__aiming\"] }\n"
         "af { eject = [\"click\"] }\n");
    EXPECT_EQ(m_state->GetBodySetMark(), 1);
    m_state->Enter();
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].command, "shoot");
    EXPECT_EQ(gSeen[0].attack, 2);
    EXPECT_EQ(m_state->GetBodySetMark(), 0);   // it has "af" reactions

    m_state->HandleEvent(fsmEVENT_ID("shot_done"), nullptr);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[1].command, "reload");
    EXPECT_TRUE(m_weapon.GetActionFlags().IsSet(dsSTRID("empty")));

    // An event without a reaction does nothing of its own.
    m_state->HandleEvent(fsmEVENT_ID("unheard"), nullptr);
    EXPECT_EQ(gSeen.size(), 2u);

    // Without a body set the update runs "update" alone.
    m_state->Update(0.1f);
    EXPECT_TRUE(m_weapon.GetActionFlags().IsSet(dsSTRID("aiming")));
    EXPECT_EQ(gSeen.size(), 2u);
    m_state->Exit();
    ASSERT_EQ(gSeen.size(), 3u);
    EXPECT_EQ(gSeen[2].command, "click");

    // "wpn__init" attaches its object.
    int attached = 0;
    m_state->HandleEvent(fsmEVENT_ID("wpn__init"), &attached);
    EXPECT_EQ(m_state->GetAttached(), &attached);
}

}   // namespace
